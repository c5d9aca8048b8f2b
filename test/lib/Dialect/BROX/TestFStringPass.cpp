//===- TestFStringPass.cpp - Operations from f-string templates, for tests ===//
//
// Developer tooling: for each `brox.func` carrying the string attribute
// `test.fstring`, lowers the template in front of the entry block's
// terminator with the block's arguments as operands, showing
// `test.fstring_display` in messages when it is given. A failure is an error
// at the function with the error text.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/TestPasses.h"

#include "BROX/ToolCommon/FStringMLIROp.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

#include <string>

using namespace mlir;

namespace Q::BROX::Testing {

namespace {

struct TestFStringPass : PassWrapper<TestFStringPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestFStringPass)

  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<BROXDialect>();
  }
  StringRef getArgument() const final { return "brox-test-fstring"; }
  StringRef getDescription() const final {
    return "Lower the f-string template of marked functions into their entry "
           "blocks";
  }

  void runOnOperation() override {
    bool ok = true;
    getOperation()->walk([&](FuncOp func) {
      auto text = func->getAttrOfType<StringAttr>("test.fstring");
      if (!text)
        return;
      if (func.getBodyRegion().empty() ||
          func.getBodyRegion().front().empty()) {
        func->emitError("'test.fstring' needs a function with a body");
        ok = false;
        return;
      }
      auto display = func->getAttrOfType<StringAttr>("test.fstring_display");
      Block &entry = func.getBodyRegion().front();
      OpBuilder builder(entry.getTerminator());
      std::string error;
      Operation *op = lowerFStringMLIROp(
          builder, func.getLoc(), text.getValue(), entry.getArguments(),
          TypeRange(), error, display ? display.getValue() : StringRef());
      if (!op) {
        func->emitError(error);
        ok = false;
      }
    });
    if (!ok)
      signalPassFailure();
  }
};

} // namespace

void registerTestFStringPass() { PassRegistration<TestFStringPass>(); }

} // namespace Q::BROX::Testing
