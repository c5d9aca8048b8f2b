//===- ControlFlowTree.cpp - Flat form of a nest of hlcf nodes -----------===//

#include "Dialect/HLCF/Analysis/ControlFlowTree.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/Region.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::HLCF;

ControlFlowTree::ControlFlowTree(mlir::Operation *root) {
  auto node = llvm::dyn_cast<ControlFlowNode>(root);
  if (!node)
    llvm::report_fatal_error(
        "the root of a control-flow tree must be a control-flow node");
  unsigned nodeId = 0;
  llvm::SmallVector<unsigned, 12> stack;
  buildTree(node, nodeId, stack);
}

void ControlFlowTree::buildTree(ControlFlowNode node, unsigned &nodeId,
                                llvm::SmallVectorImpl<unsigned> &stack) {
  nodes.push_back(node);
  stack.push_back(nodeId);

  for (mlir::Region &region : node->getRegions()) {
    for (mlir::Block &block : region) {
      if (!block.mightHaveTerminator())
        continue;
      auto terminator =
          llvm::dyn_cast<ControlFlowTerminator>(block.getTerminator());
      if (!terminator || terminator->hasTrait<mlir::OpTrait::ReturnLike>())
        continue;
      auto owner = llvm::find_if(llvm::reverse(stack), [&](unsigned id) {
        return terminator.isParentNode(nodes[id]);
      });
      if (owner == stack.rend())
        llvm::report_fatal_error(
            "a control-flow terminator that no enclosing node accepts");
      // No operand is taken as constant: the targets are the static ones.
      llvm::SmallVector<mlir::Attribute, 6> operands(
          terminator->getNumOperands());
      TargetList branchTargets;
      terminator.getBranchTargets(operands, branchTargets);
      targets.emplace_back(*owner, std::move(branchTargets));
      terminators.push_back(terminator);
    }
  }

  for (mlir::Region &region : node->getRegions())
    for (mlir::Block &block : region)
      for (mlir::Operation &op : block)
        if (auto nested = llvm::dyn_cast<ControlFlowNode>(op)) {
          ++nodeId;
          buildTree(nested, nodeId, stack);
        }

  stack.pop_back();
}

ControlFlowTree &ControlFlowTreeAnalysis::getOrCreate(ControlFlowNode root) {
  std::unique_ptr<ControlFlowTree> &tree = trees[root.getOperation()];
  if (!tree)
    tree = std::make_unique<ControlFlowTree>(root.getOperation());
  return *tree;
}
