//===- BROXDType.cpp - Element data types of the brox dialect -------------===//

#include "Dialect/BROX/IR/BROXDType.h"

#include "IR/Support/DTypeMLIR.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

using namespace Q;
using namespace Q::BROX;

// Maps element dtype codes to and from their spellings and MLIR builtin types. The index, uindex
// and address codes are handled here, while other codes are unwrapped with getDType and left to
// the shared DType table. Two spellings exist: the IR form, which getFromString reads back, and
// the language form, which getAsString gives on request. Index-like dtypes have no fixed width and
// report -1, so a caller must test for that before using the width as a size.
int64_t BROXDType::getWidthInBits() const {
  if (isIndexLike())
    return -1;
  return getDType().getWidthInBits();
}

const llvm::fltSemantics *BROXDType::getFloatSemantics() const {
  return getDType().getFloatSemantics();
}

// Matches the names this dialect adds before asking the shared table. These are the IR spellings:
// the language forms "int" and "uint" have no case here and go on to the shared lookup, whose
// failure becomes nullopt.
std::optional<BROXDType> BROXDType::getFromString(llvm::StringRef name) {
  if (name == "index")
    return getIndex();
  if (name == "uindex")
    return getUIndex();
  if (name == "address")
    return getAddress();
  if (std::optional<DType> dtype = DType::getFromString(name))
    return BROXDType(*dtype);
  return std::nullopt;
}

namespace {

/// The language's names of the shared dtypes that have one of their own.
std::optional<llvm::StringRef> getLanguageName(uint8_t code) {
  // A code without a case yields nullopt, which makes getAsString fall back to the shared spelling
  // even in language form.
  switch (code) {
  case DType::F4E2M1FN:
    return "float4_e2m1fn";
  case DType::F6E2M3FN:
    return "float6_e2m3fn";
  case DType::F6E3M2FN:
    return "float6_e3m2fn";
  case DType::F8E8M0FNU:
    return "float8_e8m0fnu";
  case DType::F8E3M4:
    return "float8_e3m4";
  case DType::F8E4M3FN:
    return "float8_e4m3fn";
  case DType::F8E4M3FNUZ:
    return "float8_e4m3fnuz";
  case DType::F8E5M2:
    return "float8_e5m2";
  case DType::F8E5M2FNUZ:
    return "float8_e5m2fnuz";
  case DType::F16:
    return "float16";
  case DType::BF16:
    return "bfloat16";
  case DType::F32:
    return "float32";
  case DType::F64:
    return "float64";
  // The sub-byte unsigned kinds are private to the standard library.
  case DType::UI1:
    return "_uint1";
  case DType::UI2:
    return "_uint2";
  case DType::UI4:
    return "_uint4";
  case DType::UI8:
    return "uint8";
  case DType::SI8:
    return "int8";
  case DType::UI16:
    return "uint16";
  case DType::SI16:
    return "int16";
  case DType::UI32:
    return "uint32";
  case DType::SI32:
    return "int32";
  case DType::UI64:
    return "uint64";
  case DType::SI64:
    return "int64";
  case DType::UI128:
    return "uint128";
  case DType::SI128:
    return "int128";
  case DType::UI256:
    return "uint256";
  case DType::SI256:
    return "int256";
  default:
    return std::nullopt;
  }
}

} // namespace

// The dialect's own codes are settled before getDType is called. For example, kIndex prints as
// "int" in language form and "index" otherwise, and SI32 prints as "int32" in language form but
// takes the shared table's spelling otherwise.
std::string BROXDType::getAsString(bool languageForm) const {
  switch (code) {
  case kAddress:
    return "address";
  case kIndex:
    return languageForm ? "int" : "index";
  case kUIndex:
    return languageForm ? "uint" : "uindex";
  default:
    break;
  }
  if (languageForm)
    if (std::optional<llvm::StringRef> name = getLanguageName(code))
      return name->str();
  return getDType().getAsString();
}

std::pair<BROXDType, std::optional<int64_t>>
BROXDType::getEquivalentDType(mlir::Type type) {
  auto [dtype, count] = Q::getEquivalentDType(type);
  // The index type is tried only once the shared conversion has given an invalid dtype. The null
  // test must precede isa, which may not be applied to a null type. Other unconverted types return
  // the invalid dtype wrapped, not an error.
  if (dtype.isInvalid() && type && mlir::isa<mlir::IndexType>(type))
    return {getIndex(), std::nullopt};
  return {BROXDType(dtype), count};
}

mlir::Type
BROXDType::getEquivalentBuiltinType(mlir::MLIRContext *context) const {
  // Both index kinds become the one builtin index type, so the builtin type no longer tells index
  // from uindex.
  if (isIndex() || isUIndex())
    return mlir::IndexType::get(context);
  // Only the shared table's integer and float codes have builtin types; the
  // complex codes share their high bits with them and have none.
  if (isBool() || isInt())
    return Q::getEquivalentIntegerType(context, getDType());
  if (isFloat())
    return Q::getEquivalentFloatType(context, getDType());
  // A null type means there is no builtin equivalent, so callers must test the result.
  return {};
}

std::string DebugInfoEncoding::getBROXDTypeAsString(BROXDType dtype) {
  return "brox.dtype." + dtype.getAsString();
}
