//===- SimplifyCF.cpp - Inline loops that run once and tries that cannot raise
////
//
// An `hlcf.loop` that no `hlcf.continue` restarts and that at most the break
// ending its body leaves runs its body once: the body takes the loop's place.
// A `lit.try` whose try region holds no `lit.try.raise` never enters its
// handler: its try and else regions take its place. One walk counts the
// exits of every loop and finds the tries a raise can reach; the rewrites
// then go from the last construct to the first, so inner constructs are
// done before the ones around them.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/HLCF/IR/HLCFUtils.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/ErrorHandling.h"

#include <vector>

namespace Q::BROX {
#define GEN_PASS_DEF_SIMPLIFYCF
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// Erases `op` and everything after it in its block. What remains of the
/// block ends in the terminator of the region just inlined before `op`.
void eraseFrom(IRRewriter &rewriter, Operation *op) {
  Block *tail = rewriter.splitBlock(op->getBlock(), op->getIterator());
  rewriter.eraseBlock(tail);
}

/// Whether a finally region holds code: more than a lone terminator.
bool hasFinallyCode(LIT::TryOp op) {
  for (Region &region : op->getRegions().drop_front(3))
    if (!region.empty() &&
        (region.front().getOperations().size() > 1 ||
         !llvm::isa<LIT::TryYieldOp>(region.front().front())))
      return true;
  return false;
}

struct SimplifyCF : Q::BROX::impl::SimplifyCFBase<SimplifyCF> {
  void runOnOperation() override;

private:
  void walkPreorder(Region &region);
  WalkResult visit(Operation *op);
  void findTargetLoop(StringAttr label);
  void rewriteLoop(IRRewriter &rewriter, HLCF::LoopOp loop);
  void rewriteTry(IRRewriter &rewriter, LIT::TryOp op);
  /// Drops from the try phase every try inside the ops about to be erased;
  /// the tries the try phase erases itself come after it in walk order and
  /// are done by then.
  void forgetTriesIn(Operation *from);

  std::vector<HLCF::LoopOp> loops;
  llvm::SmallVector<HLCF::LoopOp, 6> loopStack;
  llvm::DenseMap<HLCF::LoopOp, int> exitCounts;
  std::vector<LIT::TryOp> tries;
  llvm::SmallPtrSet<Operation *, 8> trivialTries;
  LIT::TryOp currentTry;
  unsigned erasedLoops = 0;
  unsigned erasedTries = 0;
};

void SimplifyCF::walkPreorder(Region &region) {
  for (Block &block : region)
    for (Operation &op : block)
      op.walk<WalkOrder::PreOrder>(
          [&](Operation *nested) { return visit(nested); });
}

WalkResult SimplifyCF::visit(Operation *op) {
  if (auto exit = llvm::dyn_cast<HLCF::BreakOp>(op)) {
    findTargetLoop(exit.getLabelAttr());
    return WalkResult::advance();
  }
  if (auto exit = llvm::dyn_cast<HLCF::ContinueOp>(op)) {
    findTargetLoop(exit.getLabelAttr());
    return WalkResult::advance();
  }
  if (auto loop = llvm::dyn_cast<HLCF::LoopOp>(op)) {
    loops.push_back(loop);
    loopStack.push_back(loop);
    walkPreorder(loop.getBody());
    loopStack.pop_back();
    return WalkResult::skip();
  }
  if (auto tryOp = llvm::dyn_cast<LIT::TryOp>(op)) {
    tries.push_back(tryOp);
    trivialTries.insert(tryOp);
    LIT::TryOp outer = currentTry;
    currentTry = tryOp;
    walkPreorder(tryOp->getRegion(0));
    currentTry = outer;
    // A raise in the handler, the else part or finally code goes to the
    // enclosing try; finally code may also leave an enclosing loop.
    for (Region &region : tryOp->getRegions().drop_front())
      walkPreorder(region);
    return WalkResult::skip();
  }
  if (auto raise = llvm::dyn_cast<LIT::TryRaiseOp>(op)) {
    if (!currentTry)
      llvm::report_fatal_error("no contextual try?");
    trivialTries.erase(currentTry);
    // A label naming a try further out keeps that one's handler as well.
    trivialTries.erase(HLCF::getParentNode(
        llvm::cast<HLCF::ControlFlowTerminator>(raise.getOperation())));
  }
  return WalkResult::advance();
}

void SimplifyCF::findTargetLoop(StringAttr label) {
  for (HLCF::LoopOp loop : llvm::reverse(loopStack)) {
    if (HLCF::isMatchingLoop(loop, label)) {
      ++exitCounts[loop];
      return;
    }
  }
  llvm::report_fatal_error("no parent loop?");
}

void SimplifyCF::forgetTriesIn(Operation *from) {
  for (Operation *op = from; op; op = op->getNextNode())
    op->walk([&](LIT::TryOp tryOp) { trivialTries.erase(tryOp); });
}

void SimplifyCF::rewriteLoop(IRRewriter &rewriter, HLCF::LoopOp loop) {
  int count = exitCounts.lookup(loop);
  Block &body = loop.getBody().front();
  Operation *terminator = body.getTerminator();
  if (count == 0) {
    // Nothing restarts or leaves the loop: the body runs once and ends by
    // leaving further out, so nothing after the loop runs.
    rewriter.setInsertionPoint(loop);
    rewriter.inlineBlockBefore(&body, loop, loop.getInitValues());
    forgetTriesIn(loop);
    eraseFrom(rewriter, loop);
    ++erasedLoops;
    return;
  }
  auto exit = llvm::dyn_cast<HLCF::BreakOp>(terminator);
  if (count != 1 || !exit || !HLCF::isMatchingLoop(loop, exit.getLabelAttr()))
    return;
  rewriter.setInsertionPoint(loop);
  rewriter.inlineBlockBefore(&body, loop, loop.getInitValues());
  rewriter.replaceAllUsesWith(loop.getResults(), exit.getOperands());
  rewriter.eraseOp(exit);
  rewriter.eraseOp(loop);
  ++erasedLoops;
}

void SimplifyCF::rewriteTry(IRRewriter &rewriter, LIT::TryOp op) {
  // Finally code must still run; the lowering of finally regions comes
  // first.
  if (hasFinallyCode(op))
    return;
  rewriter.setInsertionPoint(op);
  Block &tryBlock = op->getRegion(0).front();
  Operation *leave = tryBlock.getTerminator();
  rewriter.inlineBlockBefore(&tryBlock, op);
  auto yield = llvm::dyn_cast<LIT::TryYieldOp>(leave);
  if (!yield) {
    eraseFrom(rewriter, op);
    ++erasedTries;
    return;
  }
  Block &elseBlock = op->getRegion(2).front();
  Operation *elseLeave = elseBlock.getTerminator();
  rewriter.inlineBlockBefore(&elseBlock, op, yield.getOperands());
  rewriter.eraseOp(yield);
  if (auto elseYield = llvm::dyn_cast<LIT::TryYieldOp>(elseLeave)) {
    rewriter.replaceOp(op, elseYield.getOperands());
    rewriter.eraseOp(elseYield);
  } else {
    eraseFrom(rewriter, op);
  }
  ++erasedTries;
}

void SimplifyCF::runOnOperation() {
  loops.clear();
  loopStack.clear();
  exitCounts.clear();
  tries.clear();
  trivialTries.clear();
  currentTry = nullptr;

  walkPreorder(getOperation()->getRegion(0));
  erasedLoops = 0;
  erasedTries = 0;

  IRRewriter rewriter(&getContext());
  for (HLCF::LoopOp loop : llvm::reverse(loops))
    rewriteLoop(rewriter, loop);
  for (LIT::TryOp op : llvm::reverse(tries))
    if (trivialTries.contains(op))
      rewriteTry(rewriter, op);
  // Statistics are only assigned: the MLIR library behind them is built
  // without statistics, so their counting operations read storage it never
  // set up.
  numErasedLoops = erasedLoops;
  numErasedTry = erasedTries;
}

} // namespace

std::unique_ptr<Pass> Q::BROX::createSimplifyCF() {
  return std::make_unique<SimplifyCF>();
}
