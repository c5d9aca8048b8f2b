//===- HLCFElifRewrite.cpp - Elif chains as nested ifs --------------------===//
//
// The whole layout is checked before anything moves, so a chain that cannot
// be rewritten is left as it was rather than half rewritten.
//
//===----------------------------------------------------------------------===//

#include "Dialect/HLCF/IR/HLCFElifRewrite.h"

#include "llvm/ADT/STLExtras.h"

using namespace mlir;
using namespace Q::HLCF;

/// Whether a condition region ends the chain without yielding: control
/// never leaves it, so what follows it in the chain is dead.
static bool isDeadArm(Operation &terminator) {
  return terminator.hasTrait<UnreachableTerminator>();
}

/// The terminator of a region's single block, or null.
static Operation *getSingleBlockTerminator(Region &region) {
  if (!llvm::hasSingleElement(region) || region.front().empty())
    return nullptr;
  return &region.front().back();
}

/// Whether every region the chain can reach has one block ending in a
/// terminator, the first condition takes no arguments and every region
/// takes as many arguments as the condition before it forwards.
static bool isRewritable(ElifOp elif) {
  unsigned numRegions = elif.getNumRegions();
  if (numRegions < 3 || numRegions % 2 == 0)
    return false;
  for (Region &region : elif->getRegions())
    if (!getSingleBlockTerminator(region))
      return false;
  if (elif.getRegion(1).front().getNumArguments() != 0)
    return false;
  for (unsigned index = 1; index < numRegions; index += 2) {
    Operation *terminator = getSingleBlockTerminator(elif.getRegion(index));
    if (isDeadArm(*terminator))
      return true;
    auto yield = llvm::dyn_cast<ElifYieldOp>(terminator);
    if (!yield)
      return false;
    unsigned next = index + 2 < numRegions ? index + 2 : 0;
    size_t numForwarded = yield.getForwarded().size();
    if (elif.getRegion(index + 1).front().getNumArguments() != numForwarded ||
        elif.getRegion(next).front().getNumArguments() != numForwarded)
      return false;
  }
  return true;
}

IfOp Q::HLCF::replaceElifWithIfOps(RewriterBase &rewriter, ElifOp elif) {
  if (!isRewritable(elif))
    return {};
  unsigned numRegions = elif.getNumRegions();
  SmallVector<Type, 4> resultTypes(elif.getResultTypes());
  Location loc = elif.getLoc();

  // The first condition runs in the elif's own block.
  Block *first = &elif.getRegion(1).front();
  Operation *terminator = &first->back();
  rewriter.inlineBlockBefore(first, elif);
  auto yield = llvm::dyn_cast<ElifYieldOp>(terminator);
  if (!yield) {
    // Control stops in the first condition: nothing after it runs.
    Block *tail =
        rewriter.splitBlock(elif->getBlock(), std::next(elif->getIterator()));
    rewriter.eraseBlock(tail);
    rewriter.eraseOp(elif);
    return {};
  }

  rewriter.setInsertionPoint(yield);
  IfOp outer = IfOp::create(rewriter, loc, resultTypes, yield.getCond());
  SmallVector<Value, 4> forwarded(yield.getForwarded());
  rewriter.eraseOp(yield);

  IfOp current = outer;
  for (unsigned index = 1;; index += 2) {
    Block *thenBlock = rewriter.createBlock(&current.getThenRegion());
    rewriter.mergeBlocks(&elif.getRegion(index + 1).front(), thenBlock,
                         forwarded);
    Block *elseBlock = rewriter.createBlock(&current.getElseRegion());
    unsigned next = index + 2 < numRegions ? index + 2 : 0;
    rewriter.mergeBlocks(&elif.getRegion(next).front(), elseBlock, forwarded);
    if (next == 0)
      break;
    // The next condition, now in the else region: it guards the next
    // `hlcf.if`, whose results that region yields. A dead condition ends
    // the chain.
    auto condition = llvm::dyn_cast<ElifYieldOp>(elseBlock->back());
    if (!condition)
      break;
    rewriter.setInsertionPoint(condition);
    IfOp nested = IfOp::create(rewriter, loc, resultTypes, condition.getCond());
    YieldOp::create(rewriter, loc, nested.getResults());
    forwarded.assign(condition.getForwarded().begin(),
                     condition.getForwarded().end());
    rewriter.eraseOp(condition);
    current = nested;
  }
  rewriter.replaceOp(elif, outer.getResults());
  return outer;
}

IfOp Q::HLCF::replaceElifWithIfOps(ElifOp elif) {
  IRRewriter rewriter(elif.getContext());
  return replaceElifWithIfOps(rewriter, elif);
}
