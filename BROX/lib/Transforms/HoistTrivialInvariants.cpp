//===- HoistTrivialInvariants.cpp - Pure ops out of structured regions ----===//
//
// A pure operation in a region of an `hlcf.loop`, `hlcf.if` or `lit.try`
// that uses nothing the construct defines moves to the highest point where
// all its operands are available: right after the last-defined producer, or
// to the start of the innermost region whose arguments it reads. Outer
// constructs are done before inner ones, so a chain of invariant operations
// leaves a nest together. There is no cost model: everything that qualifies
// moves.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "BROX/ToolCommon/CompilationOptions.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Dominance.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/PointerUnion.h"
#include "llvm/Support/Debug.h"

#include <cstdint>

namespace Q::BROX {
#define GEN_PASS_DEF_HOISTTRIVIALINVARIANTS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// Where a hoisted operation goes: the start of a region's first block, or
/// right after an operation.
using Destination = llvm::PointerUnion<Region *, Operation *>;

bool isHoistable(Operation &op) {
  return isPure(&op) && op.getNumRegions() == 0 &&
         !op.hasTrait<OpTrait::IsTerminator>();
}

/// The order of the operations in the blocks hoisted into, kept by the pass
/// itself: a move splices, which drops the whole block's order, so asking
/// the block after every move would renumber it each time, a cost of the
/// block's length per hoisted operation. A moved operation takes a key
/// between its neighbours'. When they leave no room, the keys of the
/// smallest aligned range around them that is sparse enough are spread
/// anew: many moves to one place (all after one producer) would otherwise
/// renumber the whole block every few dozen moves.
class Positions {
public:
  /// Whether `a` comes before `b`, both in one block.
  bool isBefore(Operation *a, Operation *b) { return keyOf(a) < keyOf(b); }

  /// Gives `op`, just moved, its place in its block.
  void moved(Operation *op) {
    Block *block = op->getBlock();
    if (!numbered.contains(block))
      return;
    Operation *prev = op->getPrevNode();
    Operation *next = op->getNextNode();
    if (!prev || !next) {
      keys[op] = prev   ? keys.lookup(prev) + kStride
                 : next ? keys.lookup(next) - kStride
                        : 0;
      return;
    }
    int64_t low = keys.lookup(prev), high = keys.lookup(next);
    if (high - low < 2)
      return spreadAround(op);
    keys[op] = low + (high - low) / 2;
  }

  /// How many keys the pass gave anew: what keeping the order cost.
  uint64_t keysGiven() const { return given; }

private:
  static constexpr int64_t kStride = int64_t(1) << 32;

  /// A key as an unsigned number of the same order.
  static uint64_t biased(int64_t key) {
    return uint64_t(key) ^ (uint64_t(1) << 63);
  }
  static int64_t unbiased(uint64_t key) {
    return int64_t(key ^ (uint64_t(1) << 63));
  }

  /// Gives `op`, just moved after an operation whose next leaves no room,
  /// and the operations whose keys share an aligned range with that one's,
  /// keys spread evenly over the range: the smallest range of 2^b keys that
  /// holds at most (4/3)^b of them, so that denser places spread over wider
  /// ranges, each the more rarely. The whole block when none is sparse
  /// enough.
  void spreadAround(Operation *op) {
    uint64_t at = biased(keys.lookup(op->getPrevNode()));
    double allowed = 1;
    for (unsigned bits = 1; bits < 63; ++bits) {
      allowed *= 4.0 / 3.0;
      uint64_t size = uint64_t(1) << bits;
      uint64_t low = at & ~(size - 1);
      Operation *first = op, *last = op;
      uint64_t count = 1;
      while (Operation *before = first->getPrevNode()) {
        if (biased(keys.lookup(before)) < low)
          break;
        first = before;
        ++count;
      }
      while (Operation *after = last->getNextNode()) {
        if (biased(keys.lookup(after)) - low >= size)
          break;
        last = after;
        ++count;
      }
      if (double(count) > allowed)
        continue;
      uint64_t gap = size / (count + 1);
      uint64_t key = low;
      for (Operation *each = first;; each = each->getNextNode()) {
        keys[each] = unbiased(key += gap);
        ++given;
        if (each == last)
          break;
      }
      return;
    }
    renumber(op->getBlock());
  }

  int64_t keyOf(Operation *op) {
    if (numbered.insert(op->getBlock()).second)
      renumber(op->getBlock());
    return keys.lookup(op);
  }

  void renumber(Block *block) {
    int64_t key = 0;
    for (Operation &op : *block) {
      keys[&op] = key += kStride;
      ++given;
    }
  }

  llvm::DenseMap<Operation *, int64_t> keys;
  llvm::DenseSet<Block *> numbered;
  uint64_t given = 0;
};

/// Whether `a` properly dominates `b`, as `DominanceInfo` answers, with the
/// order within a block read from `positions`.
bool properlyDominates(DominanceInfo &dominance, Positions &positions,
                       Operation *a, Operation *b) {
  if (a == b)
    return false;
  if (Operation *ancestor = a->getBlock()->findAncestorOpInBlock(*b))
    return ancestor == a || positions.isBefore(a, ancestor);
  return dominance.properlyDominates(a, b);
}

/// The highest point of `function` where every operand of `op` is defined.
Destination findDestination(FunctionLike function, DominanceInfo &dominance,
                            Positions &positions, Operation &op) {
  Destination destination = &function->getRegion(0);
  for (Value operand : op.getOperands()) {
    if (Operation *producer = operand.getDefiningOp()) {
      if (auto *region = llvm::dyn_cast<Region *>(destination)) {
        if (region->isAncestor(producer->getParentRegion()))
          destination = producer;
      } else if (auto *after = llvm::cast<Operation *>(destination);
                 producer == after ||
                 properlyDominates(dominance, positions, after, producer)) {
        destination = producer;
      }
      continue;
    }
    Region *argRegion = llvm::cast<BlockArgument>(operand).getParentRegion();
    Region *enclosing =
        llvm::isa<Region *>(destination)
            ? llvm::cast<Region *>(destination)
            : llvm::cast<Operation *>(destination)->getParentRegion();
    if (enclosing->isProperAncestor(argRegion))
      destination = argRegion;
  }
  return destination;
}

/// Whether `value` is defined in a region of `construct` itself.
bool isDefinedIn(Value value, Operation *construct) {
  return value.getParentRegion()->getParentOp() == construct;
}

struct HoistTrivialInvariants
    : Q::BROX::impl::HoistTrivialInvariantsBase<HoistTrivialInvariants> {
  void runOnOperation() override;
};

void moveInvariants(FunctionLike function, DominanceInfo &dominance,
                    Positions &positions, Operation *construct, Region &region,
                    unsigned &count) {
  if (region.empty())
    return;
  for (Operation &op : llvm::make_early_inc_range(region.front())) {
    if (!isHoistable(op))
      continue;
    if (llvm::any_of(op.getOperands(), [&](Value operand) {
          return isDefinedIn(operand, construct);
        }))
      continue;
    Destination destination =
        findDestination(function, dominance, positions, op);
    if (auto *target = llvm::dyn_cast<Region *>(destination)) {
      Block &block = target->front();
      op.moveBefore(&block, block.begin());
    } else {
      op.moveAfter(llvm::cast<Operation *>(destination));
    }
    positions.moved(&op);
    ++count;
  }
}

void moveInvariantsIn(FunctionLike function, DominanceInfo &dominance,
                      Positions &positions, unsigned &count) {
  for (Block &block : function->getRegion(0)) {
    for (Operation &top : llvm::make_early_inc_range(block)) {
      top.walk<WalkOrder::PreOrder>([&](Operation *op) {
        // A nested function hoists within its own body.
        if (auto nested = llvm::dyn_cast<FunctionLike>(op)) {
          moveInvariantsIn(nested, dominance, positions, count);
          return WalkResult::skip();
        }
        if (llvm::isa<HLCF::LoopOp>(op)) {
          moveInvariants(function, dominance, positions, op, op->getRegion(0),
                         count);
        } else if (llvm::isa<HLCF::IfOp>(op)) {
          moveInvariants(function, dominance, positions, op, op->getRegion(0),
                         count);
          moveInvariants(function, dominance, positions, op, op->getRegion(1),
                         count);
        } else if (llvm::isa<LIT::TryOp>(op)) {
          // The finally regions are left to their lowering.
          for (unsigned index = 0; index < 3; ++index)
            moveInvariants(function, dominance, positions, op,
                           op->getRegion(index), count);
        }
        return WalkResult::advance();
      });
    }
  }
}

void HoistTrivialInvariants::runOnOperation() {
  auto function = llvm::dyn_cast<FunctionLike>(getOperation());
  if (!function) {
    getOperation()->emitError(
        "'hoist-trivial-invariants' must be nested on a function-like "
        "operation");
    return signalPassFailure();
  }
  auto &dominance = getAnalysis<DominanceInfo>();
  Positions positions;
  unsigned count = 0;
  moveInvariantsIn(function, dominance, positions, count);
  numHoisted = count;
  // What keeping the order cost, for tests of its growth.
  if (isDebugOutputEnabled("brox-hoist-trivial-invariants"))
    llvm::dbgs() << "brox-hoist-trivial-invariants: keys given "
                 << positions.keysGiven() << "\n";
}

} // namespace

std::unique_ptr<Pass> Q::BROX::createHoistTrivialInvariants() {
  return std::make_unique<HoistTrivialInvariants>();
}
