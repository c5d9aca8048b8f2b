//===- HLCFInterfaces.h - Control-flow interfaces ---------------*- C++ -*-===//
//
// Where control goes from a structured operation: a node names the regions
// control enters, a terminator the region of its node entered next or the
// node's exit. The three verifiers keep that description well formed.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFINTERFACES_H
#define BROX_HLCFDIALECT_HLCFINTERFACES_H

#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/ValueRange.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace Q::HLCF {

/// One destination of control: a region of the node concerned, entered at
/// its entry block, or (no region) the exit of that node. The forwarded
/// values become the entry block's arguments or the node's results.
struct ControlFlowTarget {
  std::optional<unsigned> target;
  mlir::ValueRange forwardedValues;

  static ControlFlowTarget region(unsigned index,
                                  mlir::ValueRange values = {}) {
    return {index, values};
  }
  static ControlFlowTarget exit(mlir::ValueRange values = {}) {
    return {std::nullopt, values};
  }
  bool isExit() const { return !target.has_value(); }
};

/// The targets of a terminator that always leaves its node with all its
/// operands, whatever constants they hold.
inline void
exitWithAllOperands(mlir::Operation *terminator,
                    llvm::ArrayRef<mlir::Attribute> operands,
                    llvm::SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == terminator->getNumOperands() &&
         "one constant entry per operand");
  (void)operands;
  targets.push_back(ControlFlowTarget::exit(terminator->getOperands()));
}

class ControlFlowNode;
class ControlFlowTerminator;
class FunctionBody;

/// An op trait: a terminator that control never passes. Like a return, it
/// may end a block of a function body; ending a region of a branch, it marks
/// a dead arm.
template <typename ConcreteType>
class UnreachableTerminator
    : public mlir::OpTrait::TraitBase<ConcreteType, UnreachableTerminator> {};

/// The structural check of a node: no region without blocks, no block
/// without operations.
mlir::LogicalResult verifyControlFlowNode(ControlFlowNode node);

/// The placement check of a terminator: its block belongs to a node or, for
/// returns and unreachable terminators, to a function body.
mlir::LogicalResult verifyControlFlowTerminator(ControlFlowTerminator term);

/// The edge check of a function body: every terminator finds the node it
/// serves among its enclosing nodes, and the values along every edge match
/// the receiving values in number and type. It may meet IR nothing has
/// verified yet and relies on no layout it has not checked.
mlir::LogicalResult verifyControlFlow(FunctionBody function);

/// The same for any operation whose first region is a function body.
mlir::LogicalResult verifyControlFlowOfBody(mlir::Operation *function);

} // namespace Q::HLCF

#include "Dialect/HLCF/IR/HLCFInterfaces.h.inc"

#endif // BROX_HLCFDIALECT_HLCFINTERFACES_H
