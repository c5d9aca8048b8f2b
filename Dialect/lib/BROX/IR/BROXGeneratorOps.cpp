//===- BROXGeneratorOps.cpp - Generators ----------------------------------===//
//
// brox.generator, brox.extern.generator and brox.param.declare.region.
//
// The three share a declaration header: the input parameters in angle
// brackets and the signature the body sees, in which the parameters are
// referenced by name. The function-type generator is re-derived from that
// header when the text is read; what the header cannot show (argument and
// parameter lists, body constraints, extra metadata) makes the printer
// write the generator in the attribute dictionary, where the parser takes
// it back.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "BROXOpsSupport.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// The declaration header
//===----------------------------------------------------------------------===//

namespace {
/// What the header of a parametric declaration spells.
struct DeclHeader {
  // Read through getValue() with no null check once the header is parsed, so it must be set even
  // when the text has no angle brackets.
  ParamDeclArrayAttr inputs;
  // Parsed only so that the callers can refuse it: every parser that uses this header reports an
  // error when the list is not empty.
  ParamDeclArrayAttr outputs;
  // The signature as the body sees it, with parameters referenced by name. It is stored as
  // `functionType` and is also what the position-based generator is derived from.
  FunctionType functionType;
  // Runs parallel to the inputs of `functionType`. A FunctionType holds types alone, so the
  // conventions travel beside it.
  SmallVector<ArgConvention> conventions;
  FnEffects effects = FnEffects::none;
  /// The named arguments; empty when the signature lists bare types.
  SmallVector<OpAsmParser::Argument> arguments;
};
} // namespace

/// `<inputs>` and the signature.
static ParseResult parseDeclHeader(OpAsmParser &parser, DeclHeader &header) {
  // A ParseResult converts to true on failure, so the chain stops at the first part that does not
  // parse. The calls stand in the order of the text.
  return failure(
      parseOptionalParameterSpec(parser, header.inputs, header.outputs) ||
      parseDeclSignature(parser, "declaration", header.arguments,
                         header.conventions, header.functionType,
                         header.effects));
}

/// The export marker, the symbol name and the header of a generator
/// declaration, which takes no result parameters; `headerLoc` is where the
/// header starts.
template <typename PropertiesT>
static ParseResult
parseExportNameAndHeader(OpAsmParser &parser, PropertiesT &props,
                         llvm::SMLoc &headerLoc, DeclHeader &header) {
  // The export kind goes straight into the properties, while the name passes through a local that
  // is stored only after it has parsed.
  if (parseSymbolExport(parser, props.exportKind))
    return failure();
  StringAttr symName;
  if (parser.parseSymbolName(symName))
    return failure();
  props.sym_name = symName;

  // Taken before the header is consumed: the generator is derived much later, after the attribute
  // dictionary, and its errors should still point at the start of the header.
  headerLoc = parser.getCurrentLocation();
  if (parseDeclHeader(parser, header))
    return failure();
  // The parameter syntax is shared and can carry results, but a generator is derived from inputs
  // alone. Accepting a result list here would drop it without a word.
  if (!header.outputs.getValue().empty())
    return parser.emitError(parser.getCurrentLocation(),
                            "invalid result parameters");
  return success();
}

/// The conventions of the signature `functionType`, as `generator`'s body
/// records them; arguments beyond the body's are read.
static SmallVector<ArgConvention>
conventionsFor(FunctionType functionType, FuncTypeGeneratorType generator) {
  // Filling with `read` first makes the list exactly as long as the signature. With three inputs
  // and a body that records two conventions c0 and c1, the outcome is c0, c1, read; with four
  // recorded, the fourth is ignored.
  SmallVector<ArgConvention> conventions(functionType.getNumInputs(),
                                         ArgConvention::read);
  if (!generator)
    return conventions;
  ArrayRef<ArgConvention> recorded = generator.getBody().getArgConventions();
  // The bound is the shorter of the two lists, since the signature and the generator may disagree
  // in length until the verifier has compared them.
  for (unsigned i = 0, e = std::min(conventions.size(), recorded.size());
       i != e; ++i)
    conventions[i] = recorded[i];
  return conventions;
}

// Counterpart of parseDeclHeader. The types come from `functionType`, where parameters have names,
// and the conventions and effects come from the generator, because nothing else records them.
static void printDeclHeader(OpAsmPrinter &printer,
                            ArrayRef<ParamDeclAttr> inputs,
                            FunctionType functionType,
                            FuncTypeGeneratorType generator, Region *body) {
  // The result list is passed as empty, which is the only form the parsers accept.
  printOptionalParameterSpec(printer, inputs, {});
  SmallVector<ArgConvention> conventions =
      conventionsFor(functionType, generator);
  // The region is handed on so that the signature can name the entry arguments. The printers that
  // pass one then leave those arguments out when they print the region.
  printDeclSignature(
      printer, functionType, conventions,
      generator ? generator.getBody().getFnEffects() : FnEffects::none, body);
}

/// The generator the header re-derives, with the extra data of `full` (its
/// metadata, argument list and parameter list) when given; null when the
/// parts make no generator. Reports nothing.
static FuncTypeGeneratorType
deriveGenerator(ArrayRef<ParamDeclAttr> inputs, FunctionType functionType,
                ArrayRef<ArgConvention> conventions, FnEffects effects,
                FuncTypeGeneratorType full = {}) {
  // The context for the quiet check below is taken from `functionType`, so a null one has to leave
  // first.
  if (!functionType)
    return {};
  // These stay null unless `full` is given. The choice matters to callers: without `full` the
  // result is what the bare text yields, with it the extras are taken over and only the signature
  // is put to the test.
  Attribute metadata, argList, paramList;
  if (full) {
    FuncType body = full.getBody();
    metadata = body.getMetadata();
    // An empty argument list counts as absent and leaves `argList` null, whereas the metadata and
    // the parameter list are passed on as they are.
    if (PogListAttr list = body.getArgListAttrs();
        list && !list.getPogs().empty())
      argList = list;
    paramList = full.getParamListAttrs();
  }
  // The status of the quiet check is dropped because a null `derived`, written from inside the
  // lambda, already tells the caller that it failed.
  FuncTypeGeneratorType derived;
  (void)checkQuietly(functionType.getContext(), [&](auto emitError) {
    // Turns references by name into references by position. With a single input N, a signature
    // type that mentions N becomes one that mentions input 0, and N itself is no longer needed to
    // read it.
    derived = FuncTypeGeneratorType::remapToFuncTypeGenerator(
        inputs, functionType, conventions, effects, metadata, paramList,
        emitError, argList);
    return success(static_cast<bool>(derived));
  });
  return derived;
}

/// What the printed header of a declaration reads back as.
static FuncTypeGeneratorType derivedFromText(ArrayRef<ParamDeclAttr> inputs,
                                             FunctionType functionType,
                                             FuncTypeGeneratorType generator) {
  // A null result here differs from every real generator, so needsGeneratorInDictionary then asks
  // for the generator to be written out.
  if (!functionType || !generator)
    return {};
  // The generator is not passed as `full`, and must not be: its metadata and lists would then be
  // copied from itself, the comparison would succeed, and the printer would leave out data that
  // the header cannot show.
  return deriveGenerator(inputs, functionType,
                         conventionsFor(functionType, generator),
                         generator.getBody().getFnEffects());
}

/// Whether the function-type generator must be written in the attribute
/// dictionary for the text to keep it.
static bool needsGeneratorInDictionary(ArrayRef<ParamDeclAttr> inputs,
                                       FunctionType functionType,
                                       FuncTypeGeneratorType generator) {
  // Types are uniqued in the context, so this compares identity. A generator with metadata differs
  // from its metadata-free derivation and is written; one that holds only types, conventions and
  // effects compares equal and can be left out.
  return generator &&
         derivedFromText(inputs, functionType, generator) != generator;
}

/// The function-type generator of a parsed header: the one the attribute
/// dictionary gives, which must agree with the header, or else the one the
/// header re-derives. Null after a diagnostic.
static FuncTypeGeneratorType
generatorOfParsedHeader(OpAsmParser &parser, llvm::SMLoc loc, StringRef opName,
                        const DeclHeader &header, NamedAttrList &attributes) {
  // The header has to make a generator by itself even when the dictionary supplies one, because
  // the supplied one is checked against this result.
  FuncTypeGeneratorType derived =
      deriveGenerator(header.inputs.getValue(), header.functionType,
                      header.conventions, header.effects);
  if (!derived) {
    // Derive again, reporting the reason at the header.
    derived = FuncTypeGeneratorType::remapToFuncTypeGenerator(
        header.inputs.getValue(), header.functionType, header.conventions,
        header.effects, Attribute(), Attribute(),
        [&] { return parser.emitError(loc); });
    // Null at this point means the reason has been reported, so the callers return failure without
    // adding a message.
    if (!derived)
      return {};
  }
  // This lookup is why the parsers do not list `funcTypeGenerator` among the attributes refused in
  // the dictionary, although the header also stands for it.
  Attribute given = attributes.get("funcTypeGenerator");
  if (!given)
    return derived;
  auto typeAttr = dyn_cast<TypeAttr>(given);
  // An attribute that is no TypeAttr and a TypeAttr around some other type both end as null here,
  // and so share the diagnostic below.
  auto generator = typeAttr
                       ? dyn_cast<FuncTypeGeneratorType>(typeAttr.getValue())
                       : FuncTypeGeneratorType();
  if (!generator) {
    parser.emitError(loc) << "'" << opName
                          << "' op attribute 'funcTypeGenerator' failed to "
                             "satisfy constraint: type attribute of BROX "
                             "GeneratorType wrapping a FuncType";
    return {};
  }
  // The dictionary adds what the header cannot show; the header's part of
  // the generator must be the same.
  FuncType body = generator.getBody(), parsedBody = derived.getBody();
  // Only what the header spells is compared: parameter types, argument and result types,
  // conventions and effects. Differences in metadata, argument list or parameter list are the
  // reason for having the dictionary entry and pass. Both sides refer to parameters by position,
  // so their names play no part.
  if (generator.getInputParamTypes() != derived.getInputParamTypes() ||
      body.getValues() != parsedBody.getValues() ||
      body.getArgConventions() != parsedBody.getArgConventions() ||
      body.getFnEffects() != parsedBody.getFnEffects()) {
    parser.emitError(loc)
        << "the 'funcTypeGenerator' of the attribute dictionary does not "
           "match the declared signature; write the signature of the "
           "generator it holds";
    return {};
  }
  // The caller stores the returned generator as a property, so the dictionary entry is removed to
  // keep the op from receiving the same attribute by two routes.
  attributes.erase("funcTypeGenerator");
  return generator;
}

/// Records the parsed header in a generator declaration's properties, with
/// the generator `generatorOfParsedHeader` settles on.
template <typename PropertiesT>
static ParseResult
setHeaderProperties(OpAsmParser &parser, llvm::SMLoc headerLoc,
                    StringRef opName, const DeclHeader &header,
                    NamedAttrList &attributes, PropertiesT &props) {
  // Has to run after the attribute dictionary is parsed, since an entry there can replace the
  // derived generator and is taken out of `attributes`. The properties below are written only once
  // the generator is settled.
  FuncTypeGeneratorType generator =
      generatorOfParsedHeader(parser, headerLoc, opName, header, attributes);
  if (!generator)
    return failure();
  props.funcTypeGenerator = TypeAttr::get(generator);
  // Kept as written, with parameters by name, beside a generator that uses positions. The two
  // describe one signature, and verifyHeaderMatchesGenerator holds them together.
  props.functionType = TypeAttr::get(header.functionType);
  props.inputParams = header.inputs;
  return success();
}

/// The first by-name parameter reference outside sugar in `generator`, or
/// null: a self-contained generator refers to its inputs by position.
static ParamDeclRefAttr findByNameReference(FuncTypeGeneratorType generator) {
  // Stays null when the walk runs to its end without meeting a reference.
  ParamDeclRefAttr found;
  AttrTypeWalker walker;
  walker.addWalk([&](Attribute attr) -> WalkResult {
    // Skipping keeps the walk out of everything below the sugar, so names used there are allowed.
    // This depends on the pre-order walk: in post-order the nested references would have been
    // visited before this point.
    if (isa<SugarAttr>(attr))
      return WalkResult::skip();
    if (auto ref = dyn_cast<ParamDeclRefAttr>(attr)) {
      found = ref;
      // One reference is enough for the diagnostic, so the rest of the generator is not visited.
      return WalkResult::interrupt();
    }
    return WalkResult::advance();
  });
  (void)walker.walk<WalkOrder::PreOrder>(generator);
  return found;
}

static LogicalResult verifySelfContained(Operation *op,
                                         FuncTypeGeneratorType generator) {
  if (ParamDeclRefAttr ref = findByNameReference(generator))
    return op->emitOpError("funcTypeGenerator is not self-contained: it "
                           "references parameter '")
           << ref.getName().getValue() << "' by name instead of by index";
  return success();
}

static LogicalResult verifyArgMetadataSize(Operation *op, ArrayAttr metadata,
                                           FunctionType functionType) {
  // No list and an empty list both mean that no argument has metadata. Any other list needs one
  // entry per argument: two entries for three arguments fail, and the message says it got 2.
  if (metadata && !metadata.empty() &&
      metadata.size() != functionType.getNumInputs())
    return op->emitOpError("LLVMArgMetadataArray size does not equal number "
                           "of arguments, got ")
           << metadata.size();
  return success();
}

/// The parameter list and the signature inside the generator agree with
/// the declared inputs and the signature the body sees.
static LogicalResult
verifyHeaderMatchesGenerator(Operation *op, ArrayRef<ParamDeclAttr> inputs,
                             FunctionType functionType,
                             FuncTypeGeneratorType generator) {
  // Counts are compared first to give a plain message. One declared parameter against a generator
  // that takes two would otherwise surface as a signature mismatch, which is harder to read.
  size_t generatorInputs = generator.getInputParamTypes().size();
  if (inputs.size() != generatorInputs)
    return op->emitOpError("declares ")
           << inputs.size() << " input parameters but its 'funcTypeGenerator' "
           << "takes " << generatorInputs
           << "; declare one parameter per generator input";
  FuncType body = generator.getBody();
  // Unlike the printer's test, this passes the generator as `full`. Its metadata, lists,
  // conventions and effects go into the derivation, so what is really tested is whether the
  // declared inputs and `functionType` rebuild the generator's types.
  FuncTypeGeneratorType derived = deriveGenerator(
      inputs, functionType, conventionsFor(functionType, generator),
      body.getFnEffects(), generator);
  // A null `derived` also differs from the generator, so parts that make no generator at all are
  // reported by this message too.
  if (derived != generator)
    return op->emitOpError("'functionType' ")
           << functionType
           << " does not match the signature of 'funcTypeGenerator' "
           << generator
           << " over its input parameters; give the body the generator's "
              "signature with the parameters referenced by name";
  return success();
}

/// Whether the custom form can show the op: one that skipped verification
/// may lack what the header is made of, and then prints generically.
static bool hasPrintableHeader(TypeAttr generator, TypeAttr functionType,
                               ParamDeclArrayAttr inputs) {
  // Takes the raw attributes and tests each for null before looking at the type it wraps. The
  // typed getters that the printers use afterwards rely on these tests.
  return generator && isa<FuncTypeGeneratorType>(generator.getValue()) &&
         functionType && isa<FunctionType>(functionType.getValue()) && inputs;
}

//===----------------------------------------------------------------------===//
// GeneratorOp
//===----------------------------------------------------------------------===//

void GeneratorOp::build(
    OpBuilder &builder, OperationState &state, StringRef symName,
    StringAttr sourceName, FuncTypeGeneratorType funcTypeGenerator,
    FunctionType functionType, ArrayRef<ParamDeclAttr> inputParams,
    ArrayRef<TypedAttr> decorators, InlineLevel inlineLevel,
    ExportKind exportKind, bool external, TypedAttr inlinedForm,
    LinkageNameAttr linkageName, ArrayAttr LLVMMetadataArray,
    ArrayAttr LLVMArgMetadataArray, PogListAttr sourceParamList,
    TypedAttr sourceFuncTypeGenerator) {
  MLIRContext *context = builder.getContext();
  // Wraps the plain values as attributes and forwards to the overload that fills the properties. A
  // flag is expressed by presence: `external` becomes a unit attribute when true and a null one
  // when false.
  build(builder, state, builder.getStringAttr(symName), sourceName,
        TypeAttr::get(funcTypeGenerator), TypeAttr::get(functionType),
        ParamDeclArrayAttr::get(context, inputParams),
        DecoratorsAttr::get(context, decorators),
        InlineLevelAttr::get(context, inlineLevel),
        ExportKindAttr::get(context, exportKind),
        external ? builder.getUnitAttr() : UnitAttr(), inlinedForm, linkageName,
        LLVMMetadataArray, LLVMArgMetadataArray, sourceParamList,
        sourceFuncTypeGenerator);
}

void GeneratorOp::build(OpBuilder &builder, OperationState &state,
                        StringAttr symName,
                        FuncTypeGeneratorType funcTypeGenerator) {
  // With an input, the generator's body refers to it by position, while `functionType` needs it by
  // name, and this overload is given no names. Without inputs the two signatures are the same, so
  // the body's own values can serve as `functionType`.
  assert(funcTypeGenerator.getInputParamTypes().empty() &&
         "a generator with inputs needs its declarations and the signature "
         "its body sees");
  // The metadata lists are empty arrays and not null because the printer calls empty() on them to
  // decide whether to leave them out.
  build(builder, state, symName.getValue(), builder.getStringAttr(""),
        funcTypeGenerator, funcTypeGenerator.getBody().getValues(),
        /*inputParams=*/{}, /*decorators=*/{}, InlineLevel::Default,
        ExportKind::not_exported, /*external=*/false, TypedAttr(),
        LinkageNameAttr(), builder.getArrayAttr({}), builder.getArrayAttr({}),
        PogListAttr(), TypedAttr());
}

void GeneratorOp::build(
    OpBuilder &builder, OperationState &state, StringAttr symName,
    StringAttr sourceName, TypeAttr funcTypeGenerator, TypeAttr functionType,
    ParamDeclArrayAttr inputParams, DecoratorsAttr decorators,
    InlineLevelAttr inlineLevel, ExportKindAttr exportKind, UnitAttr external,
    TypedAttr inlinedForm, LinkageNameAttr linkageName,
    ArrayAttr LLVMMetadataArray, ArrayAttr LLVMArgMetadataArray,
    PogListAttr sourceParamList, TypedAttr sourceFuncTypeGenerator) {
  // The other build overloads end here. The attributes are stored as given, with no check that the
  // generator, `functionType` and `inputParams` agree; that is left to verify().
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = symName;
  props.sourceName = sourceName;
  props.funcTypeGenerator = funcTypeGenerator;
  props.functionType = functionType;
  props.inputParams = inputParams;
  props.decorators = decorators;
  props.inlineLevel = inlineLevel;
  props.exportKind = exportKind;
  props.external = external;
  props.inlinedForm = inlinedForm;
  props.linkageName = linkageName;
  props.LLVMMetadataArray = LLVMMetadataArray;
  props.LLVMArgMetadataArray = LLVMArgMetadataArray;
  props.sourceParamList = sourceParamList;
  props.sourceFuncTypeGenerator = sourceFuncTypeGenerator;
  // The region is added without a block. A caller that wants a body adds an entry block whose
  // arguments match `functionType`, as verifyBody compares the two.
  state.addRegion();
}

GeneratorOp GeneratorOp::create(
    OpBuilder &builder, Location location, StringAttr symName,
    StringAttr sourceName, FuncTypeGeneratorType funcTypeGenerator,
    FunctionType functionType, ArrayRef<ParamDeclAttr> inputParams,
    InlineLevel inlineLevel, TypedAttr inlinedForm, LinkageNameAttr linkageName,
    ArrayAttr LLVMMetadataArray, ArrayAttr LLVMArgMetadataArray) {
  // Callers may pass null for either metadata list. Both become empty arrays, so that later code
  // can ask for their size without a null check.
  if (!LLVMMetadataArray)
    LLVMMetadataArray = builder.getArrayAttr({});
  if (!LLVMArgMetadataArray)
    LLVMArgMetadataArray = builder.getArrayAttr({});
  // Decorators, export and the external flag are fixed here to none, not exported and false. A
  // generator that needs other values has to be made through a build overload that takes them.
  return create(builder, location, symName.getValue(), sourceName,
                funcTypeGenerator, functionType, inputParams,
                /*decorators=*/ArrayRef<TypedAttr>(), inlineLevel,
                ExportKind::not_exported, /*external=*/false, inlinedForm,
                linkageName, LLVMMetadataArray, LLVMArgMetadataArray,
                PogListAttr(), TypedAttr());
}

LogicalResult GeneratorOp::verifyBody() {
  // An external generator's body is not held to the signature.
  if (getExternal())
    return success();
  // The entry block is held to `functionType` and not to the generator's body, because block
  // argument types inside the body refer to parameters by name.
  return BROX::detail::verifyEntryBlockMatches(*this, getBodyRegion(),
                                               getFunctionType());
}

LogicalResult GeneratorOp::verify() {
  // The by-name check comes before the header comparison. A derived generator uses positions, so a
  // stray name would otherwise show up only as a general mismatch, without saying which parameter
  // is at fault.
  if (failed(verifyArgMetadataSize(*this, getLLVMArgMetadataArrayAttr(),
                                   getFunctionType())) ||
      failed(verifySelfContained(*this, getFuncTypeGenerator())))
    return failure();
  return verifyHeaderMatchesGenerator(
      *this, getInputParams(), getFunctionType(), getFuncTypeGenerator());
}

ParseResult GeneratorOp::parse(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  Properties &props = result.getOrAddProperties<Properties>();
  llvm::SMLoc headerLoc;
  DeclHeader header;
  // The properties are filled in steps, in the order of the text: export kind and name here, then
  // inline level and decorators, and the generator last, once the dictionary has been read.
  if (parseExportNameAndHeader(parser, props, headerLoc, header))
    return failure();

  IntegerAttr level;
  DecoratorsAttr decorators;
  if (parseOptionalInline(parser, level) ||
      parseOptionalDecorators(parser, decorators))
    return failure();
  // parseOptionalInline yields a plain integer attribute, while the property is an
  // InlineLevelAttr, so the number is cast and wrapped again.
  props.inlineLevel = InlineLevelAttr::get(
      context, static_cast<InlineLevel>(level.getValue().getZExtValue()));
  props.decorators = decorators;

  llvm::SMLoc dictLoc = parser.getCurrentLocation();
  // The dictionary needs its keyword here, since a bare opening brace at this place would begin
  // the body. The names listed are those the header has already given; a second value for one of
  // them is an error.
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes) ||
      detail::rejectAttrsGivenTwice(parser, dictLoc, result.attributes,
                                    {"exportKind", "sym_name", "functionType",
                                     "inputParams", "inlineLevel",
                                     "decorators"}))
    return failure();
  if (setHeaderProperties(parser, headerLoc, getOperationName(), header,
                          result.attributes, props))
    return failure();

  // The arguments named in the signature become those of the entry block. Shadowing lets them
  // reuse names from the surrounding text, which MLIR permits only for regions isolated from
  // above.
  return parser.parseRegion(*result.addRegion(), header.arguments,
                            /*enableNameShadowing=*/true);
}

/// Adds to `elided` what a generator with a body leaves out of its
/// dictionary: a generator the header re-derives, and empty metadata lists.
template <typename OpT>
static void elideDerivedAndEmptyAttrs(OpT op,
                                      SmallVectorImpl<StringRef> &elided) {
  // Shared by the printers of the two ops that have a body. The generator is left out only when
  // the printed header alone derives the identical one.
  if (!needsGeneratorInDictionary(op.getInputParams(), op.getFunctionType(),
                                  op.getFuncTypeGenerator()))
    elided.push_back("funcTypeGenerator");
  if (op.getLLVMMetadataArray().empty())
    elided.push_back("LLVMMetadataArray");
  if (op.getLLVMArgMetadataArray().empty())
    elided.push_back("LLVMArgMetadataArray");
}

void GeneratorOp::print(OpAsmPrinter &printer) {
  // The generic form needs none of the header parts. The op name has already been written when a
  // custom printer runs, so it is not printed again.
  if (!hasPrintableHeader(getFuncTypeGeneratorAttr(), getFunctionTypeAttr(),
                          getInputParamsAttr()) ||
      !getSymNameAttr() || !getDecoratorsAttr())
    return printer.printGenericOp(*this, /*printOpName=*/false);
  printSymbolExport(printer, getExportKindAttr());
  printer << ' ';
  printer.printSymbolName(getSymName());
  printDeclHeader(printer, getInputParams(), getFunctionType(),
                  getFuncTypeGenerator(), &getBodyRegion());
  printOptionalInline(printer, getInlineLevelAttr());
  printOptionalDecorators(printer, getDecoratorsAttr());

  // Must hold the same names as the list the parser refuses in the dictionary. A name missing here
  // would be printed twice, and the parser would then reject the text.
  SmallVector<StringRef, 10> elided = {"exportKind",   "sym_name",
                                       "functionType", "inputParams",
                                       "inlineLevel",  "decorators"};
  elideDerivedAndEmptyAttrs(*this, elided);
  printer.printOptionalAttrDictWithKeyword((*this)->getAttrs(), elided);
  printer << ' ';
  // The signature has already introduced the entry arguments, so printing them again on the block
  // would define each name twice.
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true,
                      /*printEmptyBlock=*/false);
}

//===----------------------------------------------------------------------===//
// ExternGeneratorOp
//===----------------------------------------------------------------------===//

LogicalResult ExternGeneratorOp::verifyBody() {
  // The region constraint keeps the body empty; a block would be compared
  // as for a generator.
  return BROX::detail::verifyEntryBlockMatches(*this, getBody(),
                                               getFunctionType());
}

LogicalResult ExternGeneratorOp::verify() {
  // The header shows the signature the parameters are referenced in by
  // name; the generator must be the same signature over its inputs.
  if (failed(verifySelfContained(*this, getFuncTypeGenerator())))
    return failure();
  return verifyHeaderMatchesGenerator(
      *this, getInputParams(), getFunctionType(), getFuncTypeGenerator());
}

ParseResult ExternGeneratorOp::parse(OpAsmParser &parser,
                                     OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  llvm::SMLoc headerLoc;
  DeclHeader header;
  if (parseExportNameAndHeader(parser, props, headerLoc, header))
    return failure();

  llvm::SMLoc dictLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes) ||
      detail::rejectAttrsGivenTwice(
          parser, dictLoc, result.attributes,
          {"exportKind", "sym_name", "functionType", "inputParams"}))
    return failure();
  // Runs before setHeaderProperties, while `funcTypeGenerator` is still in the dictionary, so an
  // entry of the wrong kind is caught before anything is stored from it.
  if (failed(verifyInherentAttrs(
          result.name, result.attributes, [&]() -> InFlightDiagnostic {
            return parser.emitError(dictLoc)
                   << "'" << getOperationName() << "' op ";
          })))
    return failure();
  if (setHeaderProperties(parser, headerLoc, getOperationName(), header,
                          result.attributes, props))
    return failure();

  // The argument names, when written, name nothing: the body is empty.
  Region *body = result.addRegion();
  // No value means that no region was written, which is fine. A value that holds a failure means a
  // region was started and is malformed. Either way the op already owns its one region, which
  // stays empty if none was given.
  OptionalParseResult region = parser.parseOptionalRegion(*body);
  if (region.has_value() && failed(*region))
    return failure();
  return success();
}

void ExternGeneratorOp::print(OpAsmPrinter &printer) {
  if (!hasPrintableHeader(getFuncTypeGeneratorAttr(), getFunctionTypeAttr(),
                          getInputParamsAttr()) ||
      !getSymNameAttr())
    return printer.printGenericOp(*this, /*printOpName=*/false);
  printSymbolExport(printer, getExportKindAttr());
  printer << ' ';
  printer.printSymbolName(getSymName());
  // With no region passed, the signature has no entry block to take argument names from.
  printDeclHeader(printer, getInputParams(), getFunctionType(),
                  getFuncTypeGenerator(), /*body=*/nullptr);
  SmallVector<StringRef, 5> elided = {"exportKind", "sym_name", "functionType",
                                      "inputParams"};
  // The same test as in elideDerivedAndEmptyAttrs, repeated here because that helper also reads
  // metadata lists, which this op's printer does not deal with.
  if (!needsGeneratorInDictionary(getInputParams(), getFunctionType(),
                                  getFuncTypeGenerator()))
    elided.push_back("funcTypeGenerator");
  printer.printOptionalAttrDictWithKeyword((*this)->getAttrs(), elided);
  // An empty body is not printed at all, and the parser's optional region reads that back as
  // empty.
  if (getBody().empty())
    return;
  printer << ' ';
  // Entry arguments are printed on the block in this case, unlike for brox.generator, because the
  // signature above was printed without the region.
  printer.printRegion(getBody(), /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true,
                      /*printEmptyBlock=*/false);
}

//===----------------------------------------------------------------------===//
// ParamDeclareRegionOp
//===----------------------------------------------------------------------===//

void ParamDeclareRegionOp::build(
    OpBuilder &builder, OperationState &state, ParamDeclAttr paramDecl,
    StringRef sourceName, FuncTypeGeneratorType funcTypeGenerator,
    FunctionType functionType, ArrayRef<ParamDeclAttr> inputParams,
    InlineLevel inlineLevel, LinkageNameAttr linkageName,
    ArrayAttr LLVMMetadataArray, ArrayAttr LLVMArgMetadataArray,
    bool isolated) {
  MLIRContext *context = builder.getContext();
  // The type of `paramDecl` has to be the same generator as `funcTypeGenerator`. Nothing here
  // enforces that; verify() does.
  Properties &props = state.getOrAddProperties<Properties>();
  props.paramDecl = paramDecl;
  props.sourceName = builder.getStringAttr(sourceName);
  props.funcTypeGenerator = TypeAttr::get(funcTypeGenerator);
  props.functionType = TypeAttr::get(functionType);
  props.inputParams = ParamDeclArrayAttr::get(context, inputParams);
  props.inlineLevel = InlineLevelAttr::get(context, inlineLevel);
  props.linkageName = linkageName;
  props.LLVMMetadataArray = LLVMMetadataArray;
  props.LLVMArgMetadataArray = LLVMArgMetadataArray;
  props.isolated = isolated ? builder.getUnitAttr() : UnitAttr();
  state.addRegion();
}

bool ParamDeclareRegionOp::isIsolatedFromAbove(unsigned regionNum) {
  assert(regionNum == 0 && "regionNum == 0");
  (void)regionNum;
  // Isolation is a property of the single op and not of its kind, so two ops of this kind can give
  // different answers.
  return getIsolated();
}

void ParamDeclareRegionOp::notifyKnownIsolatedFromAbove(unsigned regionNum) {
  assert(regionNum == 0 && "regionNum == 0");
  (void)regionNum;
  // Records the finding on the op, so that isIsolatedFromAbove answers true from then on.
  setIsolated(true);
}

void ParamDeclareRegionOp::walkDeclarations(
    function_ref<void(ParamDeclAttr)> fn) {
  // Reports just the parameter the op declares. The `inputParams` of the body's signature are not
  // passed to `fn`.
  fn(getParamDecl());
}

void ParamDeclareRegionOp::walkDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefValue &)> fn) {
  // The parameter's value is the body region itself, handed over as a pointer and not as an
  // attribute. `definition` is a local, so `fn` must copy what it wants to keep after the call;
  // the region it points to belongs to the op.
  ParamDefValue definition;
  definition.regions.push_back(&getBodyRegion());
  fn(getParamDecl(), definition);
}

void ParamDeclareRegionOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  // One entry, matching the one declaration that walkDeclarations reports. The whole declaration
  // is replaced, type included, so the new one must still carry the type of `funcTypeGenerator` to
  // pass verify().
  assert(decls.size() == 1 && "decls.size() == 1");
  setParamDeclAttr(decls.front());
}

// The uses on and inside the op belong to the analysis of its own body.
void ParamDeclareRegionOp::collectParameterUses(function_ref<void(Attribute)>,
                                                function_ref<void(Type)>) {}

LogicalResult ParamDeclareRegionOp::verifyBody() {
  // There is no exemption for external bodies as in brox.generator.
  return BROX::detail::verifyEntryBlockMatches(*this, getBodyRegion(),
                                               getFunctionType());
}

LogicalResult ParamDeclareRegionOp::verify() {
  if (failed(verifyArgMetadataSize(*this, getLLVMArgMetadataArrayAttr(),
                                   getFunctionType())))
    return failure();
  // The declared parameter's value is the function of the body, so its
  // type is the body's generator.
  Type declared = getParamDecl().getType();
  // Types are uniqued, so this is an identity test: a generator that differs only in its metadata
  // is already another type.
  if (declared != getFuncTypeGenerator())
    return emitOpError("declares parameter '")
           << getParamDecl().getName().getValue() << "' of type " << declared
           << " but its 'funcTypeGenerator' is " << getFuncTypeGenerator()
           << "; declare the parameter with the generator's type";
  return verifyHeaderMatchesGenerator(
      *this, getInputParams(), getFunctionType(), getFuncTypeGenerator());
}

ParseResult ParamDeclareRegionOp::parse(OpAsmParser &parser,
                                        OperationState &result) {
  MLIRContext *context = parser.getContext();
  Properties &props = result.getOrAddProperties<Properties>();
  StringAttr name;
  if (parseParamName(parser, name))
    return failure();
  // The source name defaults to the parameter name. The form `a = ...` gives both as a, while
  // `a[b] = ...` declares a with source name b.
  StringAttr sourceName = name;
  if (succeeded(parser.parseOptionalLSquare())) {
    std::string text;
    // A string is accepted as well as a keyword, so that a source name that is no valid keyword
    // can be written in quotes.
    if (parser.parseKeywordOrString(&text) || parser.parseRSquare())
      return failure();
    sourceName = StringAttr::get(context, text);
  }
  if (parser.parseEqual())
    return failure();

  llvm::SMLoc headerLoc = parser.getCurrentLocation();
  DeclHeader header;
  if (parseDeclHeader(parser, header))
    return failure();
  IntegerAttr level;
  if (parseOptionalInline(parser, level))
    return failure();
  Region *body = result.addRegion();
  // Shadowing is off because this op is isolated only when its flag says so. A body that can see
  // outer values must not reuse their names for its arguments.
  if (parser.parseRegion(*body, header.arguments,
                         /*enableNameShadowing=*/false))
    return failure();
  if (!header.outputs.getValue().empty())
    return parser.emitError(parser.getCurrentLocation(),
                            "invalid result parameters");

  llvm::SMLoc dictLoc = parser.getCurrentLocation();
  // The dictionary follows the body here, so no keyword is needed to tell its brace from the one
  // that opens the region.
  if (parser.parseOptionalAttrDict(result.attributes) ||
      detail::rejectAttrsGivenTwice(parser, dictLoc, result.attributes,
                                    {"paramDecl", "sourceName", "inputParams",
                                     "functionType", "inlineLevel"}))
    return failure();
  if (failed(verifyInherentAttrs(
          result.name, result.attributes, [&]() -> InFlightDiagnostic {
            return parser.emitError(dictLoc)
                   << "'" << getOperationName() << "' op ";
          })))
    return failure();
  // Settled only now, after the body, because the dictionary that may hold the full generator
  // comes last in the text. `headerLoc` still sends the errors back to the header.
  FuncTypeGeneratorType generator = generatorOfParsedHeader(
      parser, headerLoc, getOperationName(), header, result.attributes);
  if (!generator)
    return failure();
  // The declaration is built from the generator that was chosen, which may be the one from the
  // dictionary. Its type therefore equals `funcTypeGenerator`, as verify() demands. With the
  // merely derived type, a generator carrying metadata would fail that check.
  props.paramDecl = ParamDeclAttr::get(name, generator);
  props.sourceName = sourceName;
  props.funcTypeGenerator = TypeAttr::get(generator);
  props.functionType = TypeAttr::get(header.functionType);
  props.inputParams = header.inputs;
  props.inlineLevel = InlineLevelAttr::get(
      context, static_cast<InlineLevel>(level.getValue().getZExtValue()));
  return success();
}

void ParamDeclareRegionOp::print(OpAsmPrinter &printer) {
  // The declaration and the source name are tested as well, because the lines below read both
  // before they reach the shared header.
  if (!hasPrintableHeader(getFuncTypeGeneratorAttr(), getFunctionTypeAttr(),
                          getInputParamsAttr()) ||
      !getParamDeclAttr() || !getSourceNameAttr())
    return printer.printGenericOp(*this, /*printOpName=*/false);
  StringAttr name = getParamDecl().getName();
  printer << ' ';
  printParamName(printer, name, /*meta=*/false);
  // String attributes are uniqued, so comparing them compares the text. Equal names print no
  // brackets, and the parser's default restores the source name.
  if (getSourceNameAttr() != name) {
    printer << '[';
    printer.printKeywordOrString(getSourceName());
    printer << ']';
  }
  printer << " = ";
  printDeclHeader(printer, getInputParams(), getFunctionType(),
                  getFuncTypeGenerator(), &getBodyRegion());
  printOptionalInline(printer, getInlineLevelAttr());
  printer << ' ';
  // The region goes before the dictionary, in the order parse() expects. The entry arguments are
  // left out because the header has named them.
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);

  // The same five names that parse() refuses in the dictionary; the two lists have to change
  // together.
  SmallVector<StringRef, 8> elided = {"paramDecl", "sourceName", "inputParams",
                                      "functionType", "inlineLevel"};
  elideDerivedAndEmptyAttrs(*this, elided);
  printer.printOptionalAttrDict((*this)->getAttrs(), elided);
}
