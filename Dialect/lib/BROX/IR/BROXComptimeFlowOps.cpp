//===- BROXComptimeFlowOps.cpp - Compile-time control flow ----------------===//
//
// Compile-time if and loops with their terminators. They live only in
// parametric IR: the parametric interpreter runs them and elaboration
// replaces them before functions become concrete, so their concrete
// interpreter hooks refuse to run. Where control goes is described through
// the structured control-flow interfaces alone.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "BROXOpsSupport.h"

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/HLCF/IR/HLCFOps.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Shared text
//===----------------------------------------------------------------------===//

/// A parameter value that unverified IR may lack; printing must not fail.
static void printColonTypeValue(OpAsmPrinter &printer, TypedAttr value) {
  if (value)
    printColonTypeParamValue(printer, value);
  else
    printer << "<<NULL ATTRIBUTE>>";
}

/// Refuses loop-carried values on an op that cannot carry any. The caller
/// (a promotion of memory to values) learns it through the error, and the
/// op is left as it was, so nothing is half rewritten.
static void refuseVariants(Operation *op, ValueRange values, StringRef reason) {
  // Having nothing to carry is the ordinary case and must stay silent; an error here would reject
  // operations that need no rewriting.
  if (values.empty())
    return;
  op->emitOpError() << "cannot take " << values.size()
                    << " loop-carried values; " << reason;
}

//===----------------------------------------------------------------------===//
// brox.param.if
//===----------------------------------------------------------------------===//

ParseResult ParamIfOp::parse(OpAsmParser &parser, OperationState &result) {
  TypedAttr cond;
  // The condition is read as a scalar boolean parameter value between angle brackets. It becomes a
  // property and not an operand, so this operation takes no SSA values.
  if (parser.parseLess() || parseScalarBoolParamValue(parser, cond) ||
      parser.parseGreater())
    return failure();
  SmallVector<Type> resultTypes;
  if (succeeded(parser.parseOptionalArrow()) &&
      parser.parseTypeList(resultTypes))
    return failure();
  // The order of creation fixes the numbering used throughout the operation: region 0 is the then
  // branch and region 1 the else branch. The isolation hooks and getEntryTargets depend on it.
  Region *thenRegion = result.addRegion();
  Region *elseRegion = result.addRegion();
  // The `else` keyword and its region are mandatory, even for a branch with nothing to do.
  if (parser.parseRegion(*thenRegion) || parser.parseKeyword("else") ||
      parser.parseRegion(*elseRegion))
    return failure();
  if (detail::parseCheckedAttrDict(parser, result,
                                   {getCondAttrName(result.name).getValue()}))
    return failure();
  result.getOrAddProperties<Properties>().cond = cond;
  result.addTypes(resultTypes);
  return success();
}

void ParamIfOp::print(OpAsmPrinter &printer) {
  printer << " <";
  // A missing condition is tolerated so that an operation can still be shown in a diagnostic
  // before it has been verified.
  if (TypedAttr cond = getCondAttr())
    printScalarBoolParamValue(printer, cond);
  else
    printer << "<<NULL ATTRIBUTE>>";
  printer << ">";
  HLCF::detail::printResultsAndBranches(printer, getResultTypes(),
                                        getThenRegion(), getElseRegion());
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getCondAttrName().getValue()});
}

bool ParamIfOp::isIsolatedFromAbove(unsigned regionIndex) {
  // Without this stop, any index above 1 would be answered as if it meant the else branch.
  if (regionIndex > 1)
    llvm::report_fatal_error("unknown region number");
  // Answers from a recorded flag and does not walk the region. False therefore means only that
  // isolation has not been recorded.
  return regionIndex == 0 ? getThenIsolated() : getElseIsolated();
}

void ParamIfOp::notifyKnownIsolatedFromAbove(unsigned regionIndex) {
  if (regionIndex > 1)
    llvm::report_fatal_error("unknown region number");
  // The flag is only ever raised here. A change that makes the region use an outer value
  // afterwards has to see to the recorded answer itself.
  if (regionIndex == 0)
    setThenIsolated(true);
  else
    setElseIsolated(true);
}

// The condition uses parameters but the operation introduces none, so both parameter lists are
// empty and the declaration hooks below have nothing to visit.
ArrayRef<ParamDeclAttr> ParamIfOp::getInputParams() { return {}; }

SmallVector<ParamDeclAttr, 6> ParamIfOp::getAllParams() { return {}; }

void ParamIfOp::getEntryTargets(
    ArrayRef<Attribute> operands,
    SmallVectorImpl<HLCF::ControlFlowTarget> &targets) {
  assert(operands.empty());
  (void)operands;
  // Both branches are possible entries until canonicalisation or the
  // parametric interpreter has decided the condition.
  targets.push_back(HLCF::ControlFlowTarget::region(0));
  // Both targets are given without values, in keeping with getEntryArguments, which reports no
  // arguments for either branch.
  targets.push_back(HLCF::ControlFlowTarget::region(1));
}

ValueRange ParamIfOp::getEntryArguments(std::optional<unsigned> target) {
  // No target stands for leaving the operation, where the incoming values are its results. A
  // region number stands for entering that branch, which receives nothing.
  if (!target)
    return getResults();
  assert(*target == 0 || *target == 1);
  return {};
}

void ParamIfOp::insertVariants(ValueRange values) {
  refuseVariants(*this, values,
                 "a compile-time if has no operands; carry the values through "
                 "the enclosing loop instead");
}

void ParamIfOp::walkDeclarations(function_ref<void(ParamDeclAttr)>) {}

void ParamIfOp::walkDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefValue &)>) {}

void ParamIfOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  // walkDeclarations reports nothing, so a caller that renames what was reported can only arrive
  // with an empty list.
  assert(decls.empty() && "brox.param.if declares no parameter");
  (void)decls;
}

// Answered without looking at the condition: a condition that is already constant does not make
// the operation any less parametric.
bool ParamIfOp::isImplicitlyParametric() { return true; }

void ParamIfOp::collectParameterUsesBelow(function_ref<void(Attribute)>,
                                          function_ref<void(Type)>) {}

ErrorTreeOrSuccess ParamIfOp::interpret(ArrayRef<Attribute>,
                                        InterpreterState &) {
  return BROX::detail::cannotInterpretInConcreteCode(*this);
}

//===----------------------------------------------------------------------===//
// brox.param.yield
//===----------------------------------------------------------------------===//

bool ParamYieldOp::isParentNode(Operation *op) {
  // A null operation gives false instead of failing, so a search through the parents may run past
  // the outermost one. The same terminator serves the compile-time if and the compile-time loop.
  return isa_and_present<ParamIfOp, ParamForOp>(op);
}

void ParamYieldOp::getBranchTargets(
    ArrayRef<Attribute> operands,
    SmallVectorImpl<HLCF::ControlFlowTarget> &targets) {
  // All operands are forwarded, in order, through the helper that the loop's break uses too.
  HLCF::exitWithAllOperands(*this, operands, targets);
}

ErrorTreeOrSuccess ParamYieldOp::interpret(ArrayRef<Attribute>,
                                           InterpreterState &) {
  return BROX::detail::cannotInterpretInConcreteCode(*this);
}

//===----------------------------------------------------------------------===//
// brox.param.for
//===----------------------------------------------------------------------===//

ParseResult ParamForOp::parse(OpAsmParser &parser, OperationState &result) {
  ParamDeclAttr paramDecl;
  TypedAttr initial, hasNext, getNextIter;
  // The header reads: loop parameter, `in` with the initial iterator, `has_next` and
  // `get_next_iter`, each of the three values with its type. They are compile-time values kept as
  // properties, separate from the SSA values that the loop carries.
  if (parseParamDecl(parser, paramDecl) || parser.parseKeyword("in") ||
      parseColonTypeParamValue(parser, initial) ||
      parser.parseKeyword("has_next") ||
      parseColonTypeParamValue(parser, hasNext) ||
      parser.parseKeyword("get_next_iter") ||
      parseColonTypeParamValue(parser, getNextIter))
    return failure();

  // Taken before the loop part, so that errors from resolving the carried operands point there.
  SMLoc loopLoc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::UnresolvedOperand> operands;
  SmallVector<Type> operandTypes, resultTypes;
  Region *body = result.addRegion();
  Region *elseRegion = result.addRegion();
  // parseLoop fills in the operands, their types, the result types and the body, so nothing can be
  // resolved until it has run. The body is region 0 and the else part region 1, the numbering that
  // the branch targets below use.
  if (HLCF::parseLoop(parser, operands, operandTypes, resultTypes, *body) ||
      parser.parseKeyword("else") || parseRegionWithArgs(parser, *elseRegion))
    return failure();

  OperationName name = result.name;
  // These four names are already given by the header, so they are passed along to be checked
  // against the trailing dictionary.
  if (detail::parseCheckedAttrDict(parser, result,
                                   {getGetNextIterAttrName(name).getValue(),
                                    getHasNextAttrName(name).getValue(),
                                    getInitialAttrName(name).getValue(),
                                    getParamDeclAttrName(name).getValue()}))
    return failure();
  Properties &properties = result.getOrAddProperties<Properties>();
  properties.paramDecl = paramDecl;
  properties.initial = initial;
  properties.hasNext = hasNext;
  properties.getNextIter = getNextIter;

  // The loop text supplies names and types as two separate lists; they are matched here, and a
  // difference in length is an error.
  if (parser.resolveOperands(operands, operandTypes, loopLoc, result.operands))
    return failure();
  result.addTypes(resultTypes);
  return success();
}

void ParamForOp::print(OpAsmPrinter &printer) {
  printer << " ";
  // The declaration and the three iterator values may be null in IR that has not been verified,
  // and each has a placeholder so that printing goes through.
  if (ParamDeclAttr decl = getParamDeclAttr())
    printParamDecl(printer, decl);
  else
    printer << "<<NULL ATTRIBUTE>>";
  printer << " in ";
  printColonTypeValue(printer, getInitialAttr());
  printer.printNewline();
  printer << " has_next ";
  printColonTypeValue(printer, getHasNextAttr());
  printer.printNewline();
  printer << " get_next_iter ";
  printColonTypeValue(printer, getGetNextIterAttr());
  printer << " ";
  HLCF::printLoop(printer, *this, getOperands(), getOperands().getTypes(),
                  getResultTypes(), getBody());
  printer << " else ";
  printRegionWithArgs(printer, *this, getElseRegion());
  // The four header attributes are elided because they have been printed in front of the loop;
  // parse takes them from there.
  printer.printOptionalAttrDict(
      (*this)->getAttrs(),
      {getParamDeclAttrName().getValue(), getInitialAttrName().getValue(),
       getHasNextAttrName().getValue(), getGetNextIterAttrName().getValue()});
}

LogicalResult ParamForOp::verify() {
  // Every carried value enters as an operand and leaves as a result, so the two lists correspond
  // position by position. The count is compared first because the zip below stops at the shorter
  // list.
  if (getNumOperands() != getNumResults())
    return emitOpError() << "has " << getNumOperands() << " operands but "
                         << getNumResults()
                         << " results; it should be the same";
  for (auto [index, types] :
       llvm::enumerate(llvm::zip(getOperands().getTypes(), getResultTypes()))) {
    auto [operandType, resultType] = types;
    if (operandType != resultType)
      return emitOpError() << "operand #" << index << " has type "
                           << operandType
                           << " but corresponding result has type "
                           << resultType;
  }
  return success();
}

LogicalResult ParamForOp::verifyRegions() {
  // The loop header names one body argument per loop value, with the
  // value's type; a body that takes other arguments would print as text
  // that reads back as another loop. Inside a function the control-flow
  // check of the function has already reported such a body.
  Block &entry = getBody().front();
  // Counts come before types here as well. With two loop values and a body of one argument, the
  // zip below would compare the first pair only and miss the second value.
  if (entry.getNumArguments() != getNumOperands())
    return emitOpError() << "body takes " << entry.getNumArguments()
                         << " arguments but the loop carries "
                         << getNumOperands()
                         << " values; give the body one argument per loop "
                            "value";
  for (auto [index, pair] : llvm::enumerate(
           llvm::zip(entry.getArgumentTypes(), getOperands().getTypes()))) {
    auto [argumentType, operandType] = pair;
    if (argumentType != operandType)
      return emitOpError() << "body argument #" << index << " has type "
                           << argumentType << " but loop value #" << index
                           << " has type " << operandType
                           << "; give the argument the value's type";
  }
  return success();
}

bool ParamForOp::isIsolatedFromAbove(unsigned regionIndex) {
  if (regionIndex > 1)
    llvm::report_fatal_error("unknown region number");
  // As with the compile-time if, this is a recorded flag and not a fresh inspection of the region.
  return regionIndex == 0 ? getBodyIsolated() : getElseIsolated();
}

void ParamForOp::notifyKnownIsolatedFromAbove(unsigned regionIndex) {
  if (regionIndex > 1)
    llvm::report_fatal_error("unknown region number");
  if (regionIndex == 0)
    setBodyIsolated(true);
  else
    setElseIsolated(true);
}

ArrayRef<ParamDeclAttr> ParamForOp::getInputParams() {
  // The view outlives the call: the one-element list is uniqued storage of
  // the context, not a temporary and not the op's attribute dictionary.
  ParamDeclAttr decl = getParamDeclAttr();
  // An operation without its declaration yields an empty list, so callers need no null check on
  // the entries.
  if (!decl)
    return {};
  return ParamDeclArrayAttr::get(getContext(), decl).getValue();
}

SmallVector<ParamDeclAttr, 6> ParamForOp::getAllParams() {
  ArrayRef<ParamDeclAttr> inputs = getInputParams();
  // Copies the view into a vector owned by the caller: one entry for a loop with its declaration,
  // none without.
  return SmallVector<ParamDeclAttr, 6>(inputs.begin(), inputs.end());
}

void ParamForOp::getEntryTargets(
    ArrayRef<Attribute> operands,
    SmallVectorImpl<HLCF::ControlFlowTarget> &targets) {
  // The attributes are used only for their count. The values handed to the body are the SSA
  // operands themselves, whatever constants are known for them.
  assert(operands.size() == getNumOperands() &&
         "one constant entry per operand");
  (void)operands;
  // The else region is entered only through a goto.else of the body.
  targets.push_back(HLCF::ControlFlowTarget::region(0, getOperands()));
}

ValueRange ParamForOp::getEntryArguments(std::optional<unsigned> target) {
  // Three answers: without a target the values arrive in the loop's results, for 0 in the body's
  // arguments, for 1 in those of the else region.
  if (!target)
    return getResults();
  if (*target > 1)
    llvm::report_fatal_error("unknown region number");
  Region &region = (*this)->getRegion(*target);
  // A region without blocks has no front block to ask, so it counts as taking no arguments.
  if (region.empty())
    return {};
  return region.front().getArguments();
}

void ParamForOp::walkDeclarations(function_ref<void(ParamDeclAttr)>) {}

void ParamForOp::walkDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefValue &)>) {}

void ParamForOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  // The loop variable is reached through `getInputParams`, not reported as
  // a declaration, so there is nothing to rename here.
  assert(decls.empty() && "brox.param.for reports no declaration");
  (void)decls;
}

// The iterator values are not consulted, so the answer stays the same when all of them are
// constants.
bool ParamForOp::isImplicitlyParametric() { return true; }

void ParamForOp::collectParameterUsesBelow(function_ref<void(Attribute)>,
                                           function_ref<void(Type)>) {}

ErrorTreeOrSuccess ParamForOp::interpret(ArrayRef<Attribute>,
                                         InterpreterState &) {
  return BROX::detail::cannotInterpretInConcreteCode(*this);
}

//===----------------------------------------------------------------------===//
// Terminators of brox.param.for
//===----------------------------------------------------------------------===//

// They serve the innermost enclosing loop, whatever nodes lie between.

bool ParamForContinueOp::isParentNode(Operation *op) {
  // Unlike param.yield, which also accepts a compile-time if, this one matches the loop alone. An
  // if in between is therefore passed over when the parent is searched for.
  return isa_and_present<ParamForOp>(op);
}

void ParamForContinueOp::getBranchTargets(
    ArrayRef<Attribute> operands,
    SmallVectorImpl<HLCF::ControlFlowTarget> &targets) {
  assert(operands.size() == getNumOperands() &&
         "one constant entry per operand");
  (void)operands;
  // Names the body again, as getEntryTargets of the loop does, but with this terminator's
  // operands. In a loop carrying (a, b), continuing with (x, y) starts the next round with a = x
  // and b = y, so count and types have to fit the body's arguments.
  targets.push_back(HLCF::ControlFlowTarget::region(0, getOperands()));
}

ErrorTreeOrSuccess ParamForContinueOp::interpret(ArrayRef<Attribute>,
                                                 InterpreterState &) {
  return BROX::detail::cannotInterpretInConcreteCode(*this);
}

bool ParamForBreakOp::isParentNode(Operation *op) {
  return isa_and_present<ParamForOp>(op);
}

void ParamForBreakOp::getBranchTargets(
    ArrayRef<Attribute> operands,
    SmallVectorImpl<HLCF::ControlFlowTarget> &targets) {
  // Goes through the exit helper with all operands and does not name region 1 here, in contrast to
  // goto.else below.
  HLCF::exitWithAllOperands(*this, operands, targets);
}

ErrorTreeOrSuccess ParamForBreakOp::interpret(ArrayRef<Attribute>,
                                              InterpreterState &) {
  return BROX::detail::cannotInterpretInConcreteCode(*this);
}

bool ParamForGotoElseOp::isParentNode(Operation *op) {
  return isa_and_present<ParamForOp>(op);
}

void ParamForGotoElseOp::getBranchTargets(
    ArrayRef<Attribute> operands,
    SmallVectorImpl<HLCF::ControlFlowTarget> &targets) {
  // The jump to the else region carries no values, so a non-empty list would mean that something
  // was attached which the target below cannot deliver.
  assert(operands.empty() && "Shouldn't exist by mem2reg time");
  (void)operands;
  // Region 1 of the loop, entered without values. This is the one terminator here that leads to
  // the else part.
  targets.push_back(HLCF::ControlFlowTarget::region(1));
}

void ParamForGotoElseOp::insertVariants(ValueRange values) {
  // There is no operand list to extend on this terminator, so any carried value is refused with an
  // error, while an empty list passes without effect.
  refuseVariants(*this, values,
                 "replace it by the contents of the loop's else region before "
                 "promoting memory to values");
}
