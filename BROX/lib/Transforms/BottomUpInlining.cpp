//===- BottomUpInlining.cpp - Inlining over the call graph ----------------===//
//
// Each function is one task: it inlines the calls it may inline, runs the
// per-function pipeline and then releases the functions waiting for it. A
// function waits only for the callees it may inline, each once, so there is
// no barrier between levels of the call graph; the dependencies form no
// cycle, since inside a recursion cycle only always-inline calls are
// inlined, and a cycle of those has been rejected before.
//
// Every dependency is recorded before the first task starts, so a finished
// task finds the complete list of the functions that wait for it and the
// count of each needs no lock.
//
//===----------------------------------------------------------------------===//

#include "BottomUpInlining.h"

#include "BROX/TransformUtils/CallGraphUtils.h"
#include "BROX/TransformUtils/Inlining.h"
#include "BROX/TransformUtils/PerThreadPassManagers.h"
#include "BROX/TransformUtils/SlicingUtils.h"
#include "BROX/TransformUtils/Verification.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "IR/Support/OpAttributes.h"
#include "Korvo/Runtime/ForkJoin.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/Threading.h"
#include "mlir/IR/Verifier.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SCCIterator.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <atomic>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// Set while a thread verifies a function whose failure can still be
/// repaired: only that thread's diagnostics are dropped, while other
/// threads' pipelines report theirs.
thread_local bool verifyingQuietly = false;

struct CallGraphNode
    : CallGraphNodeBase<CallGraphNode, FuncOp, BROXCallOpInterface> {
  explicit CallGraphNode(FuncOp op)
      : CallGraphNodeBase(op),
        level(op ? op.getInlineLevel() : InlineLevel::Default) {}

  bool isReachable() const { return component != 0; }

  /// Read before any task runs: the tasks of other functions only read it,
  /// while a function's own pipeline may rewrite its op.
  InlineLevel level;
  /// Call sites anywhere in the module that call this function.
  std::atomic<uint64_t> callSiteCount{0};
  /// Call sites at which this function has been inlined.
  std::atomic<uint64_t> inlinedCount{0};
  /// The operation count, taken when a caller first needs it.
  std::atomic<int64_t> cachedSize{-1};
  /// Whether the body is trivial to inline, and the ops its callers then
  /// copy; taken once the function is done and before any caller starts,
  /// which only read them.
  bool trivial = false;
  TrivialBodyCopies trivialCopies;
  /// The component, numbered from 1 callees first; 0 when no root reaches
  /// the function.
  uint32_t component = 0;
  /// Dependencies not done yet.
  std::atomic<uint32_t> pendingDependencies{0};
  /// The functions that wait for this one.
  llvm::SmallVector<CallGraphNode *, 2> dependents;
  /// The caller whose dependencies were last gathered with this node among
  /// them, so that a callee is a dependency once however often it is called.
  CallGraphNode *takenFor = nullptr;
  /// Whether a callee was inlined into the function or its pipeline ran on
  /// it. Only such a function is verified: any other is as the pass found
  /// it. Written by the function's own task, read once all tasks are done.
  bool changed = false;
  /// Whether the function changed otherwise than by trivial bodies copied
  /// into place that verified where they were put: it is then verified
  /// whole. Written and read by the function's own task.
  bool verifyWhole = false;
  bool dead = false;
};

class CallGraph : public CallGraphBase<CallGraph, CallGraphNode> {
public:
  CallGraph(ModuleOp module, SymbolTable &symbols,
            const BottomUpInliningConfig &config)
      : module(module), symbols(symbols), config(config) {}

  /// Every call of a function is an edge; counted before it is made.
  bool shouldAddEdge(BROXCallOpInterface, CallGraphNode *callee) {
    callee->callSiteCount.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  /// Roots the graph at the functions without callers and the exported
  /// ones, and numbers the components that the roots reach.
  void formComponents() {
    for (CallGraphNode &node : getNodes())
      if (node.callers.empty() ||
          node.op.getExportKind() != ExportKind::not_exported)
        root.callees.push_back({{}, &node});
    uint32_t component = 0;
    for (auto it = llvm::scc_begin(CallGraphRoot<CallGraphNode>{&root});
         !it.isAtEnd(); ++it) {
      ++component;
      for (CallGraphNode *node : *it)
        node->component = component;
    }
  }

  LogicalResult run() {
    // Quiet verifications run on the workers; the handler is there before
    // any of them starts.
    ScopedDiagnosticHandler quiet(module.getContext(), [](Diagnostic &) {
      return success(verifyingQuietly);
    });

    llvm::SmallVector<CallGraphNode *> ready;
    for (CallGraphNode &node : getNodes()) {
      for (CallGraphNode::Edge &edge : node.callees) {
        CallGraphNode *callee = edge.callee;
        if (!mayInline(node, *callee) || callee->takenFor == &node)
          continue;
        callee->takenFor = &node;
        callee->dependents.push_back(&node);
        node.pendingDependencies.fetch_add(1, std::memory_order_relaxed);
      }
    }
    // Taken before any task runs: a task releases the nodes that wait for
    // it, and a node must start once.
    for (CallGraphNode &node : getNodes())
      if (node.pendingDependencies.load(std::memory_order_relaxed) == 0)
        ready.push_back(&node);

    Korvo::ForkJoin tasks(config.device);
    forkJoin = &tasks;
    for (CallGraphNode *node : ready)
      tasks.fork([this, node] { process(*node); });
    tasks.join();
    forkJoin = nullptr;

    if (broken.load())
      return failure();
    return finish();
  }

private:
  /// Whether `caller` may inline `callee`, so that it waits for it. The size
  /// limit is tested only once the callee is done.
  static bool mayInline(const CallGraphNode &caller,
                        const CallGraphNode &callee) {
    if (isAlwaysInline(callee.level))
      return true;
    if (&callee == &caller || !callee.isReachable() ||
        callee.component == caller.component)
      return false;
    return callee.level == InlineLevel::Default;
  }

  uint64_t getSize(CallGraphNode &callee) {
    int64_t size = callee.cachedSize.load(std::memory_order_relaxed);
    if (size < 0) {
      // Callers that count at once store the same number.
      size = static_cast<int64_t>(getNumOperations(callee.op));
      callee.cachedSize.store(size, std::memory_order_relaxed);
    }
    return static_cast<uint64_t>(size);
  }

  /// Whether a caller that waits for `callee` may inline it once it is
  /// done: an always-inline callee is inlined whatever its size.
  bool isSmallEnough(CallGraphNode &callee) {
    if (isAlwaysInline(callee.level))
      return true;
    // No size is below a zero limit: the body need not be counted.
    return config.sizeThreshold != 0 && getSize(callee) < config.sizeThreshold;
  }

  /// Callers copy a trivial body straight into place only when no debug
  /// locations are updated. A body no caller inlines (too large for the
  /// limit) is not looked at.
  void prepareTrivialBody(CallGraphNode &node) {
    if (config.debugInfoMarker || node.dependents.empty() ||
        !isSmallEnough(node))
      return;
    Region &body = node.op.getBodyRegion();
    node.trivial = BROX::hasTrivialBody(body);
    if (node.trivial)
      node.trivialCopies = collectTrivialBodyCopies(body);
  }

  void process(CallGraphNode &node) {
    inlineCallees(node);
    completeFunctionProcessing(node);
    prepareTrivialBody(node);
    for (CallGraphNode *dependent : node.dependents)
      if (dependent->pendingDependencies.fetch_sub(
              1, std::memory_order_acq_rel) == 1)
        forkJoin->fork([this, dependent] { process(*dependent); });
  }

  /// Every callee taken here is done: its body is only read.
  void inlineCallees(CallGraphNode &node) {
    for (CallGraphNode::Edge &edge : node.callees) {
      CallGraphNode &callee = *edge.callee;
      if (!mayInline(node, callee) || !isSmallEnough(callee))
        continue;
      BROXCallOpInterface call = edge.call;
      Operation *lineTableMarker = nullptr;
      if (config.atLevelZero) {
        auto scope = dyn_cast<FusedLocWith<DebugInfo::DISubprogramAttr>>(
            callee.op.getLoc());
        if (scope && scope.getMetadata()) {
          OpBuilder builder(call);
          lineTableMarker =
              DebugInfo::LineTableLocOp::create(builder, call->getLoc());
        }
      }
      IRMapping mapping;
      // Without location updates a trivial container would only be
      // dissolved again: the body is copied into place directly.
      if (auto direct = dyn_cast<CallOp>(call.getOperation());
          direct && callee.trivial) {
        Block *block = direct->getBlock();
        Operation *before =
            (lineTableMarker ? lineTableMarker : direct.getOperation())
                ->getPrevNode();
        Operation *after = direct->getNextNode();
        // Those that hold regions are checked with the others at the end.
        llvm::SmallVector<Operation *, 4> users;
        llvm::SmallPtrSet<Operation *, 4> seen;
        for (Operation *user : direct->getUsers())
          if (user->getNumRegions() == 0 && seen.insert(user).second)
            users.push_back(user);
        if (mlir::succeeded(inlineTrivialBody(mapping, direct,
                                              callee.op.getBodyRegion(),
                                              callee.trivialCopies))) {
          callee.inlinedCount.fetch_add(1, std::memory_order_relaxed);
          node.changed = true;
          if (!node.verifyWhole &&
              mlir::failed(verifyCopies(block, before, after, users)))
            node.verifyWhole = true;
          continue;
        }
      }
      FailureOr<InlineResult> inlined =
          inlineRegion(mapping, call, callee.op.getBodyRegion(), false);
      if (mlir::failed(inlined)) {
        // The call stays, and so does its callee.
        if (lineTableMarker)
          lineTableMarker->erase();
        continue;
      }
      maybeUpdateDebugInfo(inlined->container, config.debugInfoMarker,
                           inlined->trivial);
      callee.inlinedCount.fetch_add(1, std::memory_order_relaxed);
      node.changed = true;
      node.verifyWhole = true;
    }
  }

  /// Verifies what copying a trivial body into place changed: the ops now
  /// between `before` and `after` in `block` (the copies and the line-table
  /// marker; null ends stand for the block's ends) and the `users` of the
  /// call's results without regions, which take the returned values
  /// instead. Quiet: a failure only sends the function to the whole
  /// verification, which reports as before.
  LogicalResult verifyCopies(Block *block, Operation *before, Operation *after,
                             llvm::ArrayRef<Operation *> users) {
    verifyingQuietly = true;
    LogicalResult verified = success();
    Operation *copy = before ? before->getNextNode() : &block->front();
    for (; verified.succeeded() && copy != after; copy = copy->getNextNode()) {
      if (copy->getNumRegions() == 0) {
        verified = verifyOperation(copy, /*verifyRecursively=*/true);
        continue;
      }
      // A copy that holds regions is checked op by op, as the general
      // verifier would, but for dominance: the copies' operands dominate
      // them by construction, and asking it would renumber the whole block
      // the copies were just put in, once for every call inlined there.
      WalkResult walk = copy->walk([](Operation *nested) {
        if (nested->getNumRegions() == 0)
          return mlir::succeeded(
                     verifyOperation(nested, /*verifyRecursively=*/false))
                     ? WalkResult::advance()
                     : WalkResult::interrupt();
        std::optional<RegisteredOperationName> name =
            nested->getRegisteredInfo();
        if (!name)
          return mlir::succeeded(mlir::verify(nested))
                     ? WalkResult::advance()
                     : WalkResult::interrupt();
        return mlir::succeeded(name->verifyInvariants(nested)) &&
                       mlir::succeeded(name->verifyRegionInvariants(nested))
                   ? WalkResult::advance()
                   : WalkResult::interrupt();
      });
      verified = failure(walk.wasInterrupted());
    }
    for (Operation *user : users)
      if (verified.succeeded())
        verified = verifyOperation(user, /*verifyRecursively=*/false);
    verifyingQuietly = false;
    return verified;
  }

  /// The checks of the ops that hold regions, the function's own among
  /// them, without their nested ops: what an op holds can be part of what
  /// its verifier checks.
  static LogicalResult verifyRegionHolders(FuncOp func) {
    verifyingQuietly = true;
    // Numbered for the function's isolation from above, which the trait
    // would check by walking up from each operand: the square of a body
    // nested once per line.
    NestingOrder order(func);
    WalkResult walk = func->walk([&](Operation *op) {
      if (op->getNumRegions() == 0)
        return WalkResult::advance();
      OperationName name = op->getName();
      if (mlir::failed(name.verifyInvariants(op)))
        return WalkResult::interrupt();
      return mlir::succeeded(op->isRegistered()
                                 ? Q::verifyRegionInvariants(op, order)
                                 : name.verifyRegionInvariants(op))
                 ? WalkResult::advance()
                 : WalkResult::interrupt();
    });
    verifyingQuietly = false;
    return failure(walk.wasInterrupted());
  }

  bool isDeferred() const {
    return config.debugInfoMarker && *config.debugInfoMarker;
  }

  void completeFunctionProcessing(CallGraphNode &node) {
    FuncOp func = node.op;
    PassManager &passManager = config.passManagers->getPassManager();
    if (passManager.size() != 0) {
      node.changed = true;
      node.verifyWhole = true;
      if (mlir::failed(passManager.run(func)))
        broken.store(true);
    }
    if (isDeferred() || !node.changed)
      return;
    // Copied only trivial bodies, each verified where it was put: the rest
    // of the function is as the pass found it, and the copies' operands
    // dominate them (the call's operands, or earlier copies put where the
    // call was), as the values that now stand for the call's results
    // dominate what used them. Only the ops that hold regions may check
    // what they hold; they are checked here.
    if (!node.verifyWhole && mlir::succeeded(verifyRegionHolders(func)))
      return;
    // Inlined debug scopes can leave locations the verifier rejects; those
    // are repaired before anything is reported.
    verifyingQuietly = true;
    LogicalResult verified = verifyNest(func);
    verifyingQuietly = false;
    if (mlir::succeeded(verified))
      return;
    maybeUpdateDebugInfo(func, StringAttr(), false);
    if (mlir::failed(verifyNest(func)))
      broken.store(true);
  }

  /// The roots of flat symbol references outside calls.
  llvm::DenseSet<StringAttr> collectNonCallReferencedSymbols() {
    llvm::DenseSet<StringAttr> references;
    AttrTypeWalker walker;
    walker.addWalk([&](SymbolRefAttr symbol) {
      if (symbol.getNestedReferences().empty())
        references.insert(symbol.getRootReference());
    });
    // Most ops share their kind and many their attributes with others:
    // whether a kind is a call is asked once per kind, an op that holds what
    // the last one of its kind held (statements repeat) is not read again,
    // and an attribute met before is not walked again.
    struct Kind {
      bool isCall = false;
      Operation *last = nullptr;
    };
    llvm::DenseMap<OperationName, Kind> kinds;
    llvm::DenseSet<Attribute> walked;
    auto walk = [&](Attribute value) {
      if (value && walked.insert(value).second)
        walker.walk(value);
    };
    // Attribute by attribute: building each op's whole dictionary would make
    // a new attribute for every op.
    module->walk([&](Operation *op) {
      auto [known, inserted] = kinds.try_emplace(op->getName());
      Kind &kind = known->second;
      if (inserted)
        kind.isCall = isa<BROXCallOpInterface>(op);
      if (kind.isCall || (kind.last && holdsTheSameAs(op, kind.last)))
        return;
      kind.last = op;
      if (std::optional<RegisteredOperationName> name = op->getRegisteredInfo())
        for (StringAttr inherent : name->getAttributeNames())
          if (std::optional<Attribute> value = op->getInherentAttr(inherent))
            walk(*value);
      for (NamedAttribute attr : op->getDiscardableAttrs())
        walk(attr.getValue());
    });
    return references;
  }

  bool isFunctionDead(CallGraphNode &node,
                      const llvm::DenseSet<StringAttr> &references) {
    FuncOp func = node.op;
    if (func.getExportKind() != ExportKind::not_exported || func.getExternal())
      return false;
    uint64_t callSites = node.callSiteCount.load(std::memory_order_relaxed);
    if (node.isReachable() &&
        (callSites == 0 ||
         node.inlinedCount.load(std::memory_order_relaxed) != callSites))
      return false;
    return !references.contains(func.getSymNameAttr());
  }

  /// A function that no root reaches and that stays all the same (it is
  /// referenced as a value) keeps what it still calls: its calls of other
  /// unreached functions were not inlined.
  void keepCalleesOfKeptFunctions() {
    llvm::SmallVector<CallGraphNode *> worklist;
    for (CallGraphNode &node : getNodes())
      if (!node.dead && !node.isReachable())
        worklist.push_back(&node);
    while (!worklist.empty()) {
      CallGraphNode *node = worklist.pop_back_val();
      node->op.getBodyRegion().walk([&](BROXCallOpInterface call) {
        SymbolRefAttr symbol = call.getCalleeSymbol();
        if (!symbol)
          return;
        CallGraphNode *callee =
            lookupNode(symbols.lookup(symbol.getRootReference()));
        if (callee && callee->dead) {
          callee->dead = false;
          worklist.push_back(callee);
        }
      });
    }
  }

  LogicalResult finish() {
    llvm::DenseSet<StringAttr> references = collectNonCallReferencedSymbols();
    for (CallGraphNode &node : getNodes())
      node.dead = isFunctionDead(node, references);
    keepCalleesOfKeptFunctions();

    if (isDeferred()) {
      // The pipelines ran on bodies whose inlined scopes were only marked:
      // they are verified once the marks are processed.
      Korvo::ForkJoin sweep(config.device);
      for (CallGraphNode &node : getNodes()) {
        if (node.dead || (!node.changed && node.callees.empty()))
          continue;
        sweep.fork([this, &node] {
          if (!node.callees.empty())
            updateScopeDebugInfo(node.op, *config.debugInfoMarker);
          if (node.changed && mlir::failed(verify(node.op)))
            broken.store(true);
        });
      }
      sweep.join();
      if (broken.load())
        return failure();
    }

    for (CallGraphNode &node : getNodes())
      if (node.dead)
        symbols.erase(node.op);
    return success();
  }

  ModuleOp module;
  SymbolTable &symbols;
  const BottomUpInliningConfig &config;
  CallGraphNode root{FuncOp()};
  Korvo::ForkJoin *forkJoin = nullptr;
  /// A pipeline failed or a function does not verify.
  std::atomic<bool> broken{false};
};

} // namespace

LogicalResult BROX::verifyDirectCallees(ModuleOp module,
                                        const SymbolTable &symbols) {
  llvm::SmallVector<FuncOp> funcs(module.getOps<FuncOp>());
  std::atomic<bool> broken{false};
  (void)failableParallelForEach(module.getContext(), funcs, [&](FuncOp func) {
    func.getBodyRegion().walk([&](Operation *op) {
      BROXCallOpInterface call = dynCastCall(op);
      if (!call)
        return;
      SymbolRefAttr symbol = call.getCalleeSymbol();
      // A callee that is no symbol constant is an indirect call.
      if (!symbol || (isa<FlatSymbolRefAttr>(symbol) &&
                      symbols.lookup(symbol.getRootReference())))
        return;
      call->emitError() << "callee '" << symbol
                        << "' names no top-level symbol of the module";
      broken.store(true, std::memory_order_relaxed);
    });
    // Every function is looked at, so every broken call is reported.
    return success();
  });
  return failure(broken.load());
}

LogicalResult BROX::inlineBottomUp(ModuleOp module, SymbolTable &symbols,
                                   const BottomUpInliningConfig &config) {
  CallGraph graph(module, symbols, config);
  graph.build(module, symbols);
  graph.formComponents();
  return graph.run();
}
