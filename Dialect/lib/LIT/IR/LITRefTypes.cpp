//===- LITRefTypes.cpp - Reference types ---------------------------------===//
//
// References with an origin and an address space, packs of them, and the
// references to results of the interactive session: their invariants, text
// and the text of their values.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/IR/DialectImplementation.h"

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::failure;
using mlir::InFlightDiagnostic;
using mlir::LogicalResult;
using mlir::MLIRContext;
using mlir::OptionalParseResult;
using mlir::SMLoc;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using Q::BROX::SugarAttr;
using namespace Q::BROX::LIT;

// Attributes are uniqued in their context, so this index zero is the same object at each call.
// parseRefBody fills it in and printRefTail compares against it; a zero of another integer type
// would be a different attribute and would not match.
static TypedAttr getDefaultAddressSpace(MLIRContext *context) {
  return mlir::IntegerAttr::get(mlir::IndexType::get(context), 0);
}

/// The checks both reference kinds make of their origin and address space.
static LogicalResult
verifyOriginAndAddressSpace(llvm::function_ref<InFlightDiagnostic()> emitError,
                            TypedAttr origin, TypedAttr addressSpace) {
  // The origin's type may be wrapped in sugar, so it is stripped before the test. getOriginType
  // strips the same way and then casts without a check, relying on this rule. The null test comes
  // first because getType() is called on the origin.
  if (!origin || !llvm::isa<OriginType>(SugarAttr::strip(origin.getType())))
    return emitError() << "reference origin must be an origin value";
  // Just the type is checked: the value need not be an integer constant, which is why
  // isDefaultAddrSpace has to cope with other attributes.
  if (!addressSpace ||
      !llvm::isa<mlir::IndexType>(SugarAttr::strip(addressSpace.getType())))
    return emitError() << "reference address space must be an index value";
  return success();
}

//===----------------------------------------------------------------------===//
// References
//===----------------------------------------------------------------------===//

LogicalResult
RefType::verify(llvm::function_ref<InFlightDiagnostic()> emitError,
                Type elementType, TypedAttr origin, TypedAttr addressSpace) {
  if (!elementType)
    return emitError() << "reference needs an element type";
  return verifyOriginAndAddressSpace(emitError, origin, addressSpace);
}

RefType RefType::get(Type elementType, TypedAttr origin,
                     unsigned addressSpace) {
  // The context is taken from the origin, so the origin must not be null here; verify cannot
  // report that case for this overload.
  MLIRContext *context = origin.getContext();
  return get(elementType, origin,
             TypedAttr(mlir::IntegerAttr::get(mlir::IndexType::get(context),
                                              addressSpace)));
}

// With no origin given, the context comes from the element type, which must therefore not be null.
RefType RefType::getAnyOrigin(Type element, bool isMutable,
                              unsigned addressSpace) {
  MLIRContext *context = element.getContext();
  return get(element, TypedAttr(AnyOriginAttr::get(context, isMutable)),
             addressSpace);
}

RefType RefType::getWithElement(Type element) const {
  return get(element, getOrigin(), getAddressSpace());
}

RefType RefType::getWithOrigin(TypedAttr origin) const {
  return get(getElementType(), origin, getAddressSpace());
}

RefType RefType::getWithAddressSpace(TypedAttr addressSpace) const {
  return get(getElementType(), getOrigin(), addressSpace);
}

RefType RefType::getWithMutability(bool isMutable) const {
  // Mutability belongs to the origin's type, not to the reference, so changing it means wrapping
  // the origin in a cast. Element type and address space carry over.
  return getWithOrigin(OriginMutCastAttr::get(getOrigin(), isMutable));
}

OriginType RefType::getOriginType() const {
  return llvm::cast<OriginType>(SugarAttr::strip(getOrigin().getType()));
}

// The answer is an attribute rather than a bool, since mutability may be a parameter that is not
// decided yet.
TypedAttr RefType::isMutable() const { return getOriginType().getIsMutable(); }

// Not a plain getter: for undecided mutability both isMutableKnown(true) and isMutableKnown(false)
// can be false, so a false result does not prove the opposite. RefImmutOp::fold drops the
// operation only when immutability is known.
bool RefType::isMutableKnown(bool flag) const {
  return getOriginType().isMutableKnown(flag);
}

MutabilityClass RefType::getMutabilityClass() const {
  return getOriginType().getMutabilityClass();
}

bool RefType::isDefaultAddrSpace() const {
  TypedAttr addressSpace = getAddressSpace();
  // An integer is already in its simplest form; any other expression is canonicalized first, as it
  // may reduce to a constant.
  if (!llvm::isa<mlir::IntegerAttr>(addressSpace))
    addressSpace = Q::BROX::getCanonicalAttr(addressSpace);
  auto integer = llvm::dyn_cast<mlir::IntegerAttr>(addressSpace);
  // An address space that stays symbolic gives false, so false means "not known to be the
  // default", not "known to differ".
  return integer && integer.getValue().isZero();
}

Q::BROX::PointerType RefType::getAsPointerType() const {
  // The origin is lost in the pointer type, so the way back needs one supplied, as
  // RefFromPointerOp::build takes it.
  return Q::BROX::PointerType::get(getElementType(), getAddressSpace(), false);
}

Type RefType::stripRefConvention(Type type, Q::BROX::ArgConvention convention) {
  // Under these two conventions the type is returned untouched, even if it is itself a reference.
  // Under any other convention the type must be a RefType, or the cast asserts.
  if (convention == Q::BROX::ArgConvention::read ||
      convention == Q::BROX::ArgConvention::owned)
    return type;
  return llvm::cast<RefType>(type).getElementType();
}

/// `<element-or-variadic, origin[, address space]>`, the address space
/// left out when it is the default one.
template <typename ParseFirst>
static LogicalResult parseRefBody(AsmParser &parser, ParseFirst parseFirst,
                                  TypedAttr &origin, TypedAttr &addressSpace) {
  // A failed parse converts to true, so the chain stops at the first failure and later pieces are
  // not read.
  if (parser.parseLess() || parseFirst() || parser.parseComma() ||
      parseOriginParamValue(parser, origin))
    return failure();
  // Set before the optional comma is tried, so a body with two entries ends up with index 0 and a
  // third entry overwrites it.
  addressSpace = getDefaultAddressSpace(parser.getContext());
  if (succeeded(parser.parseOptionalComma()) &&
      Q::BROX::parseIndexParamValue(parser, addressSpace))
    return failure();
  return parser.parseGreater();
}

static void printRefTail(AsmPrinter &printer, TypedAttr origin,
                         TypedAttr addressSpace) {
  printer << ", ";
  printOriginParamValue(printer, origin);
  // The comparison is by identity, without canonicalizing: an expression that merely reduces to 0
  // is still printed, while a plain index 0 is left out and restored by parseRefBody.
  if (addressSpace != getDefaultAddressSpace(origin.getContext())) {
    printer << ", ";
    Q::BROX::printIndexParamValue(printer, addressSpace);
  }
  printer << '>';
}

Type RefType::parse(AsmParser &parser) {
  // Taken before the body is consumed, so that errors from verify point at its start.
  SMLoc loc = parser.getCurrentLocation();
  Type element;
  TypedAttr origin, addressSpace;
  if (failed(parseRefBody(
          parser, [&] { return Q::BROX::parseParamType(parser, element); },
          origin, addressSpace)))
    return {};
  // getChecked runs verify and yields a null type after reporting, where get would assert on bad
  // input.
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    element, origin, addressSpace);
}

void RefType::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printParamType(printer, getElementType());
  printRefTail(printer, getOrigin(), getAddressSpace());
}

OptionalParseResult RefType::parseValue(AsmParser &parser,
                                        TypedAttr &value) const {
  // No value means the keyword is absent and nothing was consumed, so the caller may try another
  // form. Once the keyword is read, a mismatch is a real failure.
  if (failed(parser.parseOptionalKeyword("store_to_mem")))
    return std::nullopt;
  TypedAttr stored;
  if (parser.parseLParen() ||
      Q::BROX::parseParamValue(parser, stored, getElementType()) ||
      parser.parseRParen())
    return failure();
  // The stored value has the element type, while the attribute built from it has this reference
  // type.
  value = Q::StoreToMemAttr::get(stored, *this);
  return success();
}

LogicalResult RefType::printValue(AsmPrinter &printer, TypedAttr value) const {
  auto stored = llvm::dyn_cast<Q::StoreToMemAttr>(value);
  // Fails before printing anything, which leaves the output untouched for the caller. The text
  // written below must stay in step with parseValue.
  if (!stored)
    return failure();
  printer << "store_to_mem(";
  Q::BROX::printParamValue(printer, stored.getValue());
  printer << ')';
  return success();
}

//===----------------------------------------------------------------------===//
// Reference packs
//===----------------------------------------------------------------------===//

LogicalResult
RefPackType::verify(llvm::function_ref<InFlightDiagnostic()> emitError,
                    TypedAttr variadic, TypedAttr origin,
                    TypedAttr addressSpace) {
  // The elements are types: of any type of types, a trait bound included.
  if (!variadic || !isVariadicOfMetaType(variadic.getType()))
    return emitError() << "reference pack needs a variadic of types";
  return verifyOriginAndAddressSpace(emitError, origin, addressSpace);
}

Q::BROX::ParamListAttr RefPackType::getVariadicIfResolved() const {
  // Null when the variadic is some other attribute, such as one still depending on a parameter;
  // callers must test the result.
  return llvm::dyn_cast<Q::BROX::ParamListAttr>(getVariadic());
}

RefType RefPackType::getElementRefTypeFor(Type element) const {
  // Each element reference shares the pack's one origin and address space.
  return RefType::get(element, getOrigin(), getAddressSpace());
}

Type RefPackType::getParamListElementType() const {
  // Gives the type that the listed entries have, not one of the entries, so it works even while
  // getVariadicIfResolved returns null.
  return llvm::cast<Q::BROX::ParamListType>(getVariadic().getType())
      .getElementType();
}

Type RefPackType::parse(AsmParser &parser) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr variadic, origin, addressSpace;
  // Same body as a reference, with the variadic in the place of the element type.
  if (failed(parseRefBody(
          parser,
          [&] { return Q::BROX::parseTypeParamValue(parser, variadic); },
          origin, addressSpace)))
    return {};
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    variadic, origin, addressSpace);
}

void RefPackType::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printTypeParamValue(printer, getVariadic());
  printRefTail(printer, getOrigin(), getAddressSpace());
}
