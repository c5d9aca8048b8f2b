//===- BROXAttrs.cpp - Attribute registration of brox ---------------------===//
//
// The generated attribute classes, their registration in table order, the
// types of the typed kinds that compute their type, and the field parsers
// the generated parsers share.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

#include <array>
#include <type_traits>

using namespace Q::BROX;

namespace Q::BROX::detail {

/// The storage of a SIMD constant. Its element values may hold heap memory,
/// so they live in a vector of the storage's own; the context runs this
/// storage's destructor when it is destroyed.
struct SIMDAttrStorage : public mlir::AttributeStorage {
  using KeyTy = std::tuple<llvm::ArrayRef<DTypeValue>, SIMDType>;

  SIMDAttrStorage(llvm::ArrayRef<DTypeValue> values, SIMDType type)
      : values(values.begin(), values.end()), type(type) {}

  KeyTy getAsKey() const { return KeyTy(values, type); }

  bool operator==(const KeyTy &key) const {
    return llvm::ArrayRef<DTypeValue>(values) == std::get<0>(key) &&
           type == std::get<1>(key);
  }

  static llvm::hash_code hashKey(const KeyTy &key) {
    return llvm::hash_combine(llvm::hash_combine_range(std::get<0>(key)),
                              std::get<1>(key));
  }

  static SIMDAttrStorage *construct(mlir::AttributeStorageAllocator &allocator,
                                    KeyTy &&key) {
    return new (allocator.allocate<SIMDAttrStorage>())
        SIMDAttrStorage(std::get<0>(key), std::get<1>(key));
  }

  llvm::SmallVector<DTypeValue, 1> values;
  SIMDType type;
};

} // namespace Q::BROX::detail

#define GET_ATTRDEF_CLASSES
#include "Dialect/BROX/IR/BROXAttrs.cpp.inc"

mlir::OptionalParseResult Q::BROX::detail::parseGeneratedAttribute(
    mlir::AsmParser &parser, llvm::StringRef *mnemonic, mlir::Type type,
    mlir::Attribute &value) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  mlir::OptionalParseResult parsed =
      generatedAttributeParser(parser, mnemonic, type, value);
  if (!parsed.has_value() || failed(*parsed) || !type)
    return parsed;
  // MLIR does not compare a written type with the type of the attribute it
  // hands it to; a kind that computes its type compares here.
  auto typed = llvm::dyn_cast<mlir::TypedAttr>(value);
  if (typed && typed.getType() != type) {
    parser.emitError(loc, "attribute type different than expected: expected ")
        << type << ", but got " << typed.getType();
    value = {};
    return mlir::failure();
  }
  return parsed;
}

mlir::LogicalResult
Q::BROX::detail::printGeneratedAttribute(mlir::Attribute attr,
                                         mlir::AsmPrinter &printer) {
  return generatedAttributePrinter(attr, printer);
}

template <typename... AttrTs>
static constexpr std::array<llvm::StringLiteral, sizeof...(AttrTs)> namesOf() {
  return {AttrTs::name...};
}

// The one list the dialect registers from, so the order reported is the
// order registered.
static constexpr auto kAttributeNames = namesOf<
#define GET_ATTRDEF_LIST
#include "Dialect/BROX/IR/BROXAttrs.cpp.inc"
    >();

/// Only SIMD constants own memory outside the context's allocator; every
/// other kind's storage needs no destruction when the context goes.
template <typename... AttrTs> static constexpr bool onlySIMDOwnsMemory() {
  return ((std::is_same_v<AttrTs, SIMDAttr> !=
           std::is_trivially_destructible_v<typename AttrTs::ImplType>) &&
          ...);
}
static_assert(onlySIMDOwnsMemory<
#define GET_ATTRDEF_LIST
#include "Dialect/BROX/IR/BROXAttrs.cpp.inc"
                  >(),
              "a brox attribute storage other than the SIMD constant's owns "
              "memory");

llvm::ArrayRef<llvm::StringLiteral>
Q::BROX::getAttributeNamesInRegistrationOrder() {
  return kAttributeNames;
}

void BROXDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "Dialect/BROX/IR/BROXAttrs.cpp.inc"
      >();
}

mlir::FailureOr<bool> Q::BROX::parseBoolField(mlir::AsmParser &parser) {
  if (succeeded(parser.parseOptionalKeyword("true")))
    return true;
  if (succeeded(parser.parseOptionalKeyword("false")))
    return false;
  return parser.emitError(parser.getCurrentLocation(),
                          "expected 'true' or 'false'");
}

mlir::FailureOr<BROXDType> Q::BROX::parseDTypeField(mlir::AsmParser &parser) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  std::string name;
  if (failed(parser.parseKeywordOrString(&name)))
    return mlir::failure();
  // A complex dtype is printed with its element in angle brackets.
  if (name == "complex" && succeeded(parser.parseOptionalLess())) {
    llvm::StringRef element;
    if (parser.parseKeyword(&element) || parser.parseGreater())
      return mlir::failure();
    name = ("complex<" + element + ">").str();
  }
  std::optional<BROXDType> dtype = BROXDType::getFromString(name);
  if (!dtype)
    return parser.emitError(loc, "unknown dtype '") << name << "'";
  return *dtype;
}

//===----------------------------------------------------------------------===//
// Computed types
//===----------------------------------------------------------------------===//

static mlir::Type getScalarBoolType(mlir::MLIRContext *context) {
  return SIMDType::get(
      context, mlir::IntegerAttr::get(mlir::IndexType::get(context), 1),
      DTypeConstantAttr::get(context, BROXDType(BROXDType::kBool)));
}

mlir::Type FnGenBuilderParamDeclArrayAttr::getType() const {
  return NonStructTypeType::get(getContext());
}

mlir::Type ParamListSizeAttr::getType() const {
  return mlir::IndexType::get(getContext());
}

mlir::Type NoneAttr::getType() const { return NoneType::get(getContext()); }

mlir::Type TypeConformsToTraitAttr::getType() const {
  return getScalarBoolType(getContext());
}

mlir::Type IsRefinedTypeAttr::getType() const {
  return getScalarBoolType(getContext());
}

mlir::Type LinkageNameAttr::getType() const {
  return StringType::get(getContext());
}

mlir::Type StructFieldOffsetByIndexAttr::getType() const {
  return mlir::IndexType::get(getContext());
}

mlir::Type StructFieldOffsetByNameAttr::getType() const {
  return mlir::IndexType::get(getContext());
}

mlir::Type GetBaseTypeNameAttr::getType() const {
  return StringType::get(getContext());
}

mlir::Type DTypeConstantAttr::getType() const {
  return DTypeType::get(getContext());
}

mlir::Type TargetParamAttr::getType() const {
  return TargetType::get(getContext());
}

mlir::Type ParamIdenticalAttr::getType() const {
  return getScalarBoolType(getContext());
}

mlir::Type FnMetadataAttr::getType() const {
  return NonStructTypeType::get(getContext());
}

mlir::Type DeferredAttr::getType() const {
  return DeferredType::get(getContext());
}

mlir::Type AttrCtorDeferredAttr::getType() const {
  return DeferredType::get(getContext());
}

mlir::Type ToStringDeferredAttr::getType() const {
  return mlir::StringAttr::get(getContext()).getType();
}

mlir::Type GeneratorAttr::getType() const {
  return GeneratorType::get(getContext(), getInputParamTypes(),
                            getBody().getType(), getMetadata());
}

mlir::Type SugarAttr::getType() const { return getSugared().getType(); }

// The type of a binding is inferred (BROXAttrsBinding.cpp).

//===----------------------------------------------------------------------===//
// SIMD constants
//===----------------------------------------------------------------------===//

llvm::ArrayRef<DTypeValue> SIMDAttr::getValues() const {
  return getImpl()->values;
}

SIMDType SIMDAttr::getType() const { return getImpl()->type; }

// The text, verifiers and folding builders of SIMD values live in
// BROXAttrsSIMD.cpp.
