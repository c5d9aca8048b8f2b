//===- POPArithToLLVM.cpp - Element-wise pop arithmetic to LLVM -----------===//
//
// Each operation picks its float, signed or unsigned LLVM form by the element
// dtype of its result; scalars and vectors take the same operations. Signed
// division and remainder never trap on the most negative value divided by
// -1: they give what the pop folds give, the negated dividend and 0.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/TypeUtilities.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// LLVM integers carry no sign, so signedness has to be settled here, by the choice of operation.
enum class ArithForm { Float, Signed, Unsigned };

/// The form of an operation whose signed and unsigned forms may differ.
ArithForm classifySigned(BROXDType dtype) {
  // Bools count as unsigned because a set i1 reads as -1 when signed: a signed maximum of true and
  // false would give false.
  if (dtype.isUnsignedInt() || dtype.isBool() || dtype.isUIndex())
    return ArithForm::Unsigned;
  if (dtype.isSignedInt() || dtype.isIndex())
    return ArithForm::Signed;
  // Float is the fallback for whatever the two tests above did not accept, not the outcome of a
  // check of its own.
  return ArithForm::Float;
}

// Serves operations whose result bits do not depend on the sign, where it is enough to tell
// integers from floats.
bool isIntegerForm(BROXDType dtype) {
  return dtype.isInt() || dtype.isBool() || dtype.isIndex() || dtype.isUIndex();
}

// The bits are carried over unchanged, so both flag enums must give the same bit to the same flag.
// Renumbering either one would silently change what the flags mean.
mlir::LLVM::FastmathFlagsAttr toLLVMFlags(mlir::MLIRContext *context,
                                          POP::FastmathFlags flags) {
  return mlir::LLVM::FastmathFlagsAttr::get(
      context,
      static_cast<mlir::LLVM::FastmathFlags>(static_cast<uint32_t>(flags)));
}

// Other operations get a null attribute, which tells the caller to keep the default flags. The
// test is made at compile time so that getFastmathFlags is only instantiated for the three
// operations named.
template <typename Op> mlir::LLVM::FastmathFlagsAttr getFlags(Op op) {
  if constexpr (std::is_same_v<Op, POP::AddOp> ||
                std::is_same_v<Op, POP::SubOp> ||
                std::is_same_v<Op, POP::MulOp>)
    return toLLVMFlags(op.getContext(), op.getFastmathFlags());
  return {};
}

/// A constant of `type` (an integer or a vector of integers) whose every
/// element is `value`.
mlir::Value createIntSplat(mlir::OpBuilder &builder, mlir::Location loc,
                           mlir::Type type, int64_t value) {
  auto vector = mlir::dyn_cast<mlir::VectorType>(type);
  // The cast asserts on anything but integers, so callers must have ruled out float elements
  // first.
  auto element =
      mlir::cast<mlir::IntegerType>(vector ? vector.getElementType() : type);
  mlir::IntegerAttr scalar = builder.getIntegerAttr(element, value);
  mlir::TypedAttr attr = scalar;
  // A constant of vector type needs an attribute of that same shape; a scalar takes the integer
  // attribute directly.
  if (vector)
    attr = mlir::SplatElementsAttr::get(vector, scalar);
  return mlir::LLVM::ConstantOp::create(builder, loc, type, attr);
}

/// Signed division or remainder by a divisor that is -1 runs as a division
/// by 1; the quotient is then negated, and the remainder is 0 as it stands.
template <typename LLVMOp>
mlir::Value createSafeSignedDivision(mlir::OpBuilder &builder,
                                     mlir::Location loc, mlir::Type type,
                                     mlir::Value lhs, mlir::Value rhs,
                                     bool exact, bool isQuotient) {
  // In LLVM, dividing the most negative value by -1 is undefined, so that divisor must never reach
  // the division. For i8, -128 by -1 runs as -128 by 1, and negating the dividend wraps back to
  // -128; 7 by -1 runs as 7 by 1 and -7 is selected. Only -1 is replaced, so a divisor of 0 passes
  // through as it is.
  mlir::Value minusOne = createIntSplat(builder, loc, type, -1);
  mlir::Value one = createIntSplat(builder, loc, type, 1);
  // For vectors the comparison gives one bit per lane and the selects work lane by lane, so a -1
  // in one lane leaves the others alone.
  mlir::Value byMinusOne = mlir::LLVM::ICmpOp::create(
      builder, loc, mlir::LLVM::ICmpPredicate::eq, rhs, minusOne);
  mlir::Value divisor =
      mlir::LLVM::SelectOp::create(builder, loc, byMinusOne, one, rhs);
  auto result = LLVMOp::create(builder, loc, type, lhs, divisor);
  // Only the division has an exact flag. Division by the substituted 1 leaves no remainder, so the
  // flag cannot turn that case into poison.
  if constexpr (std::is_same_v<LLVMOp, mlir::LLVM::SDivOp>)
    result.setIsExact(exact);
  // Any value leaves remainder 0 when divided by 1, the same as by -1, so the remainder needs no
  // second select.
  if (!isQuotient)
    return result;
  mlir::Value zero = createIntSplat(builder, loc, type, 0);
  // The subtraction carries no no-wrap flags, so negating the most negative value wraps instead of
  // giving poison.
  mlir::Value negated = mlir::LLVM::SubOp::create(builder, loc, zero, lhs);
  return mlir::LLVM::SelectOp::create(builder, loc, byMinusOne, negated,
                                      result);
}

} // namespace

namespace Q::BROX {

/// A pop operation rewritten to one of three LLVM operations chosen by the
/// element dtype of its result.
template <typename SourceOp, typename FloatOp, typename SignedOp,
          typename UnsignedOp = SignedOp>
class OneToOneFloatOrIntConversion
    : public mlir::ConvertOpToLLVMPattern<SourceOp> {
public:
  using mlir::ConvertOpToLLVMPattern<SourceOp>::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // The dtype is read from the pop type, since the converted type has lost the difference
    // between signed and unsigned.
    std::optional<BROXDType> dtype = getElementDType(op.getType());
    mlir::Type type = this->getTypeConverter()->convertType(op.getType());
    if (!dtype || !type)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    mlir::Location loc = op.getLoc();
    mlir::Value lhs = adaptor.getLhs();
    mlir::Value rhs = adaptor.getRhs();
    // When the unsigned operation is left at its default, both integer forms are the same
    // operation. All integers then take the Signed path, which is right for add, subtract and
    // multiply because their low bits do not depend on the sign.
    constexpr bool sameIntForms = std::is_same_v<SignedOp, UnsignedOp>;
    ArithForm form;
    if constexpr (sameIntForms)
      form = isIntegerForm(*dtype) ? ArithForm::Signed : ArithForm::Float;
    else
      form = classifySigned(*dtype);

    mlir::Value result;
    if (form == ArithForm::Float) {
      auto created = FloatOp::create(rewriter, loc, type, lhs, rhs);
      // A null attribute tests as false, so operations without pop flags keep the defaults of the
      // LLVM operation.
      if (mlir::LLVM::FastmathFlagsAttr flags = getFlags(op))
        created.setFastmathFlagsAttr(flags);
      result = created;
    } else if constexpr (std::is_same_v<SourceOp, POP::DivOp> ||
                         std::is_same_v<SourceOp, POP::RemOp>) {
      // Compiled only for division and remainder, because the calls in this branch do not exist
      // for the operations of the other instantiations.
      constexpr bool isQuotient = std::is_same_v<SourceOp, POP::DivOp>;
      bool exact = false;
      if constexpr (isQuotient)
        exact = op.getIsExact();
      if (form == ArithForm::Signed) {
        result = createSafeSignedDivision<SignedOp>(rewriter, loc, type, lhs,
                                                    rhs, exact, isQuotient);
      } else {
        // Unsigned division needs no guard for the largest value: its quotient never exceeds the
        // dividend, so it cannot overflow.
        auto created = UnsignedOp::create(rewriter, loc, type, lhs, rhs);
        if constexpr (isQuotient)
          created.setIsExact(exact);
        result = created;
      }
    } else if (form == ArithForm::Signed) {
      result = SignedOp::create(rewriter, loc, type, lhs, rhs);
    } else {
      result = UnsignedOp::create(rewriter, loc, type, lhs, rhs);
    }
    rewriter.replaceOp(op, result);
    return mlir::success();
  }
};

} // namespace Q::BROX

namespace {

// Splits three ways by the form of the dtype, because LLVM has separate intrinsics for float and
// signed values and unsigned ones need none.
class ConvertPOPAbs : public mlir::ConvertOpToLLVMPattern<POP::AbsOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::AbsOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    std::optional<BROXDType> dtype = getElementDType(op.getType());
    mlir::Type type = getTypeConverter()->convertType(op.getType());
    if (!dtype || !type)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    mlir::Location loc = op.getLoc();
    // An unsigned value is its own absolute value, so the operand is forwarded and no operation is
    // created.
    if (classifySigned(*dtype) == ArithForm::Unsigned) {
      rewriter.replaceOp(op, adaptor.getOperand());
      return mlir::success();
    }
    if (classifySigned(*dtype) == ArithForm::Float) {
      // Float formats carried as integers have no "llvm.fabs".
      if (!mlir::isa<mlir::FloatType>(mlir::getElementTypeOrSelf(type)))
        return rewriter.notifyMatchFailure(op, "float format without fabs");
      rewriter.replaceOpWithNewOp<mlir::LLVM::CallIntrinsicOp>(
          op, type, rewriter.getStringAttr("llvm.fabs"),
          mlir::ValueRange{adaptor.getOperand()});
      return mlir::success();
    }
    // With a false second argument the most negative value is its own
    // absolute value rather than poison.
    mlir::Value isPoison = mlir::LLVM::ConstantOp::create(
        rewriter, loc, rewriter.getI1Type(), rewriter.getBoolAttr(false));
    rewriter.replaceOpWithNewOp<mlir::LLVM::CallIntrinsicOp>(
        op, type, rewriter.getStringAttr("llvm.abs"),
        mlir::ValueRange{adaptor.getOperand(), isPoison});
    return mlir::success();
  }
};

// Integers need no split by sign here, since two's complement negation gives the same bits either
// way.
class ConvertPOPNeg : public mlir::ConvertOpToLLVMPattern<POP::NegOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::NegOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    std::optional<BROXDType> dtype = getElementDType(op.getType());
    if (!dtype)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    mlir::Value operand = adaptor.getOperand();
    if (!isIntegerForm(*dtype)) {
      // A dedicated negation is used because 0 - x is not the same for floats: with x = +0.0 it
      // gives +0.0, while the negation gives -0.0.
      rewriter.replaceOpWithNewOp<mlir::LLVM::FNegOp>(op, operand);
      return mlir::success();
    }
    mlir::Type type = operand.getType();
    auto vector = mlir::dyn_cast<mlir::VectorType>(type);
    // Must come before createIntSplat, which asserts on a non-integer element; here the mismatch
    // becomes an ordinary error.
    if (!mlir::isa<mlir::IntegerType>(vector ? vector.getElementType() : type))
      return op.emitError("could not handle integer type");
    mlir::Value zero = createIntSplat(rewriter, op.getLoc(), type, 0);
    rewriter.replaceOpWithNewOp<mlir::LLVM::SubOp>(op, zero, operand);
    return mlir::success();
  }
};

class ConvertPOPFMA : public mlir::ConvertOpToLLVMPattern<POP::FMAOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::FMAOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    std::optional<BROXDType> dtype = getElementDType(op.getType());
    if (!dtype)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    // Wrapping integer arithmetic loses nothing in the intermediate product that the low bits of
    // the sum would need, so a multiply and an add give the full result.
    if (isIntegerForm(*dtype)) {
      mlir::Value product = mlir::LLVM::MulOp::create(
          rewriter, op.getLoc(), adaptor.getA(), adaptor.getB());
      rewriter.replaceOpWithNewOp<mlir::LLVM::AddOp>(op, product,
                                                     adaptor.getC());
      return mlir::success();
    }
    // The float form must stay one operation: it rounds once, whereas a separate multiply and add
    // would round twice and could differ in the last bit.
    rewriter.replaceOpWithNewOp<mlir::LLVM::FMAOp>(
        op, adaptor.getA(), adaptor.getB(), adaptor.getC(),
        toLLVMFlags(op.getContext(), op.getFastmathFlags()));
    return mlir::success();
  }
};

} // namespace

// Gives code outside this file the guarded division without exposing the template. The quotient
// rounds towards zero, so -7 by 2 gives -3. Passing `exact` promises that there is no remainder;
// if there is one, the result is poison.
mlir::Value Q::BROX::createSignedQuotient(mlir::OpBuilder &builder,
                                          mlir::Location loc, mlir::Type type,
                                          mlir::Value lhs, mlir::Value rhs,
                                          bool exact) {
  return createSafeSignedDivision<mlir::LLVM::SDivOp>(builder, loc, type, lhs,
                                                      rhs, exact,
                                                      /*isQuotient=*/true);
}

// The patterns keep a pointer to the converter, so it must outlive the pattern set. The bitwise
// operations and the left shift use the stock one-to-one pattern because they have a single LLVM
// form whatever the sign.
void Q::BROX::populatePOPArithToLLVMPatterns(
    const POPToLLVMTypeConverter &converter,
    mlir::RewritePatternSet &patterns) {
  patterns
      .add<ConvertPOPAbs,
           OneToOneFloatOrIntConversion<POP::AddOp, mlir::LLVM::FAddOp,
                                        mlir::LLVM::AddOp>,
           mlir::OneToOneConvertToLLVMPattern<POP::AndOp, mlir::LLVM::AndOp>,
           OneToOneFloatOrIntConversion<POP::DivOp, mlir::LLVM::FDivOp,
                                        mlir::LLVM::SDivOp, mlir::LLVM::UDivOp>,
           ConvertPOPFMA,
           OneToOneFloatOrIntConversion<POP::MulOp, mlir::LLVM::FMulOp,
                                        mlir::LLVM::MulOp>,
           ConvertPOPNeg,
           mlir::OneToOneConvertToLLVMPattern<POP::OrOp, mlir::LLVM::OrOp>,
           OneToOneFloatOrIntConversion<POP::RemOp, mlir::LLVM::FRemOp,
                                        mlir::LLVM::SRemOp, mlir::LLVM::URemOp>,
           mlir::OneToOneConvertToLLVMPattern<POP::ShlOp, mlir::LLVM::ShlOp>,
           OneToOneFloatOrIntConversion<POP::SubOp, mlir::LLVM::FSubOp,
                                        mlir::LLVM::SubOp>,
           mlir::OneToOneConvertToLLVMPattern<POP::XOrOp, mlir::LLVM::XOrOp>>(
          converter);
}

// Here the sign changes the answer: for the i8 values 0xFF and 1 the signed maximum is 1 and the
// unsigned one is 0xFF, so both integer operations are given. The float forms return the other
// operand when one of them is a quiet NaN.
void Q::BROX::populatePOPExtremumToLLVMPatterns(
    const POPToLLVMTypeConverter &converter,
    mlir::RewritePatternSet &patterns) {
  patterns.add<
      OneToOneFloatOrIntConversion<POP::MaxOp, mlir::LLVM::MaxNumOp,
                                   mlir::LLVM::SMaxOp, mlir::LLVM::UMaxOp>,
      OneToOneFloatOrIntConversion<POP::MinOp, mlir::LLVM::MinNumOp,
                                   mlir::LLVM::SMinOp, mlir::LLVM::UMinOp>>(
      converter);
}
