//===- StackLimitChecks.cpp - Functions that stop at a stack limit --------===//

#include "BROX/Compiler/StackLimitChecks.h"

#include "Support/Threading/StackLimit.h"

#include "llvm/IR/DebugInfoMetadata.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/MDBuilder.h"
#include "llvm/IR/Module.h"
#include "llvm/TargetParser/Triple.h"
#include "llvm/Transforms/Utils/BasicBlockUtils.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// The x86 address space of the %fs segment, off the thread pointer.
constexpr unsigned kFSAddressSpace = 257;

/// Whether `function` calls anything, a library's memory copy included: an
/// intrinsic that becomes an instruction is no call.
bool callsOut(const llvm::Function &function) {
  for (const llvm::BasicBlock &block : function)
    for (const llvm::Instruction &instruction : block)
      if (const auto *call = llvm::dyn_cast<llvm::CallBase>(&instruction))
        if (!llvm::isa<llvm::IntrinsicInst>(call) ||
            llvm::isa<llvm::MemIntrinsic>(call))
          return true;
  return false;
}

void insertCheck(llvm::Function &function, llvm::FunctionCallee reached) {
  llvm::LLVMContext &context = function.getContext();
  llvm::BasicBlock &entry = function.getEntryBlock();
  // The fixed stack slots stay in the entry block, where they are part of
  // the frame; one left behind the check would be allocated at run time.
  llvm::BasicBlock::iterator checkAt = entry.getFirstNonPHIOrDbgOrAlloca();
  for (llvm::Instruction &instruction :
       llvm::make_early_inc_range(llvm::make_range(checkAt, entry.end())))
    if (auto *slot = llvm::dyn_cast<llvm::AllocaInst>(&instruction);
        slot && slot->isStaticAlloca())
      slot->moveBefore(checkAt);

  llvm::IRBuilder<> builder(&entry, checkAt);
  if (llvm::DISubprogram *subprogram = function.getSubprogram())
    builder.SetCurrentDebugLocation(
        llvm::DILocation::get(context, 0, 0, subprogram));
  llvm::Type *word = builder.getInt64Ty();
  llvm::Function *readRegister = llvm::Intrinsic::getOrInsertDeclaration(
      function.getParent(), llvm::Intrinsic::read_register, {word});
  llvm::Value *stackPointer = builder.CreateCall(
      readRegister,
      {llvm::MetadataAsValue::get(
          context,
          llvm::MDNode::get(context, llvm::MDString::get(context, "rsp")))});
  llvm::Value *slot = llvm::ConstantExpr::getIntToPtr(
      builder.getInt64(kThreadStackLimitOffset),
      llvm::PointerType::get(context, kFSAddressSpace));
  llvm::Value *limit =
      builder.CreateAlignedLoad(word, slot, llvm::Align(8), "stack.limit");
  llvm::Value *below = builder.CreateICmpULT(stackPointer, limit);
  llvm::Instruction *stop = llvm::SplitBlockAndInsertIfThen(
      below, builder.GetInsertPoint(), /*Unreachable=*/true,
      llvm::MDBuilder(context).createUnlikelyBranchWeights());
  builder.SetInsertPoint(stop);
  llvm::CallInst *call = builder.CreateCall(reached);
  call->setDoesNotReturn();
  call->setDoesNotThrow();
}

} // namespace

bool Q::BROX::canCheckStackLimit(const llvm::Triple &triple) {
  return kHasThreadStackLimit && triple.getArch() == llvm::Triple::x86_64 &&
         triple.isOSLinux() && triple.isGNUEnvironment();
}

void Q::BROX::insertStackLimitChecks(llvm::Module &module) {
  llvm::LLVMContext &context = module.getContext();
  llvm::FunctionCallee reached = module.getOrInsertFunction(
      kStackLimitReachedFunction,
      llvm::FunctionType::get(llvm::Type::getVoidTy(context), false));
  if (auto *declared = llvm::dyn_cast<llvm::Function>(reached.getCallee())) {
    declared->setDoesNotReturn();
    declared->setDoesNotThrow();
    declared->addFnAttr(llvm::Attribute::Cold);
  }
  // Chosen first: the checks declare an intrinsic in the module.
  llvm::SmallVector<llvm::Function *> checked;
  for (llvm::Function &function : module)
    if (!function.isDeclaration() &&
        !function.hasAvailableExternallyLinkage() &&
        !function.hasFnAttribute(llvm::Attribute::Naked) && callsOut(function))
      checked.push_back(&function);
  for (llvm::Function *function : checked)
    insertCheck(*function, reached);
}
