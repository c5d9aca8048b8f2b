//===- POPUnifiedFolding.h - One fold, three hooks --------------*- C++ -*-===//
//
// An operation with `UnifiedFoldingOpInterfaceTrait` writes its constant
// fold once, as
//   static FoldValue unifiedFold(FoldValues operands, TargetInfoAttr target);
// and gets from it its MLIR fold (with the SSA operands and the target of
// the enclosing module) and the `interpret` and `parametric_interpret`
// methods that `InterpreterDelegate` calls (with the interpreter's target
// and no SSA operands). The interpreters therefore compute exactly what the
// folder folds; where a division of integers meets a zero divisor, which no
// rule folds, they stop with the program's error "integer division by zero".
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPUNIFIEDFOLDING_H
#define DIALECT_POP_IR_POPUNIFIEDFOLDING_H

#include "Dialect/BROX/IR/FoldUtils.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/OpDefinition.h"
#include "llvm/Support/ErrorHandling.h"

namespace Q::detail {

template <typename ConcreteOp>
class UnifiedFoldingOpInterfaceTrait
    : public mlir::OpTrait::TraitBase<ConcreteOp,
                                      UnifiedFoldingOpInterfaceTrait> {
public:
  static mlir::LogicalResult
  foldTrait(mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
            llvm::SmallVectorImpl<mlir::OpFoldResult> &results) {
    if (op->getNumResults() != 1)
      llvm::report_fatal_error(
          "UnifiedFolding only supports single-result ops");
    mlir::OpFoldResult folded =
        BROX::foldOpWithTarget(op, operands, &ConcreteOp::unifiedFold);
    if (!folded)
      return mlir::failure();
    results.push_back(folded);
    return mlir::success();
  }

  ErrorTreeOrSuccess interpret(llvm::ArrayRef<mlir::Attribute> operands,
                               InterpreterState &state) {
    mlir::Operation *op = this->getOperation();
    if (dividesByZero(operands))
      return ErrorTree(op->getLoc(), Error("integer division by zero"));
    return BROX::interpretOpWithFold(op->getLoc(), op->getName().getStringRef(),
                                     operands, state, &ConcreteOp::unifiedFold);
  }

  ErrorTreeOrSuccess
  parametric_interpret(llvm::ArrayRef<mlir::Attribute> operands,
                       ParametricInterpreterState &state) {
    mlir::Operation *op = this->getOperation();
    if (dividesByZero(operands))
      return ErrorTree(op->getLoc(), Error("integer division by zero"));
    return BROX::interpretOpWithFold(op->getLoc(), op->getName().getStringRef(),
                                     operands, state, &ConcreteOp::unifiedFold);
  }

private:
  /// A division (compute kind 2) of integers by a zero element.
  bool dividesByZero(llvm::ArrayRef<mlir::Attribute> operands) {
    if constexpr (requires(ConcreteOp op) { op.getComputeKind(); })
      return static_cast<ConcreteOp *>(this)->getComputeKind() == 2 &&
             BROX::hasIntegerZeroDivisor(operands);
    return false;
  }
};

} // namespace Q::detail

#endif // DIALECT_POP_IR_POPUNIFIEDFOLDING_H
