//===- POPAttrsText.cpp - Text of the pop value attributes ---------------===//
//
// The bodies of the value attributes after their mnemonic. Parsers read the
// body, verify it with diagnostics at the attribute and build through the
// folding builders, so text of an expression over constants reads back as
// the constant.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::Attribute;
using mlir::MLIRContext;
using mlir::ParseResult;
using mlir::SMLoc;
using mlir::Type;
using mlir::TypedAttr;
using namespace Q::BROX::POP;

namespace {
/// An operator, predicate or kind in its embedded form: the bare keyword or
/// a complete attribute of class T. Reports `message` after a failure.
template <typename T>
T parseEmbedded(AsmParser &parser, llvm::StringRef message) {
  T result;
  // A spelling that starts with `#` is read as a complete attribute; anything else goes to T's own
  // parse, which takes the bare keyword. The parser reports its own error first, so `message` is
  // an additional diagnostic that names the parameter being read.
  if (failed(parser.parseCustomAttributeWithFallback(result))) {
    parser.emitError(parser.getCurrentLocation(), message);
    return {};
  }
  return result;
}

/// A complete typed attribute; reports `message` after a failure.
TypedAttr parseFullOperand(AsmParser &parser, llvm::StringRef message) {
  TypedAttr result;
  // The syntax admits any attribute, but one that does not implement TypedAttr fails here too, so
  // a non-null result is known to carry a type.
  if (failed(parser.parseAttribute(result))) {
    parser.emitError(parser.getCurrentLocation(), message);
    return {};
  }
  return result;
}

/// A value in the shared parameter-value syntax of the expected type.
TypedAttr parseOperand(AsmParser &parser, Type expected) {
  TypedAttr result;
  // No message is added here. Callers test the returned value for null, which covers both a failed
  // parse and a parse that succeeded without producing a value.
  if (failed(Q::BROX::parseParamValue(parser, result, expected)))
    return {};
  return result;
}

/// The body `<keyword operand, operand>` of the literal comparisons and
/// operators: the keyword in its embedded form, then the operands in the
/// shared parameter-value syntax of `expected`. Null keyword on failure.
template <typename KindT, size_t N>
KindT parseKeywordBody(AsmParser &parser, llvm::StringRef keywordMessage,
                       Type expected, TypedAttr (&operands)[N]) {
  // A ParseResult converts to true on failure, so this is the failing branch, and a chain of `||`
  // stops at the first token that does not match. The other parsers here rely on the same
  // convention.
  if (parser.parseLess())
    return {};
  auto kind = parseEmbedded<KindT>(parser, keywordMessage);
  if (!kind)
    return {};
  // N is deduced from the caller's array, and a comma is required only before the second and later
  // operands. With N = 2 the text is `<keyword a, b>`; with N = 1 no comma is read and the text is
  // `<keyword a>`.
  for (size_t i = 0; i < N; ++i) {
    if (i > 0 && parser.parseComma())
      return {};
    // Operands are stored as they are read, so a failure on the second one leaves the first slot
    // filled. Callers must look at the returned keyword, not at the array, to tell whether the
    // body was parsed.
    operands[i] = parseOperand(parser, expected);
    if (!operands[i])
      return {};
  }
  if (parser.parseGreater())
    return {};
  return kind;
}

// Counterpart of parseKeywordBody: the keyword, one space, then the operands separated by commas.
// Callers pass a braced list, whose storage lasts only until the call ends, so `operands` must not
// be kept.
void printKeywordBody(AsmPrinter &printer, llvm::StringRef keyword,
                      llvm::ArrayRef<TypedAttr> operands) {
  printer << '<' << keyword << ' ';
  llvm::interleaveComma(operands, printer, [&](TypedAttr operand) {
    Q::BROX::printParamValue(printer, operand);
  });
  printer << '>';
}

/// `<value>` in the shared parameter-value syntax of `expected`.
TypedAttr parseOperandBody(AsmParser &parser, Type expected) {
  if (parser.parseLess())
    return {};
  TypedAttr operand = parseOperand(parser, expected);
  // The operand is tested before the closing bracket is read, so a bad operand does not also
  // produce a complaint about a missing `>`.
  if (!operand || parser.parseGreater())
    return {};
  return operand;
}

// Must stay in step with parseOperandBody. The reader supplies the expected type itself, so the
// body has no separate field for it.
void printOperandBody(AsmPrinter &printer, TypedAttr operand) {
  printer << '<';
  Q::BROX::printParamValue(printer, operand);
  printer << '>';
}

/// `:T value`; reports the missing parameter's name after a failure.
TypedAttr parseColonTypedOperand(AsmParser &parser, llvm::StringRef name) {
  TypedAttr result;
  // A successful parse with a null value counts as a failure as well, so a non-null return is the
  // only success signal.
  if (failed(Q::BROX::parseColonTypeParamValue(parser, result)) || !result) {
    parser.emitError(parser.getCurrentLocation(),
                     "custom parser failed to parse parameter '")
        << name << "'";
    return {};
  }
  return result;
}

/// The trailing type of an attribute whose type is its parameter.
template <typename T> T getTrailingType(AsmParser &parser, Type type) {
  // The null test has to come before the cast, because dyn_cast may not be given a null type.
  if (!type) {
    parser.emitError(parser.getCurrentLocation(), "expected a trailing type");
    return {};
  }
  // On a mismatch the error is reported and the null cast result is returned, so callers need only
  // test for null and must not report again.
  auto typed = llvm::dyn_cast<T>(type);
  if (!typed)
    parser.emitError(parser.getCurrentLocation(),
                     "invalid kind of type specified");
  return typed;
}

// The literal types have no parameters beyond the context, so these two helpers can supply the
// expected operand type wherever a parser is at hand.
Type getIntLiteralType(MLIRContext *context) {
  return IntLiteralType::get(context);
}
Type getFloatLiteralType(MLIRContext *context) {
  return FloatLiteralType::get(context);
}
} // namespace

//===----------------------------------------------------------------------===//
// Unions, arrays and the variadic view
//===----------------------------------------------------------------------===//

Attribute UnionAttr::parse(AsmParser &parser, Type type) {
  // The location is saved before any token of the body is consumed. An error found later by
  // getChecked then points at the start of the body and not past its closing bracket.
  SMLoc loc = parser.getCurrentLocation();
  // The union type comes from outside the body, so it can be checked before `<` is read.
  auto unionType = getTrailingType<UnionType>(parser, type);
  if (!unionType || parser.parseLess())
    return {};
  // The value is written as `:T value` with its own type, since the union type is not consulted
  // when reading it.
  TypedAttr value = parseColonTypedOperand(parser, "value");
  if (!value || parser.parseGreater())
    return {};
  // getChecked reports invalid parameters through the callback and returns null, where plain get
  // would not give a diagnostic. The callback captures `loc` by reference, which is fine because
  // it is used only during this call.
  return getChecked([&] { return parser.emitError(loc); }, value, unionType);
}

// Prints the inner value with its type but leaves the union type out of the body; parse depends on
// receiving that one as the trailing type.
void UnionAttr::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printColonTypeParamValue(printer, getValue());
  printer << '>';
}

Attribute Q::BROX::POP::ArrayAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  // The array type is needed before the body because its element type is the expected type for
  // every value in the list.
  auto arrayType = getTrailingType<ArrayType>(parser, type);
  if (!arrayType || parser.parseLess())
    return {};
  llvm::SmallVector<TypedAttr> values;
  // An immediate `>` is the empty array: `<>` skips the list and builds from zero values. This
  // case needs its own branch because the list parser below demands at least one element.
  if (failed(parser.parseOptionalGreater())) {
    // After each comma another element is required, so `<a, b>` yields two values while `<a,>`
    // fails. The number of values is not compared with the array type at this point; both are
    // handed to getChecked.
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          TypedAttr value = parseOperand(parser, arrayType.getElementType());
          if (!value)
            return mlir::failure();
          values.push_back(value);
          return mlir::success();
        }) ||
        parser.parseGreater())
      return {};
  }
  return getChecked([&] { return parser.emitError(loc); }, values, arrayType);
}

// The element type is not written, as parse takes it from the trailing array type. With no values
// this prints `<>`, which parse accepts through its optional `>`.
void Q::BROX::POP::ArrayAttr::print(AsmPrinter &printer) const {
  printer << '<';
  llvm::interleaveComma(getValues(), printer, [&](TypedAttr value) {
    Q::BROX::printParamValue(printer, value);
  });
  printer << '>';
}

// The trailing type is ignored: the attribute is built from the variadic operand alone, which
// therefore has to spell its own type.
Attribute VariadicToArrayAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  TypedAttr variadic = parseColonTypedOperand(parser, "variadic");
  if (!variadic || parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, variadic);
}

void VariadicToArrayAttr::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printColonTypeParamValue(printer, getVariadic());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Integer literals
//===----------------------------------------------------------------------===//

Attribute IntLiteralAttr::parse(AsmParser &parser, Type) {
  // The parser sizes the APInt to the digits it reads, keeping room for the sign, so a long
  // literal is neither truncated nor wrapped to a fixed width.
  llvm::APInt value;
  if (parser.parseLess() || parser.parseInteger(value) || parser.parseGreater())
    return {};
  return get(parser.getContext(), Q::IPInt(value));
}

void IntLiteralAttr::print(AsmPrinter &printer) const {
  printer << '<' << getValue().toString() << '>';
}

Attribute IntLiteralConvertAttr::parse(AsmParser &parser, Type type) {
  // The trailing type is the target of the conversion and cannot be derived from the input, so it
  // must be present. Its class is not restricted here, unlike in FloatLiteralConvertAttr.
  if (!type) {
    parser.emitError(parser.getCurrentLocation(), "expected a trailing type");
    return {};
  }
  MLIRContext *context = parser.getContext();
  // The expected type is that of the input, always the integer literal type, and not the target
  // `type`.
  TypedAttr input = parseOperandBody(parser, getIntLiteralType(context));
  // The conditional gives both branches the type TypedAttr; a null input becomes a null attribute,
  // which signals the failure to the caller.
  return input ? get(context, type, input) : TypedAttr();
}

void IntLiteralConvertAttr::print(AsmPrinter &printer) const {
  printOperandBody(printer, getInput());
}

// The operands are complete attributes here and not parameter values, so parseKeywordBody cannot
// be used. The comma and the closing bracket are each read only once the operand before them is
// known to be valid.
Attribute IntLiteralBinAttr::parse(AsmParser &parser, Type) {
  if (parser.parseLess())
    return {};
  auto oper = parseEmbedded<IntLiteralBinKindAttr>(
      parser, "failed to parse POP_IntLiteralBinAttr parameter 'oper' which "
              "is to be a `IntLiteralBinKindAttr`");
  if (!oper)
    return {};
  TypedAttr lhs = parseFullOperand(
      parser, "failed to parse POP_IntLiteralBinAttr parameter 'lhs' which is "
              "to be a `TypedAttr`");
  if (!lhs || parser.parseComma())
    return {};
  TypedAttr rhs = parseFullOperand(
      parser, "failed to parse POP_IntLiteralBinAttr parameter 'rhs' which is "
              "to be a `TypedAttr`");
  if (!rhs || parser.parseGreater())
    return {};
  // The operator comes first in the text but last in this builder. The comparison builders take
  // their predicate first, so the orders must not be mixed up when copying between them.
  return get(parser.getContext(), lhs, rhs, oper);
}

// Uses printAttribute for the operands to match parseFullOperand. Switching only one side to the
// parameter-value syntax would break the round trip.
void IntLiteralBinAttr::print(AsmPrinter &printer) const {
  printer << '<' << stringifyIntLiteralBinKind(getOper().getValue()) << ' ';
  printer.printAttribute(getLhs());
  printer << ", ";
  printer.printAttribute(getRhs());
  printer << '>';
}

Attribute IntLiteralCmpAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  TypedAttr operands[2];
  // The keyword class is given explicitly because it appears only in the return type; the operand
  // count of 2 follows from the array. `operands` may be used only after the null test on `kind`.
  auto kind = parseKeywordBody<IntLiteralCmpPredAttr>(
      parser,
      "failed to parse POP_IntLiteralCmpAttr parameter 'pred' which is to be a "
      "`IntLiteralCmpPredAttr`",
      getIntLiteralType(context), operands);
  if (!kind)
    return {};
  return get(context, kind, operands[0], operands[1]);
}

void IntLiteralCmpAttr::print(AsmPrinter &printer) const {
  printKeywordBody(printer, stringifyIntLiteralCmpPred(getPred().getValue()),
                   {getLhs(), getRhs()});
}

//===----------------------------------------------------------------------===//
// Float literals
//===----------------------------------------------------------------------===//

Attribute FloatLiteralAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  // The optional form stays silent when the token is absent, so the message below is the only
  // diagnostic for a missing bracket. The closing bracket is handled the same way.
  if (failed(parser.parseOptionalLess())) {
    parser.emitError(parser.getCurrentLocation(), "expected '<' character");
    return {};
  }
  FloatLiteralSpecialValuesAttr special;
  // Stays empty for the special kinds. By the end of parsing it holds a value exactly when
  // `special` is normal.
  std::optional<Q::IPRational> rational;
  llvm::APInt numerator;
  // There are three outcomes. No value means the next token does not start an integer, and nothing
  // was consumed, so a keyword can be tried. A value that failed means an integer was begun but is
  // malformed, already reported. Otherwise the numerator is set.
  mlir::OptionalParseResult parsed = parser.parseOptionalInteger(numerator);
  if (parsed.has_value()) {
    if (failed(*parsed))
      return {};
    llvm::APInt denominator;
    // The bar and denominator are mandatory, even for whole numbers: `<3|2>` is one and a half and
    // `<3|1>` is three, but `<3>` is rejected.
    if (failed(parser.parseOptionalVerticalBar()) ||
        parser.parseInteger(denominator)) {
      parser.emitError(parser.getCurrentLocation(),
                       "expected rational number with pipe in parens");
      return {};
    }
    // Tested before the rational is constructed, since a fraction over zero has no value. A zero
    // numerator is accepted, as in `<0|1>`.
    if (denominator.isZero()) {
      parser.emitError(parser.getCurrentLocation(),
                       "expected rational number with non-zero denominator");
      return {};
    }
    // The kind is implied by the presence of a number and is never spelled next to it.
    special = FloatLiteralSpecialValuesAttr::get(
        context, FloatLiteralSpecialValues::normal);
    rational = Q::IPRational(Q::IPInt(numerator), Q::IPInt(denominator));
  } else {
    // Saved before the keyword is consumed, so the error about a normal kind points at the keyword
    // itself; by then the current location has moved on.
    SMLoc kindLoc = parser.getCurrentLocation();
    special = parseEmbedded<FloatLiteralSpecialValuesAttr>(
        parser, "expected FloatLiteralSpecialValueAttr");
    if (!special)
      return {};
    // Every normal literal has its value.
    if (special.getValue() == FloatLiteralSpecialValues::normal) {
      // The keyword for normal is a valid kind and passes parseEmbedded, so it has to be refused
      // separately. Letting it through would build a normal literal without a rational.
      parser.emitError(kindLoc, "expected a rational number for a normal "
                                "float literal");
      return {};
    }
  }
  if (failed(parser.parseOptionalGreater())) {
    parser.emitError(parser.getCurrentLocation(), "expected '>' character");
    return {};
  }
  return get(context, special, rational);
}

void FloatLiteralAttr::print(AsmPrinter &printer) const {
  printer << '<';
  // The form is chosen by whether a rational is stored, not by the kind. Three halves prints as
  // `<3|2>`, which parse reads through its integer branch; a literal without a rational prints its
  // kind keyword.
  if (std::optional<Q::IPRational> rational = getRational())
    printer << rational->getNumerator().toString() << '|'
            << rational->getDenominator().toString();
  else
    printer << stringifyFloatLiteralSpecialValues(getKind());
  printer << '>';
}

Attribute FloatLiteralIsaAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  // An array of one makes parseKeywordBody read a single operand and no comma. The normal kind is
  // allowed here without a number, because the kind is what the input is tested for and not a
  // literal value.
  TypedAttr operands[1];
  auto kind = parseKeywordBody<FloatLiteralSpecialValuesAttr>(
      parser,
      "failed to parse POP_FloatLiteralIsaAttr parameter 'kind' which is to be "
      "a `FloatLiteralSpecialValuesAttr`",
      getFloatLiteralType(context), operands);
  if (!kind)
    return {};
  return get(context, kind, operands[0]);
}

// getKind returns an attribute in this class and has to be unwrapped with getValue, whereas
// FloatLiteralAttr's getKind gives the enum directly.
void FloatLiteralIsaAttr::print(AsmPrinter &printer) const {
  printKeywordBody(printer,
                   stringifyFloatLiteralSpecialValues(getKind().getValue()),
                   {getInput()});
}

Attribute IntToFloatLiteralAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  // The expected type is the source side of the conversion, here the integer literal type;
  // FloatToIntLiteralAttr mirrors this with the float literal type.
  TypedAttr input = parseOperandBody(parser, getIntLiteralType(context));
  return input ? get(context, input) : TypedAttr();
}

void IntToFloatLiteralAttr::print(AsmPrinter &printer) const {
  printOperandBody(printer, getInput());
}

Attribute FloatToIntLiteralAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  TypedAttr input = parseOperandBody(parser, getFloatLiteralType(context));
  return input ? get(context, input) : TypedAttr();
}

void FloatToIntLiteralAttr::print(AsmPrinter &printer) const {
  printOperandBody(printer, getInput());
}

// Unlike IntLiteralBinAttr, the operands use the parameter-value syntax with the float literal
// type expected, so the shared keyword body serves both directions.
Attribute FloatLiteralBinAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  TypedAttr operands[2];
  auto kind = parseKeywordBody<FloatLiteralBinKindAttr>(
      parser,
      "failed to parse POP_FloatLiteralBinAttr parameter 'oper' which is to be "
      "a `FloatLiteralBinKindAttr`",
      getFloatLiteralType(context), operands);
  if (!kind)
    return {};
  // Operands first and operator last, the reverse of the order in the text and in the comparison
  // builder.
  return get(context, operands[0], operands[1], kind);
}

void FloatLiteralBinAttr::print(AsmPrinter &printer) const {
  printKeywordBody(printer, stringifyFloatLiteralBinKind(getOper().getValue()),
                   {getLhs(), getRhs()});
}

Attribute FloatLiteralCmpAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  TypedAttr operands[2];
  auto kind = parseKeywordBody<FloatLiteralCmpPredAttr>(
      parser,
      "failed to parse POP_FloatLiteralCmpAttr parameter 'pred' which is to be "
      "a `FloatLiteralCmpPredAttr`",
      getFloatLiteralType(context), operands);
  if (!kind)
    return {};
  return get(context, kind, operands[0], operands[1]);
}

void FloatLiteralCmpAttr::print(AsmPrinter &printer) const {
  printKeywordBody(printer, stringifyFloatLiteralCmpPred(getPred().getValue()),
                   {getLhs(), getRhs()});
}

Attribute FloatLiteralConvertAttr::parse(AsmParser &parser, Type type) {
  // This test must stay ahead of the isa check below, which requires a non-null type.
  if (!type) {
    parser.emitError(parser.getCurrentLocation(), "expected a trailing type");
    return {};
  }
  // The conversion is to a machine SIMD type, never to a literal or a
  // builtin float.
  if (!llvm::isa<Q::BROX::SIMDType>(type)) {
    parser.emitError(parser.getCurrentLocation(),
                     "invalid kind of type specified");
    return {};
  }
  MLIRContext *context = parser.getContext();
  // Only the input is in the body. It is read as a float literal, while the SIMD type checked
  // above is passed on as the result type.
  TypedAttr input = parseOperandBody(parser, getFloatLiteralType(context));
  return input ? get(context, type, input) : TypedAttr();
}

void FloatLiteralConvertAttr::print(AsmPrinter &printer) const {
  printOperandBody(printer, getInput());
}

//===----------------------------------------------------------------------===//
// Strings, dtypes and casts
//===----------------------------------------------------------------------===//

namespace {
/// `<` one operand as a complete typed attribute `>`.
TypedAttr parseFullBody(AsmParser &parser, llvm::StringRef className,
                        llvm::StringRef parameter) {
  if (parser.parseLess())
    return {};
  // The message is assembled into a temporary string that lives until the end of this full
  // expression, long enough for the call. Splitting it into a named StringRef first would leave
  // that reference dangling.
  TypedAttr operand = parseFullOperand(
      parser, ("failed to parse " + className + " parameter '" + parameter +
               "' which is to be a `TypedAttr`")
                  .str());
  if (!operand || parser.parseGreater())
    return {};
  return operand;
}

/// `<` a value of the expected type in the parameter-value syntax `>`.
TypedAttr parseValueBody(AsmParser &parser, Type expected,
                         llvm::StringRef parameter) {
  if (parser.parseLess())
    return {};
  TypedAttr value;
  // Does the work of parseOperandBody but also names the parameter in an extra diagnostic, for
  // both a failed parse and a null value.
  if (failed(Q::BROX::parseParamValue(parser, value, expected)) || !value) {
    parser.emitError(parser.getCurrentLocation(),
                     "custom parser failed to parse parameter '")
        << parameter << "'";
    return {};
  }
  if (parser.parseGreater())
    return {};
  return value;
}

// Pairs with parseFullBody: the operand is printed as a complete attribute, so its type can be
// recovered without an expected one.
void printFullBody(AsmPrinter &printer, TypedAttr operand) {
  printer << '<';
  printer.printAttribute(operand);
  printer << '>';
}
} // namespace

Attribute StringSizeAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  // The expected type is fixed to the string type, so the operand needs no type from the caller.
  TypedAttr str =
      parseValueBody(parser, Q::BROX::StringType::get(context), "str");
  if (!str)
    return {};
  return getChecked([&] { return parser.emitError(loc); }, context, str);
}

void StringSizeAttr::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printParamValue(printer, getStr());
  printer << '>';
}

Attribute StringConcatAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  Type string = Q::BROX::StringType::get(context);
  if (parser.parseLess())
    return {};
  TypedAttr operands[2];
  // Indexed in step with `operands`, so the error names the side that failed: a bad second operand
  // reports 'rhs'.
  const char *names[2] = {"lhs", "rhs"};
  for (int i = 0; i < 2; ++i) {
    // A missing comma is reported by the parser itself and returns at once, without the parameter
    // message below.
    if (i == 1 && parser.parseComma())
      return {};
    if (failed(Q::BROX::parseParamValue(parser, operands[i], string)) ||
        !operands[i]) {
      parser.emitError(parser.getCurrentLocation(),
                       "custom parser failed to parse parameter '")
          << names[i] << "'";
      return {};
    }
  }
  if (parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, context, operands[0],
                    operands[1]);
}

void StringConcatAttr::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printParamValue(printer, getLhs());
  printer << ", ";
  Q::BROX::printParamValue(printer, getRhs());
  printer << '>';
}

Attribute CastAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (!type) {
    // Nothing has been consumed yet, so the saved location is also the current one.
    parser.emitError(loc, "expected a trailing type");
    return {};
  }
  // The argument is a complete attribute because the trailing type describes only the cast's
  // result and says nothing about the type of the source.
  TypedAttr arg = parseFullBody(parser, "POP_CastAttr", "arg");
  if (!arg)
    return {};
  return getChecked([&] { return parser.emitError(loc); }, arg, type);
}

void CastAttr::print(AsmPrinter &printer) const {
  printFullBody(printer, getArg());
}

Attribute DTypeToUI8Attr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  TypedAttr value;
  // The dtype syntax has its own parse and print pair, and no expected type is passed. The printer
  // must keep using printDTypeParamValue for the text to read back.
  if (failed(Q::BROX::parseDTypeParamValue(parser, value)) || !value) {
    parser.emitError(parser.getCurrentLocation(),
                     "custom parser failed to parse parameter 'value'");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, value);
}

void DTypeToUI8Attr::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printDTypeParamValue(printer, getValue());
  printer << '>';
}

Attribute DTypeFromUI8Attr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  // The value is a complete attribute and so brings its own type; whether that type is acceptable
  // is left to getChecked.
  TypedAttr value = parseFullBody(parser, "POP_DTypeFromUI8Attr", "value");
  if (!value)
    return {};
  return getChecked([&] { return parser.emitError(loc); }, value);
}

void DTypeFromUI8Attr::print(AsmPrinter &printer) const {
  printFullBody(printer, getValue());
}

//===----------------------------------------------------------------------===//
// SIMD expressions
//===----------------------------------------------------------------------===//

#define POP_UNARY_SIMD_TEXT(CLASS)                                             \
  Attribute CLASS::parse(AsmParser &parser, Type) {                            \
    SMLoc loc = parser.getCurrentLocation();                                   \
    TypedAttr operand = parseFullBody(parser, "POP_" #CLASS, "operand");       \
    if (!operand)                                                              \
      return {};                                                               \
    return getChecked([&] { return parser.emitError(loc); }, operand);         \
  }                                                                            \
  void CLASS::print(AsmPrinter &printer) const {                               \
    printFullBody(printer, getOperand());                                      \
  }

// Each use defines both parse and print for one class. The class name is also turned into text for
// diagnostics, so SIMDNegAttr reports a failure in POP_SIMDNegAttr parameter 'operand'. The
// trailing type is ignored and the attribute is built from the operand alone. The macro is
// undefined after its last use to keep the name local to this group.
POP_UNARY_SIMD_TEXT(SIMDNegAttr)
POP_UNARY_SIMD_TEXT(SIMDFloorAttr)
POP_UNARY_SIMD_TEXT(SIMDCeilAttr)
POP_UNARY_SIMD_TEXT(SIMDTruncAttr)
POP_UNARY_SIMD_TEXT(SIMDAbsAttr)
POP_UNARY_SIMD_TEXT(SIMDRoundAttr)
#undef POP_UNARY_SIMD_TEXT

#define POP_BINARY_SIMD_TEXT(CLASS, FIRST, SECOND, GET_FIRST, GET_SECOND)      \
  Attribute CLASS::parse(AsmParser &parser, Type) {                            \
    SMLoc loc = parser.getCurrentLocation();                                   \
    if (parser.parseLess())                                                    \
      return {};                                                               \
    TypedAttr first = parseFullOperand(                                        \
        parser, "failed to parse POP_" #CLASS " parameter '" #FIRST            \
                "' which is to be a `TypedAttr`");                             \
    if (!first || parser.parseComma())                                         \
      return {};                                                               \
    TypedAttr second = parseFullOperand(                                       \
        parser, "failed to parse POP_" #CLASS " parameter '" #SECOND           \
                "' which is to be a `TypedAttr`");                             \
    if (!second || parser.parseGreater())                                      \
      return {};                                                               \
    return getChecked([&] { return parser.emitError(loc); }, first, second);   \
  }                                                                            \
  void CLASS::print(AsmPrinter &printer) const {                               \
    printer << '<';                                                            \
    printer.printAttribute(GET_FIRST());                                       \
    printer << ", ";                                                           \
    printer.printAttribute(GET_SECOND());                                      \
    printer << '>';                                                            \
  }

POP_BINARY_SIMD_TEXT(SIMDSubAttr, lhs, rhs, getLhs, getRhs)
POP_BINARY_SIMD_TEXT(SIMDShlAttr, val, shft, getVal, getShft)
POP_BINARY_SIMD_TEXT(SIMDShrAttr, val, shft, getVal, getShft)
#undef POP_BINARY_SIMD_TEXT

#define POP_REDUCE_SIMD_TEXT(CLASS)                                            \
  Attribute CLASS::parse(AsmParser &parser, Type type) {                       \
    SMLoc loc = parser.getCurrentLocation();                                   \
    auto simd = getTrailingType<Q::BROX::SIMDType>(parser, type);              \
    if (!simd)                                                                 \
      return {};                                                               \
    TypedAttr vector = parseFullBody(parser, "POP_" #CLASS, "vector");         \
    if (!vector)                                                               \
      return {};                                                               \
    return getChecked([&] { return parser.emitError(loc); }, vector, simd);    \
  }                                                                            \
  void CLASS::print(AsmPrinter &printer) const {                               \
    printFullBody(printer, getVector());                                       \
  }

POP_REDUCE_SIMD_TEXT(SIMDReduceOrAttr)
POP_REDUCE_SIMD_TEXT(SIMDReduceAndAttr)
#undef POP_REDUCE_SIMD_TEXT
