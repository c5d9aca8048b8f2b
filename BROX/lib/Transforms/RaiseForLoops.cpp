//===- RaiseForLoops.cpp - Open loops as counted loops --------------------===//
//
// The front end writes every loop as an `hlcf.loop` left by breaks and
// restarted by continues. A loop with one exit, taken on a signed comparison
// of an induction argument with an invariant bound, and one back edge that
// advances that argument by an invariant step is a counted loop: as an
// `hlcf.for` it can be unrolled. Anything that would make the counted form
// behave differently (work or side effects before the test, values computed
// on the way out, induction values the index type cannot hold) keeps the loop
// as it is.
//
//===----------------------------------------------------------------------===//

#include "IndexValues.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/DTypeValue.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/HLCF/IR/HLCFUtils.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/Dominance.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"

#include <optional>

#define DEBUG_TYPE "raise-for-loops"

namespace Q::BROX {
#define GEN_PASS_DEF_RAISEFORLOOPS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// What makes an open loop a counted one.
struct ForLoopBoundsAndSteps {
  Value lowerBound;
  Value upperBound;
  Value step;
  int64_t inductionIndex;
  HLCF::ForLoopBoundCmpPredicate boundPredicate;
  HLCF::ForLoopIndVarCompute inductionUpdate;
};

/// Argument numbers of the values the exit forwards, in the exit's order.
using ResultIndexSet = llvm::SetVector<int64_t>;

/// Matches an `index.cmp` with one of the accepted predicates.
struct CmpOpMatcher {
  llvm::SmallVector<index::IndexCmpPredicate, 2> predicates;
  index::CmpOp matched;

  bool match(Operation *op) {
    auto cmp = dyn_cast_if_present<index::CmpOp>(op);
    if (!cmp || !llvm::is_contained(predicates, cmp.getPred()))
      return false;
    matched = cmp;
    return true;
  }
};

/// Whether the refusals are wanted: they explain the pass's decisions to
/// whoever debugs it and are noise to everyone else.
bool isRefusalReportEnabled() { return isDebugOutputEnabled(DEBUG_TYPE); }

/// The operation whose region holds `value`'s definition.
Operation *getDefiningScope(Value value) {
  if (Operation *def = value.getDefiningOp())
    return def;
  return value.getParentBlock()->getParentOp();
}

bool isLoopInvariant(Value value, HLCF::LoopOp loop, DominanceInfo &domInfo) {
  Operation *def = getDefiningScope(value);
  // An operation around the loop dominates everything in it.
  if (def->isProperAncestor(loop))
    return true;
  return domInfo.properlyDominates(def, loop);
}

/// The block argument of the loop's entry block that `value` is, or null.
BlockArgument getLoopArgument(Value value, HLCF::LoopOp loop) {
  auto argument = dyn_cast<BlockArgument>(value);
  if (!argument || argument.getOwner() != &loop.getBody().front())
    return {};
  return argument;
}

Value getValueAtLoopEntry(Value value, std::optional<int64_t> &inductionIndex,
                          HLCF::LoopOp loop, DominanceInfo &domInfo) {
  if (isLoopInvariant(value, loop, domInfo))
    return value;
  if (BlockArgument argument = getLoopArgument(value, loop)) {
    inductionIndex = argument.getArgNumber();
    return loop.getInitValues()[argument.getArgNumber()];
  }
  return {};
}

Value getValueIfLoopInvariant(Value value, HLCF::LoopOp loop,
                              HLCF::ContinueOp continueOp,
                              DominanceInfo &domInfo) {
  if (isLoopInvariant(value, loop, domInfo))
    return value;
  // An argument that every back edge hands on unchanged never changes.
  if (BlockArgument argument = getLoopArgument(value, loop)) {
    unsigned number = argument.getArgNumber();
    if (number < continueOp.getOperands().size() &&
        continueOp.getOperands()[number] == argument)
      return loop.getInitValues()[number];
  }
  return {};
}

/// Whether `type` is a scalar whose values the index type holds exactly and
/// compares as signed: index itself or a signed integer no wider.
bool isSignedIndexScalar(Type type) {
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd)
    return false;
  std::optional<int64_t> size = simd.getResolvedSize();
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  if (!size || *size != 1 || !dtype)
    return false;
  if (dtype->isIndex())
    return true;
  return dtype->isSignedInt() &&
         dtype->getWidthInBits() <= int64_t(DTypeValue::kIndexWidth);
}

std::optional<ForLoopBoundsAndSteps> inferLoopCount(HLCF::LoopOp loop,
                                                    HLCF::ContinueOp continueOp,
                                                    HLCF::BreakOp breakOp,
                                                    DominanceInfo &domInfo) {
  auto ifOp = cast<HLCF::IfOp>(breakOp->getParentOp());
  Value condition = ifOp.getCond();
  if (auto bridge = condition.getDefiningOp<POP::CastFromBuiltinOp>())
    condition = bridge->getOperand(0);
  bool breakInThen = breakOp->getParentRegion() == &ifOp.getThenRegion();

  Value lhs, rhs;
  bool isLessThan;
  CmpOpMatcher matcher{
      {index::IndexCmpPredicate::SLT, index::IndexCmpPredicate::SGT}, {}};
  if (matcher.match(condition.getDefiningOp())) {
    lhs = matcher.matched.getLhs();
    rhs = matcher.matched.getRhs();
    isLessThan = matcher.matched.getPred() == index::IndexCmpPredicate::SLT;
  } else if (auto cmp = condition.getDefiningOp<POP::CmpOp>()) {
    if (cmp.getPred() != CmpPredicate::lt && cmp.getPred() != CmpPredicate::gt)
      return std::nullopt;
    if (!isSignedIndexScalar(cmp.getLhs().getType()))
      return std::nullopt;
    lhs = cmp.getLhs();
    rhs = cmp.getRhs();
    isLessThan = cmp.getPred() == CmpPredicate::lt;
  } else {
    return std::nullopt;
  }

  std::optional<int64_t> inductionIndex;
  Value start, bound;
  bool inductionOnLeft;
  start = getValueAtLoopEntry(lhs, inductionIndex, loop, domInfo);
  if (inductionIndex) {
    inductionOnLeft = true;
    bound = getValueIfLoopInvariant(rhs, loop, continueOp, domInfo);
  } else {
    inductionOnLeft = false;
    bound = start;
    start = getValueAtLoopEntry(rhs, inductionIndex, loop, domInfo);
  }
  if (!start || !bound || !inductionIndex)
    return std::nullopt;

  // Read with the induction argument on the left.
  bool lessThan = inductionOnLeft == isLessThan;
  using Predicate = HLCF::ForLoopBoundCmpPredicate;
  Predicate predicate;
  if (breakInThen)
    predicate = lessThan ? Predicate::sge : Predicate::sle;
  else
    predicate = lessThan ? Predicate::slt : Predicate::sgt;

  Value next = continueOp.getOperands()[*inductionIndex];
  Operation *update = next.getDefiningOp();
  if (!update)
    return std::nullopt;
  HLCF::ForLoopIndVarCompute compute;
  if (isa<index::AddOp, POP::AddOp>(update))
    compute = HLCF::ForLoopIndVarCompute::add;
  else if (isa<index::SubOp, POP::SubOp>(update))
    compute = HLCF::ForLoopIndVarCompute::sub;
  else
    return std::nullopt;
  // The counted form computes each induction value from the one before, so
  // the update must advance the induction argument itself.
  if (getLoopArgument(update->getOperand(0), loop) !=
      loop.getBody().front().getArgument(*inductionIndex))
    return std::nullopt;
  Value step =
      getValueIfLoopInvariant(update->getOperand(1), loop, continueOp, domInfo);
  if (!step)
    return std::nullopt;
  return ForLoopBoundsAndSteps{start,           bound,     step,
                               *inductionIndex, predicate, compute};
}

/// Whether `value` is defined in `block` or in a region nested in it.
bool isDefinedWithin(Value value, Block *block) {
  return block->findAncestorOpInBlock(*getDefiningScope(value)) != nullptr;
}

bool hasComplexExitLogic(HLCF::LoopOp loop, HLCF::IfOp ifOp) {
  Block *thenBlock = &ifOp.getThenRegion().front();
  auto thenBreak = dyn_cast<HLCF::BreakOp>(thenBlock->getTerminator());
  bool exitInThen =
      thenBreak &&
      HLCF::getParentLoop(thenBreak, thenBreak.getLabelAttr()) == loop;
  Block *exitBlock = exitInThen ? thenBlock
                                : (ifOp.getElseRegion().empty()
                                       ? nullptr
                                       : &ifOp.getElseRegion().front());
  if (!exitBlock)
    return true;
  Region &continuing = exitInThen ? ifOp.getElseRegion() : ifOp.getThenRegion();
  // The continuing branch vanishes with the test: it may do nothing, not
  // even leave by another way.
  if (!continuing.empty() &&
      (!continuing.front().without_terminator().empty() ||
       !isa<HLCF::YieldOp>(continuing.front().getTerminator())))
    return true;
  // The test disappears with the node; values it produced would be lost.
  if (ifOp.getNumResults() != 0)
    return true;
  bool hasTry = false;
  ifOp->walk([&](LIT::TryOp) {
    hasTry = true;
    return WalkResult::interrupt();
  });
  if (hasTry)
    return true;
  // The exit code moves behind the counted loop: it may use nothing that
  // exists only inside the loop, in nested regions neither.
  auto belongsToLoop = [&](Value value) {
    Operation *scope = getDefiningScope(value);
    return scope == loop.getOperation() || loop->isProperAncestor(scope);
  };
  for (Operation &op : exitBlock->without_terminator()) {
    WalkResult result = op.walk([&](Operation *nested) {
      for (Value operand : nested->getOperands())
        if (!isDefinedWithin(operand, exitBlock) && belongsToLoop(operand))
          return WalkResult::interrupt();
      return WalkResult::advance();
    });
    if (result.wasInterrupted())
      return true;
  }
  for (Value operand : exitBlock->getTerminator()->getOperands())
    if (Operation *def = operand.getDefiningOp();
        def && def->getBlock() == exitBlock)
      return true;
  return false;
}

SmallVector<Value> reorderValues(ValueRange values,
                                 const ResultIndexSet &resultIndices,
                                 int64_t inductionIndex) {
  SmallVector<Value> ordered;
  ordered.push_back(values[inductionIndex]);
  for (auto [index, value] : llvm::enumerate(values))
    if (resultIndices.contains(index))
      ordered.push_back(value);
  for (auto [index, value] : llvm::enumerate(values))
    if (!resultIndices.contains(index) && int64_t(index) != inductionIndex)
      ordered.push_back(value);
  return ordered;
}

struct ValueGroups {
  SmallVector<Value, 1> induction;
  SmallVector<Value> results;
  SmallVector<Value> others;
};

ValueGroups reorderValueIntoGroups(ValueRange values,
                                   const ResultIndexSet &resultIndices,
                                   int64_t inductionIndex) {
  ValueGroups groups;
  groups.induction.push_back(values[inductionIndex]);
  for (auto [index, value] : llvm::enumerate(values)) {
    if (resultIndices.contains(index))
      groups.results.push_back(value);
    else if (int64_t(index) != inductionIndex)
      groups.others.push_back(value);
  }
  return groups;
}

struct RaiseForLoopsPass : BROX::impl::RaiseForLoopsBase<RaiseForLoopsPass> {
  using JumpList = SmallVector<Operation *, 6>;

  llvm::DenseMap<Operation *, JumpList> jumpTable;
  SmallVector<HLCF::LoopOp, 6> loopStack;
  SmallVector<HLCF::LoopOp, 6> loopList;

  void collectJumpOps(Operation *jump, StringAttr label) {
    if (!isa<HLCF::ContinueOp, HLCF::BreakOp>(jump))
      llvm::report_fatal_error("(isa<ContinueOp, BreakOp>(op))");
    for (HLCF::LoopOp loop : llvm::reverse(loopStack)) {
      if (HLCF::isMatchingLoop(loop, label)) {
        jumpTable[loop].push_back(jump);
        return;
      }
    }
  }

  void walkLoopsPreorder(Operation *root) {
    root->walk<WalkOrder::PreOrder>([&](Operation *op) {
      if (op == root)
        return WalkResult::advance();
      if (auto jump = dyn_cast<HLCF::BreakOp>(op)) {
        collectJumpOps(op, jump.getLabelAttr());
      } else if (auto jump = dyn_cast<HLCF::ContinueOp>(op)) {
        collectJumpOps(op, jump.getLabelAttr());
      } else if (auto loop = dyn_cast<HLCF::LoopOp>(op)) {
        loopList.push_back(loop);
        loopStack.push_back(loop);
        walkLoopsPreorder(loop);
        loopStack.pop_back();
        return WalkResult::skip();
      }
      return WalkResult::advance();
    });
  }

  /// Checks `loop` and rewrites it; on a refusal attaches the reasons to
  /// `diag` and leaves the loop alone.
  LogicalResult raiseForLoops(HLCF::LoopOp loop, InFlightDiagnostic &diag,
                              DominanceInfo &domInfo);

  void runOnOperation() override {
    jumpTable.clear();
    loopStack.clear();
    loopList.clear();
    DominanceInfo &domInfo = getAnalysis<DominanceInfo>();
    walkLoopsPreorder(getOperation());
    for (HLCF::LoopOp loop : llvm::reverse(loopList)) {
      InFlightDiagnostic diag = loop.emitWarning("failed to raise loop");
      if (succeeded(raiseForLoops(loop, diag, domInfo)) ||
          !isRefusalReportEnabled())
        diag.abandon();
    }
  }
};

LogicalResult RaiseForLoopsPass::raiseForLoops(HLCF::LoopOp loop,
                                               InFlightDiagnostic &diag,
                                               DominanceInfo &domInfo) {
  const JumpList &jumps = jumpTable.lookup(loop);
  if (jumps.empty())
    return failure();
  if (jumps.size() == 1) {
    diag.attachNote(loop.getLoc()) << "loop has no exit";
    return failure();
  }
  auto breaks = llvm::count_if(
      jumps, [](Operation *jump) { return isa<HLCF::BreakOp>(jump); });
  auto continues = jumps.size() - breaks;
  if (jumps.size() > 2) {
    if (breaks < 2)
      diag.attachNote(loop.getLoc())
          << "loop has multiple branches back to the beginning.";
    else if (continues < 2)
      diag.attachNote(loop.getLoc()) << "loop has multiple exits";
    else
      diag.attachNote(loop.getLoc())
          << "loop has multiple exits and multiple branches back to the "
             "beginning.";
    if (breaks >= 2)
      for (Operation *jump : jumps)
        if (isa<HLCF::BreakOp>(jump))
          diag.attachNote(jump->getLoc()) << "loop exits";
    if (continues >= 2)
      for (Operation *jump : jumps)
        if (isa<HLCF::ContinueOp>(jump))
          diag.attachNote(jump->getLoc())
              << "loop branches back to the beginning";
    return failure();
  }
  if (breaks == 2) {
    diag.attachNote(loop.getLoc()) << "cannot infer loop bounds and steps";
    return failure();
  }
  if (continues == 2) {
    diag.attachNote(loop.getLoc()) << "loop has no exit";
    return failure();
  }
  auto breakOp =
      cast<HLCF::BreakOp>(isa<HLCF::BreakOp>(jumps[0]) ? jumps[0] : jumps[1]);
  auto continueOp = cast<HLCF::ContinueOp>(
      isa<HLCF::ContinueOp>(jumps[0]) ? jumps[0] : jumps[1]);
  Block &entry = loop.getBody().front();
  // The back edge must end the body and the test must sit in the body
  // itself: the counted form runs the body straight through.
  auto ifOp = dyn_cast<HLCF::IfOp>(breakOp->getParentOp());
  if (entry.getTerminator() != continueOp.getOperation() || !ifOp ||
      ifOp->getBlock() != &entry) {
    diag.attachNote(loop.getLoc()) << "cannot infer loop bounds and steps";
    return failure();
  }
  // The counted loop tests before the body, so whatever precedes the test
  // also runs, one time fewer, where the open loop ran it before leaving.
  // Only operations without effects may do that.
  for (Operation &op : entry) {
    if (&op == ifOp.getOperation())
      break;
    if (!isMemoryEffectFree(&op)) {
      diag.attachNote(op.getLoc()) << "loop has complex exit logic";
      return failure();
    }
  }
  if (hasComplexExitLogic(loop, ifOp)) {
    diag.attachNote(loop.getLoc()) << "loop has complex exit logic";
    return failure();
  }
  std::optional<ForLoopBoundsAndSteps> bounds =
      inferLoopCount(loop, continueOp, breakOp, domInfo);
  if (!bounds) {
    diag.attachNote(loop.getLoc())
        << "cannot infer loop bounds and steps as constants for fully unroll";
    return failure();
  }
  // The results are the exit's values taken from the body's arguments in
  // ascending order; any other exit would reorder or lose them.
  ResultIndexSet resultIndices;
  for (Value operand : breakOp.getOperands()) {
    BlockArgument argument = getLoopArgument(operand, loop);
    if (!argument || (!resultIndices.empty() &&
                      resultIndices.back() >= argument.getArgNumber())) {
      diag.attachNote(loop.getLoc())
          << "complex loop structure, cannot infer loop bounds and steps";
      return failure();
    }
    resultIndices.insert(argument.getArgNumber());
  }

  IRRewriter rewriter(loop);
  Location loc = loop.getLoc();
  int64_t inductionIndex = bounds->inductionIndex;
  Value lowerBound = convertToIndex(rewriter, loc, bounds->lowerBound);
  Value upperBound = convertToIndex(rewriter, loc, bounds->upperBound);
  Value step = convertToIndex(rewriter, loc, bounds->step);
  SmallVector<Value> initValues =
      reorderValues(loop.getInitValues(), resultIndices, inductionIndex);
  initValues[0] = lowerBound;

  auto forOp = HLCF::ForOp::create(
      rewriter, loc, loop.getResultTypes(), lowerBound, upperBound, step,
      initValues, loop.getUnrollLevelValue(), bounds->boundPredicate,
      bounds->inductionUpdate);
  Block *body = rewriter.createBlock(&forOp.getBody());

  SmallVector<Value> oldArguments =
      reorderValues(entry.getArguments(), resultIndices, inductionIndex);
  Type inductionType = oldArguments[0].getType();
  rewriter.setInsertionPointToStart(body);
  for (auto [position, value] : llvm::enumerate(oldArguments)) {
    auto oldArgument = cast<BlockArgument>(value);
    // With the induction argument among the results it appears twice; the
    // first occurrence is the induction variable.
    if (position == 0 && !isa<IndexType>(inductionType)) {
      BlockArgument newArgument =
          body->addArgument(rewriter.getIndexType(), oldArgument.getLoc());
      auto scalarIndex =
          SIMDType::get(rewriter.getContext(), 1, BROXDType::getIndex());
      Value scalar =
          POP::CastFromBuiltinOp::create(rewriter, oldArgument.getLoc(),
                                         scalarIndex, newArgument)
              .getResult();
      Value converted =
          POP::CastOp::create(rewriter, oldArgument.getLoc(),
                              TypeRange{inductionType}, ValueRange{scalar})
              .getResult();
      rewriter.replaceAllUsesWith(oldArgument, converted);
      continue;
    }
    // An induction argument that is also a result has lost its uses to the
    // induction variable already; its result slot only carries the value.
    BlockArgument newArgument =
        body->addArgument(oldArgument.getType(), oldArgument.getLoc());
    rewriter.replaceAllUsesWith(oldArgument, newArgument);
  }
  SmallVector<Operation *> moved;
  for (Operation &op : entry)
    moved.push_back(&op);
  for (Operation *op : moved)
    if (op != ifOp.getOperation() && op != continueOp.getOperation())
      op->moveBefore(body, body->end());

  // The continue stays behind in the open loop; its replacement ends the
  // new body.
  rewriter.setInsertionPointToEnd(body);
  ValueGroups groups = reorderValueIntoGroups(continueOp.getOperands(),
                                              resultIndices, inductionIndex);
  if (!isa<IndexType>(inductionType))
    groups.induction[0] =
        convertToIndex(rewriter, continueOp.getLoc(), groups.induction[0]);
  HLCF::ForYieldOp::create(rewriter, continueOp.getLoc(), groups.induction[0],
                           groups.results, groups.others);
  rewriter.eraseOp(continueOp);

  Block *exitBlock = breakOp->getBlock();
  rewriter.setInsertionPointAfter(forOp);
  SmallVector<Operation *> exitOps;
  for (Operation &op : exitBlock->without_terminator())
    exitOps.push_back(&op);
  for (Operation *op : llvm::reverse(exitOps))
    op->moveAfter(forOp);
  rewriter.eraseOp(breakOp);

  rewriter.replaceAllUsesWith(loop.getResults(), forOp.getResults());
  rewriter.eraseOp(loop);
  return success();
}

} // namespace

std::unique_ptr<Pass> BROX::createRaiseForLoops() {
  return std::make_unique<RaiseForLoopsPass>();
}
