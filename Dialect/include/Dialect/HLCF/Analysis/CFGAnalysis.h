//===- CFGAnalysis.h - Control-flow edges of structured IR ------*- C++ -*-===//
//
// Which operations send control into each region of a structured node and
// to the point just after it, and where each node and terminator sends it.
// The edges are those some operand values can take: a node's entry targets
// and a terminator's branch targets asked with no operand known.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_HLCF_ANALYSIS_CFGANALYSIS_H
#define DIALECT_HLCF_ANALYSIS_CFGANALYSIS_H

#include "Dialect/HLCF/IR/HLCFInterfaces.h"

#include "mlir/IR/Operation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/Hashing.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace Q::HLCF {

/// One control-flow point: the entry of a region of `node`, or with no
/// region the exit of `node`, where its results become defined.
struct CFGNode {
  ControlFlowNode node;
  std::optional<unsigned> region;

  bool operator==(const CFGNode &other) const {
    return operation() == other.operation() && region == other.region;
  }
  mlir::Operation *operation() const {
    return ControlFlowNode(node).getOperation();
  }
};

class CFGAnalysis {
public:
  /// Records the edges of `root` and of everything nested in it.
  explicit CFGAnalysis(mlir::Operation *root);

  /// For every node (root included when it is one) an entry for its exit
  /// and each of its regions, possibly empty: nested terminators in walk
  /// order, then the node itself for its entry targets.
  llvm::DenseMap<CFGNode, llvm::SmallVector<mlir::Operation *, 6>> predecessors;
  /// For every node and every terminator served by a node, the points it
  /// sends control to, in the order its interface lists them.
  llvm::DenseMap<mlir::Operation *, llvm::SmallVector<CFGNode, 2>> successors;

private:
  void addEdges(mlir::Operation *from, ControlFlowNode to,
                llvm::ArrayRef<ControlFlowTarget> targets);
};

} // namespace Q::HLCF

namespace llvm {
template <> struct DenseMapInfo<Q::HLCF::CFGNode> {
  static Q::HLCF::CFGNode getEmptyKey() {
    // A key is never an operation: no interface lookup.
    return {Q::HLCF::ControlFlowNode(
                DenseMapInfo<mlir::Operation *>::getEmptyKey(), nullptr),
            std::nullopt};
  }
  static Q::HLCF::CFGNode getTombstoneKey() {
    // A key is never an operation: no interface lookup.
    return {Q::HLCF::ControlFlowNode(
                DenseMapInfo<mlir::Operation *>::getTombstoneKey(), nullptr),
            std::nullopt};
  }
  static unsigned getHashValue(const Q::HLCF::CFGNode &point) {
    return llvm::hash_combine(
        DenseMapInfo<mlir::Operation *>::getHashValue(point.operation()),
        point.region ? *point.region * 37 : 0);
  }
  static bool isEqual(const Q::HLCF::CFGNode &lhs,
                      const Q::HLCF::CFGNode &rhs) {
    return lhs == rhs;
  }
};
} // namespace llvm

#endif // DIALECT_HLCF_ANALYSIS_CFGANALYSIS_H
