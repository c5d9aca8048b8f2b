//===- Walkers.cpp - Walks of structured IR -------------------------------===//

#include "BROX/TransformUtils/Walkers.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;

// Visits ops last to first, each after all that its regions hold and `op` itself at the end: for a
// block of `a`, then `b` holding `c`, the order is `c`, `b`, `a`, `op`.
void Q::reversePostOrderWalk(Operation *op,
                             llvm::function_ref<void(Operation *)> callback) {
  for (Region &region : llvm::reverse(op->getRegions())) {
    if (region.empty())
      continue;
    // With a single block, reversing its op list is the whole order; several blocks would need a
    // CFG traversal, so they abort.
    if (!region.hasOneBlock())
      llvm::report_fatal_error("unexpected CFG");
    Block &block = region.front();
    // The op before is taken before descending, so the callback may erase
    // the op it is given.
    for (Operation *nested = block.empty() ? nullptr : &block.back(); nested;) {
      Operation *previous = nested->getPrevNode();
      reversePostOrderWalk(nested, callback);
      nested = previous;
    }
  }
  callback(op);
}

bool Q::isSourcePositionOnly(Location loc) {
  if (isa<FileLineColLoc, UnknownLoc>(loc))
    return true;
  if (auto name = dyn_cast<NameLoc>(loc))
    return isSourcePositionOnly(name.getChildLoc());
  if (auto site = dyn_cast<CallSiteLoc>(loc))
    return isSourcePositionOnly(site.getCallee()) &&
           isSourcePositionOnly(site.getCaller());
  // Metadata can be any attribute, symbol references included, so its presence alone gives false.
  if (auto fused = dyn_cast<FusedLoc>(loc))
    return !fused.getMetadata() &&
           llvm::all_of(fused.getLocations(), isSourcePositionOnly);
  // Unrecognised location kinds give false, which makes `getUsedSymbols` walk them.
  return false;
}
