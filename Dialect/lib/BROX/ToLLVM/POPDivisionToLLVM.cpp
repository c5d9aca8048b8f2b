//===- POPDivisionToLLVM.cpp - Floor division, rounding and shifts --------===//
//
// Floor division rounds the truncated quotient toward negative infinity with
// a select rather than a branch, so scalars and vectors take one sequence.
// Rounding is the identity on integral dtypes and an intrinsic on floats;
// right shifts are arithmetic exactly when the dtype is signed.
//
// Float formats of 8 bits or fewer are carried as integers and have no
// intrinsics: legalize-pop-operations computes them in a wider format
// first, so these patterns refuse them rather than build a float operation
// on an integer.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"

#include "Dialect/Q/IR/QArrayAttrs.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/TypeUtilities.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// Whether `type` (a scalar or a vector) computes as a float in LLVM.
bool hasFloatElements(mlir::Type type) {
  return mlir::isa<mlir::FloatType>(mlir::getElementTypeOrSelf(type));
}

/// A constant of `type` whose every element is `value`: an integer, or for
/// a vector an integer array of `count` elements.
mlir::Value createIntConstant(mlir::OpBuilder &builder, mlir::Location loc,
                              mlir::Type type, int64_t count, int64_t value) {
  if (auto vector = mlir::dyn_cast<mlir::VectorType>(type)) {
    unsigned width = vector.getElementTypeBitWidth();
    llvm::SmallVector<llvm::APInt> values(
        count, llvm::APInt(width, value, /*isSigned=*/true));
    return mlir::LLVM::ConstantOp::create(
        builder, loc, type, IntArrayElementsAttr::get(vector, values));
  }
  auto integer = mlir::dyn_cast<mlir::IntegerType>(type);
  if (!integer)
    llvm::report_fatal_error("Unexpected type in floordiv");
  return mlir::LLVM::ConstantOp::create(builder, loc, type,
                                        builder.getIntegerAttr(integer, value));
}

class ConvertPOPFloorDiv
    : public mlir::ConvertOpToLLVMPattern<POP::FloorDivOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::FloorDivOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    std::optional<BROXDType> dtype = getElementDType(op.getType());
    mlir::Type type = getTypeConverter()->convertType(op.getType());
    if (!dtype || !type)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    mlir::Location loc = op.getLoc();
    mlir::Value lhs = adaptor.getLhs();
    mlir::Value rhs = adaptor.getRhs();

    if (!dtype->isIntLike()) {
      if (!hasFloatElements(type))
        return rewriter.notifyMatchFailure(
            op, "float format carried as an integer");
      mlir::Value quotient =
          mlir::LLVM::FDivOp::create(rewriter, loc, type, lhs, rhs);
      rewriter.replaceOpWithNewOp<mlir::LLVM::CallIntrinsicOp>(
          op, type, rewriter.getStringAttr("llvm.floor"),
          mlir::ValueRange{quotient});
      return mlir::success();
    }
    if (dtype->isUnsignedInt() || dtype->isUIndex()) {
      rewriter.replaceOpWithNewOp<mlir::LLVM::UDivOp>(op, type, lhs, rhs);
      return mlir::success();
    }

    // A divisor of -1 takes the non-trapping quotient of pop.div, so the
    // most negative value floor-divided by -1 is itself, as the folds give.
    mlir::Value quotient =
        createSignedQuotient(rewriter, loc, type, lhs, rhs, /*exact=*/false);
    mlir::Value product =
        mlir::LLVM::MulOp::create(rewriter, loc, type, quotient, rhs);
    mlir::Value exact = mlir::LLVM::ICmpOp::create(
        rewriter, loc, mlir::LLVM::ICmpPredicate::eq, product, lhs);
    mlir::Value signs =
        mlir::LLVM::XOrOp::create(rewriter, loc, type, lhs, rhs);
    int64_t count = 1;
    if (mlir::isa<mlir::VectorType>(type)) {
      std::optional<int64_t> size = op.getType().getResolvedSize();
      if (!size)
        llvm::report_fatal_error("Unexpected type in floordiv");
      count = *size;
    }
    unsigned width = mlir::getElementTypeOrSelf(type).getIntOrFloatBitWidth();
    mlir::Value zero = createIntConstant(rewriter, loc, type, count, 0);
    mlir::Value shift =
        createIntConstant(rewriter, loc, type, count, width - 1);
    // All bits set when the signs differ, which is -1.
    mlir::Value differ =
        mlir::LLVM::AShrOp::create(rewriter, loc, type, signs, shift);
    mlir::Value adjustment =
        mlir::LLVM::SelectOp::create(rewriter, loc, type, exact, zero, differ);
    rewriter.replaceOpWithNewOp<mlir::LLVM::AddOp>(op, type, quotient,
                                                   adjustment);
    return mlir::success();
  }
};

/// `pop.ceil`, `pop.floor`, `pop.round` and `pop.trunc`: the operand itself
/// on integral dtypes, else the intrinsic that rounds in the operation's
/// direction.
template <typename Op>
class ConvertPOPRounding : public mlir::ConvertOpToLLVMPattern<Op> {
public:
  using mlir::ConvertOpToLLVMPattern<Op>::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(Op op, typename Op::Adaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    std::optional<BROXDType> dtype = getElementDType(op.getType());
    if (!dtype)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    if (dtype->isIntLike()) {
      rewriter.replaceOp(op, adaptor.getOperand());
      return mlir::success();
    }
    mlir::Type type = this->getTypeConverter()->convertType(op.getType());
    if (!type)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    if (!hasFloatElements(type))
      return rewriter.notifyMatchFailure(op,
                                         "float format carried as an integer");
    rewriter.replaceOpWithNewOp<mlir::LLVM::CallIntrinsicOp>(
        op, type, rewriter.getStringAttr(intrinsic()),
        mlir::ValueRange{adaptor.getOperand()});
    return mlir::success();
  }

private:
  static llvm::StringRef intrinsic() {
    if constexpr (std::is_same_v<Op, POP::CeilOp>)
      return "llvm.ceil";
    else if constexpr (std::is_same_v<Op, POP::FloorOp>)
      return "llvm.floor";
    else if constexpr (std::is_same_v<Op, POP::RoundOp>)
      return "llvm.roundeven";
    else
      return "llvm.trunc";
  }
};

using ConvertPOPCeil = ConvertPOPRounding<POP::CeilOp>;
using ConvertPOPFloor = ConvertPOPRounding<POP::FloorOp>;
using ConvertPOPRound = ConvertPOPRounding<POP::RoundOp>;
using ConvertPOPTrunc = ConvertPOPRounding<POP::TruncOp>;

class ConvertPOPShr : public mlir::ConvertOpToLLVMPattern<POP::ShrOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::ShrOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    std::optional<BROXDType> dtype = getElementDType(op.getType());
    if (!dtype)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    if (dtype->isSignedInt() || dtype->isIndex())
      rewriter.replaceOpWithNewOp<mlir::LLVM::AShrOp>(op, adaptor.getLhs(),
                                                      adaptor.getRhs());
    else
      rewriter.replaceOpWithNewOp<mlir::LLVM::LShrOp>(op, adaptor.getLhs(),
                                                      adaptor.getRhs());
    return mlir::success();
  }
};

} // namespace

void Q::BROX::populatePOPDivisionToLLVMPatterns(
    const POPToLLVMTypeConverter &converter,
    mlir::RewritePatternSet &patterns) {
  patterns.add<ConvertPOPCeil, ConvertPOPFloor, ConvertPOPFloorDiv,
               ConvertPOPRound, ConvertPOPShr, ConvertPOPTrunc>(converter);
}
