//===- ParametricElaboratorNodes.cpp - Processing parametric nodes --------===//
//
// The driver of one implementation node: a task processes the ops of its
// work items from the back, each through its handler, until the node is
// finished, holds an error or is suspended; the last release of its
// dependencies completes it and makes its parameter node ready.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "BodyOpHandlers.h"

#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

/// Gives back one unit of the work; the last makes the work done.
static void releaseWorkUnit(ParametricExpansionGraph &graph) {
  // fetch_sub gives the count before the subtraction, so 1 means that this was the last unit.
  if (graph.numWorkItems.fetch_sub(1) == 1)
    makeChainAvailable(graph.workDone);
}

void ParametricElaborator::scheduleImplNode(PImplNode *node) {
  // The unit is taken before the task is queued. In the other order the task could finish first
  // and bring the count to zero while work remains.
  graph.numWorkItems.fetch_add(1);
  graph.addTask([this, node] { processImplNodeTask(node); });
}

// Runs the node and, if it was processed to its end, tries to complete it. The unit taken when the
// task was queued is given back once, after runTask returns, however often the node ran.
void ParametricElaborator::processImplNodeTask(PImplNode *node) {
  // A run again holds the unit this task holds.
  node->runTask(
      [&] {
        // Failure means the node did not reach its end, so it must not be completed in this run. A
        // node with an error returns success and goes on to completion.
        if (failed(processImplNode(node)))
          return;
        // completeImplNodeProcessing gives back a unit of its own, so one is added for it here;
        // the task's unit is released separately below.
        graph.numWorkItems.fetch_add(1);
        completeImplNodeProcessing(node);
      },
      [&] { return !node->completed.load(); });
  releaseWorkUnit(graph);
}

void ParametricElaborator::resumeWaiters(std::vector<PImplNode *> waiters) {
  for (PImplNode *waiter : waiters) {
    // The unit the step holds; running the node gives it back.
    graph.numWorkItems.fetch_add(1);
    graph.addTask([this, waiter] {
      // Each branch gives back exactly one unit: the first through processImplNodeTask, the second
      // directly when the waiter may not run yet.
      if (waiter->releaseBlocker())
        processImplNodeTask(waiter);
      else
        releaseWorkUnit(graph);
    });
  }
}

LogicalResult ParametricElaborator::processImplNode(PImplNode *node) {
  if (!node->op) {
    PParamNode *param = node->paramNode;
    if (!param)
      llvm::report_fatal_error("a node without instance nor parameter node");
    (void)specializeGenerator(node, param, param->generator.getLoc(), false);
  }
  // A node whose instance could not be set up has nothing to process.
  if (node->hasError.load())
    return success();
  // The handler is called for each op that processFrames takes from the node's work items; the
  // strings are the messages for its broken invariants.
  return processFrames(
      node, [&](Operation *op) { return processOp(node, op); },
      {"inode->error && \"node processing interrupted but no error set\"",
       "inode->stack.size() > size && \"skip with no new frame\"",
       "inode->stack.size() == size && \"new frame with no skip\"",
       "inode->error && \"callback failed but no error set\"",
       "!inode->error && \"unexpected error\""});
}

ElaborationState ParametricElaborator::processOp(PImplNode *node,
                                                 Operation *op) {
  // Blocks after a region's entry block are not elaborated; finalizeInstance erases them when the
  // node completes.
  if (isOutsideEntryBlock(op))
    return ElaborationState::Done;
  // The first match wins. An op with a handler of its own that also implements
  // GeneratorUserOpInterface has to be tested before that interface, or it would be treated as a
  // plain call.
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
  if (auto apply = dyn_cast<ParamApplyOp>(op))
    return processParamApplyOp(node, apply);
  if (auto user = dyn_cast<GeneratorUserOpInterface>(op))
    return processCallOp(node, user);
  if (auto offload = dyn_cast<CompileOffloadOp>(op))
    return processCompileOffload(node, offload);
  if (auto deferred = dyn_cast<DeferredOp>(op))
    return processDeferredOp(node, deferred);
  if (auto reachable = dyn_cast<CodeGenReachableOp>(op))
    return processCodeGenReachableOp(node, reachable);
  // These debug ops are left as they are and never reach the generic handler.
  if (isa<DebugInfo::ValueOp, DebugInfo::KillOp>(op))
    return ElaborationState::Done;
  return processGenericOp(node, op);
}

ElaborationState
ParametricElaborator::processParamDeclareOp(PImplNode *node,
                                            ParamDeclareOp op) {
  return bindParamDeclareOp(node, op,
                            [](ParametricIREvaluator &evaluator,
                               ParamDeclAttr decl, TypedAttr value) {
                              evaluator.setDeclBinding(decl, value,
                                                       /*overwrite=*/false);
                            });
}

ElaborationState ParametricElaborator::refuseOp(PImplNode *node,
                                                Operation *op) {
  node->setToError(
      ErrorTree(op->getLoc(), Error("'" + op->getName().getStringRef() +
                                    "' is not elaborated by the parametric "
                                    "interpreter yet")));
  return ElaborationState::Interrupted;
}

// Finishes the node at most once, however many threads release it. With two dependencies, the
// first call sees 2 and only counts down; the second sees 1 and completes the node.
void ParametricElaborator::completeImplNodeProcessing(PImplNode *node) {
  PParamNode *param = node->paramNode;
  bool finishParam = false;
  if (node->hasError.load()) {
    // An error completes the node without waiting for its remaining dependencies. The exchange
    // lets just one caller see false, so the parameter node is finished once.
    finishParam = !node->completed.exchange(true);
  } else if (node->numDependencies.fetch_sub(1) == 1 &&
             !node->completed.exchange(true)) {
    // Must run before finish below, so that waiters resume only after the extra blocks are gone.
    if (!node->error && node->op)
      finalizeInstance(node);
    finishParam = true;
  }
  if (finishParam && param)
    resumeWaiters(param->finish());
  // Comes after resumeWaiters, which takes a unit for each waiter; released earlier, this could be
  // the last unit and end the work with waiters still to run.
  releaseWorkUnit(graph);
}

// Leaves each region with its entry block only. The pre-order walk visits an op before its
// regions, so the blocks are gone before the walk would enter them.
void ParametricElaborator::finalizeInstance(PImplNode *node) {
  node->op->walk<WalkOrder::PreOrder>([](Operation *op) {
    for (Region &region : op->getRegions())
      while (!region.empty() && &region.back() != &region.front()) {
        // Values of this block may still be used in blocks before it, and a block cannot be erased
        // while its values have uses. Of three blocks, the third goes first, then the second.
        region.back().dropAllDefinedValueUses();
        region.back().erase();
      }
  });
}
