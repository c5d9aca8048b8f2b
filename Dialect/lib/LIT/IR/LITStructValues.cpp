//===- LITStructValues.cpp - Compile-time struct values ------------------===//
//
// Struct values and the extraction of their fields, which folds once the
// struct value is a literal; the text of struct values in struct-typed
// positions.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/DialectImplementation.h"

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::Attribute;
using mlir::failure;
using mlir::LogicalResult;
using mlir::MLIRContext;
using mlir::OptionalParseResult;
using mlir::ParseResult;
using mlir::SMLoc;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using Q::BROX::ParameterAttr;
using Q::BROX::SugarAttr;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Struct values
//===----------------------------------------------------------------------===//

TypedAttr LITStructAttr::get(MLIRContext *context,
                             llvm::ArrayRef<StructFieldValue> values,
                             StructType type) {
  (void)context;
  // A one-field literal whose only value extracts that same field from a struct of this same type
  // is that struct, so the struct itself comes back. For example, `{a = extract(s, a)}` becomes
  // `s`. The result is therefore a TypedAttr, and a caller cannot count on getting a
  // LITStructAttr.
  if (values.size() == 1) {
    auto extract =
        llvm::dyn_cast<StructExtractAttr>(SugarAttr::strip(values[0].second));
    // The type must be the identical one. A struct whose type differs only in sugar is not
    // returned, since that would change the type the caller asked for.
    if (extract && extract.getField() == values[0].first &&
        extract.getStructValue().getType() == type)
      return extract.getStructValue();
  }
  return getUniqued(values, type);
}

// A struct with no fields counts as constant, because all_of holds over an empty range.
bool LITStructAttr::isConstant() const {
  return llvm::all_of(getValues(), [](const StructFieldValue &field) {
    return ParameterAttr::isSimpleConstant(field.second);
  });
}

// Checks the literal against its declaration in the order count, name, type, and stops at the
// first mismatch. Fields are matched by position, so the right names in another order are still an
// error.
LogicalResult
LITStructAttr::verifySymbolUses(Q::BROX::SymTabEvaluationContext &context,
                                mlir::Location loc) const {
  StructType type = getType();
  // The lookup can find nothing or an operation of another kind. Both end up as a null `decl`, so
  // one error covers them.
  auto decl = llvm::dyn_cast_if_present<StructDeclOp>(
      context.getSymbolTables().lookupSymbolIn(context.getSymbolTableOp(),
                                               type.getSymbol()));
  if (!decl)
    return mlir::emitError(loc) << "struct attribute type " << type.getSymbol()
                                << " does not refer to a struct declaration";
  // Each mismatch found after the lookup goes through here, so that the error also carries a note
  // at the declaration. The diagnostic is reported when `diag` goes out of scope.
  auto fail = [&](mlir::InFlightDiagnostic diag) {
    diag.attachNote(decl.getLoc()) << "see struct declaration here";
    return failure();
  };
  // Field types may hold values only the module can evaluate.
  Q::BROX::ParameterEvaluator evaluator(decl.getInputParams(),
                                        type.getParamValues());
  evaluator.setContext(&context);
  llvm::SmallVector<StructFieldOp> fields(decl.getFieldDecls());
  llvm::ArrayRef<StructFieldValue> values = getValues();
  // This has to come before the loop: enumerating two ranges together requires them to have equal
  // lengths.
  if (fields.size() != values.size())
    return fail(mlir::emitError(loc)
                << "struct declaration expected " << fields.size()
                << " fields but struct attribute has " << values.size());
  for (auto [index, field, value] : llvm::enumerate(fields, values)) {
    if (field.getNameAttr() != value.first)
      return fail(mlir::emitError(loc)
                  << "struct attribute field name " << value.first
                  << " at position #" << index << " does not match the name "
                  << field.getNameAttr() << " in the struct declaration");
    // The declared type is written in terms of the struct's input parameters, so the parameter
    // values of this struct type are put in first. A field declared with parameter `T` is expected
    // to be `index` where `T` is bound to `index`.
    Type expected = evaluator.replace(field.getType());
    Type actual = value.second.getType();
    // A null type means the substitution failed, and the message then shows the declared type
    // instead. Identical types pass at once; others are compared in canonical form, so a
    // difference in sugar alone is accepted.
    if (!expected ||
        (expected != actual && !Q::BROX::isEqualCanon(expected, actual)))
      return fail(mlir::emitError(loc)
                  << "struct attribute field #" << index << " has type "
                  << actual << " but corresponding struct field "
                  << field.getNameAttr() << " expected "
                  << (expected ? expected : field.getType()));
  }
  return success();
}

/// A field name: a bare keyword when it reads as one, else a string.
static void printFieldName(AsmPrinter &printer, mlir::StringAttr name) {
  printer.printKeywordOrString(name.getValue());
}

// Accepts both spellings that printFieldName writes.
static ParseResult parseFieldName(AsmParser &parser, mlir::StringAttr &name) {
  std::string text;
  if (parser.parseKeywordOrString(&text))
    return failure();
  // The attribute keeps its own copy of the characters in the context, so it outlives the local
  // `text`.
  name = mlir::StringAttr::get(parser.getContext(), text);
  return success();
}

/// `name[: T] = value`; the type is left out when it is `index`.
static void printField(AsmPrinter &printer, const StructFieldValue &field) {
  printFieldName(printer, field.first);
  // This is tested on the type as it stands, so `index` under sugar is still written out. What is
  // left out here has to agree with the default in parseFieldRest.
  if (!llvm::isa<mlir::IndexType>(field.second.getType())) {
    printer << ": ";
    Q::BROX::printParamType(printer, field.second.getType());
  }
  printer << " = ";
  Q::BROX::printParamValue(printer, field.second);
}

/// The rest of a field after its name.
static ParseResult
parseFieldRest(AsmParser &parser, mlir::StringAttr name,
               llvm::SmallVectorImpl<StructFieldValue> &out) {
  // The type a field has when no colon follows its name, as in `n = 4`.
  Type type = mlir::IndexType::get(parser.getContext());
  TypedAttr value;
  // The type is read only after a colon, and it must be known before the value because the value
  // is parsed against it. A ParseResult converts to true on failure, so the chain stops at the
  // first part that fails.
  if ((succeeded(parser.parseOptionalColon()) &&
       Q::BROX::parseParamType(parser, type)) ||
      parser.parseEqual() || Q::BROX::parseParamValue(parser, value, type))
    return failure();
  out.push_back({name, value});
  return success();
}

static ParseResult parseFields(AsmParser &parser,
                               llvm::SmallVectorImpl<StructFieldValue> &out) {
  // The braces are required but may be empty: `{}` succeeds without calling the lambda and leaves
  // `out` as it was.
  return parser.parseCommaSeparatedList(
      AsmParser::Delimiter::Braces, [&]() -> ParseResult {
        mlir::StringAttr name;
        return failure(parseFieldName(parser, name) ||
                       parseFieldRest(parser, name, out));
      });
}

Attribute LITStructAttr::parse(AsmParser &parser, Type type) {
  // Taken before anything is consumed, so that both type errors point at the start of the
  // attribute.
  SMLoc loc = parser.getCurrentLocation();
  // The field list does not name its struct, so the type can only come from the text that follows
  // the attribute.
  if (!type) {
    parser.emitError(loc, "expected a trailing type");
    return {};
  }
  auto structType = llvm::dyn_cast<StructType>(type);
  if (!structType) {
    parser.emitError(loc, "invalid kind of type specified");
    return {};
  }
  llvm::SmallVector<StructFieldValue> values;
  if (parser.parseLess() || parseFields(parser, values) ||
      parser.parseGreater())
    return {};
  // Going through `get` means that parsed text can also collapse to an existing struct value.
  // Names, count and field types are not compared with the declaration here; verifySymbolUses does
  // that once symbols can be looked up.
  return get(parser.getContext(), values, structType);
}

void LITStructAttr::print(AsmPrinter &printer) const {
  printer << "<{";
  llvm::interleaveComma(getValues(), printer,
                        [&](const auto &field) { printField(printer, field); });
  printer << "}>";
}

//===----------------------------------------------------------------------===//
// Field extraction
//===----------------------------------------------------------------------===//

/// The field's value as a value of `type`: itself, or a rebind of it when
/// the types differ only in sugar; null when they differ otherwise.
static TypedAttr foldField(TypedAttr value, Type type) {
  if (value.getType() == type)
    return value;
  // A null result is no error. It makes StructExtractAttr::get keep the extraction unfolded.
  if (!Q::BROX::isEqualCanon(value.getType(), type))
    return {};
  return Q::BROX::ParamOperatorAttr::get(Q::BROX::POC::rebind, {value}, type);
}

// Tries three results in order: the field's own value when a literal lies under the sugar, an
// unknown value of the field's type when the struct is unknown, and otherwise a real extraction.
// Extracting `b` from `{a = 1, b = 2}` gives 2, so callers must not assume that a
// StructExtractAttr comes back.
TypedAttr StructExtractAttr::get(MLIRContext *context, TypedAttr structValue,
                                 mlir::StringAttr field, Type type) {
  (void)context;
  TypedAttr folded;
  if (auto literal =
          llvm::dyn_cast<LITStructAttr>(SugarAttr::strip(structValue))) {
    const StructFieldValue *found =
        llvm::find_if(literal.getValues(), [&](const StructFieldValue &entry) {
          return entry.first == field;
        });
    // A field that the literal lacks is not reported; `folded` stays null and the extraction is
    // kept.
    if (found != literal.getValues().end())
      folded = foldField(found->second, type);
  }
  // For a sugared struct the result pairs the unfolded extraction, as spelling, with the folded
  // value. The spelling is built by getFromBytecode, because this method could fold it as well and
  // lose it.
  if (folded) {
    // The value keeps the spelling it was extracted from.
    if (auto sugar = llvm::dyn_cast<SugarAttr>(structValue))
      return SugarAttr::get(Q::BROX::SugarKind::preserved, mlir::StringAttr(),
                            getFromBytecode(sugar.getSugared(), field, type),
                            folded, TypedAttr());
    return folded;
  }
  if (llvm::isa<Q::BROX::UnknownAttr>(structValue))
    return Q::BROX::UnknownAttr::get(type);
  return getFromBytecode(structValue, field, type);
}

// Works out the field's type from the declaration and the struct value's type, then hands over to
// the other overload. The value must have a struct type under its sugar and the field must sit
// directly in a StructDeclOp, or the casts assert.
TypedAttr StructExtractAttr::get(TypedAttr structValue, StructFieldOp field) {
  auto structType =
      llvm::cast<StructType>(SugarAttr::strip(structValue.getType()));
  auto decl = llvm::cast<StructDeclOp>(field->getParentOp());
  Q::BROX::ParameterEvaluator evaluator(decl.getInputParams(),
                                        structType.getParamValues());
  // The evaluator has no symbol table context here, unlike in verifySymbolUses. When the
  // substitution gives null, the declared type is used unchanged.
  Type fieldType = evaluator.replace(field.getType());
  return get(structValue.getContext(), structValue, field.getNameAttr(),
             fieldType ? fieldType : field.getType());
}

bool StructExtractAttr::isLessThan(Attribute other) const {
  auto rhs = llvm::cast<StructExtractAttr>(other);
  // Lexicographic: the field name, the struct value both ways, the type.
  if (getField() != rhs.getField()) {
    // Two string attributes can differ and still hold equal text, since a StringAttr also carries
    // a type. In that case the order is 0 and the later keys decide.
    int order = getField().getValue().compare(rhs.getField().getValue());
    if (order != 0)
      return order < 0;
  }
  // One call only tells "less" from "not less". The reversed call below separates "greater" from
  // "equal", and only equal struct values reach the last comparison.
  if (ParameterAttr::compare(getStructValue(), rhs.getStructValue()))
    return true;
  if (ParameterAttr::compare(rhs.getStructValue(), getStructValue()))
    return false;
  return ParameterAttr::compareSubElements(*this, other);
}

Attribute StructExtractAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  // The field's type cannot be told from the text otherwise.
  if (!type) {
    parser.emitError(loc, "expected a trailing type");
    return {};
  }
  TypedAttr structValue;
  if (parser.parseLess() ||
      Q::BROX::parseRequiredOperand<TypedAttr>(
          parser, "structValue", structValue,
          [&] {
            // The struct value is written with its own type, because the trailing type belongs to
            // the field.
            return Q::BROX::parseColonTypeParamValue(parser, structValue);
          }) ||
      parser.parseComma())
    return {};
  SMLoc fieldLoc = parser.getCurrentLocation();
  Attribute field;
  // An attribute of the wrong kind gets this error at its own position and then also the general
  // one below.
  if (succeeded(parser.parseAttribute(field)) &&
      !llvm::isa<mlir::StringAttr>(field))
    parser.emitError(fieldLoc, "invalid kind of attribute specified");
  // The field is still null when parsing it failed, hence the check for presence as well as kind.
  if (!llvm::isa_and_present<mlir::StringAttr>(field)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse LIT_StructExtractAttr parameter 'field' "
                     "which is to be a `StringAttr`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), structValue,
             llvm::cast<mlir::StringAttr>(field), type);
}

void StructExtractAttr::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printColonTypeParamValue(printer, getStructValue());
  printer << ", ";
  printer.printAttribute(getField());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Struct values in struct-typed positions
//===----------------------------------------------------------------------===//

static constexpr llvm::StringLiteral kMLIRValueField = "_mlir_value";

/// Whether a one-field value is written as its value alone: a value that
/// reads back as itself there.
static bool isBareFieldValue(TypedAttr value) {
  return !llvm::isa<Q::BROX::ParamOperatorAttr, SugarAttr,
                    Q::BROX::CastFromBuiltinAttr, Q::BROX::CastToBuiltinAttr>(
      value);
}

LogicalResult StructType::printValue(AsmPrinter &printer,
                                     TypedAttr value) const {
  auto literal = llvm::dyn_cast<LITStructAttr>(value);
  // Sugar is not stripped, so a sugared literal fails here too. Nothing has been printed yet,
  // which leaves the caller free to write the value another way.
  if (!literal)
    return failure();
  llvm::ArrayRef<StructFieldValue> fields = literal.getValues();
  printer << '{';
  // The field name is dropped only for this one name, because parseValue supplies it again when it
  // meets a value without a name.
  if (fields.size() == 1 && fields[0].first.getValue() == kMLIRValueField &&
      isBareFieldValue(fields[0].second)) {
    Q::BROX::printColonTypeParamValue(printer, fields[0].second);
  } else {
    llvm::interleaveComma(fields, printer, [&](const auto &field) {
      printField(printer, field);
    });
  }
  printer << '}';
  return success();
}

// No value means that there was no opening brace and nothing was consumed, so the caller can try
// another syntax. After the brace, anything unexpected is a failure.
OptionalParseResult StructType::parseValue(AsmParser &parser,
                                           TypedAttr &value) const {
  if (failed(parser.parseOptionalLBrace()))
    return std::nullopt;
  MLIRContext *context = getContext();
  llvm::SmallVector<StructFieldValue> fields;
  auto name = mlir::StringAttr::get(context, kMLIRValueField);
  // `{}` skips this block and gives a literal with no fields.
  if (failed(parser.parseOptionalRBrace())) {
    std::string first;
    // A leading name decides the form. `{n}` is one `_mlir_value` field referring to parameter
    // `n`, `{a = 1, b = 2}` is two named fields, and anything that starts otherwise is a single
    // value without a name.
    if (succeeded(parser.parseOptionalKeywordOrString(&first))) {
      auto firstName = mlir::StringAttr::get(context, first);
      if (succeeded(parser.parseOptionalRBrace())) {
        // A name alone is a reference to an index parameter of that name.
        fields.push_back({name, Q::BROX::ParamDeclRefAttr::get(
                                    firstName, mlir::IndexType::get(context))});
      } else {
        if (parseFieldRest(parser, firstName, fields))
          return failure();
        // The first name is already consumed, so parseFields cannot be used and the list is
        // continued by hand. A comma must be followed by another field.
        while (succeeded(parser.parseOptionalComma())) {
          mlir::StringAttr next;
          if (parseFieldName(parser, next) ||
              parseFieldRest(parser, next, fields))
            return failure();
        }
        if (parser.parseRBrace())
          return failure();
      }
    } else {
      TypedAttr inner;
      if (Q::BROX::parseColonTypeParamValue(parser, inner) ||
          parser.parseRBrace())
        return failure();
      fields.push_back({name, inner});
    }
  }
  value = LITStructAttr::get(context, fields, *this);
  return success();
}
