//===- LITControlOps.cpp - Exits and try of lit ---------------------------===//
//
// Where the statement markers may stand, the structured control flow of
// `lit.try` and its terminators, their interpreter hooks and the text of
// `lit.try`.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSignatures.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q::BROX::LIT;
using Q::HLCF::ControlFlowTarget;

/// An interpreter hook's failure: the operation's location and a message.
static Q::ErrorTree hookError(Operation *op, const llvm::Twine &message) {
  return Q::ErrorTree(op->getLoc(), Q::Error(message));
}

/// The function a return or an error return leaves.
static LogicalResult emitNotInFn(Operation *op) {
  return op->emitOpError("expected to be nested inside a `lit.fn` operation");
}

//===----------------------------------------------------------------------===//
// Statement markers and the error exit
//===----------------------------------------------------------------------===//

LogicalResult ReturnOp::verify() {
  Operation *parent = (*this)->getParentOp();
  while (parent && !isa<Q::BROX::FunctionLike>(parent))
    parent = parent->getParentOp();
  auto fn = dyn_cast_if_present<FnOp>(parent);
  if (!fn)
    return emitNotInFn(*this);
  return Q::checkOperandTypes(*this, fn.getResultTypes());
}

LogicalResult ErrorReturnOp::verify() {
  auto fn = (*this)->getParentOfType<FnOp>();
  if (!fn)
    return emitNotInFn(*this);
  return Q::checkOperandTypes(*this, fn.getFunctionType().getResults());
}

bool ErrorReturnOp::isParentNode(Operation *op) {
  return isa_and_present<FnOp>(op);
}

void ErrorReturnOp::getBranchTargets(
    ArrayRef<Attribute> operands, SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == 1 && "operands.size() == 1");
  (void)operands;
  targets.push_back(ControlFlowTarget::exit(getOperand()));
}

// A raise is valid exactly when something will receive it, so the lowering
// finds a handler for every verified raise.
LogicalResult RaiseOp::verify() {
  if (findOpProcessingRaise((*this)->getBlock()))
    return success();
  return emitOpError("must be nested inside the 'try' region of a `lit.try` "
                     "operation or a throwing function");
}

LogicalResult UnboundRegionOp::verify() {
  return emitOpError("is never valid. Was it not erased by the parser?");
}

//===----------------------------------------------------------------------===//
// lit.try
//===----------------------------------------------------------------------===//

void TryOp::build(OpBuilder &builder, OperationState &state,
                  TypeRange resultTypes, StringAttr label, Value err,
                  bool suppressWarnings, unsigned numFinallyRegions) {
  if (err)
    state.addOperands(err);
  Properties &props = state.getOrAddProperties<Properties>();
  props.label = label;
  props.suppressWarnings = builder.getBoolAttr(suppressWarnings);
  for (unsigned i = 0; i < 3 + numFinallyRegions; ++i)
    (void)state.addRegion();
  state.addTypes(resultTypes);
}

Region &TryOp::getFinallyRegion() {
  assert(getNumRegions() > 3 && "lit.try has no finally region");
  return getFinallyRegions().front();
}

bool TryOp::hasTrivialFinally() {
  if (getFinallyRegions().empty())
    return true;
  Region &finally = getFinallyRegion();
  if (finally.empty())
    return false;
  Block &block = finally.front();
  return llvm::hasSingleElement(block) && isa<TryYieldOp>(block.front());
}

void TryOp::getEntryTargets(ArrayRef<Attribute>,
                            SmallVectorImpl<ControlFlowTarget> &targets) {
  targets.push_back(ControlFlowTarget::region(0, getEntryArguments(0u)));
}

ValueRange TryOp::getEntryArguments(std::optional<unsigned> target) {
  if (!target)
    return getResults();
  Region &region = (*this)->getRegion(*target);
  if (region.empty())
    return {};
  return region.front().getArguments();
}

Q::ErrorTreeOrSuccess TryOp::interpret(ArrayRef<Attribute> operands,
                                       Q::InterpreterState &state) {
  state.transferControlFlowTo(getTryRegion(), operands);
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
TryOp::parametric_interpret(ArrayRef<Attribute> operands,
                            Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

/// `(%arg : type, ...)` when the entry block of `region` has arguments.
static void printRegionArgumentList(OpAsmPrinter &printer, Region &region) {
  if (region.empty() || region.front().getNumArguments() == 0)
    return;
  printer << "(";
  llvm::interleaveComma(
      region.front().getArguments(), printer,
      [&](BlockArgument arg) { printer.printRegionArgument(arg); });
  printer << ") ";
}

static void printRegionWithArguments(OpAsmPrinter &printer, Region &region) {
  printRegionArgumentList(printer, region);
  printer.printRegion(region, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
}

static ParseResult parseRegionWithArguments(OpAsmParser &parser,
                                            Region &region) {
  SmallVector<OpAsmParser::Argument, 4> args;
  if (parser.parseArgumentList(args, OpAsmParser::Delimiter::OptionalParen,
                               /*allowType=*/true))
    return failure();
  return parser.parseRegion(region, args);
}

void TryOp::print(OpAsmPrinter &printer) {
  if (StringAttr label = getLabelAttr()) {
    printer << ' ';
    printer.printAttributeWithoutType(label);
  }
  if (Value err = getErr())
    printer << ' ' << err << " : " << err.getType();
  if (getNumResults()) {
    printer << " -> ";
    llvm::interleaveComma(getResultTypes(), printer);
  }
  printer << ' ';
  printer.printRegion(getTryRegion(), /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true);
  printer << " except ";
  printRegionWithArguments(printer, getExceptRegion());
  printer << " else ";
  printRegionWithArguments(printer, getElseRegion());
  if (!getFinallyRegions().empty()) {
    printer << " finally ";
    llvm::interleaveComma(getFinallyRegions(), printer, [&](Region &region) {
      printer.printRegion(region, /*printEntryBlockArgs=*/true,
                          /*printBlockTerminators=*/true);
    });
  }
  SmallVector<StringRef, 2> elided = {getLabelAttrName()};
  if (!getSuppressWarnings())
    elided.push_back(getSuppressWarningsAttrName());
  printer.printOptionalAttrDict((*this)->getAttrs(), elided);
}

ParseResult TryOp::parse(OpAsmParser &parser, OperationState &result) {
  StringAttr label;
  OptionalParseResult hasLabel = parser.parseOptionalAttribute(
      label, mlir::NoneType::get(parser.getContext()));
  if (hasLabel.has_value()) {
    if (failed(*hasLabel))
      return failure();
    result.getOrAddProperties<Properties>().label = label;
  }
  OpAsmParser::UnresolvedOperand err;
  OptionalParseResult hasErr = parser.parseOptionalOperand(err);
  if (hasErr.has_value()) {
    Type errType;
    if (failed(*hasErr) || parser.parseColonType(errType) ||
        parser.resolveOperand(err, errType, result.operands))
      return failure();
  }
  if (succeeded(parser.parseOptionalArrow()) &&
      parser.parseTypeList(result.types))
    return failure();
  Region *tryRegion = result.addRegion();
  Region *exceptRegion = result.addRegion();
  Region *elseRegion = result.addRegion();
  if (parser.parseRegion(*tryRegion) || parser.parseKeyword("except") ||
      parseRegionWithArguments(parser, *exceptRegion) ||
      parser.parseKeyword("else") ||
      parseRegionWithArguments(parser, *elseRegion))
    return failure();
  if (succeeded(parser.parseOptionalKeyword("finally"))) {
    do {
      if (parser.parseRegion(*result.addRegion()))
        return failure();
    } while (succeeded(parser.parseOptionalComma()));
  }
  SMLoc dictLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  return verifyInherentAttrs(result.name, result.attributes, [&]() {
    return parser.emitError(dictLoc)
           << "'" << result.name.getStringRef() << "' op ";
  });
}

//===----------------------------------------------------------------------===//
// lit.try.yield
//===----------------------------------------------------------------------===//

bool TryYieldOp::isParentNode(Operation *op) {
  return isa_and_present<TryOp>(op);
}

/// The number of the region of the `lit.try` that holds `yield`: the region
/// of its block, or that of the operation that owns that region when that
/// operation is not the try itself.
static unsigned getTryRegionNumber(TryYieldOp yield) {
  Region *region = yield->getParentRegion();
  if (!isa<TryOp>(region->getParentOp()))
    region = region->getParentOp()->getParentRegion();
  return region->getRegionNumber();
}

void TryYieldOp::getBranchTargets(ArrayRef<Attribute>,
                                  SmallVectorImpl<ControlFlowTarget> &targets) {
  switch (getTryRegionNumber(*this)) {
  case 0:
    targets.push_back(ControlFlowTarget::region(2, getOperands()));
    return;
  case 1:
  case 2:
    targets.push_back(ControlFlowTarget::exit(getOperands()));
    return;
  default:
    // A finally region has no target: the lowering removes it.
    return;
  }
}

Q::ErrorTreeOrSuccess TryYieldOp::interpret(ArrayRef<Attribute> operands,
                                            Q::InterpreterState &state) {
  auto tryOp = dyn_cast_if_present<TryOp>((*this)->getParentOp());
  if (!tryOp)
    return hookError(*this, "'lit.try.yield' does not end a region of a "
                            "'lit.try'");
  switch (getTryRegionNumber(*this)) {
  case 0:
    state.transferControlFlowTo(tryOp.getElseRegion(), operands);
    return Q::SuccessType();
  case 1:
  case 2:
    state.transferControlFlowTo(tryOp, operands);
    return Q::SuccessType();
  default:
    return hookError(*this, "Should be processed by LowerSemanticCF");
  }
}

Q::ErrorTreeOrSuccess
TryYieldOp::parametric_interpret(ArrayRef<Attribute> operands,
                                 Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

//===----------------------------------------------------------------------===//
// lit.try.raise
//===----------------------------------------------------------------------===//

/// Whether `op` is the `lit.try` that carries `label`. An unlabelled one,
/// which the lowering never leaves behind, matches no raise.
static bool isMatchingTry(Operation *op, StringAttr label) {
  auto tryOp = dyn_cast_if_present<TryOp>(op);
  return tryOp && tryOp.getLabelAttr() && tryOp.getLabelAttr() == label;
}

bool TryRaiseOp::isParentNode(Operation *op) {
  return isMatchingTry(op, getLabelAttr());
}

void TryRaiseOp::getBranchTargets(ArrayRef<Attribute>,
                                  SmallVectorImpl<ControlFlowTarget> &targets) {
  targets.push_back(ControlFlowTarget::region(1, getOperands()));
}

Q::ErrorTreeOrSuccess TryRaiseOp::interpret(ArrayRef<Attribute> operands,
                                            Q::InterpreterState &state) {
  for (Operation *parent = (*this)->getParentOp(); parent;
       parent = parent->getParentOp()) {
    if (!isMatchingTry(parent, getLabelAttr()))
      continue;
    state.transferControlFlowTo(cast<TryOp>(parent).getExceptRegion(),
                                operands);
    return Q::SuccessType();
  }
  return hookError(*this, "no enclosing 'lit.try' carries the label " +
                              llvm::Twine('"') + getLabel() + "\"");
}

Q::ErrorTreeOrSuccess
TryRaiseOp::parametric_interpret(ArrayRef<Attribute> operands,
                                 Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}
