//===- LowerControlFlowTest.cpp -------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/HLCF/Analysis/ControlFlowTree.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "TargetFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// Lowers structured control flow in an LLVM function and checks both the resulting operations and
// the analysis cache shared with the lowering. The test fills that cache itself, hands it to
// lowerControlFlowToLLVM, then asks it again about the same root operations.
class LowerControlFlowTest : public Q::Testing::TargetFixture {};

// The if and the loop follow one another and neither encloses the other, so the walk below finds
// two separate roots.
constexpr const char *kSiblings = R"mlir(
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f(%c: i1, %a: i64) -> i64 {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  %r = hlcf.if %cond -> i64 {
    hlcf.yield %a : i64
  } else {
    hlcf.yield %a : i64
  }
  %q = hlcf.loop (%i = %r : i64) -> i64 {
    hlcf.break %i : i64
  }
  llvm.return %q : i64
}
}
)mlir";

// Once a root is lowered its tree is gone from the cache, so that an
// operation later created at the same address is never given that tree.
TEST_F(LowerControlFlowTest, EachLoweredRootLeavesTheCache) {
  mlir::OwningOpRef<mlir::ModuleOp> module = parseModule(kSiblings);
  ASSERT_TRUE(module);
  auto func = module->lookupSymbol<mlir::LLVM::LLVMFuncOp>("f");
  HLCF::ControlFlowTreeAnalysis analysis(func);
  llvm::SmallVector<mlir::Operation *> roots;
  func.walk([&](HLCF::ControlFlowNode node) {
    roots.push_back(node);
    (void)analysis.getOrCreate(node);
  });
  ASSERT_EQ(roots.size(), 2u);
  // Without this check, the absence tested after the lowering could just mean that no tree was
  // ever cached.
  for (mlir::Operation *root : roots)
    ASSERT_TRUE(analysis.contains(root));
  POPToLLVMTypeConverter converter(lookupTargetInfo(func));
  ASSERT_TRUE(succeeded(lowerControlFlowToLLVM(func, analysis, converter)));
  // The lowering has replaced these operations, so the loop passes the old pointers only as keys
  // and never dereferences them.
  for (mlir::Operation *root : roots)
    EXPECT_FALSE(analysis.contains(root));
  bool structured = false;
  func.walk([&](mlir::Operation *op) {
    structured |= op->getDialect()->getNamespace() == "hlcf";
  });
  EXPECT_FALSE(structured);
  // Verification covers what the namespace check cannot, such as block terminators and matching
  // operand types.
  EXPECT_TRUE(succeeded(mlir::verify(*module)));
}

} // namespace
