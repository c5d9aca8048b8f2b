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
// each step up is paid for by the operation it adds.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/RegionRewriteDriver.h"

#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/Region.h"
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
    region.walk([&](Operation *op) {
      Attribute value;
      if (config.isConstantCSEEnabled() &&
          matchPattern(op, m_Constant(&value)) &&
          !folder.insertKnownConstant(op, value))
        return;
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
