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

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Dominance.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/ADT/PointerUnion.h"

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

/// The highest point of `function` where every operand of `op` is defined.
Destination findDestination(FunctionLike function, DominanceInfo &dominance,
                            Operation &op) {
  Destination destination = &function->getRegion(0);
  for (Value operand : op.getOperands()) {
    if (Operation *producer = operand.getDefiningOp()) {
      if (auto *region = llvm::dyn_cast<Region *>(destination)) {
        if (region->isAncestor(producer->getParentRegion()))
          destination = producer;
      } else if (auto *after = llvm::cast<Operation *>(destination);
                 producer == after ||
                 dominance.properlyDominates(after, producer)) {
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
    Destination destination = findDestination(function, dominance, op);
    if (auto *target = llvm::dyn_cast<Region *>(destination)) {
      Block &block = target->front();
      op.moveBefore(&block, block.begin());
    } else {
      op.moveAfter(llvm::cast<Operation *>(destination));
    }
    ++count;
  }
}

void moveInvariantsIn(FunctionLike function, DominanceInfo &dominance,
                      unsigned &count) {
  for (Block &block : function->getRegion(0)) {
    for (Operation &top : llvm::make_early_inc_range(block)) {
      top.walk<WalkOrder::PreOrder>([&](Operation *op) {
        // A nested function hoists within its own body.
        if (auto nested = llvm::dyn_cast<FunctionLike>(op)) {
          moveInvariantsIn(nested, dominance, count);
          return WalkResult::skip();
        }
        if (llvm::isa<HLCF::LoopOp>(op)) {
          moveInvariants(function, dominance, op, op->getRegion(0), count);
        } else if (llvm::isa<HLCF::IfOp>(op)) {
          moveInvariants(function, dominance, op, op->getRegion(0), count);
          moveInvariants(function, dominance, op, op->getRegion(1), count);
        } else if (llvm::isa<LIT::TryOp>(op)) {
          // The finally regions are left to their lowering.
          for (unsigned index = 0; index < 3; ++index)
            moveInvariants(function, dominance, op, op->getRegion(index),
                           count);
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
  unsigned count = 0;
  moveInvariantsIn(function, dominance, count);
  numHoisted = count;
}

} // namespace

std::unique_ptr<Pass> Q::BROX::createHoistTrivialInvariants() {
  return std::make_unique<HoistTrivialInvariants>();
}
