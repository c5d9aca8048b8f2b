//===- POPLiteralFolds.cpp - Exact literal arithmetic --------------------===//
//
// The folds of the literal expressions: exact integer and rational
// arithmetic that never traps, float literal special values that follow
// floating-point rules, and the conversion of integer literals to machine
// values.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/APSInt.h"
#include "llvm/Support/ErrorHandling.h"

using Q::IPInt;
using Q::IPRational;
using namespace Q::BROX::POP;

using Kind = FloatLiteralSpecialValues;

//===----------------------------------------------------------------------===//
// Integer literals
//===----------------------------------------------------------------------===//

namespace {
// Rounds the quotient toward negative infinity by correcting a division that truncates toward
// zero. For -7 and 2 the truncated quotient is -3 with a remainder left over, so the result is -4.
// A zero divisor gives 0 instead of trapping.
IPInt floorDiv(const IPInt &a, const IPInt &b) {
  if (b.isZero())
    return IPInt();
  IPInt quotient = a / b;
  if (a.isNegative() != b.isNegative() && !(a % b).isZero())
    quotient = quotient - IPInt(1);
  return quotient;
}

// Gives the remainder that goes with floorDiv, carrying the sign of the divisor: a equals b *
// floorDiv(a, b) + floorMod(a, b) for nonzero b. A zero divisor gives 0.
IPInt floorMod(const IPInt &a, const IPInt &b) {
  if (b.isZero())
    return IPInt();
  // Working on magnitudes leaves both signs to be applied by hand. For 7 and -3, r is 1, the
  // differing signs turn it into 3 - 1 = 2, and the negative divisor makes it -2. An exact
  // division must skip the flip, or r would become b.abs().
  IPInt r = a.abs() % b.abs();
  if (a.isNegative() != b.isNegative() && !r.isZero())
    r = b.abs() - r;
  return b.isNegative() ? -r : r;
}

/// Whether a result of about `bits` bits is too wide to compute.
bool tooWide(uint64_t bits) { return bits > kMaxIntLiteralBits; }

// Answers none when the shifted value would be too wide to compute; a negative amount gives 0.
std::optional<IPInt> shiftLeft(const IPInt &a, const IPInt &b) {
  if (b.isNegative())
    return IPInt();
  // Zero is answered before the amount is looked at, so shifting it by an enormous amount still
  // folds.
  if (a.isZero())
    return a;
  std::optional<int64_t> amount = b.tryGetInt64();
  // The amount is known to be non-negative here, so the cast to unsigned keeps its value and
  // adding the bit width cannot wrap.
  if (!amount || tooWide(uint64_t(*amount) + a.getBitWidth()))
    return std::nullopt;
  return a << b;
}

// Needs no size limit, since a right shift never widens its operand. An amount at or beyond the
// operand's width is settled from the sign alone: -5 shifted by 100 gives -1, and 5 gives 0.
IPInt shiftRight(const IPInt &a, const IPInt &b) {
  if (b.isNegative())
    return IPInt();
  // Past the value's own width only its sign is left.
  if (b >= IPInt(uint64_t(a.getBitWidth())))
    return a.isNegative() ? -IPInt(1) : IPInt();
  return a >> b;
}

// Answers none when the power would be too wide. Zero to the power zero is 1, and zero to any
// other exponent, negative ones included, is 0.
std::optional<IPInt> power(const IPInt &a, const IPInt &b) {
  // The powers of 0, 1 and -1 are read off the exponent, which may be far
  // too wide to square and multiply over.
  if (a.isZero())
    return b.isZero() ? IPInt(1) : IPInt();
  if (a == IPInt(1))
    return a;
  // Only the parity of the exponent matters. The test is against zero because the remainder of a
  // negative odd exponent may itself be negative.
  if (a == -IPInt(1))
    return (b % IPInt(2)).isZero() ? IPInt(1) : a;
  // Bounds the result's size as magnitude bits times exponent before any multiplication. Clamping
  // the exponent to one above the limit keeps the product from wrapping, and still exceeds the
  // limit because 0, 1 and -1, the bases that could make the bound useless, have already returned.
  // Negative exponents skip this bound.
  if (!b.isNegative()) {
    std::optional<int64_t> exponent = b.tryGetInt64();
    if (!exponent ||
        tooWide(uint64_t(a.getBitWidth() - 1) *
                std::min<uint64_t>(*exponent, kMaxIntLiteralBits + 1)))
      return std::nullopt;
  }
  return a.exponentiate(b);
}
} // namespace

// None means that the result is too wide or the operator is unknown, so a caller must be ready to
// leave the expression unfolded. Only multiplication, left shift and power are bounded; addition
// and subtraction grow by at most one bit, and the other operators do not outgrow their operands.
std::optional<IPInt> Q::BROX::POP::foldIntLiteralBin(IntLiteralBinKind kind,
                                                     const IPInt &a,
                                                     const IPInt &b) {
  switch (kind) {
  case IntLiteralBinKind::add:
    return a + b;
  case IntLiteralBinKind::sub:
    return a - b;
  case IntLiteralBinKind::mul:
    // The product of two signed integers fits in the sum of their widths, so this check can run
    // before the costly multiplication.
    if (tooWide(uint64_t(a.getBitWidth()) + b.getBitWidth()))
      return std::nullopt;
    return a * b;
  case IntLiteralBinKind::floordiv:
    return floorDiv(a, b);
  case IntLiteralBinKind::mod:
    return floorMod(a, b);
  case IntLiteralBinKind::lshift:
    return shiftLeft(a, b);
  case IntLiteralBinKind::rshift:
    return shiftRight(a, b);
  case IntLiteralBinKind::_and:
    return a & b;
  case IntLiteralBinKind::_or:
    return a | b;
  case IntLiteralBinKind::_xor:
    return a ^ b;
  case IntLiteralBinKind::pow:
    return power(a, b);
  }
  // A number read from bytecode that names no operator.
  return std::nullopt;
}

// Unlike foldIntLiteralBin, there is no "cannot fold" answer: a predicate outside the enumeration
// stops the program.
bool Q::BROX::POP::foldIntLiteralCmp(IntLiteralCmpPred pred, const IPInt &a,
                                     const IPInt &b) {
  switch (pred) {
  case IntLiteralCmpPred::eq:
    return a == b;
  case IntLiteralCmpPred::ne:
    return a != b;
  case IntLiteralCmpPred::lt:
    return a < b;
  case IntLiteralCmpPred::le:
    return a <= b;
  case IntLiteralCmpPred::gt:
    return a > b;
  case IntLiteralCmpPred::ge:
    return a >= b;
  }
  llvm::report_fatal_error("invalid cmp predicate");
}

// Converts one element and splats it over the SIMD type. Integer targets wrap without an error:
// 300 becomes 44 in 8 bits.
Q::ErrorOr<mlir::TypedAttr>
Q::BROX::POP::foldIntLiteralConvert(mlir::TypedAttr input, mlir::Type type) {
  auto literal = llvm::dyn_cast_if_present<IntLiteralAttr>(input);
  if (!literal)
    return Q::Error("input must be IntLiteralAttr");
  auto simd = llvm::dyn_cast_if_present<Q::BROX::SIMDType>(type);
  std::optional<Q::BROX::BROXDType> dtype =
      simd ? simd.getResolvedDType() : std::nullopt;
  if (!dtype || dtype->isInvalid() || dtype->isComplex())
    return Q::Error("Must have resolved valid DType");
  // getValue() answers a copy: keep it alive while its bits are read.
  const Q::IPInt literalValue = literal.getValue();
  const llvm::APInt &value = literalValue.getAPInt();
  std::optional<Q::BROX::DTypeValue> element;
  // Bool tests the whole value against zero instead of keeping its low bits, so 2 becomes true.
  if (dtype->isBool()) {
    element.emplace(!value.isZero(), *dtype);
  } else if (dtype->isIndexLike()) {
    element.emplace(value.sextOrTrunc(Q::BROX::DTypeValue::kIndexWidth),
                    *dtype);
  } else if (dtype->isInt()) {
    element.emplace(value.sextOrTrunc(dtype->getWidthInBits()), *dtype);
  } else if (const llvm::fltSemantics *semantics = dtype->getFloatSemantics()) {
    // The status is dropped, so inexact values are rounded without an error: 16777217 lies halfway
    // between two 32-bit floats and becomes 16777216, the even one.
    llvm::APFloat converted(*semantics);
    (void)converted.convertFromAPInt(value, /*IsSigned=*/true,
                                     llvm::APFloat::rmNearestTiesToEven);
    element.emplace(converted, *dtype);
  } else {
    return Q::Error("Must have resolved valid DType");
  }
  // The vector's size is never resolved here. A one-element constant is built and splatted, so no
  // element list of a known length is needed.
  auto scalar = Q::BROX::SIMDAttr::get(
      *element, Q::BROX::SIMDType::get(int64_t(1), simd.getDType()));
  return Q::BROX::SIMDSplatAttr::get(scalar, simd);
}

//===----------------------------------------------------------------------===//
// Float literals
//===----------------------------------------------------------------------===//

namespace {
FloatLiteralValue normal(IPRational value) {
  return {Kind::normal, std::move(value)};
}
// The rational is only a zero filler. Readers must look at the kind first and use the value for
// `normal` alone.
FloatLiteralValue special(Kind kind) { return {kind, IPRational()}; }

// The sign is read from the numerator alone, which requires denominators to be positive.
bool isNegative(const IPRational &value) {
  return value.getNumerator().isNegative();
}
bool isZero(const IPRational &value) { return value.getNumerator().isZero(); }

/// The kind of an infinity whose sign is the product of the signs.
Kind infinity(bool negative) { return negative ? Kind::neg_inf : Kind::inf; }
bool isInfinity(Kind kind) {
  return kind == Kind::inf || kind == Kind::neg_inf;
}
} // namespace

FloatLiteralValue Q::BROX::POP::floatLiteralAdd(Kind lhs, Kind rhs,
                                                const IPRational &a,
                                                const IPRational &b) {
  if (lhs == Kind::nan || rhs == Kind::nan)
    return special(Kind::nan);
  // Infinities of the same sign add up to themselves; opposite ones have no defined sum and give
  // NaN.
  if (isInfinity(lhs) && isInfinity(rhs))
    return special(lhs == rhs ? lhs : Kind::nan);
  if (isInfinity(lhs))
    return special(lhs);
  if (isInfinity(rhs))
    return special(rhs);
  if (lhs == Kind::neg_zero && rhs == Kind::neg_zero)
    return normal(IPRational());
  if (lhs == Kind::neg_zero)
    return normal(b);
  if (rhs == Kind::neg_zero)
    return normal(a);
  return normal(a + b);
}

// Mirrors floatLiteralAdd with the right sign reversed: here equal infinities give NaN, and a
// finite value minus an infinity gives the opposite infinity.
FloatLiteralValue Q::BROX::POP::floatLiteralSub(Kind lhs, Kind rhs,
                                                const IPRational &a,
                                                const IPRational &b) {
  if (lhs == Kind::nan || rhs == Kind::nan)
    return special(Kind::nan);
  if (isInfinity(lhs) && isInfinity(rhs))
    return special(lhs != rhs ? lhs : Kind::nan);
  if (isInfinity(lhs))
    return special(lhs);
  if (isInfinity(rhs))
    return special(rhs == Kind::inf ? Kind::neg_inf : Kind::inf);
  // Has to come before the next case: with a zero filler in `b`, that one would answer negative
  // zero, while -0 minus -0 is positive zero.
  if (lhs == Kind::neg_zero && rhs == Kind::neg_zero)
    return normal(IPRational());
  // Negative zero minus positive zero stays negative zero. A rational cannot carry the sign of a
  // zero, so that result needs the special kind.
  if (lhs == Kind::neg_zero)
    return isZero(b) ? special(Kind::neg_zero) : normal(IPRational() - b);
  if (rhs == Kind::neg_zero)
    return normal(a);
  return normal(a - b);
}

FloatLiteralValue Q::BROX::POP::floatLiteralMul(Kind lhs, Kind rhs,
                                                const IPRational &a,
                                                const IPRational &b) {
  if (lhs == Kind::nan || rhs == Kind::nan)
    return special(Kind::nan);
  // The sign of each operand, and whether it is a zero.
  auto negative = [](Kind kind, const IPRational &value) {
    return kind == Kind::neg_zero || kind == Kind::neg_inf ||
           (kind == Kind::normal && isNegative(value));
  };
  auto zero = [](Kind kind, const IPRational &value) {
    return kind == Kind::neg_zero || (kind == Kind::normal && isZero(value));
  };
  // The sign is worked out before the zero and infinity cases because both need it: -2 times 0 is
  // negative zero, and -2 times infinity is negative infinity.
  bool resultNegative = negative(lhs, a) != negative(rhs, b);
  if (isInfinity(lhs) || isInfinity(rhs)) {
    if (zero(lhs, a) || zero(rhs, b))
      return special(Kind::nan);
    return special(infinity(resultNegative));
  }
  if (zero(lhs, a) || zero(rhs, b))
    return resultNegative ? special(Kind::neg_zero) : normal(IPRational());
  return normal(a * b);
}

FloatLiteralValue Q::BROX::POP::floatLiteralTrueDiv(Kind lhs, Kind rhs,
                                                    const IPRational &a,
                                                    const IPRational &b) {
  if (lhs == Kind::nan || rhs == Kind::nan)
    return special(Kind::nan);
  // Division by either zero is NaN, whatever the dividend.
  if (rhs == Kind::neg_zero || (rhs == Kind::normal && isZero(b)))
    return special(Kind::nan);
  if (isInfinity(lhs) && isInfinity(rhs))
    return special(Kind::nan);
  bool lhsNegative = lhs == Kind::neg_zero || lhs == Kind::neg_inf ||
                     (lhs == Kind::normal && isNegative(a));
  // Negative zero is left out because a zero divisor has already returned NaN.
  bool rhsNegative =
      rhs == Kind::neg_inf || (rhs == Kind::normal && isNegative(b));
  bool resultNegative = lhsNegative != rhsNegative;
  if (isInfinity(lhs))
    return special(infinity(resultNegative));
  bool lhsZero = lhs == Kind::neg_zero || isZero(a);
  // A finite value over an infinity, or a zero over a nonzero value, is a zero that keeps the
  // combined sign: 3 over negative infinity gives negative zero.
  if (isInfinity(rhs) || lhsZero)
    return resultNegative ? special(Kind::neg_zero) : normal(IPRational());
  return normal(a / b);
}

// Takes the exact quotient from floatLiteralTrueDiv and rounds it down, so the NaN and infinity
// rules live in one place. Quotients of a special kind are returned as they are.
FloatLiteralValue Q::BROX::POP::floatLiteralFloorDiv(Kind lhs, Kind rhs,
                                                     const IPRational &a,
                                                     const IPRational &b) {
  FloatLiteralValue quotient = floatLiteralTrueDiv(lhs, rhs, a, b);
  if (quotient.first != Kind::normal)
    return quotient;
  const IPRational &q = quotient.second;
  IPInt whole = q.getNumerator() / q.getDenominator();
  // Integer division truncates, so a negative fraction needs one more step down: -7/2 truncates to
  // -3 and becomes -4. Testing the denominator against 1 relies on the rational being in lowest
  // terms.
  if (isNegative(q) && q.getDenominator() != IPInt(1))
    whole = whole - IPInt(1);
  return normal(IPRational(whole));
}

namespace {
bool floatEq(Kind lhs, Kind rhs, const IPRational &a, const IPRational &b) {
  if (lhs == Kind::nan || rhs == Kind::nan)
    return false;
  // Negative zero equals the normal zero.
  auto isAnyZero = [](Kind kind, const IPRational &value) {
    return kind == Kind::neg_zero || (kind == Kind::normal && isZero(value));
  };
  if (isAnyZero(lhs, a) && isAnyZero(rhs, b))
    return true;
  // Zeros of either sign have been matched above, so differing kinds now mean differing values.
  // Two infinities of the same kind are equal without looking at their rationals.
  if (lhs != rhs)
    return false;
  return lhs != Kind::normal || a == b;
}

bool floatLt(Kind lhs, Kind rhs, const IPRational &a, const IPRational &b) {
  if (lhs == Kind::nan || rhs == Kind::nan)
    return false;
  // Nothing lies above positive infinity or below negative infinity. Ruling these out first also
  // settles an infinity compared with itself.
  if (lhs == Kind::inf || rhs == Kind::neg_inf)
    return false;
  if (lhs == Kind::neg_inf)
    return rhs != Kind::neg_inf;
  if (rhs == Kind::inf)
    return true;
  // Both are normal or negative zero, which counts as 0.
  IPRational left = lhs == Kind::normal ? a : IPRational();
  IPRational right = rhs == Kind::normal ? b : IPRational();
  return left < right;
}
} // namespace

bool Q::BROX::POP::floatLiteralCmpHelper(FloatLiteralCmpPred pred, Kind lhs,
                                         Kind rhs, const IPRational &a,
                                         const IPRational &b) {
  switch (pred) {
  case FloatLiteralCmpPred::eq:
    return floatEq(lhs, rhs, a, b);
  // Negating equality makes NaN unequal to everything, itself included, as floating-point rules
  // ask.
  case FloatLiteralCmpPred::ne:
    return !floatEq(lhs, rhs, a, b);
  case FloatLiteralCmpPred::lt:
    return floatLt(lhs, rhs, a, b);
  case FloatLiteralCmpPred::le:
    return floatLt(lhs, rhs, a, b) || floatEq(lhs, rhs, a, b);
  case FloatLiteralCmpPred::gt:
    // floatLt and floatEq both answer false for NaN, so the negation below would turn NaN into
    // true without this check; `ge` needs it for the same reason.
    if (lhs == Kind::nan || rhs == Kind::nan)
      return false;
    return !(floatLt(lhs, rhs, a, b) || floatEq(lhs, rhs, a, b));
  case FloatLiteralCmpPred::ge:
    if (lhs == Kind::nan || rhs == Kind::nan)
      return false;
    return !floatLt(lhs, rhs, a, b);
  }
  llvm::report_fatal_error("invalid cmp predicate");
}

//===----------------------------------------------------------------------===//
// Float literals to machine values
//===----------------------------------------------------------------------===//

namespace {
/// The number of significant bits of a non-negative integer.
uint64_t bitLength(const IPInt &value) {
  // The width counts a sign bit, which is taken off: 5 has width 4 and bit length 3.
  return value.isZero() ? 0 : value.getBitWidth() - 1;
}

IPInt powerOfTwo(uint64_t exponent) { return IPInt(1) << IPInt(exponent); }
} // namespace

// Guards floatLiteralConvertGetBitstring, which lays out sign, exponent and fraction by hand and
// writes infinity as an all-ones exponent. Formats without a sign, infinities or NaN do not fit
// that scheme.
bool Q::BROX::POP::hasIEEELayout(const llvm::fltSemantics &semantics) {
  return llvm::APFloatBase::isIEEELikeFP(semantics) &&
         llvm::APFloatBase::semanticsHasInf(semantics) &&
         llvm::APFloatBase::semanticsHasNaN(semantics) &&
         llvm::APFloatBase::semanticsHasSignedRepr(semantics);
}

// Rounds the exact rational once, to nearest with ties to even, and assembles the bits using
// integer arithmetic only. For a double, M is 52 fraction bits, E is 11 exponent bits, the bias is
// 1023 and U, the exponent of the smallest subnormal, is -1074.
llvm::APInt
Q::BROX::POP::floatLiteralConvertGetBitstring(const IPRational &value,
                                              const llvm::fltSemantics &sem) {
  const int64_t t = llvm::APFloatBase::getSizeInBits(sem);
  const int64_t minE = llvm::APFloatBase::semanticsMinExponent(sem);
  const int64_t maxE = llvm::APFloatBase::semanticsMaxExponent(sem);
  const int64_t M = llvm::APFloatBase::semanticsPrecision(sem) - 1;
  const int64_t E = t - 1 - M;
  const int64_t bias = 1 - minE;
  const int64_t U = minE - M;
  llvm::APInt pattern(t, 0);
  const IPInt &n = value.getNumerator();
  // Zero must leave early, as it has no logarithm; the empty pattern is positive zero.
  if (n.isZero())
    return pattern;
  // Set before anything else so that the early returns for infinity and zero keep the sign.
  if (n.isNegative())
    pattern.setBit(t - 1);
  IPInt a = n.abs();
  const IPInt &d = value.getDenominator();
  auto infinity = [&] {
    pattern |= llvm::APInt::getBitsSet(t, M, M + E);
    return pattern;
  };

  // e = floor(log2(a / d)), from the bit lengths and one comparison.
  int64_t e = int64_t(bitLength(a)) - int64_t(bitLength(d));
  bool below =
      e >= 0 ? a < (d << IPInt(uint64_t(e))) : (a << IPInt(uint64_t(-e))) < d;
  // The difference of bit lengths is either right or one too high. For 1/3 it is 1 - 2 = -1, but 2
  // < 3 shows that 1/3 is below 2^-1, so e becomes -2.
  if (below)
    --e;
  // Values far outside the format need no division: they round to an
  // infinity or to a signed zero.
  if (e > maxE)
    return infinity();
  // Below 2^(U - 1), half the smallest subnormal, everything rounds to zero. e equal to U - 1 must
  // go on, since such a value can round up to 2^U.
  if (e < U - 1)
    return pattern;

  // q = a / d scaled so that one unit is the last place of the result: the
  // M-th fraction bit of a normal number, or 2^U for a subnormal one.
  int64_t scale = std::max(e - M, U);
  // Only one side is shifted, and always to the left, so no bits are lost before the division.
  IPInt numerator = scale < 0 ? a << IPInt(uint64_t(-scale)) : a;
  IPInt denominator = scale > 0 ? d << IPInt(uint64_t(scale)) : d;
  IPInt q = numerator / denominator;
  IPInt twiceRemainder = (numerator % denominator) << IPInt(1);
  // Compares the remainder with half a unit by doubling it. On an exact tie an odd q moves up and
  // an even one stays: 2.5 units become 2, and 3.5 become 4.
  if (twiceRemainder > denominator ||
      (twiceRemainder == denominator && !(q % IPInt(2)).isZero()))
    q = q + IPInt(1);
  if (q.isZero())
    return pattern;

  // The value is q * 2^scale; q has M + 1 bits for a normal number, M + 2
  // after a carry, and fewer for a subnormal one.
  int64_t exponent = scale + int64_t(bitLength(q)) - 1;
  // Checked again because rounding up can carry a value just under the limit into the next power
  // of two.
  if (exponent > maxE)
    return infinity();
  uint64_t biased = 0;
  // A subnormal keeps a biased exponent of 0 and stores q as it is. One that rounds up to 2^M
  // reaches minE here and correctly becomes the smallest normal number, with biased exponent 1.
  if (exponent >= minE) {
    // After a carry q is exactly 2^(M + 1), so the shift drops only a zero bit.
    if (int64_t(bitLength(q)) > M + 1)
      q = q >> IPInt(1);
    biased = uint64_t(exponent + bias);
    // The leading one is implied by a nonzero exponent field and is not stored. For 1.0 as a
    // double, q goes from 2^52 to 0 and the biased exponent is 1023.
    q = q - powerOfTwo(uint64_t(M));
  }
  llvm::APInt fraction = q.getAPInt().zextOrTrunc(t);
  pattern |= fraction;
  pattern |= llvm::APInt(t, biased) << M;
  return pattern;
}

// Unlike the integer conversion, this one strips sugar from the input and needs a resolved vector
// size, because it lists every element.
Q::ErrorOr<mlir::TypedAttr>
Q::BROX::POP::foldFloatLiteralConvert(mlir::TypedAttr input, mlir::Type type) {
  auto literal = llvm::dyn_cast_if_present<FloatLiteralAttr>(
      input ? Q::BROX::SugarAttr::strip(input) : input);
  if (!literal)
    return Q::Error("input must be FloatLiteralAttr");
  auto unsupported = [&] {
    std::string text;
    llvm::raw_string_ostream os(text);
    os << "float literal conversion: unsupported output type: " << type;
    return Q::Error(text);
  };
  auto simd = llvm::dyn_cast_if_present<Q::BROX::SIMDType>(type);
  std::optional<Q::BROX::BROXDType> dtype =
      simd ? simd.getResolvedDType() : std::nullopt;
  std::optional<int64_t> count = simd ? simd.getResolvedSize() : std::nullopt;
  if (!dtype || !count || dtype->isInvalid() || dtype->isComplex())
    return unsupported();
  // Decides whether the value is rounded straight to the target format or goes through a double
  // first. In the second case 9007199254740993 reaches a 64-bit integer as 9007199254740992.
  bool toFloat = dtype->getDType().isFloat();
  if (!toFloat && !dtype->isBool() && !dtype->isInt() && !dtype->isIndexLike())
    return unsupported();
  // A literal becomes a number of another kind as a `Float64` of its value
  // does at run time.
  const llvm::fltSemantics *semantics =
      toFloat ? dtype->getFloatSemantics() : &llvm::APFloat::IEEEdouble();
  if (!semantics || !hasIEEELayout(*semantics))
    return unsupported();
  llvm::APFloat element(*semantics);
  switch (literal.getKind()) {
  case FloatLiteralSpecialValues::neg_zero:
    element = llvm::APFloat::getZero(*semantics, /*Negative=*/true);
    break;
  case FloatLiteralSpecialValues::inf:
    element = llvm::APFloat::getInf(*semantics, /*Negative=*/false);
    break;
  case FloatLiteralSpecialValues::neg_inf:
    element = llvm::APFloat::getInf(*semantics, /*Negative=*/true);
    break;
  case FloatLiteralSpecialValues::nan: {
    // Fills the whole NaN payload with ones; the default quiet NaN would set just its top fraction
    // bit.
    llvm::APInt fill =
        llvm::APInt::getAllOnes(llvm::APFloatBase::getSizeInBits(*semantics));
    element = llvm::APFloat::getQNaN(*semantics, /*Negative=*/false, &fill);
    break;
  }
  case FloatLiteralSpecialValues::normal: {
    std::optional<IPRational> rational = literal.getRational();
    if (!rational)
      llvm::report_fatal_error("normal float literal without a value");
    element = llvm::APFloat(
        *semantics, floatLiteralConvertGetBitstring(*rational, *semantics));
    break;
  }
  }
  std::optional<Q::BROX::DTypeValue> value;
  if (toFloat) {
    value.emplace(element, *dtype);
  } else if (dtype->isBool()) {
    // Zeros of both signs become false; NaN is not a zero, so it becomes true.
    value.emplace(!element.isZero(), *dtype);
  } else {
    // Rounded toward zero and saturating, NaN becoming 0, as the run-time
    // conversion of the standard library does; index-like kinds take the
    // signed 64-bit range but for uindex.
    bool isUnsigned =
        dtype->isIndexLike() ? dtype->isUIndex() : dtype->isUnsignedInt();
    // The width and signedness set here are the bounds to which the conversion saturates: for an
    // unsigned 8-bit target 300.7 becomes 255 and -1.5 becomes 0.
    llvm::APSInt integer(dtype->isIndexLike()
                             ? Q::BROX::DTypeValue::kIndexWidth
                             : unsigned(dtype->getWidthInBits()),
                         isUnsigned);
    bool isExact;
    (void)element.convertToInteger(integer, llvm::APFloat::rmTowardZero,
                                   &isExact);
    value.emplace(llvm::APInt(integer), *dtype);
  }
  llvm::SmallVector<Q::BROX::DTypeValue> elements(static_cast<size_t>(*count),
                                                  *value);
  Q::BROX::SIMDAttr constant = Q::BROX::SIMDAttr::get(elements, simd);
  if (!constant)
    return unsupported();
  return mlir::TypedAttr(constant);
}
