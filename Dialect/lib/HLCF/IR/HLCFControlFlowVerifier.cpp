//===- HLCFControlFlowVerifier.cpp - Checks of structured control flow ----===//
//
// The node and terminator checks run on single operations; the body check
// walks a function body and matches every edge's values with the values
// that receive them.
//
// The body check runs as a hook of the function, before MLIR has verified
// anything nested in it. It therefore asks a node or a terminator where
// control goes only after that operation's own invariants hold (its
// operand and region counts, the layouts the queries read), and it reads no
// block or region it has not seen to exist.
//
//===----------------------------------------------------------------------===//

#include "Dialect/HLCF/IR/HLCFDialect.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace mlir;
using namespace Q::HLCF;

LogicalResult Q::HLCF::verifyControlFlowNode(ControlFlowNode node) {
  for (auto [index, region] : llvm::enumerate(node->getRegions())) {
    if (region.empty())
      return node->emitOpError() << "unexpected empty region #" << index;
    for (Block &block : region)
      if (block.empty())
        return node->emitOpError() << "unexpected empty block";
  }
  return success();
}

static bool isUnreachable(Operation *op) {
  return op->hasTrait<UnreachableTerminator>();
}

LogicalResult Q::HLCF::verifyControlFlowTerminator(ControlFlowTerminator term) {
  Operation *parent = term->getParentOp();
  if (parent && llvm::isa<ControlFlowNode>(parent))
    return success();
  if (parent &&
      (term->hasTrait<OpTrait::ReturnLike>() || isUnreachable(term)) &&
      llvm::isa<FunctionBody>(parent))
    return success();
  if (!parent)
    return term->emitOpError()
           << "expected parent operation to be a control-flow operation but "
              "got none";
  InFlightDiagnostic diag = term->emitOpError()
                            << "expected parent operation to be a control-flow "
                               "operation but got '"
                            << parent->getName() << "'";
  diag.attachNote(parent->getLoc()) << "see invalid parent here";
  return diag;
}

namespace {

/// Checks the edges of one function body. Nodes are pushed while their
/// regions are walked, so a terminator finds the node it serves among them.
class ControlFlowVerifier {
public:
  explicit ControlFlowVerifier(Operation *root) : root(root) {}

  LogicalResult verifyBlocks(Region &region);

private:
  LogicalResult verifyNode(ControlFlowNode node);
  LogicalResult verifyTerminator(ControlFlowTerminator term);
  LogicalResult verifyNested(Operation &op);
  LogicalResult verifyEdge(ValueRange inputs, ValueRange expected,
                           Operation *reporter, Operation *node,
                           std::optional<unsigned> target);

  Operation *root;
  llvm::SmallVector<Operation *, 3> openNodes;
};

} // namespace

/// The operation's own invariants, which the queries rely on. A failure has
/// reported itself; nested operations are not looked at.
static LogicalResult verifyOwnInvariants(Operation *op) {
  std::optional<RegisteredOperationName> name = op->getRegisteredInfo();
  if (!name)
    return success();
  return name->verifyInvariants(op);
}

LogicalResult ControlFlowVerifier::verifyEdge(ValueRange inputs,
                                              ValueRange expected,
                                              Operation *reporter,
                                              Operation *node,
                                              std::optional<unsigned> target) {
  std::optional<InFlightDiagnostic> diag;
  if (inputs.size() != expected.size()) {
    diag.emplace(reporter->emitOpError()
                 << "specifies " << inputs.size()
                 << " branch inputs but target expected " << expected.size());
  } else {
    for (auto [index, pair] : llvm::enumerate(llvm::zip(inputs, expected))) {
      Type inputType = std::get<0>(pair).getType();
      Type expectedType = std::get<1>(pair).getType();
      if (inputType == expectedType)
        continue;
      diag.emplace(reporter->emitOpError()
                   << "branch input #" << index << " has type " << inputType
                   << " but target expected " << expectedType);
      break;
    }
  }
  if (!diag)
    return success();
  *diag << " along control-flow edge from here";
  if (target) {
    Region &region = node->getRegion(*target);
    // A region without an operation to point at has been reported by the
    // node check; the note then points at the node.
    Location loc = !region.empty() && !region.front().empty()
                       ? region.front().front().getLoc()
                       : node->getLoc();
    diag->attachNote(loc) << "to beginning of region #" << *target << " here";
  } else {
    diag->attachNote(node->getLoc()) << "to end of parent operation here";
  }
  return *diag;
}

/// The receiving values of `target`, when `node` has such a region.
static FailureOr<ValueRange> getReceivers(ControlFlowNode node,
                                          std::optional<unsigned> target,
                                          Operation *reporter) {
  if (target && *target >= node->getNumRegions())
    return reporter->emitOpError()
           << "control-flow target names region #" << *target << " of '"
           << node->getName() << "', which has " << node->getNumRegions()
           << " regions";
  return node.getEntryArguments(target);
}

LogicalResult
ControlFlowVerifier::verifyTerminator(ControlFlowTerminator term) {
  if (failed(verifyOwnInvariants(term)))
    return failure();
  Operation *served = nullptr;
  for (Operation *node : llvm::reverse(openNodes)) {
    if (term.isParentNode(node)) {
      served = node;
      break;
    }
  }
  if (!served) {
    InFlightDiagnostic diag =
        term->emitOpError()
        << "is not nested within a suitable parent operation";
    diag.attachNote(root->getLoc()) << "see control-flow root here";
    return diag;
  }
  SmallVector<Attribute> constants(term->getNumOperands());
  SmallVector<ControlFlowTarget, 2> targets;
  term.getBranchTargets(constants, targets);
  auto node = llvm::cast<ControlFlowNode>(served);
  for (const ControlFlowTarget &target : targets) {
    FailureOr<ValueRange> receivers = getReceivers(node, target.target, term);
    if (failed(receivers) ||
        failed(verifyEdge(target.forwardedValues, *receivers, term, served,
                          target.target)))
      return failure();
  }
  return success();
}

/// Walks the nodes inside an operation that is not a node itself. Nested
/// functions check their own bodies.
LogicalResult ControlFlowVerifier::verifyNested(Operation &op) {
  if (auto node = llvm::dyn_cast<ControlFlowNode>(op))
    return verifyNode(node);
  if (op.getNumRegions() == 0 || llvm::isa<FunctionBody>(op))
    return success();
  for (Region &region : op.getRegions())
    if (failed(verifyBlocks(region)))
      return failure();
  return success();
}

LogicalResult ControlFlowVerifier::verifyBlocks(Region &region) {
  for (Block &block : region)
    for (Operation &op : block)
      if (failed(verifyNested(op)))
        return failure();
  return success();
}

LogicalResult ControlFlowVerifier::verifyNode(ControlFlowNode node) {
  // The queries below read the node's operands and regions.
  if (failed(verifyOwnInvariants(node)))
    return failure();
  openNodes.push_back(node);

  SmallVector<Attribute> constants(node->getNumOperands());
  SmallVector<ControlFlowTarget, 2> targets;
  node.getEntryTargets(constants, targets);
  for (const ControlFlowTarget &target : targets) {
    FailureOr<ValueRange> receivers = getReceivers(node, target.target, node);
    if (failed(receivers) ||
        failed(verifyEdge(target.forwardedValues, *receivers, node, node,
                          target.target)))
      return failure();
  }

  for (Region &region : node->getRegions()) {
    for (Block &block : region) {
      // A block without a terminator is reported by the node check and by
      // MLIR's block checks; the rest of this node is not walked here.
      if (block.empty() || !block.back().hasTrait<OpTrait::IsTerminator>()) {
        openNodes.pop_back();
        return success();
      }
      Operation &last = block.back();
      auto term = llvm::dyn_cast<ControlFlowTerminator>(last);
      if (term && !last.hasTrait<OpTrait::ReturnLike>() &&
          failed(verifyTerminator(term)))
        return failure();
      for (Operation &op : block.without_terminator())
        if (failed(verifyNested(op)))
          return failure();
    }
  }
  openNodes.pop_back();
  return success();
}

LogicalResult Q::HLCF::verifyControlFlowOfBody(Operation *function) {
  if (function->getNumRegions() == 0)
    return success();
  ControlFlowVerifier verifier(function);
  return verifier.verifyBlocks(function->getRegion(0));
}

LogicalResult Q::HLCF::verifyControlFlow(FunctionBody function) {
  return verifyControlFlowOfBody(function);
}
