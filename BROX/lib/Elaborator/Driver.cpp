//===- Driver.cpp - One run of the elaborator over a module ---------------===//
//
// The driver schedules one task per root, waits until no work is left,
// resolves stalls caused by instances that wait for each other, reports
// the failed roots, and rebuilds the module body so that its order never
// depends on the timing of the worker threads.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/Elaborator.h"
#include "BROX/Elaborator/InstanceNames.h"

#include "BROX/Elaborator/IREvaluator.h"
#include "BROX/Elaborator/LinkageNames.h"
#include "BROX/Elaborator/OffloadInfo.h"
#include "ElaboratedModule.h"
#include "IR/Diagnostics/DiagnosticHandler.h"
#include "IR/Support/PassManagerSetup.h"

#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CompactCPUDevicePtr.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/Hashing.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

static Korvo::AsyncValueRef<Korvo::Chain> newChain(Korvo::CPUDevice &device) {
  return Korvo::AsyncValueRef<Korvo::Chain>::allocate(
      Korvo::CompactCPUDevicePtr(&device));
}

//===----------------------------------------------------------------------===//
// Recursion diagnosis
//===----------------------------------------------------------------------===//

namespace {
/// A wait of one parameter node: entry `index` of its pending instances
/// followed by its blockers.
struct GraphEdge {
  ParamNode *source;
  uint64_t index;
  bool operator==(const GraphEdge &other) const {
    return source == other.source && index == other.index;
  }
};
} // namespace

namespace llvm {
template <> struct DenseMapInfo<GraphEdge> {
  static GraphEdge getEmptyKey() {
    return {DenseMapInfo<ParamNode *>::getEmptyKey(), 0};
  }
  static GraphEdge getTombstoneKey() {
    return {DenseMapInfo<ParamNode *>::getTombstoneKey(), 0};
  }
  static unsigned getHashValue(const GraphEdge &edge) {
    return hash_combine(edge.source, edge.index);
  }
  static bool isEqual(const GraphEdge &lhs, const GraphEdge &rhs) {
    return lhs == rhs;
  }
};
} // namespace llvm

static uint64_t numWaits(ParamNode *node) {
  return node->implNode.pendingInstances.size() +
         node->implNode.blockers.size();
}

static const InstanceUse &waitOf(const GraphEdge &edge) {
  ImplNode &impl = edge.source->implNode;
  size_t pending = impl.pendingInstances.size();
  return edge.index < pending ? impl.pendingInstances[edge.index]
                              : impl.blockers[edge.index - pending];
}

static bool isBlocking(const GraphEdge &edge) {
  return edge.index >= edge.source->implNode.pendingInstances.size();
}

/// The strongly connected components of the waits reachable from `start`,
/// each produced once its root is finished, its vertices from the last
/// visited to the first. `visit` answers false to stop the enumeration.
static void
forEachComponent(GraphEdge start,
                 llvm::function_ref<bool(ArrayRef<GraphEdge>)> visit) {
  struct Frame {
    GraphEdge edge;
    uint64_t next = 0;
  };
  llvm::DenseMap<GraphEdge, uint64_t> index, low;
  llvm::DenseSet<GraphEdge> onStack;
  SmallVector<GraphEdge> stack;
  SmallVector<Frame> frames;
  uint64_t counter = 0;
  auto enter = [&](GraphEdge edge) {
    index[edge] = low[edge] = counter++;
    stack.push_back(edge);
    onStack.insert(edge);
    frames.push_back({edge});
  };
  enter(start);
  while (!frames.empty()) {
    Frame &frame = frames.back();
    ParamNode *target = waitOf(frame.edge).second;
    if (frame.next < numWaits(target)) {
      GraphEdge child{target, frame.next++};
      if (!index.count(child)) {
        enter(child);
      } else if (onStack.count(child)) {
        low[frame.edge] = std::min(low[frame.edge], index[child]);
      }
      continue;
    }
    GraphEdge finished = frame.edge;
    frames.pop_back();
    if (!frames.empty())
      low[frames.back().edge] =
          std::min(low[frames.back().edge], low[finished]);
    if (low[finished] != index[finished])
      continue;
    SmallVector<GraphEdge> component;
    while (true) {
      GraphEdge member = stack.pop_back_val();
      onStack.erase(member);
      component.push_back(member);
      if (member == finished)
        break;
    }
    if (!visit(component))
      return;
  }
}

/// The error of a compile-time recursion through the blocking edge
/// `candidate` of the cycle `cycle`.
static ErrorTree buildRecursionError(GraphEdge candidate,
                                     const llvm::DenseSet<GraphEdge> &cycle) {
  SmallVector<GraphEdge> path;
  llvm::DenseSet<GraphEdge> visited;
  GraphEdge at = candidate;
  while (visited.insert(at).second) {
    ParamNode *target = waitOf(at).second;
    std::optional<GraphEdge> next;
    for (uint64_t j = 0, e = numWaits(target); j < e; ++j)
      if (cycle.count({target, j})) {
        next = GraphEdge{target, j};
        break;
      }
    if (!next)
      llvm::report_fatal_error("it != nextEdge.end()");
    path.push_back(*next);
    at = *next;
  }
  ErrorTree conclusion(waitOf(candidate).first,
                       Error("function instantiation in parameter domain that "
                             "recursively requires itself"));
  // A function that calls itself says so in one note below the conclusion.
  // A longer cycle is the trail that leads to the conclusion, which comes
  // last as what failed.
  std::optional<ErrorTree> chain;
  if (path.size() > 1)
    chain.emplace(std::move(conclusion));
  for (const GraphEdge &edge : llvm::reverse(path)) {
    StringRef message =
        path.size() == 1    ? "function recursively calls itself in the "
                              "parameter domain"
        : edge == candidate ? "back to parameter domain function call here"
                            : "recursively instantiated through here";
    ErrorTree tree(waitOf(edge).first, Error(message));
    if (chain)
      tree = std::move(tree).addCause(std::move(*chain));
    chain.emplace(std::move(tree));
  }
  if (path.size() > 1)
    return std::move(*chain);
  return std::move(conclusion).addCause(std::move(*chain));
}

bool Elaborator::diagnoseAndBreakRecursion(ArrayRef<ParamNode *> roots) {
  if (roots.empty())
    llvm::report_fatal_error("recursion diagnosis without roots");
  Location firstLoc = roots.front()->generator.getLoc();
  ParamNode rootsNode(roots.front()->generator, roots.front()->paramValues, 0,
                      graph);
  ParamNode startNode(roots.front()->generator, roots.front()->paramValues, 0,
                      graph);
  for (ParamNode *root : roots)
    rootsNode.implNode.pendingInstances.emplace_back(root->generator.getLoc(),
                                                     root);
  startNode.implNode.pendingInstances.emplace_back(firstLoc, &rootsNode);

  SmallVector<ImplNode *> queued;
  bool resolved = false;
  forEachComponent({&startNode, 0}, [&](ArrayRef<GraphEdge> component) {
    if (component.size() == 1 &&
        waitOf(component.front()).second != component.front().source)
      return true;
    SmallVector<GraphEdge> members(component.begin(), component.end());
    llvm::DenseSet<GraphEdge> cycleEdges;
    llvm::SetVector<ParamNode *> cycleNodes;
    std::optional<GraphEdge> candidate;
    for (const GraphEdge &edge : members) {
      cycleEdges.insert(edge);
      cycleNodes.insert(edge.source);
      if (isBlocking(edge) && !edge.source->implNode.error)
        candidate = edge;
    }
    if (candidate) {
      ImplNode &impl = candidate->source->implNode;
      impl.setToError(buildRecursionError(*candidate, cycleEdges));
      impl.stack.clear();
      queued.push_back(&impl);
      return false;
    }

    SmallVector<Korvo::AsyncValueRef<Korvo::Chain>> waiters;
    for (ParamNode *member : cycleNodes) {
      ImplNode &impl = member->implNode;
      std::vector<InstanceUse> kept;
      int64_t moved = 0;
      for (auto [k, use] : llvm::enumerate(impl.pendingInstances)) {
        if (cycleEdges.count({member, k})) {
          impl.settledInstances.push_back(use);
          ++moved;
        } else {
          kept.push_back(use);
        }
      }
      impl.pendingInstances = std::move(kept);
      impl.numDependencies.fetch_sub(moved);
      if (impl.suspendCount.load() == 0) {
        impl.numDependencies.fetch_add(1);
        queued.push_back(&impl);
      }
      impl.completionWaiter = newChain(device);
      waiters.push_back(impl.completionWaiter->copy());
    }
    // Each member keeps the unit of its own completion until the last one
    // has signalled; then all complete together, in order.
    auto nodes = std::make_shared<SmallVector<ImplNode *>>();
    for (ParamNode *member : cycleNodes)
      nodes->push_back(&member->implNode);
    auto remaining = std::make_shared<std::atomic<size_t>>(waiters.size());
    for (Korvo::AsyncValueRef<Korvo::Chain> &waiter : waiters) {
      graph.holdCallback();
      waiter.andThenAsync([this, nodes, remaining] {
        if (remaining->fetch_sub(1) == 1)
          runNodeTask([this, nodes] {
            for (ImplNode *node : *nodes)
              completeImplNodeProcessing(node);
          });
        graph.releaseCallback();
      });
    }
    resolved = true;
    return true;
  });
  for (ImplNode *node : queued)
    scheduleImplNode(node);
  return resolved || !queued.empty();
}

//===----------------------------------------------------------------------===//
// The run
//===----------------------------------------------------------------------===//

/// Hashes `tree` (location, message and causes) and adds to `calls` the
/// hashes of its subtrees that are calls, one per call site and parameter
/// values, whose failure is that of one instance.
static llvm::hash_code
hashCallFailures(const ErrorTree &tree,
                 llvm::SmallVectorImpl<llvm::hash_code> &calls) {
  llvm::hash_code hash = llvm::hash_combine(
      tree.getLocation().getAsOpaquePointer(), tree.getMessage());
  for (const ErrorTree &child : tree.getChildren())
    hash = llvm::hash_combine(hash, hashCallFailures(child, calls));
  if (tree.getMessage().starts_with("call expansion failed"))
    calls.push_back(hash);
  return hash;
}

LogicalResult
Elaborator::run(ModuleOp module,
                ArrayRef<std::pair<GeneratorOp, ParameterExprArrayAttr>> roots,
                SymbolTableAnalysis &analysis) {
  // Node tasks warn on the workers as they go. What they say is shown on
  // this thread once the work is over, so that whoever records this
  // thread's diagnostics (the transform cache, for its replay) sees it.
  DiagnosticHandler workerDiagnostics(module.getContext(),
                                      /*onlyCurrentThread=*/false);
  Block &body = module.getBodyRegion().front();
  concreteFuncs.modify([&](FuncMap &map) {
    for (FuncOp func : body.getOps<FuncOp>()) {
      addConcreteFunc(func, func.getSymNameAttr(), map);
      addRegion(func.getBodyRegion());
    }
  });

  std::vector<ParamNode *> rootNodes;
  std::vector<std::unique_ptr<ImplNode>> rootImpls;
  std::vector<Korvo::AnyAsyncValueRef> items;
  ErrorLimit limit{options.elaborationErrorLimit, 0};
  bool hadError = false;
  items.reserve(roots.size());
  for (auto [generator, values] : roots) {
    auto generatorOp = cast<GeneratorOpInterface>(generator.getOperation());
    ErrorTreeOr<ParamNode *> node = getOrCreateNode(values, generatorOp, 0);
    if (!node) {
      emitLimitedError(takeError(node), "call expansion failed",
                       options.elaborationErrorIncludePrelude, limit,
                       getFrameNamer(options));
      hadError = true;
      continue;
    }
    rootNodes.push_back(*node);
    auto impl = std::make_unique<ImplNode>(*node);
    impl->uses = ParameterUseDefGraph(&generator.getBodyRegion());
    scheduleImplNode(impl.get());
    rootImpls.push_back(std::move(impl));
    items.push_back((*node)->copy());
  }

  while (true) {
    if (graph.numWorkItems.fetch_sub(1) == 1)
      makeChainAvailable(graph.workDone);
    Korvo::AnyAsyncValueRef done = graph.workDone.copy();
    device.getWorkQueue().await(ArrayRef(&done, 1));
    if (graph.numWorkItems.load() != 0)
      llvm::report_fatal_error("g.numWorkItems == 0");
    if (llvm::all_of(items, [](const Korvo::AnyAsyncValueRef &item) {
          return item.isReady();
        }))
      break;
    graph.numWorkItems.exchange(1);
    graph.workDone = newChain(device);
    // With no work left, a name still awaited never comes.
    if (failNameWaits())
      continue;
    if (!diagnoseAndBreakRecursion(rootNodes))
      llvm::report_fatal_error(
          "no work left, no deferred search, and no recursion?");
  }
  workerDiagnostics.release();
  reemitCaptured(workerDiagnostics, module.getContext());

  // Two roots that reach one failed instance through the same call, a
  // function and the cell that calls it say, report it once: the root
  // that comes first.
  llvm::DenseSet<llvm::hash_code> reportedCalls;
  for (ParamNode *root : rootNodes) {
    ErrorTreeOrSuccess result = root->collectErrorsOrSuccess();
    if (result)
      continue;
    hadError = true;
    llvm::SmallVector<llvm::hash_code> calls;
    (void)hashCallFailures(*result.getError(), calls);
    if (llvm::any_of(calls, [&](llvm::hash_code call) {
          return reportedCalls.contains(call);
        }))
      continue;
    reportedCalls.insert(calls.begin(), calls.end());
    emitLimitedError(takeError(result), "call expansion failed",
                     options.elaborationErrorIncludePrelude, limit,
                     getFrameNamer(options));
  }
  if (hadError) {
    graph.discardInstances = true;
    emitDroppedErrorsNote(module.getLoc(), limit);
    return failure();
  }

  // Offload requests: grouped into kernels, then compiled by the driver.
  auto reportOffloadError = [&](ErrorTree error, StringRef heading) {
    emitLimitedError(std::move(error), heading,
                     options.elaborationErrorIncludePrelude, limit,
                     getFrameNamer(options));
  };
  ErrorTreeOrSuccess bundled = bundleOffloadModules();
  if (!bundled) {
    reportOffloadError(takeError(bundled), "Bundle CompileOffload failed.");
    graph.discardInstances = true;
    emitDroppedErrorsNote(module.getLoc(), limit);
    return failure();
  }
  OffloadCompilationResults offloadResults;
  bool hasOffloadRequests = offloadInfos.read(
      [](const OffloadInfoMap &infos) { return !infos.empty(); });
  if (offloadCompileCallback || hasOffloadRequests) {
    MLIRContext *context = module.getContext();
    DiagnosticHandler captured(context, /*onlyCurrentThread=*/false);
    ElaboratorCompileOffloadRetType compiled =
        offloadInfos.modify([&](OffloadInfoMap &infos) {
          if (!offloadCompileCallback)
            return ElaboratorCompileOffloadRetType(
                Error("'compile_offload' cannot be compiled: this "
                      "elaboration has no offload compiler"));
          return offloadCompileCallback(module, infos, symbolTable, options,
                                        passOptions);
        });
    captured.release();
    // What the compilation said is shown whatever its outcome, after the
    // failure it explains.
    auto reemit = [&] { reemitCaptured(captured, context); };
    if (!compiled) {
      reportOffloadError(ErrorTree(module.getLoc(), compiled.takeError()),
                         "Compile offload failed.");
      graph.discardInstances = true;
      reemit();
      emitDroppedErrorsNote(module.getLoc(), limit);
      return failure();
    }
    reemit();
    offloadResults = compiled.takeValue();
  }

  replacedBody = rebuildElaboratedModule(
      module, takeElaboratedInstances(graph), deferredFuncs,
      isGPUTarget(target), offloadResults, limit,
      options.elaborationErrorIncludePrelude, hadError);

  renewSymbolTables(analysis, module);
  if (&symbolTable != &analysis.getTopLevelSymbolTable())
    symbolTable = SymbolTable(module);

  if (!checkCodeGenUnreachable(module, limit, symbolTable))
    hadError = true;
  emitDroppedErrorsNote(module.getLoc(), limit);
  // The generators go with the replaced body, which the caller erases.
  return failure(hadError);
}
