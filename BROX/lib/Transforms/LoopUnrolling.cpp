//===- LoopUnrolling.cpp - Copies of counted loop bodies ------------------===//
//
// An `hlcf.for` whose trip count is a constant is unrolled fully (its body
// copied once per iteration where the loop stood) or by a factor N (a loop
// running N copies per iteration, then the remaining iterations copied in
// place). The trip count is the loop's own; a loop without one is never
// touched.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "Dialect/HLCF/IR/HLCFOps.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/CheckedArithmetic.h"

#include <optional>

namespace Q::BROX {
#define GEN_PASS_DEF_LOOPUNROLLING
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// Most operations an unrolling may produce from one loop: copies times the
/// body's size. Past it the code grows faster than anything gained.
constexpr int64_t kMaxUnrolledOperations = 65536;

/// Most operations a loop may become when it is unrolled without a request
/// at levels 1 to 3. LLVM's own full unrolling at -O3 takes loops of up to
/// 300 instructions unrolled (each operation here becomes one or a few), but
/// only after its loop passes have run over the loop. A small counted loop
/// that reaches them costs each of those passes a walk over every value that
/// depends on the loop, which in a long function is the rest of it: copied
/// here, the loop never reaches them.
constexpr int64_t kMaxSmallUnrolledOperations = 64;

/// The operations of `body` at every depth, its terminator excluded.
int64_t getBodySize(Block *body) {
  int64_t size = 0;
  for (Operation &op : body->without_terminator())
    op.walk([&](Operation *) { ++size; });
  return size;
}

/// Makes `count` copies of `body`, each starting from the values the one
/// before handed to its yield (`initialValues` for the first), and returns
/// the values after the last. With `rebuildYield` the copies go to the end of
/// `dest`, each copy's yield returning every carried value but the induction
/// variable; with `keepLastYield` the last of them ends `dest`. Otherwise the
/// copies go before `insertBefore` and keep no yield. `hasRemainder` says
/// that `body` must survive, since the remaining iterations still run it.
SmallVector<Value>
mergeOrInlineUnrollBlock(Block *dest, Block *body, int64_t count,
                         bool hasRemainder, bool rebuildYield,
                         bool keepLastYield, IRRewriter &rewriter,
                         Operation *insertBefore, ValueRange initialValues) {
  auto bodyYield = cast<HLCF::ForYieldOp>(body->getTerminator());
  SmallVector<Value> current(initialValues);
  for (int64_t copy = 1; copy <= count; ++copy) {
    bool last = copy == count;
    IRMapping mapping;
    mapping.map(body->getArguments(), current);
    if (rebuildYield)
      rewriter.setInsertionPointToEnd(dest);
    else
      rewriter.setInsertionPoint(insertBefore);
    if (last && !hasRemainder) {
      // Nothing runs the body any more: the last copy takes its operations.
      for (auto [argument, value] : llvm::zip(body->getArguments(), current))
        rewriter.replaceAllUsesWith(argument, value);
      Block::iterator insertion = rewriter.getInsertionPoint();
      for (Operation &op :
           llvm::make_early_inc_range(body->without_terminator()))
        rewriter.moveOpBefore(&op, rewriter.getInsertionBlock(), insertion);
    } else {
      for (Operation &op : body->without_terminator())
        rewriter.clone(op, mapping);
    }
    SmallVector<Value> next;
    for (Value operand : bodyYield->getOperands())
      next.push_back(mapping.lookupOrDefault(operand));
    if (rebuildYield && last && keepLastYield) {
      SmallVector<Value> returned(llvm::drop_begin(next));
      HLCF::ForYieldOp::create(rewriter, bodyYield.getLoc(), next.front(),
                               returned, ValueRange{});
    }
    current = std::move(next);
  }
  return current;
}

/// An `index.constant` of `value` at `loc`.
Value createIndexConstant(IRRewriter &rewriter, Location loc, int64_t value) {
  return index::ConstantOp::create(rewriter, loc, value).getResult();
}

/// Whether all `trips` copies of the body of `loop` stay within the size a
/// loop is unrolled to without a request.
bool isSmallUnrolled(HLCF::ForOp loop, int64_t trips) {
  std::optional<int64_t> size =
      llvm::checkedMul(trips, getBodySize(&loop.getBody().front()));
  return size && *size <= kMaxSmallUnrolledOperations;
}

struct LoopUnrollingPass : BROX::impl::LoopUnrollingBase<LoopUnrollingPass> {
  using LoopUnrollingBase::LoopUnrollingBase;

  SmallVector<HLCF::ForOp, 6> forList;

  void walkLoopsPreorder(Operation *root) {
    root->walk<WalkOrder::PreOrder>([&](HLCF::ForOp loop) {
      if (loop.getOperation() == root)
        return WalkResult::advance();
      forList.push_back(loop);
      walkLoopsPreorder(loop);
      return WalkResult::skip();
    });
  }

  LogicalResult unrollForLoopN(HLCF::ForOp loop, int64_t factor);

  void runOnOperation() override {
    forList.clear();
    walkLoopsPreorder(getOperation());
    for (HLCF::ForOp loop : llvm::reverse(forList)) {
      std::optional<int64_t> tripCount = loop.getTripCount();
      if (!tripCount)
        continue;
      HLCF::UnrollLevel level = loop.getUnrollLevel();
      int64_t factor;
      if (level > 0)
        factor = level;
      else if (level == HLCF::UnrollLevelAttr::kFull)
        factor = *tripCount;
      else if (optimizationLevel != 0 &&
               (*tripCount < 2 || optimizationLevel > 3 ||
                isSmallUnrolled(loop, *tripCount)))
        factor = *tripCount;
      else
        continue;

      // A partial unrolling also copies the remaining iterations.
      int64_t copies =
          factor < *tripCount ? factor + *tripCount % factor : *tripCount;
      std::optional<int64_t> size =
          llvm::checkedMul(copies, getBodySize(&loop.getBody().front()));
      if (!size || *size > kMaxUnrolledOperations) {
        if (level == HLCF::UnrollLevelAttr::kFull)
          loop.emitWarning() << "loop not fully unrolled: " << *tripCount
                             << " copies of its body exceed the limit of "
                             << kMaxUnrolledOperations << " operations";
        continue;
      }
      (void)unrollForLoopN(loop, factor);
    }
  }
};

LogicalResult LoopUnrollingPass::unrollForLoopN(HLCF::ForOp loop,
                                                int64_t factor) {
  std::optional<int64_t> tripCount = loop.getTripCount();
  if (!tripCount)
    return failure();
  int64_t trips = *tripCount;
  IRRewriter rewriter(loop);
  Block *body = &loop.getBody().front();

  if (factor < trips) {
    // The new step and bounds are index constants, which only a loop
    // counting in index can take.
    if (!isa<IndexType>(loop.getLowerBound().getType()))
      return failure();
    int64_t lower = *loop.getLowerBoundAsInt();
    int64_t step = *loop.getStepAsInt();
    int64_t iterations = trips / factor;
    std::optional<int64_t> newStep = llvm::checkedMul(step, factor);
    std::optional<int64_t> distance =
        newStep ? llvm::checkedMul(*newStep, iterations) : std::nullopt;
    std::optional<int64_t> newUpper;
    if (distance)
      newUpper = loop.getIndVarComputeType() == HLCF::ForLoopIndVarCompute::add
                     ? llvm::checkedAdd(lower, *distance)
                     : llvm::checkedSub(lower, *distance);
    if (!newUpper)
      return failure();

    Value stepValue =
        createIndexConstant(rewriter, loop.getStep().getLoc(), *newStep);
    Value upperValue =
        createIndexConstant(rewriter, loop.getUpperBound().getLoc(), *newUpper);
    // The unrolled loop runs exactly `iterations` times: an inclusive test
    // against the new bound would run once more, into the remainder's
    // iterations.
    HLCF::ForLoopBoundCmpPredicate predicate = loop.getCmpPredicateType();
    if (predicate == HLCF::ForLoopBoundCmpPredicate::sle)
      predicate = HLCF::ForLoopBoundCmpPredicate::slt;
    else if (predicate == HLCF::ForLoopBoundCmpPredicate::sge)
      predicate = HLCF::ForLoopBoundCmpPredicate::sgt;

    SmallVector<Type> resultTypes(
        llvm::drop_begin(loop.getInitValues().getTypes()));
    auto unrolled = HLCF::ForOp::create(
        rewriter, loop.getLoc(), resultTypes, loop.getLowerBound(), upperValue,
        stepValue, loop.getInitValues(), HLCF::UnrollLevelAttr::kNone,
        predicate, loop.getIndVarComputeType());
    Block *newBody = rewriter.createBlock(&unrolled.getBody());
    for (BlockArgument argument : body->getArguments())
      newBody->addArgument(argument.getType(), argument.getLoc());

    bool hasRemainder = trips % factor != 0;
    mergeOrInlineUnrollBlock(newBody, body, factor, hasRemainder,
                             /*rebuildYield=*/true, /*keepLastYield=*/true,
                             rewriter, /*insertBefore=*/nullptr,
                             newBody->getArguments());
    if (!hasRemainder) {
      rewriter.replaceAllUsesWith(
          loop.getResults(),
          unrolled.getResults().take_front(loop.getNumResults()));
      rewriter.eraseOp(loop);
      return success();
    }

    // The old loop runs what is left, from where the unrolled one stopped.
    rewriter.setInsertionPoint(loop);
    Value remainderStart =
        createIndexConstant(rewriter, loop.getLoc(), *newUpper);
    SmallVector<Value> operands = {remainderStart, loop.getUpperBound(),
                                   loop.getStep(), remainderStart};
    llvm::append_range(operands, unrolled.getResults());
    loop->setOperands(operands);
    return unrollForLoopN(loop, trips % factor);
  }

  SmallVector<Value> values = mergeOrInlineUnrollBlock(
      /*dest=*/nullptr, body, trips, /*hasRemainder=*/false,
      /*rebuildYield=*/false, /*keepLastYield=*/false, rewriter, loop,
      loop.getInitValues());
  rewriter.replaceAllUsesWith(
      loop.getResults(),
      ArrayRef<Value>(values).drop_front().take_front(loop.getNumResults()));
  rewriter.eraseOp(loop);
  return success();
}

} // namespace

std::unique_ptr<Pass>
BROX::createLoopUnrolling(const LoopUnrollingOptions &options) {
  return std::make_unique<LoopUnrollingPass>(options);
}
