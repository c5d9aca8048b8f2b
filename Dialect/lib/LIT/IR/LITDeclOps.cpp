//===- LITDeclOps.cpp - Declarations of types -----------------------------===//
//
// The hand-written parts of the declaration operations: their builders, the
// checks of a declaration body, and their text.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"
#include "LITOpsSyntax.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringExtras.h"

using mlir::failure;
using mlir::LogicalResult;
using mlir::OpAsmParser;
using mlir::OpAsmPrinter;
using mlir::OperationState;
using mlir::ParseResult;
using mlir::success;
using Q::BROX::ParamDeclArrayAttr;
using Q::BROX::PogListAttr;
using Q::BROX::TraitSymbolArrayAttr;
using Q::BROX::TraitSymbolAttr;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Shared by the declarations
//===----------------------------------------------------------------------===//

/// The scope a fused location carries as its metadata, or null.
static Q::DebugInfo::DIScopeAttr getFusedScope(mlir::Location loc) {
  // A location that is not fused has no metadata to look at, and a fused one may carry none or
  // metadata of another kind. These cases give null, so callers treat "no scope" as one state.
  auto fused = llvm::dyn_cast<mlir::FusedLoc>(loc);
  return fused ? llvm::dyn_cast_if_present<Q::DebugInfo::DIScopeAttr>(
                     fused.getMetadata())
               : Q::DebugInfo::DIScopeAttr();
}

/// A declaration's file: the file scope its location carries, or null.
static Q::DebugInfo::DIScopeAttr getDeclarationFileScope(mlir::Operation *op) {
  // A scope of another kind, such as a function's, is turned into null here, while
  // `verifyDeclaration` reports it as an error. The query therefore gives a usable answer even on
  // an operation that has not been verified yet.
  auto scope = getFusedScope(op->getLoc());
  return llvm::isa_and_present<Q::DebugInfo::DIFileAttr>(scope)
             ? scope
             : Q::DebugInfo::DIScopeAttr();
}

/// A declaration body takes no arguments, a declaration lives in a file (a
/// scope its location carries is a file), and its parameter declarations,
/// the signature's parameter types and its parameter list are in step: the
/// signature queries index one by the other.
static LogicalResult verifyDeclaration(mlir::Operation *op,
                                       ParamDeclArrayAttr params,
                                       TypeSignatureType signature) {
  size_t numDecls = params.getValue().size();
  size_t numTypes = signature.getParamTypes().size();
  size_t numEntries = signature.getParamListAttrs().getPogs().size();
  // Both other counts are compared with the number of declarations, which is enough to make all
  // three equal. With 2 declarations, 2 parameter types and 1 list entry, the first test passes
  // and the second one fails; the message gives the three numbers so the odd one stands out.
  if (numDecls != numTypes || numDecls != numEntries)
    return op->emitOpError("has ")
           << numDecls << " parameter declarations, but its signature has "
           << numTypes << " parameter types and " << numEntries
           << " parameter-list entries";
  mlir::Region &body = op->getRegion(0);
  // `front()` needs a block, so the region is tested for emptiness first. A body without blocks is
  // accepted here; the full builders leave one like that.
  if (!body.empty() && body.front().getNumArguments() != 0)
    return op->emitOpError("expected declaration body to have no arguments");
  // Only a scope of the wrong kind is refused. A declaration whose location carries no scope at
  // all gets null here and passes.
  Q::DebugInfo::DIScopeAttr scope = getFusedScope(op->getLoc());
  if (scope && !llvm::isa<Q::DebugInfo::DIFileAttr>(scope))
    return op->emitOpError("must have file scope in location, but got ")
           << scope;
  return success();
}

/// The parameter list of a declaration, positions written as names.
static void printDeclParameterSpec(OpAsmPrinter &printer,
                                   ParamDeclArrayAttr params,
                                   TypeSignatureType signature) {
  // The evaluator starts without bindings and lives for this one call, so names bound while
  // printing one declaration cannot reach the next.
  Q::BROX::ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
  Q::BROX::printOptionalParameterSpec(printer, params.getValue(),
                                      signature.getParamListAttrs(), evaluator);
}

/// Reads what `printDeclParameterSpec` writes and maps it to a signature.
static ParseResult parseDeclParameterSpec(OpAsmParser &parser,
                                          ParamDeclArrayAttr &params,
                                          TypeSignatureType &signature) {
  // Taken before the list is read, so that an error found while mapping it to a signature points
  // at the start of the list and not behind it.
  llvm::SMLoc loc = parser.getCurrentLocation();
  PogListAttr list;
  // A `ParseResult` converts to true on failure. The `||` chains in these parsers therefore stop
  // at the first piece that fails, and later pieces are not read.
  if (Q::BROX::parseOptionalParameterSpec(parser, params, list))
    return failure();
  // The callback creates the diagnostic only if the mapping calls it. A null signature is the sign
  // of failure and is turned into a failed parse below.
  signature = TypeSignatureType::remapToSignature(
      [&] { return parser.emitError(loc); }, params, list);
  return success(static_cast<bool>(signature));
}

/// The trait composition after the parameters, in parentheses; the empty
/// composition is not written.
static void printDeclTraitComposition(OpAsmPrinter &printer, TraitType trait) {
  if (trait.getSymbols().empty())
    return;
  printer << '(';
  Q::BROX::printParamType(printer, trait);
  printer << ')';
}

/// Reads what `printDeclTraitComposition` writes; without parentheses the
/// composition is empty.
static ParseResult parseDeclTraitComposition(OpAsmParser &parser,
                                             TraitType &trait) {
  if (failed(parser.parseOptionalLParen())) {
    // The missing composition is a real `TraitType` with no symbols, not a null type. The callers
    // wrap the result in a `TypeAttr` without testing it, so null must not come out of a
    // successful parse.
    trait =
        TraitType::get(parser.getContext(), llvm::ArrayRef<TraitSymbolAttr>{});
    return success();
  }
  // The opening parenthesis is already consumed, so this location is that of the type itself,
  // where the error about a wrong kind of type belongs.
  llvm::SMLoc loc = parser.getCurrentLocation();
  mlir::Type type;
  // Any parameter type is accepted by the syntax here; whether it is a trait type is decided only
  // after the closing parenthesis has been read.
  if (Q::BROX::parseParamType(parser, type) || parser.parseRParen())
    return failure();
  trait = llvm::dyn_cast<TraitType>(type);
  if (!trait)
    return parser.emitError(loc, "expected a trait type, but got ") << type;
  return success();
}

/// Nothing for "memory_only", else a space and the spelling.
static void printTypeConvention(OpAsmPrinter &printer,
                                TypeConvention convention) {
  // Leaving out the default matches `parseTypeConvention`, which yields "memory_only" when it
  // finds no keyword. The two defaults must be changed together, or printed declarations would
  // read back with another convention.
  if (convention != TypeConvention::memory_only)
    printer << ' ' << stringifyTypeConvention(convention);
}

/// An optional convention keyword; without one the convention is
/// "memory_only". Answers whether a keyword was read.
static bool parseTypeConvention(OpAsmParser &parser,
                                TypeConvention &convention) {
  llvm::StringRef keyword;
  convention = TypeConvention::memory_only;
  // A word outside this list is not consumed, so the `attributes` keyword that may come next is
  // left for the dictionary parser. A convention added to the enum must be added here too, or its
  // printed form would not be read.
  if (failed(parser.parseOptionalKeyword(
          &keyword, {"memory_only", "register_passable",
                     "register_passable_trivial", "unspecified"})))
    return false;
  // The dereference relies on the list above: only spellings that `symbolizeTypeConvention` knows
  // may get this far, otherwise the optional would be empty.
  convention = *symbolizeTypeConvention(keyword);
  return true;
}

/// The attribute dictionary that followed the convention keyword's place,
/// read with `parseCheckedAttrDict` from `loc`. A convention written in it is
/// the property itself: kept beside the property as a loose attribute, it
/// would be ignored while the declaration kept the default.
static ParseResult takeConventionFromAttrDict(OpAsmParser &parser,
                                              llvm::SMLoc loc,
                                              OperationState &result,
                                              TypeConvention &convention,
                                              bool hadKeyword) {
  // `erase` hands back the removed attribute, or null if there was none. Removing it before the
  // checks means it does not stay among the loose attributes once its value has moved into the
  // property.
  mlir::Attribute written = result.attributes.erase("convention");
  if (!written)
    return success();
  // The test is on the keyword's presence, not on the values: writing `memory_only` together with
  // a dictionary entry is an error even if both mean the same convention.
  if (hadKeyword)
    return parser.emitError(loc)
           << "the type convention is written twice, as a keyword and as "
              "'convention' in the attribute dictionary; keep the keyword";
  auto value = llvm::dyn_cast<mlir::IntegerAttr>(written);
  // The comparison is unsigned, which also catches negative numbers: a 32-bit -1 counts as
  // 4294967295 and is refused, while 3 is accepted. The bound also guarantees that the value fits
  // the 64-bit read and the cast below, and it has to follow the enum if that grows.
  if (!value || value.getValue().ugt(3))
    return parser.emitError(loc)
           << "invalid type convention " << written
           << "; expected an integer from 0 to 3 or a convention keyword";
  // `convention` refers to the operation's property, so this assignment replaces the default that
  // `parseTypeConvention` stored there.
  convention = static_cast<TypeConvention>(value.getValue().getZExtValue());
  return success();
}

/// A body read without blocks gets its one empty block.
static ParseResult parseDeclBody(OpAsmParser &parser, OperationState &result) {
  mlir::Region *body = result.addRegion();
  if (parser.parseRegion(*body, /*arguments=*/{}))
    return failure();
  // Written as `{}`, a body parses to a region with no blocks. Adding one gives the same shape as
  // the short builders produce, so code that goes to the first block works for parsed and built
  // declarations alike.
  if (body->empty())
    body->emplaceBlock();
  return success();
}

//===----------------------------------------------------------------------===//
// lit.extension.decl
//===----------------------------------------------------------------------===//

void ExtensionDeclOp::build(mlir::OpBuilder &builder, OperationState &state,
                            llvm::StringRef symName,
                            llvm::StringRef targetStructName) {
  mlir::MLIRContext *context = builder.getContext();
  // Everything not given by the caller is empty or null: no parameters, no resolved target symbol,
  // no parents, and no canonical trait. The target is known by name only at this point.
  build(builder, state, builder.getStringAttr(symName),
        TypeSignatureType::get(context), ParamDeclArrayAttr::get(context, {}),
        builder.getStringAttr(targetStructName), mlir::SymbolRefAttr(),
        TraitSymbolArrayAttr::get(context, {}), TraitType());
  // The full builder has just added the region, which makes `front()` valid; it adds no block
  // itself. This assumes a fresh state whose first region is the body.
  state.regions.front()->emplaceBlock();
}

// Fills the properties directly from its arguments and adds an empty body region. Unlike the short
// builder it creates no block, so a caller that wants to insert into the body has to add one.
void ExtensionDeclOp::build(
    mlir::OpBuilder &builder, OperationState &state, mlir::StringAttr symName,
    TypeSignatureType signature, ParamDeclArrayAttr params,
    mlir::StringAttr targetStructName, mlir::SymbolRefAttr targetStruct,
    TraitSymbolArrayAttr immediateParents, TraitType canonicalTrait) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = symName;
  props.signature = mlir::TypeAttr::get(signature);
  props.params = params;
  props.targetStructName = targetStructName;
  props.targetStruct = targetStruct;
  props.immediateParents = immediateParents;
  // A null type cannot be wrapped in a `TypeAttr`, so an absent canonical trait leaves the
  // property unset.
  if (canonicalTrait)
    props.canonicalTrait = mlir::TypeAttr::get(canonicalTrait);
  // Defaults are filled in after the assignments. In the other order, a null argument assigned
  // later would wipe out the default for its property.
  populateDefaultProperties(state.name, props);
  state.addRegion();
}

Q::DebugInfo::DIScopeAttr ExtensionDeclOp::getLocScope() {
  return getDeclarationFileScope(*this);
}

LogicalResult ExtensionDeclOp::verify() {
  return verifyDeclaration(*this, getParamsAttr(), getSignature());
}

void ExtensionDeclOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printer.printSymbolName(getSymName());
  printDeclParameterSpec(printer, getParamsAttr(), getSignature());
  // The name, parameters and signature have their own place in the text, so they are kept out of
  // the dictionary. The signature is not printed as such: the parser rebuilds it from the
  // parameter list.
  llvm::SmallVector<llvm::StringRef, 4> elided = {
      getSymNameAttrName(), getParamsAttrName(), getSignatureAttrName()};
  // Attributes are uniqued within a context, so this comparison with a freshly requested empty
  // array is a pointer comparison and holds for any empty list of parents.
  if (getImmediateParents() == TraitSymbolArrayAttr::get(getContext(), {}))
    elided.push_back(getImmediateParentsAttrName());
  // The dictionary is introduced by the word `attributes`, which keeps its opening brace apart
  // from the one that opens the body. The parser asks for the same form with `afterKeyword`.
  printer.printOptionalAttrDictWithKeyword(
      (*this)->getAttrDictionary().getValue(), elided);
  printer << ' ';
  printer.printRegion(getFields(), /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true);
}

ParseResult ExtensionDeclOp::parse(OpAsmParser &parser,
                                   OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  mlir::StringAttr name;
  TypeSignatureType signature;
  // The parameters go straight into their property, while the signature is held in a local because
  // its property stores it wrapped in a `TypeAttr`.
  if (parser.parseSymbolName(name) ||
      parseDeclParameterSpec(parser, props.params, signature))
    return failure();
  // The traits an extension lists are its parents, not a composition of
  // its parameters.
  if (succeeded(parser.parseOptionalLParen()))
    return parser.emitError(parser.getCurrentLocation(),
                            "an extension takes no trait composition after "
                            "its parameters; list the traits in "
                            "'immediateParents'");
  props.sym_name = name;
  props.signature = mlir::TypeAttr::get(signature);
  populateDefaultProperties(result.name, props);
  if (parseCheckedAttrDict<ExtensionDeclOp>(parser, result,
                                            /*afterKeyword=*/true))
    return failure();
  // The body comes last in the text, after the dictionary, in the order that `print` writes them.
  return parseDeclBody(parser, result);
}

//===----------------------------------------------------------------------===//
// lit.trait.decl
//===----------------------------------------------------------------------===//

void TraitDeclOp::build(mlir::OpBuilder &builder, OperationState &state,
                        llvm::StringRef symName) {
  mlir::MLIRContext *context = builder.getContext();
  // A trait built by name alone has the convention `unspecified`, where a struct gets
  // `memory_only`. The printer writes that keyword out, since a text without one would read back
  // as `memory_only`. The trailing empty arguments are absent optional properties.
  build(builder, state, builder.getStringAttr(symName),
        TypeSignatureType::get(context), ParamDeclArrayAttr::get(context, {}),
        TraitType::get(context, llvm::ArrayRef<TraitSymbolAttr>{}),
        TraitSymbolArrayAttr::get(context, {}), TypeConvention::unspecified, {},
        {}, {}, {}, {}, {}, {}, {}, {});
  state.regions.front()->emplaceBlock();
}

// Stores its arguments as properties and adds a body region without a block. `signature` and
// `canonicalTrait` are wrapped unconditionally, so both must be non-null; a trait without a
// composition passes an empty `TraitType`. The optional attributes may be null.
void TraitDeclOp::build(
    mlir::OpBuilder &builder, OperationState &state, mlir::StringAttr symName,
    TypeSignatureType signature, ParamDeclArrayAttr params,
    TraitType canonicalTrait, TraitSymbolArrayAttr immediateParents,
    TypeConvention convention, mlir::UnitAttr definesClosure,
    DocStringAttr docString, DeprecationInfoAttr deprecationInfo,
    UnavailableInfoAttr unavailableInfo, mlir::UnitAttr hasStableDecorator,
    mlir::StringAttr stableSinceVersion, mlir::StringAttr linearTypeErrorMsg,
    Q::BROX::FuncTypeGeneratorType closureSignature,
    Q::DebugInfo::SourceNameAttr sourceName) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = symName;
  props.signature = mlir::TypeAttr::get(signature);
  props.params = params;
  props.canonicalTrait = mlir::TypeAttr::get(canonicalTrait);
  props.convention = convention;
  props.immediateParents = immediateParents;
  props.definesClosure = definesClosure;
  props.docString = docString;
  props.deprecationInfo = deprecationInfo;
  props.unavailableInfo = unavailableInfo;
  props.hasStableDecorator = hasStableDecorator;
  props.stableSinceVersion = stableSinceVersion;
  props.linearTypeErrorMsg = linearTypeErrorMsg;
  // The closure signature is the one optional type here. It is wrapped only when present, because
  // a `TypeAttr` cannot be made from a null type.
  if (closureSignature)
    props.closureSignature = mlir::TypeAttr::get(closureSignature);
  props.sourceName = sourceName;
  // Runs last so that null arguments stored above cannot overwrite a default.
  populateDefaultProperties(state.name, props);
  state.addRegion();
}

Q::DebugInfo::DIScopeAttr TraitDeclOp::getLocScope() {
  return getDeclarationFileScope(*this);
}

LogicalResult TraitDeclOp::verify() {
  return verifyDeclaration(*this, getParamsAttr(), getSignature());
}

void TraitDeclOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printer.printSymbolName(getSymName());
  printDeclParameterSpec(printer, getParamsAttr(), getSignature());
  printDeclTraitComposition(printer, getCanonicalTrait());
  printer << ' ';
  printTypeConvention(printer, getConvention());
  // The canonical trait is left out of the dictionary even when it is empty and no parentheses
  // were printed, because the parser takes missing parentheses for the empty composition.
  llvm::SmallVector<llvm::StringRef, 5> elided = {
      getSymNameAttrName(), getParamsAttrName(), getSignatureAttrName(),
      getCanonicalTraitAttrName()};
  if (getImmediateParents() == TraitSymbolArrayAttr::get(getContext(), {}))
    elided.push_back(getImmediateParentsAttrName());
  printer.printOptionalAttrDictWithKeyword(
      (*this)->getAttrDictionary().getValue(), elided);
  printer << ' ';
  printer.printRegion(getFields(), /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true);
}

ParseResult TraitDeclOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  mlir::StringAttr name;
  TypeSignatureType signature;
  TraitType canonicalTrait;
  if (parser.parseSymbolName(name) ||
      parseDeclParameterSpec(parser, props.params, signature) ||
      parseDeclTraitComposition(parser, canonicalTrait))
    return failure();
  // The property gets a value whether or not a keyword is found. The returned flag is what later
  // tells a written `memory_only` from the default, and so lets a dictionary entry be accepted or
  // refused.
  bool hadKeyword = parseTypeConvention(parser, props.convention);
  props.sym_name = name;
  props.signature = mlir::TypeAttr::get(signature);
  props.canonicalTrait = mlir::TypeAttr::get(canonicalTrait);
  populateDefaultProperties(result.name, props);
  // Remembered before the dictionary is consumed, so that errors about a `convention` entry point
  // to the start of the dictionary.
  llvm::SMLoc dictLoc = parser.getCurrentLocation();
  // The dictionary must be read first, since `takeConventionFromAttrDict` looks for the entry in
  // `result.attributes`. If reading fails, the chain stops and the convention is not looked at.
  if (parseCheckedAttrDict<TraitDeclOp>(parser, result,
                                        /*afterKeyword=*/true) ||
      takeConventionFromAttrDict(parser, dictLoc, result, props.convention,
                                 hadKeyword))
    return failure();
  return parseDeclBody(parser, result);
}

//===----------------------------------------------------------------------===//
// lit.struct.decl
//===----------------------------------------------------------------------===//

void StructDeclOp::build(mlir::OpBuilder &builder, OperationState &state,
                         llvm::StringRef symName) {
  mlir::MLIRContext *context = builder.getContext();
  // A struct built by name alone has no parameters, no decorators and an empty trait composition,
  // and is `memory_only`. The empty arguments are absent optional properties. The convention sits
  // far down the long argument list, so a parameter added to the full builder shifts this call as
  // well.
  build(builder, state, builder.getStringAttr(symName),
        TypeSignatureType::get(context), ParamDeclArrayAttr::get(context, {}),
        Q::BROX::DecoratorsAttr::get(context, {}),
        TraitType::get(context, llvm::ArrayRef<TraitSymbolAttr>{}), {}, {}, {},
        {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, TypeConvention::memory_only, {},
        {});
  state.regions.front()->emplaceBlock();
}

// Stores its arguments as properties and adds a body region without a block, as the trait builder
// does. `signature` and `canonicalTrait` must be non-null because they are wrapped without a test;
// `closureSignature` may be null and is then left unset.
void StructDeclOp::build(
    mlir::OpBuilder &builder, OperationState &state, mlir::StringAttr symName,
    TypeSignatureType signature, ParamDeclArrayAttr params,
    Q::BROX::DecoratorsAttr decorators, TraitType canonicalTrait,
    mlir::UnitAttr synthetic, mlir::TypeAttr nonmaterializableTarget,
    Q::BROX::SymbolConstantAttr moveInit, Q::BROX::SymbolConstantAttr copyInit,
    mlir::StringAttr linearTypeErrorMsg,
    Q::BROX::FuncTypeGeneratorType closureSignature, DocStringAttr docString,
    DeprecationInfoAttr deprecationInfo, UnavailableInfoAttr unavailableInfo,
    mlir::UnitAttr hasStableDecorator, mlir::StringAttr stableSinceVersion,
    Q::DebugInfo::SourceNameAttr sourceName, mlir::TypedAttr minAlignment,
    TypeConvention convention, mlir::UnitAttr definesClosure,
    Q::BROX::ConstraintAttr registerPassableConstraint) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = symName;
  props.signature = mlir::TypeAttr::get(signature);
  props.params = params;
  props.decorators = decorators;
  props.canonicalTrait = mlir::TypeAttr::get(canonicalTrait);
  props.convention = convention;
  props.synthetic = synthetic;
  props.nonmaterializableTarget = nonmaterializableTarget;
  props.moveInit = moveInit;
  props.copyInit = copyInit;
  props.linearTypeErrorMsg = linearTypeErrorMsg;
  if (closureSignature)
    props.closureSignature = mlir::TypeAttr::get(closureSignature);
  props.docString = docString;
  props.deprecationInfo = deprecationInfo;
  props.unavailableInfo = unavailableInfo;
  props.hasStableDecorator = hasStableDecorator;
  props.stableSinceVersion = stableSinceVersion;
  props.sourceName = sourceName;
  props.minAlignment = minAlignment;
  props.definesClosure = definesClosure;
  props.registerPassableConstraint = registerPassableConstraint;
  state.addRegion();
}

Q::DebugInfo::DIScopeAttr StructDeclOp::getLocScope() {
  return getDeclarationFileScope(*this);
}

LogicalResult StructDeclOp::verify() {
  return verifyDeclaration(*this, getParamsAttr(), getSignature());
}

// MLIR runs this after the operations nested in the body have been verified, so the fields' own
// attributes can be relied on here. The check on the declaration itself is in `verify`, which runs
// earlier.
LogicalResult StructDeclOp::verifyRegions() {
  llvm::SmallDenseMap<mlir::StringAttr, StructFieldOp, 8> seen;
  for (StructFieldOp field : getFieldDecls()) {
    // The map keeps the first field of a name, because `try_emplace` changes nothing when the key
    // exists. For fields x, y, x the third insertion fails and `it` still refers to the first x,
    // which the note then points at. Keys are uniqued string attributes, so equal names are equal
    // keys.
    auto [it, inserted] = seen.try_emplace(field.getNameAttr(), field);
    if (inserted)
      continue;
    mlir::InFlightDiagnostic diag = mlir::emitError(field.getLoc())
                                    << "duplicate struct field "
                                    << field.getNameAttr();
    diag.attachNote(it->second.getLoc()) << "see previous declaration here";
    // The diagnostic converts to failure and is reported when it goes out of scope. Checking stops
    // at the first duplicate.
    return diag;
  }
  return success();
}

// Counts fields in body order, starting at 0: among a, b, c the name "c" gives 2. Since 0 is a
// valid index, an unknown name is reported as an empty optional. The index matches the positions
// that `getFieldNames` and `getFieldTypes` append into an empty vector.
std::optional<unsigned> StructDeclOp::findFieldIndex(llvm::StringRef name) {
  unsigned index = 0;
  for (StructFieldOp field : getFieldDecls()) {
    if (field.getName() == name)
      return index;
    ++index;
  }
  return std::nullopt;
}

// Wraps the declared type of the named field as a parameter value whose own type is `valueType`.
// An unknown name gives a null attribute, which callers must test for. The type is as declared,
// with the struct's parameters not substituted; `StructFieldOp::getReboundType` does that.
mlir::TypedAttr StructDeclOp::getFieldType(llvm::StringRef name,
                                           mlir::Type valueType) {
  for (StructFieldOp field : getFieldDecls())
    if (field.getName() == name)
      return Q::BROX::TypeParamAttr::get(field.getType(), valueType);
  return {};
}

// Appends in body order and does not clear the vector, so a caller that reuses one must empty it
// first to keep positions equal to field indices.
void StructDeclOp::getFieldNames(
    llvm::SmallVectorImpl<mlir::StringAttr> &names) {
  for (StructFieldOp field : getFieldDecls())
    names.push_back(field.getNameAttr());
}

// Appends one entry for each field, in the same order as `getFieldNames`, so the two results can
// be walked side by side. The types are the declared ones, without any parameter values filled in.
void StructDeclOp::getFieldTypes(llvm::SmallVectorImpl<mlir::TypedAttr> &types,
                                 mlir::Type valueType) {
  for (StructFieldOp field : getFieldDecls())
    types.push_back(Q::BROX::TypeParamAttr::get(field.getType(), valueType));
}

mlir::Operation *
StructDeclOp::lookupConformance(Q::BROX::TraitSymbolAttr trait) {
  return Q::BROX::impl::lookupConformance(*this, trait);
}

StructType StructDeclOp::bindReference(llvm::ArrayRef<mlir::TypedAttr> values) {
  mlir::SymbolRefAttr symbol = getFullyResolvedSymbolRef(*this);
  TypeSignatureType signature = getSignature();
  // Given values are bound into the signature. An empty list does not mean "bind nothing to a
  // parameterised struct" as an error: it selects the form below, where every parameter stays
  // open. A struct without parameters also takes that path and ends up with no placeholders.
  if (!values.empty())
    return StructType::get(symbol, values, signature.bind(values));
  // A parameter's type may name the parameters before it: those become
  // their placeholders.
  Q::BROX::ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
  llvm::SmallVector<mlir::TypedAttr, 4> placeholders;
  // Take two parameters, the second with a type that names the first. The first round makes a
  // placeholder from the first type and binds it as index 0. In the second round `replace` turns
  // the mention of parameter 0 into that placeholder before the second one is made.
  for (mlir::Type type : signature.getParamTypes()) {
    auto placeholder =
        Q::BROX::UnboundAttr::get(getContext(), evaluator.replace(type));
    placeholders.push_back(placeholder);
    // Bindings are appended by position, so this must happen once per parameter and after its own
    // type was replaced. Skipping one would shift the index of all that follow.
    evaluator.appendIndexBinding(placeholder);
  }
  // The signature is passed on unbound, in step with the placeholders, which have no values yet.
  return StructType::get(symbol, placeholders, signature);
}

void StructDeclOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printer.printSymbolName(getSymName());
  printDeclParameterSpec(printer, getParamsAttr(), getSignature());
  printDeclTraitComposition(printer, getCanonicalTrait());
  printTypeConvention(printer, getConvention());
  // The move and copy functions and the decorators are held back from the dictionary because they
  // are printed after it in their own syntax. Other properties that are set, such as the
  // documentation string, have no syntax here and appear in the dictionary.
  printer.printOptionalAttrDictWithKeyword(
      (*this)->getAttrDictionary().getValue(),
      {getSymNameAttrName(), getParamsAttrName(), getSignatureAttrName(),
       getCanonicalTraitAttrName(), getMoveInitAttrName(),
       getCopyInitAttrName(), getDecoratorsAttrName()});
  // The order is fixed: move, copy, decorators, then the body. The parser tries each once in this
  // order, so a `move` written after `copy` would not be picked up.
  if (Q::BROX::SymbolConstantAttr moveInit = getMoveInitAttr()) {
    printer.printNewline();
    printer << " move ";
    Q::BROX::printColonTypeParamValue(printer, moveInit);
  }
  if (Q::BROX::SymbolConstantAttr copyInit = getCopyInitAttr()) {
    printer.printNewline();
    printer << "copy ";
    Q::BROX::printColonTypeParamValue(printer, copyInit);
  }
  Q::BROX::printOptionalDecorators(printer, getDecoratorsAttr());
  printer << ' ';
  printer.printRegion(getFields(), /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true);
}

/// After `keyword`, a function value in the colon-typed syntax.
static ParseResult parseInitializer(OpAsmParser &parser,
                                    llvm::StringRef keyword,
                                    Q::BROX::SymbolConstantAttr &result) {
  // A missing keyword is a success that leaves `result` as it was, which is how an absent move or
  // copy function stays null. Once the keyword is read, a value must follow.
  if (failed(parser.parseOptionalKeyword(keyword)))
    return success();
  llvm::SMLoc loc = parser.getCurrentLocation();
  mlir::TypedAttr value;
  if (Q::BROX::parseColonTypeParamValue(parser, value))
    return failure();
  // The syntax admits other kinds of parameter value, but the property can hold only a symbol
  // constant, so anything else is refused with the value shown.
  result = llvm::dyn_cast<Q::BROX::SymbolConstantAttr>(value);
  if (!result)
    return parser.emitError(loc, "expected a function symbol after '")
           << keyword << "', but got " << value;
  return success();
}

ParseResult StructDeclOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  mlir::StringAttr name;
  TypeSignatureType signature;
  TraitType canonicalTrait;
  if (parser.parseSymbolName(name) ||
      parseDeclParameterSpec(parser, props.params, signature) ||
      parseDeclTraitComposition(parser, canonicalTrait))
    return failure();
  bool hadKeyword = parseTypeConvention(parser, props.convention);
  props.sym_name = name;
  props.signature = mlir::TypeAttr::get(signature);
  props.canonicalTrait = mlir::TypeAttr::get(canonicalTrait);
  llvm::SMLoc dictLoc = parser.getCurrentLocation();
  // Each step relies on the one before having consumed its text. The convention is settled right
  // after the dictionary, before the initializers, so its error is reported ahead of any in the
  // later parts.
  if (parseCheckedAttrDict<StructDeclOp>(parser, result,
                                         /*afterKeyword=*/true) ||
      takeConventionFromAttrDict(parser, dictLoc, result, props.convention,
                                 hadKeyword) ||
      parseInitializer(parser, "move", props.moveInit) ||
      parseInitializer(parser, "copy", props.copyInit) ||
      Q::BROX::parseOptionalDecorators(parser, props.decorators))
    return failure();
  return parseDeclBody(parser, result);
}

//===----------------------------------------------------------------------===//
// lit.struct.field
//===----------------------------------------------------------------------===//

mlir::Type
StructFieldOp::getReboundType(StructType structType,
                              Q::BROX::ParameterEvaluationContext *context) {
  // A struct type without parameter values has nothing to substitute, so the declared type is
  // returned and the parent is not looked at.
  if (structType.getParamValues().empty())
    return getType();
  // The field must sit directly inside a struct declaration, as `cast` asserts. The values are
  // paired with that declaration's parameters by position, so `structType` has to be a type of
  // this same struct.
  auto decl = llvm::cast<StructDeclOp>((*this)->getParentOp());
  Q::BROX::ParameterEvaluator evaluator(decl.getParams(),
                                        structType.getParamValues());
  // Set before `replace`, because the substitution is where the evaluator does its work. For a
  // field declared with the struct's parameter T, the result has T replaced by the value that
  // `structType` gives it.
  evaluator.setContext(context);
  return evaluator.replace(getType());
}

/// Whether the text lexes as one MLIR keyword.
static bool isBareKeyword(llvm::StringRef text) {
  // The emptiness test comes first because `front()` needs a character. By these rules `x1` and
  // `_a.b` are bare, while `1x`, `a-b` and the empty name are not and get printed in quotes.
  if (text.empty() || !(llvm::isAlpha(text.front()) || text.front() == '_'))
    return false;
  return llvm::all_of(text.drop_front(), [](char c) {
    return llvm::isAlnum(c) || c == '_' || c == '$' || c == '.';
  });
}

void StructFieldOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  // Bare words read back as keywords; any other name is a string.
  llvm::StringRef name = getName();
  if (isBareKeyword(name))
    printer << name;
  else
    printer.printString(name);
  // The dictionary stands without the word `attributes` here: a field has no body, so its brace
  // cannot be confused with another one.
  printer.printOptionalAttrDict((*this)->getAttrDictionary().getValue(),
                                {getNameAttrName(), getTypeAttrName()});
  printer << " : ";
  printer.printType(getType());
}

ParseResult StructFieldOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  std::string name;
  // A quoted name is tried first. If the next token is not a string nothing is consumed, and a
  // keyword is then required, with the parser reporting its absence. Both spellings end in the
  // same string, so `x` and `"x"` name the same field.
  if (failed(parser.parseOptionalString(&name))) {
    llvm::StringRef keyword;
    if (parser.parseKeyword(&keyword))
      return failure();
    name = keyword.str();
  }
  props.name = parser.getBuilder().getStringAttr(name);
  if (parseCheckedAttrDict<StructFieldOp>(parser, result) ||
      parser.parseColon())
    return failure();
  // The type is read through the general attribute parser, which yields a `TypeAttr` for a type.
  // Another attribute, such as an integer, also parses and is turned away by the cast below.
  mlir::Attribute type;
  llvm::SMLoc typeLoc = parser.getCurrentLocation();
  if (parser.parseAttribute(type))
    return failure();
  props.type = llvm::dyn_cast<mlir::TypeAttr>(type);
  if (!props.type)
    return parser.emitError(typeLoc, "invalid kind of attribute specified");
  return success();
}

//===----------------------------------------------------------------------===//
// lit.alias.decl
//===----------------------------------------------------------------------===//

void AliasDeclOp::build(mlir::OpBuilder &builder, OperationState &state,
                        ParamDeclAttr paramDecl, mlir::TypedAttr value) {
  // `value` may be null for an alias that is declared without a definition. The verifier, the
  // printer and `walkDefinitions` each test for that.
  Properties &props = state.getOrAddProperties<Properties>();
  props.paramDecl = paramDecl;
  props.value = value;
}

mlir::StringAttr AliasDeclOp::getDeclName() {
  // The name is demangled with its qualifier kept, so the result can differ from the name stored
  // in the declaration.
  return mlir::StringAttr::get(
      getContext(), Q::BROX::demangleParameterName(getName().getValue(),
                                                   /*dropQualifier=*/false));
}

void AliasDeclOp::walkDeclarations(llvm::function_ref<void(ParamDeclAttr)> fn) {
  fn(getParamDecl());
}

void AliasDeclOp::walkDefinitions(
    llvm::function_ref<void(ParamDeclAttr, const Q::BROX::ParamDefValue &)>
        fn) {
  // The callback is called once even for an alias without a value; it then receives a definition
  // whose `values` list is empty. Callers must not assume a first element.
  Q::BROX::ParamDefValue definition;
  if (mlir::TypedAttr value = getValueAttr())
    definition.values.push_back(value);
  fn(getParamDecl(), definition);
}

void AliasDeclOp::renameDeclarations(llvm::ArrayRef<ParamDeclAttr> decls) {
  // The replacement list is matched to what `walkDeclarations` reports, which is one declaration.
  // The whole declaration attribute is swapped, not just the name, while the value stays
  // untouched.
  assert(decls.size() == 1 && "an alias declares one parameter");
  setParamDeclAttr(decls.front());
}

LogicalResult AliasDeclOp::verify() {
  mlir::TypedAttr value = getValueAttr();
  // An alias without a value has nothing to compare and passes. Types are uniqued, so the
  // comparison is by identity and no conversion between types is considered.
  if (value && value.getType() != getType())
    return emitOpError("declares a parameter with type ")
           << getType() << " but parameter expression has type "
           << value.getType();
  return success();
}

void AliasDeclOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  Q::BROX::printParamDecl(printer, getParamDecl());
  // The value is written without its type, as the parser takes that from the declaration printed
  // before it. The verifier's rule that both types are equal is what makes this lossless.
  if (mlir::TypedAttr value = getValueAttr()) {
    printer << " = <";
    Q::BROX::printParamValue(printer, value);
    printer << '>';
  }
  printer.printOptionalAttrDict((*this)->getAttrDictionary().getValue(),
                                {getParamDeclAttrName(), getValueAttrName()});
}

ParseResult AliasDeclOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  if (Q::BROX::parseParamDecl(parser, props.paramDecl))
    return failure();
  // The `=` is optional, but once it is read a value in angle brackets must follow. The
  // declaration has to be parsed first, because its type is passed on for reading the value.
  if (succeeded(parser.parseOptionalEqual()) &&
      (parser.parseLess() ||
       Q::BROX::parseParamValue(parser, props.value,
                                props.paramDecl.getType()) ||
       parser.parseGreater()))
    return failure();
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  // The dictionary was read with the plain parser, so entries named like one of the operation's
  // own attributes are checked here for the right kind. The callback starts the diagnostic only
  // when a check fails, at the position where the dictionary began.
  return AliasDeclOp::verifyInherentAttrs(result.name, result.attributes, [&] {
    return parser.emitError(loc)
           << "'" << result.name.getStringRef() << "' op ";
  });
}
