//===- Verification.h - Checks of single operations -------------*- C++ -*-===//

#ifndef BROX_TRANSFORMUTILS_VERIFICATION_H
#define BROX_TRANSFORMUTILS_VERIFICATION_H

#include "mlir/IR/Operation.h"
#include "mlir/Support/LLVM.h"
#include "llvm/ADT/DenseMap.h"

namespace Q {

/// Checks `op` as `mlir::verify(op, verifyRecursively)` does. A registered
/// op without regions or successors, as most are, is checked directly: its
/// operands, the attributes of other dialects and its own invariants. The
/// general verifier would set up its walk and its checks of nested ops for
/// each such op. Any other op goes to the general verifier.
mlir::LogicalResult verifyOperation(mlir::Operation *op,
                                    bool verifyRecursively);

/// The operations and blocks below a root numbered in pre-order, each with
/// the last number of what it holds. A value defined in the block of a
/// single-block region is then seen to dominate an operation by two
/// comparisons, where the dominance of MLIR's verifier walks up from the
/// user to the value's region: the depth of the user for each operand.
class NestingOrder {
public:
  explicit NestingOrder(mlir::Operation *root);

  /// Whether `value` is seen to dominate `user`: true only where it does;
  /// false where the numbering cannot tell, as in a region of several
  /// blocks, or where it does not.
  bool showsDominance(mlir::Value value, mlir::Operation *user) const;

private:
  struct Span {
    unsigned first;
    unsigned last;
  };

  llvm::DenseMap<mlir::Operation *, Span> operations;
  llvm::DenseMap<mlir::Block *, Span> blocks;
};

/// Checks `op` as `mlir::verify(op, /*verifyRecursively=*/false)` does,
/// asking `order`, which numbers the IR as it is, whether the operands of
/// the operations in `op`'s regions dominate them. Whatever the direct
/// checks cannot confirm goes to the general verifier, whose answer and
/// diagnostics it is.
mlir::LogicalResult verifyOperation(mlir::Operation *op,
                                    const NestingOrder &order);

} // namespace Q

#endif // BROX_TRANSFORMUTILS_VERIFICATION_H
