//===- PassManagerSetupTest.cpp -------------------------------------------===//

#include "IR/Support/PassManagerSetup.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"

#include "gtest/gtest.h"

using namespace Q;

namespace {

/// Leaves the module invalid: an operation of a dialect the context does not
/// know.
struct BreakModulePass
    : mlir::PassWrapper<BreakModulePass, mlir::OperationPass<mlir::ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(BreakModulePass)
  void runOnOperation() override {
    auto builder = mlir::OpBuilder::atBlockEnd(getOperation().getBody());
    mlir::OperationState state(getOperation().getLoc(), "unknown.op");
    builder.create(state);
  }
};

TEST(PassManagerSetupTest, ConfiguredPassManagerDoesNotVerify) {
  mlir::MLIRContext context;
  context.disableMultithreading();
  auto runBreakingPass = [&](bool configure) {
    mlir::OwningOpRef<mlir::ModuleOp> module =
        mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
    mlir::PassManager pm(&context);
    if (configure)
      configurePassManager(pm);
    pm.addPass(std::make_unique<BreakModulePass>());
    // The diagnostic of a failed verification is expected here.
    mlir::ScopedDiagnosticHandler quiet(
        &context, [](mlir::Diagnostic &) { return mlir::success(); });
    return pm.run(*module);
  };
  EXPECT_TRUE(mlir::failed(runBreakingPass(false)));
  EXPECT_TRUE(mlir::succeeded(runBreakingPass(true)));
}

} // namespace
