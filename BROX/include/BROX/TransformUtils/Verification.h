//===- Verification.h - Checks of single operations -------------*- C++ -*-===//

#ifndef BROX_TRANSFORMUTILS_VERIFICATION_H
#define BROX_TRANSFORMUTILS_VERIFICATION_H

#include "mlir/IR/Operation.h"
#include "mlir/Support/LLVM.h"

namespace Q {

/// Checks `op` as `mlir::verify(op, verifyRecursively)` does. A registered
/// op without regions or successors, as most are, is checked directly: its
/// operands, the attributes of other dialects and its own invariants. The
/// general verifier would set up its walk and its checks of nested ops for
/// each such op. Any other op goes to the general verifier.
mlir::LogicalResult verifyOperation(mlir::Operation *op,
                                    bool verifyRecursively);

} // namespace Q

#endif // BROX_TRANSFORMUTILS_VERIFICATION_H
