//===- BROXTypes.cpp - Type registration and text dispatch of brox --------===//
//
// The generated type classes, their registration with the pretty keywords,
// the dispatch of type text on the type's name, and the marker types.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/Interp/IR/InterpreterState.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

#include <array>

using namespace Q::BROX;

// The dispatch below parses type names in its own order, so the generated
// parser goes unused.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#define GET_TYPEDEF_CLASSES
#include "Dialect/BROX/IR/BROXTypes.cpp.inc"
#pragma clang diagnostic pop

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

/// The one-element SIMD type of a dtype written between angle brackets.
static mlir::Type parseScalarKeyword(mlir::AsmParser &parser) {
  if (parser.parseLess())
    return {};
  mlir::FailureOr<BROXDType> dtype = parseDTypeField(parser);
  if (failed(dtype) || parser.parseGreater())
    return {};
  mlir::MLIRContext *context = parser.getContext();
  return SIMDType::get(context,
                       mlir::IntegerAttr::get(mlir::IndexType::get(context), 1),
                       DTypeConstantAttr::get(context, *dtype));
}

/// The dtype of a SIMD type of one element, or none.
static std::optional<BROXDType> getScalarDType(SIMDType type) {
  auto size = llvm::dyn_cast<mlir::IntegerAttr>(type.getSize());
  auto dtype = llvm::dyn_cast<DTypeConstantAttr>(type.getDType());
  if (!size || !dtype || size.getValue() != 1)
    return std::nullopt;
  return dtype.getDType();
}

static void printSIMDKeyword(mlir::AsmPrinter &printer, mlir::Type type) {
  auto simd = llvm::cast<SIMDType>(type);
  if (std::optional<BROXDType> dtype = getScalarDType(simd)) {
    printer << "scalar<" << dtype->getAsString() << '>';
    return;
  }
  printer << SIMDType::getMnemonic();
  simd.print(printer);
}

template <typename... TypeTs>
static constexpr std::array<llvm::StringLiteral, sizeof...(TypeTs)>
typeNamesOf() {
  return {TypeTs::name...};
}

static constexpr auto kTypeNames = typeNamesOf<
#define GET_TYPEDEF_LIST
#include "Dialect/BROX/IR/BROXTypes.cpp.inc"
    >();

llvm::ArrayRef<llvm::StringLiteral> Q::BROX::getTypeNamesInRegistrationOrder() {
  return kTypeNames;
}

void BROXDialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "Dialect/BROX/IR/BROXTypes.cpp.inc"
      >();

  registerPrettyType(
      "non_struct_type",
      [](mlir::AsmParser &parser) { return NonStructTypeType::parse(parser); },
      mlir::TypeID::get<NonStructTypeType>(),
      [](mlir::AsmPrinter &printer, mlir::Type) {
        printer << "non_struct_type";
      });
  registerPrettyType(
      "type", [](mlir::AsmParser &parser) { return TypeType::parse(parser); },
      mlir::TypeID::get<TypeType>(),
      [](mlir::AsmPrinter &printer, mlir::Type) { printer << "type"; });
  registerMnemonicType<DTypeType>();
  registerMnemonicType<PointerType>();
  registerMnemonicType<NoneType>();
  registerMnemonicType<StringType>();
  registerMnemonicType<ParamListType>();
  registerMnemonicType<TargetType>();
  registerMnemonicType<BuildInfoType>();
  registerMnemonicType<StructType>();
  registerMnemonicType<StructInstanceType>();
  registerMnemonicType<TypeValueType>();
  registerMnemonicType<VariantType>();
  registerPrettyType(
      "simd", [](mlir::AsmParser &parser) { return SIMDType::parse(parser); },
      mlir::TypeID::get<SIMDType>(), printSIMDKeyword);
  registerKeywordParser("scalar", parseScalarKeyword);
}

//===----------------------------------------------------------------------===//
// Text dispatch
//===----------------------------------------------------------------------===//

namespace {
using TypeParseFn = mlir::Type (*)(mlir::AsmParser &);

/// The names of the core types in dispatch order, with the parser of the
/// text that follows each name.
struct CoreTypeName {
  llvm::StringLiteral name;
  TypeParseFn parse;
};
} // namespace

template <typename TypeT> static mlir::Type parseOf(mlir::AsmParser &parser) {
  return TypeT::parse(parser);
}

static constexpr CoreTypeName kCoreTypeNames[] = {
    {"param", parseOf<ParamType>},
    {"typevalue", parseOf<TypeValueType>},
    {"type", parseOf<TypeType>},
    {"non_struct_type", parseOf<NonStructTypeType>},
    {"dtype", parseOf<DTypeType>},
    {"string", parseOf<StringType>},
    {"generator", parseOf<GeneratorType>},
    {"func_gen_type_builder", parseOf<FuncGeneratorTypeBuilderType>},
    {"func", parseOf<FuncType>},
    {"func.literal", parseOf<FuncLiteralType>},
    {"pointer", parseOf<PointerType>},
    {"param_list", parseOf<ParamListType>},
    {"none", parseOf<NoneType>},
    {"target", parseOf<TargetType>},
    {"build_info", parseOf<BuildInfoType>},
    {"struct", parseOf<StructType>},
    {"struct_inst", parseOf<StructInstanceType>},
    {"variant", parseOf<VariantType>},
    {"deferred", parseOf<DeferredType>},
    {"deferred_type", parseOf<MLIRDeferredType>},
    {"never", parseOf<NeverType>},
    {"simd", parseOf<SIMDType>},
};

mlir::Type BROXDialect::parseType(mlir::DialectAsmParser &parser) const {
  mlir::Type result;
  mlir::AsmParser::KeywordSwitch<mlir::ParseResult> dispatch(parser);
  // The switch offers every core name when the parser completes code.
  for (const CoreTypeName &entry : kCoreTypeNames)
    dispatch.Case(entry.name, [&](llvm::StringRef, llvm::SMLoc) {
      result = entry.parse(parser);
      return mlir::success(static_cast<bool>(result));
    });
  dispatch.Default([&](llvm::StringRef keyword, llvm::SMLoc) {
    if (keyword.empty())
      return mlir::failure();
    if (KeywordParser registered = lookupKeywordParser(keyword)) {
      result = registered(parser);
      return mlir::success(static_cast<bool>(result));
    }
    parser.emitError(parser.getCurrentLocation())
        << "unknown type `" << keyword << "` in dialect `"
        << getDialectNamespace() << "`";
    return mlir::failure();
  });
  if (failed(static_cast<mlir::ParseResult>(dispatch)))
    return {};
  // MLIR drops whatever a type's parser leaves of the body; a body that a
  // type does not read is an error, not lost text.
  llvm::StringRef spec = parser.getFullSymbolSpec();
  if (parser.getCurrentLocation().getPointer() < spec.end()) {
    parser.emitError(parser.getCurrentLocation())
        << "unexpected text after type '!brox."
        << spec.substr(0, spec.find('<')) << "'; remove it";
    return {};
  }
  return result;
}

void BROXDialect::printType(mlir::Type type,
                            mlir::DialectAsmPrinter &printer) const {
  if (TypePrinter registered = lookupTypePrinter(type.getTypeID())) {
    registered(printer, type);
    return;
  }
  // The other kinds print their name and then their body.
  if (failed(generatedTypePrinter(type, printer)))
    llvm::report_fatal_error("brox type without a printer");
}

//===----------------------------------------------------------------------===//
// Singleton types: nothing follows the keyword
//===----------------------------------------------------------------------===//

#define BROX_SINGLETON_SYNTAX(Class)                                           \
  mlir::Type Class::parse(mlir::AsmParser &parser) {                           \
    return Class::get(parser.getContext());                                    \
  }                                                                            \
  void Class::print(mlir::AsmPrinter &) const {}

BROX_SINGLETON_SYNTAX(TypeType)
BROX_SINGLETON_SYNTAX(NonStructTypeType)
BROX_SINGLETON_SYNTAX(DTypeType)
BROX_SINGLETON_SYNTAX(StringType)
BROX_SINGLETON_SYNTAX(NoneType)
BROX_SINGLETON_SYNTAX(TargetType)
BROX_SINGLETON_SYNTAX(BuildInfoType)
BROX_SINGLETON_SYNTAX(DeferredType)
BROX_SINGLETON_SYNTAX(NeverType)

#undef BROX_SINGLETON_SYNTAX

//===----------------------------------------------------------------------===//
// Marker types
//===----------------------------------------------------------------------===//

// Marker types carry no data: they take no room and need no alignment on
// any target.
#define BROX_EMPTY_LAYOUT(Class)                                               \
  std::optional<uint64_t> Class::getTypeSize(::Q::TargetInfoAttr) const {      \
    return 0;                                                                  \
  }                                                                            \
  std::optional<uint64_t> Class::getTypeAlign(::Q::TargetInfoAttr) const {     \
    return 1;                                                                  \
  }

BROX_EMPTY_LAYOUT(NoneType)
BROX_EMPTY_LAYOUT(DeferredType)
BROX_EMPTY_LAYOUT(MLIRDeferredType)
BROX_EMPTY_LAYOUT(NeverType)

#undef BROX_EMPTY_LAYOUT

// A none value takes no bytes; anything else would be lost without a trace.
Q::ErrorOrSuccess NoneType::writeTo(mlir::TypedAttr value, int64_t,
                                    Q::InterpreterState &) const {
  if (!llvm::isa_and_nonnull<NoneAttr>(value))
    return notWriteable("none", value);
  return Q::ErrorOrSuccess();
}

Q::ErrorOr<mlir::TypedAttr> NoneType::readFrom(int64_t,
                                               Q::InterpreterState &) const {
  return mlir::TypedAttr(NoneAttr::get(getContext()));
}

//===----------------------------------------------------------------------===//
// Argument conventions in the language's words
//===----------------------------------------------------------------------===//

const char *Q::BROX::getUserSyntax(ArgConvention convention) {
  switch (convention) {
  case ArgConvention::read:
  case ArgConvention::read_mem:
    return "imm";
  case ArgConvention::owned:
  case ArgConvention::owned_in_mem:
    return "var";
  case ArgConvention::deinit_mem:
    return "deinit";
  case ArgConvention::mut:
    return "mut";
  case ArgConvention::ref:
  case ArgConvention::mutref:
    return "ref";
  case ArgConvention::byref_result:
  case ArgConvention::byref_error:
    return "out";
  }
  llvm_unreachable("invalid convention");
}
