//===- POPExternalCallToLLVMTest.cpp --------------------------------------===//
//
// What the op verifier refuses before the lowering runs, the lowering still
// refuses with an error of its own when it is handed an unverified module.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/POP/IR/POPOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// Parses a well-formed call, makes its fixed argument count too large, and runs the lowering with
// pass verification off. It then checks the first error collected and that the module gained no
// declaration. The count is changed only after parsing, because the parser verifies what it reads.
class POPExternalCallToLLVMTest : public Q::Testing::DialectTestFixture {};

// The call has one operand and one fixed argument, so the text itself passes the verifier.
constexpr const char *kModule = R"mlir(
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f(%p: !llvm.ptr) {
  %0 = pop.external_call @printf(%p) attributes {numFixedArgs = 1 : index} : (!llvm.ptr) -> i32
  llvm.return
}
}
)mlir";

TEST_F(POPExternalCallToLLVMTest, MoreFixedArgumentsThanOperands) {
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(kModule, &context);
  ASSERT_TRUE(module);
  POP::ExternalCallOp call;
  module->walk([&](POP::ExternalCallOp op) { call = op; });
  ASSERT_TRUE(call);
  mlir::Builder builder(&context);
  // Three fixed arguments against one operand gives the "at most 1, found 3" expected below.
  call.setNumFixedArgsAttr(builder.getIntegerAttr(builder.getIndexType(), 3));

  mlir::PassManager pm(&context);
  // With verification on, the error could come from the op's verifier instead of the lowering.
  pm.enableVerifier(false);
  pm.addPass(createLowerGlobalPOPToLLVM());
  // The pass runs inside the callback so that its diagnostics are collected while it executes.
  std::vector<std::string> errors = Q::Testing::collectErrors(
      context, [&] { EXPECT_TRUE(mlir::failed(pm.run(*module))); });
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "'numFixedArgs' must not exceed the number of "
                            "call operands: expected at most 1, found 3");
  // Nothing was declared for the refused call.
  EXPECT_FALSE(module->lookupSymbol("printf"));
}

} // namespace
