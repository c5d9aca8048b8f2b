//===- BROXParamsToLLVM.cpp - Compile-time constants as LLVM values -------===//
//
// A compile-time value that cannot be lowered is reported and replaced by an
// undefined value, so that the conversion goes on and one run reports every
// such value; the pass fails at its end.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"
#include "Dialect/BROX/ToLLVM/ParamMaterialization.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// Reports a failed materialisation of `op`'s value and puts an undefined
/// value of the converted result type in `result`; false when that type
/// does not convert either.
bool handleConstantLoweringError(ErrorOr<mlir::Value> &result,
                                 mlir::Operation *op,
                                 mlir::ConversionPatternRewriter &rewriter,
                                 bool &failed,
                                 const mlir::TypeConverter &typeConverter) {
  if (result)
    return true;
  mlir::Value value = op->getResult(0);
  mlir::Location loc = op->getLoc();
  if (mlir::isa<mlir::UnknownLoc>(loc))
    for (mlir::OpOperand &use : value.getUses())
      if (!mlir::isa<mlir::UnknownLoc>(use.getOwner()->getLoc())) {
        loc = use.getOwner()->getLoc();
        break;
      }
  mlir::emitError(loc) << result.getError();
  failed = true;
  mlir::Type type = typeConverter.convertType(value.getType());
  if (!type)
    return false;
  result = mlir::Value(mlir::LLVM::UndefOp::create(rewriter, loc, type));
  return true;
}

template <typename ParamOp>
class ConvertBROXParam : public BROXToLLVMPattern<ParamOp> {
public:
  using OpAdaptor = typename BROXToLLVMPattern<ParamOp>::OpAdaptor;

  ConvertBROXParam(POPToLLVMTypeConverter &converter,
                   InterpreterMemoryConverter &memoryConverter, bool &failed,
                   llvm::StringRef debugName)
      : BROXToLLVMPattern<ParamOp>(converter, debugName),
        mutableConverter(converter), memoryConverter(memoryConverter),
        failed(failed) {}

  mlir::LogicalResult
  lower(ParamOp op, OpAdaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::ImplicitLocOpBuilder builder(op.getLoc(), rewriter);
    InterpreterMemoryConverter::MaterializationScope scope(&memoryConverter);
    ErrorOr<mlir::Value> result = convertParameterToLLVM(
        builder, mutableConverter, &memoryConverter, &scope, op.getValue());
    if (!handleConstantLoweringError(result, op, rewriter, failed,
                                     mutableConverter))
      return mlir::failure();
    rewriter.replaceOp(op, *result);
    return mlir::success();
  }

private:
  POPToLLVMTypeConverter &mutableConverter;
  InterpreterMemoryConverter &memoryConverter;
  bool &failed;
};

} // namespace

void Q::BROX::populateBROXParamToLLVMPatterns(
    mlir::RewritePatternSet &patterns, POPToLLVMTypeConverter &converter,
    InterpreterMemoryConverter &memoryConverter, bool &constantFailed) {
  patterns.add<ConvertBROXParam<ParamConstantOp>>(
      converter, memoryConverter, constantFailed, "ConvertBROXParamConstant");
  patterns.add<ConvertBROXParam<ParamMaterializeOp>>(
      converter, memoryConverter, constantFailed,
      "ConvertBROXParamMaterialize");
}
