//===- TestConvertParamPass.cpp - Parameter values as LLVM IR, for tests --===//
//
// Developer tooling: replaces each `brox.param.constant` inside an
// `llvm.func` or an `llvm.mlir.global` initialiser by the LLVM-dialect value
// of its parameter value, behind a
// conversion cast to the constant's type. Each constant gets a scope of its
// own, as each rewritten operation does in the lowering. A failure is an
// error at the constant with the error text.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/TestPasses.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/BROX/ToLLVM/ParamMaterialization.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

using namespace mlir;

namespace Q::BROX::Testing {

namespace {

struct TestConvertParamPass
    : PassWrapper<TestConvertParamPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestConvertParamPass)

  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<LLVM::LLVMDialect, index::IndexDialect, POP::POPDialect,
                    HLCF::HLCFDialect>();
  }
  StringRef getArgument() const final { return "test-convert-param"; }
  StringRef getDescription() const final {
    return "Materialize the parameter constants of LLVM functions as LLVM "
           "dialect values";
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    FailureOr<TargetInfoAttr> found = lookupLoweringTarget(module);
    if (failed(found))
      return signalPassFailure();
    TargetInfoAttr target = *found;
    POPToLLVMTypeConverter typeConverter(target);
    SymbolTable symbols(module);
    InterpreterMemoryConverter memory(symbols, typeConverter);

    SmallVector<ParamConstantOp> constants;
    module.walk([&](ParamConstantOp op) {
      if (op->getParentOfType<LLVM::LLVMFuncOp>() ||
          op->getParentOfType<LLVM::GlobalOp>())
        constants.push_back(op);
    });
    bool ok = true;
    for (ParamConstantOp op : constants) {
      InterpreterMemoryConverter::MaterializationScope scope(&memory);
      ImplicitLocOpBuilder builder(op.getLoc(), op);
      ErrorOr<Value> value = convertParameterToLLVM(
          builder, typeConverter, &memory, &scope, op.getValue());
      if (!value) {
        op.emitError(value.getError());
        ok = false;
        continue;
      }
      Value result = value.get();
      if (result.getType() != op.getType())
        result =
            UnrealizedConversionCastOp::create(builder, op.getType(), result)
                .getResult(0);
      op.replaceAllUsesWith(result);
      op.erase();
    }
    if (!ok)
      signalPassFailure();
  }
};

} // namespace

void registerTestConvertParamPass() {
  PassRegistration<TestConvertParamPass>();
}

} // namespace Q::BROX::Testing
