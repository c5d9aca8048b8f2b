//===- DTypeValue.cpp - One scalar of a brox element dtype ----------------===//

#include "Dialect/BROX/IR/DTypeValue.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/SmallString.h"

#include <cassert>

using namespace Q::BROX;

namespace {

/// Index-like payloads are kept at 64 bits; a wider one must not lose bits.
llvm::APInt normalizeIndexLike(llvm::APInt data, BROXDType dtype) {
  // The dtype picks the extension because the same narrow bits mean different numbers: an 8-bit
  // 0xFF becomes -1 for index but 255 for uindex or an address. The assertions come first because
  // the OrTrunc calls would drop the upper bits of a wider payload without a word.
  if (dtype.isIndex()) {
    assert(data.isSignedIntN(DTypeValue::kIndexWidth) &&
           "index payload does not fit in 64 bits");
    return data.sextOrTrunc(DTypeValue::kIndexWidth);
  }
  assert(data.isIntN(DTypeValue::kIndexWidth) &&
         "uindex or address payload does not fit in 64 bits");
  return data.zextOrTrunc(DTypeValue::kIndexWidth);
}

} // namespace

// Index-like dtypes are exempt from the width comparison because their payload is held at
// kIndexWidth; for the others the payload must be exactly as wide as the dtype, since getIntVal
// and getFloatVal reinterpret the bits without resizing them.
void DTypeValue::checkInvariant() const {
  assert((dtype.isAddress() || dtype.isIndex() || dtype.isUIndex() ||
          this->data.getBitWidth() == dtype.getWidthInBits()) &&
         "dtype.isAddress() || dtype.isIndex() || dtype.isUIndex() || "
         "this->data.getBitWidth() == dtype.getWidthInBits()");
}

DTypeValue::DTypeValue(llvm::APInt data, BROXDType dtype)
    : data(dtype.isIndexLike() ? normalizeIndexLike(std::move(data), dtype)
                               : std::move(data)),
      dtype(dtype) {
  checkInvariant();
}

DTypeValue::DTypeValue(const llvm::APFloat &value, BROXDType dtype)
    : data(value.bitcastToAPInt()), dtype(dtype) {
  assert(dtype.getFloatSemantics() && "dtype.getFloatSemantics()");
  // Comparing addresses is enough here, since LLVM keeps one static fltSemantics object per
  // format.
  assert(&value.getSemantics() == dtype.getFloatSemantics() &&
         "float value of another format than its dtype");
  checkInvariant();
}

DTypeValue::DTypeValue(int64_t value, BROXDType dtype)
    : data(64, static_cast<uint64_t>(value), /*isSigned=*/true), dtype(dtype) {
  // The payload is built at 64 bits and is not narrowed here, so an integer dtype of another width
  // would break the width invariant.
  assert((dtype.isIndexLike() || dtype.getWidthInBits() == 64) &&
         "an int64_t value needs an index-like or 64-bit dtype");
  checkInvariant();
}

llvm::APSInt DTypeValue::getIntVal() const {
  assert(dtype.isIntLike() && "dtype.isIntLike()");
  return llvm::APSInt(data, /*isUnsigned=*/dtype.isUnsigned());
}

llvm::APFloat DTypeValue::getFloatVal() const {
  const llvm::fltSemantics *semantics = dtype.getFloatSemantics();
  assert(semantics && "dtype.getFloatSemantics()");
  return llvm::APFloat(*semantics, data);
}

bool DTypeValue::getBoolVal() const {
  assert(dtype.isBool() && "dtype.isBool()");
  return data.isOne();
}

// A uindex or address above 2^63 - 1 comes back negative, for example 18446744073709551615 as -1;
// the printers cast to uint64_t to recover the number.
int64_t DTypeValue::getIndexVal() const {
  assert((dtype.isIndex() || dtype.isUIndex() || dtype.isAddress()) &&
         "dtype.isIndex() || dtype.isUIndex() || dtype.isAddress()");
  // The payload is 64 bits (see the constructors), so both readings are the
  // same 64 bits.
  return static_cast<int64_t>(data.getZExtValue());
}

// Gives false when the dtype is not a DTypeConstantAttr, as its lanes cannot be interpreted. A
// constant without elements passes, because all_of holds on an empty range.
bool Q::BROX::isAllIntLikeOne(SIMDAttr constant) {
  auto dtype = llvm::dyn_cast<DTypeConstantAttr>(constant.getType().getDType());
  if (!dtype || !dtype.getDType().isIntLike())
    return false;
  return llvm::all_of(constant.getValues(), [](const DTypeValue &value) {
    return value.getData().isOne();
  });
}

void Q::BROX::printDTypeValue(llvm::raw_ostream &os, const DTypeValue &value,
                              BROXDType dtype) {
  uint8_t code = dtype.getCode();
  // The order of the tests matters: a code with the top bit set, such as 0x81 (129), is also at
  // least 64 and would otherwise be taken for a float.
  if (code & 0x80) {
    llvm::SmallString<40> text;
    value.getIntVal().toString(text);
    os << text;
    return;
  }
  if (code >= 64) {
    llvm::SmallString<32> text;
    value.getFloatVal().toString(text);
    os << text;
    return;
  }
  if (dtype.isBool()) {
    os << (value.getBoolVal() ? "True" : "False");
    return;
  }
  if (dtype.isIndex()) {
    os << value.getIndexVal();
    return;
  }
  assert((dtype.isUIndex() || dtype.isAddress()) &&
         "dtype.isUIndex() || dtype.isAddress()");
  os << static_cast<uint64_t>(value.getIndexVal());
}

void Q::BROX::printDTypeValues(llvm::raw_ostream &os,
                               llvm::ArrayRef<DTypeValue> values,
                               BROXDType dtype) {
  // A single value is printed bare, three as "[1, 2, 3]", and an empty list as "[]".
  if (values.size() == 1) {
    printDTypeValue(os, values.front(), dtype);
    return;
  }
  os << '[';
  llvm::interleave(
      values, os,
      [&](const DTypeValue &value) { printDTypeValue(os, value, dtype); },
      ", ");
  os << ']';
}
