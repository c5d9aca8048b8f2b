//===- LITLoopOps.cpp - Loops of lit --------------------------------------===//
//
// The shape of a `lit.loop` that its lowering relies on: the else block
// ends in `lit.loop.yield`, and one `lit.loop.break.else` inside the body
// marks where that block goes.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

using namespace mlir;
using namespace Q::BROX::LIT;

/// The `lit.loop` whose body `op` lies in: the nearest enclosing loop, not
/// looking past an isolated operation. Null when there is none, or when the
/// nearest loop holds `op` in its else region.
static LoopOp getEnclosingLoopBody(Operation *op) {
  for (Region *region = op->getParentRegion(); region;) {
    Operation *parent = region->getParentOp();
    if (!parent)
      return {};
    if (auto loop = dyn_cast<LoopOp>(parent))
      return region == &loop.getBodyRegion() ? loop : LoopOp();
    if (parent->hasTrait<OpTrait::IsIsolatedFromAbove>())
      return {};
    region = parent->getParentRegion();
  }
  return {};
}

LogicalResult LoopBreakElseOp::verify() {
  if (!getEnclosingLoopBody(*this))
    return emitOpError("expects to be inside the body of a 'lit.loop'");
  return success();
}

LogicalResult LoopOp::verifyRegions() {
  Block &elseBlock = getElseRegion().front();
  if (elseBlock.empty() || !isa<LoopYieldOp>(elseBlock.back()))
    return emitOpError("expects its else block to end in 'lit.loop.yield'");

  // Each nested loop counts its own; the walk does not enter them.
  LoopBreakElseOp first;
  WalkResult walk = getBodyRegion().walk<WalkOrder::PreOrder>(
      [&](Operation *op) -> WalkResult {
        if (isa<LoopOp>(op) || op->hasTrait<OpTrait::IsIsolatedFromAbove>())
          return WalkResult::skip();
        auto breakElse = dyn_cast<LoopBreakElseOp>(op);
        if (!breakElse)
          return WalkResult::advance();
        if (!first) {
          first = breakElse;
          return WalkResult::advance();
        }
        InFlightDiagnostic diag = breakElse.emitOpError(
            "must be the only one in the body of its 'lit.loop'");
        diag.attachNote(first.getLoc()) << "see the other one here";
        return WalkResult::interrupt();
      });
  return failure(walk.wasInterrupted());
}
