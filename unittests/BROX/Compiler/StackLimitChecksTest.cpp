//===- StackLimitChecksTest.cpp - Functions that stop at a stack limit ----===//

#include "BROX/Compiler/StackLimitChecks.h"

#include "BROX/Compiler/TargetBackend.h"
#include "Support/Threading/StackLimit.h"

#include "CompilerTestUtils.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/ProfDataUtils.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Triple.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// A function that calls out, whose stack slots are not all at the top of
/// its entry block; one that only computes; one that copies memory; one
/// that is only declared.
constexpr const char *kModule = R"(
target triple = "x86_64-unknown-linux-gnu"

declare i64 @other(ptr)
declare void @llvm.memcpy.p0.p0.i64(ptr, ptr, i64, i1)
declare i64 @llvm.smax.i64(i64, i64)

define i64 @calls(i64 %n) {
  %first = alloca i64
  store i64 %n, ptr %first
  %second = alloca [4 x i64]
  %r = call i64 @other(ptr %second)
  %s = load i64, ptr %first
  %t = add i64 %r, %s
  ret i64 %t
}

define i64 @computes(i64 %a, i64 %b) {
  %m = call i64 @llvm.smax.i64(i64 %a, i64 %b)
  %x = mul i64 %m, 3
  ret i64 %x
}

define void @copies(ptr %to, ptr %from, i64 %count) {
  call void @llvm.memcpy.p0.p0.i64(ptr %to, ptr %from, i64 %count, i1 false)
  ret void
}
)";

// Checks the pass that makes functions compare the stack pointer with a per-thread limit on entry.
// Each test starts from a freshly parsed copy of the module above; most run the pass on it and
// then look at the IR or at the assembly generated from it. The functions there consist of a
// single block ending in a return, so a conditional branch at the end of an entry block can come
// from the inserted check alone. The context is declared before the module because members are
// destroyed in reverse order and a module must not outlive its context.
class StackLimitChecksTest : public ::testing::Test {
protected:
  void SetUp() override {
    llvm::SMDiagnostic error;
    module = llvm::parseAssemblyString(kModule, error, context);
    // A fatal failure in SetUp keeps the test body from running, so tests may use `module` without
    // checking it.
    ASSERT_TRUE(module) << error.getMessage().str();
  }

  llvm::Function &function(llvm::StringRef name) {
    return *module->getFunction(name);
  }

  /// The branch that ends `function`'s entry block, if it is the check's.
  static llvm::BranchInst *check(llvm::Function &function) {
    auto *branch = llvm::dyn_cast<llvm::BranchInst>(
        function.getEntryBlock().getTerminator());
    return branch && branch->isConditional() ? branch : nullptr;
  }

  llvm::LLVMContext context;
  std::unique_ptr<llvm::Module> module;
};

// Starts at the entry block's branch and follows its operands back: the comparison, the stack
// pointer on the left and the loaded limit on the right.
TEST_F(StackLimitChecksTest, CallersCompareTheStackPointerWithTheLimit) {
  insertStackLimitChecks(*module);
  ASSERT_FALSE(llvm::verifyModule(*module, &llvm::errs()));

  llvm::Function &calls = function("calls");
  llvm::BranchInst *branch = check(calls);
  ASSERT_TRUE(branch);
  auto *below = llvm::dyn_cast<llvm::ICmpInst>(branch->getCondition());
  ASSERT_TRUE(below);
  // Addresses compare as unsigned. The condition is true when the stack pointer is below the
  // limit, which makes successor 0 the block that stops.
  EXPECT_EQ(below->getPredicate(), llvm::ICmpInst::ICMP_ULT);
  auto *stackPointer =
      llvm::dyn_cast<llvm::IntrinsicInst>(below->getOperand(0));
  ASSERT_TRUE(stackPointer);
  EXPECT_EQ(stackPointer->getIntrinsicID(), llvm::Intrinsic::read_register);
  // The intrinsic takes its register as metadata: a wrapped node whose first operand is the name.
  auto *name = llvm::cast<llvm::MDString>(
      llvm::cast<llvm::MDNode>(
          llvm::cast<llvm::MetadataAsValue>(stackPointer->getArgOperand(0))
              ->getMetadata())
          ->getOperand(0));
  EXPECT_EQ(name->getString(), "rsp");

  // The limit is read from the thread's own slot, off the %fs segment.
  auto *limit = llvm::dyn_cast<llvm::LoadInst>(below->getOperand(1));
  ASSERT_TRUE(limit);
  // LLVM's x86 backend treats address space 257 as relative to %fs, so the constant offset cast to
  // a pointer below is an offset into the thread's block and not an absolute address.
  EXPECT_EQ(limit->getPointerAddressSpace(), 257u);
  auto *slot = llvm::dyn_cast<llvm::ConstantExpr>(limit->getPointerOperand());
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->getOpcode(), llvm::Instruction::IntToPtr);
  EXPECT_EQ(llvm::cast<llvm::ConstantInt>(slot->getOperand(0))->getZExtValue(),
            kThreadStackLimitOffset);

  // Below it, the function ends the run; the way on is the likely one.
  llvm::BasicBlock *stop = branch->getSuccessor(0);
  auto *call = llvm::dyn_cast<llvm::CallInst>(&stop->front());
  ASSERT_TRUE(call);
  EXPECT_EQ(call->getCalledFunction()->getName(), kStackLimitReachedFunction);
  EXPECT_TRUE(call->doesNotReturn());
  EXPECT_TRUE(llvm::isa<llvm::UnreachableInst>(stop->getTerminator()));
  uint64_t taken = 0, notTaken = 0;
  ASSERT_TRUE(llvm::extractBranchWeights(*branch, taken, notTaken));
  // The first weight belongs to successor 0, the stopping block, so it has to be the smaller one.
  EXPECT_LT(taken, notTaken);
  llvm::Function *reached = module->getFunction(kStackLimitReachedFunction);
  EXPECT_TRUE(reached->doesNotReturn());
  EXPECT_TRUE(reached->hasFnAttribute(llvm::Attribute::Cold));

  // The stack slots stay fixed, in the entry block, before the check.
  unsigned slots = 0;
  // In the text, %second follows a store. If the entry block were split right after the first
  // slot, %second would end up in a later block, where LLVM treats it as a dynamic allocation.
  // Both slots must therefore come before the stack pointer is read.
  for (llvm::Instruction &instruction : calls.getEntryBlock())
    if (auto *alloca = llvm::dyn_cast<llvm::AllocaInst>(&instruction)) {
      EXPECT_TRUE(alloca->isStaticAlloca());
      EXPECT_TRUE(alloca->comesBefore(stackPointer));
      ++slots;
    }
  EXPECT_EQ(slots, 2u);

  // A copy of memory is a call of the C library's.
  EXPECT_TRUE(check(function("copies")));
}

// @computes does call an intrinsic, but llvm.smax becomes plain instructions and uses no further
// stack frame. size() counts basic blocks, so 1 means that nothing was split off for a check.
TEST_F(StackLimitChecksTest, FunctionsThatCallNothingAreLeftAlone) {
  insertStackLimitChecks(*module);
  llvm::Function &computes = function("computes");
  EXPECT_EQ(computes.size(), 1u);
  EXPECT_FALSE(check(computes));
  EXPECT_TRUE(function("other").isDeclaration());
}

TEST_F(StackLimitChecksTest, OnlyForThisHostsKindOfThread) {
  // The answer for this triple depends on the host the tests are built for, hence the comparison
  // with the constant. The triples below differ in architecture, C library or system and are
  // refused on any host.
  EXPECT_EQ(canCheckStackLimit(llvm::Triple("x86_64-unknown-linux-gnu")),
            kHasThreadStackLimit);
  EXPECT_FALSE(canCheckStackLimit(llvm::Triple("aarch64-unknown-linux-gnu")));
  EXPECT_FALSE(canCheckStackLimit(llvm::Triple("x86_64-unknown-linux-musl")));
  EXPECT_FALSE(canCheckStackLimit(llvm::Triple("x86_64-apple-darwin")));
}

TEST_F(StackLimitChecksTest, TheJITsCodeComparesWithTheSlotAtOnce) {
  insertStackLimitChecks(*module);
  CompilationOptions options = CompilerTesting::hostOptions(3);
  auto machine = defaultCreateTargetMachine(options, /*jit=*/true);
  ASSERT_TRUE(machine) << machine.getError();
  // The parsed text names no data layout, and code generation needs the module's to match the
  // target machine's.
  module->setDataLayout((*machine)->createDataLayout());
  llvm::SmallString<4096> assembly;
  llvm::raw_svector_ostream os(assembly);
  llvm::legacy::PassManager passes;
  // Returns true when the target cannot emit this kind of file.
  ASSERT_FALSE((*machine)->addPassesToEmitFile(
      passes, os, nullptr, llvm::CodeGenFileType::AssemblyFile));
  passes.run(*module);

  // Cuts out one function's assembly, from its label to the .Lfunc_end label that closes it, so
  // that a match in a neighbouring function does not count.
  auto body = [&](llvm::StringRef name) {
    llvm::StringRef text = assembly.str();
    size_t start = text.find((name + ":").str());
    EXPECT_NE(start, llvm::StringRef::npos) << name.str();
    return text.substr(start).split(".Lfunc_end").first;
  };
  // The limit is a memory operand of the comparison itself, so the check needs no separate load
  // and no spare register.
  EXPECT_TRUE(body("calls").contains("cmpq\t%fs:112, %rsp"));
  EXPECT_FALSE(body("computes").contains("%fs:"));
}

} // namespace
