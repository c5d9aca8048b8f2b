//===- CompileTimeControl.h - Compile-time if and for -----------*- C++ -*-===//
//
// Both elaborators take a compile-time branch and unroll a compile-time loop
// the same way: the branch elaborates only its taken region, in a work item
// of its own, and then stands in place of the if; the loop runs its iterator
// and elaborates one copy of its body per value, each in a work item whose
// evaluator binds the loop variable. The elaborators differ only in how the
// iterator's functions are found and called, and in how a declaration is
// bound; those come in as callbacks.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ELABORATOR_COMPILETIMECONTROL_H
#define BROX_LIB_ELABORATOR_COMPILETIMECONTROL_H

#include "OpEvaluation.h"

#include "BROX/Elaborator/InstanceSteps.h"
#include "BROX/Elaborator/ParamForUnrolling.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFOps.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace Q::BROX {

inline constexpr llvm::StringLiteral kUnknownComptimeIfTerminator =
    "unknown terminator kind for comptime if (compiler bug, please report!)";

/// A compile-time if: the taken region's ops go to a work item of their own
/// whose evaluator copies the one around it; once they are elaborated the
/// region takes the if's place.
template <typename NodeT>
ElaborationState processComptimeIf(NodeT *node, ParamIfOp op,
                                   bool elaborateDebugInfo) {
  using EvaluatorT = std::remove_reference_t<decltype(topEvaluator(node))>;
  Evaluated<mlir::Attribute> cond = evaluate(node, op.getLoc(), op.getCond());
  if (!cond.ready())
    return cond.state;
  auto fail = [&](const llvm::Twine &message) {
    storeError(node, ErrorTree(op.getLoc(), Error(message)));
    return ElaborationState::Interrupted;
  };
  auto simd = mlir::dyn_cast<SIMDAttr>(cond.value);
  if (!simd)
    return fail("a compile-time if's condition is not a constant boolean");
  bool taken = simd.getAsBool();
  mlir::Region &region = taken ? op.getThenRegion() : op.getElseRegion();
  if (region.empty() || !llvm::hasSingleElement(region))
    return fail("the taken region of a compile-time if must hold one block");
  llvm::SmallVector<mlir::Operation *> ops;
  if (failed(collectOpsToProcessInside(region, node->uses, ops)))
    return fail("a compile-time if's region has no parameter scope");

  auto callback = [op, taken, elaborateDebugInfo](
                      NodeT *node) mutable -> mlir::LogicalResult {
    if (node->stack.size() < 2)
      llvm::report_fatal_error("expected at least two work items");
    mlir::Block &block =
        (taken ? op.getThenRegion() : op.getElseRegion()).front();
    if (elaborateDebugInfo &&
        failed(concretizeLocsWithTopEvaluator(
            node, llvm::make_range(block.begin(), block.end()))))
      return mlir::failure();
    mlir::Operation *terminator = block.empty() ? nullptr : &block.back();
    if (!terminator) {
      storeError(node,
                 ErrorTree(op.getLoc(), Error(kUnknownComptimeIfTerminator)));
      return mlir::failure();
    }
    mlir::Block *parent = op->getBlock();
    parent->getOperations().splice(op->getIterator(), block.getOperations());
    if (auto yield = mlir::dyn_cast<ParamYieldOp>(terminator)) {
      op->replaceAllUsesWith(yield.getOperands());
      yield->erase();
    } else if (mlir::isa<HLCF::ControlFlowTerminator>(terminator)) {
      // The code after the branch is never reached; it goes when the
      // instance is finalised.
      parent->splitBlock(op.getOperation());
      for (mlir::OpResult result : op->getResults())
        result.dropAllUses();
    } else {
      storeError(node, ErrorTree(terminator->getLoc(),
                                 Error(kUnknownComptimeIfTerminator)));
      return mlir::failure();
    }
    recursivelyEraseFromNestedScopes(node, op.getOperation());
    llvm::SmallVectorImpl<mlir::Operation *> &below =
        node->stack[node->stack.size() - 2].ops;
    if (below.empty() || below.back() != op.getOperation())
      llvm::report_fatal_error("a compile-time if left its work item");
    below.pop_back();
    op->erase();
    return mlir::success();
  };
  node->stack.emplace_back(std::move(ops), std::move(callback),
                           std::make_unique<EvaluatorT>(topEvaluator(node)));
  return ElaborationState::Skip;
}

/// Builds the argument of one iterator call; the callee's evaluator rebinds
/// the types it names.
using ParamForArgumentFn = llvm::function_ref<mlir::TypedAttr(
    llvm::function_ref<mlir::Type(mlir::Type)> rebindType)>;

/// A compile-time for, unrolled. `FunctionT` is what an elaborator calls
/// for one of the iterator's functions:
/// - `resolve(value, missing, fn, type)` finds it for the evaluated
///   function constant `value` and sets `type` to its function type; the
///   state to end the handler with, if it cannot (an error with text
///   `missing` when `value` names no function);
/// - `checkHasNext(fn, type)`: an error text the elaborator has for the
///   has-next function beyond the common checks, or none;
/// - `call(evaluator, fn, withResultSlot, makeArgument)` calls it;
/// - `bind(evaluator, decl, value)` binds the loop variable for one
///   iteration.
template <typename FunctionT, typename NodeT, typename ResolveFn,
          typename CheckHasNextFn, typename CallFn, typename BindFn>
ElaborationState
unrollComptimeFor(NodeT *node, ParamForOp op, uint32_t warnThreshold,
                  bool elaborateDebugInfo, ResolveFn resolve,
                  CheckHasNextFn checkHasNext, CallFn call, BindFn bind) {
  using EvaluatorT = std::remove_reference_t<decltype(topEvaluator(node))>;
  using WorkItemT = typename NodeT::WorkItem;
  mlir::Location loc = op.getLoc();
  Evaluated<mlir::Attribute> initial = evaluate(node, loc, op.getInitial());
  if (!initial.ready())
    return initial.state;
  Evaluated<mlir::Attribute> hasNext = evaluate(node, loc, op.getHasNext());
  if (!hasNext.ready())
    return hasNext.state;
  Evaluated<mlir::Attribute> getNext = evaluate(node, loc, op.getGetNextIter());
  if (!getNext.ready())
    return getNext.state;
  llvm::SmallVector<mlir::Type, 6> resultTypes;
  if (ElaborationState state = evaluateResultTypes(node, op, resultTypes);
      state != ElaborationState::Done)
    return state;
  // Evaluated before anything is built, so that the unrolling never stops
  // half done.
  Evaluated<mlir::Type> declType =
      evaluate(node, loc, op.getParamDecl().getType());
  if (!declType.ready())
    return declType.state;

  auto fail = [&](const llvm::Twine &message) {
    storeError(node, ErrorTree(loc, Error(message)));
    return ElaborationState::Interrupted;
  };
  FunctionT hasNextFn, getNextFn;
  FuncType hasNextType, getNextType;
  if (std::optional<ElaborationState> state = resolve(
          hasNext.value,
          "INTERNAL ERROR: paramfor_has_next should resolve to a concrete "
          "function",
          hasNextFn, hasNextType))
    return *state;
  if (std::optional<llvm::StringLiteral> message =
          checkHasNext(hasNextFn, hasNextType))
    return fail(*message);
  if (std::optional<ElaborationState> state =
          resolve(getNext.value,
                  "INTERNAL ERROR: paramfor_get_next_iter should resolve to a "
                  "concrete function",
                  getNextFn, getNextType))
    return *state;
  if (std::optional<llvm::StringLiteral> message =
          checkParamForIteratorTypes(hasNextType, getNextType))
    return fail(*message);

  auto first = mlir::dyn_cast<mlir::TypedAttr>(initial.value);
  if (!first)
    return fail("the initial value of 'brox.param.for' is not typed");
  llvm::SmallVector<mlir::TypedAttr, 3> values;
  EvaluatorT &evaluator = topEvaluator(node);
  mlir::Type hasNextArgType = hasNextType.getArguments().front();
  ErrorTreeOrSuccess iterated = runParamForIterator(
      loc, first, warnThreshold,
      [&](mlir::TypedAttr value) {
        evaluator.setErrorLoc(loc);
        return call(evaluator, hasNextFn, /*withResultSlot=*/false,
                    [&](llvm::function_ref<mlir::Type(mlir::Type)> rebind) {
                      return paramForHasNextArgument(
                          hasNextType, rebind(hasNextArgType), value);
                    });
      },
      [&](mlir::TypedAttr value) {
        evaluator.setErrorLoc(loc);
        return call(evaluator, getNextFn, /*withResultSlot=*/true,
                    [&](llvm::function_ref<mlir::Type(mlir::Type)>) {
                      return paramForNextArgument(value);
                    });
      },
      values);
  if (!iterated) {
    storeError(node, takeError(iterated));
    return ElaborationState::Interrupted;
  }
  if (declType.value != first.getType())
    return fail("the type of the loop variable of 'brox.param.for' is not the "
                "type of its iterator values");
  mlir::Block &elseBlock = op.getElseRegion().front();
  if (elseBlock.empty() || !mlir::isa<UnreachableOp>(elseBlock.front()))
    return fail("the else region of 'brox.param.for' must begin with "
                "'brox.unreachable'");
  llvm::SmallVector<mlir::Operation *> bodyOps;
  if (failed(collectOpsToProcessInside(op.getBody(), node->uses, bodyOps)))
    return fail("the body of 'brox.param.for' has no parameter scope");
  mlir::FailureOr<llvm::SmallVector<mlir::Operation *>> declOps =
      collectParamForDeclOps(op, node->uses);
  if (failed(declOps))
    return fail("a region inside 'brox.param.for' has no parameter scope");

  // From here on the loop is rebuilt; nothing fails any more.
  mlir::OpBuilder builder(op);
  auto outerLabel = mlir::StringAttr::get(op.getContext(), kParamForOuterLabel);
  auto outer = HLCF::LoopOp::create(builder, loc, resultTypes, outerLabel);
  mlir::Block *outerBody = builder.createBlock(&outer.getBody());
  builder.setInsertionPointToEnd(outerBody);

  std::vector<WorkItemT> &stack = node->stack;
  stack.back().ops.pop_back();
  auto completion = [op, outer](NodeT *node) mutable -> mlir::LogicalResult {
    recursivelyEraseFromNestedScopes(node, op.getOperation());
    op->erase();
    flattenParamForNest(outer);
    return mlir::success();
  };
  // `stack` grows below; the template is owned by the finishing item.
  auto base = std::make_unique<EvaluatorT>(evaluator);
  const EvaluatorT &baseEvaluator = *base;
  stack.emplace_back(llvm::SmallVector<mlir::Operation *>(),
                     std::move(completion), std::move(base));

  llvm::SmallVector<mlir::Value> carried(op.getOperands());
  std::vector<WorkItemT> items;
  items.reserve(values.size());
  for (mlir::TypedAttr iteration : values) {
    llvm::SmallVector<mlir::Operation *> ops;
    HLCF::LoopOp loop = cloneParamForIteration(
        op, builder, resultTypes, carried, bodyOps, *declOps, node->uses, ops);
    // Each iteration copies the template when it first evaluates: the
    // iterations wait on the stack without an evaluator each.
    auto makeEvaluator = [&baseEvaluator, bind, decl = op.getParamDecl(),
                          iteration]() {
      auto iterationEvaluator = std::make_unique<EvaluatorT>(baseEvaluator);
      bind(*iterationEvaluator, decl, iteration);
      return iterationEvaluator;
    };
    mlir::Region *iterationBody = &loop.getBody();
    auto callback = [iterationBody, elaborateDebugInfo,
                     outerLabel](NodeT *node) -> mlir::LogicalResult {
      mlir::Block &block = iterationBody->front();
      if (elaborateDebugInfo &&
          failed(concretizeLocsWithTopEvaluator(
              node, llvm::make_range(block.begin(), block.end()))))
        return mlir::failure();
      lowerParamForExits(*iterationBody, outerLabel);
      return mlir::success();
    };
    items.emplace_back(std::move(ops), std::move(callback),
                       llvm::unique_function<std::unique_ptr<EvaluatorT>()>(
                           std::move(makeEvaluator)));
  }
  HLCF::BreakOp::create(builder, loc, carried, outerLabel);
  // The iterations have their own scopes now; the template's are never read
  // again. Kept until the loop is done, they would pile up along a nest of
  // loops, each level holding the scopes of everything inside it.
  recursivelyEraseFromNestedScopes(node, op.getOperation());
  op->replaceAllUsesWith(outer.getResults());
  for (WorkItemT &item : items)
    stack.push_back(std::move(item));
  return ElaborationState::Skip;
}

} // namespace Q::BROX

#endif // BROX_LIB_ELABORATOR_COMPILETIMECONTROL_H
