//===- ParametricElaboratorControl.cpp - Compile-time branches ------------===//
//
// A compile-time if evaluates its condition while the instance is
// elaborated, elaborates only the taken region in a work item of its own,
// whose evaluator is a copy of the one around it, and then puts that
// region's ops in place of the if; the other region is never elaborated.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "BROX/Elaborator/Concretization.h"
#include "BROX/Elaborator/InstanceSteps.h"

#include "Dialect/HLCF/IR/HLCFOps.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

static constexpr llvm::StringLiteral kUnknownTerminator =
    "unknown terminator kind for comptime if (compiler bug, please report!)";

ElaborationState ParametricElaborator::processParamIfOp(PImplNode *node,
                                                        ParamIfOp op) {
  if (node->stack.empty())
    llvm::report_fatal_error("a compile-time if outside a work item");
  ParametricIREvaluator &evaluator = *node->stack.back().evaluator;
  ErrorTreeOr<Attribute> cond =
      evaluator.concretizeParameterExpr(node, op.getLoc(), op.getCond());
  if (!cond) {
    node->setToError(takeError(cond));
    return ElaborationState::Interrupted;
  }
  if (!*cond)
    return ElaborationState::Blocked;
  auto simd = dyn_cast<SIMDAttr>(*cond);
  if (!simd) {
    node->setToError(ErrorTree(
        op.getLoc(),
        Error("a compile-time if's condition is not a constant boolean")));
    return ElaborationState::Interrupted;
  }
  bool taken = simd.getAsBool();
  Region &region = taken ? op.getThenRegion() : op.getElseRegion();
  if (region.empty() || !llvm::hasSingleElement(region)) {
    node->setToError(ErrorTree(
        op.getLoc(),
        Error("the taken region of a compile-time if must hold one block")));
    return ElaborationState::Interrupted;
  }
  SmallVector<Operation *> ops;
  if (failed(collectOpsToProcessInside(region, node->uses, ops))) {
    node->setToError(
        ErrorTree(op.getLoc(),
                  Error("a compile-time if's region has no parameter scope")));
    return ElaborationState::Interrupted;
  }

  bool elaborateDebugInfo = options.elaborateDebugInfo;
  auto callback = [op, taken, elaborateDebugInfo](
                      PImplNode *node) mutable -> LogicalResult {
    if (node->stack.size() < 2)
      llvm::report_fatal_error(
          "node->stack.size() >= 2 && \"expected at least two work items\"");
    Block &block = (taken ? op.getThenRegion() : op.getElseRegion()).front();
    if (elaborateDebugInfo) {
      ParametricIREvaluator &evaluator = *node->stack.back().evaluator;
      concretizeLocsInScope(
          llvm::make_range(block.begin(), block.end()),
          static_cast<ImplNodeBase *>(node),
          [&](Location loc, Attribute attr) -> ErrorTreeOr<Attribute> {
            return evaluator.concretizeParameterExpr(node, loc, attr);
          });
      if (node->hasError.load())
        return failure();
    }
    Operation *terminator = block.empty() ? nullptr : &block.back();
    if (!terminator) {
      node->setToError(ErrorTree(op.getLoc(), Error(kUnknownTerminator)));
      return failure();
    }
    Block *parent = op->getBlock();
    parent->getOperations().splice(op->getIterator(), block.getOperations());
    if (auto yield = dyn_cast<ParamYieldOp>(terminator)) {
      op->replaceAllUsesWith(yield.getOperands());
      yield->erase();
    } else if (isa<HLCF::ControlFlowTerminator>(terminator)) {
      // The code after the branch is never reached; it goes when the
      // instance is finalised.
      parent->splitBlock(op.getOperation());
      for (OpResult result : op->getResults())
        result.dropAllUses();
    } else {
      node->setToError(
          ErrorTree(terminator->getLoc(), Error(kUnknownTerminator)));
      return failure();
    }
    recursivelyEraseFromNestedScopes(node, op.getOperation());
    SmallVectorImpl<Operation *> &below =
        node->stack[node->stack.size() - 2].ops;
    if (below.empty() || below.back() != op.getOperation())
      llvm::report_fatal_error("a compile-time if left its work item");
    below.pop_back();
    op->erase();
    return success();
  };
  node->stack.emplace_back(std::move(ops), std::move(callback),
                           std::make_unique<ParametricIREvaluator>(evaluator));
  return ElaborationState::Skip;
}
