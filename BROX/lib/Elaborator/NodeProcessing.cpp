//===- NodeProcessing.cpp - Elaborating the ops of an instance ------------===//
//
// A node task walks the frames of its node, handing each op to the handler
// of its kind. A handler that needs an instance not finished yet returns
// `Blocked` before it changes anything it cannot redo, and the op is
// processed again from its start when the node resumes. The release that
// brings a node's dependencies to zero completes it and wakes whoever waits.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/Elaborator.h"

#include "BROX/Elaborator/Concretization.h"
#include "BROX/Elaborator/IREvaluator.h"
#include "BROX/Elaborator/InstanceSteps.h"
#include "BROX/Elaborator/ParamForUnrolling.h"
#include "BodyOpHandlers.h"
#include "CompileTimeControl.h"
#include "OpEvaluation.h"

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/HLCF/IR/HLCFInterfaces.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "mlir/IR/IRMapping.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Scheduling
//===----------------------------------------------------------------------===//

/// Gives back one unit of the graph's work.
static void releaseWorkUnit(ExpansionGraph &graph) {
  // fetch_sub gives the count before the subtraction, so 1 means this was the last unit and the
  // whole graph is finished.
  if (graph.numWorkItems.fetch_sub(1) == 1)
    makeChainAvailable(graph.workDone);
}

void Elaborator::scheduleImplNode(ImplNode *node) {
  // The unit is taken before the task is queued. Otherwise another task could bring the count to
  // zero and signal the end of the work with this node still to run.
  graph.numWorkItems.fetch_add(1);
  addNodeTask([this, node] { processImplNodeTask(node); });
}

void Elaborator::registerBlocker(ImplNode *node, Location loc,
                                 ParamNode *blocker) {
  // The caller must already have counted the node in the blocker's state, as specializeGenerator
  // does. Completion adds one work unit for each counted waiter, and releaseWait uses it up.
  expansionEdges.modify([&](ExpansionEdges &edges) {
    edges[blocker][node->paramNode].push_back(loc);
  });
  // The blocker is added before the callback is set, so that the release cannot come before the
  // wait it releases.
  node->addBlocker(loc, blocker);
  whenReady(blocker, [this, node] { releaseWait(node); });
}

void Elaborator::resumeNode(ImplNode *node) {
  // The unit the resumption holds; running the node gives it back.
  graph.numWorkItems.fetch_add(1);
  // Takes the same path as a wait that ends because an instance finished. There the completing
  // node supplies the unit; here the unit was taken just above.
  addNodeTask([this, node] { releaseWait(node); });
}

void Elaborator::releaseWait(ImplNode *node) {
  // The blocker was abandoned: the work is over and the node stays as it is.
  if (graph.isDraining())
    return;
  // Either branch gives back exactly one unit: processImplNodeTask does so at its end, and the
  // line below does so while other blockers remain.
  if (node->releaseBlocker()) {
    processImplNodeTask(node);
    return;
  }
  releaseWorkUnit(graph);
}

void Elaborator::processImplNodeTask(ImplNode *node) {
  // A run again holds the unit this task holds.
  node->runTask(
      [&] {
        // A failure means that the node cannot be completed now, for example because it is
        // blocked. Only the task's own unit is given back.
        if (failed(processImplNode(node)))
          return;
        // completeImplNodeProcessing gives back a unit of its own, and the task's unit is released
        // after it. Without the extra one the count would drop by two for a single task.
        graph.numWorkItems.fetch_add(1);
        completeImplNodeProcessing(node);
      },
      [&] { return !node->completed.load(); });
  releaseWorkUnit(graph);
}

//===----------------------------------------------------------------------===//
// The frame loop
//===----------------------------------------------------------------------===//

LogicalResult Elaborator::processImplNode(ImplNode *node) {
  ParamNode *param = node->paramNode;
  // A node without an op has no instance yet. It is only started here, and the failure keeps the
  // calling task from completing it.
  if (!node->op) {
    (void)specializeGenerator(node, param, param->generator.getLoc(), true);
    return failure();
  }
  // Success sends the failed node on to completion, where its waiters are woken and find the
  // error.
  if (node->hasError.load())
    return success();
  return processFrames(node, [&](Operation *op) { return processOp(node, op); },
                       {"node processing interrupted but no error set",
                        "skip with no new frame", "new frame with no skip",
                        "callback failed but no error set",
                        "unexpected error"});
}

ElaborationState Elaborator::processOp(ImplNode *node, Operation *op) {
  // Such ops need no elaboration: finalizeInstance erases every block after the first of a region.
  if (isOutsideEntryBlock(op))
    return ElaborationState::Done;
  if (auto declare = dyn_cast<ParamDeclareOp>(op))
    return processParamDeclareOp(node, declare);
  if (auto constant = dyn_cast<ParamConstantOp>(op))
    return processParamConstantOp(node, constant);
  if (auto materialize = dyn_cast<ParamMaterializeOp>(op))
    return processParamConstantOp(node, materialize);
  if (auto rebind = dyn_cast<RebindOp>(op))
    return processRebindOp(node, rebind);
  if (auto assertion = dyn_cast<ParamAssertOp>(op))
    return processParamAssertOp(node, assertion);
  if (auto branch = dyn_cast<ParamIfOp>(op))
    return processParamIfOp(node, branch);
  if (auto loop = dyn_cast<ParamForOp>(op))
    return processParamForOp(node, loop);
  // ParamApplyOp has no test of its own here; processGeneratorUser tells it apart from an ordinary
  // call.
  if (auto user = dyn_cast<GeneratorUserOpInterface>(op))
    return processCallOp(node, user);
  if (auto offload = dyn_cast<CompileOffloadOp>(op))
    return processCompileOffload(node, offload);
  if (auto deferred = dyn_cast<DeferredOp>(op))
    return processDeferredOp(node, deferred);
  if (isa<DebugInfo::ValueOp, DebugInfo::KillOp>(op))
    return ElaborationState::Done;
  return processGenericOp(node, op);
}

//===----------------------------------------------------------------------===//
// Completion
//===----------------------------------------------------------------------===//

void Elaborator::completeImplNodeProcessing(ImplNode *node) {
  // Runs once for the node's own ops and again for each pending instance that finishes. A call
  // brings one work unit, which the end of the function gives back. `param` is null for a node
  // that does not come from a generator.
  ParamNode *param = node->paramNode;
  // An instance the node waits for was abandoned: the work is over, and
  // the node neither completes nor counts work.
  if (graph.isDraining())
    return;
  bool complete = false;
  if (node->hasError.load()) {
    // With an error the remaining dependencies no longer matter. The exchange lets only the first
    // call complete the node; later ones just give back their unit.
    complete = !node->completed.exchange(true);
  } else if (node->numDependencies.fetch_sub(1) == 1 &&
             !node->completed.exchange(true)) {
    // Someone has asked to be told when the dependencies are gone. The node is put back to one
    // open dependency so that a later call can complete it, and this call's work unit is kept, not
    // released.
    if (node->completionWaiter) {
      node->numDependencies.store(1);
      node->completed.store(false);
      Korvo::AsyncValueRef<Korvo::Chain> waiter =
          std::move(*node->completionWaiter);
      // The waiter is moved out and the field cleared before the signal, because whoever is woken
      // may use the node at once.
      node->completionWaiter.reset();
      makeChainAvailable(waiter);
      return;
    }
    // The instances were still unfinished when the ops that named them were processed, so their
    // errors show up only now. The first failure is stored on this node and ends the loop.
    while (!node->pendingInstances.empty()) {
      InstanceUse use = node->pendingInstances.back();
      node->pendingInstances.pop_back();
      if (!collectConcreteImplementations(use.first, node, use.second))
        break;
    }
    for (InstanceUse &use : node->settledInstances) {
      if (node->hasError.load())
        break;
      if (!collectConcreteImplementations(use.first, node, use.second))
        break;
    }
    node->settledInstances.clear();
    if (!node->hasError.load())
      finalizeInstance(node);
    // The node also completes when one of its instances failed; otherwise its waiters would never
    // be woken.
    complete = true;
  }
  if (complete && param) {
    // Sets the completed flag and gets the waiter count that goes with it in one step. A user that
    // counts itself later sees the flag and does not wait.
    uint64_t old = param->state.load();
    while (
        !param->state.compare_exchange_weak(old, old | ParamNode::kCompleted)) {
    }
    // Units are added before the waiters are woken, since each of them gives one back. With three
    // waiters the count rises by three; adding them later could let it reach zero too early.
    graph.numWorkItems.fetch_add(
        static_cast<int64_t>(old & ParamNode::kWaiterMask));
    // Only a node that is still open signals `ready`; an abandoned one has left that state
    // already.
    if (param->completion.exchange(ParamNode::Completed) == ParamNode::Open)
      makeChainAvailable(param->ready);
  }
  releaseWorkUnit(graph);
}

void Elaborator::finalizeInstance(ImplNode *node) {
  // Pre-order, so that surplus blocks are gone before the walk goes down into the regions and no
  // op inside them is visited.
  node->op->walk<WalkOrder::PreOrder>([](Operation *op) {
    for (Region &region : op->getRegions())
      while (!region.empty() && &region.back() != &region.front()) {
        // Values of a block may still be used in other blocks, and a block must not be erased
        // while they are. Blocks A, B, C lose C first, then B, and A stays.
        region.back().dropAllDefinedValueUses();
        region.back().erase();
      }
  });
}

ImplNode *Elaborator::collectConcreteImplementations(Location loc,
                                                     ImplNode *user,
                                                     ParamNode *callee) {
  // A finished callee may hold an error. Then null is returned, and the user gets an error of its
  // own at `loc` with the callee's error beneath it.
  ErrorTreeOr<ImplNode *> concrete = callee->getFirstConcreteNode();
  if (concrete)
    return *concrete;
  std::string values = printSimpleParamAttrValues(
      callee->generator.getInputParams(), callee->paramValues.getValue(),
      static_cast<ErrorVerboseLevel>(options.elaborationErrorVerbose));
  std::string message =
      values.empty()
          ? std::string("call expansion failed")
          : "call expansion failed with parameter value(s): " + values;
  storeError(user, ErrorTree(loc, Error(message), takeError(concrete)));
  return nullptr;
}

//===----------------------------------------------------------------------===//
// Compile-time parameter operations
//===----------------------------------------------------------------------===//

ElaborationState Elaborator::processParamDeclareOp(ImplNode *node,
                                                   ParamDeclareOp op) {
  return bindParamDeclareOp(
      node, op,
      [](IREvaluator &evaluator, ParamDeclAttr decl, TypedAttr value) {
        // The binding goes into the evaluator, where expressions evaluated later find the
        // parameter's value.
        evaluator.getParamEvaluator().setDeclBinding(decl, value, false);
      });
}

template <typename OpT>
ElaborationState Elaborator::processParamConstantOp(ImplNode *node, OpT op) {
  // Serves both constant and materialize ops. Functions named inside the value are made concrete
  // too, so the op may have to wait for one of them.
  return concretizeParamConstantOp(
      node, op, [this](Attribute value, ImplNode *node, Location loc) {
        return concretizeSymbolsWithin(value, node, loc);
      });
}

//===----------------------------------------------------------------------===//
// Generator users, applications and compile-time branches
//===----------------------------------------------------------------------===//

ElaborationState Elaborator::processCallOp(ImplNode *node,
                                           GeneratorUserOpInterface op) {
  return processCalleeOf(node, op, [&](SymbolConstantAttr symbol) {
    return processGeneratorUser(op.getOperation(), symbol, node);
  });
}

// Serves calls and applies. A call needs only the callee's name, so it is rewritten even while the
// callee is unfinished. An apply runs the callee at compile time and must wait for its final body.
ElaborationState Elaborator::processGeneratorUser(Operation *op,
                                                  SymbolConstantAttr callee,
                                                  ImplNode *node) {
  Location loc = op->getLoc();
  if (!callee.getType().getInputParamTypes().empty()) {
    storeError(node, ErrorTree(loc, Error("cannot reference parametric "
                                          "function")));
    return ElaborationState::Interrupted;
  }
  bool isApply = isa<ParamApplyOp>(op);
  StringAttr name = callee.getSymbol().getRootReference();
  ImplNode *concrete = nullptr;
  ParamNode *calleeNode = nullptr;
  // Stays `Done` when no specialisation is asked for, as for a call that finds its callee by
  // symbol; `concrete` is set in that case.
  ElaborationState state = ElaborationState::Done;
  Operation *named = symbolTable.lookup(name);
  if (!checkCallable(node, named, name, loc))
    return ElaborationState::Interrupted;
  // Specialises the callee; an apply waits until its body is final.
  auto specialize = [&](ParamNode *callee) -> std::optional<ElaborationState> {
    calleeNode = callee;
    // Only an apply registers as a waiter. For a call, `Blocked` just says that the callee is
    // unfinished, and it is recorded as pending further down.
    state = specializeGenerator(node, calleeNode, loc, isApply);
    if (state == ElaborationState::Blocked && isApply)
      return ElaborationState::Blocked;
    if (state == ElaborationState::Interrupted) {
      // An error already stored on the node is kept in place of this general one.
      if (!node->hasError.load())
        storeError(
            node, ErrorTree(loc, Error("failed to elaborate callee function")));
      return ElaborationState::Interrupted;
    }
    if (state == ElaborationState::Done) {
      concrete = collectConcreteImplementations(loc, node, calleeNode);
      if (!concrete)
        return ElaborationState::Interrupted;
    }
    // No value means go on: either `concrete` is set, or a call has an unfinished callee.
    return std::nullopt;
  };
  auto generator = dyn_cast_or_null<GeneratorOpInterface>(named);
  if (generator) {
    ParamNode *own = node->paramNode;
    uint64_t depth = own ? own->depth : 0;
    // A node exactly at the limit may still expand. With a limit of 10, a node at depth 10 passes
    // and one at depth 11 fails with "11 levels deep". `own` is not null inside, as without it the
    // depth is 0.
    if (depth > passOptions.maxDepth) {
      // The depth limit plus one, in 64 bits so that the largest limit
      // does not wrap.
      storeError(
          node,
          ErrorTree(own->generator.getLoc(),
                    Error("elaborator expansion is " +
                          llvm::Twine(uint64_t(passOptions.maxDepth) + 1) +
                          " levels deep - infinite recursion?")));
      return ElaborationState::Interrupted;
    }
    auto values =
        ParameterExprArrayAttr::get(op->getContext(), callee.getParamValues());
    ErrorTreeOr<ParamNode *> created = getOrCreateNode(
        values, generator, getInstanceDepth(depth, values), loc, own);
    if (!created) {
      storeError(node, takeError(created));
      return ElaborationState::Interrupted;
    }
    if (std::optional<ElaborationState> early = specialize(*created))
      return *early;
  } else {
    // A symbol may name an instance that no node has asked for yet, or a
    // function compile-time code has still to add: the node waits for it.
    concrete = findImplNodeOrNull(name);
    // A node that suppresses blockers cannot wait for the name to appear, so an unknown name is an
    // error at once.
    if (!concrete && node->suppressBlockers) {
      storeError(node, unknownFunctionSymbolError(loc, name));
      return ElaborationState::Interrupted;
    }
    if (!concrete && !(concrete = findOrWaitForName(node, loc, name)))
      return ElaborationState::Blocked;
    // An instance named by its symbol is interpreted only once finished.
    if (isApply && concrete->paramNode)
      if (std::optional<ElaborationState> early =
              specialize(concrete->paramNode))
        return *early;
  }

  // Comes before the pending instance is recorded, because it may return `Blocked` and the op then
  // starts again from the top. The other order would record the same instance twice.
  if (ElaborationState state = concretizeResultTypes(node, op);
      state != ElaborationState::Done)
    return state;

  StringAttr newName;
  // Only a call gets here with this state, as `specialize` returned early for an apply. The call
  // takes the mangled name now, and the node's completion waits for the callee.
  if (state == ElaborationState::Blocked) {
    addPendingInstance(node, loc, calleeNode);
    newName = calleeNode->getMangledName();
  } else {
    auto func = dyn_cast_or_null<FuncOp>(concrete->op.getOperation());
    if (!func)
      llvm::report_fatal_error("expected FuncOp as instantiated callee");
    // An apply is not rewritten to name the function: it is evaluated, and its op disappears.
    if (auto apply = dyn_cast<ParamApplyOp>(op))
      return processParamApplyOp(node, apply, func);
    newName = func.getSymNameAttr();
  }
  IRRewriter rewriter(op->getContext());
  rewriter.setInsertionPoint(op);
  cast<GeneratorUserOpInterface>(op).concretizeCallee(
      rewriter, calleeReferences.get(newName, callee.getType()));
  return ElaborationState::Done;
}

ElaborationState Elaborator::processParamApplyOp(ImplNode *node,
                                                 ParamApplyOp op,
                                                 FuncOp callee) {
  Location loc = op.getLoc();
  Evaluated<Attribute> operands = evaluate(node, loc, op.getOperandsAttr());
  if (!operands.ready())
    return operands.state;
  auto arguments = dyn_cast<ParameterExprArrayAttr>(operands.value);
  if (!arguments) {
    storeError(
        node,
        ErrorTree(loc,
                  Error("the operands of 'brox.param.apply' are not a list of "
                        "parameter values")));
    return ElaborationState::Interrupted;
  }
  // Tried first with the arguments as evaluated, before their function symbols are made concrete.
  // A hit therefore skips both that step, which may block, and the interpretation.
  TypedAttr value = lookupCachedInterpretation(callee, arguments);
  if (!value) {
    Evaluated<Attribute> concrete =
        settle(node, concretizeSymbolsWithin(arguments, node, loc));
    if (!concrete.ready())
      return concrete.state;
    auto concreteArguments = cast<ParameterExprArrayAttr>(concrete.value);
    IREvaluator &evaluator = topEvaluator(node);
    evaluator.setErrorLoc(loc);
    ErrorTreeOr<TypedAttr> result =
        evaluator.evaluateFunction(callee, concreteArguments.getValue());
    if (!result) {
      storeError(node, takeError(result));
      return ElaborationState::Interrupted;
    }
    // The result is recorded under the concrete arguments, and the recorded value is the one used
    // from here on.
    ErrorTreeOr<TypedAttr> recorded = writeGlobalCachedInterpretation(
        callee, concreteArguments, *result, loc);
    if (!recorded) {
      storeError(node, takeError(recorded));
      return ElaborationState::Interrupted;
    }
    value = *recorded;
    // Stored under the original arguments as well, since the lookup above uses those as its key.
    mirrorInterpretation(callee, arguments, value);
  }
  // The result lives on as the binding of the op's parameter, so the op itself can go.
  topEvaluator(node).getParamEvaluator().setDeclBinding(op.getParamDecl(),
                                                        value, false);
  op->erase();
  return ElaborationState::Done;
}

ElaborationState Elaborator::processParamIfOp(ImplNode *node, ParamIfOp op) {
  return processComptimeIf(node, op, passOptions.elaborateDebugInfo);
}

//===----------------------------------------------------------------------===//
// Compile-time for-loops
//===----------------------------------------------------------------------===//

ElaborationState Elaborator::processParamForOp(ImplNode *node, ParamForOp op) {
  Location loc = op.getLoc();
  return unrollComptimeFor<FuncOp>(
      node, op, passOptions.loopUnrollingWarnThreshold,
      passOptions.elaborateDebugInfo,
      [&](Attribute value, StringRef missing, FuncOp &func,
          FuncType &type) -> std::optional<ElaborationState> {
        // Turns a loop function given as a value into its FuncOp and type. A returned state stops
        // the unrolling, be it for an error or for a function that is not ready; no value means go
        // on.
        SymbolConstantAttr symbol =
            extractSymbolConstantAttr(dyn_cast<TypedAttr>(value));
        if (!symbol) {
          storeError(node, ErrorTree(loc, Error(missing)));
          return ElaborationState::Interrupted;
        }
        Evaluated<FuncOp> found =
            settle(node, getConcreteFunction(node, loc, symbol));
        if (!found.ready())
          return found.state;
        func = found.value;
        type = func.getFuncTypeGenerator().getBody();
        return std::nullopt;
      },
      [](FuncOp, FuncType) -> std::optional<llvm::StringLiteral> {
        return std::nullopt;
      },
      [](IREvaluator &evaluator, FuncOp func, bool withResultSlot,
         ParamForArgumentFn makeArgument) {
        // The type mapping is the identity, so the argument is built with its types unchanged.
        TypedAttr argument = makeArgument([](Type type) { return type; });
        return withResultSlot
                   ? evaluator.evaluateFunctionWithResultSlot(func, {argument})
                   : evaluator.evaluateFunction(func, {argument});
      },
      [](IREvaluator &evaluator, ParamDeclAttr decl, TypedAttr value) {
        evaluator.getParamEvaluator().setDeclBinding(decl, value, false);
      });
}
