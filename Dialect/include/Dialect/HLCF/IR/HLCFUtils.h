//===- HLCFUtils.h - Loop and node lookup -----------------------*- C++ -*-===//
//
// Which loop a `break` or `continue` means, and which enclosing node a
// terminator serves. Lookups that find nothing return null: they may run on
// IR that the control-flow verifier has not seen.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFUTILS_H
#define BROX_HLCFDIALECT_HLCFUTILS_H

#include "Dialect/HLCF/IR/HLCFDialect.h"

namespace Q::HLCF {

/// Whether `op` (not null) is an `hlcf.loop` an exit with `label` serves:
/// every loop without a label, only a loop with that same label otherwise.
bool isMatchingLoop(mlir::Operation *op, mlir::StringAttr label);

/// The innermost strict ancestor of `op` that is a matching loop, or null.
LoopOp getParentLoop(mlir::Operation *op, mlir::StringAttr label);

/// The innermost strict ancestor that `terminator` serves, or null.
mlir::Operation *getParentNode(ControlFlowTerminator terminator);

/// Moves the exit that ends both branches of a conditional behind it, as
/// the canonicalization of `hlcf.if` does, for every conditional in
/// `region` in one walk from the innermost out. The greedy driver would
/// revisit every ancestor of each rewrite, the square of the depth of a
/// nest such as an `elif` chain.
void hoistUnconditionalExits(mlir::Region &region);

} // namespace Q::HLCF

#endif // BROX_HLCFDIALECT_HLCFUTILS_H
