//===- HoistTrivialInvariants.cpp - Pure ops out of structured regions ----===//
//
// A pure operation in a region of an `hlcf.loop`, `hlcf.if` or `lit.try`
// that uses nothing the construct defines moves to the highest point where
// all its operands are available: right after the last-defined producer, or
// to the start of the innermost region whose arguments it reads. Outer
// constructs are done before inner ones, so a chain of invariant operations
// leaves a nest together. There is no cost model: everything that qualifies
// moves, but never out of an `hlcf.if` that it does not leave a loop with.
// Leaving a loop computes it once instead of in every round; leaving only a
// branch computes it where nothing needs it, and in an `elif` chain would
// gather every arm's comparison ahead of the first.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Dominance.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/PointerUnion.h"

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
/// between its neighbours'; the block is renumbered only when they leave no
/// room.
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
      return renumber(block);
    keys[op] = low + (high - low) / 2;
  }

private:
  static constexpr int64_t kStride = int64_t(1) << 32;

  int64_t keyOf(Operation *op) {
    if (numbered.insert(op->getBlock()).second)
      renumber(op->getBlock());
    return keys.lookup(op);
  }

  void renumber(Block *block) {
    int64_t key = 0;
    for (Operation &op : *block)
      keys[&op] = key += kStride;
  }

  llvm::DenseMap<Operation *, int64_t> keys;
  llvm::DenseSet<Block *> numbered;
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

/// The constructs around an operation that a hoist out of it may cross:
/// its depth below the function, and the innermost `hlcf.loop` and
/// `hlcf.if` around it, with the region of that `hlcf.if` that holds it.
struct Surroundings {
  unsigned depth = 0;
  Operation *loop = nullptr;
  Operation *branch = nullptr;
  Region *branchRegion = nullptr;
};

/// The surroundings of the operations holding hoisted ones, each worked out
/// once from its parent's, so that a hoist out of a deep nest asks for them
/// without walking up the nest.
class Nesting {
public:
  Surroundings of(Operation *op) {
    if (auto known = known_.find(op); known != known_.end())
      return known->second;
    // A function-like operation starts the nest of its own body.
    llvm::SmallVector<Operation *> chain;
    Operation *top = op;
    for (; !known_.contains(top) && !llvm::isa<FunctionLike>(top);
         top = top->getParentOp())
      chain.push_back(top);
    known_.try_emplace(top);
    for (Operation *inner : llvm::reverse(chain)) {
      Operation *parent = inner->getParentOp();
      Surroundings around = known_.lookup(parent);
      Surroundings &own = known_[inner];
      own.depth = around.depth + 1;
      own.loop = llvm::isa<HLCF::LoopOp>(parent) ? parent : around.loop;
      bool branch = llvm::isa<HLCF::IfOp>(parent);
      own.branch = branch ? parent : around.branch;
      own.branchRegion =
          branch ? inner->getParentRegion() : around.branchRegion;
    }
    return known_.lookup(op);
  }

private:
  llvm::DenseMap<Operation *, Surroundings> known_;
};

/// `destination` for an operation of `region` of `construct`, lowered into
/// the branch of the innermost `hlcf.if` that the move would cross without
/// also leaving a loop around it.
Destination keepInBranches(Nesting &nesting, Operation *construct,
                           Region &region, Destination destination) {
  Operation *above = llvm::isa<Region *>(destination)
                         ? llvm::cast<Region *>(destination)->getParentOp()
                         : llvm::cast<Operation *>(destination)->getParentOp();
  unsigned floor = nesting.of(above).depth;
  auto crossed = [&](Operation *op) {
    return op && nesting.of(op).depth > floor;
  };
  // Every branch inside the outermost loop the move leaves is left with it.
  Operation *loop = llvm::isa<HLCF::LoopOp>(construct)
                        ? construct
                        : nesting.of(construct).loop;
  if (!crossed(loop))
    loop = nullptr;
  while (loop && crossed(nesting.of(loop).loop))
    loop = nesting.of(loop).loop;
  Operation *branch;
  Region *branchRegion;
  if (loop) {
    branch = nesting.of(loop).branch;
    branchRegion = nesting.of(loop).branchRegion;
  } else if (llvm::isa<HLCF::IfOp>(construct)) {
    branch = construct;
    branchRegion = &region;
  } else {
    branch = nesting.of(construct).branch;
    branchRegion = nesting.of(construct).branchRegion;
  }
  return crossed(branch) ? Destination(branchRegion) : destination;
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
                    Positions &positions, Nesting &nesting,
                    Operation *construct, Region &region, unsigned &count) {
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
        keepInBranches(nesting, construct, region,
                       findDestination(function, dominance, positions, op));
    if (destination == Destination(&region))
      continue;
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
                      Positions &positions, Nesting &nesting, unsigned &count) {
  for (Block &block : function->getRegion(0)) {
    for (Operation &top : llvm::make_early_inc_range(block)) {
      top.walk<WalkOrder::PreOrder>([&](Operation *op) {
        // A nested function hoists within its own body.
        if (auto nested = llvm::dyn_cast<FunctionLike>(op)) {
          moveInvariantsIn(nested, dominance, positions, nesting, count);
          return WalkResult::skip();
        }
        if (llvm::isa<HLCF::LoopOp>(op)) {
          moveInvariants(function, dominance, positions, nesting, op,
                         op->getRegion(0), count);
        } else if (llvm::isa<HLCF::IfOp>(op)) {
          moveInvariants(function, dominance, positions, nesting, op,
                         op->getRegion(0), count);
          moveInvariants(function, dominance, positions, nesting, op,
                         op->getRegion(1), count);
        } else if (llvm::isa<LIT::TryOp>(op)) {
          // The finally regions are left to their lowering.
          for (unsigned index = 0; index < 3; ++index)
            moveInvariants(function, dominance, positions, nesting, op,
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
  Nesting nesting;
  unsigned count = 0;
  moveInvariantsIn(function, dominance, positions, nesting, count);
  numHoisted = count;
}

} // namespace

std::unique_ptr<Pass> Q::BROX::createHoistTrivialInvariants() {
  return std::make_unique<HoistTrivialInvariants>();
}
