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
  if (graph.numWorkItems.fetch_sub(1) == 1)
    makeChainAvailable(graph.workDone);
}

static ElaborationState processRebindOp(ImplNode *node, RebindOp op);
static ElaborationState processParamAssertOp(ImplNode *node, ParamAssertOp op);
static ElaborationState processGenericOp(ImplNode *node, Operation *op);

static bool isAbandoned(const ImplNode *node) {
  return node->paramNode &&
         node->paramNode->completion.load() == ParamNode::Abandoned;
}

void Elaborator::scheduleImplNode(ImplNode *node) {
  graph.numWorkItems.fetch_add(1);
  device.getWorkQueue().addTask(Korvo::WorkItem([this, node] {
                                  std::unique_lock<std::recursive_mutex> guard =
                                      serializeTask();
                                  processImplNodeTask(node);
                                }),
                                Korvo::kDefaultTaskId);
}

void Elaborator::registerBlocker(ImplNode *node, Location loc,
                                 ParamNode *blocker) {
  node->blockers.emplace_back(loc, blocker);
  expansionEdges.modify([&](ExpansionEdges &edges) {
    edges[blocker][node->paramNode].push_back(loc);
  });
  node->suspendCount.fetch_add(1);
  blocker->andThenAsync([this, node] {
    std::unique_lock<std::recursive_mutex> guard = serializeTask();
    if (node->suspendCount.fetch_sub(1) == 1) {
      node->blockers.clear();
      processImplNodeTask(node);
      return;
    }
    if (!isAbandoned(node))
      releaseWorkUnit(graph);
  });
}

void Elaborator::processImplNodeTask(ImplNode *node) {
  while (true) {
    node->suspendCount.fetch_add(1);
    if (succeeded(processImplNode(node))) {
      if (!isAbandoned(node))
        graph.numWorkItems.fetch_add(1);
      completeImplNodeProcessing(node);
    }
    // Every blocker of this run finished during it: run again at once.
    bool rerun = node->suspendCount.fetch_sub(1) == 1 &&
                 !node->completed.load() && !node->blockers.empty() &&
                 !isAbandoned(node);
    if (!rerun)
      break;
    // The run again holds the unit this task holds.
    node->blockers.clear();
  }
  if (!isAbandoned(node))
    releaseWorkUnit(graph);
}

//===----------------------------------------------------------------------===//
// The frame loop
//===----------------------------------------------------------------------===//

LogicalResult Elaborator::processImplNode(ImplNode *node) {
  ParamNode *param = node->paramNode;
  if (!node->op) {
    (void)specializeGenerator(node, param, param->generator.getLoc(), true);
    return failure();
  }
  if (node->hasError.load())
    return success();
  while (!node->stack.empty()) {
    size_t depth = node->stack.size();
    bool restart = false;
    while (!node->stack.back().ops.empty()) {
      Operation *op = node->stack.back().ops.back();
      switch (processOp(node, op)) {
      case ElaborationState::Blocked:
        return failure();
      case ElaborationState::Interrupted:
        if (!node->hasError.load())
          llvm::report_fatal_error(
              "node processing interrupted but no error set");
        return success();
      case ElaborationState::Done:
        if (node->stack.size() != depth)
          llvm::report_fatal_error("new frame with no skip");
        node->stack.back().ops.pop_back();
        continue;
      case ElaborationState::Skip:
        if (node->stack.size() <= depth)
          llvm::report_fatal_error("skip with no new frame");
        restart = true;
        break;
      }
      break;
    }
    if (restart)
      continue;
    ImplNode::WorkItem &frame = node->stack.back();
    if (failed(frame.callback(node))) {
      if (!node->hasError.load())
        llvm::report_fatal_error("callback failed but no error set");
      return success();
    }
    node->stack.pop_back();
  }
  if (node->hasError.load())
    llvm::report_fatal_error("unexpected error");
  return success();
}

/// Whether `op` lies outside the entry block of its region: code a
/// compile-time branch made unreachable, erased when the node completes.
static bool isOutsideEntryBlock(Operation *op) {
  Block *block = op->getBlock();
  return block && block->getParent() && !block->isEntryBlock();
}

ElaborationState Elaborator::processOp(ImplNode *node, Operation *op) {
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
  ParamNode *param = node->paramNode;
  if (isAbandoned(node))
    return;
  bool complete = false;
  if (node->hasError.load()) {
    complete = !node->completed.exchange(true);
  } else if (node->numDependencies.fetch_sub(1) == 1 &&
             !node->completed.exchange(true)) {
    if (node->completionWaiter) {
      node->numDependencies.store(1);
      node->completed.store(false);
      Korvo::AsyncValueRef<Korvo::Chain> waiter =
          std::move(*node->completionWaiter);
      node->completionWaiter.reset();
      makeChainAvailable(waiter);
      return;
    }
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
    complete = true;
  }
  if (complete && param) {
    uint64_t old = param->state.load();
    while (
        !param->state.compare_exchange_weak(old, old | ParamNode::kCompleted)) {
    }
    graph.numWorkItems.fetch_add(
        static_cast<int64_t>(old & ParamNode::kWaiterMask));
    if (param->completion.exchange(ParamNode::Completed) == ParamNode::Open)
      makeChainAvailable(param->ready);
  }
  releaseWorkUnit(graph);
}

void Elaborator::finalizeInstance(ImplNode *node) {
  node->op->walk<WalkOrder::PreOrder>([](Operation *op) {
    for (Region &region : op->getRegions())
      while (!region.empty() && &region.back() != &region.front()) {
        region.back().dropAllDefinedValueUses();
        region.back().erase();
      }
  });
}

ImplNode *Elaborator::collectConcreteImplementations(Location loc,
                                                     ImplNode *user,
                                                     ParamNode *callee) {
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
  Evaluated<Attribute> value = evaluate(node, op.getLoc(), op.getValue());
  if (!value.ready())
    return value.state;
  auto typed = dyn_cast<TypedAttr>(value.value);
  if (!typed) {
    storeError(
        node, ErrorTree(op.getLoc(),
                        Error("a parameter declaration's value is not typed")));
    return ElaborationState::Interrupted;
  }
  topEvaluator(node).getParamEvaluator().setDeclBinding(op.getParamDecl(),
                                                        typed, false);
  op->erase();
  return ElaborationState::Done;
}

template <typename OpT>
ElaborationState Elaborator::processParamConstantOp(ImplNode *node, OpT op) {
  Evaluated<Attribute> value = evaluate(node, op.getLoc(), op.getValue());
  if (!value.ready())
    return value.state;
  Evaluated<Attribute> concrete =
      settle(node, concretizeSymbolsWithin(value.value, node, op.getLoc()));
  if (!concrete.ready())
    return concrete.state;
  auto typed = dyn_cast<TypedAttr>(concrete.value);
  if (!typed) {
    storeError(node, ErrorTree(op.getLoc(),
                               Error("a parameter constant's value is not "
                                     "typed")));
    return ElaborationState::Interrupted;
  }
  op.getResult().setType(typed.getType());
  op.setValueAttr(typed);
  return ElaborationState::Done;
}

static std::string printed(Type type) {
  std::string text;
  llvm::raw_string_ostream(text) << type;
  return text;
}

static ElaborationState processRebindOp(ImplNode *node, RebindOp op) {
  if (!op.getInput())
    return ElaborationState::Done;
  Evaluated<Type> result = evaluate(node, op.getLoc(), op.getType());
  if (!result.ready())
    return result.state;
  Evaluated<Type> input = evaluate(node, op.getLoc(), op.getInput().getType());
  if (!input.ready())
    return input.state;
  if (input.value != result.value) {
    storeError(node,
               ErrorTree(op.getLoc(), Error("error: rebind input type '" +
                                            printed(input.value) +
                                            "' does not match result type '" +
                                            printed(result.value) + "'")));
    return ElaborationState::Interrupted;
  }
  op.getResult().replaceAllUsesWith(op.getInput());
  op->erase();
  return ElaborationState::Done;
}

static ElaborationState processParamAssertOp(ImplNode *node, ParamAssertOp op) {
  Evaluated<Attribute> cond = evaluate(node, op.getLoc(), op.getCond());
  if (!cond.ready())
    return cond.state;
  auto simd = dyn_cast<SIMDAttr>(cond.value);
  if (!simd) {
    storeError(node,
               ErrorTree(op.getLoc(),
                         Error("a compile-time assertion's condition is not a "
                               "constant boolean")));
    return ElaborationState::Interrupted;
  }
  if (simd.getAsBool()) {
    op->erase();
    return ElaborationState::Done;
  }
  Evaluated<Attribute> message = evaluate(node, op.getLoc(), op.getMessage());
  if (!message.ready())
    return message.state;
  auto text = dyn_cast<StringAttr>(message.value);
  if (!text) {
    storeError(node,
               ErrorTree(op.getLoc(),
                         Error("a compile-time assertion's message is not a "
                               "string")));
    return ElaborationState::Interrupted;
  }
  storeError(node, ErrorTree(op.getLoc(),
                             Error("constraint failed: " + text.getValue())));
  return ElaborationState::Interrupted;
}

static ElaborationState processGenericOp(ImplNode *node, Operation *op) {
  Location loc = op->getLoc();
  ElaborationState attrsState = concretizeOpAttributes(node, op);
  if (attrsState != ElaborationState::Done)
    return attrsState;

  if (auto func = dyn_cast<FuncOp>(op))
    if (concretizeFuncLLVMMetadata(func, node) == ElaborationState::Interrupted)
      return ElaborationState::Interrupted;

  for (OpResult result : op->getResults()) {
    Evaluated<Type> type = evaluate(node, loc, result.getType());
    if (!type.ready())
      return type.state;
    result.setType(type.value);
  }
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (BlockArgument arg : block.getArguments()) {
        Evaluated<Type> type = evaluate(node, loc, arg.getType());
        if (!type.ready())
          return type.state;
        arg.setType(type.value);
      }

  if (auto gep = dyn_cast<StructGEPOp>(op))
    if (gep.getContainer().getType() == gep.getType()) {
      gep.getResult().replaceAllUsesWith(gep.getContainer());
      gep->erase();
    }
  return ElaborationState::Done;
}

//===----------------------------------------------------------------------===//
// Generator users, applications and compile-time branches
//===----------------------------------------------------------------------===//

ElaborationState Elaborator::processCallOp(ImplNode *node,
                                           GeneratorUserOpInterface op) {
  Evaluated<Attribute> callee = evaluate(node, op.getLoc(), op.getCallee());
  if (!callee.ready())
    return callee.state;
  SymbolConstantAttr symbol =
      extractSymbolConstantAttr(dyn_cast<TypedAttr>(callee.value));
  if (!symbol) {
    storeError(node,
               ErrorTree(op.getLoc(), Error("callee is not a function value")));
    return ElaborationState::Interrupted;
  }
  return processGeneratorUser(op.getOperation(), symbol, node);
}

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
  ElaborationState state = ElaborationState::Done;
  Operation *named = symbolTable.lookup(name);
  if (named && isa<GeneratorOpInterface>(named) && !isa<GeneratorOp>(named)) {
    storeError(node, ErrorTree(loc, Error("'" + name.getValue() +
                                          "' names no function generator")));
    return ElaborationState::Interrupted;
  }
  auto generator = dyn_cast_or_null<GeneratorOpInterface>(named);
  if (generator) {
    ParamNode *own = node->paramNode;
    uint64_t depth = own ? own->depth : 0;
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
    ErrorTreeOr<ParamNode *> created =
        getOrCreateNode(values, generator, depth + 1);
    if (!created) {
      storeError(node, takeError(created));
      return ElaborationState::Interrupted;
    }
    calleeNode = *created;
    state = specializeGenerator(node, calleeNode, loc, isApply);
    if (state == ElaborationState::Blocked && isApply)
      return ElaborationState::Blocked;
    if (state == ElaborationState::Interrupted) {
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
  } else {
    concrete = findImplNodeOrNull(name);
    if (!concrete) {
      storeError(node, ErrorTree(loc, Error("unknown function symbol '" +
                                            name.getValue() + "'")));
      return ElaborationState::Interrupted;
    }
  }

  for (OpResult result : op->getResults()) {
    Evaluated<Type> type = evaluate(node, loc, result.getType());
    if (!type.ready())
      return type.state;
    result.setType(type.value);
  }

  StringAttr newName;
  if (state == ElaborationState::Blocked) {
    addPendingInstance(node, loc, calleeNode);
    newName = calleeNode->getMangledName();
  } else {
    auto func = dyn_cast_or_null<FuncOp>(concrete->op.getOperation());
    if (!func)
      llvm::report_fatal_error("expected FuncOp as instantiated callee");
    if (auto apply = dyn_cast<ParamApplyOp>(op))
      return processParamApplyOp(node, apply, func);
    newName = func.getSymNameAttr();
  }
  IRRewriter rewriter(op->getContext());
  rewriter.setInsertionPoint(op);
  cast<GeneratorUserOpInterface>(op).concretizeCallee(
      rewriter, SymbolConstantAttr::get(FlatSymbolRefAttr::get(newName),
                                        callee.getType(), {}));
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
    ErrorTreeOr<TypedAttr> recorded = writeGlobalCachedInterpretation(
        callee, concreteArguments, *result, loc);
    if (!recorded) {
      storeError(node, takeError(recorded));
      return ElaborationState::Interrupted;
    }
    value = *recorded;
    mirrorInterpretation(callee, arguments, value);
  }
  topEvaluator(node).getParamEvaluator().setDeclBinding(op.getParamDecl(),
                                                        value, false);
  op->erase();
  return ElaborationState::Done;
}

ElaborationState Elaborator::processParamIfOp(ImplNode *node, ParamIfOp op) {
  Evaluated<Attribute> cond = evaluate(node, op.getLoc(), op.getCond());
  if (!cond.ready())
    return cond.state;
  auto simd = dyn_cast<SIMDAttr>(cond.value);
  if (!simd) {
    storeError(
        node, ErrorTree(op.getLoc(),
                        Error("a compile-time if's condition is not a constant "
                              "boolean")));
    return ElaborationState::Interrupted;
  }
  Region &taken = simd.getAsBool() ? op.getThenRegion() : op.getElseRegion();
  if (taken.empty() || !llvm::hasSingleElement(taken)) {
    storeError(
        node, ErrorTree(op.getLoc(),
                        Error("the taken region of a compile-time if must hold "
                              "one block")));
    return ElaborationState::Interrupted;
  }
  SmallVector<Operation *> ops;
  if (failed(collectOpsToProcessInside(taken, node->uses, ops))) {
    storeError(node,
               ErrorTree(op.getLoc(),
                         Error("a compile-time if's region has no parameter "
                               "scope")));
    return ElaborationState::Interrupted;
  }
  bool elaborateDebugInfo = passOptions.elaborateDebugInfo;
  auto callback = [op, &taken, elaborateDebugInfo](
                      ImplNode *node) mutable -> LogicalResult {
    if (node->stack.size() < 2)
      llvm::report_fatal_error("expected at least two work items");
    Block &block = taken.front();
    if (elaborateDebugInfo) {
      IREvaluator &evaluator = topEvaluator(node);
      concretizeLocsInScope(
          llvm::make_range(block.begin(), block.end()), node,
          [&](Location loc, Attribute attr) -> ErrorTreeOr<Attribute> {
            return evaluator.concretizeParameterExpr(node, loc, attr);
          });
      if (node->hasError.load())
        return failure();
    }
    Operation *terminator = block.empty() ? nullptr : &block.back();
    if (!terminator) {
      storeError(node,
                 ErrorTree(op.getLoc(),
                           Error("unknown terminator kind for comptime if "
                                 "(compiler bug, please report!)")));
      return failure();
    }
    Block *parent = op->getBlock();
    parent->getOperations().splice(op->getIterator(), block.getOperations());
    if (auto yield = dyn_cast<ParamYieldOp>(terminator)) {
      op->replaceAllUsesWith(yield.getOperands());
      yield->erase();
    } else if (isa<HLCF::ControlFlowTerminator>(terminator)) {
      parent->splitBlock(op.getOperation());
      for (OpResult result : op->getResults())
        result.dropAllUses();
    } else {
      storeError(node, ErrorTree(terminator->getLoc(),
                                 Error("unknown terminator kind for comptime "
                                       "if (compiler bug, please report!)")));
      return failure();
    }
    recursivelyEraseFromNestedScopes(node, op.getOperation());
    SmallVectorImpl<Operation *> &below =
        node->stack[node->stack.size() - 2].ops;
    llvm::erase(below, op.getOperation());
    op->erase();
    return success();
  };
  auto evaluator = std::make_unique<IREvaluator>(topEvaluator(node));
  node->stack.emplace_back(std::move(ops), std::move(callback),
                           std::move(evaluator));
  return ElaborationState::Skip;
}

//===----------------------------------------------------------------------===//
// Compile-time for-loops
//===----------------------------------------------------------------------===//

static constexpr llvm::StringLiteral kOuterLabel = "param_for_outer";
/// Iterations one loop may unroll; a runaway iterator stops here rather
/// than exhausting memory.
static constexpr uint64_t kMaxIterations = uint64_t(1) << 24;

/// Whether `op` is a break that leaves `loop`: its label is the loop's.
static bool breaksOut(Operation *op, HLCF::LoopOp loop) {
  auto exit = dyn_cast<HLCF::BreakOp>(op);
  return exit && exit.getLabelAttr() == loop.getLabelAttr();
}

/// Inlines `loop` where nothing continues it: true when it always leaves
/// `outer` and so everything after it in `outer` was dropped.
static bool simplifyParamForLoop(HLCF::LoopOp loop, HLCF::LoopOp outer) {
  Block &body = loop.getBody().front();
  SmallVector<Operation *> breaks;
  body.walk([&](Operation *op) {
    if (breaksOut(op, loop))
      breaks.push_back(op);
  });
  auto inlineBody = [&] {
    for (auto [arg, init] :
         llvm::zip(body.getArguments(), loop.getInitValues()))
      arg.replaceAllUsesWith(init);
    loop->getBlock()->getOperations().splice(loop->getIterator(),
                                             body.getOperations());
  };
  if (breaks.empty()) {
    Block &outerBody = outer.getBody().front();
    if (outerBody.empty() || !breaksOut(&outerBody.back(), outer))
      return false;
    if (loop == outer)
      return false;
    inlineBody();
    while (true) {
      Operation *last = &outerBody.back();
      bool done = last == loop.getOperation();
      last->dropAllUses();
      last->erase();
      if (done)
        break;
    }
    return true;
  }
  if (breaks.size() != 1 || breaks.front() != &body.back())
    return false;
  auto exit = cast<HLCF::BreakOp>(breaks.front());
  SmallVector<Value> values(exit.getOperands());
  inlineBody();
  loop->replaceAllUsesWith(values);
  exit->erase();
  loop->erase();
  return false;
}

ElaborationState Elaborator::processParamForOp(ImplNode *node, ParamForOp op) {
  Location loc = op.getLoc();
  Evaluated<Attribute> initial = evaluate(node, loc, op.getInitial());
  if (!initial.ready())
    return initial.state;
  Evaluated<Attribute> hasNext = evaluate(node, loc, op.getHasNext());
  if (!hasNext.ready())
    return hasNext.state;
  Evaluated<Attribute> getNext = evaluate(node, loc, op.getGetNextIter());
  if (!getNext.ready())
    return getNext.state;
  SmallVector<Type, 6> resultTypes;
  if (ElaborationState state = evaluateResultTypes(node, op, resultTypes);
      state != ElaborationState::Done)
    return state;
  // Evaluated before anything is built, so that the unrolling never stops
  // half done.
  Evaluated<Type> declType = evaluate(node, loc, op.getParamDecl().getType());
  if (!declType.ready())
    return declType.state;

  auto fail = [&](const llvm::Twine &message) {
    storeError(node, ErrorTree(loc, Error(message)));
    return ElaborationState::Interrupted;
  };
  auto concreteFunction = [&](Attribute value, StringRef message,
                              FuncOp &func) -> std::optional<ElaborationState> {
    SymbolConstantAttr symbol =
        extractSymbolConstantAttr(dyn_cast<TypedAttr>(value));
    if (!symbol)
      return fail(message);
    Evaluated<FuncOp> found =
        settle(node, getConcreteFunction(node, loc, symbol));
    if (!found.ready())
      return found.state;
    func = found.value;
    return std::nullopt;
  };
  FuncOp hasNextFunc, getNextFunc;
  if (std::optional<ElaborationState> state = concreteFunction(
          hasNext.value,
          "INTERNAL ERROR: paramfor_has_next should resolve to a concrete "
          "function",
          hasNextFunc))
    return *state;
  if (std::optional<ElaborationState> state = concreteFunction(
          getNext.value,
          "INTERNAL ERROR: paramfor_get_next_iter should resolve to a "
          "concrete function",
          getNextFunc))
    return *state;
  FuncType hasNextType = hasNextFunc.getFuncTypeGenerator().getBody();
  FuncType getNextType = getNextFunc.getFuncTypeGenerator().getBody();
  if (hasNextType.hasMemoryOnlyResult())
    return fail("INTERNAL ERROR: paramfor_has_next should return a bool");
  if (!getNextType.hasMemoryOnlyResult())
    return fail("INTERNAL ERROR: iterator should have memory-only result");
  if (hasNextType.getArguments().empty())
    return fail("'brox.param.for' has_next takes no iterator value");

  auto first = dyn_cast<TypedAttr>(initial.value);
  if (!first)
    return fail("the initial value of 'brox.param.for' is not typed");
  SmallVector<TypedAttr, 3> values;
  IREvaluator &evaluator = topEvaluator(node);
  uint32_t threshold = passOptions.loopUnrollingWarnThreshold;
  ArgConvention convention = hasNextType.getArgConvention(0);
  Type hasNextArgType = hasNextType.getArguments().front();
  TypedAttr value = first;
  for (uint64_t count = 0;; ++count) {
    if (value.getType() != first.getType())
      return fail("an iterator value of 'brox.param.for' changed its type");
    values.push_back(value);
    evaluator.setErrorLoc(loc);
    TypedAttr argument =
        convention == ArgConvention::read || convention == ArgConvention::owned
            ? value
            : TypedAttr(StoreToMemAttr::get(value, hasNextArgType));
    ErrorTreeOr<TypedAttr> more =
        evaluator.evaluateFunction(hasNextFunc, {argument});
    if (!more) {
      storeError(node, takeError(more));
      return ElaborationState::Interrupted;
    }
    std::optional<bool> answer;
    if (auto flag = dyn_cast<SIMDAttr>(*more))
      answer = flag.getAsBool();
    else if (auto bit = dyn_cast<IntegerAttr>(*more);
             bit && bit.getType().isInteger(1))
      answer = bit.getValue().getBoolValue();
    if (!answer)
      return fail("'brox.param.for' has_next answered no boolean");
    if (!*answer)
      break;
    if (count + 1 >= kMaxIterations)
      return fail("comptime for exceeded " + llvm::Twine(kMaxIterations) +
                  " iterations");
    // The warning comes once, when the count passes the threshold.
    if (threshold != 0 && count + 1 == uint64_t(threshold) + 1)
      emitWarning(loc) << "comptime for unrolling loop more than " << threshold
                       << " times may cause long compilation time and large "
                          "code size. (use '--loop-unrolling-warn-threshold' "
                          "to increase the threshold or set to `0` to disable "
                          "this warning)";
    evaluator.setErrorLoc(loc);
    ErrorTreeOr<TypedAttr> next = evaluator.evaluateFunctionWithResultSlot(
        getNextFunc,
        {StoreToMemAttr::get(value, PointerType::get(value.getType(), 0))});
    if (!next) {
      storeError(node, takeError(next));
      return ElaborationState::Interrupted;
    }
    value = *next;
  }
  if (declType.value != first.getType())
    return fail("the type of the loop variable of 'brox.param.for' is not the "
                "type of its iterator values");
  Block &elseBlock = op.getElseRegion().front();
  if (elseBlock.empty() || !isa<UnreachableOp>(elseBlock.front()))
    return fail("the else region of 'brox.param.for' must begin with "
                "'brox.unreachable'");
  SmallVector<Operation *> bodyOps;
  if (failed(collectOpsToProcessInside(op.getBody(), node->uses, bodyOps)))
    return fail("the body of 'brox.param.for' has no parameter scope");
  SmallVector<Operation *> declOps;
  op.getBody().walk<WalkOrder::PostOrder>([&](Operation *nested) {
    if (isa<DeclInterface>(nested) && nested->getNumRegions() != 0)
      declOps.push_back(nested);
  });
  for (Operation *declOp : declOps)
    for (Region &region : declOp->getRegions())
      if (!node->uses.getNestedGraph(&region))
        return fail("a region inside 'brox.param.for' has no parameter "
                    "scope");

  // From here on the loop is rebuilt; nothing fails any more.
  OpBuilder builder(op);
  MLIRContext *context = op.getContext();
  auto outerLabel = StringAttr::get(context, kOuterLabel);
  auto outer = HLCF::LoopOp::create(builder, loc, resultTypes, outerLabel);
  Block *outerBody = builder.createBlock(&outer.getBody());
  builder.setInsertionPointToEnd(outerBody);

  std::vector<ImplNode::WorkItem> &stack = node->stack;
  stack.back().ops.pop_back();
  bool elaborateDebugInfo = passOptions.elaborateDebugInfo;
  auto completion = [op, outer](ImplNode *node) mutable -> LogicalResult {
    recursivelyEraseFromNestedScopes(node, op.getOperation());
    op->erase();
    Block &block = outer.getBody().front();
    for (Operation &nested : llvm::make_early_inc_range(block)) {
      auto loop = dyn_cast<HLCF::LoopOp>(nested);
      if (loop && simplifyParamForLoop(loop, outer))
        break;
    }
    (void)simplifyParamForLoop(outer, outer);
    return success();
  };
  auto base = std::make_unique<IREvaluator>(topEvaluator(node));
  const IREvaluator &baseEvaluator = *base;
  stack.emplace_back(SmallVector<Operation *>(), std::move(completion),
                     std::move(base));

  SmallVector<Value> carried(op.getOperands());
  IRMapping mapping;
  std::vector<ImplNode::WorkItem> frames;
  frames.reserve(values.size());
  for (TypedAttr iteration : values) {
    auto loop = HLCF::LoopOp::create(builder, loc, resultTypes, StringAttr());
    mapping.clear();
    op.getBody().cloneInto(&loop.getBody(), mapping);
    Block &entry = loop.getBody().front();
    for (auto [arg, init] : llvm::zip(entry.getArguments(), carried))
      arg.replaceAllUsesWith(init);
    entry.eraseArguments(0, entry.getNumArguments());
    carried.assign(loop.getResults().begin(), loop.getResults().end());

    SmallVector<Operation *> ops;
    ops.reserve(bodyOps.size());
    for (Operation *bodyOp : bodyOps)
      ops.push_back(mapping.lookup(bodyOp));
    for (Operation *declOp : declOps) {
      Operation *copy = mapping.lookup(declOp);
      for (auto [region, copied] :
           llvm::zip(declOp->getRegions(), copy->getRegions()))
        node->uses.setNestedScope(
            &copied, std::make_unique<ParameterUseDefGraph>(
                         node->uses.getNestedGraph(&region)->copy(mapping)));
    }
    auto evaluatorCopy = std::make_unique<IREvaluator>(baseEvaluator);
    evaluatorCopy->getParamEvaluator().setDeclBinding(op.getParamDecl(),
                                                      iteration, false);
    Region *iterationBody = &loop.getBody();
    auto callback = [iterationBody, elaborateDebugInfo,
                     outerLabel](ImplNode *node) -> LogicalResult {
      Block &block = iterationBody->front();
      if (elaborateDebugInfo) {
        IREvaluator &evaluator = topEvaluator(node);
        concretizeLocsInScope(
            llvm::make_range(block.begin(), block.end()), node,
            [&](Location loc, Attribute attr) -> ErrorTreeOr<Attribute> {
              return evaluator.concretizeParameterExpr(node, loc, attr);
            });
        if (node->hasError.load())
          return failure();
      }
      SmallVector<Operation *> exits;
      for (Block &each : *iterationBody)
        each.walk([&](Operation *nested) {
          if (isa<ParamForBreakOp, ParamForContinueOp>(nested))
            exits.push_back(nested);
        });
      for (Operation *exit : exits) {
        OpBuilder rewriter(exit);
        StringAttr label =
            isa<ParamForBreakOp>(exit) ? outerLabel : StringAttr();
        HLCF::BreakOp::create(rewriter, exit->getLoc(), exit->getOperands(),
                              label);
        exit->erase();
      }
      return success();
    };
    frames.emplace_back(std::move(ops), std::move(callback),
                        std::move(evaluatorCopy));
  }
  HLCF::BreakOp::create(builder, loc, carried, outerLabel);
  op->replaceAllUsesWith(outer.getResults());
  for (ImplNode::WorkItem &frame : frames)
    stack.push_back(std::move(frame));
  return ElaborationState::Skip;
}
