//===- BROXStructDeclOps.cpp - Struct declarations ------------------------===//
//
// Struct declarations, conformances and witness tables.
//
// The field queries of a struct declaration read the field definitions of
// its value-domain type. The verifier insists that this type is a struct
// instance type, but the queries are also asked of declarations that were
// never verified (while they are being built), so they look at the type and
// answer as for a struct without fields when it is something else.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "BROXOpsSupport.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringMap.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Shared text
//===----------------------------------------------------------------------===//

/// Checks the inherent attributes that the dictionary still holds, as the
/// generated parsers do, so that one of the wrong kind is reported instead
/// of being dropped when the operation is created.
template <typename OpT>
static ParseResult verifyDictionary(OpAsmParser &parser, SMLoc dictLoc,
                                    OperationState &result) {
  // Each parser calls this last, once the properties are filled from the written syntax. The
  // callback runs when a check fails, and it puts the error at the start of the dictionary,
  // prefixed with the op name.
  return OpT::verifyInherentAttrs(result.name, result.attributes, [&] {
    return parser.emitError(dictLoc)
           << "'" << result.name.getStringRef() << "' op ";
  });
}

/// The body of a declaration: an optional region without entry arguments,
/// given one empty block when it has none.
static ParseResult parseBody(OpAsmParser &parser, Region &body, bool required) {
  // A required body must open with a brace; an optional one may be left out altogether.
  if (required) {
    if (parser.parseRegion(body, /*arguments=*/{}))
      return failure();
  } else {
    // No value means that no region starts here, which is fine. A value that failed means a region
    // began and was malformed, so the parse has to stop.
    OptionalParseResult parsed = parser.parseOptionalRegion(body, {});
    if (parsed.has_value() && failed(*parsed))
      return failure();
  }
  // Covers both an omitted body and one that parsed without blocks. The printers leave out or
  // shorten a body holding a single empty block, so adding the block here restores what was
  // printed.
  if (body.empty())
    body.emplaceBlock();
  return success();
}

/// The attributes of `op` for its dictionary, inherent ones included.
static ArrayRef<NamedAttribute> allAttributes(Operation *op) {
  // Since inherent attributes are included, each printer must pass the names it has already
  // written as elided ones, or they would show up a second time in the dictionary.
  return op->getAttrDictionary().getValue();
}

namespace {
/// What the two struct declarations write before their body.
struct StructDeclHead {
  StringAttr name;
  // Stays empty for struct.instance, whose parse fails as soon as a parameter list is found.
  SmallVector<ParamDeclAttr> inputParams;
  // Set to the plain TypeType when the text gives no meta type.
  Type metaType;
  // Any type that parses is accepted here; whether it is a struct instance type is left to
  // verifyValueDomain.
  Type valueDomainType;
  /// Where the attribute dictionary starts.
  SMLoc dictLoc;
};
} // namespace

/// `@name[<params>][: meta] = value-domain`, then the body and the
/// dictionary; a parameter list is refused unless `allowParams`.
static ParseResult parseStructDecl(OpAsmParser &parser, OperationState &result,
                                   bool allowParams, StructDeclHead &head) {
  MLIRContext *context = parser.getContext();
  if (parser.parseSymbolName(head.name))
    return failure();
  // Taken before the '<' is consumed, so that the refusal below points at the list and not past
  // it.
  SMLoc afterName = parser.getCurrentLocation();
  if (succeeded(parser.parseOptionalLess())) {
    if (parseParamDeclAttrs(parser, head.inputParams) || parser.parseGreater())
      return failure();
    // The list is parsed to its closing '>' first, so a syntax error inside it is reported ahead
    // of the refusal.
    if (!allowParams)
      return parser.emitError(afterName,
                              "struct.instance cannot be parameterized");
  }
  // The chain runs left to right and consumes tokens in the order of the syntax, so its terms
  // cannot be reordered. The region is added to the result only when the parse reaches the body.
  if (parseColonTypeOrDefault(parser, head.metaType, TypeType::get(context)) ||
      parser.parseEqual() || parseBROXType(parser, head.valueDomainType) ||
      parseBody(parser, *result.addRegion(), /*required=*/false))
    return failure();
  // Recorded before the optional dictionary is tried, because both the check for repeated names
  // and verifyDictionary report at this place.
  head.dictLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes))
    return failure();
  // These names come from the syntax above. The list is the same as the elided one in
  // printStructDecl, and the two must stay in step: a name printed in the dictionary but refused
  // here would make printed text unreadable.
  return BROX::detail::rejectAttrsGivenTwice(
      parser, head.dictLoc, result.attributes,
      {"sym_name", "inputParams", "valueDomainType", "metaType"});
}

// Takes the raw attributes, any of which may be null, so that a half-built or invalid declaration
// can still be printed. Both struct ops share it, and struct.instance passes no parameters.
static void printStructDecl(OpAsmPrinter &printer, Operation *op,
                            StringAttr name, ArrayRef<ParamDeclAttr> params,
                            TypeAttr metaType, TypeAttr valueDomainType,
                            Region &body) {
  printer << ' ';
  printer.printSymbolName(name ? name.getValue() : StringRef());
  if (!params.empty()) {
    printer << '<';
    printParamDeclAttrs(printer, params);
    printer << '>';
  }
  Type typeType = TypeType::get(op->getContext());
  // A missing meta type is passed on as the default one, so it prints just as an explicit default
  // would.
  printColonTypeOrDefault(printer, metaType ? metaType.getValue() : typeType,
                          typeType);
  printer << " = ";
  if (valueDomainType)
    printBROXType(printer, valueDomainType.getValue());
  // The entry block is looked at only after the region is known to have one, since a declaration
  // made by build() has a region without blocks.
  if (!body.empty() && !body.front().empty()) {
    printer << ' ';
    printer.printRegion(body, /*printEntryBlockArgs=*/true,
                        /*printBlockTerminators=*/true);
  }
  printer.printOptionalAttrDictWithKeyword(
      allAttributes(op),
      {"sym_name", "inputParams", "valueDomainType", "metaType"});
}

//===----------------------------------------------------------------------===//
// Shared checks
//===----------------------------------------------------------------------===//

/// The value-domain type must describe the struct's values, and each field
/// name may stand only once: lookups by name would silently find the first.
static LogicalResult verifyValueDomain(Operation *op, Type valueDomainType) {
  // Accepts a null type as well, which then takes the error path like any type of the wrong kind.
  auto instance = dyn_cast_if_present<StructInstanceType>(valueDomainType);
  if (!instance)
    return op->emitOpError("value-domain type must be a struct instance type "
                           "but is ")
           << valueDomainType << "; write a '!brox.struct_inst' type there";
  // Maps a field name to the position where it first stands.
  llvm::StringMap<unsigned> seen;
  for (auto [position, field] : llvm::enumerate(instance.getFields())) {
    // try_emplace keeps the existing entry when the name is taken. With fields x, y, x the third
    // insertion fails while the entry still holds 0, so the error names positions 0 and 2.
    auto [it, inserted] = seen.try_emplace(field.getName().getValue(),
                                           static_cast<unsigned>(position));
    if (!inserted)
      return op->emitOpError("field '")
             << field.getName().getValue() << "' is declared at positions "
             << it->second << " and " << position
             << "; give each field its own name";
  }
  return success();
}

/// A struct conforms to a trait once: the lookups would silently take the
/// first of two conformances and ignore the other's constraint and witnesses.
static LogicalResult verifyConformances(Operation *op, Region &body) {
  // Keyed by the whole trait symbol attribute, so two conformances clash when those attributes are
  // equal. The mapped op is the first one found, kept for the note.
  llvm::DenseMap<TraitSymbolAttr, ConformanceOp> seen;
  for (Block &block : body) {
    // getOps visits the operations directly in the block; conformances nested deeper inside other
    // operations are not compared.
    for (auto conformance : block.getOps<ConformanceOp>()) {
      auto [it, inserted] =
          seen.try_emplace(conformance.getTraitSymbol(), conformance);
      if (inserted)
        continue;
      // The error sits on the later conformance and the note on the earlier one. Returning the
      // diagnostic converts to failure, so checking ends at the first repetition.
      InFlightDiagnostic diag =
          conformance.emitOpError("repeats the conformance to trait ")
          << conformance.getTraitSymbol().getSymbol()
          << "; declare each trait once per struct";
      diag.attachNote(it->second.getLoc()) << "first conformance is here";
      return diag;
    }
  }
  return success();
}

/// The struct instance type behind a type, null for any other type.
static StructInstanceType asStructInstance(TypeAttr type) {
  // The null test has to come first, as the property may be unset on a declaration still being
  // built. Callers get a null type for both an unset property and another kind of type.
  return type ? dyn_cast<StructInstanceType>(type.getValue())
              : StructInstanceType();
}

//===----------------------------------------------------------------------===//
// brox.struct.generator
//===----------------------------------------------------------------------===//

void StructGeneratorOp::build(OpBuilder &builder, OperationState &state,
                              StringRef name,
                              ArrayRef<ParamDeclAttr> inputParams,
                              Type valueDomainType, Type metaType) {
  // The properties are stored in the state and move to the operation when it is created, so they
  // have to be filled in here.
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = builder.getStringAttr(name);
  props.inputParams =
      ParamDeclArrayAttr::get(builder.getContext(), inputParams);
  props.valueDomainType = TypeAttr::get(valueDomainType);
  props.metaType = TypeAttr::get(metaType);
  // The region starts without any block, unlike after parsing. Code that fills the body must add a
  // block first, and readers must not assume an entry block.
  state.addRegion();
}

ParseResult StructGeneratorOp::parse(OpAsmParser &parser,
                                     OperationState &result) {
  StructDeclHead head;
  if (parseStructDecl(parser, result, /*allowParams=*/true, head))
    return failure();
  // The head is copied into the properties only after the whole text has parsed, so a failed parse
  // leaves none of them set from it.
  Properties &props = result.getOrAddProperties<Properties>();
  props.sym_name = head.name;
  props.inputParams =
      ParamDeclArrayAttr::get(parser.getContext(), head.inputParams);
  props.valueDomainType = TypeAttr::get(head.valueDomainType);
  props.metaType = TypeAttr::get(head.metaType);
  return verifyDictionary<StructGeneratorOp>(parser, head.dictLoc, result);
}

void StructGeneratorOp::print(OpAsmPrinter &printer) {
  const Properties &props = getProperties();
  // An unset parameter list is printed like an empty one, without angle brackets.
  printStructDecl(printer, *this, props.sym_name,
                  props.inputParams ? props.inputParams.getValue()
                                    : ArrayRef<ParamDeclAttr>(),
                  props.metaType, props.valueDomainType, getBody());
}

LogicalResult StructGeneratorOp::verify() {
  return verifyValueDomain(*this, getValueDomainType());
}

// MLIR calls this after the nested operations have been verified, so the conformances compared
// here have already passed their own checks. That is why this check is not part of verify().
LogicalResult StructGeneratorOp::verifyRegions() {
  return verifyConformances(*this, getBody());
}

StructInstanceType StructGeneratorOp::getValueDomainStruct() {
  return asStructInstance(getProperties().valueDomainType);
}

// Gives the same answer for any region index. The notification below is discarded, so it cannot
// change this answer.
bool StructGeneratorOp::isIsolatedFromAbove(unsigned) { return false; }

void StructGeneratorOp::notifyKnownIsolatedFromAbove(unsigned) {}

// Returns a copy, so changing the result does not affect the operation. An unset property gives an
// empty list.
SmallVector<ParamDeclAttr, 6> StructGeneratorOp::getAllParams() {
  ParamDeclArrayAttr params = getProperties().inputParams;
  return params ? SmallVector<ParamDeclAttr, 6>(params.getValue())
                : SmallVector<ParamDeclAttr, 6>();
}

Region &StructGeneratorOp::getBodyRegion() { return getBody(); }

// Constant, whatever setExportKind was called with.
ExportKind StructGeneratorOp::getExportKind() {
  return ExportKind::not_exported;
}

// A struct is never exported itself (its methods are); the interactive
// session asks every exportable op to be exported, which changes nothing.
void StructGeneratorOp::setExportKind(ExportKind) {}

// Scans the fields in order and returns the first match: with fields a and b, "b" gives 1 and "c"
// gives nullopt. A missing struct type also gives nullopt, so callers cannot tell the two cases
// apart.
std::optional<unsigned> StructGeneratorOp::findFieldIndex(StringRef name) {
  StructInstanceType instance = getValueDomainStruct();
  if (!instance)
    return std::nullopt;
  for (auto [position, field] : llvm::enumerate(instance.getFields()))
    if (field.getName().getValue() == name)
      return static_cast<unsigned>(position);
  return std::nullopt;
}

// Gives the field type as declared; the unnamed type argument is ignored and no rebind is applied,
// unlike in getFieldTypes. An unknown name yields a null attribute, which callers must test for.
TypedAttr StructGeneratorOp::getFieldType(StringRef name, Type) {
  std::optional<unsigned> index = findFieldIndex(name);
  if (!index)
    return {};
  // Needs no null check, because an index was found and that requires a struct type.
  return getValueDomainStruct().getFields()[*index].getTypeValue();
}

// Appends to the vector without clearing it. Names come in declaration order, the same order
// getFieldTypes uses, so entries appended by the two calls pair up by position.
void StructGeneratorOp::getFieldNames(SmallVectorImpl<StringAttr> &names) {
  StructInstanceType instance = getValueDomainStruct();
  if (!instance)
    return;
  for (StructDefFieldAttr field : instance.getFields())
    names.push_back(field.getName());
}

// Appends one entry per field, each passed through getRebind with valueType, so the results may
// differ from what getFieldType gives for the same field.
void StructGeneratorOp::getFieldTypes(SmallVectorImpl<TypedAttr> &types,
                                      Type valueType) {
  StructInstanceType instance = getValueDomainStruct();
  if (!instance)
    return;
  for (StructDefFieldAttr field : instance.getFields())
    types.push_back(getRebind(field.getTypeValue(), valueType));
}

Operation *StructGeneratorOp::lookupConformance(TraitSymbolAttr trait) {
  return impl::lookupConformance(*this, trait);
}

//===----------------------------------------------------------------------===//
// brox.struct.instance
//===----------------------------------------------------------------------===//

void StructInstanceOp::build(OpBuilder &builder, OperationState &state,
                             StringRef name, Type valueDomainType,
                             Type metaType) {
  // There is no parameter list to store, and as with the generator the region is left without
  // blocks.
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = builder.getStringAttr(name);
  props.valueDomainType = TypeAttr::get(valueDomainType);
  props.metaType = TypeAttr::get(metaType);
  state.addRegion();
}

ParseResult StructInstanceOp::parse(OpAsmParser &parser,
                                    OperationState &result) {
  StructDeclHead head;
  // With parameters refused, a successful parse leaves head.inputParams empty, so nothing is lost
  // by not storing it.
  if (parseStructDecl(parser, result, /*allowParams=*/false, head))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.sym_name = head.name;
  props.valueDomainType = TypeAttr::get(head.valueDomainType);
  props.metaType = TypeAttr::get(head.metaType);
  return verifyDictionary<StructInstanceOp>(parser, head.dictLoc, result);
}

void StructInstanceOp::print(OpAsmPrinter &printer) {
  const Properties &props = getProperties();
  // The empty parameter list keeps the printer from writing angle brackets, which this op's parser
  // would reject.
  printStructDecl(printer, *this, props.sym_name, {}, props.metaType,
                  props.valueDomainType, getBody());
}

LogicalResult StructInstanceOp::verify() {
  return verifyValueDomain(*this, getValueDomainType());
}

LogicalResult StructInstanceOp::verifyRegions() {
  return verifyConformances(*this, getBody());
}

StructInstanceType StructInstanceOp::getValueDomainStruct() {
  return asStructInstance(getProperties().valueDomainType);
}

Region &StructInstanceOp::getBodyRegion() { return getBody(); }

//===----------------------------------------------------------------------===//
// brox.conformance
//===----------------------------------------------------------------------===//

ConstraintAttr ConformanceOp::getDefaultConstraint(MLIRContext *context) {
  // A constraint that is the constant true, with an unknown location and no string. Both build()
  // and parse() use it when no constraint is given, so a conformance made either way carries the
  // same one.
  return ConstraintAttr::get(SIMDAttr::getScalarBool(context, true),
                             UnknownLoc::get(context), StringAttr());
}

void ConformanceOp::build(OpBuilder &builder, OperationState &state,
                          TraitSymbolAttr traitSymbol,
                          TraitSymbolArrayAttr immediateParents,
                          ConstraintAttr constraint) {
  // Checked in builds with assertions only. The constraint, by contrast, may be null and is then
  // replaced by the default.
  assert(traitSymbol && immediateParents &&
         "a conformance names its trait and the trait's parents");
  Properties &props = state.getOrAddProperties<Properties>();
  props.traitSymbol = traitSymbol;
  props.immediateParents = immediateParents;
  props.constraint =
      constraint ? constraint : getDefaultConstraint(builder.getContext());
  state.addRegion();
}

ParseResult ConformanceOp::parse(OpAsmParser &parser, OperationState &result) {
  TraitSymbolAttr traitSymbol;
  // The body comes before the "where" clause and cannot be left out, even when there are no
  // witnesses.
  if (parseTraitSymbol(parser, traitSymbol) ||
      parseBody(parser, *result.addRegion(), /*required=*/true))
    return failure();
  ConstraintAttr constraint;
  if (succeeded(parser.parseOptionalKeyword("where"))) {
    if (parser.parseAttribute(constraint))
      return failure();
  } else {
    constraint = getDefaultConstraint(parser.getContext());
  }
  SMLoc dictLoc = parser.getCurrentLocation();
  // immediateParents is missing from this list because the syntax has no place of its own for it.
  // It is read from the dictionary, and print() likewise does not elide it.
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes) ||
      BROX::detail::rejectAttrsGivenTwice(parser, dictLoc, result.attributes,
                                          {"traitSymbol", "constraint"}))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.traitSymbol = traitSymbol;
  props.constraint = constraint;
  return verifyDictionary<ConformanceOp>(parser, dictLoc, result);
}

void ConformanceOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  // The trait is skipped when unset, so that an invalid conformance can still be printed.
  if (TraitSymbolAttr traitSymbol = getProperties().traitSymbol)
    printTraitSymbol(printer, traitSymbol);
  printer << ' ';
  // The region is always printed, since the parser requires one. A lone empty block is not spelled
  // out, and parseBody adds it again on reading.
  printer.printRegion(getBody(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true,
                      /*printEmptyBlock=*/false);
  ConstraintAttr constraint = getProperties().constraint;
  // A constraint that is trivially true is left out, because parse() fills in the default when
  // there is no "where".
  if (!isTriviallyTrueConstraint(constraint)) {
    printer << " where ";
    printer.printAttribute(constraint);
  }
  printer.printOptionalAttrDictWithKeyword(allAttributes(*this),
                                           {"traitSymbol", "constraint"});
}

//===----------------------------------------------------------------------===//
// brox.witness
//===----------------------------------------------------------------------===//

ParseResult WitnessOp::parse(OpAsmParser &parser, OperationState &result) {
  StringAttr name;
  TypedAttr value;
  // Reads the name and the value together, the counterpart of printWitnessEntry in print().
  if (parseWitnessEntry(parser, name, value))
    return failure();
  SMLoc dictLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes) ||
      BROX::detail::rejectAttrsGivenTwice(parser, dictLoc, result.attributes,
                                          {"sym_name", "value"}))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.sym_name = name;
  props.value = value;
  return verifyDictionary<WitnessOp>(parser, dictLoc, result);
}

void WitnessOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  const Properties &props = getProperties();
  // The entry is written only when both halves are present; with either one unset, just the
  // dictionary is printed.
  if (props.sym_name && props.value)
    printWitnessEntry(printer, props.sym_name, props.value);
  printer.printOptionalAttrDictWithKeyword(allAttributes(*this),
                                           {"sym_name", "value"});
}
