//===- Verification.cpp - Checks of single operations ---------------------===//

#include "BROX/TransformUtils/Verification.h"

#include "mlir/IR/Dialect.h"
#include "mlir/IR/RegionKindInterface.h"
#include "mlir/IR/Verifier.h"
#include "llvm/ADT/PointerUnion.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace mlir;

namespace {

/// What the general verifier checks of `op` itself first: its operands,
/// the attributes of other dialects and its own invariants.
LogicalResult verifyOwnInvariants(Operation *op, RegisteredOperationName name) {
  for (Value operand : op->getOperands())
    if (!operand)
      return op->emitError("null operand found");
  for (NamedAttribute attr : op->getDiscardableAttrs())
    if (Dialect *dialect = attr.getNameDialect())
      if (failed(dialect->verifyOperationAttribute(op, attr)))
        return failure();
  return name.verifyInvariants(op);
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

} // namespace

LogicalResult Q::verifyOperation(Operation *op, bool verifyRecursively) {
  std::optional<RegisteredOperationName> name = op->getRegisteredInfo();
  if (!name || op->getNumRegions() != 0 || op->getNumSuccessors() != 0)
    return verify(op, verifyRecursively);
  if (failed(verifyOwnInvariants(op, *name)))
    return failure();
  return name->verifyRegionInvariants(op);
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
  if (failed(name->verifyRegionInvariants(op)))
    return failure();
  if (!operandsShowDominance(op, order))
    return verify(op, /*verifyRecursively=*/false);
  return success();
}
