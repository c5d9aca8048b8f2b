//===- BROXAttrs.cpp - Attribute registration of brox ---------------------===//
//
// The registration of the attribute classes in table order and the text
// dispatch over their families (each family's generated classes compile in
// BROXAttrsFamily.cpp), the types of the typed kinds that compute their type,
// and the field parsers the generated parsers share.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrFamilies.h"
#include "BROXAttrStorage.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

#include <array>
#include <type_traits>

using namespace Q::BROX;

/// The body of the kind the mnemonic names, tried in registration order as
/// one generated switch would; the mnemonic is handed back when it names no
/// kind. The classes are defined family by family (BROXAttrsFamily.cpp).
template <typename... AttrTs>
static mlir::OptionalParseResult
parseKind(mlir::AsmParser &parser, llvm::StringRef *mnemonic, mlir::Type type,
          mlir::Attribute &value) {
  mlir::AsmParser::KeywordSwitch<mlir::OptionalParseResult> kinds(parser);
  (kinds.Case(AttrTs::getMnemonic(),
              [&](llvm::StringRef, llvm::SMLoc) {
                value = AttrTs::parse(parser, type);
                return mlir::OptionalParseResult(mlir::success(!!value));
              }),
   ...);
  return kinds.Default([&](llvm::StringRef keyword, llvm::SMLoc) {
    *mnemonic = keyword;
    return mlir::OptionalParseResult(std::nullopt);
  });
}

template <typename... AttrTs>
static mlir::LogicalResult printKind(mlir::Attribute attr,
                                     mlir::AsmPrinter &printer) {
  return llvm::TypeSwitch<mlir::Attribute, mlir::LogicalResult>(attr)
      .Case<AttrTs...>([&](auto kind) {
        printer << decltype(kind)::getMnemonic();
        kind.print(printer);
        return mlir::success();
      })
      .Default([](mlir::Attribute) { return mlir::failure(); });
}

mlir::OptionalParseResult Q::BROX::detail::parseGeneratedAttribute(
    mlir::AsmParser &parser, llvm::StringRef *mnemonic, mlir::Type type,
    mlir::Attribute &value) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  mlir::OptionalParseResult parsed = parseKind<
#define GET_ATTRDEF_LIST
#include "Dialect/BROX/IR/BROXAttrs.cpp.inc"
      >(parser, mnemonic, type, value);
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
  return printKind<
#define GET_ATTRDEF_LIST
#include "Dialect/BROX/IR/BROXAttrs.cpp.inc"
      >(attr, printer);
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

llvm::ArrayRef<llvm::StringLiteral>
Q::BROX::getAttributeNamesInRegistrationOrder() {
  return kAttributeNames;
}

void BROXDialect::registerAttributes() {
#define KELVO_ATTR_FAMILY(Family) detail::register##Family(*this);
#include "broxAttrFamilies.inc"
#undef KELVO_ATTR_FAMILY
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
