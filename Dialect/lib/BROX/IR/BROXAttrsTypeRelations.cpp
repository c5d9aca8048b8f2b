//===- BROXAttrsTypeRelations.cpp - Placeholders, trait tests, witnesses --===//
//
// Values that stand for what is not known yet (unknown, singleton, unbound,
// none), the relations between type values (conformance to a trait,
// refinement, extensions), trait references and the lookup of a witness in
// a conformance.
//
// A conformance query over a literal list of types is a conjunction of one
// query per element, so that a list of types is tested element by element
// and an empty list conforms trivially. Queries are decided against a struct
// declaration only once the evaluation has found one (`simplify`); until
// then they stay symbolic.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "IR/Support/SymbolNames.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/SymbolTable.h"

using namespace mlir;

namespace Q::BROX {

namespace {

/// One type value of a body: a directive that succeeds without a value is
/// reported as the generated readers do.
ParseResult parseTypeValueParameter(AsmParser &parser, StringRef parameter,
                                    TypedAttr &result) {
  return parseRequiredOperand(parser, parameter, result, [&] {
    return parseTypeParamValue(parser, result);
  });
}

/// `<first, second>`: two type values, named as parameters when missing.
ParseResult parseTypeValuePair(AsmParser &parser, StringRef firstName,
                               TypedAttr &first, StringRef secondName,
                               TypedAttr &second) {
  // The `||` chain stops at the first piece that fails, so after a failure `first` or `second` may
  // still be null. Callers must test the result before they use either output.
  return failure(parser.parseLess() ||
                 parseTypeValueParameter(parser, firstName, first) ||
                 parser.parseComma() ||
                 parseTypeValueParameter(parser, secondName, second) ||
                 parser.parseGreater());
}

// The counterpart of `parseTypeValuePair`: brackets, order and comma must change in both together,
// or printed pairs no longer read back.
void printTypeValuePair(AsmPrinter &printer, TypedAttr first,
                        TypedAttr second) {
  printer << '<';
  printTypeParamValue(printer, first);
  printer << ", ";
  printTypeParamValue(printer, second);
  printer << '>';
}

/// The placeholders' expected type, or the builtin none type.
Type typeOrNone(AsmParser &parser, Type type) {
  // `type` is null when the surrounding syntax supplied none. The fallback means the placeholders
  // are never built with a null type.
  return type ? type : mlir::NoneType::get(parser.getContext());
}

} // namespace

//===----------------------------------------------------------------------===//
// Placeholders
//===----------------------------------------------------------------------===//

Attribute UnknownAttr::parse(AsmParser &parser, Type type) {
  return get(parser.getContext(), typeOrNone(parser, type));
}

// Nothing follows the mnemonic because `parse` reads no body; the only state, the type, arrives
// there as an argument. The other placeholders follow the same rule.
void UnknownAttr::print(AsmPrinter &) const {}

Attribute SingletonAttr::parse(AsmParser &parser, Type type) {
  return get(parser.getContext(), typeOrNone(parser, type));
}

void SingletonAttr::print(AsmPrinter &) const {}

Attribute UnboundAttr::parse(AsmParser &parser, Type type) {
  return get(parser.getContext(), typeOrNone(parser, type));
}

void UnboundAttr::print(AsmPrinter &) const {}

Attribute NoneAttr::parse(AsmParser &parser, Type) {
  // The expected type is dropped, since this value is built from the context alone. All uses
  // within one context are therefore the same uniqued attribute.
  return get(parser.getContext());
}

void NoneAttr::print(AsmPrinter &) const {}

//===----------------------------------------------------------------------===//
// Type values
//===----------------------------------------------------------------------===//

// The body reads through the folding builder, so a type value that only
// wraps a parameter value reads as that value.
Attribute TypeParamAttr::parse(AsmParser &parser, Type type) {
  // The attribute handed back is whatever the body produced, which need not be a `TypeParamAttr`.
  // A caller must not cast the result to this class unchecked.
  if (parser.parseLess())
    return {};
  TypedAttr result;
  // The result has three states: no value when no body was recognised, failure when one was begun
  // and went wrong, and success.
  OptionalParseResult body =
      parseTypeValueBody(parser, result, typeOrNone(parser, type),
                         parseOptionalBROXType, /*noSecond=*/false);
  // This test has to come before `*body` is read, because an optional without a value must not be
  // dereferenced. It is also the one case for which the message is emitted here.
  if (!body.has_value()) {
    parser.emitError(parser.getCurrentLocation(), "expected a type value");
    return {};
  }
  if (failed(*body) || parser.parseGreater())
    return {};
  return result;
}

void TypeParamAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeValueBody(printer, *this,
                     [](AsmPrinter &p, Type t) { printBROXType(p, t); });
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Conformance to a trait
//===----------------------------------------------------------------------===//

TypedAttr TypeConformsToTraitAttr::get(TypedAttr typeValue,
                                       TypedAttr traitType) {
  // Splits a literal list into one query per element, joined from the left: `[A, B, C]` against
  // `T` becomes `and_(and_(A:T, B:T), C:T)`, while `[A]` gives just `A:T` with no operator. The
  // result is thus a plain `TypedAttr` and may not be a conformance attribute at all.
  MLIRContext *context = typeValue.getContext();
  // Upcasts and sugar are removed only to see whether a list lies beneath. When none does, the
  // query keeps `typeValue` as it was passed in, wrappers included.
  auto list =
      dyn_cast<ParamListAttr>(SugarAttr::strip(UpcastAttr::strip(typeValue)));
  if (!list)
    return get(context, typeValue, traitType);
  ArrayRef<TypedAttr> tested = list.getValues();
  // Besides answering the empty case with true, this return guards `tested.front()` below, which
  // needs at least one element.
  if (tested.empty())
    return SIMDAttr::getScalarBool(context, true);
  // Elements go to the overload that takes a context, not back through this function, so the split
  // made here is one level deep.
  TypedAttr result = get(context, tested.front(), traitType);
  for (TypedAttr value : tested.drop_front())
    result = ParamOperatorAttr::get(POC::and_,
                                    {result, get(context, value, traitType)});
  return result;
}

TypedAttr
TypeConformsToTraitAttr::getChecked(llvm::function_ref<InFlightDiagnostic()>,
                                    TypedAttr typeValue, TypedAttr traitType) {
  // The diagnostic callback is unused. Delegating to `get` makes checked construction split lists
  // in the same way as unchecked construction.
  return get(typeValue, traitType);
}

std::optional<ArrayRef<TraitSymbolAttr>>
TypeConformsToTraitAttr::getTraitSymbols() const {
  // The trait is a type wrapped as a value, so there are two layers to open, and sugar may sit on
  // either one. `nullopt` means the trait's symbols cannot be read yet, for instance while the
  // trait is still a parameter. That differs from an empty list, which `simplify` answers with
  // true.
  auto trait = dyn_cast<TypeParamAttr>(SugarAttr::strip(getTraitType()));
  if (!trait)
    return std::nullopt;
  auto traitType =
      dyn_cast<TraitSymbolInterface>(SugarAttr::strip(trait.getTypeValue()));
  if (!traitType)
    return std::nullopt;
  return traitType.getTraitSymbols();
}

std::optional<TypedAttr>
TypeConformsToTraitAttr::simplify(StructDeclInterface decl,
                                  ParameterEvaluator &evaluator) const {
  // There are three outcomes: `nullopt` leaves the query symbolic, a false scalar means that a
  // conformance is absent, and otherwise the constraints of all the conformances found are joined.
  // The last need not be a constant, since a conformance may hold only under a condition.
  std::optional<ArrayRef<TraitSymbolAttr>> symbols = getTraitSymbols();
  if (!symbols)
    return std::nullopt;
  MLIRContext *context = getContext();
  if (symbols->empty())
    return TypedAttr(SIMDAttr::getScalarBool(context, true));
  SmallVector<TypedAttr> constraints;
  constraints.reserve(symbols->size());
  for (TraitSymbolAttr symbol : *symbols) {
    // Symbols are taken in order and the first one that cannot contribute a constraint ends the
    // loop. With `{A, B}` where `A` is found and `B` is not, the constraint collected for `A` is
    // discarded and the answer is false.
    Operation *found = decl.lookupConformance(symbol);
    if (!found)
      return TypedAttr(SIMDAttr::getScalarBool(context, false));
    // A conformance without its constraint is malformed; the question then
    // stays open rather than being answered wrongly.
    auto conformance = dyn_cast<ConformanceOp>(found);
    // An operation of another kind yields a null constraint here, so the single test below covers
    // a wrong operation, a missing constraint and a missing proposition.
    ConstraintAttr constraint =
        conformance ? conformance.getProperties().constraint : ConstraintAttr();
    if (!constraint || !constraint.getProposition())
      return std::nullopt;
    // The proposition is written in terms of the declaration, so the evaluator must substitute its
    // parameters before the result can stand outside it. A null replacement leaves the query open.
    TypedAttr bound =
        evaluator.replace(getCanonicalAttr(constraint.getProposition()));
    if (!bound)
      return std::nullopt;
    constraints.push_back(bound);
  }
  // The list is never empty here: an empty symbol list returned earlier, and each pass of the loop
  // either adds one entry or leaves the function.
  return ParamOperatorAttr::get(POC::and_, constraints);
}

Attribute TypeConformsToTraitAttr::parse(AsmParser &parser, Type) {
  TypedAttr typeValue, traitType;
  if (parseTypeValuePair(parser, "typeValue", typeValue, "traitType",
                         traitType))
    return {};
  // This goes through the list-splitting `get`, so a query written over a literal list reads back
  // as the conjunction, or as true for an empty list.
  return get(typeValue, traitType);
}

void TypeConformsToTraitAttr::print(AsmPrinter &printer) const {
  printTypeValuePair(printer, getTypeValue(), getTraitType());
}

//===----------------------------------------------------------------------===//
// Refinement and extensions
//===----------------------------------------------------------------------===//

Attribute IsRefinedTypeAttr::parse(AsmParser &parser, Type) {
  TypedAttr source, target;
  if (parseTypeValuePair(parser, "sourceType", source, "targetType", target))
    return {};
  // The pair is stored as read, with no splitting of lists such as the conformance query performs
  // here.
  return get(parser.getContext(), source, target);
}

void IsRefinedTypeAttr::print(AsmPrinter &printer) const {
  printTypeValuePair(printer, getSourceType(), getTargetType());
}

Attribute ExtensionAttr::parse(AsmParser &parser, Type type) {
  if (!parseTrailingType<Type>(parser, type))
    return {};
  TypedAttr anchor;
  if (parser.parseLess() || parseTypeValueParameter(parser, "anchor", anchor) ||
      parser.parseComma() || parser.parseLSquare())
    return {};
  // The writer gives "[]" for a value without extensions; it reads back.
  SmallVector<TypedAttr> extensions;
  // When this succeeds the closing bracket is already consumed, as in `<A, []>`. Only the
  // non-empty form, `<A, [X, Y]>`, has to read its own `]` further down.
  if (failed(parser.parseOptionalRSquare())) {
    SMLoc loc = parser.getCurrentLocation();
    if (failed(parseTypeParamValues(parser, extensions)))
      return {};
    // The list can parse successfully and still hold a null entry, which must not be stored. The
    // error points at the start of the list, which is why `loc` is taken before parsing.
    if (llvm::is_contained(extensions, TypedAttr())) {
      parser.emitError(loc,
                       "custom parser failed to parse parameter 'extensions'");
      return {};
    }
    if (parser.parseRSquare())
      return {};
  }
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), type, anchor, extensions);
}

// The square brackets are printed even when there are no extensions, because `parse` requires
// them.
void ExtensionAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeParamValue(printer, getAnchor());
  printer << ", [";
  printTypeParamValues(printer, getExtensions());
  printer << "]>";
}

//===----------------------------------------------------------------------===//
// Trait references
//===----------------------------------------------------------------------===//

Attribute TraitSymbolAttr::parse(AsmParser &parser, Type) {
  SymbolRefAttr symbol;
  if (parser.parseLess() ||
      Q::parseSymbolParameter(parser, symbol,
                              [&] {
                                parser.emitError(
                                    parser.getCurrentLocation(),
                                    "failed to parse BROX_TraitSymbolAttr "
                                    "parameter 'symbol' which is to be a "
                                    "`SymbolRefAttr`");
                              }) ||
      parser.parseGreater())
    return {};
  return get(symbol);
}

void TraitSymbolAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getSymbol());
  printer << '>';
}

Attribute TraitSymbolArrayAttr::parse(AsmParser &parser, Type) {
  SmallVector<TraitSymbolAttr> symbols;
  // Reads one entry in either form, `<@name>` or a complete attribute. `parsed` gathers failures
  // from both branches so that the parameter's message below is added after the specific one.
  auto parseElement = [&]() -> ParseResult {
    SMLoc loc = parser.getCurrentLocation();
    Attribute element;
    ParseResult parsed = success();
    // A complete attribute begins with '#'; anything else is the short form.
    if (succeeded(parser.parseOptionalLess())) {
      SMLoc symbolLoc = parser.getCurrentLocation();
      SymbolRefAttr symbol;
      if (parser.parseAttribute(symbol))
        parsed = failure();
      // An empty name has its own message, not the parameter's.
      else if (Q::checkSymbolName(parser, symbolLoc, symbol))
        return failure();
      else
        parsed = parser.parseGreater();
      if (succeeded(parsed))
        element = TraitSymbolAttr::get(symbol);
    } else {
      // Any kind of attribute is accepted by this call, so the kind is checked next; the
      // unconditional `cast` at the end of the lambda depends on that check.
      parsed = parser.parseAttribute(element);
      if (succeeded(parsed) && !isa<TraitSymbolAttr>(element))
        parsed = parser.emitError(loc, "invalid kind of attribute specified");
    }
    if (failed(parsed))
      return parser.emitError(parser.getCurrentLocation(),
                              "failed to parse BROX_TraitSymbolArrayAttr "
                              "parameter 'value' which is to be a "
                              "`::llvm::ArrayRef<TraitSymbolAttr>`");
    symbols.push_back(cast<TraitSymbolAttr>(element));
    return success();
  };
  // Square delimiters allow zero elements, so `[]` yields an empty array.
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Square,
                                     parseElement))
    return {};
  return get(parser.getContext(), symbols);
}

// Entries are written in the short form only. A complete attribute in the input therefore prints
// back as `<@name>`.
void TraitSymbolArrayAttr::print(AsmPrinter &printer) const {
  printer << '[';
  llvm::interleave(
      getValue(), printer,
      [&](TraitSymbolAttr symbol) {
        printer << '<';
        printer.printAttribute(symbol.getSymbol());
        printer << '>';
      },
      ", ");
  printer << ']';
}

//===----------------------------------------------------------------------===//
// Witnesses
//===----------------------------------------------------------------------===//

std::optional<TypedAttr>
GetWitnessAttr::simplify(Operation *conformance,
                         ParameterEvaluator *evaluator) const {
  // A caller has two things to test. `nullopt` means no usable entry: the operation is null, is
  // not a conformance, or has no match. An engaged optional holding a null attribute means the
  // evaluator failed on a candidate.
  auto table = dyn_cast_if_present<ConformanceOp>(conformance);
  if (!table)
    return std::nullopt;
  // Members that are literals are recorded under a suffixed name.
  StringRef name = getWitnessName().getValue();
  // For the name `size` this accepts `size` and `size.#lit#`, and rejects `size2` and
  // `size.#lit#x`. The `starts_with` test must come first, as it ensures that `drop_front` has
  // enough characters to remove.
  auto isCandidate = [&](WitnessOp witness) {
    StringAttr symbol = witness.getProperties().sym_name;
    if (!symbol)
      return false;
    StringRef entry = symbol.getValue();
    return entry == name || (entry.starts_with(name) &&
                             entry.drop_front(name.size()) == ".#lit#");
  };
  Type type = getType();
  TypedAttr chosen;
  // Entries are tried in table order and the first one whose type matches wins. A candidate with a
  // different type is skipped, so entries sharing a name can be told apart by type.
  for (Block &block : table.getBody()) {
    for (WitnessOp witness : block.getOps<WitnessOp>()) {
      if (!isCandidate(witness))
        continue;
      TypedAttr value = witness.getProperties().value;
      if (!value)
        continue;
      if (evaluator) {
        // The recorded type may mention parameters, so it is rewritten before being compared. The
        // value itself is rewritten only after its type has matched, which avoids evaluating
        // candidates that will not be used.
        Type rewritten = evaluator->replace(value.getType());
        if (!rewritten)
          return TypedAttr();
        // Types are uniqued, so the direct comparison is a cheap pointer test; the canonical one
        // catches equal types that are spelled differently.
        if (rewritten != type && !isEqualCanon(rewritten, type))
          continue;
        chosen = evaluator->replace(value);
        if (!chosen)
          return TypedAttr();
      } else {
        if (value.getType() != type && !isEqualCanon(value.getType(), type))
          continue;
        chosen = value;
      }
      // The match may rest on canonical equality alone, so the value is rebound to the exact type
      // this attribute carries.
      return getRebind(chosen, type);
    }
  }
  return std::nullopt;
}

Attribute GetWitnessAttr::parse(AsmParser &parser, Type type) {
  if (!parseTrailingType<Type>(parser, type))
    return {};
  TypedAttr typeValue;
  TraitSymbolAttr traitSymbol;
  StringAttr witnessName;
  if (parser.parseLess() ||
      parseTypeValueParameter(parser, "typeValue", typeValue) ||
      parser.parseComma() ||
      parseRequiredOperand(
          parser, "traitSymbol", traitSymbol,
          [&] { return parseTraitSymbol(parser, traitSymbol); }) ||
      parser.parseComma())
    return {};
  // Taken before the name is read, so that the message points at the start of the name and not at
  // wherever parsing stopped.
  SMLoc nameLoc = parser.getCurrentLocation();
  if (failed(parser.parseAttribute(witnessName))) {
    parser.emitError(nameLoc, "failed to parse BROX_GetWitnessAttr parameter "
                              "'witnessName' which is to be a `StringAttr`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), typeValue, traitSymbol, witnessName, type);
}

// The type is left out of the body; `parse` obtains it separately, before it reads the opening
// bracket.
void GetWitnessAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeParamValue(printer, getTypeValue());
  printer << ", ";
  printTraitSymbol(printer, getTraitSymbol());
  printer << ", ";
  printer.printAttribute(getWitnessName());
  printer << '>';
}

} // namespace Q::BROX
