//===- BROXTestEnvPass.cpp - Defines onto a module, for tests -------------===//
//
// Developer tooling: stores the environment of the given -D defines on the
// module, so that the textual form of what a command line produces can be
// checked directly.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEnv.h"

#include "Dialect/BROX/TestPasses.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

using namespace mlir;

namespace Q::BROX {

namespace {

struct TestEnvDefinesPass
    : PassWrapper<TestEnvDefinesPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestEnvDefinesPass)

  TestEnvDefinesPass() = default;
  TestEnvDefinesPass(const TestEnvDefinesPass &other) : PassWrapper(other) {}

  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<BROXDialect>();
  }
  StringRef getArgument() const final { return "brox-test-env-defines"; }
  StringRef getDescription() const final {
    return "Store the environment of the given defines as 'brox.env'";
  }

  void runOnOperation() override {
    std::vector<std::string> list(defines.begin(), defines.end());
    ErrorOr<EnvAttr> env = EnvAttr::parseDefines(&getContext(), list);
    if (env.isError()) {
      getOperation().emitError(env.getError());
      return signalPassFailure();
    }
    getOperation()->setAttr("brox.env", *env);
  }

  ListOption<std::string> defines{*this, "defines",
                                  llvm::cl::desc("The defines, in order")};
};

} // namespace

void Testing::registerTestEnvDefinesPass() {
  PassRegistration<TestEnvDefinesPass>();
}

} // namespace Q::BROX
