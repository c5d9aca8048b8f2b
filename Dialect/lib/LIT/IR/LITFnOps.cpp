//===- LITFnOps.cpp - The function operations of lit ----------------------===//
//
// `lit.fn`: its builder, accessors, interface answers, checks and text with
// the signature syntax; `lit.end_fn`: where it may stand.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"
#include "LITOpsSyntax.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParseSupport.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q::BROX::LIT;
using Q::BROX::ArgConvention;
using Q::BROX::ExportKind;
using Q::BROX::ExportKindAttr;
using Q::BROX::FnEffects;
using Q::BROX::FuncType;
using Q::BROX::FuncTypeGeneratorType;
using Q::BROX::InlineLevel;
using Q::BROX::ParamDeclArrayAttr;
using Q::BROX::ParamDeclAttr;
using Q::BROX::PassingKind;
using Q::BROX::PogListAttr;
using Q::BROX::VariadicKind;

//===----------------------------------------------------------------------===//
// Builder and accessors
//===----------------------------------------------------------------------===//

void FnOp::build(OpBuilder &builder, OperationState &state, StringAttr symName,
                 StringAttr sourceName, FuncTypeGeneratorType generator) {
  MLIRContext *context = builder.getContext();
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = symName;
  props.sourceName = sourceName;
  props.funcTypeGenerator = TypeAttr::get(generator);
  // Taken from the generator's own body, so both signature properties start out in agreement.
  props.functionType = TypeAttr::get(generator.getBody().getValues());
  // Starts empty, yet verify wants one declaration per input parameter and per implicit origin of
  // the generator. A generator with any of these needs `params` set after the build.
  props.params = ParamDeclArrayAttr::get(context, {});
  props.decorators = Q::BROX::DecoratorsAttr::get(context, {});
  props.implicitConversion =
      ImplicitConversionKindAttr::get(context, ImplicitConversionKind::none);
  props.exportKind = ExportKindAttr::get(context, ExportKind::not_exported);
  props.inlineLevel =
      builder.getI32IntegerAttr(static_cast<int32_t>(InlineLevel::Default));
  props.specialFnKind = builder.getI8IntegerAttr(0);
  props.LLVMMetadataArray = builder.getArrayAttr({});
  props.LLVMArgMetadataArray = builder.getArrayAttr({});
  // The entry block has no arguments. For a function with inputs the caller adds them, with the
  // types of functionType in order, or verifyBody rejects the body.
  state.addRegion()->emplaceBlock();
}

SpecialFunctionKind FnOp::getSpecialFunctionKind() {
  // The property is a raw byte that can be read before verify has bounded it, so a value at or
  // past the end of the enumeration is mapped to kNormal and never cast.
  uint8_t kind = getSpecialFnKind();
  return kind < kNumSpecialFunctionKinds
             ? static_cast<SpecialFunctionKind>(kind)
             : SpecialFunctionKind::kNormal;
}

const SpecialFunctionInfo &FnOp::getSpecialFunctionInfo() {
  return SpecialFunctionInfo::get(getSpecialFunctionKind());
}

void FnOp::setSpecialFnKind(std::optional<uint8_t> kind) {
  // An absent kind clears the property. The signed cast keeps the eight bits: 200 becomes -56,
  // which has the same bits when taken as uint8_t again.
  getProperties().specialFnKind =
      kind ? Builder(getContext()).getI8IntegerAttr(static_cast<int8_t>(*kind))
           : IntegerAttr();
}

Q::DebugInfo::DIScopeAttr FnOp::getLocScope() {
  auto fused = dyn_cast<FusedLoc>(getLoc());
  return fused ? dyn_cast_if_present<Q::DebugInfo::DISubprogramAttr>(
                     fused.getMetadata())
               : Q::DebugInfo::DIScopeAttr();
}

void FnOp::getAsmBlockArgumentNames(Region &region,
                                    OpAsmSetValueNameFn setName) {
  // Names are only hints for the printer, so each missing piece leads to a quiet return; printing
  // may meet an operation that has not passed verify.
  if (region.empty() || !getFuncTypeGeneratorAttr())
    return;
  auto generator =
      dyn_cast<FnTypeGeneratorType>(getFuncTypeGeneratorAttr().getValue());
  PogListAttr list =
      generator ? generator.getBody().getArgListAttrs() : nullptr;
  if (!list)
    return;
  Block &entry = region.front();
  for (auto [i, arg] : llvm::enumerate(entry.getArguments())) {
    if (i >= list.getPogs().size())
      break;
    StringAttr name = list.getName(i);
    if (name && !name.getValue().empty())
      setName(arg, name.getValue());
  }
}

void FnOp::walkDeclarations(llvm::function_ref<void(ParamDeclAttr)> fn) {
  if (ParamDeclAttr decl = getParamDeclAttr())
    fn(decl);
}

void FnOp::walkDefinitions(
    llvm::function_ref<void(ParamDeclAttr, const Q::BROX::ParamDefValue &)>
        fn) {
  ParamDeclAttr decl = getParamDeclAttr();
  if (!decl)
    return;
  Q::BROX::ParamDefValue definition;
  definition.regions.push_back(&getBodyRegion());
  fn(decl, definition);
}

void FnOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  // The count must match what walkDeclarations reports: no declaration without paramDecl, one with
  // it. A mismatch is an error in the caller and ends the process.
  if (!getParamDeclAttr()) {
    if (!decls.empty())
      llvm::report_fatal_error("lit.fn without paramDecl renames nothing");
    return;
  }
  if (decls.size() != 1)
    llvm::report_fatal_error("lit.fn renames exactly its paramDecl");
  setParamDeclAttr(decls.front());
}

//===----------------------------------------------------------------------===//
// Verification
//===----------------------------------------------------------------------===//

LogicalResult FnOp::verifyBody() {
  if (getExternal())
    return success();
  Region &body = getBodyRegion();
  if (body.empty())
    return success();
  ArrayRef<Type> inputs = getFunctionType().getInputs();
  Block &entry = body.front();
  if (entry.getNumArguments() != inputs.size())
    return emitOpError("entry block must have ")
           << inputs.size() << " arguments to match function signature";
  for (auto [i, input] : llvm::enumerate(inputs)) {
    Type argType = entry.getArgument(i).getType();
    if (argType != input)
      return emitOpError("type of entry block argument #")
             << i << '(' << argType
             << ") must match the type of the corresponding argument in "
             << "function signature(" << input << ')';
  }
  return success();
}

LogicalResult FnOp::verify() {
  if (getLLVMMetadataArray().size() % 2 != 0)
    return emitOpError("expected an even number elements in LLVMMetadataArray");
  FunctionType functionType = getFunctionType();
  size_t argMetadata = getLLVMArgMetadataArray().size();
  if (argMetadata != 0 && argMetadata != functionType.getNumInputs())
    return emitOpError("LLVMArgMetadataArray size does not equal number of "
                       "arguments, got ")
           << argMetadata;
  FnTypeGeneratorType generator = getFuncTypeGenerator();
  FuncType body = generator.getBody();
  PogListAttr list = body.getArgListAttrs();
  // A missing list counts as zero labels, which passes only for a function without inputs.
  size_t labels = list ? list.getPogs().size() : 0;
  if (labels != functionType.getNumInputs())
    return emitOpError("incorrect number of value parameter labels");
  ArrayRef<ParamDeclAttr> params = getParams();
  size_t numInputs = generator.getInputParamTypes().size();
  uint64_t numOrigins = body.getNumImplicitOriginDecls();
  // With two input parameters and one implicit origin, params must hold three entries. The order
  // matters too: inputs come first, origins last, and the loop below and the printer both split
  // the array at numInputs.
  if (params.size() != numInputs + numOrigins)
    return emitOpError("incorrect number of input params: have ")
           << params.size() << ", but expected " << numOrigins
           << " implicit origins and " << numInputs << " input params";
  // The printer and the special-method table rely on what follows.
  for (auto [i, decl] : llvm::enumerate(params.drop_front(numInputs))) {
    auto origin = dyn_cast<OriginType>(decl.getType());
    // An origin type whose mutability is known neither as true nor as false is refused, because
    // the text has only `mut` and `imm` to write for it.
    if (!origin ||
        !(origin.isMutableKnown(true) || origin.isMutableKnown(false)))
      return emitOpError("implicit origin parameter ")
             << decl.getName()
             << " must have an origin type of known mutability, but has "
             << decl.getType();
  }
  // getSpecialFunctionKind turns an out-of-range value into kNormal, so the raw property is tested
  // here.
  if (getSpecialFnKind() >= kNumSpecialFunctionKinds)
    return emitOpError("'specialFnKind' is ")
           << unsigned(getSpecialFnKind()) << ", but the special-method kinds "
           << "end at " << (kNumSpecialFunctionKinds - 1);
  if (getSymNameAttr() && getParamDeclAttr())
    return emitOpError("is named by 'sym_name' and by 'paramDecl'; give it "
                       "only one of them");
  return success();
}

LogicalResult EndFnOp::verify() {
  // Looks through all enclosing operations, not just the direct parent, so the operation may stand
  // in a region nested within the function.
  if (!(*this)->getParentOfType<Q::BROX::FunctionLike>())
    return emitOpError("expected to be nested inside a function");
  return success();
}

//===----------------------------------------------------------------------===//
// Signature text
//===----------------------------------------------------------------------===//

/// The mutability of an implicit origin parameter, when it is known.
static std::optional<bool> getKnownMutability(ParamDeclAttr decl) {
  // The result is empty both for a declaration of another type and for an origin of undecided
  // mutability. hasPrintableSignature uses that to choose the generic form before the printer
  // below has to write `mut` or `imm`.
  auto origin = dyn_cast<OriginType>(decl.getType());
  if (!origin)
    return std::nullopt;
  if (origin.isMutableKnown(true))
    return true;
  if (origin.isMutableKnown(false))
    return false;
  return std::nullopt;
}

// Writes, in this order, the capture origins between colons, the two flag keywords, the parameter
// list, the implicit origins in brackets and the value signature. parseLITFunctionSignature reads
// the same order, so a change to one needs the matching change in the other. `body` may be null or
// empty; arguments are then written as `%arg0`, `%arg1` and so on, with their types from
// functionType.
void Q::BROX::LIT::printLITFunctionSignature(OpAsmPrinter &printer,
                                             Region *body,
                                             ArrayRef<ParamDeclAttr> params,
                                             FunctionType functionType,
                                             FnTypeGeneratorType generator) {
  FuncType signature = generator.getBody();
  size_t numInputs = generator.getInputParamTypes().size();
  if (!isEmptyOriginSet(signature.getCaptureOrigins())) {
    printer << ':';
    Q::BROX::printParamValue(printer, signature.getCaptureOrigins());
    printer << ':';
  }
  if (signature.getIsNestedOriginsReadOnly())
    printer << ' ' << kNestedReadOnlyKeyword;
  if (signature.getDefinesInteriorOrigins())
    printer << ' ' << kDefinesInteriorKeyword;

  // One evaluator, starting with no values, goes to the parameter list first and later rewrites
  // the argument defaults, so both must use the same object.
  Q::BROX::ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
  Q::BROX::printOptionalParameterSpec(printer, params.take_front(numInputs),
                                      generator.getParamListAttrs(), evaluator);
  // The brackets appear only when there is an origin, as in `[mut a, imm b]`; the parser wants at
  // least one entry inside them, so `[]` would not read back.
  if (params.size() > numInputs) {
    printer << '[';
    llvm::interleaveComma(
        params.drop_front(numInputs), printer, [&](ParamDeclAttr decl) {
          std::optional<bool> isMutable = getKnownMutability(decl);
          assert(isMutable && "Implicit Origins are always "
                              "known mut or imm");
          printer << (isMutable.value_or(false) ? "mut " : "imm ");
          Q::BROX::printParamName(printer, decl.getName(),
                                  /*meta=*/false);
        });
    printer << ']';
  }

  Block *entry = body && !body->empty() ? &body->front() : nullptr;
  PogListAttr list = signature.getArgListAttrs();
  size_t count = functionType.getNumInputs();
  // The list is indexed by argument only when it has one entry per input. Otherwise each argument
  // is printed as plain positional, with no declared name, variadic kind or default.
  bool perEntry = list && list.getPogs().size() == count;
  Q::BROX::PassingKindPrinter markers(
      printer.getStream(), count,
      [list, perEntry](uint64_t i) {
        return perEntry ? list.getPassingKind(i) : PassingKind::pos;
      },
      /*exemptSingleLeading=*/false, '|', "+");
  Q::BROX::printSignatureValues(
      printer,
      [&](unsigned i) {
        // Markers surround the argument: this call comes before its text and
        // printOptionalTrailingSlash after it, with the same index.
        markers.printOptionalStarSlash(i);
        std::string ssaName;
        llvm::raw_string_ostream os(ssaName);
        Type type = functionType.getInput(i);
        if (entry && i < entry->getNumArguments()) {
          printer.printOperand(entry->getArgument(i), os);
          type = entry->getArgument(i).getType();
        } else {
          os << "%arg" << i;
        }
        StringAttr name = perEntry ? list.getName(i) : StringAttr();
        // drop_front removes the `%`. SSA name `%x` with declared name `x` needs nothing more,
        // while `%x_0` declared as `x` is written `%x_0[x]`; parseFnArgument takes the name from
        // the SSA name when no brackets follow.
        bool renamed =
            name && name.getValue() != StringRef(ssaName).drop_front();
        if (entry && i < entry->getNumArguments() && !renamed) {
          // The printer itself decides whether the location is printed; the
          // alias pass then collects it only when it is.
          printer.printRegionArgument(entry->getArgument(i));
        } else {
          printer << ssaName;
          if (renamed) {
            printer << '[';
            Q::BROX::printParamName(printer, name, /*meta=*/false);
            printer << ']';
          }
          printer << ": ";
          printer.printType(type);
          // The alias pass collects every location given to
          // printOptionalLocationSpecifier, printed or not, and the printer
          // does not say whether it prints debug information: follow the
          // command line, so that text without debug information never
          // carries unused location aliases of an earlier parse.
          if (entry && i < entry->getNumArguments() &&
              OpPrintingFlags().shouldPrintDebugInfo())
            printer.printOptionalLocationSpecifier(
                entry->getArgument(i).getLoc());
        }
        VariadicKind kind =
            perEntry ? list.getVariadicKind(i) : VariadicKind::not_vararg;
        // For a pack, the signature holds the convention of the pack itself; the text shows that
        // of its elements, which only the list keeps. A `read_mem` pack with `owned` elements is
        // thus printed with `owned`.
        ArgConvention convention = signature.getArgConvention(i);
        if (takesPackConvention(kind))
          convention = list.getOrigVariadicConvention();
        Q::BROX::printConventionAndVariadicness(printer, convention, kind);
        if (perEntry)
          if (TypedAttr value = list.getDefault(i)) {
            // A null result from the evaluator means the default is printed as it stands. The
            // convention passed on is the one chosen above, so for a pack it is that of the
            // elements.
            TypedAttr rewritten = evaluator.replace(value);
            printOptionalDefaultValue(printer, rewritten ? rewritten : value,
                                      type, isReferencePassed(convention));
          }
        markers.printOptionalTrailingSlash(i);
      },
      functionType, signature.getArgConventions(), signature.getFnEffects(),
      /*optionalResults=*/true);
}

/// One implicit origin parameter: `mut` or `imm`, then its name.
static ParseResult parseImplicitOrigin(OpAsmParser &parser,
                                       SmallVectorImpl<ParamDeclAttr> &decls) {
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword)))
    return parser.emitError(loc, "expected valid keyword");
  if (keyword != "mut" && keyword != "imm")
    return parser.emitError(loc,
                            "expected 'mut' or 'imm' to indicate mutability");
  StringAttr name;
  if (Q::BROX::parseParamName(parser, name))
    return failure();
  // Declarations are added in text order, and that order matters: it is the one
  // replaceImplicitOriginsWithIndexes later receives. `mut a` gives a mutable origin named a, `imm
  // a` an immutable one.
  decls.push_back(ParamDeclAttr::get(
      name, OriginType::get(parser.getContext(), keyword == "mut")));
  return success();
}

namespace {
/// The columns of the argument list being read.
struct ArgumentColumns {
  // The four vectors run in parallel: entry i of each belongs to the i-th argument. Passing-kind
  // markers add no entry.
  SmallVector<StringAttr, 6> names;
  SmallVector<ArgConvention, 6> conventions;
  SmallVector<VariadicKind, 6> variadics;
  SmallVector<TypedAttr, 6> defaults;
  std::optional<ArgConvention> variadicConvention;
};
} // namespace

/// One element of the argument list: a passing-kind marker, or an argument
/// `%name [declared]: type loc convention default`.
static ParseResult
parseFnArgument(OpAsmParser &parser, Q::BROX::PassingKindParser &markers,
                ArgumentColumns &columns,
                SmallVectorImpl<OpAsmParser::Argument> &arguments,
                SmallVectorImpl<Type> &types) {
  // A marker is a full element of the comma-separated list. After one is read the function returns
  // success without adding a column entry, so argument indexes count arguments only.
  switch (markers.parseOptionalStarSlash()) {
  case Q::BROX::PassingKindParser::Marker::Read:
    return success();
  case Q::BROX::PassingKindParser::Marker::Rejected:
    return failure();
  case Q::BROX::PassingKindParser::Marker::None:
    break;
  }
  OpAsmParser::Argument argument;
  // Types are not allowed here because the optional declared name stands between the SSA name and
  // the colon; the type is read further down.
  if (parser.parseArgument(argument, /*allowType=*/false,
                           /*allowAttrs=*/false))
    return failure();
  StringAttr name;
  if (succeeded(parser.parseOptionalLSquare())) {
    if (Q::BROX::parseParamName(parser, name) || parser.parseRSquare())
      return failure();
  } else {
    // Without brackets the SSA name minus its `%` is the declared name: `%x: T` declares x, and
    // `%0[x]: T` declares x too.
    name = StringAttr::get(parser.getContext(),
                           argument.ssaName.name.drop_front());
  }
  if (parser.parseColonType(argument.type) ||
      parser.parseOptionalLocationSpecifier(argument.sourceLoc))
    return failure();
  ArgConvention convention = ArgConvention::read;
  VariadicKind variadic = VariadicKind::not_vararg;
  if (Q::BROX::parseConventionAndVariadicness(parser, convention, variadic,
                                              columns.variadicConvention))
    return failure();
  // The default is read last because its parser needs the argument's type and whether the
  // convention passes a reference.
  TypedAttr value;
  if (parseOptionalDefaultValue(parser, value, argument.type,
                                isReferencePassed(convention)))
    return failure();
  // Everything is stored in one go after the last step that can fail, which keeps the columns, the
  // types and the arguments in step.
  columns.names.push_back(name);
  columns.conventions.push_back(convention);
  columns.variadics.push_back(variadic);
  columns.defaults.push_back(value);
  types.push_back(argument.type);
  arguments.push_back(argument);
  return success();
}

// Reads the text in the order printLITFunctionSignature writes it, then assembles the generator
// from the collected columns. The out parameters hold a complete signature only on success.
// `arguments` later becomes the entry block's argument list in FnOp::parse.
ParseResult Q::BROX::LIT::parseLITFunctionSignature(
    OpAsmParser &parser, SmallVectorImpl<OpAsmParser::Argument> &arguments,
    ParamDeclArrayAttr &params, FunctionType &functionType,
    FnTypeGeneratorType &generator) {
  SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  OriginPrefix prefix;
  if (parseOriginPrefix(parser, prefix))
    return failure();

  ParamDeclArrayAttr inputs;
  PogListAttr paramList;
  if (Q::BROX::parseOptionalParameterSpec(parser, inputs, paramList))
    return failure();
  SmallVector<ParamDeclAttr, 2> origins;
  // Without an opening bracket `origins` stays empty and the implicit origin count below is 0.
  // Once the bracket is read, at least one origin and the closing bracket are required.
  if (succeeded(parser.parseOptionalLSquare()) &&
      (parser.parseCommaSeparatedList(
           [&] { return parseImplicitOrigin(parser, origins); }) ||
       parser.parseRSquare()))
    return failure();

  Q::BROX::PassingKindParser markers(parser);
  ArgumentColumns columns;
  FnEffects effects = FnEffects::none;
  if (Q::BROX::parseSignatureValues(
          parser,
          [&](SmallVectorImpl<Type> &types) {
            return parseFnArgument(parser, markers, columns, arguments, types);
          },
          functionType, effects, /*optionalResults=*/true))
    return failure();

  SmallVector<PassingKind, 6> kinds;
  markers.populatePassingKinds(kinds);
  // getChecked turns an inconsistent list into a diagnostic and a null result in place of an
  // assertion. `byref_error` fills the convention slot when the list set no variadic convention.
  PogListAttr argList = PogListAttr::getChecked(
      [&] { return parser.emitError(loc); }, context,
      ArrayRef<Q::BROX::PogMetadataAttr>(PogListAttr::toPogs(
          context, columns.names, kinds, columns.variadics, columns.defaults)),
      ArrayRef<Q::BROX::ConstraintAttr>(),
      columns.variadicConvention.value_or(ArgConvention::byref_error));
  if (!argList)
    return failure();
  auto metadata =
      FnMetaOriginDataAttr::get(context, origins.size(), prefix.captures,
                                prefix.nestedReadOnly, prefix.definesInterior);
  FuncTypeGeneratorType remapped =
      FuncTypeGeneratorType::remapToFuncTypeGenerator(
          inputs.getValue(), functionType, columns.conventions, effects,
          metadata, paramList, [&] { return parser.emitError(loc); }, argList);
  if (!remapped)
    return failure();
  // The signature was read with the origins under their names; here they are replaced by indexes
  // following the order of `origins`. Only the generator is rewritten, and functionType keeps the
  // form it was read in.
  generator =
      FnTypeGeneratorType(remapped).replaceImplicitOriginsWithIndexes(origins);
  // Inputs first, origins after them: the layout that verify checks and the printer splits at the
  // number of inputs.
  SmallVector<ParamDeclAttr> all(inputs.getValue());
  all.append(origins.begin(), origins.end());
  params = ParamDeclArrayAttr::get(context, all);
  return success();
}

//===----------------------------------------------------------------------===//
// Text of lit.fn
//===----------------------------------------------------------------------===//

/// The names the signature and the markers around it stand for; a parsed
/// dictionary may not name them. "sym_name" is listed twice, as it always
/// was.
static constexpr llvm::StringLiteral kDisallowedAttrNames[] = {
    "sym_name",          "exportKind",   "constraints", "implements",
    "funcTypeGenerator", "functionType", "sym_name",    "argNames",
    "paramNames",        "evaluator",    "defaultImpl", "inlineLevel",
    "paramDecl",         "params",       "decorators",  "argPassingKinds"};

/// Whether the properties the custom form is built from are all there and
/// of the kinds it reads; anything else prints in the generic form.
static bool hasPrintableSignature(FnOp op) {
  // Printing may be asked for an operation that has not been verified, so attributes are tested
  // for null before the accessors that read through them are used. Exactly one name is required:
  // both or neither of `sym_name` and `paramDecl` selects the generic form.
  TypeAttr generatorAttr = op.getFuncTypeGeneratorAttr();
  TypeAttr functionTypeAttr = op.getFunctionTypeAttr();
  if (!generatorAttr || !functionTypeAttr || !op.getParamsAttr() ||
      !op.getDecoratorsAttr() || !op.getExportKindAttr() ||
      !op.getInlineLevelAttr() ||
      (static_cast<bool>(op.getSymNameAttr()) ==
       static_cast<bool>(op.getParamDeclAttr())))
    return false;
  auto generator = dyn_cast<FnTypeGeneratorType>(generatorAttr.getValue());
  auto functionType = dyn_cast<FunctionType>(functionTypeAttr.getValue());
  if (!generator || !functionType ||
      generator.getBody().getArgConventions().size() !=
          functionType.getNumInputs())
    return false;
  // The custom form writes the entry block's arguments into the signature;
  // a body whose entry block does not take the inputs would read back as
  // another operation.
  Region &body = op.getBodyRegion();
  if (body.empty() ||
      body.front().getNumArguments() != functionType.getNumInputs())
    return false;
  size_t numInputs = generator.getInputParamTypes().size();
  ArrayRef<ParamDeclAttr> params = op.getParams();
  if (params.size() < numInputs)
    return false;
  return llvm::all_of(params.drop_front(numInputs), [](ParamDeclAttr decl) {
    return getKnownMutability(decl).has_value();
  });
}

void FnOp::print(OpAsmPrinter &printer) {
  // The name of the operation has already been written when print is called, hence printOpName is
  // false. The generic text goes on with `(`, which is how parse recognizes it.
  if (!hasPrintableSignature(*this))
    return printer.printGenericOp(*this, /*printOpName=*/false);
  Q::BROX::printSymbolExport(printer, getExportKindAttr());
  printer << ' ';
  if (ParamDeclAttr decl = getParamDeclAttr())
    Q::BROX::printParamName(printer, decl.getName(), /*meta=*/false);
  else
    printer.printSymbolName(getSymNameAttr().getValue());
  printLITFunctionSignature(printer, &getBodyRegion(), getParams(),
                            getFunctionType(), getFuncTypeGenerator());
  Q::BROX::printOptionalInline(printer, getInlineLevelAttr());
  Q::BROX::printOptionalDecorators(printer, getDecoratorsAttr());
  // Besides what the signature already says, some properties at their default values are left out,
  // one by one below. `sourceName` and `specialFnKind` are not in the list and so go through the
  // dictionary.
  SmallVector<StringRef, 20> elided(std::begin(kDisallowedAttrNames),
                                    std::end(kDisallowedAttrNames));
  if (getLLVMMetadataArray().empty())
    elided.push_back(getLLVMMetadataArrayAttrName());
  if (getLLVMArgMetadataArray().empty())
    elided.push_back(getLLVMArgMetadataArrayAttrName());
  if (getImplicitConversion() == ImplicitConversionKind::none)
    elided.push_back(getImplicitConversionAttrName());
  printer.printOptionalAttrDictWithKeyword((*this)->getAttrs(), elided);
  printer << ' ';
  // The signature has already named and typed the entry block's arguments, so repeating them here
  // would define them twice when read back.
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
}

/// What `printGenericOp` writes after the name and the `(` of a function
/// whose custom form would not read back as the same operation: `)
/// <{properties}> ({region}) : () -> ()`, with the attribute dictionary
/// before the colon. The custom form never starts with `(`.
static ParseResult parseGenericRest(OpAsmParser &parser,
                                    OperationState &result) {
  Attribute properties;
  FunctionType type;
  // The chain stops at the first step that fails, so the order of the calls is the grammar. The
  // opening parenthesis was consumed by FnOp::parse, and the first call takes the matching closing
  // one.
  if (parser.parseRParen() || parser.parseLess() ||
      parser.parseAttribute(properties) || parser.parseGreater() ||
      parser.parseLParen() || parser.parseRegion(*result.addRegion()) ||
      parser.parseRParen() || parser.parseOptionalAttrDict(result.attributes) ||
      parser.parseColonType(type))
    return failure();
  if (type.getNumInputs() || type.getNumResults())
    return parser.emitError(parser.getNameLoc(),
                            "'lit.fn' takes no operands and has no results");
  result.propertiesAttr = properties;
  return success();
}

ParseResult FnOp::parse(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  // Has to be tried before anything else, and before the properties are created, because the
  // generic path supplies them through propertiesAttr instead.
  if (succeeded(parser.parseOptionalLParen()))
    return parseGenericRest(parser, result);
  Properties &props = result.getOrAddProperties<Properties>();
  ExportKindAttr exportKind;
  if (Q::BROX::parseSymbolExport(parser, exportKind))
    return failure();
  StringAttr symName, paramName;
  // Exactly one of the two names is set when this succeeds: a parameter name is read only if there
  // is no symbol name.
  if (failed(parser.parseOptionalSymbolName(symName)) &&
      Q::BROX::parseParamName(parser, paramName))
    return failure();

  SmallVector<OpAsmParser::Argument, 4> arguments;
  ParamDeclArrayAttr params;
  FunctionType functionType;
  FnTypeGeneratorType generator;
  if (parseLITFunctionSignature(parser, arguments, params, functionType,
                                generator))
    return failure();
  IntegerAttr level;
  Q::BROX::DecoratorsAttr decorators;
  if (Q::BROX::parseOptionalInline(parser, level) ||
      Q::BROX::parseOptionalDecorators(parser, decorators))
    return failure();

  SMLoc dictLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes))
    return failure();
  // The dictionary must not carry a second value for something the text before it has settled; the
  // check runs before the properties are filled in.
  for (StringRef name : kDisallowedAttrNames)
    if (result.attributes.get(name))
      return parser.emitError(dictLoc)
             << "'" << name
             << "' is an inferred attribute and should not be specified in "
                "the explicit attribute dictionary";
  // What remains in the dictionary may still be an inherent attribute of the wrong kind, such as a
  // string for `specialFnKind`; this reports it at the dictionary.
  if (failed(verifyInherentAttrs(result.name, result.attributes, [&]() {
        return parser.emitError(dictLoc)
               << "'" << result.name.getStringRef() << "' op ";
      })))
    return failure();

  props.exportKind = exportKind;
  props.sym_name = symName;
  props.inlineLevel = level;
  props.decorators = decorators;
  props.params = params;
  props.functionType = TypeAttr::get(functionType);
  // paramDecl is typed with the parsed generator, so the declaration's type and funcTypeGenerator
  // agree. `paramName` is set on this path, as symName is null.
  if (!symName)
    props.paramDecl = ParamDeclAttr::get(paramName, generator);
  props.funcTypeGenerator = TypeAttr::get(generator);
  (void)context;
  // The signature's arguments become those of the entry block, which is why the region text lists
  // none. With shadowing off they may not reuse a name already visible from outside.
  return parser.parseRegion(*result.addRegion(), arguments,
                            /*enableNameShadowing=*/false);
}
