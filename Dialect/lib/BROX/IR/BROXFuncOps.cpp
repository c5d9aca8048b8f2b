//===- BROXFuncOps.cpp - Functions and terminators ------------------------===//
//
// brox.func, brox.return, brox.unreachable, brox.source_loc and
// brox.is_run_in_comptime_interpreter.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "BROXOpsSupport.h"

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/StringSet.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// brox.func
//===----------------------------------------------------------------------===//

void FuncOp::build(OpBuilder &builder, OperationState &state, StringAttr name,
                   FuncType type, InlineLevel inlineLevel,
                   ExportKind exportKind, bool external, bool convergent,
                   LinkageNameAttr linkageName, ArrayRef<TypedAttr> decorators,
                   DictionaryAttr llvmMetadata, ArrayAttr llvmArgMetadata) {
  if (!llvmMetadata)
    llvmMetadata = builder.getDictionaryAttr({});
  if (!llvmArgMetadata)
    llvmArgMetadata = builder.getArrayAttr({});
  auto generator = FuncTypeGeneratorType::get({}, type, Attribute());
  build(builder, state, name.getValue(), generator, decorators, inlineLevel,
        exportKind, external, convergent, llvmMetadata, llvmArgMetadata,
        /*crossDeviceCaptures=*/{}, /*coroutineType=*/{}, linkageName);
}

void FuncOp::build(OpBuilder &builder, OperationState &state, StringRef name,
                   FuncTypeGeneratorType funcTypeGenerator,
                   ArrayRef<TypedAttr> decorators, InlineLevel inlineLevel,
                   ExportKind exportKind, bool external, bool convergent,
                   DictionaryAttr llvmMetadata, ArrayAttr llvmArgMetadata,
                   ArrayRef<StringAttr> crossDeviceCaptures,
                   TypeAttr coroutineType, LinkageNameAttr linkageName) {
  MLIRContext *context = builder.getContext();
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = builder.getStringAttr(name);
  props.funcTypeGenerator = TypeAttr::get(funcTypeGenerator);
  props.decorators = DecoratorsAttr::get(context, decorators);
  props.inlineLevel =
      builder.getI32IntegerAttr(static_cast<int32_t>(inlineLevel));
  props.exportKind = ExportKindAttr::get(context, exportKind);
  if (external)
    props.external = builder.getUnitAttr();
  if (convergent)
    props.convergent = builder.getUnitAttr();
  props.LLVMMetadata = llvmMetadata;
  props.LLVMArgMetadata = llvmArgMetadata;
  props.crossDeviceCaptures =
      StringArrayAttr::get(context, crossDeviceCaptures);
  props.coroutineType = coroutineType;
  props.linkageName = linkageName;
  state.addRegion();
}

/// The inherent attributes that the header of a function writes; given in
/// the attribute dictionary as well, one of the two would be lost.
static constexpr StringLiteral kHeaderAttrNames[] = {
    "exportKind", "sym_name", "funcTypeGenerator", "inlineLevel", "decorators"};

/// The generator that the header text stands for: no inputs, and a body
/// with the signature's types, conventions and effects alone.
static FuncTypeGeneratorType headerGenerator(FuncType type) {
  return FuncTypeGeneratorType::get(
      {},
      FuncType::get(type.getValues(), type.getArgConventions(),
                    type.getFnEffects(), Attribute(), Attribute()),
      Attribute());
}

/// Whether `generator` carries more than the header can write (metadata,
/// an argument list, inputs) about the signature the header shows.
static bool extendsHeader(FuncTypeGeneratorType generator, FuncType header) {
  FuncType body = generator.getBody();
  return body.getValues() == header.getValues() &&
         body.getArgConventions() == header.getArgConventions() &&
         body.getFnEffects() == header.getFnEffects() &&
         generator != headerGenerator(header);
}

ParseResult FuncOp::parse(OpAsmParser &parser, OperationState &result) {
  ExportKindAttr exportKind;
  StringAttr name;
  if (parseSymbolExport(parser, exportKind) || parser.parseSymbolName(name))
    return failure();

  // Arguments are named when the function has a body; a function without
  // one lists the argument types alone.
  llvm::SMLoc signatureLoc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::Argument> arguments;
  SmallVector<ArgConvention> conventions;
  FunctionType values;
  FnEffects effects = FnEffects::none;
  if (parseDeclSignature(parser, "function", arguments, conventions, values,
                         effects))
    return failure();
  FuncType type = FuncType::getChecked(
      [&] { return parser.emitError(signatureLoc); }, values, conventions,
      effects, Attribute(), Attribute());
  if (!type)
    return failure();

  IntegerAttr inlineLevel;
  DecoratorsAttr decorators;
  if (parseOptionalInline(parser, inlineLevel) ||
      parseOptionalDecorators(parser, decorators))
    return failure();

  llvm::SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes))
    return failure();
  // A generator that carries more than the header shows comes in the
  // dictionary, for the same signature.
  FuncTypeGeneratorType generator = headerGenerator(type);
  if (Attribute given = result.attributes.get("funcTypeGenerator")) {
    auto typeAttr = dyn_cast<TypeAttr>(given);
    auto full = typeAttr ? dyn_cast<FuncTypeGeneratorType>(typeAttr.getValue())
                         : FuncTypeGeneratorType();
    if (full && extendsHeader(full, type)) {
      generator = full;
      result.attributes.erase("funcTypeGenerator");
    }
  }
  if (detail::rejectAttrsGivenTwice(
          parser, attrLoc, result.attributes,
          SmallVector<StringRef>(std::begin(kHeaderAttrNames),
                                 std::end(kHeaderAttrNames))))
    return failure();
  // An inherent entry of the wrong kind would become a null property that
  // the accessors read as a value.
  if (failed(verifyInherentAttrs(result.name, result.attributes,
                                 [&] { return parser.emitError(attrLoc); })))
    return failure();

  Region *body = result.addRegion();
  llvm::SMLoc bodyLoc = parser.getCurrentLocation();
  if (parser.parseRegion(*body, arguments, /*enableNameShadowing=*/true))
    return failure();
  if (arguments.empty() && !values.getInputs().empty() && !body->empty())
    return parser.emitError(bodyLoc,
                            "a function with a body names its arguments");

  Properties &props = result.getOrAddProperties<Properties>();
  props.exportKind = exportKind;
  props.sym_name = name;
  props.funcTypeGenerator = TypeAttr::get(generator);
  props.inlineLevel = inlineLevel;
  props.decorators = decorators;
  return success();
}

void FuncOp::print(OpAsmPrinter &printer) {
  printSymbolExport(printer, getExportKindAttr());
  printer << ' ';
  printer.printSymbolName(getSymName());

  FuncType type = getFuncTypeGenerator().getBody();
  Region &body = getBodyRegion();
  printDeclSignature(printer, type.getValues(), type.getArgConventions(),
                     type.getFnEffects(), &body);
  printOptionalInline(printer, getInlineLevelAttr());
  printOptionalDecorators(printer, getDecoratorsAttr());

  SmallVector<StringRef, 8> elided(std::begin(kHeaderAttrNames),
                                   std::end(kHeaderAttrNames));
  // What the header cannot write of the generator keeps it in the
  // dictionary, so the function reads back the same.
  if (getFuncTypeGenerator() != headerGenerator(type))
    llvm::erase(elided, getFuncTypeGeneratorAttrName().getValue());
  Properties &props = getProperties();
  if (props.LLVMMetadata && props.LLVMMetadata.empty())
    elided.push_back(getLLVMMetadataAttrName());
  if (props.LLVMArgMetadata && props.LLVMArgMetadata.empty())
    elided.push_back(getLLVMArgMetadataAttrName());
  if (props.crossDeviceCaptures && props.crossDeviceCaptures.getValue().empty())
    elided.push_back(getCrossDeviceCapturesAttrName());
  printer.printOptionalAttrDictWithKeyword(
      (*this)->getAttrDictionary().getValue(), elided);
  printer << ' ';
  printer.printRegion(body, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
}

LogicalResult FuncOp::verify() {
  ArrayRef<Type> inputs = getFunctionType().getInputs();
  // The metadata belongs to the signature: it is checked whether or not
  // the function has a body.
  ArrayAttr argMetadata = getLLVMArgMetadata();
  if (argMetadata && !argMetadata.empty() &&
      argMetadata.size() != inputs.size())
    return emitOpError("LLVMArgMetadataArray size does not equal number of "
                       "arguments, got ")
           << argMetadata.size();

  Region &body = getBodyRegion();
  if (body.empty())
    return success();
  Block &entry = body.front();
  if (entry.getNumArguments() != inputs.size())
    return emitOpError("function type expected ")
           << inputs.size() << " arguments but region has "
           << entry.getNumArguments();
  for (auto [i, argument] : llvm::enumerate(entry.getArguments()))
    if (argument.getType() != inputs[i])
      return mlir::emitError(argument.getLoc())
             << "'" << getOperationName() << "' op argument #" << i
             << " type is " << argument.getType()
             << " but function type expected " << inputs[i];
  return success();
}

LogicalResult FuncOp::verifyBody() {
  // A declared-only function has no entry block to compare with the
  // signature.
  if (getExternal())
    return success();
  return BROX::detail::verifyEntryBlockMatches(*this, getBodyRegion(),
                                               getFunctionType());
}

void FuncOp::setFunctionTypeAttr(TypeAttr typeAttr) {
  // The signature lives in the function-type generator: a new one is built
  // around the given signature. What the generator cannot hold leaves the
  // function unchanged.
  Type type = typeAttr ? typeAttr.getValue() : Type();
  FuncTypeGeneratorType generator;
  if (auto given = dyn_cast_if_present<FuncTypeGeneratorType>(type)) {
    if (given.getInputParamTypes().empty())
      generator = given;
  } else if (auto body = dyn_cast_if_present<FuncType>(type)) {
    generator = FuncTypeGeneratorType::get({}, body, Attribute());
  } else if (auto values = dyn_cast_if_present<FunctionType>(type)) {
    // Conventions of the arguments that stay in place are kept; the
    // effects are those of the function.
    FuncType old = getFuncTypeGenerator().getBody();
    SmallVector<ArgConvention> conventions(old.getArgConventions());
    conventions.resize(values.getNumInputs(), ArgConvention::read);
    FuncType body = FuncType::get(values, conventions, old.getFnEffects(),
                                  Attribute(), Attribute());
    generator = FuncTypeGeneratorType::get({}, body, Attribute());
  }
  if (generator)
    setFuncTypeGeneratorAttr(TypeAttr::get(generator));
}

//===----------------------------------------------------------------------===//
// brox.return
//===----------------------------------------------------------------------===//

// The verifier pass makes these checks itself, with the function found once
// per block (`Q::verifyOperation` with `ReturnTargets`): keep the two alike.
LogicalResult ReturnOp::verify() {
  Operation *parent = (*this)->getParentOp();
  while (parent && !isa<FunctionLike>(parent))
    parent = parent->getParentOp();
  if (!parent)
    return emitOpError("expected to be nested inside a function");
  return checkOperandTypes(*this, cast<FunctionLike>(parent).getResultTypes());
}

bool ReturnOp::isParentNode(Operation *op) {
  return op && isa<FunctionLike>(op);
}

void ReturnOp::getBranchTargets(
    ArrayRef<Attribute> operands,
    SmallVectorImpl<HLCF::ControlFlowTarget> &targets) {
  HLCF::exitWithAllOperands(*this, operands, targets);
}

void ReturnOp::getSuccessorRegions(ArrayRef<Attribute>,
                                   SmallVectorImpl<RegionSuccessor> &regions) {
  Operation *parent = (*this)->getParentOp();
  if (!parent)
    return;
  if (auto branch = dyn_cast<RegionBranchOpInterface>(parent)) {
    branch.getSuccessorRegions(
        cast<RegionBranchTerminatorOpInterface>(getOperation()), regions);
    return;
  }
  // A function (or any other parent that is not a region-branch op) is
  // left with the returned values.
  regions.push_back(RegionSuccessor(parent, parent->getResults()));
}

//===----------------------------------------------------------------------===//
// brox.unreachable
//===----------------------------------------------------------------------===//

bool UnreachableOp::isParentNode(Operation *) { return true; }

void UnreachableOp::getBranchTargets(
    ArrayRef<Attribute>, SmallVectorImpl<HLCF::ControlFlowTarget> &) {}

//===----------------------------------------------------------------------===//
// brox.source_loc
//===----------------------------------------------------------------------===//

ParseResult SourceLocOp::parse(OpAsmParser &parser, OperationState &result) {
  TypedAttr inlineCount;
  if (parser.parseLSquare() || parseIndexParamValue(parser, inlineCount) ||
      parser.parseRSquare())
    return failure();
  llvm::SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes) ||
      detail::rejectAttrsGivenTwice(
          parser, attrLoc, result.attributes,
          {getInlineCountAttrName(result.name).getValue()}))
    return failure();
  result.getOrAddProperties<Properties>().inlineCount = inlineCount;
  MLIRContext *context = parser.getContext();
  Type index = IndexType::get(context);
  result.addTypes({index, index, StringType::get(context)});
  return success();
}

void SourceLocOp::print(OpAsmPrinter &printer) {
  printer << '[';
  printIndexParamValue(printer, getInlineCountAttr());
  printer << ']';
  printer.printOptionalAttrDict((*this)->getAttrDictionary().getValue(),
                                {getInlineCountAttrName()});
}

LogicalResult SourceLocOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  Type index = IndexType::get(context);
  inferredReturnTypes.append({index, index, StringType::get(context)});
  return success();
}

void SourceLocOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  setNameFn(getLine(), "line");
  setNameFn(getCol(), "col");
  setNameFn(getFileName(), "fileName");
}

//===----------------------------------------------------------------------===//
// brox.is_run_in_comptime_interpreter
//===----------------------------------------------------------------------===//

LogicalResult IsRunInComptimeInterpreterOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.push_back(SIMDType::getScalarBoolType(context));
  return success();
}
