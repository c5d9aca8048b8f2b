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
// MLIR's driver for a list of operations processes it. While the worklist is
// filled nothing leaves it but erased operations, whose nested operations are
// erased before them, so an operation on it has all its ancestors on it: the
// walk up from an operation stops at the first ancestor already there, and
// each step up is paid for by the operation it adds. The folder walks up
// from each constant to the region it keeps constants in; a constant is
// moved there first, to the place the folder would give it, found once per
// region, so that the folder's walk stops where it starts.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/RegionRewriteDriver.h"
#include "BROX/TransformUtils/Walkers.h"

#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/Region.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "mlir/Transforms/FoldUtils.h"
#include "mlir/Transforms/RegionUtils.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <cassert>
#include <vector>

using namespace mlir;

namespace {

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
        addWithAncestors(definition);
    }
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
    bool rewritten = false;
    (void)applyOpPatternsGreedily(operations, patterns, config, &rewritten);
    changed |= rewritten;
    if (!changed)
      return success();
  }
  return failure();
}
