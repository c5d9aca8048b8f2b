//===- RegionRewriteDriver.cpp - Greedy rewriting of deep regions ---------===//
//
// A round of MLIR's region driver walks the region in post-order. Each
// constant goes to the round's folder, which may hoist it or replace it by an
// equal one already seen; every other operation, and every constant that
// stays, is added with its ancestors below the region. Then the round erases
// unreachable blocks and processes the worklist; the rounds go on while one
// changes anything. The notifications of the folder and of the block erasure
// reach the driver and add to the worklist as well.
//
// Here a listener plays the driver's part while the worklist is filled, and
// a driver of our own processes it (see RoundDriver). While the worklist is
// filled nothing leaves it but erased operations, whose nested operations are
// erased before them, so an operation on it has all its ancestors on it: the
// walk up from an operation stops at the first ancestor already there, and
// each step up is paid for by the operation it adds. The folder walks up
// from each constant to the region it keeps constants in; a constant is
// moved there first, to the place the folder would give it, found once per
// region, so that the folder's walk stops where it starts. While the round
// driver runs, patterns may keep what they learnt of the control structure
// from one try to the next (Q::RewriteFacts); every change of it the driver
// is told of ends what they kept.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/RegionRewriteDriver.h"
#include "BROX/TransformUtils/Walkers.h"
#include "IR/Support/RewriteFacts.h"

#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/Region.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Rewrite/PatternApplicator.h"
#include "mlir/Transforms/FoldUtils.h"
#include "mlir/Transforms/RegionUtils.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"

#include <cassert>
#include <vector>

using namespace mlir;

namespace {

/// Calls `each` with the defining operation of every operand of `op`, about
/// to be erased, that then has at most one other user: MLIR's driver tries
/// those again, as they may have become dead or foldable.
void forEachLoneOperandDefinition(Operation *op,
                                  llvm::function_ref<void(Operation *)> each) {
  for (Value operand : op->getOperands()) {
    if (!operand)
      continue;
    Operation *definition = operand.getDefiningOp();
    if (!definition)
      continue;
    Operation *otherUser = nullptr;
    bool moreUsers = false;
    for (Operation *user : operand.getUsers()) {
      if (user == op || user == otherUser)
        continue;
      if (!otherUser) {
        otherUser = user;
        continue;
      }
      moreUsers = true;
      break;
    }
    if (!moreUsers)
      each(definition);
  }
}

/// The worklist of one round while it is filled, with the driver's answers
/// to the notifications of the rewrites that fill it.
class RoundWorklist final : public RewriterBase::Listener {
public:
  RoundWorklist(Region &scope, RewriterBase::Listener *forward)
      : scope(scope), forward(forward) {}

  /// Adds `op` and then each of its ancestors below the scope, as the driver
  /// does; nothing when `op` lies outside the scope.
  void addWithAncestors(Operation *op) {
    llvm::SmallVector<Operation *, 8> added;
    for (Operation *at = op;;) {
      if (positions.contains(at))
        break;
      added.push_back(at);
      Region *region = at->getParentRegion();
      if (region == &scope)
        break;
      if (!region || !(at = region->getParentOp()))
        return;
    }
    for (Operation *each : added) {
      positions.try_emplace(each, order.size());
      order.push_back(each);
    }
  }

  /// The operations in the order they were added, without those erased.
  llvm::SmallVector<Operation *> takeOperations() {
    llvm::SmallVector<Operation *> operations;
    operations.reserve(positions.size());
    for (Operation *op : order)
      if (op)
        operations.push_back(op);
    return operations;
  }

private:
  void remove(Operation *op) {
    auto it = positions.find(op);
    if (it == positions.end())
      return;
    order[it->second] = nullptr;
    positions.erase(it);
  }

  /// The definitions of the operands of an erased `op` that then have at
  /// most one other user, as the driver adds them.
  void addOperandDefinitions(Operation *op) {
    forEachLoneOperandDefinition(
        op, [&](Operation *definition) { addWithAncestors(definition); });
  }

  void notifyOperationInserted(Operation *op,
                               OpBuilder::InsertPoint previous) override {
    if (forward)
      forward->notifyOperationInserted(op, previous);
    addWithAncestors(op);
  }

  void notifyOperationModified(Operation *op) override {
    if (forward)
      forward->notifyOperationModified(op);
    addWithAncestors(op);
  }

  void notifyOperationReplaced(Operation *op, ValueRange replacement) override {
    if (forward)
      forward->notifyOperationReplaced(op, replacement);
  }

  void notifyOperationErased(Operation *op) override {
    if (forward)
      forward->notifyOperationErased(op);
    addOperandDefinitions(op);
    remove(op);
  }

  void notifyBlockInserted(Block *block, Region *previous,
                           Region::iterator previousIt) override {
    if (forward)
      forward->notifyBlockInserted(block, previous, previousIt);
  }

  void notifyBlockErased(Block *block) override {
    if (forward)
      forward->notifyBlockErased(block);
  }

  void
  notifyMatchFailure(Location loc,
                     function_ref<void(Diagnostic &)> reasonCallback) override {
    if (forward)
      forward->notifyMatchFailure(loc, reasonCallback);
  }

  Region &scope;
  RewriterBase::Listener *forward;
  /// The worklist in the order of addition; erased entries are null.
  std::vector<Operation *> order;
  llvm::DenseMap<Operation *, unsigned> positions;
};

/// The region whose entry block the folder puts the constants of a block
/// in: the first one up that is isolated from above, belongs to a top-level
/// operation or is one its dialect materializes constants into, as the
/// folder chooses it. Each region's answer is kept, so the walk up from a
/// block stops at the first region already known.
class InsertionRegions {
public:
  explicit InsertionRegions(MLIRContext *context) : interfaces(context) {}

  Region *lookup(Block *block) {
    return regions.lookup(
        block->getParent(), [&](Region *region) -> std::optional<Region *> {
          Operation *owner = region->getParentOp();
          if (owner->mightHaveTrait<OpTrait::IsIsolatedFromAbove>() ||
              !owner->getBlock())
            return region;
          if (const DialectFoldInterface *interface =
                  interfaces.getInterfaceFor(owner);
              interface && interface->shouldMaterializeInto(region))
            return region;
          return std::nullopt;
        });
  }

private:
  DialectInterfaceCollection<DialectFoldInterface> interfaces;
  Q::UpwardRegionAnswers<Region *> regions;
};

/// Rewrites a round's worklist as MLIR's driver does, with one difference:
/// MLIR's driver puts every ancestor of a changed operation back on the
/// worklist at once, so that it walks up the whole nest at each change and
/// tries each ancestor again before anything else; in a nest as deep as the
/// function is long that costs the square of its length. Here the ancestors
/// go to a set of their own, which holds the ancestors below the scope of
/// each operation it holds, so the walk up stops at the first one already
/// there. When the worklist runs dry the set goes back on it, the innermost
/// tried first, so that a change seen by an inner operation reaches the
/// outer ones in the same pass; every ancestor of a change is still tried
/// after it within the round.
class RoundDriver final : public RewriterBase::Listener {
public:
  RoundDriver(Region &scope, PatternApplicator &matcher,
              const GreedyRewriteConfig &config)
      : scope(scope), matcher(matcher), config(config),
        rewriter(scope.getContext()) {
    rewriter.setListener(this);
  }

  /// Tries `operations`, the last first, and what the rewrites add; true
  /// when anything changed.
  bool run(llvm::ArrayRef<Operation *> operations) {
    Q::RewriteFacts::Scope scope(facts);
    for (Operation *op : operations)
      push(op);
    bool changed = false;
    for (;;) {
      while (Operation *op = pop())
        changed |= visit(op);
      if (ancestorPositions.empty())
        return changed;
      requeueAncestors();
    }
  }

private:
  /// Erases a dead `op`, folds it or applies the first pattern that matches,
  /// as MLIR's driver does; whether anything changed.
  bool visit(Operation *op) {
    if (isOpTriviallyDead(op)) {
      rewriter.eraseOp(op);
      return true;
    }
    // A constant folds to itself, and would be made again for ever.
    if (config.isFoldingEnabled() && !op->hasTrait<OpTrait::ConstantLike>()) {
      llvm::SmallVector<OpFoldResult> folded;
      if (succeeded(op->fold(folded))) {
        if (folded.empty()) {
          notifyOperationModified(op);
          return true;
        }
        if (replaceByFolded(op, folded))
          return true;
      }
    }
    return succeeded(matcher.matchAndRewrite(op, rewriter));
  }

  /// Replaces `op` by its folded results, constants made for attributes;
  /// false, with the constants made erased, when one cannot be made.
  bool replaceByFolded(Operation *op, llvm::ArrayRef<OpFoldResult> folded) {
    OpBuilder::InsertionGuard guard(rewriter);
    rewriter.setInsertionPoint(op);
    llvm::SmallVector<Value> replacements;
    for (auto [result, type] : llvm::zip_equal(folded, op->getResultTypes())) {
      if (auto value = llvm::dyn_cast<Value>(result)) {
        replacements.push_back(value);
        continue;
      }
      Operation *constant = op->getDialect()->materializeConstant(
          rewriter, llvm::cast<Attribute>(result), type, op->getLoc());
      if (!constant) {
        llvm::SmallPtrSet<Operation *, 4> made;
        for (Value replacement : replacements)
          made.insert(replacement.getDefiningOp());
        for (Operation *each : made)
          rewriter.eraseOp(each);
        return false;
      }
      replacements.push_back(constant->getResult(0));
    }
    rewriter.replaceOp(op, replacements);
    return true;
  }

  void push(Operation *op) {
    if (positions.try_emplace(op, list.size()).second)
      list.push_back(op);
  }

  Operation *pop() {
    while (!list.empty()) {
      Operation *op = list.pop_back_val();
      if (!op)
        continue;
      positions.erase(op);
      return op;
    }
    return nullptr;
  }

  /// Puts `op` on the worklist and its ancestors below the scope in the set;
  /// nothing when `op` lies outside the scope.
  void add(Operation *op) {
    llvm::SmallVector<Operation *, 8> walked;
    for (Operation *at = op;;) {
      Region *region = at->getParentRegion();
      if (region == &scope)
        break;
      if (!region || !(at = region->getParentOp()))
        return;
      if (ancestorPositions.contains(at))
        break;
      walked.push_back(at);
    }
    push(op);
    for (Operation *each : walked)
      addAncestor(each);
  }

  void addAncestor(Operation *op) {
    if (ancestorPositions.try_emplace(op, ancestors.size()).second)
      ancestors.push_back(op);
  }

  /// Moves the set of ancestors onto the worklist, so that an operation is
  /// taken before any operation around it.
  void requeueAncestors() {
    // The depth below the scope, from the depth of the parent: every
    // ancestor of an operation of the set is in it.
    llvm::DenseMap<Operation *, unsigned> depths;
    llvm::SmallVector<Operation *, 8> unknown;
    for (Operation *op : ancestors) {
      if (!op)
        continue;
      unsigned depth = 0;
      for (Operation *at = op;;) {
        if (auto known = depths.find(at); known != depths.end()) {
          depth = known->second + 1;
          break;
        }
        unknown.push_back(at);
        Region *region = at->getParentRegion();
        if (region == &scope || !region || !(at = region->getParentOp()))
          break;
      }
      while (!unknown.empty())
        depths[unknown.pop_back_val()] = depth++;
    }
    // The worklist is taken from its end: the deepest go last, and those of
    // one depth in the order they came.
    llvm::SmallVector<std::pair<unsigned, unsigned>> order;
    for (auto [index, op] : llvm::enumerate(ancestors))
      if (op)
        order.push_back({depths.lookup(op), static_cast<unsigned>(index)});
    llvm::sort(order);
    llvm::SmallVector<Operation *> taken = std::move(ancestors);
    ancestors.clear();
    ancestorPositions.clear();
    for (auto [depth, index] : order)
      push(taken[index]);
  }

  void remove(Operation *op) {
    if (auto it = positions.find(op); it != positions.end()) {
      list[it->second] = nullptr;
      positions.erase(it);
    }
    if (auto it = ancestorPositions.find(op); it != ancestorPositions.end()) {
      ancestors[it->second] = nullptr;
      ancestorPositions.erase(it);
    }
  }

  /// The definitions of the operands of an erased `op` that then have at
  /// most one other user, as MLIR's driver adds them.
  void addOperandDefinitions(Operation *op) {
    forEachLoneOperandDefinition(
        op, [&](Operation *definition) { add(definition); });
  }

  RewriterBase::Listener *forward() const { return config.getListener(); }

  void notifyOperationInserted(Operation *op,
                               OpBuilder::InsertPoint previous) override {
    facts.changed();
    if (forward())
      forward()->notifyOperationInserted(op, previous);
    add(op);
  }

  void notifyOperationModified(Operation *op) override {
    // The facts rest on the control structure alone: a change of a plain
    // operation's operands or attributes leaves them true.
    if (op->hasTrait<OpTrait::IsTerminator>() || op->getNumRegions() != 0)
      facts.changed();
    if (forward())
      forward()->notifyOperationModified(op);
    add(op);
  }

  void notifyOperationReplaced(Operation *op, ValueRange replacement) override {
    facts.changed();
    if (forward())
      forward()->notifyOperationReplaced(op, replacement);
  }

  void notifyOperationErased(Operation *op) override {
    facts.changed();
    if (forward())
      forward()->notifyOperationErased(op);
    addOperandDefinitions(op);
    remove(op);
  }

  void notifyBlockInserted(Block *block, Region *previous,
                           Region::iterator previousIt) override {
    facts.changed();
    if (forward())
      forward()->notifyBlockInserted(block, previous, previousIt);
    // A block moved with operations of the set inside gives them new
    // ancestors, which the set must hold too.
    if (previous && !ancestorPositions.empty())
      if (Operation *owner = block->getParentOp())
        if (block->getParent() != &scope)
          addAncestorsFrom(owner);
  }

  /// Puts `op`, when below the scope, and its ancestors in the set.
  void addAncestorsFrom(Operation *op) {
    llvm::SmallVector<Operation *, 8> walked;
    for (Operation *at = op;;) {
      if (ancestorPositions.contains(at))
        break;
      walked.push_back(at);
      Region *region = at->getParentRegion();
      if (region == &scope)
        break;
      if (!region || !(at = region->getParentOp()))
        return;
    }
    for (Operation *each : walked)
      addAncestor(each);
  }

  void notifyBlockErased(Block *block) override {
    facts.changed();
    if (forward())
      forward()->notifyBlockErased(block);
  }

  void
  notifyMatchFailure(Location loc,
                     function_ref<void(Diagnostic &)> reasonCallback) override {
    if (forward())
      forward()->notifyMatchFailure(loc, reasonCallback);
  }

  Region &scope;
  PatternApplicator &matcher;
  const GreedyRewriteConfig &config;
  PatternRewriter rewriter;
  /// The worklist, taken from its end; erased entries are null.
  llvm::SmallVector<Operation *> list;
  llvm::DenseMap<Operation *, unsigned> positions;
  /// The ancestors of changed operations, to try again once the worklist is
  /// empty; erased entries are null.
  llvm::SmallVector<Operation *> ancestors;
  llvm::DenseMap<Operation *, unsigned> ancestorPositions;
  /// What the patterns learnt since the last change.
  Q::RewriteFacts facts;
};

} // namespace

LogicalResult
Q::BROX::applyPatternsToDeepRegion(Region &region,
                                   const FrozenRewritePatternSet &patterns,
                                   GreedyRewriteConfig config) {
  assert(!config.getUseTopDownTraversal() &&
         config.getStrictness() == GreedyRewriteStrictness::AnyOp &&
         config.getRegionSimplificationLevel() ==
             GreedySimplifyRegionLevel::Disabled &&
         (!config.getScope() || config.getScope() == &region) &&
         "a configuration the deep-region driver does not follow");
  config.setScope(&region);
  MLIRContext *context = region.getContext();
  PatternApplicator matcher(patterns);
  matcher.applyDefaultCostModel();
  bool changed = false;
  for (int64_t round = 1;
       config.getMaxIterations() == GreedyRewriteConfig::kNoLimit ||
       round <= config.getMaxIterations();
       ++round) {
    RoundWorklist worklist(region, config.getListener());
    OperationFolder folder(context, &worklist);
    // Rounds erase and move blocks, so each finds the regions anew.
    InsertionRegions insertion(context);
    region.walk([&](Operation *op) {
      Attribute value;
      if (config.isConstantCSEEnabled() &&
          matchPattern(op, m_Constant(&value))) {
        // Moved as the folder moves a constant it keeps from another block:
        // to the front, without its location.
        Block *target = &insertion.lookup(op->getBlock())->front();
        if (op->getBlock() != target) {
          op->moveBefore(&target->front());
          op->setLoc(UnknownLoc::get(context));
        }
        if (!folder.insertKnownConstant(op, value))
          return;
      }
      worklist.addWithAncestors(op);
    });
    IRRewriter rewriter(context, &worklist);
    changed = succeeded(eraseUnreachableBlocks(rewriter, region));
    llvm::SmallVector<Operation *> operations = worklist.takeOperations();
    RoundDriver driver(region, matcher, config);
    changed |= driver.run(operations);
    if (!changed)
      return success();
  }
  return failure();
}
