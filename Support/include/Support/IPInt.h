//===- IPInt.h - Arbitrary-precision integers and rationals -----*- C++ -*-===//
//
// `IPInt` is a signed integer of unbounded size and `IPRational` an exact
// fraction of two of them. An `IPInt` keeps its `llvm::APInt` at
// the minimal signed width of its value (0 and -1 have width 1, 127 width 8,
// 128 width 9), so equal values have equal widths and no caller ever chooses
// a width. Every operation is exact; its misuses (division by zero, a zero
// denominator, 0 to a negative power) are broken contracts that stop the
// process.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_IPINT_H
#define SUPPORT_IPINT_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/APInt.h"
#include "llvm/ADT/Hashing.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Q {

class IPInt {
public:
  enum CmpOp : uint8_t { GT = 0, GE = 1, LT = 2, LE = 3 };
  enum BinOp : uint8_t {
    Add = 0,
    Sub = 1,
    Mul = 2,
    Div = 3,
    Rem = 4,
    Shl = 5,
    Shr = 6,
    And = 7,
    Or = 8,
    Xor = 9,
  };

  /// Zero.
  IPInt() : value(1, 0) {}
  /// The signed value of `value`, whose width must be at least 1.
  explicit IPInt(const llvm::APInt &value);
  /// The 64-bit pattern read as a signed value: 2^64 - 1 is -1, so signed
  /// arguments keep their value.
  IPInt(uint64_t value);

  /// Parses an optional '-' followed by digits of `radix` (2 to 36), with
  /// nothing before, between or after them; anything else is an error.
  static ErrorOr<IPInt> fromString(llvm::StringRef text, unsigned radix = 10);

  /// The value at its minimal signed width.
  const llvm::APInt &getAPInt() const { return value; }
  unsigned getBitWidth() const { return value.getBitWidth(); }
  bool isZero() const { return value.isZero(); }
  bool isNegative() const { return value.isNegative(); }
  /// The value when it fits a signed 64-bit integer.
  std::optional<int64_t> tryGetInt64() const { return value.trySExtValue(); }

  bool cmp(const IPInt &other, CmpOp op) const;
  bool operator>(const IPInt &other) const { return cmp(other, GT); }
  bool operator>=(const IPInt &other) const { return cmp(other, GE); }
  bool operator<(const IPInt &other) const { return cmp(other, LT); }
  bool operator<=(const IPInt &other) const { return cmp(other, LE); }
  bool operator==(const IPInt &other) const {
    return value.getBitWidth() == other.value.getBitWidth() &&
           value == other.value;
  }
  bool operator!=(const IPInt &other) const { return !(*this == other); }

  /// Division truncates toward zero; the remainder takes the dividend's sign;
  /// `>>` is arithmetic; a negative shift amount shifts every bit out; the
  /// bitwise operations act on infinite two's-complement forms.
  IPInt binop(const IPInt &other, BinOp op) const;
  IPInt operator+(const IPInt &other) const { return binop(other, Add); }
  IPInt operator-(const IPInt &other) const { return binop(other, Sub); }
  IPInt operator*(const IPInt &other) const { return binop(other, Mul); }
  IPInt operator/(const IPInt &other) const { return binop(other, Div); }
  IPInt operator%(const IPInt &other) const { return binop(other, Rem); }
  IPInt operator<<(const IPInt &other) const { return binop(other, Shl); }
  IPInt operator>>(const IPInt &other) const { return binop(other, Shr); }
  IPInt operator&(const IPInt &other) const { return binop(other, And); }
  IPInt operator|(const IPInt &other) const { return binop(other, Or); }
  IPInt operator^(const IPInt &other) const { return binop(other, Xor); }
  IPInt operator-() const { return IPInt().binop(*this, Sub); }

  IPInt abs() const;
  /// Euclid on signed remainders; the sign is not normalised, so
  /// gcd(4, -6) is -2 and gcd(x, 0) is x.
  IPInt gcd(const IPInt &other) const;
  /// this ** exponent; a negative exponent gives the integer part of
  /// 1 / this^|exponent|.
  IPInt exponentiate(const IPInt &exponent) const;

  /// Signed, in `radix` (decimal by default).
  std::string toString(unsigned radix = 10) const;
  void print(llvm::raw_ostream &os) const;

private:
  llvm::APInt value;
};

inline llvm::raw_ostream &operator<<(llvm::raw_ostream &os,
                                     const IPInt &value) {
  value.print(os);
  return os;
}

inline llvm::hash_code hash_value(const IPInt &value) {
  return llvm::hash_value(value.getAPInt());
}

/// An exact fraction, always with a positive denominator and no common factor
/// but 1; zero is 0/1.
class IPRational {
public:
  IPRational() : denominator(1) {}
  IPRational(const IPInt &numerator, const IPInt &denominator);
  IPRational(const IPInt &value) : numerator(value), denominator(1) {}
  IPRational(uint64_t value) : numerator(value), denominator(1) {}
  IPRational(const IPRational &) = default;
  IPRational &operator=(const IPRational &) = default;

  /// Parses the printed form: an integer of `IPInt::fromString`, optionally
  /// followed by '|' and a non-zero denominator.
  static ErrorOr<IPRational> fromString(llvm::StringRef text);

  const IPInt &getNumerator() const { return numerator; }
  const IPInt &getDenominator() const { return denominator; }

  bool operator==(const IPRational &other) const {
    return numerator == other.numerator && denominator == other.denominator;
  }
  bool operator!=(const IPRational &other) const { return !(*this == other); }
  bool operator<(const IPRational &other) const {
    return compare(other, IPInt::LT);
  }
  bool operator<=(const IPRational &other) const {
    return compare(other, IPInt::LE);
  }
  bool operator>(const IPRational &other) const {
    return compare(other, IPInt::GT);
  }
  bool operator>=(const IPRational &other) const {
    return compare(other, IPInt::GE);
  }

  IPRational operator+(const IPRational &other) const;
  IPRational operator-(const IPRational &other) const;
  IPRational operator*(const IPRational &other) const;
  IPRational operator/(const IPRational &other) const;

  /// "numerator|denominator", both in signed decimal: 3|4, -1|2, 5|1.
  void print(llvm::raw_ostream &os) const;
  std::string toString() const;

private:
  bool compare(const IPRational &other, IPInt::CmpOp op) const;

  IPInt numerator;
  IPInt denominator;
};

inline llvm::raw_ostream &operator<<(llvm::raw_ostream &os,
                                     const IPRational &value) {
  value.print(os);
  return os;
}

inline llvm::hash_code hash_value(const IPRational &value) {
  return llvm::hash_combine(value.getNumerator(), value.getDenominator());
}

} // namespace Q

#endif // SUPPORT_IPINT_H
