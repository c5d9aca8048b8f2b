//===- BROXAttrsParams.cpp - Parameter declarations and references --------===//
//
// The text of the comparison predicate, the array of parameter values and
// the parameter declarations with their arrays. A declaration's name is a
// bare identifier when MLIR lexes it as one, else '*' and a quoted string,
// so every name reads back as written.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/DialectImplementation.h"

using namespace mlir;

namespace Q::BROX {

namespace {

/// Name, " : ", type: the short form of both declaration classes.
template <typename DeclAttr>
DeclAttr parseDeclShort(AsmParser &parser, StringRef className) {
  StringAttr name;
  // Both readers report their own errors, so a null result can be passed up without another
  // message.
  if (parseParamName(parser, name) || parser.parseColon())
    return {};
  Type type;
  // `parseType` has reported what was wrong with the type; the second error says which declaration
  // class was being read.
  if (parser.parseType(type)) {
    parser.emitError(parser.getCurrentLocation())
        << "failed to parse " << className
        << " parameter 'type' which is to be a `Type`";
    return {};
  }
  return DeclAttr::get(parser.getContext(), name, type);
}

template <typename DeclAttr>
void printDeclShort(AsmPrinter &printer, DeclAttr decl) {
  // The name printer chooses between the bare and the quoted form; `parseParamName` understands
  // both, which keeps the round trip intact for unusual names.
  printParamName(printer, decl.getName(), /*meta=*/false);
  printer << " : " << decl.getType();
}

/// Whether the next token begins a complete attribute (`#...`). The name
/// directive never starts with '#', so the two forms cannot be confused.
bool atCompleteAttribute(AsmParser &parser) {
  // Looks at the source text without consuming a token, so both branches of the caller start from
  // the same place. The location is the start of the next token, blanks already skipped. A null
  // pointer counts as "no attribute" and leads to the short form.
  const char *at = parser.getCurrentLocation().getPointer();
  return at && *at == '#';
}

/// '[', declarations in short form or as complete attributes, ']'.
template <typename DeclAttr, typename ArrayAttr>
Attribute parseDeclArray(AsmParser &parser, StringRef className,
                         StringRef elementName) {
  SmallVector<DeclAttr> decls;
  auto parseElement = [&]() -> ParseResult {
    // The decision is made anew for each element, so one array may mix both forms, as in `[N :
    // index, #...]`.
    if (atCompleteAttribute(parser)) {
      // The typed variable makes `parseAttribute` refuse an attribute of another kind with an
      // error of its own.
      DeclAttr decl;
      if (parser.parseAttribute(decl))
        return failure();
      decls.push_back(decl);
      return success();
    }
    // Null means that the short form failed and has been reported; it must not get into the array.
    DeclAttr decl = DeclAttr::parseShort(parser);
    if (!decl)
      return failure();
    decls.push_back(decl);
    return success();
  };
  // The brackets are required, and `[]` gives an empty array. If one element fails, those already
  // read are discarded and no shorter array is built.
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Square,
                                     parseElement)) {
    parser.emitError(parser.getCurrentLocation())
        << "failed to parse " << className
        << " parameter 'value' which is to be a `::llvm::ArrayRef<"
        << elementName << ">`";
    return {};
  }
  return ArrayAttr::get(parser.getContext(), decls);
}

// Writes the short form throughout: an array that was read with complete attributes comes back
// with short declarations, which parse to the same elements.
template <typename DeclAttr>
void printDeclArray(AsmPrinter &printer, ArrayRef<DeclAttr> decls) {
  printer << '[';
  llvm::interleave(
      decls, printer, [&](DeclAttr decl) { decl.printShort(printer); }, ", ");
  printer << ']';
}

} // namespace

//===----------------------------------------------------------------------===//
// cmp_pred
//===----------------------------------------------------------------------===//

Attribute CmpPredicateAttr::parse(AsmParser &parser, Type) {
  // Adds the message about the parameter and gives the null result, so that the two failing paths
  // end alike. The result is spelled `Attribute()` because the lambda's return type is deduced
  // from it.
  auto fail = [&] {
    parser.emitError(parser.getCurrentLocation())
        << "failed to parse BROX_CmpPredicateAttr parameter 'value' which is "
           "to be a `::Q::BROX::CmpPredicate`";
    return Attribute();
  };
  // Saved ahead of the word, so the list of valid predicates is reported at the word; the message
  // of `fail` then follows at the position after it.
  llvm::SMLoc loc = parser.getCurrentLocation();
  std::string word;
  if (parser.parseKeywordOrString(&word))
    return fail();
  std::optional<CmpPredicate> value = symbolizeCmpPredicate(word);
  if (!value) {
    parser.emitError(loc) << "expected ::Q::BROX::CmpPredicate to be one of: "
                             "eq, ne, lt, gt, le, ge";
    return fail();
  }
  return CmpPredicateAttr::get(parser.getContext(), *value);
}

void CmpPredicateAttr::print(AsmPrinter &printer) const {
  // Parse expects no bracket, so a space sets the keyword apart. Numbers above 5 are not handed to
  // the stringifier and leave just the space.
  printer << ' ';
  if (static_cast<uint32_t>(getValue()) <= 5)
    printer << stringifyCmpPredicate(getValue());
}

//===----------------------------------------------------------------------===//
// exprs
//===----------------------------------------------------------------------===//

Attribute ParameterExprArrayAttr::parse(AsmParser &parser, Type) {
  SmallVector<TypedAttr> values;
  auto parseElement = [&]() -> ParseResult {
    TypedAttr value;
    // Accepts an attribute only if it is a `TypedAttr`; others are reported by the parser and end
    // the whole list.
    if (parser.parseAttribute(value))
      return failure();
    values.push_back(value);
    return success();
  };
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Square,
                                     parseElement)) {
    parser.emitError(parser.getCurrentLocation())
        << "failed to parse BROX_ParameterExprArrayAttr parameter 'value' "
           "which is to be a `::llvm::ArrayRef<TypedAttr>`";
    return {};
  }
  return ParameterExprArrayAttr::get(parser.getContext(), values);
}

// The values are printed with their types, since parse has no expected type to offer them.
void ParameterExprArrayAttr::print(AsmPrinter &printer) const {
  printer << '[';
  llvm::interleave(
      getValue(), printer, [&](TypedAttr value) { printer << value; }, ", ");
  printer << ']';
}

//===----------------------------------------------------------------------===//
// Declarations
//===----------------------------------------------------------------------===//

ParamDeclAttr ParamDeclAttr::get(ParamDeclRefAttr ref) {
  // Turns a use into a declaration of the same name and type; nothing is looked up, so it does not
  // tell whether such a parameter is declared anywhere.
  return get(ref.getContext(), ref.getName(), ref.getType());
}

// The class name passed along appears in error messages and has no influence on what is accepted.
ParamDeclAttr ParamDeclAttr::parseShort(AsmParser &parser) {
  return parseDeclShort<ParamDeclAttr>(parser, "BROX_ParamDeclAttr");
}

void ParamDeclAttr::printShort(AsmPrinter &printer) const {
  printDeclShort(printer, *this);
}

// The type handed in is ignored: a declaration states its type itself, after the colon, as in `N :
// index`.
Attribute ParamDeclAttr::parse(AsmParser &parser, Type) {
  return parseShort(parser);
}

// The space belongs to the stand-alone form. Arrays call `printShort` directly and place their own
// separators.
void ParamDeclAttr::print(AsmPrinter &printer) const {
  printer << ' ';
  printShort(printer);
}

// Shares its syntax with `ParamDeclAttr`, so the text alone does not tell the two apart; the
// reader that is called decides which class results.
FnGenBuilderParamDeclAttr
FnGenBuilderParamDeclAttr::parseShort(AsmParser &parser) {
  return parseDeclShort<FnGenBuilderParamDeclAttr>(
      parser, "BROX_FnGenBuilderParamDeclAttr");
}

void FnGenBuilderParamDeclAttr::printShort(AsmPrinter &printer) const {
  printDeclShort(printer, *this);
}

Attribute FnGenBuilderParamDeclAttr::parse(AsmParser &parser, Type) {
  return parseShort(parser);
}

void FnGenBuilderParamDeclAttr::print(AsmPrinter &printer) const {
  printer << ' ';
  printShort(printer);
}

// The two names are for the error message: the array's class and its element's.
Attribute ParamDeclArrayAttr::parse(AsmParser &parser, Type) {
  return parseDeclArray<ParamDeclAttr, ParamDeclArrayAttr>(
      parser, "BROX_ParamDeclArrayAttr", "ParamDeclAttr");
}

void ParamDeclArrayAttr::print(AsmPrinter &printer) const {
  printDeclArray(printer, getValue());
}

Attribute FnGenBuilderParamDeclArrayAttr::parse(AsmParser &parser, Type) {
  return parseDeclArray<FnGenBuilderParamDeclAttr,
                        FnGenBuilderParamDeclArrayAttr>(
      parser, "BROX_FnGenBuilderParamDeclArrayAttr",
      "FnGenBuilderParamDeclAttr");
}

void FnGenBuilderParamDeclArrayAttr::print(AsmPrinter &printer) const {
  printDeclArray(printer, getValue());
}

//===----------------------------------------------------------------------===//
// References
//===----------------------------------------------------------------------===//

// A reference takes the expected type; none stands in when nothing is
// written, so a reference always reads.
static Type referenceType(AsmParser &parser, Type expected) {
  // Turns a missing type into `none`, so the builders of both kinds of references never receive a
  // null type.
  return expected ? expected : mlir::NoneType::get(parser.getContext());
}

Attribute ParamDeclRefAttr::parse(AsmParser &parser, Type type) {
  if (parser.parseLess())
    return {};
  // Here the name is a quoted string and not the bare identifier of a declaration: `N : index`
  // declares what `<"N">` refers to.
  StringAttr name;
  if (parser.parseAttribute(name)) {
    parser.emitError(parser.getCurrentLocation())
        << "failed to parse BROX_ParamDeclRefAttr parameter 'name' which is "
           "to be a `StringAttr`";
    return {};
  }
  if (parser.parseGreater())
    return {};
  return ParamDeclRefAttr::get(parser.getContext(), name,
                               referenceType(parser, type));
}

// The type of the reference is left out of the brackets; parse takes it from the expected type it
// is given.
void ParamDeclRefAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttributeWithoutType(getName());
  printer << '>';
}

Attribute ParamIndexRefAttr::parse(AsmParser &parser, Type type) {
  // A missing minus makes the first test true and the number is read. For `-3` the minus is
  // consumed, the condition fails and the error below is raised at the 3. A word or a number too
  // large for 64 bits ends there too, after the parser's own message.
  auto parseField = [&](uint64_t &value, StringRef field) -> ParseResult {
    // MLIR's unsigned reader would wrap a negative literal.
    if (failed(parser.parseOptionalMinus()) &&
        succeeded(parser.parseInteger(value)))
      return success();
    return parser.emitError(parser.getCurrentLocation())
           << "failed to parse BROX_ParamIndexRefAttr parameter '" << field
           << "' which is to be a `size_t`";
  };
  // Depth comes first, then the position: `<1, 0>` is the first parameter of the binder one level
  // further out. The operands of `||` run in this order and stop at the first failure.
  uint64_t depth = 0, index = 0;
  if (parser.parseLess() || parseField(depth, "depth") || parser.parseComma() ||
      parseField(index, "index") || parser.parseGreater())
    return {};
  return ParamIndexRefAttr::get(parser.getContext(), depth, index,
                                referenceType(parser, type));
}

void ParamIndexRefAttr::print(AsmPrinter &printer) const {
  printer << '<' << getDepth() << ", " << getIndex() << '>';
}

} // namespace Q::BROX

//===----------------------------------------------------------------------===//
// Order of references within their kind
//===----------------------------------------------------------------------===//

namespace Q::BROX {

// By name alone, byte by byte as unsigned values, a prefix first: two
// references to one name are unordered whatever their types.
bool ParamDeclRefAttr::isLessThan(Attribute other) const {
  // The cast requires another reference by name, so callers must sort out different kinds first.
  // "N" comes before "N2", and equal names give false both ways.
  return getName().getValue().compare(
             cast<ParamDeclRefAttr>(other).getName().getValue()) < 0;
}

// By binder depth, then by position; the type is not looked at.
bool ParamIndexRefAttr::isLessThan(Attribute other) const {
  // As above, `other` has to be of the same kind. The pairs compare depth first, so `<0, 5>`
  // precedes `<1, 0>`. Two references that differ in type alone give false in both directions, so
  // a sort must not take that for identity.
  auto rhs = cast<ParamIndexRefAttr>(other);
  return std::make_pair(uint64_t(getDepth()), uint64_t(getIndex())) <
         std::make_pair(uint64_t(rhs.getDepth()), uint64_t(rhs.getIndex()));
}

} // namespace Q::BROX
