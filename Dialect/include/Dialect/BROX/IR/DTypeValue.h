//===- DTypeValue.h - One scalar of a brox element dtype --------*- C++ -*-===//
//
// A `DTypeValue` is a raw bit payload with the dtype that says how to read it:
// the element of constant SIMD values and of their element-wise folds.
//
// Payload widths: bool 8 bits holding 0 or 1; an integer or float dtype its
// own width (floats hold their bit pattern); index, uindex and address always
// 64 bits. Index-like payloads are brought to 64 bits when a value is built
// (index sign-extended, uindex and address zero-extended), so that a value
// has one payload and equality never depends on how it was made.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_DTYPEVALUE_H
#define BROX_BROXDIALECT_DTYPEVALUE_H

#include "Dialect/BROX/IR/BROXDType.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/APInt.h"
#include "llvm/ADT/APSInt.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/Hashing.h"
#include "llvm/Support/raw_ostream.h"

#include <cassert>
#include <cstdint>
#include <type_traits>

namespace Q::BROX {

class SIMDAttr;

class DTypeValue {
public:
  /// Index-like payloads are 64 bits wide.
  static constexpr unsigned kIndexWidth = 64;

  DTypeValue(llvm::APInt data, BROXDType dtype);
  /// The signedness of `data` is dropped: the dtype says how to read it.
  DTypeValue(const llvm::APSInt &data, BROXDType dtype)
      : DTypeValue(static_cast<const llvm::APInt &>(data), dtype) {}
  DTypeValue(const llvm::APFloat &value, BROXDType dtype);
  /// Only for bool; a template so that integer arguments pick the int64_t
  /// constructor instead of converting to bool.
  template <typename BoolT,
            std::enable_if_t<std::is_same_v<BoolT, bool>, int> = 0>
  DTypeValue(BoolT value, BROXDType dtype)
      : data(8, value ? 1 : 0), dtype(dtype) {
    assert(dtype.isBool() && "dtype.isBool()");
  }
  /// For an index-like dtype or a 64-bit one.
  DTypeValue(int64_t value, BROXDType dtype);

  BROXDType getDType() const { return dtype; }
  const llvm::APInt &getData() const { return data; }

  /// The payload as an integer, unsigned for uindex, address and the unsigned
  /// integers. The dtype must be int-like.
  llvm::APSInt getIntVal() const;
  /// The payload read in the dtype's float format.
  llvm::APFloat getFloatVal() const;
  /// True exactly when the payload is 1. The dtype must be bool.
  bool getBoolVal() const;
  /// The payload of an index-like value: index sign-extended, uindex and
  /// address zero-extended.
  int64_t getIndexVal() const;

  bool operator==(const DTypeValue &other) const {
    return dtype == other.dtype &&
           data.getBitWidth() == other.data.getBitWidth() && data == other.data;
  }
  bool operator!=(const DTypeValue &other) const { return !(*this == other); }

  friend llvm::hash_code hash_value(const DTypeValue &value) {
    return llvm::hash_combine(value.dtype.getCode(),
                              llvm::hash_value(value.data));
  }

private:
  void checkInvariant() const;

  llvm::APInt data;
  BROXDType dtype;
};

/// Whether the constant's element dtype is int-like (bool, index-like or an
/// integer) and every element's payload is 1 at its own width. Scans in order
/// and stops at the first element that is not one.
bool isAllIntLikeOne(SIMDAttr constant);

/// Writes one value in the language's spelling ("True", unquoted floats),
/// reading it as `dtype`, the element dtype of its SIMD type.
void printDTypeValue(llvm::raw_ostream &os, const DTypeValue &value,
                     BROXDType dtype);
/// One value alone, or "[" the values separated by ", " "]".
void printDTypeValues(llvm::raw_ostream &os, llvm::ArrayRef<DTypeValue> values,
                      BROXDType dtype);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_DTYPEVALUE_H
