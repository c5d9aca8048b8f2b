//===- LowerControlFlow.cpp - Structured control flow to branches ---------===//
//
// Each nest of hlcf nodes is rewritten from the outside in. Terminators find
// their destinations by a running index into the nest's control-flow tree,
// built before any rewriting, instead of searching IR that is already half
// rewritten.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Transforms/RegionUtils.h"
#include "llvm/Support/ErrorHandling.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERCONTROLFLOW
#include "Dialect/BROX/ToLLVM/Passes.h.inc"
} // namespace Q::BROX

using namespace Q;
using namespace Q::BROX;

namespace {

bool isRoot(mlir::Operation *op) {
  return mlir::isa<HLCF::ControlFlowNode>(op) &&
         !mlir::isa_and_present<HLCF::ControlFlowNode>(op->getParentOp());
}

class ControlFlowConverter {
public:
  ControlFlowConverter(mlir::MLIRContext *context,
                       const HLCF::ControlFlowTree &tree,
                       const mlir::LLVMTypeConverter &typeConverter,
                       bool forwardEmptyArms)
      : rewriter(context), tree(tree), typeConverter(typeConverter),
        forwardEmptyArms(forwardEmptyArms), blocks(tree.nodes.size()) {
    for (auto [id, node] : llvm::enumerate(tree.nodes))
      nodeIds[HLCF::ControlFlowNode(node).getOperation()] = id;
    for (auto [id, terminator] : llvm::enumerate(tree.terminators))
      terminatorIds[terminator] = id;
  }

  mlir::LogicalResult lowerNode(HLCF::ControlFlowNode node);
  mlir::LogicalResult lowerTerminator(HLCF::ControlFlowTerminator terminator);

private:
  struct NodeBlocks {
    llvm::SmallVector<mlir::Block *, 2> entries;
    mlir::Block *continuation = nullptr;
  };

  /// `value` cast to `type`, or null when its type has no LLVM form.
  mlir::Value castTo(mlir::Value value, mlir::Type type, mlir::Location loc) {
    return mlir::UnrealizedConversionCastOp::create(rewriter, loc, type, value)
        .getResult(0);
  }
  mlir::Value convert(mlir::Value value, mlir::Location loc) {
    mlir::Type type = typeConverter.convertType(value.getType());
    return type ? castTo(value, type, loc) : mlir::Value();
  }

  mlir::LogicalResult lowerEntry(HLCF::ControlFlowNode node,
                                 const NodeBlocks &own);
  mlir::Block *getTailTarget(HLCF::ControlFlowTerminator terminator);
  mlir::Block *forwardEmptyEntry(mlir::Block *entry, mlir::Block *other,
                                 llvm::SmallVectorImpl<mlir::Value> &operands);

  mlir::IRRewriter rewriter;
  const HLCF::ControlFlowTree &tree;
  const mlir::LLVMTypeConverter &typeConverter;
  bool forwardEmptyArms;
  /// By node id, filled as each node is lowered.
  llvm::SmallVector<NodeBlocks> blocks;
  /// The ids the tree gives its nodes and branching terminators: nested
  /// nodes are lowered last to first, not in the tree's order.
  llvm::DenseMap<mlir::Operation *, unsigned> nodeIds;
  llvm::DenseMap<mlir::Operation *, unsigned> terminatorIds;
  /// Nodes whose region ended by handing their results, unchanged, to a
  /// continuation already made: they leave to that block instead of one of
  /// their own.
  llvm::DenseMap<mlir::Operation *, mlir::Block *> tailTargets;
};

} // namespace

mlir::LogicalResult
ControlFlowConverter::lowerNode(HLCF::ControlFlowNode node) {
  mlir::Operation *op = node.getOperation();
  auto nodeId = nodeIds.find(op);
  if (nodeId == nodeIds.end())
    llvm::report_fatal_error("malformed tree");
  mlir::Block *block = op->getBlock();
  // A node in tail position shares the continuation its region's terminator
  // went to, so a chain of nodes each nested in the last region of the one
  // before (as an elif chain is) joins in one block, with no forwarding
  // block nor merge per level.
  mlir::Block *continuation = tailTargets.lookup(op);
  bool isTail = continuation != nullptr;
  if (isTail) {
    tailTargets.erase(op);
    if (&block->back() != op || !op->use_empty())
      llvm::report_fatal_error("malformed tail node");
  } else {
    continuation = rewriter.splitBlock(block, op->getIterator());
  }
  NodeBlocks own;
  for (mlir::Region &region : op->getRegions())
    own.entries.push_back(&region.front());
  own.continuation = continuation;
  blocks[nodeId->second] = own;

  llvm::SmallVector<HLCF::ControlFlowNode, 6> nested;
  for (mlir::Region &region : op->getRegions()) {
    for (mlir::Block &inner : region) {
      rewriter.setInsertionPointToStart(&inner);
      for (mlir::BlockArgument arg : inner.getArguments()) {
        mlir::Type previous = arg.getType();
        mlir::Type converted = typeConverter.convertType(previous);
        if (!converted)
          return mlir::emitError(arg.getLoc(),
                                 "failed to convert argument type");
        mlir::Value cast = castTo(arg, previous, arg.getLoc());
        arg.replaceAllUsesExcept(cast, cast.getDefiningOp());
        arg.setType(converted);
      }
      if (inner.empty())
        continue;
      mlir::Operation *tailNode = nullptr;
      if (auto terminator =
              mlir::dyn_cast<HLCF::ControlFlowTerminator>(inner.back())) {
        if (mlir::Block *target = getTailTarget(terminator)) {
          tailNode = terminator->getPrevNode();
          tailTargets[tailNode] = target;
          rewriter.eraseOp(terminator);
        } else if (mlir::failed(lowerTerminator(terminator))) {
          return mlir::failure();
        }
      }
      for (mlir::Operation &nestedOp : inner) {
        if (!tailNode && &nestedOp == &inner.back())
          break;
        if (auto nestedNode = mlir::dyn_cast<HLCF::ControlFlowNode>(nestedOp))
          nested.push_back(nestedNode);
      }
    }
    continuation->getParent()->getBlocks().splice(continuation->getIterator(),
                                                  region.getBlocks());
  }

  rewriter.setInsertionPointToStart(continuation);
  for (mlir::OpResult result : op->getResults()) {
    if (isTail)
      break;
    mlir::Type converted = typeConverter.convertType(result.getType());
    if (!converted)
      return mlir::emitError(result.getLoc())
             << "failed to convert result #" << result.getResultNumber()
             << " type: " << result.getType();
    mlir::Value arg = continuation->addArgument(converted, result.getLoc());
    result.replaceAllUsesWith(castTo(arg, result.getType(), result.getLoc()));
  }

  rewriter.setInsertionPointToEnd(block);
  if (mlir::failed(lowerEntry(node, own)))
    return mlir::failure();
  rewriter.eraseOp(op);

  // A nested node splits its block at itself, the operations after it
  // moving to its continuation. From the last node of a body to the first,
  // each split moves only the operations up to the next node, already
  // lowered; from the first, every split would move the rest of the body.
  for (HLCF::ControlFlowNode nestedNode : llvm::reverse(nested))
    if (mlir::failed(lowerNode(nestedNode)))
      return mlir::failure();
  return mlir::success();
}

mlir::LogicalResult ControlFlowConverter::lowerEntry(HLCF::ControlFlowNode node,
                                                     const NodeBlocks &own) {
  mlir::Operation *op = node.getOperation();
  mlir::Location loc = op->getLoc();
  if (auto ifOp = mlir::dyn_cast<HLCF::IfOp>(op)) {
    mlir::Value cond = convert(ifOp.getCond(), loc);
    if (!cond)
      return op->emitError("failed to convert condition type");
    mlir::Block *thenDest = own.entries.front();
    mlir::Block *elseDest = own.entries.back();
    llvm::SmallVector<mlir::Value, 2> thenOperands, elseOperands;
    if (forwardEmptyArms) {
      thenDest = forwardEmptyEntry(thenDest, elseDest, thenOperands);
      elseDest = forwardEmptyEntry(elseDest, thenDest, elseOperands);
    }
    mlir::LLVM::CondBrOp::create(rewriter, loc, cond, thenDest, thenOperands,
                                 elseDest, elseOperands);
    return mlir::success();
  }
  if (auto switchOp = mlir::dyn_cast<HLCF::SwitchOp>(op)) {
    mlir::Type indexType = typeConverter.getIndexType();
    mlir::Value flag = castTo(switchOp.getArg(), indexType, loc);
    unsigned width = typeConverter.getIndexTypeBitwidth();
    llvm::SmallVector<llvm::APInt> values;
    for (int32_t value : switchOp.getCaseValues())
      values.push_back(llvm::APInt(width, static_cast<int64_t>(value),
                                   /*isSigned=*/true, /*implicitTrunc=*/true));
    llvm::SmallVector<mlir::Block *> dests(llvm::drop_begin(own.entries));
    llvm::SmallVector<mlir::ValueRange> operands(dests.size());
    mlir::LLVM::SwitchOp::create(rewriter, loc, flag, own.entries.front(),
                                 mlir::ValueRange{}, values, dests, operands);
    return mlir::success();
  }
  llvm::SmallVector<mlir::Attribute, 6> noConstants(op->getNumOperands());
  llvm::SmallVector<HLCF::ControlFlowTarget, 1> targets;
  node.getEntryTargets(noConstants, targets);
  if (targets.size() != 1)
    return op->emitOpError("cannot lower node without 1 entry target");
  llvm::SmallVector<mlir::Value> forwarded;
  for (mlir::Value value : targets.front().forwardedValues) {
    mlir::Value cast = convert(value, loc);
    if (!cast)
      return mlir::emitError(value.getLoc(), "failed to convert input type");
    forwarded.push_back(cast);
  }
  std::optional<unsigned> region = targets.front().target;
  mlir::LLVM::BrOp::create(rewriter, loc, forwarded,
                           region ? own.entries[*region] : own.continuation);
  return mlir::success();
}

/// Where `entry` leaves to, with the values it passes in `operands`, when
/// it does nothing but leave and its destination is not `other` (one
/// conditional branch may not pass two sets of values to one block); its
/// casts move to the insertion point and it is erased. Else `entry`.
mlir::Block *ControlFlowConverter::forwardEmptyEntry(
    mlir::Block *entry, mlir::Block *other,
    llvm::SmallVectorImpl<mlir::Value> &operands) {
  if (entry->getNumArguments() != 0 || !entry->hasNoPredecessors())
    return entry;
  auto branch = mlir::dyn_cast<mlir::LLVM::BrOp>(entry->back());
  if (!branch || branch.getDest() == other || branch.getDest() == entry)
    return entry;
  for (mlir::Operation &op : llvm::drop_end(*entry))
    if (!mlir::isa<mlir::UnrealizedConversionCastOp>(op))
      return entry;
  mlir::Block *at = rewriter.getInsertionBlock();
  while (&entry->front() != branch.getOperation())
    rewriter.moveOpBefore(&entry->front(), at, at->end());
  mlir::Block *dest = branch.getDest();
  operands.assign(branch.getDestOperands().begin(),
                  branch.getDestOperands().end());
  rewriter.eraseBlock(entry);
  return dest;
}

/// The continuation `terminator` goes to when it hands exactly the results
/// of the node just before it there, or null.
mlir::Block *
ControlFlowConverter::getTailTarget(HLCF::ControlFlowTerminator terminator) {
  mlir::Operation *op = terminator.getOperation();
  if (mlir::isa<ReturnOp, UnreachableOp>(op) ||
      op->hasTrait<mlir::OpTrait::ReturnLike>())
    return nullptr;
  auto node =
      mlir::dyn_cast_if_present<HLCF::ControlFlowNode>(op->getPrevNode());
  if (!node || !llvm::equal(op->getOperands(), node->getResults()))
    return nullptr;
  auto termId = terminatorIds.find(op);
  if (termId == terminatorIds.end())
    return nullptr;
  const auto &[nodeId, targets] = tree.targets[termId->second];
  if (targets.size() != 1 || targets.front().target || nodeId >= blocks.size())
    return nullptr;
  return blocks[nodeId].continuation;
}

mlir::LogicalResult
ControlFlowConverter::lowerTerminator(HLCF::ControlFlowTerminator terminator) {
  mlir::Operation *op = terminator.getOperation();
  mlir::Location loc = op->getLoc();
  rewriter.setInsertionPoint(op);
  if (mlir::isa<UnreachableOp>(op)) {
    if (!terminatorIds.contains(op))
      llvm::report_fatal_error("malformed tree");
    rewriter.replaceOpWithNewOp<mlir::LLVM::UnreachableOp>(op);
    return mlir::success();
  }
  // Other return-like terminators have no entry in the tree and no LLVM
  // form here; the lowering of their own dialect handles them.
  bool isReturn = mlir::isa<ReturnOp>(op);
  if (!isReturn && op->hasTrait<mlir::OpTrait::ReturnLike>())
    return mlir::success();

  llvm::SmallVector<mlir::Value> operands;
  operands.reserve(op->getNumOperands());
  for (mlir::Value operand : op->getOperands()) {
    mlir::Value cast = convert(operand, loc);
    if (!cast)
      return mlir::emitError(operand.getLoc(),
                             "failed to convert operand type");
    operands.push_back(cast);
  }

  if (isReturn) {
    if (operands.size() > 1) {
      mlir::Type packed =
          typeConverter.packFunctionResults(op->getOperandTypes());
      if (!packed)
        return op->emitError("failed to convert return types");
      mlir::Value value = mlir::LLVM::UndefOp::create(rewriter, loc, packed);
      for (auto [index, operand] : llvm::enumerate(operands))
        value = mlir::LLVM::InsertValueOp::create(
            rewriter, loc, value, operand,
            llvm::ArrayRef<int64_t>{static_cast<int64_t>(index)});
      operands.assign({value});
    }
    rewriter.replaceOpWithNewOp<mlir::LLVM::ReturnOp>(op, operands);
    return mlir::success();
  }

  auto termId = terminatorIds.find(op);
  if (termId == terminatorIds.end())
    llvm::report_fatal_error("malformed tree");
  const auto &[nodeId, targets] = tree.targets[termId->second];
  if (nodeId >= blocks.size() || !blocks[nodeId].continuation)
    llvm::report_fatal_error("malformed tree");
  if (targets.size() != 1)
    return op->emitOpError("cannot lower terminator without 1 target");
  const NodeBlocks &dest = blocks[nodeId];
  std::optional<unsigned> region = targets.front().target;
  rewriter.replaceOpWithNewOp<mlir::LLVM::BrOp>(
      op, operands, region ? dest.entries[*region] : dest.continuation);
  return mlir::success();
}

mlir::LogicalResult Q::BROX::lowerControlFlowTree(
    mlir::Operation *root, const HLCF::ControlFlowTree &tree,
    const mlir::LLVMTypeConverter &typeConverter, bool forwardEmptyArms) {
  ControlFlowConverter converter(root->getContext(), tree, typeConverter,
                                 forwardEmptyArms);
  return converter.lowerNode(mlir::cast<HLCF::ControlFlowNode>(root));
}

mlir::LogicalResult Q::BROX::lowerControlFlowToLLVM(
    mlir::Operation *op, HLCF::ControlFlowTreeAnalysis &analysis,
    const mlir::LLVMTypeConverter &typeConverter, bool forwardEmptyArms) {
  llvm::SmallVector<mlir::Operation *> roots;
  op->walk<mlir::WalkOrder::PostOrder>([&](mlir::Operation *nested) {
    if (nested != op && isRoot(nested))
      roots.push_back(nested);
  });
  // A root's block is split at the root, its operations after the root
  // moving to the continuation. From the last root of a block to the first,
  // each split moves only the operations up to the next root, already
  // lowered; from the first, every split would move the rest of the block,
  // which costs the square of the roots in one block.
  for (mlir::Operation *root : llvm::reverse(roots)) {
    mlir::LogicalResult lowered = lowerControlFlowTree(
        root, analysis.getOrCreate(mlir::cast<HLCF::ControlFlowNode>(root)),
        typeConverter, forwardEmptyArms);
    // The root is gone (or half rewritten); an operation made later at its
    // address must never be handed its tree.
    analysis.erase(root);
    if (mlir::failed(lowered))
      return mlir::failure();
  }
  mlir::IRRewriter rewriter(op->getContext());
  (void)mlir::eraseUnreachableBlocks(rewriter, op->getRegions());
  return mlir::success();
}

namespace {

struct LowerControlFlowPass
    : Q::BROX::impl::LowerControlFlowBase<LowerControlFlowPass> {
  using LowerControlFlowBase::LowerControlFlowBase;

  void runOnOperation() override {
    mlir::Operation *op = getOperation();
    // Without structured control flow there is nothing to convert, and
    // modules written directly in the LLVM dialect need not name a target.
    bool hasNode = op->walk([&](HLCF::ControlFlowNode node) {
                       return node.getOperation() == op
                                  ? mlir::WalkResult::advance()
                                  : mlir::WalkResult::interrupt();
                     }).wasInterrupted();
    if (!hasNode)
      return markAllAnalysesPreserved();
    mlir::FailureOr<TargetInfoAttr> target = lookupLoweringTarget(op);
    if (mlir::failed(target))
      return signalPassFailure();
    POPToLLVMTypeConverter typeConverter(*target);
    auto &analysis = getAnalysis<HLCF::ControlFlowTreeAnalysis>();
    if (mlir::failed(lowerControlFlowToLLVM(op, analysis, typeConverter,
                                            forwardEmptyArms)))
      return signalPassFailure();
  }
};

} // namespace

std::unique_ptr<mlir::Pass> Q::BROX::createLowerControlFlow() {
  return std::make_unique<LowerControlFlowPass>();
}

std::unique_ptr<mlir::Pass>
Q::BROX::createLowerControlFlow(bool forwardEmptyArms) {
  return std::make_unique<LowerControlFlowPass>(
      LowerControlFlowOptions{forwardEmptyArms});
}
