//===- CFGAnalysis.cpp - Control-flow edges of structured IR -------------===//

#include "Dialect/HLCF/Analysis/CFGAnalysis.h"

#include "mlir/IR/Region.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/ErrorHandling.h"

#include <tuple>

using namespace Q::HLCF;

void CFGAnalysis::addEdges(mlir::Operation *from, ControlFlowNode to,
                           llvm::ArrayRef<ControlFlowTarget> targets) {
  llvm::SmallVector<CFGNode, 2> &out = successors[from];
  for (const ControlFlowTarget &target : targets) {
    CFGNode point{to, target.target};
    out.push_back(point);
    predecessors[point].push_back(from);
  }
}

namespace {
/// The node each kind of terminator serves from inside an operation, kept
/// for every operation a walk up passed: the terminators nested in one
/// conditional after another (the returns of an elif chain) then cost the
/// nest's depth once, not each.
class ServedNodes {
public:
  mlir::Operation *lookup(ControlFlowTerminator terminator) {
    // Terminators of one name and one set of attributes serve the same node.
    Key key{nullptr, terminator->getName().getAsOpaquePointer(),
            terminator->getAttrDictionary().getAsOpaquePointer()};
    llvm::SmallVector<mlir::Operation *, 8> walked;
    mlir::Operation *found = nullptr;
    for (mlir::Operation *at = terminator->getParentOp(); at;
         at = at->getParentOp()) {
      std::get<0>(key) = at;
      if (auto known = served.find(key); known != served.end()) {
        found = known->second;
        break;
      }
      walked.push_back(at);
      if (terminator.isParentNode(at)) {
        found = at;
        break;
      }
    }
    for (mlir::Operation *at : walked) {
      std::get<0>(key) = at;
      served[key] = found;
    }
    return found;
  }

private:
  using Key = std::tuple<const void *, const void *, const void *>;
  llvm::DenseMap<Key, mlir::Operation *> served;
};
} // namespace

CFGAnalysis::CFGAnalysis(mlir::Operation *root) {
  // Post-order: a node's terminators fill its points before the node adds
  // itself as the predecessor of the regions it enters.
  llvm::SmallVector<mlir::Attribute, 4> unknown;
  llvm::SmallVector<ControlFlowTarget, 4> targets;
  ServedNodes servedNodes;
  root->walk<mlir::WalkOrder::PostOrder>([&](mlir::Operation *op) {
    unknown.assign(op->getNumOperands(), mlir::Attribute());
    targets.clear();
    if (auto node = llvm::dyn_cast<ControlFlowNode>(op)) {
      (void)predecessors[CFGNode{node, std::nullopt}];
      for (unsigned region = 0, e = op->getNumRegions(); region != e; ++region)
        (void)predecessors[CFGNode{node, region}];
      node.getEntryTargets(unknown, targets);
      addEdges(op, node, targets);
      return;
    }
    auto terminator = llvm::dyn_cast<ControlFlowTerminator>(op);
    if (!terminator)
      return;
    terminator.getBranchTargets(unknown, targets);
    mlir::Operation *parent = servedNodes.lookup(terminator);
    if (!parent)
      llvm::report_fatal_error(llvm::Twine("'") + op->getName().getStringRef() +
                               "' is served by no enclosing operation");
    // A return leaves a function, which is not a node: no edge of ours.
    if (auto parentNode = llvm::dyn_cast<ControlFlowNode>(parent))
      addEdges(op, parentNode, targets);
  });
}
