//===- HLCFForSwitchOps.cpp - Counted loops and multi-way branches --------===//
//
// `hlcf.for`, `hlcf.for.yield`, `hlcf.elif`, `hlcf.elif.yield` and
// `hlcf.switch`: their text, builders, checks, control-flow descriptions and
// interpreter hooks. The hooks and queries run on IR in any state, so they
// test every layout they rely on instead of assuming it.
//
//===----------------------------------------------------------------------===//

#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/HLCF/IR/HLCFScalars.h"
#include "Dialect/HLCF/IR/HLCFTripCount.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/APSInt.h"
#include "llvm/ADT/STLExtras.h"

#include <cassert>

using namespace mlir;
using namespace Q::HLCF;

//===----------------------------------------------------------------------===//
// Shared helpers
//===----------------------------------------------------------------------===//

bool Q::HLCF::isLoopBoundType(Type type) {
  // Builtin index is settled here. Any other type is a bound type only if it has a scalar dialect
  // interface and that interface accepts it.
  if (llvm::isa_and_present<IndexType>(type))
    return true;
  const ScalarDialectInterface *scalars = getScalarDialect(type);
  return scalars && scalars->isLoopBoundType(type);
}

/// The signed 64-bit value of a bound, a step or an induction value: an
/// integer attribute, or a scalar constant of index or of a signed integer.
/// None for anything else and for values beyond 64 bits.
static std::optional<int64_t> getLoopIntValue(Attribute value) {
  // An `IntegerAttr` is decided entirely in this branch: a failure here returns none and is not
  // retried through the scalar dialect interface below.
  if (auto integer = llvm::dyn_cast_if_present<IntegerAttr>(value)) {
    if (!llvm::isa<IntegerType, IndexType>(integer.getType()))
      return std::nullopt;
    // Only an explicitly unsigned type is read as unsigned; signless integers and index count as
    // signed. An 8-bit 0xFF is therefore 255 as `ui8` but -1 as `i8` or `si8`. A `ui64` holding
    // 2^64 - 1 does not fit the signed result, so it comes back as none rather than wrapping to
    // -1.
    return llvm::APSInt(integer.getValue(),
                        integer.getType().isUnsignedInteger())
        .tryExtValue();
  }
  auto typed = llvm::dyn_cast_if_present<TypedAttr>(value);
  // Constants that are not builtin integer attributes are read by the interface of their own
  // dialect. Without one the value stays unknown, which callers treat like a non-constant bound.
  const ScalarDialectInterface *scalars = getScalarDialect(typed);
  if (!scalars)
    return std::nullopt;
  return scalars->getLoopIntValue(typed);
}

/// The value of `value` when a constant operation defines it.
static std::optional<int64_t> getConstantLoopInt(Value value) {
  // `m_Constant` fills `attr` only when the defining operation is constant-like. A block argument
  // has no defining operation, so a bound passed in from outside the block counts as unknown even
  // if its callers happen to pass a constant.
  Attribute attr;
  if (!value || !matchPattern(value, m_Constant(&attr)))
    return std::nullopt;
  return getLoopIntValue(attr);
}

/// An interpreter hook's failure: the operation's location and a message.
static Q::ErrorTree hookError(Operation *op, const llvm::Twine &message) {
  return Q::ErrorTree(op->getLoc(), Q::Error(message));
}

/// Reads an attribute dictionary and checks its inherent entries, reporting
/// like an operation error at the place the dictionary begins.
template <typename OpT>
static ParseResult parseCheckedAttrDict(OpAsmParser &parser,
                                        OperationState &result) {
  // Taken before the dictionary is read, so that a bad entry is reported where the dictionary
  // begins and not after its closing brace.
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  // The lambda supplies the same `'name' op` prefix that `emitOpError` writes, because no
  // operation exists yet while parsing. The check runs on the parsed attribute list; what a caller
  // has already stored in the properties is not part of it.
  return OpT::verifyInherentAttrs(result.name, result.attributes, [&]() {
    return parser.emitError(loc)
           << "'" << result.name.getStringRef() << "' op ";
  });
}

/// `(%arg : type, ...)` when the entry block of `region` has arguments.
static void printRegionArgumentList(OpAsmPrinter &printer, Region &region) {
  // The emptiness test comes first because `front()` needs a block. Printing nothing for an empty
  // list matches `parseOptionalRegionArgumentList`, which accepts missing parentheses as no
  // arguments.
  if (region.empty() || region.front().getNumArguments() == 0)
    return;
  printer << "(";
  llvm::interleaveComma(
      region.front().getArguments(), printer,
      [&](BlockArgument arg) { printer.printRegionArgument(arg); });
  printer << ")";
}

static ParseResult
parseOptionalRegionArgumentList(OpAsmParser &parser,
                                SmallVectorImpl<OpAsmParser::Argument> &args) {
  // Succeeds with `args` left empty when no opening parenthesis follows. Callers pass the list on
  // to `parseRegion`, which makes it the arguments of the entry block.
  return parser.parseArgumentList(args, OpAsmParser::Delimiter::OptionalParen,
                                  /*allowType=*/true);
}

//===----------------------------------------------------------------------===//
// hlcf.for
//===----------------------------------------------------------------------===//

void ForOp::build(OpBuilder &builder, OperationState &state,
                  TypeRange resultTypes, Value lowerBound, Value upperBound,
                  Value step, ValueRange initValues, UnrollLevel unrollLevel,
                  ForLoopBoundCmpPredicate cmpPredicateType,
                  ForLoopIndVarCompute indVarComputeType) {
  MLIRContext *context = builder.getContext();
  // Operand positions are a contract: 0 is the lower bound, 1 the upper bound, 2 the step, and the
  // initial values start at 3 with the induction variable's. The interpreter hooks and
  // `insertVariants` index by these numbers, so a new operand cannot go in front without changing
  // them.
  state.addOperands({lowerBound, upperBound, step});
  state.addOperands(initValues);
  Properties &properties = state.getOrAddProperties<Properties>();
  properties.cmpPredicateType =
      ForLoopBoundCmpPredicateAttr::get(context, cmpPredicateType);
  properties.indVarComputeType =
      ForLoopIndVarComputeAttr::get(context, indVarComputeType);
  properties.unrollLevel = UnrollLevelAttr::get(context, unrollLevel);
  // The region is added without a block. The caller still has to give it one whose arguments match
  // the initial values and which ends in `hlcf.for.yield`, or `verify` cannot pass.
  state.addRegion();
  state.addTypes(resultTypes);
}

std::optional<int64_t> ForOp::getLowerBoundAsInt() {
  return getConstantLoopInt(getLowerBound());
}

std::optional<int64_t> ForOp::getStepAsInt() {
  return getConstantLoopInt(getStep());
}

std::optional<int64_t> ForOp::getTripCount() {
  std::optional<int64_t> lower = getLowerBoundAsInt();
  std::optional<int64_t> upper = getConstantLoopInt(getUpperBound());
  std::optional<int64_t> step = getStepAsInt();
  // A single unknown operand makes the whole count unknown. The count starts from the lower bound
  // operand, whereas the head test in `getEntryTargets` and `interpret` reads initial value 0, so
  // changing one of them does not change the other.
  if (!lower || !upper || !step)
    return std::nullopt;
  return computeTripCount(*lower, *upper, *step, getCmpPredicateType(),
                          getIndVarComputeType());
}

LogicalResult ForOp::verify() {
  if (failed(verifyUnrollLevel(*this, getUnrollLevelAttr())))
    return failure();
  // The text form writes one type for the lower bound, upper bound and step together, taken from
  // the lower bound. Operands of differing types could not be printed and parsed back, so they are
  // rejected here.
  Type lowerType = getLowerBound().getType();
  if (getUpperBound().getType() != lowerType)
    return emitOpError() << "upper bound type " << getUpperBound().getType()
                         << " does not match lower bound type " << lowerType;
  if (getStep().getType() != lowerType)
    return emitOpError() << "step type " << getStep().getType()
                         << " does not match lower bound type " << lowerType;
  // The first iteration value is the induction variable, which the body's
  // yield always hands on: a loop without it has no iteration at all.
  if (getInitValues().empty())
    return emitOpError() << "has no initial values; the first initial value "
                            "is the induction variable's";
  Block &body = getBody().front();
  // Body arguments mirror the initial values one for one: the induction variable, then one per
  // result, then values that are only carried between iterations.
  if (body.getNumArguments() != getInitValues().size())
    return emitOpError("operand count do not match body region argument count");
  for (auto [index, init] : llvm::enumerate(getInitValues()))
    if (init.getType() != body.getArgument(index).getType())
      return emitOpError()
             << "operand #" << index << " type " << init.getType()
             << " does not match type of corresponding block argument "
             << body.getArgument(index).getType();
  // Results are shifted by one against the initial values because value 0 is the induction
  // variable's. With two results, initial value 1 is compared with result 0 and value 2 with
  // result 1. The loop merely stops when the initial values run out; such a shortage surfaces in
  // `ForYieldOp::verify`, which ties both the results and the body arguments to the yield's
  // operand counts.
  unsigned numInits = getInitValues().size();
  for (unsigned index = 0; index < getNumResults() && index + 1 < numInits;
       ++index)
    if (getInitValues()[index + 1].getType() != getResult(index).getType())
      return emitOpError("operand types do not match return types");
  if (body.empty() || !llvm::isa<ForYieldOp>(body.back()))
    return emitOpError() << "body does not end in 'hlcf.for.yield'; end it "
                            "with the next induction value and the carried "
                            "values";
  return success();
}

/// The initial returned values: initial values 1 to R for R results.
static std::optional<ValueRange> getInitialReturnedValues(ForOp op) {
  // For two results and initial values `(iv, a, b, c)` this gives `(a, b)`: `iv` drives the loop
  // and `c` is carried but not returned. The size test has to come before `slice`, which asserts
  // on a range beyond the end, and a loop that has not been verified may be that short.
  ValueRange inits = op.getInitValues();
  if (inits.size() < 1 + op.getNumResults())
    return std::nullopt;
  return inits.slice(1, op.getNumResults());
}

void ForOp::getEntryTargets(ArrayRef<Attribute> operands,
                            SmallVectorImpl<ControlFlowTarget> &targets) {
  // `operands` runs parallel to the operation's operands; an entry whose value is not known gives
  // none below, so it widens the answer instead of failing.
  assert(operands.size() == getNumOperands() &&
         "one constant entry per operand");
  // The head test compares the induction variable on entry, initial value
  // 0, with the upper bound; when both are known only one way is open.
  std::optional<int64_t> entry =
      operands.size() > 3 ? getLoopIntValue(operands[3]) : std::nullopt;
  std::optional<int64_t> upper = getLoopIntValue(operands[1]);
  std::optional<ValueRange> initialReturned = getInitialReturnedValues(*this);
  // With a strict less-than test, an entry value of 0 and an upper bound of 10 open only the body,
  // while 10 and 10 open only the exit with the initial returned values. The lower bound and the
  // step play no part in this decision.
  if (entry && upper && initialReturned) {
    if (isLoopConditionMet(*entry, *upper, getCmpPredicateType()))
      targets.push_back(ControlFlowTarget::region(0, getInitValues()));
    else
      targets.push_back(ControlFlowTarget::exit(*initialReturned));
    return;
  }
  // When the entry value or the upper bound is unknown, or there are too few initial values,
  // neither way can be ruled out and both are reported.
  targets.push_back(ControlFlowTarget::region(0, getInitValues()));
  targets.push_back(ControlFlowTarget::exit(getResults()));
}

ValueRange ForOp::getEntryArguments(std::optional<unsigned> target) {
  // No target stands for leaving the loop, where the incoming values arrive as the operation's
  // results. A region index stands for entering the body, where they arrive as block arguments.
  if (!target)
    return getResults();
  assert(*target == 0 && "hlcf.for has one region");
  if (getBody().empty())
    return {};
  return getBody().front().getArguments();
}

Value ForOp::insertArgumentToRegion(Location loc, Type type,
                                    unsigned long index, Region &region) {
  // A variant is both returned and carried: one argument after the
  // returned values, one after everything.
  Block &block = region.front();
  // With R results the arguments are the induction variable, R returned values, then the others,
  // so `1 + R` is the first place after the returned ones, and `index` steps past variants
  // inserted earlier. For R = 1 and arguments `(iv, r, o)`, index 0 gives `(iv, r, v, o)` and the
  // append below makes it `(iv, r, v, o, v)`. This relies on `getNumResults()` not yet counting
  // the variants.
  block.insertArgument(index + getNumResults() + 1, type, loc);
  // The caller receives the appended argument, the carried copy. The one inserted among the
  // returned values has to be looked up by position if it is needed.
  return block.addArgument(type, loc);
}

void ForOp::insertVariants(ValueRange values) {
  // Skips the three bounds, the induction variable and the returned values. With one result, `(lb,
  // ub, step, iv, r, o)` gets the variant at position 5 and again at the end: `(lb, ub, step, iv,
  // r, v, o, v)`. From operand 3 on this is the order `insertArgumentToRegion` gives the body
  // arguments, which is what keeps the two matched. The second insertion asks for the operand
  // count afresh, so it lands after the first.
  unsigned afterReturned = 3 + 1 + getNumResults();
  (*this)->insertOperands(afterReturned, values);
  (*this)->insertOperands(getNumOperands(), values);
}

Q::ErrorTreeOrSuccess ForOp::interpret(ArrayRef<Attribute> operands,
                                       Q::InterpreterState &state) {
  // Four is the three bounds plus the induction variable's initial value. The indexed reads below
  // depend on this test.
  if (operands.size() < 4)
    return hookError(*this, "'hlcf.for' has no induction variable");
  std::optional<int64_t> entry = getLoopIntValue(operands[3]);
  std::optional<int64_t> upper = getLoopIntValue(operands[1]);
  if (!entry || !upper)
    return hookError(*this, "non-constant loop bound");
  // Dropping the bounds leaves exactly what the body takes, the induction variable first. The step
  // is not handed over: the body works out the next induction value itself and gives it to
  // `hlcf.for.yield`.
  ArrayRef<Attribute> inits = operands.drop_front(3);
  if (getBody().empty() || getBody().front().getNumArguments() != inits.size())
    return hookError(*this, "'hlcf.for' body does not take its " +
                                llvm::Twine(inits.size()) + " initial values");
  // A loop whose condition fails on entry never runs its body: its results
  // are the initial returned values.
  if (!isLoopConditionMet(*entry, *upper, getCmpPredicateType())) {
    // Guards the slice below: R results need the induction value plus R more. A loop with two
    // results and only two initial values fails here with a message.
    if (inits.size() < 1 + getNumResults())
      return hookError(*this, "'hlcf.for' has fewer initial values than "
                              "results to return");
    // Passing the operation rather than a region means the loop is finished, and the values given
    // become its results. The induction value is skipped by starting at 1.
    state.transferControlFlowTo(getOperation(),
                                inits.slice(1, getNumResults()));
    return Q::SuccessType();
  }
  // Enters the first iteration. From here on it is `ForYieldOp::interpret` that decides between
  // another round and leaving; this hook is not needed again for later iterations.
  state.transferControlFlowTo(getBody(), inits);
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
ForOp::parametric_interpret(ArrayRef<Attribute> operands,
                            Q::ParametricInterpreterState &state) {
  // The parametric state is accepted wherever an `InterpreterState` is expected, so both
  // interpreters share one set of rules and cannot drift apart.
  return interpret(operands, state);
}

/// `%lb to %ub step %s` with an optional `: type` giving all three one type,
/// index when absent.
static ParseResult parseForBoundsWithOptionalType(
    OpAsmParser &parser,
    SmallVectorImpl<OpAsmParser::UnresolvedOperand> &bounds, Type &type) {
  // Sized up front because the operands are parsed straight into slots 0 to 2, in the order in
  // which the operation stores them.
  bounds.resize(3);
  if (parser.parseOperand(bounds[0]) || parser.parseKeyword("to") ||
      parser.parseOperand(bounds[1]) || parser.parseKeyword("step") ||
      parser.parseOperand(bounds[2]))
    return failure();
  // The default is set before the optional colon is looked for, so that `%a to %b step %c` alone
  // means index. The printer leaves the type out in just that case, which keeps text and operation
  // in agreement.
  type = parser.getBuilder().getIndexType();
  if (succeeded(parser.parseOptionalColon()))
    return parser.parseType(type);
  return success();
}

static void printForBoundsWithOptionalType(OpAsmPrinter &printer,
                                           Value lowerBound, Value upperBound,
                                           Value step) {
  // Showing only the lower bound's type loses nothing in a verified loop, whose other two operands
  // have the same type.
  printer << lowerBound << " to " << upperBound << " step " << step;
  if (!llvm::isa<IndexType>(lowerBound.getType()))
    printer << " : " << lowerBound.getType();
}

ParseResult ForOp::parse(OpAsmParser &parser, OperationState &result) {
  SmallVector<OpAsmParser::UnresolvedOperand, 3> bounds;
  Type boundType;
  ForLoopBoundCmpPredicateAttr predicate;
  ForLoopIndVarComputeAttr update;
  // The brackets hold the bounds, their optional type, the comparison keyword and the update
  // keyword, in that order. The bounds cannot be resolved to values before their type has been
  // read, so they stay unresolved until the end.
  if (parser.parseLSquare() ||
      parseForBoundsWithOptionalType(parser, bounds, boundType) ||
      parser.parseCustomAttributeWithFallback(predicate) ||
      parser.parseCustomAttributeWithFallback(update) || parser.parseRSquare())
    return failure();
  Properties &properties = result.getOrAddProperties<Properties>();
  properties.cmpPredicateType = predicate;
  properties.indVarComputeType = update;

  // Initial values are resolved only after the whole loop has been read. This remembered place is
  // where a mismatch between their number and their types is reported.
  SMLoc headerLoc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::UnresolvedOperand, 4> initOperands;
  SmallVector<Type, 4> initTypes;
  SmallVector<Type, 4> resultTypes;
  // The region is held here until parsing has succeeded, so an early failure frees the partly read
  // body instead of leaving it in `result`.
  auto body = std::make_unique<Region>();
  if (parseLoop(parser, initOperands, initTypes, resultTypes, *body) ||
      parseCheckedAttrDict<ForOp>(parser, result))
    return failure();
  result.addRegion(std::move(body));
  result.addTypes(resultTypes);
  // The bounds are resolved first since resolving appends to `result.operands`, and the initial
  // values must start at operand 3.
  if (parser.resolveOperands(bounds, boundType, result.operands))
    return failure();
  return parser.resolveOperands(initOperands, initTypes, headerLoc,
                                result.operands);
}

void ForOp::print(OpAsmPrinter &printer) {
  printer << " [";
  printForBoundsWithOptionalType(printer, getLowerBound(), getUpperBound(),
                                 getStep());
  // The dialect gives its attributes no aliases: the bare keywords.
  printer << " " << stringifyForLoopBoundCmpPredicate(getCmpPredicateType())
          << " " << stringifyForLoopIndVarCompute(getIndVarComputeType())
          << "]";
  printLoop(printer, *this, getInitValues(), getInitValues().getTypes(),
            getResultTypes(), getBody());
  // These two already stand as keywords inside the brackets; printing them again in the dictionary
  // would state them twice.
  SmallVector<StringRef, 3> elided = {"cmpPredicateType", "indVarComputeType"};
  // A missing unroll level and an explicit `kNone` are both left out, so the text does not tell
  // them apart. Any other level appears in the dictionary.
  UnrollLevelAttr level = getUnrollLevelAttr();
  if (!level || level.getValue() == UnrollLevelAttr::kNone)
    elided.push_back("unrollLevel");
  printer.printOptionalAttrDict((*this)->getAttrDictionary().getValue(),
                                elided);
}

//===----------------------------------------------------------------------===//
// hlcf.for.yield
//===----------------------------------------------------------------------===//

LogicalResult ForYieldOp::verify() {
  auto loop = llvm::cast<ForOp>((*this)->getParentOp());
  // An empty body counts as taking no arguments, so that asking for them does not reach for a
  // block that is not there.
  unsigned numArgs =
      loop.getBody().empty() ? 0 : loop.getBody().front().getNumArguments();
  if (getNumOperands() != numArgs)
    return emitOpError("operand types do not match parent for-loop's body "
                       "region argument types");
  // The segment of returned values stands for the loop's results one for one; the operand count
  // checked above covers the induction variable and the other carried values as well.
  if (getReturnValues().size() != loop.getNumResults())
    return emitOpError("number of operands in return value segment do not "
                       "match parent for-loop's number of results.");
  // The types are compared with the initial values, and `ForOp::verify` ties those to the body
  // arguments, so together every round gets the same types. The shorter length bounds the loop
  // because the parent may itself have a mismatched number of initial values.
  ValueRange inits = loop.getInitValues();
  for (unsigned index = 0, e = std::min<size_t>(getNumOperands(), inits.size());
       index < e; ++index)
    if (getOperand(index).getType() != inits[index].getType())
      return emitOpError(
          "operand types do not match parent for-loop's operand types");
  return success();
}

bool ForYieldOp::isParentNode(Operation *op) {
  return llvm::isa_and_present<ForOp>(op);
}

void ForYieldOp::getBranchTargets(ArrayRef<Attribute> operands,
                                  SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == getNumOperands() &&
         "one constant entry per operand");
  // Misplaced yields (which their verifier rejects) know no bound.
  auto loop = llvm::dyn_cast_if_present<ForOp>((*this)->getParentOp());
  // Another round takes all operands, leaving takes just the returned segment. For `(next, r, o)`
  // the body gets all three values and the loop's results get `r`.
  ControlFlowTarget again = ControlFlowTarget::region(0, getOperands());
  ControlFlowTarget leave = ControlFlowTarget::exit(getReturnValues());
  std::optional<int64_t> next =
      operands.empty() ? std::nullopt : getLoopIntValue(operands[0]);
  // The yield has no operand for the upper bound, so it is looked up through the parent loop.
  // Without a loop `upper` stays empty, and that is what makes the use of `loop` inside the next
  // branch valid.
  std::optional<int64_t> upper =
      loop ? getConstantLoopInt(loop.getUpperBound()) : std::nullopt;
  if (next && upper) {
    targets.push_back(
        isLoopConditionMet(*next, *upper, loop.getCmpPredicateType()) ? again
                                                                      : leave);
    return;
  }
  // Either value unknown: the loop may go round again or end here, so both targets are reported.
  targets.push_back(again);
  targets.push_back(leave);
}

void ForYieldOp::insertVariants(ValueRange values) {
  // Each variant joins both segments, giving `(next, returned, variants, others, variants)`. That
  // is the order `ForOp::insertVariants` and `insertArgumentToRegion` produce, and all three have
  // to be applied with the same values in the same order for the counts to match again.
  getReturnValuesMutable().append(values);
  getOtherIterValuesMutable().append(values);
}

Q::ErrorTreeOrSuccess ForYieldOp::interpret(ArrayRef<Attribute> operands,
                                            Q::InterpreterState &state) {
  auto loop = llvm::dyn_cast_if_present<ForOp>((*this)->getParentOp());
  if (!loop || operands.empty())
    return hookError(*this,
                     "'hlcf.for.yield' does not end the body of an 'hlcf.for'");
  // Operand 0 is the induction value already advanced by the body. The hook compares it with the
  // bound but does not add the step.
  std::optional<int64_t> next = getLoopIntValue(operands[0]);
  if (!next)
    return hookError(*this, "non-constant induction variable");
  // A hook sees only its own operands: the bound must be a constant.
  std::optional<int64_t> upper = getConstantLoopInt(loop.getUpperBound());
  if (!upper)
    return hookError(*this, "non-constant loop bound");

  if (isLoopConditionMet(*next, *upper, loop.getCmpPredicateType())) {
    // The body has a block at this point, since this yield sits in it. What still needs checking
    // is that the block takes as many values as are forwarded.
    if (loop.getBody().front().getNumArguments() != operands.size())
      return hookError(
          *this, "'hlcf.for.yield' forwards " + llvm::Twine(operands.size()) +
                     " values but its loop's body takes " +
                     llvm::Twine(loop.getBody().front().getNumArguments()));
    state.transferControlFlowTo(loop.getBody(), operands);
    return Q::SuccessType();
  }
  // The loop is done. The returned segment must match the results in number, and the attributes
  // handed in must reach that far, before the slice is taken.
  unsigned numReturned = getReturnValues().size();
  if (numReturned != loop.getNumResults() || operands.size() < 1 + numReturned)
    return hookError(*this, "'hlcf.for.yield' returns " +
                                llvm::Twine(numReturned) +
                                " values but its loop has " +
                                llvm::Twine(loop.getNumResults()) + " results");
  // The returned values follow directly after the induction value, hence the slice from 1. For
  // `(next, a, b, c)` and two results, `a` and `b` leave the loop and `c` is dropped.
  state.transferControlFlowTo(loop.getOperation(),
                              operands.slice(1, numReturned));
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
ForYieldOp::parametric_interpret(ArrayRef<Attribute> operands,
                                 Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

/// `[keyword (values : types)]`; the colon and the types only when values
/// are there.
static ParseResult
parseYieldGroup(OpAsmParser &parser, StringRef keyword,
                SmallVectorImpl<OpAsmParser::UnresolvedOperand> &operands,
                SmallVectorImpl<Type> &types) {
  // Reads both `[retvals ()]` and `[retvals (%a, %b : i32, f32)]`. An empty operand list is
  // accepted, and then no colon may follow; a list with operands must have its types.
  if (parser.parseLSquare() || parser.parseKeyword(keyword) ||
      parser.parseLParen() || parser.parseOperandList(operands))
    return failure();
  if (!operands.empty() && parser.parseColonTypeList(types))
    return failure();
  return failure(parser.parseRParen() || parser.parseRSquare());
}

static void printYieldGroup(OpAsmPrinter &printer, StringRef keyword,
                            ValueRange values) {
  printer << "[" << keyword << " (";
  if (!values.empty())
    printer << values << " : " << values.getTypes();
  printer << ")]";
}

ParseResult ForYieldOp::parse(OpAsmParser &parser, OperationState &result) {
  // One place, the start of the yield's own text, serves both groups when the number of types
  // differs from the number of operands.
  SMLoc loc = parser.getCurrentLocation();
  OpAsmParser::UnresolvedOperand next;
  Type nextType;
  SmallVector<OpAsmParser::UnresolvedOperand, 4> returned, others;
  SmallVector<Type, 4> returnedTypes, otherTypes;
  if (parser.parseLSquare() || parser.parseKeyword("induction_var") ||
      parser.parseLParen() || parser.parseOperand(next) ||
      parser.parseColonType(nextType) || parser.parseRParen() ||
      parser.parseRSquare() ||
      parseYieldGroup(parser, "retvals", returned, returnedTypes) ||
      parseYieldGroup(parser, "iterargs", others, otherTypes) ||
      parser.parseOptionalAttrDict(result.attributes))
    return failure();
  // The operands form one flat list, and these sizes tell the accessors where each group starts.
  // Two returned values and one other give `{1, 2, 1}`. The printer hides the sizes because they
  // follow from the groups as written, so they have to be rebuilt here.
  result.getOrAddProperties<Properties>().operandSegmentSizes = {
      1, static_cast<int32_t>(returned.size()),
      static_cast<int32_t>(others.size())};
  // Resolved in segment order: induction value, returned values, others. Any other order would put
  // values into the wrong group without changing the sizes.
  if (parser.resolveOperand(next, nextType, result.operands) ||
      parser.resolveOperands(returned, returnedTypes, loc, result.operands))
    return failure();
  return parser.resolveOperands(others, otherTypes, loc, result.operands);
}

void ForYieldOp::print(OpAsmPrinter &printer) {
  printer << " [induction_var (" << getInductionVar() << " : "
          << getInductionVar().getType() << ")] ";
  printYieldGroup(printer, "retvals", getReturnValues());
  printer << " ";
  printYieldGroup(printer, "iterargs", getOtherIterValues());
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                /*elidedAttrs=*/{"operandSegmentSizes"});
}

//===----------------------------------------------------------------------===//
// hlcf.elif
//===----------------------------------------------------------------------===//

void ElifOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes,
                   unsigned count) {
  // The bound is inclusive: one region for the else part plus `count` more. `count` therefore
  // counts conditions and bodies together, not pairs; a chain with two conditions needs 4, which
  // gives 5 regions. The regions are left empty for the caller to fill.
  for (unsigned index = 0; index <= count; ++index)
    state.addRegion();
  state.addTypes(resultTypes);
}

/// A region that ends in an unreachable terminator is a dead arm: the front end
/// marks the arms after a constant-true condition that way, and control
/// never leaves it.
static bool isDeadArm(Operation &terminator) {
  return terminator.hasTrait<UnreachableTerminator>();
}

LogicalResult ElifOp::verify() {
  // Region 0 is the else region, odd regions are conditions and the even ones from 2 on are their
  // bodies. Two conditions make five regions: else, condition, body, condition, body. A
  // well-formed chain thus has an odd number of regions, at least three.
  unsigned numRegions = getNumRegions();
  if (numRegions % 2 == 0)
    return emitOpError(
        "operator elif conditions do not match the number of elif regions.");
  if (numRegions < 3)
    return emitOpError() << "has no condition; an elif chain holds at least "
                            "one condition region and the body it guards";
  // Regions without a terminator are the node check's and MLIR's to report.
  for (unsigned index = 0; index < numRegions; ++index) {
    Region &region = getRegion(index);
    if (region.empty() || region.front().empty())
      continue;
    Operation &terminator = region.front().back();
    bool isCondition = index % 2 == 1;
    // A condition has to hand its verdict on through `hlcf.elif.yield`, unless control never gets
    // to its end.
    if (isCondition && !llvm::isa<ElifYieldOp>(terminator) &&
        !isDeadArm(terminator)) {
      InFlightDiagnostic diag =
          emitOpError() << "condition region #" << index
                        << " does not end in 'hlcf.elif.yield'; end it with "
                           "the condition and the values it forwards";
      diag.attachNote(terminator.getLoc()) << "region ends here";
      return diag;
    }
    // The reverse rule for bodies and the else region: they have no condition to report, so the
    // chain's own yield is refused there. Other terminators are not judged here.
    if (!isCondition && llvm::isa<ElifYieldOp>(terminator)) {
      InFlightDiagnostic diag =
          emitOpError() << (index == 0 ? "else" : "body") << " region #"
                        << index
                        << " ends in 'hlcf.elif.yield', which only ends a "
                           "condition region; end it with 'hlcf.yield'";
      diag.attachNote(terminator.getLoc()) << "region ends here";
      return diag;
    }
  }
  return success();
}

void ElifOp::getEntryTargets(ArrayRef<Attribute> operands,
                             SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.empty() && "hlcf.elif has no operands");
  (void)operands;
  // The first condition; a chain without one (rejected by the verifier)
  // would go straight to its else region.
  targets.push_back(ControlFlowTarget::region(getNumRegions() > 1 ? 1 : 0));
}

ValueRange ElifOp::getEntryArguments(std::optional<unsigned> target) {
  if (!target)
    return getResults();
  assert(*target < getNumRegions() && "region index within the chain");
  Region &region = (*this)->getRegion(*target);
  if (region.empty())
    return {};
  return region.front().getArguments();
}

Q::ErrorTreeOrSuccess ElifOp::interpret(ArrayRef<Attribute>,
                                        Q::InterpreterState &state) {
  // Checks what the transfer below relies on: region 1 exists, has a block, and expects no values,
  // since the operation has no operands to give it.
  if (getNumRegions() < 2 || getRegion(1).empty() ||
      getRegion(1).front().getNumArguments() != 0)
    return hookError(*this, "'hlcf.elif' has no first condition to enter");
  // Starts the first condition only. The `hlcf.elif.yield` at its end then picks the body or the
  // next region of the chain, so the conditions run one after another and stop at the first that
  // holds.
  state.transferControlFlowTo(getRegion(1), {});
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
ElifOp::parametric_interpret(ArrayRef<Attribute> operands,
                             Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

ParseResult ElifOp::parse(OpAsmParser &parser, OperationState &result) {
  if (succeeded(parser.parseOptionalArrow()) &&
      parser.parseCommaSeparatedList([&]() -> ParseResult {
        return parser.parseType(result.types.emplace_back());
      }))
    return failure();
  // The text puts the else region last but the operation stores it as region 0. The clauses are
  // therefore collected here and added once the else region has gone in.
  SmallVector<std::unique_ptr<Region>, 4> clauses;
  auto elseRegion = std::make_unique<Region>();
  bool first = true;
  // Leaves the loop only at `else` or on an error, so a chain must have an else region: without
  // the keyword the next round expects another condition and fails when it finds none.
  while (true) {
    SmallVector<OpAsmParser::Argument, 4> condArgs, bodyArgs;
    // The first condition is entered with no values and takes none.
    if (!first && parseOptionalRegionArgumentList(parser, condArgs))
      return failure();
    first = false;
    auto condition = std::make_unique<Region>();
    auto body = std::make_unique<Region>();
    if (parser.parseRegion(*condition, condArgs) ||
        parser.parseKeyword("then") ||
        parseOptionalRegionArgumentList(parser, bodyArgs) ||
        parser.parseRegion(*body, bodyArgs))
      return failure();
    clauses.push_back(std::move(condition));
    clauses.push_back(std::move(body));
    if (succeeded(parser.parseOptionalKeyword("else"))) {
      SmallVector<OpAsmParser::Argument, 4> elseArgs;
      if (parseOptionalRegionArgumentList(parser, elseArgs) ||
          parser.parseRegion(*elseRegion, elseArgs))
        return failure();
      break;
    }
  }
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  // This order fixes the region numbers that the rest of the chain's code works with: else is 0,
  // then condition and body in turn from 1.
  result.addRegion(std::move(elseRegion));
  for (std::unique_ptr<Region> &region : clauses)
    result.addRegion(std::move(region));
  return success();
}

void ElifOp::print(OpAsmPrinter &printer) {
  if (getNumResults()) {
    printer << " -> ";
    llvm::interleaveComma(getResultTypes(), printer);
  }
  unsigned numRegions = getNumRegions();
  // Pairs of a condition and a body; an unverified chain may lack the body
  // of its last pair, which is then left out.
  for (unsigned index = 1; index + 1 < numRegions; index += 2) {
    printer << " ";
    // The parser takes no argument list for the first condition, so none is written for it; later
    // ones receive the values forwarded by the condition before them.
    if (index > 1)
      printRegionArgumentList(printer, getRegion(index));
    // Entry arguments are switched off because they are printed separately, ahead of the brace.
    // Terminators must be shown: the yield carries the condition and the forwarded values, which
    // could not be recovered otherwise.
    printer.printRegion(getRegion(index), /*printEntryBlockArgs=*/false,
                        /*printBlockTerminators=*/true);
    printer << " then ";
    printRegionArgumentList(printer, getRegion(index + 1));
    printer.printRegion(getRegion(index + 1), /*printEntryBlockArgs=*/false,
                        /*printBlockTerminators=*/true);
  }
  printer << " else ";
  printRegionArgumentList(printer, getElseRegion());
  printer.printRegion(getElseRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
  printer.printOptionalAttrDict((*this)->getAttrs());
}

//===----------------------------------------------------------------------===//
// hlcf.elif.yield
//===----------------------------------------------------------------------===//

bool ElifYieldOp::isParentNode(Operation *op) {
  return llvm::isa_and_present<ElifOp>(op);
}

/// The region a condition of the region `index` sends control to: its body
/// when it holds, else the next condition or, after the last, the else
/// region. None past the end of the chain (a yield that ends a body, which
/// the chain's verifier rejects).
static std::optional<unsigned>
getElifSuccessor(unsigned index, unsigned numRegions, bool holds) {
  // Region 0 is the else region and has no successor in the chain, and a last region without a
  // partner has no body to enter.
  if (index == 0 || index + 1 >= numRegions)
    return std::nullopt;
  if (holds)
    return index + 1;
  // In a chain of five regions, condition 1 leads to body 2 when it holds and to condition 3 when
  // it fails; condition 3 leads to body 4 or, being the last, back to region 0, the else region.
  return index + 2 < numRegions ? index + 2 : 0;
}

void ElifYieldOp::getBranchTargets(
    ArrayRef<Attribute> operands, SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == getNumOperands() &&
         "one constant entry per operand");
  auto chain = llvm::dyn_cast_if_present<ElifOp>((*this)->getParentOp());
  if (!chain)
    return;
  // The yield does not store its place in the chain. It is found from the region the yield sits
  // in, so it stays right when the yield moves along with its region.
  unsigned index = (*this)->getParentRegion()->getRegionNumber();
  unsigned numRegions = chain.getNumRegions();
  std::optional<unsigned> taken = getElifSuccessor(index, numRegions, true);
  std::optional<unsigned> notTaken = getElifSuccessor(index, numRegions, false);
  if (!taken || !notTaken)
    return;
  // No known constant leaves `cond` empty, which both tests below read as possible. A known
  // condition passes exactly one of them.
  std::optional<bool> cond =
      operands.empty() ? std::nullopt : getConstantCondition(operands[0]);
  // The body and the next region get the same forwarded values, so both must take the same
  // arguments. The condition itself is not among them.
  if (!cond || *cond)
    targets.push_back(ControlFlowTarget::region(*taken, getForwarded()));
  if (!cond || !*cond)
    targets.push_back(ControlFlowTarget::region(*notTaken, getForwarded()));
}

Q::ErrorTreeOrSuccess ElifYieldOp::interpret(ArrayRef<Attribute> operands,
                                             Q::InterpreterState &state) {
  auto chain = llvm::dyn_cast_if_present<ElifOp>((*this)->getParentOp());
  if (!chain || operands.empty())
    return hookError(*this, "'hlcf.elif.yield' does not end a condition of "
                            "an 'hlcf.elif'");
  std::optional<bool> cond = getConstantCondition(*this, operands);
  if (!cond)
    return hookError(*this, "non-constant condition in elif chain.");
  std::optional<unsigned> target =
      getElifSuccessor((*this)->getParentRegion()->getRegionNumber(),
                       chain.getNumRegions(), *cond);
  // Operand 0 is the condition and is used up by the choice of region; the remaining values go to
  // whichever region is entered.
  ArrayRef<Attribute> forwarded = operands.drop_front();
  // A null region stands for having no successor and joins the failure test below, together with
  // an empty region and a wrong number of arguments.
  Region *region = target ? &chain->getRegion(*target) : nullptr;
  if (!region || region->empty() ||
      region->front().getNumArguments() != forwarded.size())
    return hookError(*this, "'hlcf.elif.yield' has no region of its chain "
                            "to enter with " +
                                llvm::Twine(forwarded.size()) + " values");
  state.transferControlFlowTo(*region, forwarded);
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
ElifYieldOp::parametric_interpret(ArrayRef<Attribute> operands,
                                  Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

ParseResult ElifYieldOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand cond;
  SmallVector<OpAsmParser::UnresolvedOperand, 4> forwarded;
  SmallVector<Type, 4> types;
  // The condition's type is written only when it is not the plain scalar
  // bool, as for `hlcf.if`.
  if (detail::parseCondition(parser, cond, result.operands))
    return failure();
  // Remembered before the optional comma, so that a differing number of values and types is
  // reported at the start of the forwarded part.
  SMLoc forwardedLoc = parser.getCurrentLocation();
  // The comma announces forwarded values, and a type list is then required. Without it both lists
  // stay empty and the final resolve adds nothing after the condition.
  if (succeeded(parser.parseOptionalComma()) &&
      (parser.parseOperandList(forwarded) || parser.parseColonTypeList(types)))
    return failure();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  return parser.resolveOperands(forwarded, types, forwardedLoc,
                                result.operands);
}

void ElifYieldOp::print(OpAsmPrinter &printer) {
  printer << " ";
  detail::printCondition(printer, getCond());
  // The comma, the values and their types appear together or not at all, as the parser expects.
  if (!getForwarded().empty())
    printer << ", " << getForwarded() << " : " << getForwarded().getTypes();
  printer.printOptionalAttrDict((*this)->getAttrs());
}

//===----------------------------------------------------------------------===//
// hlcf.switch
//===----------------------------------------------------------------------===//

LogicalResult SwitchOp::verify() {
  ArrayRef<int32_t> cases = getCaseValues();
  // Checking the order first is what lets the next loop find duplicates by looking at neighbours.
  // `{3, 1}` is reported here, while `{1, 3, 3}` passes and is then reported as a duplicate 3.
  // Starting at 1 lets a switch with no case or one case through.
  for (size_t index = 1; index < cases.size(); ++index)
    if (cases[index] < cases[index - 1])
      return emitOpError("expected case values to be sorted");
  // Sorted, so a value seen twice stands next to itself.
  for (size_t index = 1; index < cases.size(); ++index)
    if (cases[index] == cases[index - 1])
      return emitOpError() << "duplicate case value: " << cases[index];
  // One region per case value plus the default, which is region 0; case value i belongs to region
  // i + 1.
  if (getNumRegions() != cases.size() + 1)
    return emitOpError() << "has " << cases.size() << " case values but "
                         << getNumRegions() - 1 << " case regions";
  return success();
}

/// The region a selector value enters: the case region of the first equal
/// case value, else the default region.
static unsigned getSwitchRegion(ArrayRef<int32_t> cases,
                                const APInt &selector) {
  // The selector is read as signed, and case values are widened to 64 bits for the comparison, so
  // a large selector is not cut down to match a small case. One that does not fit 64 bits matches
  // nothing and takes the default. For cases `{2, 5}`, selector 5 enters region 2 and selector 7
  // enters region 0.
  std::optional<int64_t> value = selector.trySExtValue();
  if (value)
    for (auto [position, caseValue] : llvm::enumerate(cases))
      if (caseValue == *value)
        return position + 1;
  return 0;
}

void SwitchOp::getEntryTargets(ArrayRef<Attribute> operands,
                               SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == 1 && "one constant entry per operand");
  if (auto selector = llvm::dyn_cast_if_present<IntegerAttr>(operands[0])) {
    unsigned region = getSwitchRegion(getCaseValues(), selector.getValue());
    // In a switch that has not been verified the case values may outnumber the case regions. The
    // match is then unusable, and control falls through to listing every region.
    if (region < getNumRegions()) {
      targets.push_back(ControlFlowTarget::region(region));
      return;
    }
  }
  // With an unknown selector every region can be entered, the default at index 0 included.
  for (unsigned index = 0, e = getNumRegions(); index < e; ++index)
    targets.push_back(ControlFlowTarget::region(index));
}

ValueRange SwitchOp::getEntryArguments(std::optional<unsigned> target) {
  if (!target)
    return getResults();
  assert(*target < getNumRegions() && "region index within the switch");
  // Nothing is forwarded into a case: arguments there fail the edge check.
  Region &region = (*this)->getRegion(*target);
  if (region.empty())
    return {};
  return region.front().getArguments();
}

Q::ErrorTreeOrSuccess SwitchOp::interpret(ArrayRef<Attribute> operands,
                                          Q::InterpreterState &state) {
  // An absent operand and an operand that is not an integer constant both end up as a null
  // selector, so one test covers them.
  auto selector = operands.empty()
                      ? IntegerAttr()
                      : llvm::dyn_cast_if_present<IntegerAttr>(operands[0]);
  if (!selector)
    return hookError(*this, "non-constant switch index");
  unsigned index = getSwitchRegion(getCaseValues(), selector.getValue());
  // Besides existing and having a block, the region must take no arguments: the switch has no
  // values to forward to a case.
  if (index >= getNumRegions() || getRegion(index).empty() ||
      getRegion(index).front().getNumArguments() != 0)
    return hookError(*this, "'hlcf.switch' has no region #" +
                                llvm::Twine(index) + " to enter");
  state.transferControlFlowTo(getRegion(index), {});
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
SwitchOp::parametric_interpret(ArrayRef<Attribute> operands,
                               Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
}

ParseResult SwitchOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand selector;
  if (parser.parseOperand(selector))
    return failure();
  if (succeeded(parser.parseOptionalArrow()) &&
      parser.parseCommaSeparatedList([&]() -> ParseResult {
        return parser.parseType(result.types.emplace_back());
      }))
    return failure();
  // The default is written first and is also region 0, so unlike the chain's else region it needs
  // no reordering.
  auto defaultRegion = std::make_unique<Region>();
  if (parser.parseKeyword("default") || parser.parseRegion(*defaultRegion))
    return failure();
  SmallVector<int32_t, 4> cases;
  SmallVector<std::unique_ptr<Region>, 4> caseRegions;
  // Case values and regions are collected in step, so equal positions belong together. Unsorted or
  // repeated values are accepted while reading and left to `verify`. A switch without any case is
  // valid text.
  while (succeeded(parser.parseOptionalKeyword("case"))) {
    int32_t value;
    auto region = std::make_unique<Region>();
    if (parser.parseInteger(value) || parser.parseRegion(*region))
      return failure();
    cases.push_back(value);
    caseRegions.push_back(std::move(region));
  }
  // The case values come from the `case` keywords, not from the dictionary, so they are stored as
  // a property here. An empty array is stored when there are no cases.
  result.getOrAddProperties<Properties>().caseValues =
      DenseI32ArrayAttr::get(parser.getContext(), cases);
  if (parseCheckedAttrDict<SwitchOp>(parser, result))
    return failure();
  // The default goes in ahead of the cases; `getSwitchRegion` adds one to a case's position on the
  // strength of this order.
  result.addRegion(std::move(defaultRegion));
  for (std::unique_ptr<Region> &region : caseRegions)
    result.addRegion(std::move(region));
  // The selector's type is not part of the text because it is taken to be index.
  return parser.resolveOperand(selector, parser.getBuilder().getIndexType(),
                               result.operands);
}

void SwitchOp::print(OpAsmPrinter &printer) {
  printer << " " << getArg();
  if (getNumResults()) {
    printer << " -> ";
    llvm::interleaveComma(getResultTypes(), printer);
  }
  printer.printNewline();
  printer << "default ";
  printer.printRegion(getDefaultRegion(), /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true);
  ArrayRef<int32_t> cases = getCaseValues();
  for (auto [index, region] : llvm::enumerate(getCaseRegions())) {
    printer.printNewline();
    printer << "case ";
    // There may be more regions than values before verification. Such a region is still printed,
    // with its value left blank, so that a dump of the broken operation shows it.
    if (index < cases.size())
      printer << cases[index];
    printer << " ";
    printer.printRegion(region, /*printEntryBlockArgs=*/true,
                        /*printBlockTerminators=*/true);
  }
  // The values already stand after their `case` keywords, so the dictionary leaves them out.
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                /*elidedAttrs=*/{"caseValues"});
}
