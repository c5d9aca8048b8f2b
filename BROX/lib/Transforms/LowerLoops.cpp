//===- LowerLoops.cpp - Counted loops as general loops --------------------===//
//
// The lowering to the LLVM dialect knows only `hlcf.loop`. A counted loop
// becomes one whose body starts with the bound test and leaves through a
// break when it fails; the body's own update of the induction variable
// stays, so the step and the update kind are not needed any more.
//
//===----------------------------------------------------------------------===//

#include "IndexValues.h"

#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/Support/ErrorHandling.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERLOOPS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

index::IndexCmpPredicate
getIndexPredicate(HLCF::ForLoopBoundCmpPredicate predicate) {
  switch (predicate) {
  case HLCF::ForLoopBoundCmpPredicate::sgt:
    return index::IndexCmpPredicate::SGT;
  case HLCF::ForLoopBoundCmpPredicate::slt:
    return index::IndexCmpPredicate::SLT;
  case HLCF::ForLoopBoundCmpPredicate::sge:
    return index::IndexCmpPredicate::SGE;
  case HLCF::ForLoopBoundCmpPredicate::sle:
    return index::IndexCmpPredicate::SLE;
  }
  llvm_unreachable("unknown loop bound predicate");
}

void lowerForLoop(HLCF::ForOp forOp) {
  IRRewriter rewriter(forOp);
  Location loc = forOp.getLoc();
  Block *oldBody = &forOp.getBody().front();
  auto yield = dyn_cast<HLCF::ForYieldOp>(oldBody->getTerminator());
  if (!yield)
    llvm::report_fatal_error("the body of an 'hlcf.for' must end in an "
                             "'hlcf.for.yield'");

  auto loop = HLCF::LoopOp::create(rewriter, loc, forOp.getResultTypes(),
                                   forOp.getInitValues(), StringAttr());
  Block *newBody = rewriter.createBlock(&loop.getBody());
  for (BlockArgument argument : oldBody->getArguments())
    newBody->addArgument(argument.getType(), argument.getLoc());

  // The test reads the old block's arguments; merging the blocks below
  // rewires it to the new ones with everything else.
  rewriter.setInsertionPointToStart(oldBody);
  Value inductionVar = convertToIndex(rewriter, loc, oldBody->getArgument(0));
  Value upperBound = convertToIndex(rewriter, loc, forOp.getUpperBound());
  Value inBounds =
      index::CmpOp::create(rewriter, loc,
                           getIndexPredicate(forOp.getCmpPredicateType()),
                           inductionVar, upperBound)
          .getResult();
  Value condition =
      POP::CastFromBuiltinOp::create(
          rewriter, loc, SIMDType::getScalarBoolType(rewriter.getContext()),
          inBounds)
          .getResult();
  auto ifOp = HLCF::IfOp::create(rewriter, loc, TypeRange{}, condition);
  {
    OpBuilder::InsertionGuard guard(rewriter);
    rewriter.createBlock(&ifOp.getThenRegion());
    HLCF::YieldOp::create(rewriter, loc);
    rewriter.createBlock(&ifOp.getElseRegion());
    size_t numResults =
        std::min<size_t>(forOp.getNumResults(), oldBody->getNumArguments() - 1);
    HLCF::BreakOp::create(
        rewriter, loc, ValueRange(oldBody->getArguments().slice(1, numResults)),
        StringAttr());
  }

  rewriter.setInsertionPoint(yield);
  HLCF::ContinueOp::create(rewriter, yield.getLoc(),
                           ValueRange(yield->getOperands()), StringAttr());
  rewriter.eraseOp(yield);

  rewriter.replaceAllUsesWith(forOp.getResults(), loop.getResults());
  rewriter.mergeBlocks(oldBody, newBody, newBody->getArguments());
  rewriter.eraseOp(forOp);
}

struct LowerLoopsPass : BROX::impl::LowerLoopsBase<LowerLoopsPass> {
  void runOnOperation() override {
    // Post-order reaches an inner loop before the loop around it; the
    // outer loop's body is then already free of counted loops.
    getOperation()->walk<WalkOrder::PostOrder>([](Operation *op) {
      if (auto forOp = dyn_cast<HLCF::ForOp>(op)) {
        lowerForLoop(forOp);
        return WalkResult::advance();
      }
      return WalkResult::advance();
    });
  }
};

} // namespace

std::unique_ptr<Pass> BROX::createLowerLoops() {
  return std::make_unique<LowerLoopsPass>();
}
