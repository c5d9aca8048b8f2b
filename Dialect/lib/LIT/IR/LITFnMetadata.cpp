//===- LITFnMetadata.cpp - Origin metadata of function types --------------===//
//
// The metadata that makes a core function type a lit one: its construction,
// the text of the attribute, the signature rules of lit function types and
// the hooks through which the core function type prints itself as
// `!lit.fn<...>`.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/DialectImplementation.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::Attribute;
using mlir::failure;
using mlir::InFlightDiagnostic;
using mlir::LogicalResult;
using mlir::MLIRContext;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using Q::BROX::ArgConvention;
using namespace Q::BROX::LIT;

/// What a type prints, without the quotes a diagnostic puts around it.
static std::string printedText(Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << type;
  return text;
}

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

FnMetaOriginDataAttr
FnMetaOriginDataAttr::addCaptureOrigins(TypedAttr origins) const {
  // Attributes are immutable, so this builds a new one. The old and the added origins are each
  // wrapped in a union with the mutable origin type before they become the two members of the new
  // set; the implicit origin count and both flags are carried over unchanged.
  MLIRContext *context = getContext();
  OriginType mutableOrigin = OriginType::get(context, true);
  TypedAttr members[] = {
      OriginSetUnionAttr::get(getCaptureOrigins(), mutableOrigin),
      OriginSetUnionAttr::get(origins, mutableOrigin)};
  return get(context, getNumImplicitOriginDecls(),
             OriginSetAttr::get(context, members), getIsNestedOriginsReadOnly(),
             getDefinesInteriorOrigins());
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

static constexpr llvm::StringLiteral kClassName = "LIT_FnMetaOriginDataAttr";

// The emitted diagnostic converts to failure, so parseFlag returns this call directly, while parse
// discards it and returns a null attribute.
static mlir::ParseResult reportParameter(AsmParser &parser,
                                         llvm::StringRef parameter,
                                         llvm::StringRef type) {
  return parser.emitError(parser.getCurrentLocation())
         << "failed to parse " << kClassName << " parameter '" << parameter
         << "' which is to be a `" << type << "`";
}

/// `true`, `false`, 0 or 1.
static mlir::ParseResult parseFlag(AsmParser &parser, llvm::StringRef parameter,
                                   bool &flag) {
  if (succeeded(parser.parseOptionalKeyword("true"))) {
    flag = true;
    return success();
  }
  if (succeeded(parser.parseOptionalKeyword("false"))) {
    flag = false;
    return success();
  }
  // Reached when neither keyword matched. A missing integer, a malformed one and one above 1 all
  // end in the report below: `1` sets the flag, `2` is consumed and then rejected.
  uint64_t value = 0;
  mlir::OptionalParseResult integer = parser.parseOptionalInteger(value);
  if (integer.has_value() && succeeded(*integer) && value <= 1) {
    flag = value == 1;
    return success();
  }
  return reportParameter(parser, parameter, "bool");
}

// Fields are positional, and each optional one is read only inside the branch of the one before
// it. `<2>` yields a count of 2, a null capture value and two false flags; to give
// definesInteriorOrigins the text must also carry the captures and isNestedOriginsReadOnly.
Attribute FnMetaOriginDataAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  size_t count = 0;
  if (parser.parseLess())
    return {};
  if (parser.parseInteger(count)) {
    (void)reportParameter(parser, "numImplicitOriginDecls", "size_t");
    return {};
  }
  TypedAttr captures;
  bool nestedReadOnly = false, definesInterior = false;
  if (succeeded(parser.parseOptionalComma())) {
    // Taken before the value is read, so that a type mismatch is reported where the value starts,
    // not after it.
    llvm::SMLoc loc = parser.getCurrentLocation();
    auto setType = OriginSetType::get(context);
    if (Q::BROX::parseParamValue(parser, captures, setType))
      return {};
    if (captures.getType() != setType) {
      parser.emitError(loc, "capture origins must be a value of type ")
          << printedText(Type(setType)) << ", got one of type "
          << printedText(captures.getType());
      return {};
    }
    if (succeeded(parser.parseOptionalComma())) {
      if (parseFlag(parser, "isNestedOriginsReadOnly", nestedReadOnly))
        return {};
      // A comma commits to another flag: text that ends after it fails in parseFlag and is not
      // taken as an omitted field.
      if (succeeded(parser.parseOptionalComma()) &&
          parseFlag(parser, "definesInteriorOrigins", definesInterior))
        return {};
    }
  }
  if (parser.parseGreater())
    return {};
  return get(context, count, captures, nestedReadOnly, definesInterior);
}

// A field is written when it or a later one differs from its default: the
// reader takes the fields by position, so every combination reads back.
void FnMetaOriginDataAttr::print(AsmPrinter &printer) const {
  printer << '<' << getNumImplicitOriginDecls();
  bool nestedReadOnly = getIsNestedOriginsReadOnly();
  bool definesInterior = getDefinesInteriorOrigins();
  // A true flag forces the captures out even when they are empty, because the flags come after
  // them by position. With count 1, empty captures and only definesInterior set, the text is the
  // count, the empty set, `false` and `true`.
  if (!isEmptyOriginSet(getCaptureOrigins()) || nestedReadOnly ||
      definesInterior) {
    printer << ", ";
    Q::BROX::printParamValue(printer, getCaptureOrigins());
  }
  if (nestedReadOnly || definesInterior)
    printer << ", " << (nestedReadOnly ? "true" : "false");
  if (definesInterior)
    printer << ", true";
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Signature rules
//===----------------------------------------------------------------------===//

LogicalResult FnMetaOriginDataAttr::verifyFuncType(
    llvm::function_ref<InFlightDiagnostic()> emitError, mlir::FunctionType type,
    llvm::ArrayRef<ArgConvention> conventions,
    Q::BROX::FnEffects effects) const {
  llvm::ArrayRef<Type> arguments = type.getInputs();
  // The sizes must be compared first: zip_equal below requires ranges of equal length.
  if (arguments.size() != conventions.size())
    return emitError() << "number of arguments does not match number of input "
                          "conventions: "
                       << arguments.size() << " != " << conventions.size();
  bool throws = bitEnumContainsAll(effects, Q::BROX::FnEffects::throws);
  // Index of the single byref_error argument. Its position is checked after the loop, because it
  // depends on whether a result slot follows.
  std::optional<size_t> errorArg;
  for (auto [index, pair] :
       llvm::enumerate(llvm::zip_equal(arguments, conventions))) {
    auto [argType, convention] = pair;
    // With three arguments only index 2 passes, since 2 + 1 == 3. This also rules out a second
    // result slot, as two arguments cannot both be last.
    if (convention == ArgConvention::byref_result &&
        index + 1 != arguments.size())
      return emitError() << "'byref_result' argument must be the last argument";
    if (convention == ArgConvention::byref_error) {
      if (errorArg)
        return emitError() << "func type cannot have more than one argument "
                              "with 'byref_error'";
      if (!throws)
        return emitError()
               << "func type with 'byref_error' argument must be 'throws'";
      errorArg = index;
    }
    // Arguments passed as `read` or `owned` may have any type; every other convention needs a
    // `!lit.ref` type here.
    if (convention == ArgConvention::read ||
        convention == ArgConvention::owned || llvm::isa<RefType>(argType))
      continue;
    return emitError() << "argument #" << index << " with convention '"
                       << Q::BROX::stringifyArgConvention(convention)
                       << "' in signature type should be a `!lit.ref` but "
                          "got: "
                       << printedText(argType);
  }
  // The error slot comes right before the result slot, or last.
  if (errorArg) {
    bool hasResultSlot = !conventions.empty() &&
                         conventions.back() == ArgConvention::byref_result;
    // With four arguments and a result slot at index 3, the error slot must be at 2: 2 + 1 + 1 ==
    // 4. Without a result slot it must be at 3: 3 + 1 + 0 == 4.
    if (*errorArg + 1 + (hasResultSlot ? 1 : 0) != arguments.size())
      return emitError() << "'byref_error' argument must be the last argument "
                            "before any `byref_result` argument";
  }
  return success();
}

// The signature text has no place for body constraints, and a positional or
// pack variadic argument reads back with the convention the text gives it.
LogicalResult FnMetaOriginDataAttr::verifyArgList(
    llvm::function_ref<InFlightDiagnostic()> emitError, mlir::FunctionType,
    llvm::ArrayRef<ArgConvention> conventions, Attribute argList) const {
  // A null list or an attribute of another kind carries nothing to check and is accepted.
  auto list = llvm::dyn_cast_if_present<Q::BROX::PogListAttr>(argList);
  if (!list)
    return success();
  if (!list.getBodyConstraints().empty())
    return emitError() << "a lit function type has no body constraints; "
                          "move them to the generator";
  // A length mismatch is passed over here because entries and conventions cannot be paired;
  // returning also keeps the index given to getVariadicKind within the list. FnOp::verify compares
  // the label count with the inputs on its own.
  if (list.getPogs().size() != conventions.size())
    return success();
  ArgConvention variadic = list.getOrigVariadicConvention();
  // Two conventions belong to one variadic argument: that of its elements, kept in the list, and
  // that of the pack itself, found in `conventions`. Elements passed `owned_in_mem` need an
  // `owned_in_mem` pack; any other element convention needs a `read_mem` one, so `owned` elements
  // go with a `read_mem` pack.
  ArgConvention expected = variadic == ArgConvention::owned_in_mem
                               ? ArgConvention::owned_in_mem
                               : ArgConvention::read_mem;
  for (auto [index, convention] : llvm::enumerate(conventions)) {
    Q::BROX::VariadicKind kind = list.getVariadicKind(index);
    bool takesPack = kind == Q::BROX::VariadicKind::pos_vararg ||
                     kind == Q::BROX::VariadicKind::pack_vararg;
    if (!takesPack || convention == expected)
      continue;
    return emitError() << "variadic argument #" << index << " has convention '"
                       << Q::BROX::stringifyArgConvention(convention)
                       << "' but its elements are passed '"
                       << Q::BROX::stringifyArgConvention(variadic)
                       << "'; give it the convention '"
                       << Q::BROX::stringifyArgConvention(expected) << "'";
  }
  return success();
}

//===----------------------------------------------------------------------===//
// The function type's text and comparison
//===----------------------------------------------------------------------===//

void FnMetaOriginDataAttr::printFuncTypeBody(AsmPrinter &printer,
                                             Type funcType) const {
  printer << '<';
  printFnType(printer, llvm::cast<Q::BROX::FuncType>(funcType));
  printer << '>';
}

// Writes the full type text, the `!lit.fn` prefix and then the bracketed body, whereas
// printFuncTypeInline leaves out both prefix and brackets.
void FnMetaOriginDataAttr::printFuncType(AsmPrinter &printer,
                                         Type funcType) const {
  printer << "!lit.fn";
  printFuncTypeBody(printer, funcType);
}

void FnMetaOriginDataAttr::printFuncTypeInline(AsmPrinter &printer,
                                               Type funcType) const {
  printFnType(printer, llvm::cast<Q::BROX::FuncType>(funcType));
}

// A null `other` gives false, and so does metadata of another attribute kind.
bool FnMetaOriginDataAttr::equals(
    Q::BROX::FnMetadataAttrInterface other) const {
  // Uniqued on all four parameters, the capture value by identity.
  return other && Attribute(other) == Attribute(*this);
}
