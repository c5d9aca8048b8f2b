//===- DType.h - Element data types -----------------------------*- C++ -*-===//
//
// `DType` is the one-byte element type of numeric values:
//   0            invalid
//   1            bool
//   bit 7 set    integer, code 0x80 + 2k + s: width 2^k (k in 0..8), s = signed
//   bits 7..6 01 floating point, one code per format (64..66, 73..82)
//   bit 5 set    complex over the type whose code has bit 5 cleared
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_ML_DTYPE_H
#define SUPPORT_ML_DTYPE_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>

namespace llvm {
struct fltSemantics;
} // namespace llvm

namespace Q {

class DType {
public:
  /// The named codes. Integer codes are 0x80 + 2 log2(width) + signed.
  enum Code : uint8_t {
    Invalid = 0,
    Bool = 1,

    // clang-format off
    UI1 = 0x80, SI1, UI2, SI2, UI4, SI4, UI8, SI8, UI16, SI16,
    UI32, SI32, UI64, SI64, UI128, SI128, UI256, SI256,
    // clang-format on

    F4E2M1FN = 64,
    F6E2M3FN = 65,
    F6E3M2FN = 66,
    F8E8M0FNU = 73,
    F8E3M4 = 74,
    F8E4M3FN = 75,
    F8E4M3FNUZ = 76,
    F8E5M2 = 77,
    F8E5M2FNUZ = 78,
    F16 = 79,
    BF16 = 80,
    F32 = 81,
    F64 = 82,
  };

  static constexpr uint8_t kIntBit = 0x80;
  static constexpr uint8_t kComplexBit = 0x20;
  static constexpr unsigned kMaxIntLogBits = 8;

  constexpr DType() = default;
  constexpr DType(Code code) : code(code) {}
  /// Any byte is a dtype; codes outside the layout print as
  /// "eltType<unknownN>" and have no width.
  constexpr explicit DType(uint8_t code) : code(code) {}

  /// The integer dtype of width 2^logBits, which must be at most 256.
  static constexpr DType getInt(unsigned logBits, bool isSigned) {
    assert(logBits <= kMaxIntLogBits && "integer dtypes are at most 256 bits");
    return DType(static_cast<uint8_t>(kIntBit + 2 * logBits + isSigned));
  }

  constexpr uint8_t getCode() const { return code; }
  constexpr explicit operator uint8_t() const { return code; }

  constexpr bool operator==(const DType &other) const = default;
  constexpr bool operator==(Code other) const { return code == other; }

  constexpr bool isInvalid() const { return code == Invalid; }
  constexpr bool isBool() const { return code == Bool; }
  /// Bit 5 set: complex over `getComplexElementType()`.
  constexpr bool isComplex() const { return code & kComplexBit; }
  /// A non-complex integer code: bits 7..5 read 100 and k is within 0..8.
  /// Other codes with bit 7 set name no type, so every name has one code.
  constexpr bool isInt() const {
    return (code & 0xE0) == kIntBit && ((code >> 1) & 0xF) <= kMaxIntLogBits;
  }
  constexpr bool isSignedInt() const { return isInt() && (code & 1); }
  constexpr bool isUnsignedInt() const { return isInt() && !(code & 1); }
  /// A non-complex code of the float range (bits 7..5 read 010), named or
  /// not; `getFloatSemantics()` tells whether it is one of the table.
  constexpr bool isFloat() const { return (code & 0xE0) == 0x40; }

  /// The element type of a complex code: the code with bit 5 cleared.
  constexpr DType getComplexElementType() const {
    assert(isComplex() && "not a complex dtype");
    return DType(static_cast<uint8_t>(code & ~kComplexBit));
  }

  /// The base-2 logarithm of an integer's width.
  constexpr unsigned getIntegerWidthInLogBits() const {
    assert(isInt() && "Can only get the width of an integer type");
    return (code >> 1) & 0xF;
  }
  constexpr unsigned getIntegerWidthInBits() const {
    assert(isInt() && "Can only get the width of an integer type");
    return 1u << getIntegerWidthInLogBits();
  }

  /// Bits of one element: bool is 8, complex twice its element; -1 when the
  /// code has no width.
  int64_t getWidthInBits() const;

  /// The LLVM semantics of a float code of the table, else null.
  const llvm::fltSemantics *getFloatSemantics() const;

  /// Bytes that `count` packed elements occupy, or none when the code has no
  /// size or the size does not fit.
  std::optional<uint64_t> getSizeInBytesChecked(uint64_t count) const;
  /// `getSizeInBytesChecked`, or -1 when it has no result.
  int64_t getSizeInBytes(uint64_t count) const {
    std::optional<uint64_t> size = getSizeInBytesChecked(count);
    return size ? static_cast<int64_t>(*size) : -1;
  }

  /// Complex over `eltType`; none when it is complex or narrower than 8 bits.
  static std::optional<DType> getComplexChecked(DType eltType);
  static DType getComplex(DType eltType) {
    assert(!eltType.isComplex() && "invalid element type for complex");
    assert(eltType.getWidthInBits() >= 8 && "invalid element type for complex");
    return DType(static_cast<uint8_t>(eltType.code | kComplexBit));
  }

  /// Parses a whole name ("si8", "f32", "complex<bf16>", "invalid", ...).
  static std::optional<DType> getFromString(llvm::StringRef name);
  std::string getAsString() const;
  void print(llvm::raw_ostream &os) const;

private:
  uint8_t code = Invalid;
};

inline llvm::raw_ostream &operator<<(llvm::raw_ostream &os, DType dtype) {
  dtype.print(os);
  return os;
}

} // namespace Q

#endif // SUPPORT_ML_DTYPE_H
