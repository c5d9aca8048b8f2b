//===- IPInt.cpp - Arbitrary-precision integers and rationals -------------===//

#include "Support/IPInt.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <limits>

using namespace Q;

namespace {

/// Drops redundant sign bits.
llvm::APInt normalize(const llvm::APInt &value) {
  assert(value.getBitWidth() >= 1 && "an IPInt needs at least one bit");
  return value.trunc(value.getSignificantBits());
}

} // namespace

IPInt::IPInt(const llvm::APInt &value) : value(normalize(value)) {}

IPInt::IPInt(uint64_t value)
    : value(normalize(llvm::APInt(64, value, /*isSigned=*/true))) {}

ErrorOr<IPInt> IPInt::fromString(llvm::StringRef text, unsigned radix) {
  if (radix < 2 || radix > 36)
    return Error("invalid radix " + llvm::Twine(radix) +
                 " for an integer; expected 2 to 36");
  llvm::StringRef digits = text;
  bool negative = digits.consume_front("-");
  llvm::APInt magnitude;
  // getAsInteger checks every digit against the radix and rejects the empty
  // text; with an explicit radix it accepts no prefix.
  if (digits.empty() || digits.getAsInteger(radix, magnitude))
    return Error("invalid integer '" + text + "'; expected an optional '-' " +
                 "and digits in base " + llvm::Twine(radix));
  // The magnitude is unsigned: one more bit makes it a non-negative signed
  // value that can be negated without overflow.
  llvm::APInt result = magnitude.zext(magnitude.getBitWidth() + 1);
  if (negative)
    result.negate();
  return IPInt(result);
}

bool IPInt::cmp(const IPInt &other, CmpOp op) const {
  unsigned width = std::max(getBitWidth(), other.getBitWidth());
  llvm::APInt lhs = value.sext(width), rhs = other.value.sext(width);
  switch (op) {
  case GT:
    return lhs.sgt(rhs);
  case GE:
    return lhs.sge(rhs);
  case LT:
    return lhs.slt(rhs);
  case LE:
    return lhs.sle(rhs);
  }
  llvm_unreachable("Unknown compare operation.");
}

IPInt IPInt::binop(const IPInt &other, BinOp op) const {
  const llvm::APInt &lhs = value, &rhs = other.value;
  unsigned lhsWidth = lhs.getBitWidth(), rhsWidth = rhs.getBitWidth();

  if (op == Shl || op == Shr) {
    // Stops the process with LLVM's "Too many bits for uint64_t" when the
    // amount needs more than 64 bits.
    uint64_t amount = rhs.abs().getZExtValue();
    // Read as unsigned at the working width, a negative amount exceeds that
    // width and shifts every bit out.
    if (rhs.isNegative())
      return (op == Shl || !lhs.isNegative()) ? IPInt() : IPInt(~uint64_t(0));
    // A right shift never needs more than the value's own width, so any
    // amount, however large, is answered at that width.
    if (op == Shr)
      return IPInt(lhs.ashr(std::min<uint64_t>(amount, lhsWidth)));
    if (lhs.isZero())
      return IPInt();
    if (amount > std::numeric_limits<unsigned>::max() - lhsWidth)
      llvm::report_fatal_error("left shift of an IPInt by " +
                               llvm::Twine(amount) +
                               " bits exceeds the largest width of an APInt");
    return IPInt(lhs.sext(lhsWidth + amount).shl(amount));
  }

  unsigned width;
  switch (op) {
  case Add:
  case Sub:
  case Mul:
  case Div:
    // Wide enough that none of these overflow: the results are exact.
    width = lhsWidth + rhsWidth;
    break;
  case Rem:
  case And:
  case Or:
  case Xor:
    width = std::max(lhsWidth, rhsWidth);
    break;
  default:
    llvm_unreachable("Unknown binary operation.");
  }
  // LLVM's library is built without assertions here, so its checks of a zero
  // divisor are repeated, with its texts, to stop the process reliably.
  assert((op != Div || !rhs.isZero()) && "Divide by zero?");
  assert((op != Rem || !rhs.isZero()) && "Remainder by zero?");
  llvm::APInt a = lhs.sext(width), b = rhs.sext(width);
  switch (op) {
  case Add:
    return IPInt(a.sadd_sat(b));
  case Sub:
    return IPInt(a.ssub_sat(b));
  case Mul:
    return IPInt(a.smul_sat(b));
  case Div:
    return IPInt(a.sdiv(b));
  case Rem:
    return IPInt(a.srem(b));
  case And:
    return IPInt(a & b);
  case Or:
    return IPInt(a | b);
  case Xor:
    return IPInt(a ^ b);
  default:
    llvm_unreachable("Unknown binary operation.");
  }
}

IPInt IPInt::abs() const { return isNegative() ? -*this : *this; }

IPInt IPInt::gcd(const IPInt &other) const {
  IPInt a = *this, b = other;
  while (!b.isZero()) {
    IPInt remainder = a % b;
    a = std::move(b);
    b = std::move(remainder);
  }
  return a;
}

IPInt IPInt::exponentiate(const IPInt &exponent) const {
  IPInt base = *this, rhs = exponent;
  assert((base != 0 || rhs >= 0) && "'0 ** n' is undefined for negative n");
  if (rhs.isNegative()) {
    if (base == 1)
      return 1;
    if (base == -1)
      return rhs.value[0] ? -1 : 1;
    return 0;
  }
  IPInt result = 1;
  while (!rhs.isZero()) {
    if (rhs.value[0])
      result = result * base;
    rhs = rhs >> 1;
    // The last squaring would only be thrown away.
    if (!rhs.isZero())
      base = base * base;
  }
  return result;
}

std::string IPInt::toString(unsigned radix) const {
  return llvm::toString(value, radix, /*Signed=*/true);
}

void IPInt::print(llvm::raw_ostream &os) const {
  value.print(os, /*isSigned=*/true);
}

//===----------------------------------------------------------------------===//
// IPRational
//===----------------------------------------------------------------------===//

IPRational::IPRational(const IPInt &n, const IPInt &d) {
  assert(d != 0 && "denominator should never be zero");
  IPInt g = n.gcd(d);
  numerator = n / g;
  denominator = d / g;
  if (denominator.isNegative()) {
    numerator = -numerator;
    denominator = -denominator;
  }
}

ErrorOr<IPRational> IPRational::fromString(llvm::StringRef text) {
  auto [numeratorText, denominatorText] = text.split('|');
  ErrorOr<IPInt> numerator = IPInt::fromString(numeratorText);
  if (!numerator)
    return Error("invalid rational '" + text + "': " + numerator.getError());
  if (numeratorText.size() == text.size())
    return IPRational(*numerator);
  ErrorOr<IPInt> denominator = IPInt::fromString(denominatorText);
  if (!denominator)
    return Error("invalid rational '" + text + "': " + denominator.getError());
  if (denominator->isZero())
    return Error("invalid rational '" + text + "': the denominator is zero");
  return IPRational(*numerator, *denominator);
}

// Denominators are positive, so cross-multiplying keeps the order.
bool IPRational::compare(const IPRational &other, IPInt::CmpOp op) const {
  return (numerator * other.denominator).cmp(denominator * other.numerator, op);
}

IPRational IPRational::operator+(const IPRational &other) const {
  return IPRational(numerator * other.denominator +
                        other.numerator * denominator,
                    denominator * other.denominator);
}

IPRational IPRational::operator-(const IPRational &other) const {
  return IPRational(numerator * other.denominator -
                        other.numerator * denominator,
                    denominator * other.denominator);
}

IPRational IPRational::operator*(const IPRational &other) const {
  return IPRational(numerator * other.numerator,
                    denominator * other.denominator);
}

IPRational IPRational::operator/(const IPRational &other) const {
  const IPInt &rN = other.numerator;
  assert(rN != 0 && "can't divide by zero");
  return IPRational(numerator * other.denominator, denominator * rN);
}

void IPRational::print(llvm::raw_ostream &os) const {
  os << numerator << '|' << denominator;
}

std::string IPRational::toString() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  print(os);
  return text;
}
