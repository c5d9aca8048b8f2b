//===- OpEvaluation.h - Evaluating the values of one op ---------*- C++ -*-===//
//
// Every handler of an instance's ops evaluates parameter expressions with
// the top frame's evaluator and meets the same three outcomes: an error,
// which becomes the node's error and ends its processing; a value that is
// not available yet, which makes the node wait; or the concrete value.
// Both elaborators' nodes keep a stack of frames whose back holds the
// evaluator, so these helpers serve either node type.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ELABORATOR_OPEVALUATION_H
#define BROX_LIB_ELABORATOR_OPEVALUATION_H

#include "BROX/Elaborator/Concretization.h"
#include "BROX/Elaborator/ElaborationGraph.h"
#include "BROX/Elaborator/IREvaluator.h"

#include "IR/Diagnostics/ErrorTree.h"
#include "IR/Support/OpAttributes.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Types.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <utility>

namespace Q::BROX {

/// Gives `node` its error unless it has one: an evaluator's own handler may
/// have stored one while the call that returns this one ran.
inline void storeError(ImplNodeBase *node, ErrorTree error) {
  if (!node->hasError.load())
    node->setToError(std::move(error));
}

/// The top frame's evaluator, made now if the frame was given the means to
/// make it.
template <typename NodeT> auto &topEvaluator(NodeT *node) {
  if (node->stack.empty())
    llvm::report_fatal_error("an op evaluated outside a work item");
  auto &item = node->stack.back();
  if (!item.evaluator && item.makeEvaluator) {
    item.evaluator = item.makeEvaluator();
    item.makeEvaluator = nullptr;
  }
  return *item.evaluator;
}

/// The three outcomes of evaluating one value for a handler.
template <typename T> struct Evaluated {
  ElaborationState state = ElaborationState::Done;
  T value;
  bool ready() const { return state == ElaborationState::Done; }
};

template <typename T>
Evaluated<T> settle(ImplNodeBase *node, ErrorTreeOr<T> result) {
  if (!result) {
    storeError(node, takeError(result));
    return {ElaborationState::Interrupted, T()};
  }
  if (!*result)
    return {ElaborationState::Blocked, T()};
  return {ElaborationState::Done, *result};
}

template <typename NodeT>
Evaluated<mlir::Attribute> evaluate(NodeT *node, mlir::Location loc,
                                    mlir::Attribute attr) {
  return settle(node,
                topEvaluator(node).concretizeParameterExpr(node, loc, attr));
}

template <typename NodeT>
Evaluated<mlir::Type> evaluate(NodeT *node, mlir::Location loc,
                               mlir::Type type) {
  return settle(node,
                topEvaluator(node).concretizeParameterExpr(node, loc, type));
}

/// The concrete types of `op`'s results, in order, into `types`; the first
/// that is not concrete ends it with its state.
template <typename NodeT>
ElaborationState evaluateResultTypes(NodeT *node, mlir::Operation *op,
                                     llvm::SmallVectorImpl<mlir::Type> &types) {
  for (mlir::Type type : op->getResultTypes()) {
    Evaluated<mlir::Type> concrete = evaluate(node, op->getLoc(), type);
    if (!concrete.ready())
      return concrete.state;
    types.push_back(concrete.value);
  }
  return ElaborationState::Done;
}

/// Gives `op`'s results their concrete types, in order; the first that is
/// not concrete ends it with its state.
template <typename NodeT>
ElaborationState concretizeResultTypes(NodeT *node, mlir::Operation *op) {
  llvm::SmallVector<mlir::Type, 4> types;
  if (ElaborationState state = evaluateResultTypes(node, op, types);
      state != ElaborationState::Done)
    return state;
  for (auto [result, type] : llvm::zip_equal(op->getResults(), types))
    result.setType(type);
  return ElaborationState::Done;
}

/// Evaluates every attribute of `op`'s dictionary, inherent ones included,
/// in order; the first that is not concrete ends it with its state. When
/// all are concrete and one differs, the op gets the concrete dictionary;
/// otherwise it keeps its own.
template <typename NodeT>
ElaborationState concretizeOpAttributes(NodeT *node, mlir::Operation *op) {
  mlir::Location loc = op->getLoc();
  ElaborationState state = ElaborationState::Done;
  (void)replaceAttrs(op, [&](mlir::Attribute attr) {
    Evaluated<mlir::Attribute> value = evaluate(node, loc, attr);
    state = value.state;
    return value.ready() ? value.value : mlir::Attribute();
  });
  return state;
}

/// Makes concrete, with the top frame's evaluator, the locations of `ops`
/// and of everything nested in them; failure with the error on the node.
template <typename NodeT>
mlir::LogicalResult concretizeLocsWithTopEvaluator(
    NodeT *node, llvm::iterator_range<mlir::Block::iterator> ops) {
  auto &evaluator = topEvaluator(node);
  concretizeLocsInScope(
      ops, node,
      [&](mlir::Location loc,
          mlir::Attribute attr) -> ErrorTreeOr<mlir::Attribute> {
        return evaluator.concretizeParameterExpr(node, loc, attr);
      });
  return mlir::failure(node->hasError.load());
}

/// The same for the instance op's own location and its body, once the
/// instance's ops are processed.
template <typename NodeT>
mlir::LogicalResult concretizeInstanceLocs(NodeT *node) {
  auto &evaluator = topEvaluator(node);
  mlir::Operation *op = node->op.getOperation();
  mlir::LocationAttr own = concretizeAttr(
      op->getLoc(), op->getLoc(), node,
      [&](mlir::Location errorLoc,
          mlir::Attribute attr) -> ErrorTreeOr<mlir::Attribute> {
        return evaluator.concretizeParameterExpr(node, errorLoc, attr);
      });
  if (!own)
    return mlir::failure();
  op->setLoc(own);
  mlir::Region &body = node->op.getBodyRegion();
  if (body.empty())
    return mlir::failure(node->hasError.load());
  return concretizeLocsWithTopEvaluator(
      node, llvm::make_range(body.front().begin(), body.front().end()));
}

/// Code after the entry block of a region is what a compile-time branch
/// made unreachable; it is erased when the node completes.
inline bool isOutsideEntryBlock(mlir::Operation *op) {
  mlir::Block *block = op->getBlock();
  return block && block->getParent() && !block->isEntryBlock();
}

/// The fatal errors of a handler or callback that broke its contract with
/// the frame loop.
struct FrameLoopTexts {
  llvm::StringRef interruptedWithoutError;
  llvm::StringRef skipWithoutFrame;
  llvm::StringRef frameWithoutSkip;
  llvm::StringRef callbackFailedWithoutError;
  llvm::StringRef unexpectedError;
};

/// Processes the ops of the node's frames from the back of the top frame,
/// each through `processOp`: `Skip` goes on with the frame it pushed,
/// `Done` drops the op, a frame whose ops are done runs its callback and is
/// popped. Success once the frames are done or the node holds an error;
/// failure when an op makes it wait.
template <typename NodeT, typename ProcessOpFn>
mlir::LogicalResult processFrames(NodeT *node, ProcessOpFn processOp,
                                  const FrameLoopTexts &texts) {
  while (!node->stack.empty()) {
    size_t depth = node->stack.size();
    bool pushed = false;
    while (!pushed && !node->stack.back().ops.empty()) {
      mlir::Operation *op = node->stack.back().ops.back();
      switch (processOp(op)) {
      case ElaborationState::Blocked:
        return mlir::failure();
      case ElaborationState::Interrupted:
        if (!node->hasError.load())
          llvm::report_fatal_error(texts.interruptedWithoutError);
        return mlir::success();
      case ElaborationState::Done:
        if (node->stack.size() != depth)
          llvm::report_fatal_error(texts.frameWithoutSkip);
        node->stack.back().ops.pop_back();
        break;
      case ElaborationState::Skip:
        if (node->stack.size() <= depth)
          llvm::report_fatal_error(texts.skipWithoutFrame);
        pushed = true;
        break;
      }
    }
    if (pushed)
      continue;
    if (mlir::failed(node->stack.back().callback(node))) {
      if (!node->hasError.load())
        llvm::report_fatal_error(texts.callbackFailedWithoutError);
      return mlir::success();
    }
    node->stack.pop_back();
  }
  if (node->hasError.load())
    llvm::report_fatal_error(texts.unexpectedError);
  return mlir::success();
}

} // namespace Q::BROX

#endif // BROX_LIB_ELABORATOR_OPEVALUATION_H
