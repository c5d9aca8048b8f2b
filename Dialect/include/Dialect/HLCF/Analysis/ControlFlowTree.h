//===- ControlFlowTree.h - Flat form of a nest of hlcf nodes ----*- C++ -*-===//
//
// The nodes of one nest of structured control flow in pre-order, and, for
// each terminator in them that branches, the node it belongs to and its
// static targets. A client that rewrites the nest from the outside in reads
// a terminator's destination by a running index instead of walking IR that
// it has already partly rewritten.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_HLCF_ANALYSIS_CONTROLFLOWTREE_H
#define DIALECT_HLCF_ANALYSIS_CONTROLFLOWTREE_H

#include "Dialect/HLCF/IR/HLCFInterfaces.h"

#include "mlir/IR/Operation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <memory>
#include <utility>

namespace Q::HLCF {

class ControlFlowTree {
public:
  using TargetList = llvm::SmallVector<ControlFlowTarget, 1>;

  /// `root` must be a control-flow node.
  explicit ControlFlowTree(mlir::Operation *root);

  /// Every node of the nest in pre-order; the position is the node's id and
  /// the root is node 0.
  llvm::SmallVector<ControlFlowNode, 3> nodes;
  /// One entry per branching terminator, a node's own terminators before
  /// those of its nested nodes: the id of the node the terminator belongs
  /// to (its own or an enclosing one) and its targets. Return-like
  /// terminators have none.
  llvm::SmallVector<std::pair<unsigned, TargetList>, 1> targets;
  /// The terminator of each entry of `targets`, at the same position.
  llvm::SmallVector<mlir::Operation *, 1> terminators;

private:
  /// `nodeId` is the id `node` receives; `stack` holds the ids of the nodes
  /// that enclose it, outermost first.
  void buildTree(ControlFlowNode node, unsigned &nodeId,
                 llvm::SmallVectorImpl<unsigned> &stack);
};

/// The trees of the roots a pass asks for, built on first request. Like any
/// analysis it is dropped when a pass does not preserve it.
class ControlFlowTreeAnalysis {
public:
  explicit ControlFlowTreeAnalysis(mlir::Operation *) {}

  /// The tree of `root`. It stays where it is until it is erased or the
  /// analysis is dropped, however many other trees are built meanwhile.
  ControlFlowTree &getOrCreate(ControlFlowNode root);

  /// Forgets the tree of `root`. A client that rewrites a root away calls
  /// it, so that an operation later created at the same address is never
  /// given the old tree.
  void erase(mlir::Operation *root) { trees.erase(root); }

  bool contains(mlir::Operation *root) const { return trees.contains(root); }

private:
  llvm::DenseMap<mlir::Operation *, std::unique_ptr<ControlFlowTree>> trees;
};

} // namespace Q::HLCF

#endif // DIALECT_HLCF_ANALYSIS_CONTROLFLOWTREE_H
