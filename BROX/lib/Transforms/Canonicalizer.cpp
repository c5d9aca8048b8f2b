//===- Canonicalizer.cpp - Canonical forms of core, pop and hlcf code -----===//
//
// Every dialect's and operation's canonicalisation patterns, with eleven of
// our own: small `hlcf.if` nodes become `pop.select`, comparisons of index
// values bridged through single-lane SIMD move into the `index` dialect, a
// compare of a select of a positive value with zero folds to the select's
// condition, a difference equal to zero is an equality of its operands, an
// if's condition is known inside its branches, the constants of a chain
// of associative index operations combine where the chain's links have no
// other use, a select of a value or that value offset selects the offset,
// and a struct of many fields built only to be stored is stored field by
// field. `index.cmp`'s own pattern is left out: it orders the operands
// of a difference as if index arithmetic did not wrap. So are the patterns
// of the associative index operations, which combine constants across links
// that other operations use too (see ReassociateConstants). The patterns run
// through the deep-region driver, whose rounds start in time linear in the
// function however deeply its conditional exits nest the body.
//
//===----------------------------------------------------------------------===//

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/Transforms/Passes.h"
#include "BROX/Transforms/RegionRewriteDriver.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/HLCF/IR/HLCFUtils.h"
#include "Dialect/POP/IR/POPOps.h"

#include "Dialect/Q/IR/QDialect.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/NVVMDialect.h"
#include "mlir/Dialect/LLVMIR/ROCDLDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/Matchers.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Rewrite/FrozenRewritePatternSet.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>

namespace Q::BROX {
#define GEN_PASS_DEF_CANONICALIZER
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::POP;

namespace {

using IndexPredicate = index::IndexCmpPredicate;

constexpr const char *kDebugType = "brox-canonicalizer";

/// Whether a `pop.select` can choose between values of `type` on
/// `condition`: a plain scalar bool condition and values that are not
/// tokens.
bool canSelect(Value condition, Type type) {
  return condition.getType() ==
             SIMDType::getScalarBoolType(type.getContext()) &&
         !llvm::isa<LLVM::LLVMTokenType>(type);
}

HLCF::YieldOp yieldOf(Region &region) {
  return llvm::dyn_cast<HLCF::YieldOp>(region.front().getTerminator());
}

/// The dtype of a SIMD value of one lane, or none.
std::optional<BROXDType> singleLaneDType(Type type) {
  auto simd = llvm::dyn_cast<SIMDType>(type);
  if (!simd || simd.getResolvedSize() != 1)
    return std::nullopt;
  return simd.getResolvedDType();
}

template <typename Op> struct NamedPattern : OpRewritePattern<Op> {
  NamedPattern(MLIRContext *context, StringRef name, unsigned benefit = 1)
      : OpRewritePattern<Op>(context, benefit) {
    this->setDebugName(name);
  }
};

struct EmptyIfToSelect : NamedPattern<HLCF::IfOp> {
  explicit EmptyIfToSelect(MLIRContext *context)
      : NamedPattern(context, "EmptyIfToSelect") {}

  LogicalResult matchAndRewrite(HLCF::IfOp op,
                                PatternRewriter &rewriter) const override {
    HLCF::YieldOp thenYield = yieldOf(op.getThenRegion());
    HLCF::YieldOp elseYield = yieldOf(op.getElseRegion());
    if (!thenYield || !elseYield ||
        !llvm::hasSingleElement(op.getThenRegion().front()) ||
        !llvm::hasSingleElement(op.getElseRegion().front()))
      return rewriter.notifyMatchFailure(op,
                                         "bodies aren't empty with 'yield'");
    if (!llvm::all_of(op->getResultTypes(),
                      [&](Type type) { return canSelect(op.getCond(), type); }))
      return rewriter.notifyMatchFailure(op, "results cannot be selected");
    llvm::SmallVector<Value> values;
    for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
      values.push_back(SelectOp::create(rewriter, op.getLoc(), op.getCond(),
                                        thenYield->getOperand(i),
                                        elseYield->getOperand(i)));
    rewriter.replaceOp(op, values);
    return success();
  }
};

struct IfToSelect : NamedPattern<HLCF::IfOp> {
  explicit IfToSelect(MLIRContext *context)
      : NamedPattern(context, "IfToSelect") {}

  /// The value a branch gives, from the one pure op before its yield or
  /// the yield itself; null when the branch does more.
  static Value branchValue(Region &region, HLCF::YieldOp yield,
                           Operation *&computed) {
    Block &block = region.front();
    computed = nullptr;
    // Counting the whole block would cost its length at every try.
    if (!llvm::hasNItemsOrLess(block, 2))
      return {};
    Operation *first = &block.front();
    if (first == yield.getOperation())
      return yield->getOperand(0);
    if (!isPure(first) || first->getNumResults() != 1 ||
        llvm::isa<VariantGetOp>(first) ||
        first->getResult(0) != yield->getOperand(0))
      return {};
    computed = first;
    return first->getResult(0);
  }

  LogicalResult matchAndRewrite(HLCF::IfOp op,
                                PatternRewriter &rewriter) const override {
    if (op->getNumResults() != 1)
      return failure();
    HLCF::YieldOp thenYield = yieldOf(op.getThenRegion());
    HLCF::YieldOp elseYield = yieldOf(op.getElseRegion());
    if (!thenYield || !elseYield ||
        !canSelect(op.getCond(), op->getResult(0).getType()))
      return failure();
    Operation *thenOp, *elseOp;
    Value thenValue = branchValue(op.getThenRegion(), thenYield, thenOp);
    Value elseValue = branchValue(op.getElseRegion(), elseYield, elseOp);
    if (!thenValue || !elseValue)
      return failure();
    if (thenOp)
      rewriter.moveOpBefore(thenOp, op);
    if (elseOp)
      rewriter.moveOpBefore(elseOp, op);
    rewriter.replaceOpWithNewOp<SelectOp>(op, op.getCond(), thenValue,
                                          elseValue);
    return success();
  }
};

struct IfYieldSelect : NamedPattern<HLCF::IfOp> {
  explicit IfYieldSelect(MLIRContext *context)
      : NamedPattern(context, "IfYieldSelect") {}

  LogicalResult matchAndRewrite(HLCF::IfOp op,
                                PatternRewriter &rewriter) const override {
    HLCF::YieldOp thenYield = yieldOf(op.getThenRegion());
    HLCF::YieldOp elseYield = yieldOf(op.getElseRegion());
    if (!thenYield && !elseYield)
      return failure();
    // A yield sees the values of its own block and those defined around
    // the conditional, which dominate the conditional as they dominate the
    // yield: a value is available outside unless the conditional defines
    // it. Asking dominance instead walks up from the conditional and
    // renumbers the block of the value, at every conditional of a deep nest.
    auto availableOutside = [&](Value value) {
      Operation *definition = value.getDefiningOp();
      return !definition || definition->getParentOp() != op.getOperation();
    };
    bool handled = false;
    // A result nothing uses is left alone: handling it again and again
    // would keep the driver busy until its iteration limit.
    for (unsigned i = 0, e = op->getNumResults(); i != e; ++i) {
      Value result = op->getResult(i);
      if (result.use_empty())
        continue;
      if (thenYield && elseYield) {
        if (i >= thenYield->getNumOperands() ||
            i >= elseYield->getNumOperands())
          break;
        Value thenValue = thenYield->getOperand(i);
        Value elseValue = elseYield->getOperand(i);
        if (!availableOutside(thenValue) || !availableOutside(elseValue) ||
            !canSelect(op.getCond(), result.getType()))
          continue;
        rewriter.setInsertionPoint(op);
        Value select = SelectOp::create(rewriter, op.getLoc(), op.getCond(),
                                        thenValue, elseValue);
        rewriter.replaceAllUsesWith(result, select);
        handled = true;
        continue;
      }
      HLCF::YieldOp yield = thenYield ? thenYield : elseYield;
      if (i >= yield->getNumOperands())
        break;
      Value value = yield->getOperand(i);
      if (!availableOutside(value))
        continue;
      rewriter.replaceAllUsesWith(result, value);
      handled = true;
    }
    return success(handled);
  }
};

/// The comparison of `index` values that `pred` is on SIMD values of
/// `dtype` (index signed, uindex unsigned).
IndexPredicate indexPredicate(CmpPredicate pred, BROXDType dtype) {
  bool isSigned = dtype.isIndex();
  switch (pred) {
  case CmpPredicate::eq:
    return IndexPredicate::EQ;
  case CmpPredicate::ne:
    return IndexPredicate::NE;
  case CmpPredicate::lt:
    return isSigned ? IndexPredicate::SLT : IndexPredicate::ULT;
  case CmpPredicate::gt:
    return isSigned ? IndexPredicate::SGT : IndexPredicate::UGT;
  case CmpPredicate::le:
    return isSigned ? IndexPredicate::SLE : IndexPredicate::ULE;
  case CmpPredicate::ge:
    return isSigned ? IndexPredicate::SGE : IndexPredicate::UGE;
  }
  llvm::report_fatal_error("invalid cmp predicate");
}

IndexPredicate invertPredicate(IndexPredicate pred) {
  switch (pred) {
  case IndexPredicate::EQ:
    return IndexPredicate::NE;
  case IndexPredicate::NE:
    return IndexPredicate::EQ;
  case IndexPredicate::SLT:
    return IndexPredicate::SGE;
  case IndexPredicate::SLE:
    return IndexPredicate::SGT;
  case IndexPredicate::SGT:
    return IndexPredicate::SLE;
  case IndexPredicate::SGE:
    return IndexPredicate::SLT;
  case IndexPredicate::ULT:
    return IndexPredicate::UGE;
  case IndexPredicate::ULE:
    return IndexPredicate::UGT;
  case IndexPredicate::UGT:
    return IndexPredicate::ULE;
  case IndexPredicate::UGE:
    return IndexPredicate::ULT;
  }
  llvm::report_fatal_error("invalid cmp predicate");
}

/// Whether the cast reads a one-lane bool into `i1`, the result type of
/// `index.cmp`.
bool isBoolToI1(CastToBuiltinOp cast) {
  std::optional<BROXDType> dtype = singleLaneDType(cast.getInput().getType());
  return dtype && dtype->isBool() && cast.getType().isInteger(1);
}

struct IndexifyComparison : NamedPattern<CastToBuiltinOp> {
  explicit IndexifyComparison(MLIRContext *context)
      : NamedPattern(context, "IndexifyComparison") {}

  LogicalResult matchAndRewrite(CastToBuiltinOp op,
                                PatternRewriter &rewriter) const override {
    if (!isBoolToI1(op))
      return rewriter.notifyMatchFailure(op, "not bool dtype");
    auto cmp = op.getInput().getDefiningOp<CmpOp>();
    if (!cmp || !cmp->hasOneUse())
      return rewriter.notifyMatchFailure(op,
                                         "input isn't single-use comparison");
    auto from = cmp.getLhs().getDefiningOp<CastFromBuiltinOp>();
    if (!from || !from->hasOneUse())
      return rewriter.notifyMatchFailure(op, "LHS isn't single-use cast");
    std::optional<BROXDType> dtype = singleLaneDType(from.getType());
    if (!dtype || !(dtype->isIndex() || dtype->isUIndex()) ||
        !from.getInput().getType().isIndex())
      return rewriter.notifyMatchFailure(op, "LHS isn't index or uindex dtype");
    SIMDAttr constant;
    if (!matchPattern(cmp.getRhs(), m_Constant(&constant)) ||
        constant.getValues().empty())
      return rewriter.notifyMatchFailure(op, "RHS isn't constant");
    Value bound = index::ConstantOp::create(
        rewriter, op.getLoc(), constant.getValues().front().getIndexVal());
    rewriter.replaceOpWithNewOp<index::CmpOp>(
        op, indexPredicate(cmp.getPred(), *dtype), from.getInput(), bound);
    rewriter.eraseOp(cmp);
    rewriter.eraseOp(from);
    return success();
  }
};

struct InvertComparison : NamedPattern<CastToBuiltinOp> {
  explicit InvertComparison(MLIRContext *context)
      : NamedPattern(context, "InvertComparison") {}

  LogicalResult matchAndRewrite(CastToBuiltinOp op,
                                PatternRewriter &rewriter) const override {
    if (!isBoolToI1(op))
      return rewriter.notifyMatchFailure(op, "not bool dtype");
    auto xorOp = op.getInput().getDefiningOp<SIMDXOrOp>();
    if (!xorOp)
      return rewriter.notifyMatchFailure(op, "parent isn't xor");
    SIMDAttr constant;
    if (!matchPattern(xorOp.getRhs(), m_Constant(&constant)) ||
        constant.getValues().empty() ||
        !constant.getValues().front().getBoolVal())
      return rewriter.notifyMatchFailure(op, "not xor with true");
    auto from = xorOp.getLhs().getDefiningOp<CastFromBuiltinOp>();
    if (!from)
      return rewriter.notifyMatchFailure(op, "lhs parent isn't cast");
    auto cmp = from.getInput().getDefiningOp<index::CmpOp>();
    if (!cmp)
      return rewriter.notifyMatchFailure(op, "parent isn't cmp");
    rewriter.replaceOpWithNewOp<index::CmpOp>(
        op, invertPredicate(cmp.getPred()), cmp.getLhs(), cmp.getRhs());
    return success();
  }
};

bool isZero(Value value) {
  APInt constant;
  return matchPattern(value, m_ConstantInt(&constant)) && constant.isZero();
}

struct SimplifyCompareSelect : NamedPattern<index::CmpOp> {
  explicit SimplifyCompareSelect(MLIRContext *context)
      : NamedPattern(context, "SimplifyCompareSelect") {}

  LogicalResult matchAndRewrite(index::CmpOp op,
                                PatternRewriter &rewriter) const override {
    if (op.getPred() != IndexPredicate::SGT)
      return rewriter.notifyMatchFailure(op, "predicate is not `sgt`");
    if (!isZero(op.getRhs()))
      return rewriter.notifyMatchFailure(op, "RHS is not zero");
    auto select = op.getLhs().getDefiningOp<SelectOp>();
    if (!select)
      return rewriter.notifyMatchFailure(op, "LHS is not a select");
    // The condition is a scalar bool; the comparison reaches it through
    // the cast that bridges `i1` into SIMD.
    Value condition = select.getCondition();
    if (auto from = condition.getDefiningOp<CastFromBuiltinOp>())
      condition = from.getInput();
    auto inner = condition.getDefiningOp<index::CmpOp>();
    if (!inner)
      return rewriter.notifyMatchFailure(
          op, "select condition is not a comparison.");
    Value t = select.getTrueValue();
    Value z = select.getFalseValue();
    if (!isZero(z))
      return rewriter.notifyMatchFailure(op,
                                         "Select's false value is not zero");
    // Only the direct forms say that t is positive: `x - i` forms would
    // need the subtraction not to wrap, which index arithmetic does not
    // promise.
    switch (inner.getPred()) {
    case IndexPredicate::SLT:
      if (inner.getLhs() != z || inner.getRhs() != t)
        return rewriter.notifyMatchFailure(
            op, "select condition is not `slt(0, t)`");
      break;
    case IndexPredicate::SGT:
      if (inner.getLhs() != t || inner.getRhs() != z)
        return rewriter.notifyMatchFailure(
            op, "select condition is not `sgt(t, 0)`");
      break;
    default:
      return rewriter.notifyMatchFailure(
          op, "select condition is not `slt` or `sgt` comparison");
    }
    Attribute outerZero, selectZero;
    if (!matchPattern(op.getRhs(), m_Constant(&outerZero)) ||
        !matchPattern(z, m_Constant(&selectZero)) || outerZero != selectZero)
      return rewriter.notifyMatchFailure(op, "select false value is not zero");
    rewriter.replaceOp(op, inner.getResult());
    return success();
  }
};

/// `a - b` compared with zero for equality is `a` compared with `b`. The
/// orderings do not carry over: the subtraction wraps, so `0 < a - b` and
/// `b < a` differ once it does (`a` the least value and `b` one, say).
struct CompareDifferenceWithZero : NamedPattern<index::CmpOp> {
  explicit CompareDifferenceWithZero(MLIRContext *context)
      : NamedPattern(context, "CompareDifferenceWithZero") {}

  LogicalResult matchAndRewrite(index::CmpOp op,
                                PatternRewriter &rewriter) const override {
    if (op.getPred() != IndexPredicate::EQ &&
        op.getPred() != IndexPredicate::NE)
      return rewriter.notifyMatchFailure(op, "predicate is an ordering");
    Value difference;
    if (isZero(op.getRhs()))
      difference = op.getLhs();
    else if (isZero(op.getLhs()))
      difference = op.getRhs();
    else
      return rewriter.notifyMatchFailure(op, "no operand is zero");
    auto sub = difference.getDefiningOp<index::SubOp>();
    if (!sub)
      return rewriter.notifyMatchFailure(op, "other operand is no difference");
    rewriter.replaceOpWithNewOp<index::CmpOp>(op, op.getPred(), sub.getLhs(),
                                              sub.getRhs());
    return success();
  }
};

/// A use of an if's condition inside one of its branches: 0 the then
/// branch, 1 the else branch.
struct BranchUse {
  OpOperand *use;
  unsigned branch;
};

/// The uses of `condition` inside `op`'s branches, each with its branch.
/// Two searches go in step: a walk of the branches, which meets the uses at
/// the operations that hold them, and a walk of the condition's use list.
/// When the branches end first, what the walk met is the answer: a
/// condition many conditionals test (one value's remainder, taken on line
/// after line, again inside their branches) costs each of them the size of
/// its branches, not every use of the condition. When the uses end first,
/// each is placed by walking up from it, so a deep nest testing a condition
/// of few uses costs no more than those uses.
llvm::SmallVector<BranchUse> usesInBranches(HLCF::IfOp op, Value condition,
                                            uint64_t &examined) {
  llvm::SmallVector<BranchUse> found;
  Value::use_iterator use = condition.use_begin(), end = condition.use_end();
  bool usesEnded = false;
  for (auto [branch, region] : llvm::enumerate(op->getRegions())) {
    WalkResult walked = region.walk([&](Operation *nested) {
      ++examined;
      for (OpOperand &operand : nested->getOpOperands())
        if (operand.get() == condition)
          found.push_back({&operand, static_cast<unsigned>(branch)});
      if (++use == end)
        return WalkResult::interrupt();
      return WalkResult::advance();
    });
    if (walked.wasInterrupted()) {
      usesEnded = true;
      break;
    }
  }
  if (!usesEnded) {
    // The use list holds the latest use first: taken in that order, uses
    // made in the order of the code are rewritten, and the constants made,
    // in the order the list gives.
    std::reverse(found.begin(), found.end());
    return found;
  }

  found.clear();
  Region *regions[2] = {&op.getThenRegion(), &op.getElseRegion()};
  // Every use lies below the region of the condition's definition, and
  // the conditional too: a use's walk up ends there, or at the region of
  // the conditional, rather than at the top of a deep nest.
  Region *outer = op->getParentRegion();
  Region *defining = condition.getParentRegion();
  auto branchOf = [&](Operation *user) -> std::optional<unsigned> {
    for (Region *region = user->getParentRegion(); region;
         region = region->getParentRegion()) {
      if (region == regions[0])
        return 0;
      if (region == regions[1])
        return 1;
      if (region == outer || region == defining)
        return std::nullopt;
    }
    return std::nullopt;
  };
  for (OpOperand &operand : condition.getUses()) {
    ++examined;
    if (std::optional<unsigned> branch = branchOf(operand.getOwner()))
      found.push_back({&operand, *branch});
  }
  return found;
}

struct ConditionPropagation : NamedPattern<HLCF::IfOp> {
  explicit ConditionPropagation(MLIRContext *context)
      : NamedPattern(context, "ConditionPropagation", /*benefit=*/9) {}

  LogicalResult matchAndRewrite(HLCF::IfOp op,
                                PatternRewriter &rewriter) const override {
    Value condition = op.getCond();
    // The constants are scalar bools: a condition of another spelling
    // keeps its uses, which may need that spelling.
    if (condition.getType() !=
        SIMDType::getScalarBoolType(rewriter.getContext()))
      return failure();
    // What a try examines, for tests of its growth: operations walked and
    // uses followed.
    uint64_t examined = 0;
    llvm::scope_exit report([&] {
      if (isDebugOutputEnabled(kDebugType))
        llvm::dbgs() << kDebugType << ": condition propagation examined "
                     << examined << "\n";
    });
    llvm::SmallVector<BranchUse> uses = usesInBranches(op, condition, examined);
    if (uses.empty())
      return failure();
    Value known[2];
    for (auto [use, branch] : uses) {
      if (!known[branch]) {
        rewriter.setInsertionPoint(op);
        known[branch] = ParamConstantOp::create(
            rewriter, op.getLoc(),
            SIMDAttr::getScalarBool(rewriter.getContext(), branch == 0));
      }
      rewriter.modifyOpInPlace(use->getOwner(),
                               [&] { use->set(known[branch]); });
    }
    return success();
  }
};

/// `(x op c1) op c2` becomes `x op (c1 op c2)` for an associative and
/// commutative index operation whose constants fold, when nothing but the
/// outer op uses `x op c1`. The index dialect's own pattern does it for any
/// inner op; the rewrite then saves nothing, as the inner op stays, and on a
/// chain whose every link has another use (a variable updated on line after
/// line, each value stored) the links are visited from the last, so that
/// every link is rewritten again each time the chain's start changes: a
/// number of rewrites that grows as the square of the chain.
template <typename Op> struct ReassociateConstants : NamedPattern<Op> {
  explicit ReassociateConstants(MLIRContext *context)
      : NamedPattern<Op>(context, "ReassociateConstants") {}

  LogicalResult matchAndRewrite(Op op,
                                PatternRewriter &rewriter) const override {
    // The inner op is looked for first: it is the cheaper test, as matching
    // a constant folds the op that defines it.
    auto lhs = op.getLhs().template getDefiningOp<Op>();
    if (!lhs || !lhs->hasOneUse())
      return rewriter.notifyMatchFailure(op, "no inner op of its own");
    Attribute outer, inner;
    if (!matchPattern(op.getRhs(), m_Constant(&outer)))
      return rewriter.notifyMatchFailure(op, "right operand is no constant");
    if (!matchPattern(lhs.getRhs(), m_Constant(&inner)))
      return rewriter.notifyMatchFailure(op, "inner op has no constant");
    // Folded on a detached op, so that nothing is built unless it folds.
    OpBuilder detached(op->getContext());
    Operation *combined =
        Op::create(detached, op.getLoc(), op.getRhs(), lhs.getRhs());
    SmallVector<OpFoldResult, 1> folded;
    LogicalResult fold = combined->fold({outer, inner}, folded);
    combined->erase();
    Attribute value = succeeded(fold) && folded.size() == 1
                          ? llvm::dyn_cast<Attribute>(folded.front())
                          : Attribute();
    if (!value)
      return rewriter.notifyMatchFailure(op, "constants do not fold");
    Operation *constant = op->getDialect()->materializeConstant(
        rewriter, value, op.getType(), op.getLoc());
    if (!constant)
      return rewriter.notifyMatchFailure(op, "no constant for the fold");
    rewriter.replaceOpWithNewOp<Op>(op, lhs.getLhs(), constant->getResult(0));
    return success();
  }
};

/// `select(c, x + y, x)` becomes `x + select(c, y, 0)`, and so for `x - y`
/// and for the offset on the false side: the form LLVM's instruction
/// combiner keeps. A select whose condition speaks of the arm it may pass
/// through unchanged (the floor remainder's `r != 0 and (r ^ b) < 0`
/// choosing `r + b` or `r`) makes LLVM's known-bits query prove that arm
/// defined, a walk up the whole dominator tree; in a long body of such
/// lines that costs the square of the body. With the offset selected the
/// arms are the offset and zero, which need no such proof.
struct OffsetOfSelect : NamedPattern<SelectOp> {
  explicit OffsetOfSelect(MLIRContext *context)
      : NamedPattern(context, "OffsetOfSelect") {}

  /// The offset `arm` adds to or takes from `base`, with whether it takes,
  /// when `arm` is such an op of no other use.
  static std::optional<std::pair<Value, bool>> offsetFrom(Value arm,
                                                          Value base) {
    Operation *op = arm.getDefiningOp();
    if (!op || !op->hasOneUse())
      return std::nullopt;
    if (auto add = llvm::dyn_cast<index::AddOp>(op)) {
      if (add.getLhs() == base)
        return std::make_pair(add.getRhs(), false);
      if (add.getRhs() == base)
        return std::make_pair(add.getLhs(), false);
    }
    if (auto sub = llvm::dyn_cast<index::SubOp>(op))
      if (sub.getLhs() == base)
        return std::make_pair(sub.getRhs(), true);
    return std::nullopt;
  }

  LogicalResult matchAndRewrite(SelectOp op,
                                PatternRewriter &rewriter) const override {
    if (!op.getType().isIndex())
      return rewriter.notifyMatchFailure(op, "not a select of index values");
    bool onTrue = true;
    Value base = op.getFalseValue();
    std::optional<std::pair<Value, bool>> offset =
        offsetFrom(op.getTrueValue(), base);
    if (!offset) {
      onTrue = false;
      base = op.getTrueValue();
      offset = offsetFrom(op.getFalseValue(), base);
    }
    if (!offset)
      return rewriter.notifyMatchFailure(op, "no arm offsets the other");
    Operation *arm =
        (onTrue ? op.getTrueValue() : op.getFalseValue()).getDefiningOp();
    Location loc = op.getLoc();
    Value zero = index::ConstantOp::create(rewriter, loc, 0);
    Value chosen = SelectOp::create(rewriter, loc, op.getCondition(),
                                    onTrue ? offset->first : zero,
                                    onTrue ? zero : offset->first);
    if (offset->second)
      rewriter.replaceOpWithNewOp<index::SubOp>(op, base, chosen);
    else
      rewriter.replaceOpWithNewOp<index::AddOp>(op, base, chosen);
    rewriter.eraseOp(arm);
    return success();
  }
};

/// A store of a struct built in place, of more fields than LLVM handles
/// well as one value, stores each field through its own address. LLVM's
/// instruction selection copies every field of an aggregate at each step
/// that builds it, so that a struct of n fields (the pack of a `print` of n
/// values) costs it n * n.
struct StoreWideStructByFields : NamedPattern<StoreOp> {
  /// The most fields a struct stored at once may have.
  static constexpr unsigned kMaxFields = 32;

  explicit StoreWideStructByFields(MLIRContext *context)
      : NamedPattern(context, "StoreWideStructByFields") {}

  LogicalResult matchAndRewrite(StoreOp store,
                                PatternRewriter &rewriter) const override {
    auto create = store.getValue().getDefiningOp<StructCreateOp>();
    if (!create || create->getNumOperands() <= kMaxFields ||
        !create->hasOneUse())
      return rewriter.notifyMatchFailure(store, "no wide struct built here");
    auto plain = [](Attribute flag) {
      auto value = llvm::dyn_cast_if_present<BoolAttr>(flag);
      return value && !value.getValue();
    };
    if (!plain(store.getIsVolatileAttr()) ||
        !plain(store.getIsNonTemporalAttr()) || store.getAlignmentAttr() ||
        store.getOrdering() != AtomicOrdering::not_atomic)
      return rewriter.notifyMatchFailure(store, "not a plain store");
    Value pointer = store.getPtr();
    for (auto [index, field] : llvm::enumerate(create.getOperands())) {
      PointerType address =
          StructGEPOp::getFieldPointerType(pointer.getType(), index);
      if (!address || address.getElementType() != field.getType())
        return rewriter.notifyMatchFailure(store, "a field has no address");
    }
    Location loc = store.getLoc();
    for (auto [index, field] : llvm::enumerate(create.getOperands())) {
      Value address = StructGEPOp::create(rewriter, loc, pointer, index);
      StoreOp::create(rewriter, loc, field, address, std::nullopt,
                      /*isVolatile=*/false, /*isNonTemporal=*/false,
                      AtomicOrdering::not_atomic, StringAttr());
    }
    rewriter.eraseOp(store);
    rewriter.eraseOp(create);
    return success();
  }
};

/// The associative and commutative index operations, whose own pattern
/// ReassociateConstants replaces.
template <typename... Ops> struct IndexChainOps {
  static bool contains(mlir::TypeID id) {
    return ((id == mlir::TypeID::get<Ops>()) || ...);
  }
  static void addPatterns(RewritePatternSet &patterns) {
    patterns.add<ReassociateConstants<Ops>...>(patterns.getContext());
  }
};
using AssociativeIndexOps =
    IndexChainOps<index::AddOp, index::MulOp, index::MaxSOp, index::MaxUOp,
                  index::MinSOp, index::MinUOp, index::AndOp, index::OrOp,
                  index::XOrOp>;

struct CanonicalizerPass : Q::BROX::impl::CanonicalizerBase<CanonicalizerPass> {
  LogicalResult initialize(MLIRContext *context) override {
    RewritePatternSet set(context);
    for (Dialect *dialect : context->getLoadedDialects())
      dialect->getCanonicalizationPatterns(set);
    for (RegisteredOperationName name : context->getRegisteredOperations()) {
      // index.cmp's own pattern compares the operands of a difference in
      // place of the difference with zero, as if the subtraction could not
      // wrap; CompareDifferenceWithZero keeps what of it holds.
      if (name.getTypeID() == mlir::TypeID::get<index::CmpOp>() ||
          AssociativeIndexOps::contains(name.getTypeID()))
        continue;
      name.getCanonicalizationPatterns(set, context);
    }
    populateCanonicalizerPatterns(set);
    patterns = FrozenRewritePatternSet(std::move(set));
    return success();
  }

  void runOnOperation() override {
    for (Region &region : getOperation()->getRegions()) {
      GreedyRewriteConfig config;
      config.setUseTopDownTraversal(false)
          .setRegionSimplificationLevel(GreedySimplifyRegionLevel::Disabled)
          .setMaxIterations(10)
          .setMaxNumRewrites(GreedyRewriteConfig::kNoLimit)
          .setScope(&region)
          .setStrictness(GreedyRewriteStrictness::AnyOp)
          .enableFolding(true)
          .enableConstantCSE(true);
      Q::HLCF::hoistUnconditionalExits(region);
      (void)applyPatternsToDeepRegion(region, patterns, config);
    }
  }

  FrozenRewritePatternSet patterns;
};

} // namespace

void Q::BROX::populateCanonicalizerPatterns(RewritePatternSet &patterns) {
  patterns
      .add<EmptyIfToSelect, IfToSelect, IfYieldSelect, IndexifyComparison,
           InvertComparison, SimplifyCompareSelect, CompareDifferenceWithZero,
           ConditionPropagation, StoreWideStructByFields, OffsetOfSelect>(
          patterns.getContext());
  AssociativeIndexOps::addPatterns(patterns);
}

std::unique_ptr<Pass> Q::BROX::createCanonicalizer() {
  return std::make_unique<CanonicalizerPass>();
}
