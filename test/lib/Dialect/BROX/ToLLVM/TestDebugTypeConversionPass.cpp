//===- TestDebugTypeConversionPass.cpp - Debug types of IR types ----------===//
//
// Developer tooling: replaces every "debug_type" type attribute in a module
// by the debug type of its type, with the converter a lowering would make
// for the module's target and symbols, so that the debug types can be
// checked in their textual form.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/DebugTypeConverter.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "Dialect/BROX/ToLLVM/TestPasses.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

using namespace mlir;

namespace Q::BROX {

namespace {

struct TestDebugTypeConversionPass
    : PassWrapper<TestDebugTypeConversionPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestDebugTypeConversionPass)

  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<DebugInfo::DebugInfoDialect>();
  }
  StringRef getArgument() const final { return "test-debug-type-conversion"; }
  StringRef getDescription() const final {
    return "Replace each 'debug_type' type attribute by its debug type";
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    FailureOr<TargetInfoAttr> found = lookupLoweringTarget(module);
    if (failed(found))
      return signalPassFailure();
    TargetInfoAttr target = *found;
    POPToLLVMTypeConverter typeConverter(target);
    SymbolTable symbolTable(module);
    DebugInfoTypeConverter converter(typeConverter, target, symbolTable);
    module.walk([&](Operation *op) {
      auto attr = op->getAttrOfType<TypeAttr>("debug_type");
      if (!attr)
        return;
      DebugInfo::DIType debugType = converter.convertDebugType(attr.getValue());
      if (!debugType) {
        op->emitError("type has no debug type");
        return signalPassFailure();
      }
      op->setAttr("debug_type", TypeAttr::get(debugType));
    });
    if (const std::optional<std::string> &error = converter.getError()) {
      module.emitError("debug info type conversion failed: ") << *error;
      return signalPassFailure();
    }
  }
};

} // namespace

void Testing::registerTestDebugTypeConversionPass() {
  PassRegistration<TestDebugTypeConversionPass>();
}

} // namespace Q::BROX
