//===- DType.cpp - Element data types -------------------------------------===//

#include "Support/ML/DType.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/MathExtras.h"

#include <limits>

using namespace Q;

namespace {

struct FloatFormat {
  DType::Code code;
  llvm::StringLiteral name;
  const llvm::fltSemantics &(*semantics)();
};

const FloatFormat kFloatFormats[] = {
    {DType::F4E2M1FN, "f4e2m1fn", llvm::APFloatBase::Float4E2M1FN},
    {DType::F6E2M3FN, "f6e2m3fn", llvm::APFloatBase::Float6E2M3FN},
    {DType::F6E3M2FN, "f6e3m2fn", llvm::APFloatBase::Float6E3M2FN},
    {DType::F8E8M0FNU, "f8e8m0fnu", llvm::APFloatBase::Float8E8M0FNU},
    {DType::F8E3M4, "f8e3m4", llvm::APFloatBase::Float8E3M4},
    {DType::F8E4M3FN, "f8e4m3fn", llvm::APFloatBase::Float8E4M3FN},
    {DType::F8E4M3FNUZ, "f8e4m3fnuz", llvm::APFloatBase::Float8E4M3FNUZ},
    {DType::F8E5M2, "f8e5m2", llvm::APFloatBase::Float8E5M2},
    {DType::F8E5M2FNUZ, "f8e5m2fnuz", llvm::APFloatBase::Float8E5M2FNUZ},
    {DType::F16, "f16", llvm::APFloatBase::IEEEhalf},
    {DType::BF16, "bf16", llvm::APFloatBase::BFloat},
    {DType::F32, "f32", llvm::APFloatBase::IEEEsingle},
    {DType::F64, "f64", llvm::APFloatBase::IEEEdouble},
};

const FloatFormat *lookupFloat(uint8_t code) {
  for (const FloatFormat &format : kFloatFormats)
    if (format.code == code)
      return &format;
  return nullptr;
}

constexpr uint64_t kMaxSignedSize =
    static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

/// Bytes of `count` packed elements of 2^logBits bits each.
std::optional<uint64_t> packedSizeForLogBits(uint64_t count, unsigned logBits) {
  if (logBits <= 3) {
    // Sub-byte elements round up once for the whole run.
    if (count > (std::numeric_limits<uint64_t>::max() >> logBits))
      return std::nullopt;
    uint64_t bits = count << logBits;
    return bits / 8 + (bits % 8 != 0);
  }
  unsigned logBytes = logBits - 3;
  if (count > (kMaxSignedSize >> logBytes))
    return std::nullopt;
  return count << logBytes;
}

} // namespace

int64_t DType::getWidthInBits() const {
  if (isComplex()) {
    int64_t eltWidth = getComplexElementType().getWidthInBits();
    return eltWidth == -1 ? -1 : 2 * eltWidth;
  }
  if (isBool())
    return 8;
  if (isInt())
    return getIntegerWidthInBits();
  if (const llvm::fltSemantics *semantics = getFloatSemantics())
    return llvm::APFloatBase::getSizeInBits(*semantics);
  return -1;
}

const llvm::fltSemantics *DType::getFloatSemantics() const {
  if (const FloatFormat *format = lookupFloat(code))
    return &format->semantics();
  return nullptr;
}

std::optional<uint64_t> DType::getSizeInBytesChecked(uint64_t count) const {
  if (isComplex()) {
    if (count >= (uint64_t(1) << 62))
      return std::nullopt;
    return getComplexElementType().getSizeInBytesChecked(2 * count);
  }
  if (isBool())
    return packedSizeForLogBits(count, 3);
  if (isInt())
    return packedSizeForLogBits(count, getIntegerWidthInLogBits());
  if (isFloat()) {
    int64_t width = getWidthInBits();
    if (width <= 0)
      return std::nullopt;
    if (llvm::isPowerOf2_64(width))
      return packedSizeForLogBits(count, llvm::Log2_64(width));
    uint64_t bits;
    if (__builtin_mul_overflow(count, static_cast<uint64_t>(width), &bits))
      return std::nullopt;
    return bits / 8 + (bits % 8 != 0);
  }
  return std::nullopt;
}

std::optional<DType> DType::getComplexChecked(DType eltType) {
  if (eltType.isComplex() || eltType.getWidthInBits() < 8)
    return std::nullopt;
  return DType(static_cast<uint8_t>(eltType.code | kComplexBit));
}

std::optional<DType> DType::getFromString(llvm::StringRef name) {
  if (name == "bool")
    return DType(Bool);
  if (name == "invalid")
    return DType(Invalid);
  for (const FloatFormat &format : kFloatFormats)
    if (name == format.name)
      return DType(format.code);

  llvm::StringRef rest = name;
  if (rest.consume_front("complex<")) {
    if (!rest.consume_back(">"))
      return std::nullopt;
    std::optional<DType> eltType = getFromString(rest);
    if (!eltType)
      return std::nullopt;
    return getComplexChecked(*eltType);
  }

  bool isSigned = rest.consume_front("si");
  if (!isSigned && !rest.consume_front("ui"))
    return std::nullopt;
  // Leading zeros are allowed; a sign is not.
  uint64_t width;
  if (rest.empty() || !llvm::all_of(rest, llvm::isDigit) ||
      rest.getAsInteger(10, width))
    return std::nullopt;
  if (!llvm::isPowerOf2_64(width) || width > 256)
    return std::nullopt;
  return getInt(llvm::Log2_64(width), isSigned);
}

void DType::print(llvm::raw_ostream &os) const {
  if (isComplex()) {
    os << "complex<";
    getComplexElementType().print(os);
    os << '>';
    return;
  }
  if (isInvalid()) {
    os << "invalid";
    return;
  }
  if (isBool()) {
    os << "bool";
    return;
  }
  if (isInt()) {
    os << ((code & 1) ? "si" : "ui") << getIntegerWidthInBits();
    return;
  }
  if (const FloatFormat *format = lookupFloat(code)) {
    os << format->name;
    return;
  }
  os << "eltType<unknown" << static_cast<unsigned>(code) << '>';
}

std::string DType::getAsString() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  print(os);
  return text;
}
