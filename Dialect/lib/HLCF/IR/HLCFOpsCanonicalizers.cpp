//===- HLCFOpsCanonicalizers.cpp - Simplifying ifs and loops --------------===//
//
// Conditionals with a known condition fold away, exits that end both
// branches of a conditional move behind it, branch-independent results are
// forwarded, and loops that exit at once, carry unused values or have no
// effect shrink or vanish. Every pattern reports success only after it
// changed the IR, so the greedy driver converges.
//
// Function returns are recognised by their traits (return-like control-flow
// terminators), so the patterns work with every function-like dialect.
//
//===----------------------------------------------------------------------===//

#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/HLCF/IR/HLCFUtils.h"
#include "IR/Support/RewriteFacts.h"

#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"

using namespace mlir;
using namespace Q::HLCF;
using Q::RewriteFacts;

namespace {

//===----------------------------------------------------------------------===//
// Helpers
//===----------------------------------------------------------------------===//

/// The truth value of a condition defined by a constant operation; only a
/// scalar bool constant has one.
std::optional<bool> getConstantConditionOf(Value cond) {
  Attribute value;
  if (!cond || !matchPattern(cond, m_Constant(&value)))
    return std::nullopt;
  return getConstantCondition(value);
}

/// A function return: a return-like control-flow terminator.
bool isFunctionReturn(Operation *op) {
  return op && op->hasTrait<OpTrait::ReturnLike>() &&
         llvm::isa<ControlFlowTerminator>(op);
}

/// The terminator of a region's single block, or null.
Operation *getRegionTerminator(Region &region) {
  if (!llvm::hasSingleElement(region) || region.front().empty())
    return nullptr;
  Operation *last = &region.front().back();
  return last->hasTrait<OpTrait::IsTerminator>() ? last : nullptr;
}

/// Creates an exit like `model` (its name and every attribute, inherent ones
/// included) with `operands`.
Operation *createExitLike(RewriterBase &rewriter, Location loc,
                          Operation *model, ValueRange operands) {
  OperationState state(loc, model->getName());
  state.addOperands(operands);
  state.addAttributes(model->getAttrDictionary().getValue());
  return rewriter.create(state);
}

/// Creates a return of the kind of `model`, with its inherent attributes
/// only, carrying `operands`.
Operation *createReturnLike(RewriterBase &rewriter, Location loc,
                            Operation *model, ValueRange operands) {
  OperationState state(loc, model->getName());
  state.addOperands(operands);
  state.propertiesAttr = model->getPropertiesAsAttribute();
  return rewriter.create(state);
}

/// Removes every operation after `op` in its block; they follow an exit and
/// never run.
void eraseOpsAfter(RewriterBase &rewriter, Operation *op) {
  Block *tail =
      rewriter.splitBlock(op->getBlock(), std::next(op->getIterator()));
  rewriter.eraseBlock(tail);
}

/// Replaces `op` by the contents of `region`'s block, its arguments
/// replaced by `args`. A yield gives `op` its results; any other terminator
/// leaves the block early, so what followed `op` is removed.
void replaceOpWithRegion(PatternRewriter &rewriter, Operation *op,
                         Region &region, ValueRange args = {}) {
  assert(llvm::hasSingleElement(region) && "region with one block");
  Block *block = &region.front();
  Operation *terminator = &block->back();
  rewriter.inlineBlockBefore(block, op, args);
  if (llvm::isa<YieldOp>(terminator)) {
    rewriter.replaceOp(op, terminator->getOperands());
    rewriter.eraseOp(terminator);
    return;
  }
  eraseOpsAfter(rewriter, op);
  rewriter.eraseOp(op);
}

/// Whether the block of `region` holds more operations than the block of
/// `op` besides `op`, counted only as far as the smaller of the two.
bool outnumbersNeighbours(Region &region, Operation *op) {
  Block &inner = region.front();
  Block *outer = op->getBlock();
  auto innerAt = inner.begin();
  for (auto outerAt = outer->begin();; ++innerAt, ++outerAt) {
    if (outerAt != outer->end() && &*outerAt == op)
      ++outerAt;
    if (innerAt == inner.end())
      return false;
    if (outerAt == outer->end())
      return true;
  }
}

/// Replaces `op` by the contents of `region`'s block ending in a yield, as
/// replaceOpWithRegion does, by moving the other operations of `op`'s block
/// into that block and putting it in the place of `op`'s block. Flattening a
/// nest of static conditionals from the inside out moves the content of the
/// inner ones up again at each level; moving the fewer operations moves each
/// once. The block of `op` must be the only one of its region, without
/// arguments.
void adoptRegionBlock(PatternRewriter &rewriter, Operation *op,
                      Region &region) {
  Block *outer = op->getBlock();
  Block *inner = &region.front();
  auto yield = llvm::cast<YieldOp>(inner->getTerminator());
  rewriter.moveBlockBefore(inner, outer);
  Operation *first = &inner->front();
  while (&outer->front() != op)
    rewriter.moveOpBefore(&outer->front(), first);
  while (Operation *next = op->getNextNode())
    rewriter.moveOpBefore(next, inner, inner->end());
  rewriter.replaceOp(op, yield->getOperands());
  rewriter.eraseOp(yield);
  rewriter.eraseBlock(outer);
}

/// Replaces the terminator of `region`'s block by a yield of its operands.
void replaceTerminatorWithYield(RewriterBase &rewriter, Region &region) {
  Operation *terminator = &region.front().back();
  rewriter.setInsertionPoint(terminator);
  YieldOp::create(rewriter, terminator->getLoc(), terminator->getOperands());
  rewriter.eraseOp(terminator);
}

//===----------------------------------------------------------------------===//
// hlcf.if
//===----------------------------------------------------------------------===//

struct RemoveStaticCondition : OpRewritePattern<IfOp> {
  RemoveStaticCondition(MLIRContext *context)
      : OpRewritePattern<IfOp>(context, /*benefit=*/10) {}

  LogicalResult matchAndRewrite(IfOp op,
                                PatternRewriter &rewriter) const override {
    std::optional<bool> cond = getConstantConditionOf(op.getCond());
    if (!cond)
      return failure();
    Region &taken = *cond ? op.getThenRegion() : op.getElseRegion();
    if (!getRegionTerminator(taken) || taken.front().getNumArguments() != 0)
      return failure();
    Block *outer = op->getBlock();
    if (llvm::isa<YieldOp>(taken.front().back()) &&
        outer->getNumArguments() == 0 &&
        llvm::hasSingleElement(*outer->getParent()) &&
        outnumbersNeighbours(taken, op)) {
      adoptRegionBlock(rewriter, op, taken);
      return success();
    }
    replaceOpWithRegion(rewriter, op, taken);
    return success();
  }
};

/// Both branches end with the same kind of exit: one exit after an
/// `hlcf.if` that yields what the two carried.
template <typename Kind>
struct HoistUnconditionalReturn : OpRewritePattern<IfOp> {
  using OpRewritePattern<IfOp>::OpRewritePattern;

  static bool isKind(Operation *op) {
    if constexpr (std::is_same_v<Kind, void>)
      return isFunctionReturn(op);
    else
      return llvm::isa_and_present<Kind>(op);
  }

  static bool sameTarget(Operation *a, Operation *b) {
    if constexpr (std::is_same_v<Kind, void>)
      return a->getName() == b->getName();
    else
      return llvm::cast<Kind>(a).getLabelAttr() ==
             llvm::cast<Kind>(b).getLabelAttr();
  }

  static LogicalResult hoist(IfOp op, RewriterBase &rewriter) {
    Operation *thenExit = getRegionTerminator(op.getThenRegion());
    Operation *elseExit = getRegionTerminator(op.getElseRegion());
    if (!isKind(thenExit) || !isKind(elseExit) ||
        !sameTarget(thenExit, elseExit) ||
        thenExit->getOperandTypes() != elseExit->getOperandTypes())
      return failure();

    rewriter.setInsertionPoint(op);
    auto hoisted = IfOp::create(rewriter, op.getLoc(),
                                thenExit->getOperandTypes(), op.getCond());
    createExitLike(rewriter, op.getLoc(), thenExit, hoisted.getResults());
    rewriter.inlineRegionBefore(op.getThenRegion(), hoisted.getThenRegion(),
                                hoisted.getThenRegion().end());
    rewriter.inlineRegionBefore(op.getElseRegion(), hoisted.getElseRegion(),
                                hoisted.getElseRegion().end());
    replaceTerminatorWithYield(rewriter, hoisted.getThenRegion());
    replaceTerminatorWithYield(rewriter, hoisted.getElseRegion());
    eraseOpsAfter(rewriter, op);
    rewriter.eraseOp(op);
    return success();
  }

  LogicalResult matchAndRewrite(IfOp op,
                                PatternRewriter &rewriter) const override {
    return hoist(op, rewriter);
  }
};

/// One branch exits (a return or a break), the other yields: the code after
/// the conditional moves into the yielding branch, and one exit follows.
struct HoistConditionalReturn : OpRewritePattern<IfOp> {
  using OpRewritePattern<IfOp>::OpRewritePattern;

  static bool isExit(Operation *op) {
    return isFunctionReturn(op) || llvm::isa_and_present<BreakOp>(op);
  }

  /// The exit that ends the path from `terminator` outward, through yields
  /// of enclosing conditionals that stand last in their blocks, with the
  /// values it carries expressed as values visible at `start`. Above the
  /// block of `start` the answer depends on the block alone, so a block
  /// whose path ends in no exit is remembered in `facts`: each conditional
  /// of a nest inside a loop, whose path fails at the loop's end, then stops
  /// one level up instead of walking the whole nest again.
  static Operation *findExit(Operation *terminator, YieldOp start,
                             SmallVectorImpl<Value> &carried,
                             RewriteFacts *facts) {
    Block *block = terminator->getBlock();
    bool above = terminator != start.getOperation();
    if (above && facts && facts->holds(&noExitTag, block))
      return nullptr;
    Operation *exit = findExitOnce(terminator, start, carried, facts);
    if (!exit && above && facts)
      facts->record(&noExitTag, block);
    return exit;
  }

  static Operation *findExitOnce(Operation *terminator, YieldOp start,
                                 SmallVectorImpl<Value> &carried,
                                 RewriteFacts *facts) {
    if (isExit(terminator)) {
      carried.assign(terminator->operand_begin(), terminator->operand_end());
      return terminator;
    }
    auto yield = llvm::dyn_cast_if_present<YieldOp>(terminator);
    if (!yield)
      return nullptr;
    auto enclosing = llvm::dyn_cast_if_present<IfOp>(yield->getParentOp());
    if (!enclosing)
      return nullptr;
    if (yield != start) {
      Operation *next = enclosing->getNextNode();
      if (!next || !(isExit(next) || llvm::isa<YieldOp>(next)))
        return nullptr;
    }
    Operation *outer = &enclosing->getBlock()->back();
    Operation *exit = findExit(outer, start, carried, facts);
    if (!exit)
      return nullptr;
    for (Value &value : carried) {
      auto result = llvm::dyn_cast<OpResult>(value);
      if (!result || result.getOwner() != enclosing)
        continue;
      if (result.getResultNumber() >= yield->getNumOperands())
        return nullptr;
      value = yield->getOperand(result.getResultNumber());
    }
    return exit;
  }

  /// Names the fact that the path out of a block ends in no exit.
  static inline const char noExitTag = 0;

  LogicalResult matchAndRewrite(IfOp op,
                                PatternRewriter &rewriter) const override {
    Operation *thenTerm = getRegionTerminator(op.getThenRegion());
    Operation *elseTerm = getRegionTerminator(op.getElseRegion());
    if (!isExit(thenTerm) && !isExit(elseTerm))
      return rewriter.notifyMatchFailure(
          op, "None of the branches ends with Return/Break");
    auto yield = llvm::dyn_cast_if_present<YieldOp>(thenTerm);
    Operation *exiting = elseTerm;
    if (!yield) {
      yield = llvm::dyn_cast_if_present<YieldOp>(elseTerm);
      exiting = thenTerm;
    }
    if (!yield)
      return rewriter.notifyMatchFailure(
          op, "None of the branches ends with Yield");
    if (yield.getNumOperands() != op.getNumResults())
      return failure();

    Operation *parentTerm = &op->getBlock()->back();
    SmallVector<Value, 4> carried;
    Operation *exit = findExit(yield, yield, carried, RewriteFacts::current());
    if (!exit)
      return rewriter.notifyMatchFailure(
          op, "Parent block doesn't end with Return/Break");
    auto exitBreak = llvm::dyn_cast<BreakOp>(exit);
    auto exitingBreak = llvm::dyn_cast<BreakOp>(exiting);
    if (!exitBreak && exitingBreak)
      return rewriter.notifyMatchFailure(
          op, "Parent block is Return, but exiting terminator is Break");
    if (exitBreak && !exitingBreak)
      return rewriter.notifyMatchFailure(
          op, "Parent block is Break, but exiting terminator is Return");
    if (exitBreak && exitBreak.getLabelAttr() != exitingBreak.getLabelAttr())
      return rewriter.notifyMatchFailure(
          op, "Break in the parent block's target is different from exiting "
              "terminator break's target");
    if (!exitBreak && exit->getName() != exiting->getName())
      return failure();

    auto hoisted = IfOp::create(rewriter, op.getLoc(), exit->getOperandTypes(),
                                op.getCond());
    rewriter.inlineRegionBefore(op.getThenRegion(), hoisted.getThenRegion(),
                                hoisted.getThenRegion().end());
    rewriter.inlineRegionBefore(op.getElseRegion(), hoisted.getElseRegion(),
                                hoisted.getElseRegion().end());
    // What followed the conditional runs only on the yielding path.
    Block *tail =
        rewriter.splitBlock(op->getBlock(), std::next(op->getIterator()));
    rewriter.mergeBlocks(tail, yield->getBlock());
    rewriter.replaceAllOpUsesWith(op, yield.getOperands());
    rewriter.eraseOp(yield);

    rewriter.setInsertionPointAfter(hoisted);
    if (exitingBreak)
      BreakOp::create(rewriter, op.getLoc(), hoisted.getResults(),
                      exitingBreak.getLabelAttr());
    else
      createReturnLike(rewriter, op.getLoc(), exiting, hoisted.getResults());

    rewriter.setInsertionPoint(parentTerm);
    YieldOp::create(rewriter, parentTerm->getLoc(), carried);
    rewriter.eraseOp(parentTerm);
    rewriter.setInsertionPoint(exiting);
    YieldOp::create(rewriter, exiting->getLoc(), exiting->getOperands());
    rewriter.eraseOp(exiting);
    rewriter.eraseOp(op);
    return success();
  }
};

/// Both branches only yield: results that do not depend on the branch are
/// forwarded, and a conditional whose results are all unused goes.
struct HoistYieldResults : OpRewritePattern<IfOp> {
  using OpRewritePattern<IfOp>::OpRewritePattern;

  LogicalResult matchAndRewrite(IfOp op,
                                PatternRewriter &rewriter) const override {
    auto thenYield = llvm::dyn_cast_if_present<YieldOp>(
        getRegionTerminator(op.getThenRegion()));
    auto elseYield = llvm::dyn_cast_if_present<YieldOp>(
        getRegionTerminator(op.getElseRegion()));
    if (!thenYield || !elseYield ||
        !llvm::hasSingleElement(*thenYield->getBlock()) ||
        !llvm::hasSingleElement(*elseYield->getBlock()))
      return failure();

    bool changed = false;
    unsigned count = std::min({op.getNumResults(), thenYield.getNumOperands(),
                               elseYield.getNumOperands()});
    for (unsigned index = 0; index < count; ++index) {
      Value result = op.getResult(index);
      // Only a replacement of uses changes anything; a result without uses
      // is left for the conditional's removal below.
      if (result.use_empty())
        continue;
      Value a = thenYield.getOperand(index), b = elseYield.getOperand(index);
      Value replacement;
      if (result.getType() == op.getCond().getType() &&
          getConstantConditionOf(a) == true &&
          getConstantConditionOf(b) == false)
        replacement = op.getCond();
      else if (a == b)
        replacement = a;
      if (!replacement)
        continue;
      rewriter.replaceAllUsesWith(result, replacement);
      changed = true;
    }
    // The branches hold nothing but their yields: without used results the
    // conditional does nothing.
    if (op->use_empty()) {
      rewriter.eraseOp(op);
      return success();
    }
    return success(changed);
  }
};

struct IfRemoveUnusedResults : OpRewritePattern<IfOp> {
  using OpRewritePattern<IfOp>::OpRewritePattern;

  LogicalResult matchAndRewrite(IfOp op,
                                PatternRewriter &rewriter) const override {
    llvm::BitVector unused(op.getNumResults());
    for (OpResult result : op.getResults())
      if (result.use_empty())
        unused.set(result.getResultNumber());
    if (unused.none())
      return rewriter.notifyMatchFailure(op, "all results have uses");

    for (Region *region : {&op.getThenRegion(), &op.getElseRegion()}) {
      auto yield =
          llvm::dyn_cast_if_present<YieldOp>(getRegionTerminator(*region));
      if (!yield)
        continue;
      llvm::BitVector erased(yield.getNumOperands());
      for (unsigned index : unused.set_bits())
        if (index < erased.size())
          erased.set(index);
      rewriter.modifyOpInPlace(yield, [&] { yield->eraseOperands(erased); });
    }

    SmallVector<Type, 4> types;
    SmallVector<Value, 4> used;
    for (OpResult result : op.getResults())
      if (!unused.test(result.getResultNumber())) {
        types.push_back(result.getType());
        used.push_back(result);
      }
    auto replacement = IfOp::create(rewriter, op.getLoc(), types, op.getCond());
    rewriter.inlineRegionBefore(op.getThenRegion(), replacement.getThenRegion(),
                                replacement.getThenRegion().end());
    rewriter.inlineRegionBefore(op.getElseRegion(), replacement.getElseRegion(),
                                replacement.getElseRegion().end());
    for (auto [old, now] : llvm::zip(used, replacement.getResults()))
      rewriter.replaceAllUsesWith(old, now);
    rewriter.eraseOp(op);
    return success();
  }
};

//===----------------------------------------------------------------------===//
// hlcf.loop and hlcf.for
//===----------------------------------------------------------------------===//

/// Calls `fn` on every exit of kind `ExitOp` that serves `loop`. Loops
/// inside with the same label hide it from their exits and are not entered.
template <typename ExitOp>
void forEachExitOf(LoopOp loop, llvm::function_ref<void(ExitOp)> fn) {
  SmallVector<ExitOp, 4> exits;
  loop.getBody().walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (auto inner = llvm::dyn_cast<LoopOp>(op);
        inner && inner.getLabelAttr() == loop.getLabelAttr())
      return WalkResult::skip();
    if (auto exit = llvm::dyn_cast<ExitOp>(op);
        exit && getParentLoop(exit, exit.getLabelAttr()) == loop)
      exits.push_back(exit);
    return WalkResult::advance();
  });
  for (ExitOp exit : exits)
    fn(exit);
}

/// Erases the operands of `op` at the set positions of `positions`.
void eraseOperandsAt(RewriterBase &rewriter, Operation *op,
                     const llvm::BitVector &positions) {
  llvm::BitVector erased(op->getNumOperands());
  for (unsigned index : positions.set_bits())
    if (index < erased.size())
      erased.set(index);
  if (erased.none())
    return;
  rewriter.modifyOpInPlace(op, [&] { op->eraseOperands(erased); });
}

struct RemoveDeadLoop : OpRewritePattern<LoopOp> {
  using OpRewritePattern<LoopOp>::OpRewritePattern;

  LogicalResult matchAndRewrite(LoopOp loop,
                                PatternRewriter &rewriter) const override {
    if (!llvm::hasSingleElement(loop.getBody()))
      return failure();
    Block &body = loop.getBody().front();
    auto exit = llvm::dyn_cast_if_present<BreakOp>(
        body.empty() ? nullptr : &body.front());
    if (!exit || body.getNumArguments() != loop.getNumOperands())
      return failure();

    StringAttr label = exit.getLabelAttr();
    if (label && label != loop.getLabelAttr()) {
      // The break leaves an enclosing loop: it takes this loop's place and
      // what followed never runs.
      rewriter.inlineBlockBefore(&body, loop, loop.getInitValues());
      eraseOpsAfter(rewriter, loop);
      rewriter.eraseOp(loop);
      return success();
    }
    if (exit.getNumOperands() != loop.getNumResults())
      return failure();
    SmallVector<Value, 4> values;
    for (Value value : exit.getOperands()) {
      auto arg = llvm::dyn_cast<BlockArgument>(value);
      values.push_back(arg && arg.getOwner() == &body
                           ? loop.getInitValues()[arg.getArgNumber()]
                           : value);
    }
    rewriter.replaceOp(loop, values);
    return success();
  }
};

struct RemoveUnusedLoopResults : OpRewritePattern<LoopOp> {
  using OpRewritePattern<LoopOp>::OpRewritePattern;

  LogicalResult matchAndRewrite(LoopOp loop,
                                PatternRewriter &rewriter) const override {
    llvm::BitVector unused(loop.getNumResults());
    for (OpResult result : loop.getResults())
      if (result.use_empty())
        unused.set(result.getResultNumber());
    if (unused.none())
      return rewriter.notifyMatchFailure(loop, "all results have uses");

    forEachExitOf<BreakOp>(
        loop, [&](BreakOp exit) { eraseOperandsAt(rewriter, exit, unused); });
    SmallVector<Type, 4> types;
    SmallVector<Value, 4> used;
    for (OpResult result : loop.getResults())
      if (!unused.test(result.getResultNumber())) {
        types.push_back(result.getType());
        used.push_back(result);
      }
    auto replacement =
        LoopOp::create(rewriter, loop.getLoc(), types, loop.getInitValues(),
                       loop.getLabelAttr(), loop.getUnrollLevelAttr());
    rewriter.inlineRegionBefore(loop.getBody(), replacement.getBody(),
                                replacement.getBody().end());
    for (auto [old, now] : llvm::zip(used, replacement.getResults()))
      rewriter.replaceAllUsesWith(old, now);
    rewriter.eraseOp(loop);
    return success();
  }
};

struct RemoveUnusedLoopArgs : OpRewritePattern<LoopOp> {
  using OpRewritePattern<LoopOp>::OpRewritePattern;

  LogicalResult matchAndRewrite(LoopOp loop,
                                PatternRewriter &rewriter) const override {
    if (loop.getBody().empty())
      return rewriter.notifyMatchFailure(loop, "no unused arguments");
    Block &body = loop.getBody().front();
    // Arguments and operands correspond one to one only in a loop whose
    // entry edge matches; the edge check reports any other.
    if (body.getNumArguments() != loop.getNumOperands())
      return failure();
    llvm::BitVector unused(body.getNumArguments());
    for (BlockArgument arg : body.getArguments())
      if (arg.use_empty())
        unused.set(arg.getArgNumber());
    if (unused.none())
      return rewriter.notifyMatchFailure(loop, "no unused arguments");

    rewriter.modifyOpInPlace(loop, [&] {
      loop->eraseOperands(unused);
      body.eraseArguments(unused);
    });
    forEachExitOf<ContinueOp>(loop, [&](ContinueOp exit) {
      eraseOperandsAt(rewriter, exit, unused);
    });
    return success();
  }
};

struct RemoveNoopLoop : OpRewritePattern<ForOp> {
  using OpRewritePattern<ForOp>::OpRewritePattern;

  /// Operations a body may hold besides its terminator and still count as
  /// doing nothing; larger bodies are not worth the look.
  static constexpr unsigned kMaxBodySize = 6;

  LogicalResult matchAndRewrite(ForOp loop,
                                PatternRewriter &rewriter) const override {
    if (loop.getNumResults())
      return rewriter.notifyMatchFailure(loop, "loop has results");
    Operation *terminator = getRegionTerminator(loop.getBody());
    // A body that ends otherwise leaves the loop (a return, an outer
    // break): that is an effect.
    if (!llvm::isa_and_present<ForYieldOp>(terminator))
      return rewriter.notifyMatchFailure(
          loop, "body does not end in 'hlcf.for.yield'");
    unsigned count = 0;
    for (Operation &op : terminator->getBlock()->without_terminator()) {
      if (count++ == kMaxBodySize)
        return rewriter.notifyMatchFailure(op.getLoc(), "body is too large");
      if (op.getNumRegions())
        return rewriter.notifyMatchFailure(op.getLoc(), "body op with regions");
      auto effects = llvm::dyn_cast<MemoryEffectOpInterface>(op);
      if (!effects || (!effects.onlyHasEffect<MemoryEffects::Read>() &&
                       !effects.hasNoEffect()))
        return rewriter.notifyMatchFailure(op.getLoc(),
                                           "not a pure or readonly op");
    }
    rewriter.eraseOp(loop);
    return success();
  }
};

} // namespace

namespace {
/// Remembers the operations erased, so that a list taken before the
/// rewrites skips them.
struct ErasedOps : RewriterBase::Listener {
  void notifyOperationErased(Operation *op) override { erased.insert(op); }
  llvm::DenseSet<Operation *> erased;
};
} // namespace

void Q::HLCF::hoistUnconditionalExits(Region &region) {
  // Inner conditionals first: hoisting the exits of one leaves an exit at
  // the end of the region that holds it, so its parent comes next.
  llvm::SmallVector<IfOp> ifs;
  region.walk([&](IfOp op) { ifs.push_back(op); });
  ErasedOps listener;
  IRRewriter rewriter(region.getContext(), &listener);
  for (IfOp op : ifs) {
    if (listener.erased.contains(op))
      continue;
    if (succeeded(HoistUnconditionalReturn<void>::hoist(op, rewriter)) ||
        succeeded(HoistUnconditionalReturn<BreakOp>::hoist(op, rewriter)))
      continue;
    (void)HoistUnconditionalReturn<ContinueOp>::hoist(op, rewriter);
  }
}

void IfOp::getCanonicalizationPatterns(RewritePatternSet &patterns,
                                       MLIRContext *context) {
  patterns.add<RemoveStaticCondition>(context);
  patterns
      .add<HoistUnconditionalReturn<void>, HoistUnconditionalReturn<BreakOp>,
           HoistUnconditionalReturn<ContinueOp>, HoistConditionalReturn,
           HoistYieldResults, IfRemoveUnusedResults>(context);
}

void LoopOp::getCanonicalizationPatterns(RewritePatternSet &patterns,
                                         MLIRContext *context) {
  patterns.add<RemoveDeadLoop, RemoveUnusedLoopResults, RemoveUnusedLoopArgs>(
      context);
}

void ForOp::getCanonicalizationPatterns(RewritePatternSet &patterns,
                                        MLIRContext *context) {
  patterns.add<RemoveNoopLoop>(context);
}
