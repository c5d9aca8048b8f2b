//===- ReorderParamOps.cpp - Parameter ops in dependency order ------------===//
//
// In every declaration region of every generator, the ops that define the
// region's parameters open its entry block in the order of the region's
// parameter graph, and each `brox.param.assert` follows the definition of
// the last parameter it refers to, so that later passes can evaluate a
// region's parameter ops front to back. Generators are reordered in
// parallel; every region is reordered on its own.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "GeneratorGraphs.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "Dialect/BROX/IR/BROXParameters.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SetVector.h"

#include <cassert>
#include <cstdint>

namespace Q::BROX {
#define GEN_PASS_DEF_REORDERPARAMOPS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

void moveToFront(Region &region, Operation *op) {
  Block &entry = region.front();
  if (&entry.front() != op)
    op->moveBefore(&entry.front());
}

void processRegion(Region &region, const ParameterUseDefGraph &graph) {
  for (const auto &[nested, nestedGraph] : graph.getNestedScopes())
    processRegion(*nested, *nestedGraph);
  if (region.empty() || region.front().empty())
    return;

  Operation *parent = region.getParentOp();
  const ParameterUseDefGraph::DefinitionMap &defs = graph.getDefinitions();
  llvm::DenseMap<StringAttr, int64_t> positions;
  llvm::SetVector<Operation *> toMove;
  for (auto [position, name] : llvm::enumerate(graph.getOrderedParams())) {
    positions[name] = static_cast<int64_t>(position);
    auto it = defs.find(name);
    assert(it != defs.end() && "defined parameter missing from the graph");
    Operation *op = it->second.op;
    if (op == parent || op->getParentRegion() != &region)
      continue;
    toMove.insert(op);
  }

  Operation *anchor = &region.front().front();
  for (Operation *op : llvm::reverse(toMove)) {
    if (op != anchor)
      op->moveBefore(anchor);
    anchor = op;
  }

  // The asserts of the region itself, in their order; one under control
  // flow is checked only there. An assert that refers to nothing has no
  // entry among the graph's uses.
  llvm::SmallVector<Operation *> asserts;
  for (Block &block : region)
    for (Operation &op : block)
      if (isa<ParamAssertOp>(op))
        asserts.push_back(&op);
  const ParameterUseDefGraph::OpUseMap &opUses = graph.getOpUses();
  for (Operation *op : llvm::reverse(asserts)) {
    int64_t last = -1;
    if (auto found = opUses.find(op); found != opUses.end())
      for (ParamDeclRefAttr use : found->second)
        last = std::max(last, positions.lookup_or(use.getName(), -1));
    if (last < 0) {
      moveToFront(region, op);
      continue;
    }
    Operation *definer = defs.find(graph.getOrderedParams()[last])->second.op;
    // A definition nested in the region's control flow is available after
    // the op of the region that holds it.
    Operation *after =
        definer == parent ? nullptr : region.findAncestorOpInRegion(*definer);
    if (!after)
      moveToFront(region, op);
    else if (after != op)
      op->moveAfter(after);
  }
}

struct ReorderParamOps : Q::BROX::impl::ReorderParamOpsBase<ReorderParamOps> {
  explicit ReorderParamOps(bool preserveAnalyses)
      : preserveAnalyses(preserveAnalyses) {}

  void runOnOperation() override {
    ModuleOp module = getOperation();
    auto &cache = getAnalysis<ParameterCollector::Analysis>();
    if (!forEachGeneratorGraph(
            module, cache,
            [&](GeneratorOp generator, ParameterUseDefGraph &graph,
                ParameterCollector::Analysis &) {
              processRegion(generator.getBodyRegion(), graph);
            }))
      return signalPassFailure();
    // Moving ops changes no parameter and no symbol; what depends on the
    // order of ops does not survive.
    if (preserveAnalyses)
      markAnalysesPreserved<ParameterCollector::Analysis,
                            SymbolTableAnalysis>();
  }

  bool preserveAnalyses;
};

} // namespace

std::unique_ptr<Pass> Q::BROX::createReorderParamOps(bool preserveAnalyses) {
  return std::make_unique<ReorderParamOps>(preserveAnalyses);
}
