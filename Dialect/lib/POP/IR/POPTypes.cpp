//===- POPTypes.cpp - Types of pop ---------------------------------------===//
//
// Arrays, unions and the literal types: their invariants, text and the text
// of their values in parameter positions.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::failure;
using mlir::InFlightDiagnostic;
using mlir::LogicalResult;
using mlir::MLIRContext;
using mlir::OptionalParseResult;
using mlir::ParseResult;
using mlir::SMLoc;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using namespace Q::BROX::POP;

#define GET_TYPEDEF_CLASSES
#include "Dialect/POP/IR/POPTypes.cpp.inc"

// The short spelling is registered with the core dialect, so that dialect has to be loaded before
// the mnemonics can be added; `getOrLoadDialect` ensures it.
void POPDialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "Dialect/POP/IR/POPTypes.cpp.inc"
      >();
  // Array and union types are written without the dialect prefix wherever
  // the core dialect's short type syntax applies.
  auto *brox = getContext()->getOrLoadDialect<Q::BROX::BROXDialect>();
  brox->registerMnemonicType<ArrayType>();
  brox->registerMnemonicType<UnionType>();
}

//===----------------------------------------------------------------------===//
// Arrays
//===----------------------------------------------------------------------===//

LogicalResult
ArrayType::verify(llvm::function_ref<InFlightDiagnostic()> emitError,
                  TypedAttr size, Type elementType) {
  // The null test comes first because the type of `size` is read right after it.
  if (!size || !llvm::isa<mlir::IndexType>(size.getType()))
    return emitError() << "expected size expression to be index type";
  // Only a literal size can be judged here. A size that is still a parameter expression passes,
  // and so does zero, which makes an empty array type valid.
  if (auto constant = llvm::dyn_cast<mlir::IntegerAttr>(size);
      constant && constant.getValue().isNegative())
    return emitError() << "expected non-negative array size";
  if (!elementType)
    return emitError() << "expected an element type";
  return success();
}

static TypedAttr getIndexConstant(MLIRContext *context, int64_t value) {
  return mlir::IntegerAttr::get(mlir::IndexType::get(context), value);
}

// The context is taken from `elementType`, so it must not be null, even in the checked variant
// below; the verifier's own null test would come too late.
ArrayType ArrayType::get(int64_t size, Type elementType) {
  MLIRContext *context = elementType.getContext();
  return Base::get(context, getIndexConstant(context, size), elementType);
}

ArrayType
ArrayType::getChecked(llvm::function_ref<InFlightDiagnostic()> emitError,
                      int64_t size, Type elementType) {
  MLIRContext *context = elementType.getContext();
  return Base::getChecked(emitError, context, getIndexConstant(context, size),
                          elementType);
}

// The element type is that of the first value; the types of the others are not compared here, so
// callers must pass values of one type. Three values of type T give an array of size 3 over T.
ArrayType ArrayType::get(mlir::ValueRange elements) {
  assert(!elements.empty() && "an array of values needs a value");
  return get(static_cast<int64_t>(elements.size()), elements.front().getType());
}

ArrayType
ArrayType::getChecked(llvm::function_ref<InFlightDiagnostic()> emitError,
                      mlir::ValueRange elements) {
  // Without this test `front()` would be called on an empty range. The unchecked overload only
  // asserts the same condition.
  if (elements.empty()) {
    emitError() << "expected at least one array element";
    return {};
  }
  return getChecked(emitError, static_cast<int64_t>(elements.size()),
                    elements.front().getType());
}

// Answers none while the size is a parameter expression, so callers must handle an unknown length
// separately from a length of zero.
std::optional<int64_t> ArrayType::getResolvedSize() const {
  if (auto constant = llvm::dyn_cast<mlir::IntegerAttr>(getSize()))
    return constant.getValue().getSExtValue();
  return std::nullopt;
}

// Reads `<size, element>`, the form that `print` writes; the two must change together. The
// location is taken before the `<`, so errors from the verifier point at the start of the
// parameters.
Type ArrayType::parse(AsmParser &parser) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr size;
  Type elementType;
  if (parser.parseLess() || Q::BROX::parseIndexParamValue(parser, size) ||
      parser.parseComma() || Q::BROX::parseParamType(parser, elementType) ||
      parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    size, elementType);
}

void ArrayType::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printIndexParamValue(printer, getSize());
  printer << ", ";
  Q::BROX::printParamType(printer, getElementType());
  printer << '>';
}

// Has three outcomes: none when the text does not start with `[`, which leaves the parser where it
// was so the caller can try another form; failure after an emitted error; or success with `value`
// set.
OptionalParseResult ArrayType::parseValue(AsmParser &parser,
                                          TypedAttr &value) const {
  if (failed(parser.parseOptionalLSquare()))
    return std::nullopt;
  // The `[` is already consumed, so this has to be a real failure and can no longer be "not an
  // array value".
  if (!getResolvedSize())
    return ParseResult(parser.emitError(parser.getCurrentLocation(),
                                        "array attribute expected a concrete "
                                        "size"));
  llvm::SmallVector<TypedAttr> values;
  // Tried before the list so that `[]` yields no elements; the list parser would demand at least
  // one.
  if (failed(parser.parseOptionalRSquare())) {
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          TypedAttr element;
          // The element is parsed against the array's element type, so its text does not have to
          // repeat that type.
          if (Q::BROX::parseParamValue(parser, element, getElementType()))
            return failure();
          values.push_back(element);
          return success();
        }) ||
        parser.parseRSquare())
      return failure();
  }
  SMLoc loc = parser.getCurrentLocation();
  // The checked constructor reports a rejected element list at `loc` and answers null, which
  // becomes a parse failure below.
  auto array = Q::BROX::POP::ArrayAttr::getChecked(
      [&] { return parser.emitError(loc); }, values, *this);
  if (!array)
    return failure();
  value = array;
  return success();
}

LogicalResult ArrayType::printValue(AsmPrinter &printer,
                                    TypedAttr value) const {
  // Fails before anything is printed, so the caller can still choose another form for the value,
  // such as a parameter expression of array type.
  auto array = llvm::dyn_cast<Q::BROX::POP::ArrayAttr>(value);
  if (!array)
    return failure();
  printer << '[';
  llvm::interleaveComma(array.getValues(), printer, [&](TypedAttr element) {
    Q::BROX::printParamValue(printer, element);
  });
  printer << ']';
  return success();
}

//===----------------------------------------------------------------------===//
// Unions
//===----------------------------------------------------------------------===//

LogicalResult
UnionType::verify(llvm::function_ref<InFlightDiagnostic()> emitError,
                  TypedAttr variadic) {
  // A null `variadic` yields a null list type and is therefore caught by the same test as a list
  // of something other than types.
  auto listType =
      variadic ? llvm::dyn_cast<Q::BROX::ParamListType>(variadic.getType())
               : Q::BROX::ParamListType();
  if (!listType || !llvm::isa<Q::BROX::TypeType>(listType.getElementType()))
    return emitError() << "expected a variadic of types for the union "
                          "members";
  // Members can be checked one by one only when the list is spelled out. A parametric list passes
  // on its type alone.
  if (auto list = llvm::dyn_cast<Q::BROX::ParamListAttr>(variadic))
    for (auto [index, member] : llvm::enumerate(list.getValues()))
      if (!member || !llvm::isa<Q::BROX::TypeType>(member.getType()))
        return emitError() << "union member #" << index
                           << " is not a type value";
  return success();
}

// Wraps each type as a type value, keeping order and duplicates. The list type is built from
// `typeType` and not from the members, so an empty `types` still gives a well-typed list.
static TypedAttr getMemberList(MLIRContext *context,
                               llvm::ArrayRef<Type> types) {
  auto typeType = Q::BROX::TypeType::get(context);
  llvm::SmallVector<TypedAttr> values;
  for (Type type : types)
    values.push_back(Q::BROX::TypeParamAttr::get(type, typeType));
  return Q::BROX::ParamListAttr::get(context, values,
                                     Q::BROX::ParamListType::get(typeType));
}

UnionType UnionType::get(MLIRContext *context, llvm::ArrayRef<Type> types) {
  return Base::get(context, getMemberList(context, types));
}

UnionType
UnionType::getChecked(llvm::function_ref<InFlightDiagnostic()> emitError,
                      MLIRContext *context, llvm::ArrayRef<Type> types) {
  return Base::getChecked(emitError, context, getMemberList(context, types));
}

// True when the members are an explicit list. Individual members may still depend on parameters.
bool UnionType::isResolved() const {
  return llvm::isa<Q::BROX::ParamListAttr>(getVariadic());
}

// The result is empty both for a union without members and for an unresolved one; ask `isResolved`
// to tell them apart.
llvm::ArrayRef<TypedAttr> UnionType::getMemberValues() const {
  if (auto list = llvm::dyn_cast<Q::BROX::ParamListAttr>(getVariadic()))
    return list.getValues();
  return {};
}

Type UnionType::unwrapTypeAttr(TypedAttr value) {
  return Q::BROX::ParamType::get(value);
}

// Accepts two forms: `<A, B>` for listed members and `<[expr]>` for a list that is a parameter
// expression. The bracket after `<` decides which one is read.
Type UnionType::parse(AsmParser &parser) {
  SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  auto emitError = [&] { return parser.emitError(loc); };
  if (parser.parseLess())
    return {};
  if (succeeded(parser.parseOptionalLSquare())) {
    TypedAttr variadic;
    Type listType =
        Q::BROX::ParamListType::get(Q::BROX::TypeType::get(context));
    // The expected list type is passed in, so the expression is read as a list of types without
    // spelling that out.
    if (Q::BROX::parseParamValue(parser, variadic, listType) ||
        parser.parseRSquare() || parser.parseGreater())
      return {};
    return getChecked(emitError, context, variadic);
  }
  llvm::SmallVector<Type> types;
  // Tests for `>` first so that `<>` reads as the union without members. When that test succeeds
  // the bracket is already consumed, and the short circuit skips the second `parseGreater`.
  if (failed(parser.parseOptionalGreater()) &&
      (Q::BROX::parseParamTypes(parser, types) || parser.parseGreater()))
    return {};
  return getChecked(emitError, context, llvm::ArrayRef<Type>(types));
}

void UnionType::print(AsmPrinter &printer) const {
  printer << '<';
  // Mirrors the two forms of `parse`. Dropping the square brackets from the unresolved form would
  // make its text read back as a member type.
  if (isResolved()) {
    llvm::SmallVector<Type> types(getTypes());
    Q::BROX::printParamTypes(printer, types);
  } else {
    printer << '[';
    Q::BROX::printParamValue(printer, getVariadic());
    printer << ']';
  }
  printer << '>';
}

// Reads `{...}`, with none for text that does not open with a brace. The union type does not say
// which member a value holds, so the text inside carries the member's type along with its value.
OptionalParseResult UnionType::parseValue(AsmParser &parser,
                                          TypedAttr &value) const {
  if (failed(parser.parseOptionalLBrace()))
    return std::nullopt;
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr member;
  if (Q::BROX::parseColonTypeParamValue(parser, member) || parser.parseRBrace())
    return failure();
  // The union type is passed along with the member, and a null answer means the pair was rejected
  // with an error at `loc`.
  auto attr = UnionAttr::getChecked([&] { return parser.emitError(loc); },
                                    member, *this);
  if (!attr)
    return failure();
  value = attr;
  return success();
}

// Writes the member with its type, as `parseValue` needs it; a value that is not a union constant
// fails with nothing printed.
LogicalResult UnionType::printValue(AsmPrinter &printer,
                                    TypedAttr value) const {
  auto attr = llvm::dyn_cast<UnionAttr>(value);
  if (!attr)
    return failure();
  printer << '{';
  Q::BROX::printColonTypeParamValue(printer, attr.getValue());
  printer << '}';
  return success();
}

//===----------------------------------------------------------------------===//
// Literal types
//===----------------------------------------------------------------------===//

OptionalParseResult IntLiteralType::parseValue(AsmParser &parser,
                                               TypedAttr &value) const {
  llvm::APInt integer;
  OptionalParseResult parsed = parser.parseOptionalInteger(integer);
  // Passes on both "no integer here" and "malformed integer" unchanged; only the first lets the
  // caller try another form. Dereferencing `parsed` is valid only after the `has_value` test.
  if (!parsed.has_value() || failed(*parsed))
    return parsed;
  // The integer is parsed into an APInt, which grows with the digits, so a literal beyond 64 bits
  // is not cut off while parsing.
  value = IntLiteralAttr::get(getContext(), Q::IPInt(integer));
  return success();
}

LogicalResult IntLiteralType::printValue(AsmPrinter &printer,
                                         TypedAttr value) const {
  // An expression of literal type that is not itself a literal fails here with nothing printed.
  auto literal = llvm::dyn_cast<IntLiteralAttr>(value);
  if (!literal)
    return failure();
  printer << literal.getValue().toString();
  return success();
}
