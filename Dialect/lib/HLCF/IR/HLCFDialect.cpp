//===- HLCFDialect.cpp - The hlcf dialect and its attributes ------------===//
//
// The dialect object, its three attributes and their text.
//
//===----------------------------------------------------------------------===//

#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/HLCF/IR/HLCFScalars.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/OpDefinition.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q::HLCF;

#include "Dialect/HLCF/IR/HLCFDialect.cpp.inc"
#include "Dialect/HLCF/IR/HLCFEnums.cpp.inc"

#define GET_ATTRDEF_CLASSES
#include "Dialect/HLCF/IR/HLCFAttrs.cpp.inc"

void HLCFDialect::initialize() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "Dialect/HLCF/IR/HLCFAttrs.cpp.inc"
      >();
  addOperations<
#define GET_OP_LIST
#include "Dialect/HLCF/IR/HLCFOps.cpp.inc"
      >();
}

/// No `hlcf` operation folds; generic machinery that materializes a value
/// on behalf of one gets a constant of the dialect that provides the
/// scalars.
Operation *HLCFDialect::materializeConstant(OpBuilder &builder, Attribute value,
                                            Type type, Location loc) {
  // A constant of another type would give the folded value a type its uses
  // do not expect.
  auto typed = llvm::dyn_cast_or_null<TypedAttr>(value);
  if (!typed || typed.getType() != type)
    return nullptr;
  const ScalarDialectInterface *scalars = findScalarDialect(getContext());
  return scalars ? scalars->materializeConstant(builder, typed, loc) : nullptr;
}

//===----------------------------------------------------------------------===//
// The scalars of conditions and loop bounds
//===----------------------------------------------------------------------===//

const ScalarDialectInterface *Q::HLCF::getScalarDialect(Type type) {
  if (!type)
    return nullptr;
  return type.getDialect().getRegisteredInterface<ScalarDialectInterface>();
}

const ScalarDialectInterface *Q::HLCF::getScalarDialect(Attribute value) {
  if (!value)
    return nullptr;
  return value.getDialect().getRegisteredInterface<ScalarDialectInterface>();
}

std::optional<bool> HLCFDialect::getConstantCondition(Attribute value) const {
  if (!value)
    return std::nullopt;
  // Threads of one context may race to store the same interface; any one
  // they store stays valid as long as the context.
  const ScalarDialectInterface *scalars =
      lastScalars.load(std::memory_order_relaxed);
  if (!scalars || scalars->getDialect() != &value.getDialect()) {
    scalars = getScalarDialect(value);
    if (!scalars)
      return std::nullopt;
    lastScalars.store(scalars, std::memory_order_relaxed);
  }
  return scalars->getConstantCondition(value);
}

const ScalarDialectInterface *Q::HLCF::findScalarDialect(MLIRContext *context) {
  for (Dialect *dialect : context->getLoadedDialects())
    if (auto *scalars =
            dialect->getRegisteredInterface<ScalarDialectInterface>())
      return scalars;
  return nullptr;
}

//===----------------------------------------------------------------------===//
// Attribute text
//===----------------------------------------------------------------------===//

Attribute UnrollLevelAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  if (succeeded(parser.parseOptionalKeyword("none")))
    return get(context, kNone);
  if (succeeded(parser.parseOptionalKeyword("full")))
    return get(context, kFull);
  SMLoc loc = parser.getCurrentLocation();
  UnrollLevel factor = 0;
  OptionalParseResult parsed = parser.parseOptionalInteger(factor);
  if (!parsed.has_value()) {
    parser.emitError(loc, "expected 'none', 'full', or a positive integer");
    return {};
  }
  if (failed(*parsed))
    return {};
  if (factor <= 0) {
    parser.emitError(loc, "expected a positive integer for unroll factor");
    return {};
  }
  return get(context, factor);
}

void UnrollLevelAttr::print(AsmPrinter &printer) const {
  printer << ' ';
  switch (getValue()) {
  case kFull:
    printer << "full";
    return;
  case kNone:
    printer << "none";
    return;
  default:
    printer << getValue();
    return;
  }
}

Attribute HLCFDialect::parseAttribute(DialectAsmParser &parser,
                                      Type type) const {
  SMLoc loc = parser.getCurrentLocation();
  StringRef mnemonic;
  Attribute attr;
  // Without a keyword the keyword reader's own message stands.
  if (generatedAttributeParser(parser, &mnemonic, type, attr).has_value())
    return attr;
  parser.emitError(loc) << "unknown attribute `" << mnemonic << "` in dialect `"
                        << getNamespace() << "`";
  return {};
}

void HLCFDialect::printAttribute(Attribute attr,
                                 DialectAsmPrinter &printer) const {
  // Every attribute of the dialect has a mnemonic.
  (void)generatedAttributePrinter(attr, printer);
}
