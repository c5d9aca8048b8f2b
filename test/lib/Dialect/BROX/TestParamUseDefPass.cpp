//===- BROXTestParamUseDefPass.cpp - Use-def graphs, for tests ------------===//
//
// Developer tooling: builds the parameter use-def graph of every outermost
// declaration op of a module, so that the graph's diagnostics can be checked
// with -verify-diagnostics. Nested declarations are covered by the graph of
// the declaration that holds them. Nothing else is printed.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"

#include "Dialect/BROX/TestPasses.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

using namespace mlir;

namespace Q::BROX {

namespace {

struct TestParamUseDefPass
    : PassWrapper<TestParamUseDefPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestParamUseDefPass)

  TestParamUseDefPass() = default;
  TestParamUseDefPass(const TestParamUseDefPass &other) : PassWrapper(other) {}

  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<BROXDialect>();
  }
  StringRef getArgument() const final { return "brox-test-param-use-def"; }
  StringRef getDescription() const final {
    return "Build the parameter use-def graph of every outermost declaration";
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    SymbolTableCollection symbolTables;
    SymTabEvaluationContext evaluationContext(module, symbolTables);
    ParameterCollector::Analysis analysis;
    bool ok = true;
    module->walk<WalkOrder::PreOrder>([&](Operation *op) {
      if (!isa<DeclInterface>(op))
        return WalkResult::advance();
      for (Region &region : op->getRegions()) {
        FunctionParameterUseDefGraph graph(&region);
        LogicalResult result = calculateOnly
                                   ? graph.calculate(analysis)
                                   : graph.verify(&evaluationContext, analysis);
        ok &= succeeded(result);
      }
      return WalkResult::skip();
    });
    if (!ok)
      signalPassFailure();
  }

  Option<bool> calculateOnly{
      *this, "calculate",
      llvm::cl::desc("Build the graphs without checking uses against their "
                     "declarations"),
      llvm::cl::init(false)};
};

} // namespace

void Testing::registerTestParamUseDefPass() {
  PassRegistration<TestParamUseDefPass>();
}

} // namespace Q::BROX
