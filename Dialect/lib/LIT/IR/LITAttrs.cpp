//===- LITAttrs.cpp - Attributes of lit ----------------------------------===//
//
// The registry of the attribute kinds and their text: the dialect-level
// dispatch, the bodies the dialect printer writes itself, and the
// declaration metadata.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::Attribute;
using mlir::InFlightDiagnostic;
using mlir::LogicalResult;
using mlir::MLIRContext;
using mlir::Type;
using namespace Q::BROX::LIT;

#include "Dialect/LIT/IR/LITEnums.cpp.inc"

#define GET_ATTRDEF_CLASSES
#include "Dialect/LIT/IR/LITAttrs.cpp.inc"

// The included list expands to the comma-separated attribute classes, which become the template
// arguments here. MLIR needs each class registered with the context before an instance of it can
// be built, so this has to run before any of the builders below.
void LITDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "Dialect/LIT/IR/LITAttrs.cpp.inc"
      >();
}

Attribute LITDialect::parseAttribute(mlir::DialectAsmParser &parser,
                                     Type type) const {
  // Taken before the mnemonic is consumed, so the error for an unknown attribute points at its
  // name and not at the text after it.
  llvm::SMLoc loc = parser.getCurrentLocation();
  llvm::StringRef mnemonic;
  Attribute attr;
  // The result has three outcomes. No value means no attribute kind owns the mnemonic, and only
  // then is the error below raised. A value holding failure means the kind was recognised but its
  // body did not parse; that parser has already reported the problem, and the attr returned is
  // null. A value holding success comes with the finished attribute.
  mlir::OptionalParseResult parsed =
      generatedAttributeParser(parser, &mnemonic, type, attr);
  if (parsed.has_value())
    return attr;
  parser.emitError(loc) << "unknown attribute `" << mnemonic << "` in dialect `"
                        << getNamespace() << "`";
  return {};
}

/// The mnemonic, a space and the keyword of the value; a value outside the
/// enumeration writes nothing after the space.
template <typename EnumAttrT>
static void printEnumBody(EnumAttrT attr, AsmPrinter &printer) {
  printer << EnumAttrT::getMnemonic() << ' ' << stringifyEnum(attr.getValue());
}

void LITDialect::printAttribute(Attribute attr,
                                mlir::DialectAsmPrinter &printer) const {
  // The three enum kinds are caught before the generated printer sees them. Parsing has no
  // matching special case: parseAttribute hands every mnemonic to the generated parser, so a
  // change to the text written by printEnumBody must stay readable by the parsers of those kinds.
  llvm::TypeSwitch<Attribute>(attr)
      .Case<TypeConventionAttr, VarDeclKindAttr, ImplicitConversionKindAttr>(
          [&](auto enumAttr) { printEnumBody(enumAttr, printer); })
      .Default([&](Attribute other) {
        (void)generatedAttributePrinter(other, printer);
      });
}

//===----------------------------------------------------------------------===//
// Exact construction
//===----------------------------------------------------------------------===//

// The canonicalising builders (LITOrigins.cpp, LITValueAttrs.cpp) unique
// their results through these, which build exactly what they are given.

FnMetaOriginDataAttr FnMetaOriginDataAttr::get(MLIRContext *context,
                                               size_t numImplicitOriginDecls,
                                               mlir::TypedAttr captureOrigins,
                                               bool isNestedOriginsReadOnly,
                                               bool definesInteriorOrigins) {
  // A null capture set is replaced by the empty set, so leaving it out and passing an empty set
  // yield the same uniqued attribute, and readers of data built here need no null test.
  if (!captureOrigins)
    captureOrigins = OriginSetAttr::get(context, {});
  return Base::get(context, numImplicitOriginDecls, captureOrigins,
                   isNestedOriginsReadOnly, definesInteriorOrigins);
}

OriginUnionAttr
OriginUnionAttr::getFromBytecode(llvm::ArrayRef<mlir::TypedAttr> operands,
                                 OriginType type) {
  // The context comes from the type, which must not be null; the operand list may therefore be
  // empty. Operands are not flattened, sorted or merged: a union given a, a keeps both entries.
  return Base::get(type.getContext(), operands, type);
}

OriginMutCastAttr OriginMutCastAttr::getFromBytecode(mlir::TypedAttr operand,
                                                     OriginType type) {
  return Base::get(type.getContext(), operand, type);
}

OriginSetAttr
OriginSetAttr::getFromBytecode(llvm::ArrayRef<mlir::TypedAttr> operands,
                               OriginSetType type) {
  return Base::get(type.getContext(), operands, type);
}

OriginSetUnionAttr OriginSetUnionAttr::getFromBytecode(mlir::TypedAttr value,
                                                       OriginType type) {
  return Base::get(type.getContext(), value, type);
}

OriginEqAttr OriginEqAttr::getUniqued(mlir::TypedAttr lhs,
                                      mlir::TypedAttr rhs) {
  // The sides are not put into an order, so a == b and b == a stay two different attributes unless
  // the caller has already ordered them. The context is read from lhs, which must not be null.
  return Base::get(lhs.getContext(), lhs, rhs);
}

OriginFieldAttr OriginFieldAttr::getFromBytecode(mlir::TypedAttr base,
                                                 StringAttr field,
                                                 OriginType type) {
  return Base::get(type.getContext(), base, field, type);
}

InteriorOriginAttr InteriorOriginAttr::getFromBytecode(mlir::TypedAttr base,
                                                       mlir::TypedAttr userName,
                                                       OriginType type) {
  // Unlike its siblings, this builder can refuse its input. A user name that fails the test gives
  // a null attribute with no diagnostic, so the caller must test the result and report the failure
  // itself.
  if (!isInteriorOriginName(userName))
    return {};
  return Base::get(type.getContext(), base, userName, type);
}

OriginSubtreeAttr OriginSubtreeAttr::getFromBytecode(mlir::TypedAttr base,
                                                     OriginType type) {
  return Base::get(type.getContext(), base, type);
}

StructExtractAttr
StructExtractAttr::getFromBytecode(mlir::TypedAttr structValue,
                                   StringAttr field, Type type) {
  // Here the context is taken from the struct value and not from the type, so structValue must be
  // non-null.
  return Base::get(structValue.getContext(), structValue, field, type);
}

LITStructAttr LITStructAttr::getUniqued(llvm::ArrayRef<StructFieldValue> values,
                                        StructType type) {
  return Base::get(type.getContext(), values, type);
}

// No check here: a pack rebuilt after substitution may hold values whose
// types equal the element references only canonically, and that pack is
// still the one the substitution means. Outside input goes through
// `getChecked`.
RefPackAttr RefPackAttr::get(llvm::ArrayRef<mlir::TypedAttr> values,
                             RefPackType type) {
  return Base::get(type.getContext(), values, type);
}

RefPackAttr RefPackAttr::getChecked(
    llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
    llvm::ArrayRef<mlir::TypedAttr> values, RefPackType type) {
  // Runs the attribute's verification first. On failure the message goes through emitError and the
  // result is null, where get offers the caller no way to receive a diagnostic.
  return Base::getChecked(emitError, type.getContext(), values, type);
}

//===----------------------------------------------------------------------===//
// Declaration metadata
//===----------------------------------------------------------------------===//

LogicalResult
ImportPathAttr::verify(llvm::function_ref<InFlightDiagnostic()> emitError,
                       unsigned relativeLevel,
                       llvm::ArrayRef<StringAttr> components) {
  // Only the combination is rejected. Level 0 with no components fails, level 1 with none passes
  // as a purely relative path, and level 0 with one component passes as an absolute one.
  if (relativeLevel == 0 && components.empty())
    return emitError()
           << "import path must be relative or have at least one component";
  return mlir::success();
}

ImportPathAttr ImportPathAttr::get(MLIRContext *context, unsigned relativeLevel,
                                   llvm::ArrayRef<llvm::StringRef> names) {
  // Each name is interned as a StringAttr in the context, so the caller's strings need not outlive
  // this call.
  llvm::SmallVector<StringAttr> components;
  components.reserve(names.size());
  for (llvm::StringRef name : names)
    components.push_back(StringAttr::get(context, name));
  // The element type is now StringAttr, so this picks the overload taking attributes and does not
  // call itself again.
  return get(context, relativeLevel, components);
}
