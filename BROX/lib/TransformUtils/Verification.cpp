//===- Verification.cpp - Checks of single operations ---------------------===//

#include "BROX/TransformUtils/Verification.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/IR/Dialect.h"
#include "mlir/IR/RegionKindInterface.h"
#include "mlir/IR/Verifier.h"
#include "llvm/ADT/PointerUnion.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace mlir;

namespace {

/// What the general verifier checks of `op` itself before its invariants:
/// its operands and the attributes of other dialects.
LogicalResult verifyOperandsAndAttributes(Operation *op) {
  for (Value operand : op->getOperands())
    if (!operand)
      return op->emitError("null operand found");
  for (NamedAttribute attr : op->getDiscardableAttrs())
    if (Dialect *dialect = attr.getNameDialect())
      if (failed(dialect->verifyOperationAttribute(op, attr)))
        return failure();
  return success();
}

/// What the general verifier checks of `op` itself first: its operands,
/// the attributes of other dialects and its own invariants.
LogicalResult verifyOwnInvariants(Operation *op, RegisteredOperationName name) {
  if (failed(verifyOperandsAndAttributes(op)))
    return failure();
  return name.verifyInvariants(op);
}

/// The traits of `ConcreteOp`, which its invariants check before its
/// verifier.
template <typename ConcreteOp, template <typename> class... Traits>
LogicalResult verifyTraitsOf(Operation *op, const Op<ConcreteOp, Traits...> *) {
  return op_definition_impl::verifyTraits<Traits<ConcreteOp>...>(op);
}

/// Whether the regions of `op` have a shape the general verifier accepts
/// whatever it checks of them: a graph region of at most one block, entry
/// blocks without predecessors, and blocks that end in a terminator, own
/// their arguments and branch only at their end and within their region.
/// Other shapes are left to it.
bool hasPlainRegions(Operation *op) {
  auto kinds = llvm::dyn_cast<RegionKindInterface>(op);
  for (auto [index, region] : llvm::enumerate(op->getRegions())) {
    if (region.empty())
      continue;
    if (kinds && kinds.getRegionKind(index) == RegionKind::Graph &&
        !region.hasOneBlock())
      return false;
    if (!region.front().hasNoPredecessors())
      return false;
    for (Block &block : region) {
      if (block.empty() ||
          !block.back().mightHaveTrait<OpTrait::IsTerminator>())
        return false;
      for (BlockArgument argument : block.getArguments())
        if (argument.getOwner() != &block)
          return false;
      for (Operation &nested : block)
        if (nested.getNumSuccessors() != 0 && &nested != &block.back())
          return false;
      for (Block *successor : block.getSuccessors())
        if (successor->getParent() != &region)
          return false;
    }
  }
  return true;
}

/// Whether `order` shows that the operands of the operations in `op`'s
/// regions dominate them.
bool operandsShowDominance(Operation *op, const Q::NestingOrder &order) {
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &nested : block)
        for (Value operand : nested.getOperands())
          if (!order.showsDominance(operand, &nested))
            return false;
  return true;
}

/// Whether `order` shows that the operands of the operations in `op`'s
/// regions are defined there. As the trait's check, it leaves nested ops
/// isolated from above to check their own.
bool operandsShowIsolation(Operation *op, const Q::NestingOrder &order) {
  WalkResult walk = op->walk<WalkOrder::PreOrder>([&](Operation *nested) {
    if (nested == op)
      return WalkResult::advance();
    for (Value operand : nested->getOperands())
      if (!order.showsDefinedWithin(operand, op))
        return WalkResult::interrupt();
    if (nested->getNumRegions() != 0 &&
        nested->hasTrait<OpTrait::IsIsolatedFromAbove>())
      return WalkResult::skip();
    return WalkResult::advance();
  });
  return !walk.wasInterrupted();
}

/// The region invariants of `ConcreteOp`, in its own order, but for the
/// isolation from above, which the caller has shown.
template <typename ConcreteOp, template <typename> class... Traits>
LogicalResult
verifyRegionInvariantsButIsolation(Operation *op,
                                   const Op<ConcreteOp, Traits...> *) {
  auto verifyTrait = [op](auto *trait) {
    using Trait = std::remove_pointer_t<decltype(trait)>;
    if constexpr (std::is_same_v<Trait,
                                 OpTrait::IsIsolatedFromAbove<ConcreteOp>>)
      return success();
    else
      return op_definition_impl::verifyRegionTrait<Trait>(op);
  };
  if ((failed(verifyTrait(static_cast<Traits<ConcreteOp> *>(nullptr))) || ...))
    return failure();
  return cast<ConcreteOp>(op).verifyRegions();
}

} // namespace

LogicalResult Q::verifyRegionInvariants(Operation *op,
                                        const NestingOrder &order) {
  std::optional<RegisteredOperationName> name = op->getRegisteredInfo();
  if (!name)
    return verify(op, /*verifyRecursively=*/false);
  if (op->getNumRegions() != 0 &&
      op->hasTrait<OpTrait::IsIsolatedFromAbove>() &&
      operandsShowIsolation(op, order)) {
    if (isa<BROX::FuncOp>(op))
      return verifyRegionInvariantsButIsolation(
          op, static_cast<BROX::FuncOp *>(nullptr));
    if (isa<BROX::GeneratorOp>(op))
      return verifyRegionInvariantsButIsolation(
          op, static_cast<BROX::GeneratorOp *>(nullptr));
  }
  return name->verifyRegionInvariants(op);
}

LogicalResult Q::verifyOperation(Operation *op, bool verifyRecursively) {
  std::optional<RegisteredOperationName> name = op->getRegisteredInfo();
  if (!name || op->getNumRegions() != 0 || op->getNumSuccessors() != 0)
    return verify(op, verifyRecursively);
  if (failed(verifyOwnInvariants(op, *name)))
    return failure();
  return name->verifyRegionInvariants(op);
}

Operation *Q::ReturnTargets::lookup(Operation *op) {
  return functions.lookup(op->getParentRegion(),
                          [](Region *region) -> std::optional<Operation *> {
                            Operation *owner = region->getParentOp();
                            if (isa_and_present<BROX::FunctionLike>(owner))
                              return owner;
                            return std::nullopt;
                          });
}

/// What the general verifier checks of the `brox.return` `op` itself first,
/// as `verifyOwnInvariants` does, with its verifier's checks made here against
/// the function `targets` finds.
static LogicalResult verifyOwnReturnInvariants(Q::BROX::ReturnOp op,
                                               Q::ReturnTargets &targets) {
  if (failed(verifyOperandsAndAttributes(op)) ||
      failed(verifyTraitsOf(op, static_cast<Q::BROX::ReturnOp *>(nullptr))))
    return failure();
  // What `brox.return`'s verifier checks, in its words.
  Operation *function = targets.lookup(op);
  if (!function)
    return op.emitOpError("expected to be nested inside a function");
  return checkOperandTypes(
      op, cast<Q::BROX::FunctionLike>(function).getResultTypes());
}

LogicalResult Q::verifyOperation(Operation *op, ReturnTargets &targets) {
  auto returnOp = dyn_cast<BROX::ReturnOp>(op);
  if (!returnOp)
    return verifyOperation(op, /*verifyRecursively=*/false);
  if (failed(verifyOwnReturnInvariants(returnOp, targets)))
    return failure();
  return op->getRegisteredInfo()->verifyRegionInvariants(op);
}

Q::NestingOrder::NestingOrder(Operation *root) {
  using Item = llvm::PointerUnion<Operation *, Block *>;
  unsigned next = 0;
  // Each item entered comes back once what it holds is numbered, to take
  // the last number given inside it.
  llvm::SmallVector<std::pair<Item, bool>> work = {{root, false}};
  while (!work.empty()) {
    auto [item, leaving] = work.pop_back_val();
    if (leaving) {
      if (auto *op = llvm::dyn_cast<Operation *>(item))
        operations[op].last = next - 1;
      else
        blocks[llvm::cast<Block *>(item)].last = next - 1;
      continue;
    }
    unsigned number = next++;
    work.push_back({item, true});
    if (auto *op = llvm::dyn_cast<Operation *>(item)) {
      operations[op] = {number, number};
      for (Region &region : llvm::reverse(op->getRegions()))
        for (Block &block : llvm::reverse(region))
          work.push_back({&block, false});
      continue;
    }
    Block *block = llvm::cast<Block *>(item);
    blocks[block] = {number, number};
    for (Operation &nested : llvm::reverse(*block))
      work.push_back({&nested, false});
  }
}

bool Q::NestingOrder::showsDominance(Value value, Operation *user) const {
  if (!value)
    return false;
  // A block argument dominates what its block holds; an operation's result
  // what follows the operation in its block, nested or not.
  Block *block;
  unsigned before;
  if (auto argument = llvm::dyn_cast<BlockArgument>(value)) {
    block = argument.getOwner();
    auto it = blocks.find(block);
    if (it == blocks.end())
      return false;
    before = it->second.first;
  } else {
    Operation *definition = value.getDefiningOp();
    block = definition->getBlock();
    auto it = operations.find(definition);
    if (it == operations.end())
      return false;
    before = it->second.last;
  }
  Region *region = block ? block->getParent() : nullptr;
  if (!region || !region->hasOneBlock())
    return false;
  auto within = blocks.find(block);
  auto at = operations.find(user);
  if (within == blocks.end() || at == operations.end())
    return false;
  return before < at->second.first && at->second.first <= within->second.last;
}

bool Q::NestingOrder::showsDefinedWithin(Value value, Operation *op) const {
  if (!value)
    return false;
  auto outer = operations.find(op);
  if (outer == operations.end())
    return false;
  std::optional<unsigned> number;
  if (auto argument = llvm::dyn_cast<BlockArgument>(value)) {
    if (auto it = blocks.find(argument.getOwner()); it != blocks.end())
      number = it->second.first;
  } else if (auto it = operations.find(value.getDefiningOp());
             it != operations.end()) {
    number = it->second.first;
  }
  return number && outer->second.first < *number &&
         *number <= outer->second.last;
}

LogicalResult Q::verifyOperation(Operation *op, const NestingOrder &order) {
  std::optional<RegisteredOperationName> name = op->getRegisteredInfo();
  if (!name || op->getNumRegions() == 0 || op->getNumSuccessors() != 0)
    return verifyOperation(op, /*verifyRecursively=*/false);
  // The general verifier's order: the op itself, the shape of its regions,
  // their invariants, and then dominance.
  if (failed(verifyOwnInvariants(op, *name)))
    return failure();
  if (!hasPlainRegions(op))
    return verify(op, /*verifyRecursively=*/false);
  if (failed(verifyRegionInvariants(op, order)))
    return failure();
  if (!operandsShowDominance(op, order))
    return verify(op, /*verifyRecursively=*/false);
  return success();
}

LogicalResult Q::verifyNest(Operation *root) {
  ReturnTargets targets;
  return verifyNest(root, targets);
}

LogicalResult Q::verifyNest(Operation *root, ReturnTargets &targets) {
  NestingOrder order(root);
  // What the general verifier checks without reporting through an op's own
  // verifiers: the shape of the regions and dominance. Where these are not
  // confirmed, nothing has been reported yet.
  WalkResult confirmed = root->walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (!op->isRegistered())
      return WalkResult::interrupt();
    if (op->getNumRegions() != 0) {
      // Verified apart, in parallel, by the general verifier.
      if (op != root && op->hasTrait<OpTrait::IsIsolatedFromAbove>())
        return WalkResult::interrupt();
      if (!hasPlainRegions(op) || !operandsShowDominance(op, order))
        return WalkResult::interrupt();
    }
    return WalkResult::advance();
  });
  if (confirmed.wasInterrupted())
    return verify(root);
  // The general verifier's order: each op on the way down, the region
  // invariants of each on the way back up, stopping at the first failure.
  // A return's function is found once per region: its own verifier walks
  // up to it from each return, the square of a body nested once per arm.
  llvm::SmallVector<std::pair<Operation *, bool>> work = {{root, false}};
  while (!work.empty()) {
    auto [op, leaving] = work.pop_back_val();
    if (leaving) {
      if (failed(verifyRegionInvariants(op, order)))
        return failure();
      continue;
    }
    auto returnOp = dyn_cast<BROX::ReturnOp>(op);
    if (failed(returnOp ? verifyOwnReturnInvariants(returnOp, targets)
                        : verifyOwnInvariants(op, *op->getRegisteredInfo())))
      return failure();
    work.push_back({op, true});
    for (Region &region : llvm::reverse(op->getRegions()))
      for (Block &block : llvm::reverse(region))
        for (Operation &nested : llvm::reverse(block))
          work.push_back({&nested, false});
  }
  return success();
}
