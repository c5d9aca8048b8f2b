//===- Verification.h - Checks of single operations -------------*- C++ -*-===//

#ifndef BROX_TRANSFORMUTILS_VERIFICATION_H
#define BROX_TRANSFORMUTILS_VERIFICATION_H

#include "BROX/TransformUtils/Walkers.h"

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

/// The function each `brox.return` leaves, the nearest function-like op
/// around it, found once per region: the return's own verifier walks up to
/// it, the depth of the return each time, the square of a body nested once
/// per line.
class ReturnTargets {
public:
  mlir::Operation *lookup(mlir::Operation *op);

  /// How many regions the lookups looked at.
  uint64_t regionsVisited() const { return functions.stepsTaken(); }

private:
  UpwardRegionAnswers<mlir::Operation *> functions;
};

/// Checks `op` as `verifyOperation(op, /*verifyRecursively=*/false)` does;
/// a `brox.return` with the checks of its verifier made here against the
/// function `targets` finds.
mlir::LogicalResult verifyOperation(mlir::Operation *op,
                                    ReturnTargets &targets);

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

  /// Whether `value` is seen to be defined in the regions of `op`: true
  /// only where it is.
  bool showsDefinedWithin(mlir::Value value, mlir::Operation *op) const;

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

/// Checks the region invariants of `op` as
/// `RegisteredOperationName::verifyRegionInvariants` does. For a function
/// isolated from above, `order` shows that the operands in its regions are
/// defined there: the trait's own check walks up from each operand's
/// region, the depth of the operand each time. Where `order` cannot show
/// it, the trait checks and reports.
mlir::LogicalResult verifyRegionInvariants(mlir::Operation *op,
                                           const NestingOrder &order);

/// Checks `op` and all it holds as `mlir::verify(op)` does, in time linear
/// in their size when they are numbered once: a registered nest of blocks
/// ending in terminators, whose operands `NestingOrder` shows to dominate
/// their users and without nested ops isolated from above, is checked op by
/// op in the general verifier's order. Anything else goes to the general
/// verifier before anything is reported, so that the answer and the
/// diagnostics are its own.
mlir::LogicalResult verifyNest(mlir::Operation *op);

/// Checks `op` as `verifyNest(op)` does, the function each `brox.return`
/// leaves found by `targets`.
mlir::LogicalResult verifyNest(mlir::Operation *op, ReturnTargets &targets);

} // namespace Q

#endif // BROX_TRANSFORMUTILS_VERIFICATION_H
