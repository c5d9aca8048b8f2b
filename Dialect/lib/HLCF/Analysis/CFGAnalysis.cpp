//===- CFGAnalysis.cpp - Control-flow edges of structured IR -------------===//

#include "Dialect/HLCF/Analysis/CFGAnalysis.h"

#include "Dialect/HLCF/IR/HLCFUtils.h"

#include "mlir/IR/Region.h"
#include "llvm/Support/ErrorHandling.h"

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

CFGAnalysis::CFGAnalysis(mlir::Operation *root) {
  // Post-order: a node's terminators fill its points before the node adds
  // itself as the predecessor of the regions it enters.
  llvm::SmallVector<mlir::Attribute, 4> unknown;
  llvm::SmallVector<ControlFlowTarget, 4> targets;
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
    mlir::Operation *parent = getParentNode(terminator);
    if (!parent)
      llvm::report_fatal_error(llvm::Twine("'") + op->getName().getStringRef() +
                               "' is served by no enclosing operation");
    // A return leaves a function, which is not a node: no edge of ours.
    if (auto parentNode = llvm::dyn_cast<ControlFlowNode>(parent))
      addEdges(op, parentNode, targets);
  });
}
