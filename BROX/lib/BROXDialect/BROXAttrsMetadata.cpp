//===- BROXAttrsMetadata.cpp - Function metadata and target values --------===//
//
// The metadata every function type carries (argument conventions, effect
// flags and further metadata of another dialect) and the target as a
// compile-time value. Conventions and effects are stored as numbers, so the
// verifier checks their ranges: a bytecode reader hands them over as read.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXAttrs.h"
#include "BROX/BROXDialect/BROXTypes.h"

#include "mlir/IR/DialectImplementation.h"

using namespace mlir;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Function metadata
//===----------------------------------------------------------------------===//

LogicalResult
FnMetadataAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                       ArrayRef<ArgConvention> argConventions,
                       FnEffects fnEffects, FnMetadataAttrInterface) {
  for (auto [index, convention] : llvm::enumerate(argConventions)) {
    auto value = static_cast<uint32_t>(convention);
    if (!symbolizeArgConvention(value))
      return emitError() << "invalid argument convention " << value
                         << " for argument #" << index
                         << "; conventions are numbered 0 to 9";
  }
  if (!symbolizeFnEffectsBits(static_cast<uint16_t>(fnEffects)))
    return emitError() << "invalid function effect bits "
                       << static_cast<uint16_t>(fnEffects)
                       << "; the effects are throws (1), async (2), "
                          "capturing (4), refresult (32) and cabi (512)";
  return success();
}

FnMetadataAttr FnMetadataAttr::getWithFnEffects(FnEffects effects) const {
  return get(getContext(), getArgConventions(), effects, getMetadata());
}

FnMetadataAttr
FnMetadataAttr::getWithMetadata(FnMetadataAttrInterface metadata) const {
  return get(getContext(), getArgConventions(), getFnEffects(), metadata);
}

bool FnMetadataAttr::isConstant() const { return true; }

// `<[read, owned], "throws", #metadata>`.
Attribute FnMetadataAttr::parse(AsmParser &parser, Type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  SmallVector<ArgConvention> conventions;
  if (parser.parseLess() ||
      parser.parseCommaSeparatedList(AsmParser::Delimiter::Square, [&] {
        FailureOr<ArgConvention> convention =
            FieldParser<ArgConvention>::parse(parser);
        if (failed(convention))
          return failure();
        conventions.push_back(*convention);
        return success();
      }))
    return {};
  if (parser.parseComma())
    return {};
  std::string text;
  if (parser.parseString(&text))
    return {};
  std::optional<FnEffects> effects = impl::symbolizeFnEffects(text);
  if (!effects) {
    parser.emitError(parser.getCurrentLocation(), "invalid function effects: ")
        << text;
    return {};
  }
  FnMetadataAttrInterface metadata;
  if (succeeded(parser.parseOptionalComma())) {
    llvm::SMLoc metadataLoc = parser.getCurrentLocation();
    Attribute attr;
    if (parser.parseAttribute(attr))
      return {};
    metadata = dyn_cast<FnMetadataAttrInterface>(attr);
    if (!metadata) {
      parser.emitError(metadataLoc, "invalid kind of attribute specified");
      return {};
    }
  }
  if (parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    ArrayRef<ArgConvention>(conventions), *effects, metadata);
}

void FnMetadataAttr::print(AsmPrinter &printer) const {
  printer << "<[";
  llvm::interleaveComma(getArgConventions(), printer,
                        [&](ArgConvention convention) {
                          printer << stringifyArgConvention(convention);
                        });
  printer << "], \"" << impl::stringifyFnEffects(getFnEffects()) << '"';
  if (getMetadata()) {
    printer << ", ";
    printer.printAttribute(getMetadata());
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Target values
//===----------------------------------------------------------------------===//

// The target's own text between angle brackets; the trailing type says that
// a target is meant.
Attribute TargetParamAttr::parse(AsmParser &parser, Type type) {
  if (!isa_and_nonnull<TargetType>(type)) {
    parser.emitError(parser.getCurrentLocation(),
                     "target parameter expected a target type");
    return {};
  }
  Q::TargetInfoAttr target;
  if (parser.parseLess() ||
      parser.parseCustomAttributeWithFallback<Q::TargetInfoAttr>(target) ||
      parser.parseGreater())
    return {};
  return get(parser.getContext(), target);
}

void TargetParamAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printStrippedAttrOrType(getTarget());
  printer << '>';
}
