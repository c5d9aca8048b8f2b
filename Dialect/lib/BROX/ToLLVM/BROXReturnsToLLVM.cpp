//===- BROXReturnsToLLVM.cpp - Returns, unreachable and source locations --===//
//
// Several returned values travel as the literal struct the function's
// converted signature returns. Reaching `brox.unreachable` traps. A source
// location query becomes constants of the outermost caller's position,
// which the parameter constant lowering then materialises.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"

using namespace Q;
using namespace Q::BROX;

namespace {

class ConvertBROXReturn : public BROXToLLVMPattern<ReturnOp> {
public:
  explicit ConvertBROXReturn(const POPToLLVMTypeConverter &converter)
      : BROXToLLVMPattern(converter, "ConvertBROXReturn") {}

  mlir::LogicalResult
  lower(ReturnOp op, OpAdaptor adaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    if (op->getNumOperands() <= 1) {
      rewriter.replaceOpWithNewOp<mlir::LLVM::ReturnOp>(op,
                                                        adaptor.getOperands());
      return mlir::success();
    }
    mlir::Type packed = converter.packFunctionResults(op->getOperandTypes());
    if (!packed)
      return op.emitError("failed to convert return types");
    mlir::Location loc = op.getLoc();
    mlir::Value aggregate = mlir::LLVM::UndefOp::create(rewriter, loc, packed);
    for (auto [index, value] : llvm::enumerate(adaptor.getOperands()))
      aggregate = mlir::LLVM::InsertValueOp::create(
          rewriter, loc, aggregate, value,
          llvm::ArrayRef<int64_t>{static_cast<int64_t>(index)});
    rewriter.replaceOpWithNewOp<mlir::LLVM::ReturnOp>(op, aggregate);
    return mlir::success();
  }
};

class ConvertBROXUnreachable : public BROXToLLVMPattern<UnreachableOp> {
public:
  explicit ConvertBROXUnreachable(const POPToLLVMTypeConverter &converter)
      : BROXToLLVMPattern(converter, "ConvertBROXUnreachable") {}

  mlir::LogicalResult
  lower(UnreachableOp op, OpAdaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::LLVM::CallIntrinsicOp::create(
        rewriter, op.getLoc(),
        mlir::TypeRange{mlir::LLVM::LLVMVoidType::get(op.getContext())},
        rewriter.getStringAttr("llvm.trap"), mlir::ValueRange{},
        mlir::LLVM::FastmathFlagsAttr::get(op.getContext(),
                                           mlir::LLVM::FastmathFlags::none));
    rewriter.replaceOpWithNewOp<mlir::LLVM::UnreachableOp>(op);
    return mlir::success();
  }
};

/// The outermost caller in `loc`: the first call site met, callers first
/// and through fused, named and opaque wrappers, gives its caller, searched
/// again the same way; a location without call sites is its own answer.
mlir::Location findOutermostCaller(mlir::Location loc) {
  while (true) {
    mlir::CallSiteLoc callSite;
    DebugInfo::walkLocation(loc, DebugInfo::LocWalkPolicy::CallerFirst,
                            [&](mlir::Location visited) {
                              callSite =
                                  mlir::dyn_cast<mlir::CallSiteLoc>(visited);
                              return callSite ? mlir::WalkResult::interrupt()
                                              : mlir::WalkResult::advance();
                            });
    if (!callSite)
      return loc;
    loc = callSite.getCaller();
  }
}

class ConvertBROXSourceLoc : public BROXToLLVMPattern<SourceLocOp> {
public:
  explicit ConvertBROXSourceLoc(const POPToLLVMTypeConverter &converter)
      : BROXToLLVMPattern(converter, "ConvertBROXSourceLoc") {}

  mlir::LogicalResult
  lower(SourceLocOp op, OpAdaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    if (!mlir::isa_and_present<mlir::IntegerAttr>(op.getInlineCount()))
      return op.emitError(
          "failed to materialize inline count value for call location");
    mlir::MLIRContext *context = op.getContext();
    mlir::FileLineColRange position =
        DebugInfo::extractSourceLoc(findOutermostCaller(op.getLoc()));
    int64_t line = position ? position.getStartLine() : 0;
    int64_t column = position ? position.getStartColumn() : 0;
    llvm::StringRef file =
        position ? position.getFilename().getValue() : "<unknown location>";
    mlir::Location loc = op.getLoc();
    mlir::Value lineValue = ParamConstantOp::create(
        rewriter, loc, op.getLine().getType(), rewriter.getIndexAttr(line));
    mlir::Value columnValue = ParamConstantOp::create(
        rewriter, loc, op.getCol().getType(), rewriter.getIndexAttr(column));
    mlir::Value fileValue = ParamConstantOp::create(
        rewriter, loc, op.getFileName().getType(),
        mlir::StringAttr::get(file, StringType::get(context)));
    rewriter.replaceOp(op, {lineValue, columnValue, fileValue});
    return mlir::success();
  }
};

} // namespace

void Q::BROX::populateBROXReturnToLLVMPatterns(
    mlir::RewritePatternSet &patterns,
    const POPToLLVMTypeConverter &converter) {
  patterns.add<ConvertBROXSourceLoc, ConvertBROXReturn, ConvertBROXUnreachable>(
      converter);
}
