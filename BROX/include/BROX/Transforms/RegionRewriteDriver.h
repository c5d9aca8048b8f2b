//===- RegionRewriteDriver.h - Greedy rewriting of deep regions -*- C++ -*-===//
//
// MLIR's greedy driver starts every round over a region by adding each
// operation with all its ancestors to the worklist, which costs the depth of
// the operation. A function whose conditional exits nest the rest of its
// body once per exit (the canonical form of a body of raising calls) is as
// deep as it is long, and each round over it costs the square of its length.
// MLIR's driver also puts every ancestor of a changed operation back on the
// worklist, walking up the whole nest at each change. This driver fills the
// same worklist in the same order in time linear in the region, and rewrites
// from it as MLIR's driver does, except that the ancestors of a change are
// tried again once the worklist is empty, innermost first, after a walk up
// that stops at the first one already due.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMS_REGIONREWRITEDRIVER_H
#define BROX_TRANSFORMS_REGIONREWRITEDRIVER_H

#include "mlir/Rewrite/FrozenRewritePatternSet.h"
#include "mlir/Support/LogicalResult.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"

namespace mlir {
class Region;
} // namespace mlir

namespace Q::BROX {

/// Rewrites `region` as `mlir::applyPatternsGreedily` does, round after
/// round: the worklist of a round holds what MLIR's driver would put on it,
/// in its order, and each operation taken from it is erased when dead,
/// folded or rewritten by the first pattern that matches, as MLIR's driver
/// does; only the ancestors of a change come back later. The traversal must
/// be bottom-up, the strictness `AnyOp`, region simplification disabled, and
/// the scope unset or `region`. Succeeds when the last round changed
/// nothing.
mlir::LogicalResult
applyPatternsToDeepRegion(mlir::Region &region,
                          const mlir::FrozenRewritePatternSet &patterns,
                          mlir::GreedyRewriteConfig config);

} // namespace Q::BROX

#endif // BROX_TRANSFORMS_REGIONREWRITEDRIVER_H
