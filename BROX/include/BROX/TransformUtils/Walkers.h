//===- Walkers.h - Walks of structured IR -----------------------*- C++ -*-===//

#ifndef BROX_TRANSFORMUTILS_WALKERS_H
#define BROX_TRANSFORMUTILS_WALKERS_H

#include "mlir/IR/Operation.h"
#include "llvm/ADT/STLFunctionalExtras.h"

namespace Q {

/// Visits every op nested in `op`, then `op`: regions and the ops of each
/// block from the last to the first, each after everything nested in it.
/// The callback may erase the op it is given. Every region must hold at
/// most one block.
void reversePostOrderWalk(mlir::Operation *op,
                          llvm::function_ref<void(mlir::Operation *)> callback);

} // namespace Q

#endif // BROX_TRANSFORMUTILS_WALKERS_H
