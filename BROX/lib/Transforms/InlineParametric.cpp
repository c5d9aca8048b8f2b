//===- InlineParametric.cpp - Inline generators into generators -----------===//
//
// Before elaboration, calls of generators marked for inlining are replaced
// by copies of their bodies. Callees go first: a generator is processed
// once every generator it inlines is complete, so each body is rewritten
// once and copied only in its final form, and independent generators are
// processed at the same time on the CPU device. Generators on or above a
// cycle of calls never complete that way; a second round inlines their
// calls of complete generators under a stricter size test.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "PassDevice.h"

#include "BROX/TransformUtils/CallGraphUtils.h"
#include "BROX/TransformUtils/NameUniquing.h"
#include "BROX/Transforms/GeneratorCallInlining.h"
#include "BROX/Transforms/PassOptions.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/ForkJoin.h"
#include "Support/ADT/ThreadLocalCache.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/Threading.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>

namespace Q::BROX {
#define GEN_PASS_DEF_INLINEPARAMETRIC
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// Generators of this size or more are never inlined.
constexpr uint64_t largeCalleeLimit = 5000;

struct ParametricInliningGraphNode
    : CallGraphNodeBase<ParametricInliningGraphNode, GeneratorOp,
                        BROXCallOpInterface> {
  explicit ParametricInliningGraphNode(GeneratorOp op)
      : CallGraphNodeBase(op), level(op.getInlineLevel()),
        paramGraph(&op.getBodyRegion()) {}

  InlineLevel level;
  /// Calculated when the node completes, if anything inlines it.
  ParameterUseDefGraph paramGraph;
  /// Every parameter name declared in the generator, first one first.
  llvm::SetVector<StringAttr> params;
  std::atomic<uint64_t> numCompletedCallees{0};

  /// The size before any inlining, which decides the edges.
  std::once_flag initialSizeOnce;
  uint64_t initialSize = 0;
  /// Set, with `finalSize`, when the node completes: its body changes no
  /// more, and callers read it from then on.
  bool completed = false;
  uint64_t finalSize = 0;
  /// `paramGraph` and `params` describe the final body.
  bool inlinable = false;
  /// The body has no valid graph; its errors were reported once.
  bool invalid = false;

  bool isComplete() const {
    return numCompletedCallees.load(std::memory_order_acquire) ==
           callees.size();
  }
};

using Node = ParametricInliningGraphNode;

class ParametricInliningGraph
    : public CallGraphBase<ParametricInliningGraph, Node> {
public:
  ParametricInliningGraph(Korvo::CPUDevice *device,
                          const ParameterCollector::Analysis &analysis,
                          bool nodebugOnly, unsigned optimizationLevel,
                          bool updateDebugInfo)
      : device(device), minLevel(nodebugOnly ? 2 : 1),
        optimizationLevel(optimizationLevel), updateDebugInfo(updateDebugInfo),
        smallCalleeThreshold(getSmallCalleeThreshold(optimizationLevel)),
        analyses(analysis, getExpectedThreads(device)),
        manglingCaches(emptyCache, getExpectedThreads(device)) {}

  bool shouldAddEdge(BROXCallOpInterface call, Node *callee) {
    return isa<CallOp>(call) && shouldInline(*callee);
  }

  bool shouldInline(Node &node);
  uint64_t getNumOperations(Node &node);

  /// Runs both rounds; returns whether every body had a valid graph.
  bool process();

private:
  static size_t getExpectedThreads(Korvo::CPUDevice *device) {
    return device ? device->getWorkQueue().getParallelismLevel() : 1;
  }
  static uint64_t getSmallCalleeThreshold(unsigned optimizationLevel) {
    if (std::optional<uint64_t> override =
            BROXPassCLOptions::passOptions().parametricInlineThreshold)
      return *override;
    switch (optimizationLevel) {
    case 1:
      return 2;
    case 2:
      return 5;
    case 3:
      return 35;
    default:
      return 0;
    }
  }

  void complete(Node &node, Korvo::ForkJoin &forkJoin);
  void processNode(Node &node, Korvo::ForkJoin &forkJoin);
  void processLeftover(Node &node);
  bool shouldInlineEdge(Node &callee, bool leftover);
  void inlineEdges(Node &node, bool leftover);

  Korvo::CPUDevice *device;
  unsigned minLevel;
  unsigned optimizationLevel;
  bool updateDebugInfo;
  uint64_t smallCalleeThreshold;
  const AttrTypeMangler::Cache emptyCache;
  ThreadLocalCache<ParameterCollector::Analysis> analyses;
  ThreadLocalCache<AttrTypeMangler::Cache> manglingCaches;
  std::atomic<uint64_t> numCompletedNodes{0};
  std::atomic<bool> anyInvalidBody{false};
};

/// The size of `op` with everything nested in it: a `brox.param.for` is
/// unrolled later, so its body counts once per expected iteration; debug
/// records cost nothing.
uint64_t measure(Operation *op, uint64_t paramForMultiplier) {
  if (isa<DebugInfo::DebugInfoDialect>(op->getDialect()))
    return 0;
  auto sumOf = [&](Region &region) {
    uint64_t sum = 0;
    for (Block &block : region)
      for (Operation &nested : block)
        sum += measure(&nested, paramForMultiplier);
    return sum;
  };
  uint64_t size = isa<ParamForOp>(op) ? 0 : 1;
  for (Region &region : op->getRegions()) {
    uint64_t regionSize = sumOf(region);
    if (isa<ParamForOp>(op) && region.getRegionNumber() == 0)
      regionSize *= paramForMultiplier;
    size += regionSize;
  }
  return size;
}

uint64_t ParametricInliningGraph::getNumOperations(Node &node) {
  uint64_t multiplier = BROXPassCLOptions::passOptions().paramForBodyMultiplier;
  if (node.completed)
    return node.finalSize;
  std::call_once(node.initialSizeOnce,
                 [&] { node.initialSize = measure(node.op, multiplier); });
  return node.initialSize;
}

bool ParametricInliningGraph::shouldInline(Node &node) {
  assert(node.level == node.op.getInlineLevel() &&
         "node->level == node->func.getInlineLevel()");
  // A declaration has nothing to copy.
  if (node.op.getBodyRegion().empty())
    return false;
  switch (node.level) {
  case InlineLevel::Default:
  case InlineLevel::NoInline:
    return false;
  case InlineLevel::AlwaysInlineNoDebug:
  case InlineLevel::AlwaysInlineBuiltin:
    return getNumOperations(node) < largeCalleeLimit;
  case InlineLevel::AlwaysInline:
    return getNumOperations(node) <
           (minLevel == 1 ? largeCalleeLimit : smallCalleeThreshold);
  }
  llvm_unreachable("unknown inline level");
}

void ParametricInliningGraph::complete(Node &node, Korvo::ForkJoin &forkJoin) {
  numCompletedNodes.fetch_add(1, std::memory_order_relaxed);
  if (node.callers.empty())
    return;
  ParameterCollector::Analysis &analysis = analyses.getThreadLocalCache();
  if (!node.invalid && succeeded(node.paramGraph.calculate(analysis))) {
    node.op.walk([&](Operation *op) {
      if (auto decl = dyn_cast<DeclInterface>(op))
        for (ParamDeclAttr param : decl.getInputParams())
          node.params.insert(param.getName());
      if (auto paramOp = dyn_cast<ParamOpInterface>(op))
        paramOp.walkDeclarations(
            [&](ParamDeclAttr param) { node.params.insert(param.getName()); });
    });
    node.inlinable = true;
  } else {
    anyInvalidBody.store(true, std::memory_order_relaxed);
  }
  node.finalSize =
      measure(node.op, BROXPassCLOptions::passOptions().paramForBodyMultiplier);
  node.completed = true;
  // The increment that completes a caller releases it, exactly once; what
  // was written above is seen by the task that processes it.
  for (Node *caller : node.callers)
    if (caller->numCompletedCallees.fetch_add(1, std::memory_order_acq_rel) +
            1 ==
        caller->callees.size())
      forkJoin.fork(
          [this, caller, &forkJoin] { processNode(*caller, forkJoin); });
}

bool ParametricInliningGraph::shouldInlineEdge(Node &callee, bool leftover) {
  // Within a cycle calls stay calls, a generator's calls of itself too.
  if (leftover && !callee.isComplete())
    return false;
  // The callee may have grown by its own inlining.
  if (!callee.inlinable || !shouldInline(callee))
    return false;
  if (!leftover)
    return true;
  uint64_t numEdges = callee.callees.size();
  return numEdges == 1 ||
         numEdges * getNumOperations(callee) < smallCalleeThreshold;
}

void ParametricInliningGraph::inlineEdges(Node &node, bool leftover) {
  // The callees are complete and change no more, so the calls to inline are
  // known before the body's graph is made, and no graph is made for none.
  SmallVector<Node::Edge *> chosen;
  for (Node::Edge &edge : node.callees)
    if (shouldInlineEdge(*edge.callee, leftover))
      chosen.push_back(&edge);
  if (chosen.empty())
    return;
  ParameterUseDefGraph graph(&node.op.getBodyRegion());
  if (failed(graph.calculate(analyses.getThreadLocalCache()))) {
    node.invalid = true;
    anyInvalidBody.store(true, std::memory_order_relaxed);
    return;
  }
  NameUniquer uniquer(graph, graph);
  AttrTypeMangler::Cache &cache = manglingCaches.getThreadLocalCache();
  DeclRegionCache declRegions;
  for (Node::Edge *edge : chosen) {
    Node &callee = *edge->callee;
    inlineGeneratorCall(cast<CallOp>(edge->call.getOperation()), callee.op,
                        graph, declRegions, callee.paramGraph, callee.params,
                        cache, uniquer, updateDebugInfo,
                        optimizationLevel == 0);
  }
}

void ParametricInliningGraph::processNode(Node &node,
                                          Korvo::ForkJoin &forkJoin) {
  inlineEdges(node, /*leftover=*/false);
  complete(node, forkJoin);
}

void ParametricInliningGraph::processLeftover(Node &node) {
  if (node.isComplete())
    return;
  inlineEdges(node, /*leftover=*/true);
}

bool ParametricInliningGraph::process() {
  {
    Korvo::ForkJoin forkJoin(device);
    for (Node &node : getNodes())
      if (node.callees.empty())
        forkJoin.fork([this, &node, &forkJoin] { complete(node, forkJoin); });
    forkJoin.join();
  }
  if (numCompletedNodes.load(std::memory_order_relaxed) != getNodes().size()) {
    Korvo::ForkJoin forkJoin(device);
    for (Node &node : getNodes())
      forkJoin.fork([this, &node] { processLeftover(node); });
    forkJoin.join();
  }
  return !anyInvalidBody.load(std::memory_order_relaxed);
}

/// Every call the graph would follow must name a symbol of the module by a
/// flat reference; anything else is reported before the graph is built.
LogicalResult checkCallees(ModuleOp module, const SymbolTable &symbols) {
  SmallVector<GeneratorOp> generators =
      llvm::to_vector(module.getOps<GeneratorOp>());
  return failableParallelForEach(
      module.getContext(), generators, [&](GeneratorOp generator) {
        WalkResult result = generator.getBodyRegion().walk([&](Operation *op) {
          BROXCallOpInterface call = dynCastCall(op);
          if (!call)
            return WalkResult::advance();
          SymbolRefAttr symbol = call.getCalleeSymbol();
          if (!symbol)
            return WalkResult::advance();
          if (!isa<FlatSymbolRefAttr>(symbol)) {
            call->emitError("callee '")
                << symbol << "' is not a flat symbol reference";
            return WalkResult::interrupt();
          }
          if (!symbols.lookup(symbol.getRootReference())) {
            call->emitError("callee '")
                << symbol << "' is not a symbol of the module";
            return WalkResult::interrupt();
          }
          return WalkResult::advance();
        });
        return failure(result.wasInterrupted());
      });
}

struct InlineParametricPass
    : BROX::impl::InlineParametricBase<InlineParametricPass> {
  using InlineParametricBase::InlineParametricBase;

  void runOnOperation() override {
    ModuleOp module = getOperation();
    const SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    if (failed(checkCallees(module, symbols)))
      return signalPassFailure();
    PassDevice device = getPassDevice(getContext());
    ParametricInliningGraph graph(
        device.device, getAnalysis<ParameterCollector::Analysis>(), nodebugOnly,
        optimizationLevel, updateDebugInfo);
    graph.build(module, symbols);
    if (!graph.process())
      return signalPassFailure();
    markAnalysesPreserved<SymbolTableAnalysis>();
  }
};

} // namespace
