//===- LITDeclOps.cpp - Declarations of types -----------------------------===//
//
// The hand-written parts of the declaration operations: their builders, the
// checks of a declaration body, and their text.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXPogList.h"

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
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Shared by the declarations
//===----------------------------------------------------------------------===//

/// The scope a fused location carries as its metadata, or null.
static Q::DebugInfo::DIScopeAttr getFusedScope(mlir::Location loc) {
  auto fused = llvm::dyn_cast<mlir::FusedLoc>(loc);
  return fused ? llvm::dyn_cast_if_present<Q::DebugInfo::DIScopeAttr>(
                     fused.getMetadata())
               : Q::DebugInfo::DIScopeAttr();
}

/// A declaration's file: the file scope its location carries, or null.
static Q::DebugInfo::DIScopeAttr getDeclarationFileScope(mlir::Operation *op) {
  auto scope = getFusedScope(op->getLoc());
  return llvm::isa_and_present<Q::DebugInfo::DIFileAttr>(scope)
             ? scope
             : Q::DebugInfo::DIScopeAttr();
}

/// A declaration body takes no arguments, and a declaration lives in a file:
/// a scope its location carries is a file.
static LogicalResult verifyDeclarationBody(mlir::Operation *op) {
  mlir::Region &body = op->getRegion(0);
  if (!body.empty() && body.front().getNumArguments() != 0)
    return op->emitOpError("expected declaration body to have no arguments");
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
  Q::BROX::ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
  Q::BROX::printOptionalParameterSpec(printer, params.getValue(),
                                      signature.getParamListAttrs(), evaluator);
}

/// Reads what `printDeclParameterSpec` writes and maps it to a signature.
static ParseResult parseDeclParameterSpec(OpAsmParser &parser,
                                          ParamDeclArrayAttr &params,
                                          TypeSignatureType &signature) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  PogListAttr list;
  if (Q::BROX::parseOptionalParameterSpec(parser, params, list))
    return failure();
  signature = TypeSignatureType::remapToSignature(
      [&] { return parser.emitError(loc); }, params, list);
  return success(static_cast<bool>(signature));
}

/// The optional dictionary of the remaining properties and discardable
/// attributes, after the keyword "attributes"; its inherent attributes are
/// checked as the generic form checks them.
template <typename OpT>
static ParseResult parseDeclAttributes(OpAsmParser &parser,
                                       OperationState &result) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes))
    return failure();
  return OpT::verifyInherentAttrs(result.name, result.attributes, [&] {
    return parser.emitError(loc)
           << "'" << result.name.getStringRef() << "' op ";
  });
}

/// A body read without blocks gets its one empty block.
static ParseResult parseDeclBody(OpAsmParser &parser, OperationState &result) {
  mlir::Region *body = result.addRegion();
  if (parser.parseRegion(*body, /*arguments=*/{}))
    return failure();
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
  build(builder, state, builder.getStringAttr(symName),
        TypeSignatureType::get(context), ParamDeclArrayAttr::get(context, {}),
        builder.getStringAttr(targetStructName), mlir::SymbolRefAttr(),
        TraitSymbolArrayAttr::get(context, {}), TraitType());
  state.regions.front()->emplaceBlock();
}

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
  if (canonicalTrait)
    props.canonicalTrait = mlir::TypeAttr::get(canonicalTrait);
  populateDefaultProperties(state.name, props);
  state.addRegion();
}

Q::DebugInfo::DIScopeAttr ExtensionDeclOp::getLocScope() {
  return getDeclarationFileScope(*this);
}

LogicalResult ExtensionDeclOp::verify() { return verifyDeclarationBody(*this); }

void ExtensionDeclOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printer.printSymbolName(getSymName());
  printDeclParameterSpec(printer, getParamsAttr(), getSignature());
  llvm::SmallVector<llvm::StringRef, 4> elided = {
      getSymNameAttrName(), getParamsAttrName(), getSignatureAttrName()};
  if (getImmediateParents() == TraitSymbolArrayAttr::get(getContext(), {}))
    elided.push_back(getImmediateParentsAttrName());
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
  if (parseDeclAttributes<ExtensionDeclOp>(parser, result))
    return failure();
  return parseDeclBody(parser, result);
}
