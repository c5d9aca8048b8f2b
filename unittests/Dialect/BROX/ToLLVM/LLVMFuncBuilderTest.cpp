//===- LLVMFuncBuilderTest.cpp --------------------------------------------===//

#include "Dialect/BROX/ToLLVM/LLVMFuncBuilder.h"

#include "TargetFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;
using Q::Testing::kX86_64Layout;

namespace {

// Checks the placement, attributes and target entries of functions made by createLLVMFunc, first
// with a builder positioned in a module, then with one that has no position. The fixture loads the
// LLVM dialect in its constructor because the test bodies create LLVM types, which need their
// dialect loaded in the context.
class LLVMFuncBuilderTest : public Q::Testing::TargetFixture {
protected:
  LLVMFuncBuilderTest() { context.loadDialect<mlir::LLVM::LLVMDialect>(); }
};

TEST_F(LLVMFuncBuilderTest, CConvLinkageAndTargetEntries) {
  TargetInfoAttr target = getTarget("x86_64-unknown-linux-gnu", kX86_64Layout,
                                    "skylake", "+avx2", "znver3");
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(builder.getUnknownLoc());
  mlir::OpBuilder opBuilder(&context);
  // The builder's position decides the parent: set to the end of the module body, it makes the new
  // function an operation of that module.
  opBuilder.setInsertionPointToEnd(module->getBody());
  auto type = mlir::LLVM::LLVMFunctionType::get(i(32), {ptr(), i(64)});

  mlir::LLVM::LLVMFuncOp func = createLLVMFunc(
      opBuilder, target, builder.getUnknownLoc(), "made_" + llvm::Twine(7),
      type, mlir::LLVM::Linkage::Internal);
  ASSERT_TRUE(func);
  EXPECT_EQ(func->getParentOp(), module->getOperation());
  EXPECT_EQ(func.getSymName(), "made_7");
  EXPECT_EQ(func.getFunctionType(), type);
  EXPECT_EQ(func.getLinkage(), mlir::LLVM::Linkage::Internal);
  EXPECT_EQ(func.getCConv(), mlir::LLVM::CConv::C);
  EXPECT_FALSE(func.getDsoLocal());
  EXPECT_FALSE(func.getComdat());
  EXPECT_FALSE(func.getArgAttrs());
  EXPECT_FALSE(func.getFunctionEntryCount());
  EXPECT_TRUE(func.getBody().empty());
  auto pair = [&](llvm::StringRef key, llvm::StringRef value) {
    return builder.getStrArrayAttr({key, value});
  };
  // Array attributes compare element by element, so this pins the order of the entries as well as
  // their text.
  EXPECT_EQ(func.getPassthroughAttr(),
            builder.getArrayAttr({pair("target-cpu", "skylake"),
                                  pair("target-features", "+avx2"),
                                  pair("tune-cpu", "znver3")}));

  // Without an insertion point the function is made detached.
  mlir::OpBuilder detached(&context);
  mlir::LLVM::LLVMFuncOp loose =
      createLLVMFunc(detached, getX86_64(), builder.getUnknownLoc(), "loose",
                     type, mlir::LLVM::Linkage::External);
  EXPECT_FALSE(loose->getParentOp());
  // This target yields two entries, with none for tune-cpu.
  EXPECT_EQ(loose.getPassthroughAttr(),
            builder.getArrayAttr(
                {pair("target-cpu", ""), pair("target-features", "")}));
  // No module owns a detached operation, so it is destroyed by hand, while the first function goes
  // with its module.
  loose->destroy();
}

} // namespace
