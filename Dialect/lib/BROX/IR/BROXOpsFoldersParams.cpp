//===- BROXOpsFoldersParams.cpp - Running the parameter operations --------===//
//
// The parameter operations exist only while a generator is still parametric:
// the parametric interpreter runs them to bind declarations, check
// constraints and unroll compile-time branches and loops. Constants and
// materialised values also run in concrete code; a rebind there is a fold.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "BROXOpsSupport.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using BROX::detail::firstOperand;

//===----------------------------------------------------------------------===//
// Shared helpers
//===----------------------------------------------------------------------===//

/// A compile-time condition: a builtin bool or a scalar bool constant.
/// Anything else has no truth value.
static std::optional<bool> conditionValue(Attribute value) {
  // A null value has no truth value either, so callers may pass the result of a failed rebind or
  // cast straight in and check only the returned optional.
  if (!value)
    return std::nullopt;
  // Sugar goes first, because the casts and the type comparison below look only at the outermost
  // attribute.
  value = SugarAttr::strip(value);
  if (auto boolean = dyn_cast<BoolAttr>(value))
    return boolean.getValue();
  auto simd = dyn_cast<SIMDAttr>(value);
  // The type must be exactly the scalar bool: a vector of bools or a scalar of another element
  // type gives nullopt rather than being read as nonzero.
  if (!simd ||
      simd.getType() != SIMDType::getScalarBoolType(value.getContext()))
    return std::nullopt;
  return simd.getAsBool();
}

/// Whether a compile-time value reaches compile-time memory anywhere inside.
static bool containsMemRef(Attribute value) {
  bool found = false;
  // The walk visits nested attributes too, so a reference buried in an aggregate is found; the
  // first hit settles the answer and ends the walk.
  value.walk([&](MemRefAttr) {
    found = true;
    return WalkResult::interrupt();
  });
  return found;
}

/// The constant's result; a value that reaches memory brings in a fresh copy
/// of that memory at every run, so runs never share it.
static ErrorTreeOrSuccess produceConstant(Operation *op, Attribute value,
                                          bool reachesMemory,
                                          InterpreterState &state) {
  // The value is put in a local list that internalizeMemory works on, so the payload it came from
  // stays as it was and can serve the next run. If loading fails, the error carries the op's
  // location and no result is mapped.
  SmallVector<Attribute, 1> results{value};
  if (reachesMemory)
    if (ErrorOrSuccess loaded = state.internalizeMemory(results); !loaded)
      return ErrorTree(op->getLoc(), loaded.takeError());
  state.mapResults(results);
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.param.constant and brox.param.materialize
//===----------------------------------------------------------------------===//

/// Both constant ops keep the value to produce and whether it refers to
/// compile-time memory.
static ErrorOrSuccess fillPayload(ParamConstantOp::Payload &payload,
                                  TypedAttr value) {
  payload.value = value;
  // The walk happens once, when the payload is filled, so each run only tests a flag. A null value
  // is stored as it is with the flag false, and filling still reports success.
  payload.containsMemRef = value && containsMemRef(value);
  return SuccessType();
}

ErrorOrSuccess ParamConstantOp::compile(Payload &payload, TargetInfoAttr) {
  return fillPayload(payload, getValue());
}

ErrorOrSuccess
ParamConstantOp::parametric_compile(Payload &payload, TargetInfoAttr,
                                    ArrayRef<Attribute>,
                                    ParametricInterpreterState &state) {
  // Here the value is rebound under the bindings in force when the payload is built, and the
  // memory flag is computed on that rebound value.
  return fillPayload(payload, state.getReboundAttribute(getValue()));
}

ErrorTreeOrSuccess ParamConstantOp::interpret(ArrayRef<Attribute>,
                                              const Payload &payload,
                                              InterpreterState &state) {
  return produceConstant(*this, payload.value, payload.containsMemRef, state);
}

Attribute ParamConstantOp::getInterpretedConstant(const Payload &payload) {
  // A value that reaches memory has no fixed constant to hand out, since interpret makes a fresh
  // copy on every run. Returning it here would let runs share one image; the null attribute says
  // that the op has to be run.
  return payload.containsMemRef ? Attribute() : Attribute(payload.value);
}

/// The memory image is the payload's own (not the rebound copy's): rebinding
/// leaves memory alone.
static ErrorTreeOrSuccess
produceParametricConstant(Operation *op, TypedAttr value, bool reachesMemory,
                          ParametricInterpreterState &state) {
  if (reachesMemory)
    return produceConstant(op, value, true, state);
  // The payload was filled earlier and a binding can be overwritten since then, as ParamApplyOp
  // does when it runs again, so a value without memory is rebound once more on every run.
  TypedAttr rebound = state.getReboundAttribute(value);
  if (!rebound)
    return BROX::detail::opError(op, "cannot rebind the value of " +
                                         op->getName().getStringRef());
  state.mapResults({rebound});
  return SuccessType();
}

ErrorTreeOrSuccess
ParamConstantOp::parametric_interpret(ArrayRef<Attribute>,
                                      const Payload &payload,
                                      ParametricInterpreterState &state) {
  return produceParametricConstant(*this, payload.value, payload.containsMemRef,
                                   state);
}

ErrorOrSuccess ParamMaterializeOp::compile(Payload &payload, TargetInfoAttr) {
  return fillPayload(payload, getValue());
}

ErrorOrSuccess
ParamMaterializeOp::parametric_compile(Payload &payload, TargetInfoAttr,
                                       ArrayRef<Attribute>,
                                       ParametricInterpreterState &state) {
  return fillPayload(payload, state.getReboundAttribute(getValue()));
}

ErrorTreeOrSuccess ParamMaterializeOp::interpret(ArrayRef<Attribute>,
                                                 const Payload &payload,
                                                 InterpreterState &state) {
  return produceConstant(*this, payload.value, payload.containsMemRef, state);
}

ErrorTreeOrSuccess
ParamMaterializeOp::parametric_interpret(ArrayRef<Attribute>,
                                         const Payload &payload,
                                         ParametricInterpreterState &state) {
  // Shares the path of brox.param.constant; the two ops differ in canonicalize, not in how they
  // run.
  return produceParametricConstant(*this, payload.value, payload.containsMemRef,
                                   state);
}

/// A materialised value becomes a plain constant once it is a simple
/// constant whose memory, if any, is all constant globals: such memory never
/// changes, so sharing it between uses is sound.
LogicalResult ParamMaterializeOp::canonicalize(ParamMaterializeOp op,
                                               PatternRewriter &rewriter) {
  TypedAttr value = op.getValue();
  // A value that still depends on parameters has to stay materialised, since the memory it will
  // reach is not settled yet.
  if (!ParameterAttr::isSimpleConstant(value))
    return rewriter.notifyMatchFailure(op, "value is not a simple constant");
  // Stays true for a value without any memory reference, which is therefore replaced as well.
  bool onlyConstGlobals = true;
  value.walk([&](MemRefAttr memref) {
    // One blob of another kind is enough to refuse: with two blobs, the first a constant global
    // and the second not, the second clears the flag. The return leaves the lambda, not just the
    // loop, and stops the walk over the remaining references.
    for (MemoryBlobAttr blob : memref.getModel().getMemory().getValue())
      if (blob.getKind() != MemoryKind::ConstGlobal) {
        onlyConstGlobals = false;
        return WalkResult::interrupt();
      }
    return WalkResult::advance();
  });
  if (!onlyConstGlobals)
    return rewriter.notifyMatchFailure(op, "value has memory references");
  rewriter.replaceOpWithNewOp<ParamConstantOp>(op, op.getType(), value);
  return success();
}

//===----------------------------------------------------------------------===//
// brox.param.declare and brox.param.apply
//===----------------------------------------------------------------------===//

ErrorTreeOrSuccess
ParamDeclareOp::parametric_interpret(ArrayRef<Attribute>,
                                     ParametricInterpreterState &state) {
  // The value is rebound before the declaration is bound, so its expression is resolved with the
  // bindings made by earlier operations.
  TypedAttr value = state.getReboundAttribute(getValue());
  if (!value)
    return BROX::detail::opError(*this, "cannot interpret brox.param.declare");
  state.appendParamValues({value}, 1, *this);
  // A declaration binds its value for the first time: nothing cached can
  // depend on it yet.
  (void)state.overwriteDeclBinding(getParamDecl(), value);
  return SuccessType();
}

ErrorTreeOrSuccess
ParamApplyOp::parametric_interpret(ArrayRef<Attribute>,
                                   ParametricInterpreterState &state) {
  // dyn_cast_if_present maps a failed rebind and a result of the wrong kind both to null, so the
  // single check below covers either case for the operands and the callee.
  auto operands = dyn_cast_if_present<ParameterExprArrayAttr>(
      state.getReboundAttribute(Attribute(getOperandsAttr())));
  auto callee = dyn_cast_if_present<SymbolConstantAttr>(
      state.getReboundAttribute(Attribute(getCalleeAttr())));
  if (!operands || !callee)
    return BROX::detail::opError(
        *this, "the callee of brox.param.apply does not rebind to a symbol "
               "constant; bind every parameter it names first");
  SmallVector<Attribute> args(operands.getValue().begin(),
                              operands.getValue().end());
  // The generator runs to completion inside this call, with the parameter values carried by the
  // callee symbol and the rebound operands as arguments. On failure nothing has been appended or
  // bound yet.
  ErrorTreeOr<TypedAttr> result =
      state.interpretGenerator(callee, callee.getParamValues(), args, getLoc());
  if (!result)
    return result.takeError();
  TypedAttr value = *result;
  state.appendParamValues({value}, 0, *this);
  // An apply can run more than once, for instance in a loop body, and give another value each
  // time. When the binding call reports true, cached parameter results may rest on the old value,
  // so the cache is dropped; keeping it would let later rebinds answer with stale values.
  if (state.overwriteDeclBinding(getParamDecl(), value))
    state.clearParameterCache();
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.param.assert
//===----------------------------------------------------------------------===//

ErrorTreeOrSuccess
ParamAssertOp::parametric_interpret(ArrayRef<Attribute>,
                                    ParametricInterpreterState &state) {
  // Two failures are kept apart: a condition that does not evaluate at all is reported first, and
  // one that evaluates to something without a truth value gets the message about binding
  // parameters.
  TypedAttr cond = state.getFailableReboundAttribute(getCond());
  if (!cond)
    return BROX::detail::opError(*this,
                                 "evaluate brox.param.assert's cond failed");
  std::optional<bool> holds = conditionValue(cond);
  if (!holds)
    return BROX::detail::opError(
        *this, "the condition of brox.param.assert is not a constant bool; "
               "bind every parameter it names first");
  if (*holds)
    return SuccessType();
  // The message is rebound only once the constraint has failed, as it may itself depend on
  // parameters. If it does not become a string, the diagnostic ends after "constraint failed: ".
  auto message = dyn_cast_if_present<StringAttr>(
      SugarAttr::strip(state.getReboundAttribute(Attribute(getMessage()))));
  return BROX::detail::opError(*this, "constraint failed: " +
                                          (message ? message.getValue() : ""));
}

LogicalResult ParamAssertOp::canonicalize(ParamAssertOp op,
                                          PatternRewriter &rewriter) {
  // Only a SIMD constant is considered here: any other attribute makes cond null, conditionValue
  // then returns nullopt, and the op stays for the interpreter to check.
  auto cond = dyn_cast<SIMDAttr>(SugarAttr::strip(op.getCond()));
  std::optional<bool> holds = conditionValue(cond);
  // A condition known to be false must not be removed: the assertion stays so that running it
  // reports the failure.
  if (!holds || !*holds)
    return failure();
  rewriter.eraseOp(op);
  return success();
}

//===----------------------------------------------------------------------===//
// brox.param.if and brox.param.yield
//===----------------------------------------------------------------------===//

/// Parameter-evaluation scope kinds of the compile-time control flow.
static constexpr int kLoopBodyScope = 5;
static constexpr int kIfBranchScope = 6;

ErrorTreeOrSuccess
ParamIfOp::parametric_interpret(ArrayRef<Attribute>,
                                ParametricInterpreterState &state) {
  std::optional<bool> cond =
      conditionValue(state.getReboundAttribute(Attribute(getCond())));
  if (!cond)
    return BROX::detail::opError(*this, "wrong param if condition");
  // Only the chosen region is entered, so declarations in the other one are not bound and its
  // assertions are not checked.
  Region &taken = *cond ? getThenRegion() : getElseRegion();
  // Two scopes are opened on the way in, parameter values first and evaluation frame second.
  // ParamYieldOp closes them in reverse; a loop exit inside the branch goes through
  // closeLoopBodyScopes instead, because no yield runs then. The pushes and those pops have to be
  // changed together.
  state.pushParamValues({}, false, nullptr);
  state.pushEvalFrame(*this, &taken, {}, kIfBranchScope);
  state.transferControlFlowTo(taken, {});
  return SuccessType();
}

ErrorTreeOrSuccess
ParamYieldOp::parametric_interpret(ArrayRef<Attribute> operands,
                                   ParametricInterpreterState &state) {
  state.popEvalFrame();
  state.popParamValues(false, *this, nullptr);
  // The yielded operands become the results of the if, the same mapping that canonicalize uses
  // when it replaces the op with them.
  state.transferControlFlowTo((*this)->getParentOp(), operands);
  return SuccessType();
}

/// Whether `op` introduces a parameter: hoisting stops there, since what
/// follows may depend on the declaration's scope.
static bool declaresParameter(Operation *op) {
  // An operation without the parameter interface counts as declaring nothing and may be hoisted.
  auto paramOp = dyn_cast<ParamOpInterface>(op);
  if (!paramOp)
    return false;
  bool declares = false;
  paramOp.walkDeclarations([&](ParamDeclAttr) { declares = true; });
  return declares;
}

LogicalResult ParamIfOp::canonicalize(ParamIfOp op, PatternRewriter &rewriter) {
  Block &thenBlock = op.getThenRegion().front();
  Block &elseBlock = op.getElseRegion().front();
  // Without results and with nothing but a terminator in each branch, the if can be dropped
  // whatever its condition is, so this case comes before the test for a constant.
  if (op->getNumResults() == 0 && llvm::hasSingleElement(thenBlock) &&
      llvm::hasSingleElement(elseBlock)) {
    Operation *thenEnd = thenBlock.getTerminator();
    Operation *elseEnd = elseBlock.getTerminator();
    if (isa<ParamYieldOp>(thenEnd) && isa<ParamYieldOp>(elseEnd)) {
      rewriter.eraseOp(op);
      return success();
    }
    auto leaves = [](Operation *end) {
      return end->getNumOperands() == 0 &&
             isa<ParamYieldOp, HLCF::BreakOp>(end);
    };
    // A branch that yields falls through to the break right after the if, and a branch that breaks
    // leaves at once. Both paths end in the same break, so the choice has no effect. Operands are
    // excluded because they would make the exits differ.
    if (leaves(thenEnd) && leaves(elseEnd) &&
        isa_and_present<HLCF::BreakOp>(op->getNextNode())) {
      rewriter.eraseOp(op);
      return success();
    }
  }

  auto cond = dyn_cast<SIMDAttr>(SugarAttr::strip(op.getCond()));
  std::optional<bool> value = conditionValue(cond);
  if (!value)
    return rewriter.notifyMatchFailure(op, "condition is not a constant");
  Block &dead = *value ? elseBlock : thenBlock;
  Block &live = *value ? thenBlock : elseBlock;
  // An unreachable op at the front of the dead branch is the mark left by the purge at the end of
  // this pattern. Failing here, before anything is moved, keeps the pattern from matching the same
  // if again without end.
  if (isa<UnreachableOp>(dead.front()))
    return rewriter.notifyMatchFailure(op, "dead block already purged");

  Operation *stop = &live.front();
  // Operations move one by one to just before the if, which keeps their order. With a live branch
  // of a, b, a declaration, c and a yield, a and b move out while the declaration, c and the yield
  // stay. The terminator is never moved in this loop.
  while (stop != live.getTerminator() && !declaresParameter(stop)) {
    // The successor is read before the move, since afterwards the next node of the moved op is the
    // if itself.
    Operation *next = stop->getNextNode();
    rewriter.moveOpBefore(stop, op);
    stop = next;
  }

  // Reaching the yield means the whole body was hoisted, so its operands are now defined ahead of
  // the if and can stand in for the results.
  if (auto yield = dyn_cast<ParamYieldOp>(stop)) {
    rewriter.replaceOp(op, yield.getOperands());
    return success();
  }
  if (isa<UnreachableOp, HLCF::BreakOp, HLCF::ContinueOp>(stop)) {
    // Control leaves here: what follows the if in its block is dead.
    Block *block = op->getBlock();
    // Erasing from the back removes users in this block before the values they use, including uses
    // of the results of the if. The block must lose its old terminator as well, since the hoisted
    // one takes its place.
    while (&block->back() != op.getOperation())
      rewriter.eraseOp(&block->back());
    rewriter.moveOpBefore(stop, op);
    rewriter.eraseOp(op);
    return success();
  }
  // A declaration stopped the hoisting: the live branch stays, the dead one
  // is purged once.
  rewriter.modifyOpInPlace(op, [&] {
    // A live branch whose terminator is none of the kinds handled above also ends up here. The
    // dead block is emptied from the back so that users go before definitions.
    while (!dead.empty())
      rewriter.eraseOp(&dead.back());
    // The emptied block still needs a terminator, and this one doubles as the mark tested before
    // hoisting.
    rewriter.setInsertionPointToEnd(&dead);
    UnreachableOp::create(rewriter, op.getLoc(),
                          /*isAfterUnreachableCall=*/false);
  });
  return success();
}

//===----------------------------------------------------------------------===//
// brox.param.for, brox.param.for.continue and brox.param.for.break
//===----------------------------------------------------------------------===//

static SmallVector<TypedAttr>
reboundParamValues(SymbolConstantAttr callee,
                   ParametricInterpreterState &state) {
  SmallVector<TypedAttr> values;
  values.reserve(callee.getParamValues().size());
  // The order of the symbol's own parameter values is kept, because the generator receives the
  // list by position.
  for (TypedAttr value : callee.getParamValues())
    values.push_back(state.getReboundAttribute(value));
  return values;
}

// Each iteration runs this op once more in the interpreter's loop, so the
// interpreter's step budget bounds the iterations: a loop whose has-next
// never turns false ends with the budget's diagnostic instead of hanging.
ErrorTreeOrSuccess
ParamForOp::parametric_interpret(ArrayRef<Attribute> operands,
                                 ParametricInterpreterState &state) {
  Operation *self = *this;
  auto hasNext = dyn_cast_if_present<SymbolConstantAttr>(
      state.getReboundAttribute(Attribute(getHasNextAttr())));
  auto getNext = dyn_cast_if_present<SymbolConstantAttr>(
      state.getReboundAttribute(Attribute(getGetNextIterAttr())));
  if (!hasNext || !getNext)
    return BROX::detail::opError(
        self, "the iteration generators of brox.param.for do not rebind to "
              "symbol constants; bind every parameter they name first");

  ParametricInterpreterState::OpSideEffectMap &entries =
      state.currOpSideEffectState();
  auto found = entries.find(self);
  // The loop starts afresh when it has no entry, or when its entry holds no current iterator. The
  // second case follows a break, which leaves the entry behind; only a continue sets currentIter.
  // An inner loop that was left by break therefore begins at its initial iterator when the outer
  // loop reaches it again.
  bool fresh = found == entries.end() || !found->second.currentIter;

  SmallVector<TypedAttr> hasNextParams = reboundParamValues(hasNext, state);
  // The function type is looked up only to learn how has-next takes its first argument.
  ErrorOr<Type> generator = state.lookupFuncTypeGenerator(hasNext.getSymbol());
  if (!generator)
    return ErrorTree(getLoc(), generator.takeError());
  auto funcTypeGenerator = dyn_cast<FuncTypeGeneratorType>(*generator);
  if (!funcTypeGenerator)
    return BROX::detail::opError(
        self, "the has-next callee of brox.param.for is not a function "
              "generator");
  FuncType hasNextType = funcTypeGenerator.getBody();

  auto iter = dyn_cast_if_present<TypedAttr>(
      fresh ? Attribute(state.getReboundAttribute(getInitial()))
            : found->second.currentIter);
  if (!iter)
    return BROX::detail::opError(
        self, "the iterator of brox.param.for is not a typed value");

  Attribute arg = iter;
  // For read and owned the iterator is passed as a plain value. Any other convention gets it
  // wrapped as a store to memory, typed by the declared argument. A has-next type without
  // arguments keeps the plain value.
  if (!hasNextType.getArguments().empty()) {
    ArgConvention convention = hasNextType.getArgConvention(0);
    if (convention != ArgConvention::read && convention != ArgConvention::owned)
      arg = StoreToMemAttr::get(iter, hasNextType.getArguments().front());
  }
  // Has-next is asked before every iteration, the first included, so a loop may run zero times;
  // its initial operands then pass through as the results.
  ErrorTreeOr<TypedAttr> more =
      state.interpretGenerator(hasNext, hasNextParams, {arg}, getLoc());
  if (!more)
    return more.takeError();
  std::optional<bool> goOn = conditionValue(*more);
  if (!goOn)
    return BROX::detail::opError(
        self, "the has-next generator of brox.param.for did not produce a "
              "bool; it must return a builtin or scalar bool");

  if (!*goOn) {
    SmallVector<Attribute> loopValues;
    if (fresh)
      llvm::append_range(loopValues, operands);
    else
      loopValues.assign(found->second.loopValues.begin(),
                        found->second.loopValues.end());
    // Dropping the entry makes a later run of the same op start from its initial iterator.
    entries.erase(self);
    state.transferControlFlowTo(self, loopValues);
    return SuccessType();
  }

  (void)state.overwriteDeclBinding(getParamDecl(), iter);
  auto pointer = StoreToMemAttr::get(
      iter, PointerType::get(iter.getType(), 0u, /*isNonNull=*/false));
  SmallVector<TypedAttr> getNextParams = reboundParamValues(getNext, state);
  // Get-next takes a pointer to the current iterator and runs before the body. With initial 0,
  // has-next testing i < 2 and get-next giving i + 1, the first run enters the body with 0 and
  // keeps 1 in nextIter; the continue makes 1 current; the second run keeps 2; the third asks
  // has-next about 2, gets false and leaves.
  ErrorTreeOr<TypedAttr> next = state.interpretGeneratorWithResultSlot(
      getNext, getNextParams, {pointer}, getLoc());
  if (!next)
    return next.takeError();

  // The map may have grown while the generators ran.
  ParametricInterpreterState::OpSideEffectState &entry = entries[self];
  SmallVector<Attribute> loopValues;
  if (fresh) {
    // Clears what an earlier run that ended in a break may have left, such as its loop values.
    entry = {};
    llvm::append_range(loopValues, operands);
  } else {
    loopValues.assign(entry.loopValues.begin(), entry.loopValues.end());
  }
  // The iterator stays null while the body runs. ParamForContinueOp later moves nextIter into it,
  // which marks the next run as a continuation; a break leaves it null, so the prepared iterator
  // is not used.
  entry.currentIter = nullptr;
  entry.nextIter = *next;
  // The scopes open only after both generators have succeeded, so an error above leaves nothing to
  // unwind. closeLoopBodyScopes closes them in reverse order.
  state.pushParamValues({pointer}, false, self);
  state.pushEvalFrame(self, &getBody(), {}, kLoopBodyScope);
  state.transferControlFlowTo(getBody(), loopValues);
  return SuccessType();
}

static ParamForOp enclosingLoop(Operation *op) {
  // Finds the nearest loop, so an exit in nested loops belongs to the innermost one, and no other
  // brox.param.for lies between the two.
  return op->getParentOfType<ParamForOp>();
}

/// Leaves the loop body from `exit`: the body's scope closes, and so does
/// the scope of every compile-time if that `exit` sits in, since each of
/// them opened one on the way in.
static void closeLoopBodyScopes(Operation *exit, ParamForOp loop,
                                ParametricInterpreterState &state) {
  // An exit inside two nested compile-time ifs pops three evaluation frames, one for each if and
  // one for the body. The walk ends only at the loop, so the loop must be an ancestor of the exit,
  // as enclosingLoop guarantees.
  for (Operation *parent = exit->getParentOp(); parent != loop;
       parent = parent->getParentOp())
    if (isa<ParamIfOp>(parent))
      state.popEvalFrame();
  state.popEvalFrame();
  state.popParamValues(false, exit, loop);
}

ErrorTreeOrSuccess
ParamForContinueOp::parametric_interpret(ArrayRef<Attribute> operands,
                                         ParametricInterpreterState &state) {
  ParamForOp loop = enclosingLoop(*this);
  if (!loop)
    return BROX::detail::opError(
        *this, "INTERNAL ERROR: cannot find parent ParamForOp");
  // The scopes close before the entry is looked up, so the side-effect state is read at the level
  // where ParamForOp wrote it, ahead of its own pushes.
  closeLoopBodyScopes(*this, loop, state);
  ParametricInterpreterState::OpSideEffectMap &entries =
      state.currOpSideEffectState();
  auto found = entries.find(loop.getOperation());
  if (found == entries.end())
    return BROX::detail::opError(
        *this, "the enclosing brox.param.for is not running; a continue "
               "must be reached from its body");
  // The operands are only a view, so they are copied into the entry, where the next run of the
  // loop picks them up as the body's arguments or as its results.
  found->second.loopValues.assign(operands.begin(), operands.end());
  found->second.currentIter = found->second.nextIter;
  state.transferControlFlowToParent(loop, operands);
  return SuccessType();
}

ErrorTreeOrSuccess
ParamForBreakOp::parametric_interpret(ArrayRef<Attribute> operands,
                                      ParametricInterpreterState &state) {
  ParamForOp loop = enclosingLoop(*this);
  if (!loop)
    return BROX::detail::opError(
        *this, "INTERNAL ERROR: cannot find parent ParamForOp");
  // The entry is not touched: its currentIter is already null, which is enough for the next run to
  // count as fresh.
  closeLoopBodyScopes(*this, loop, state);
  // The operands go to the loop op as its results, the same transfer that ParamForOp makes when
  // has-next turns false.
  state.transferControlFlowTo(loop, operands);
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.rebind
//===----------------------------------------------------------------------===//

OpFoldResult RebindOp::fold(FoldAdaptor adaptor) {
  if (getType() == getInput().getType()) {
    if (Attribute constant = adaptor.getInput())
      return constant;
    return getInput();
  }
  Value input = getInput();
  // Skips a whole chain of rebinds. For a value of type A rebound to B and then back to A, the
  // outer op ends up reading the original value, and the next fold sees equal types and removes
  // it.
  while (auto inner = input.getDefiningOp<RebindOp>())
    input = inner.getInput();
  // Nothing was skipped, so an empty result reports that there is no change; claiming one would
  // make the folder try the op again and again.
  if (input == getInput())
    return {};
  getInputMutable().assign(input);
  // Returning the op's own result is how an MLIR folder reports an update in place.
  return getResult();
}

ErrorTreeOrSuccess RebindOp::interpret(ArrayRef<Attribute> operands,
                                       InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
RebindOp::parametric_interpret(ArrayRef<Attribute> operands,
                               ParametricInterpreterState &state) {
  // The declared type may name parameters, so it is rebound before the comparison. The value must
  // then already have exactly that type: it is passed on unchanged, never converted.
  Type type = state.getReboundType(getType());
  auto value = dyn_cast_if_present<TypedAttr>(firstOperand(operands));
  if (!value || value.getType() != type)
    return BROX::detail::opError(*this, "type mismatch");
  state.mapResults({value});
  return SuccessType();
}
