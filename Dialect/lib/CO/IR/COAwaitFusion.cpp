//===- COAwaitFusion.cpp - Awaits of coroutines in sight ------------------===//
//
// An await of a coroutine that is awaited nowhere else and whose creator is
// in sight needs no coroutine: a `co.execute` gives way to its own body, a
// `co.invoke` becomes a `co.hot_invoke` of the same callee. Every check runs
// before anything changes, so a refusal leaves the IR as it was, and the
// slots and results must be those the coroutine has, so the result is
// always valid IR.
//
//===----------------------------------------------------------------------===//

#include "Dialect/CO/IR/CODialect.h"

#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::CO;

static constexpr StringLiteral kSlotMismatch = "result slot types don't match";
static constexpr StringLiteral kOtherUses = "coroutine has other uses";

static LogicalResult fuseWithExecute(AwaitOp await, ExecuteOp execute,
                                     ArrayRef<Value> slots,
                                     PatternRewriter &rewriter) {
  Block &body = execute.getBodyRegion().front();
  if (body.getNumArguments() != slots.size() ||
      !llvm::equal(body.getArgumentTypes(), ValueRange(slots).getTypes()) ||
      !llvm::equal(await.getResultTypes(), execute.getTypes().getValue()))
    return rewriter.notifyMatchFailure(await, kSlotMismatch);
  if (!execute.getCoroutine().hasOneUse())
    return rewriter.notifyMatchFailure(await, kOtherUses);
  const auto *inliner =
      execute->getDialect()->getRegisteredInterface<COBodyInlinerInterface>();
  if (!inliner)
    return rewriter.notifyMatchFailure(
        await, "no body inliner is registered for the 'co' dialect");
  if (failed(
          inliner->inlineBody(rewriter, await, slots, execute.getBodyRegion())))
    return rewriter.notifyMatchFailure(await, "the body cannot be inlined");
  rewriter.eraseOp(execute);
  return success();
}

static LogicalResult fuseWithInvoke(AwaitOp await, InvokeOp invoke,
                                    ArrayRef<Value> slots,
                                    PatternRewriter &rewriter) {
  FuncType callee = invoke.getCalleeType().getBody();
  unsigned count = callee.getNumAsyncReturnSlots();
  ArrayRef<Type> arguments = callee.getArguments();
  if (count != slots.size() || arguments.size() < count ||
      !llvm::equal(arguments.take_back(count), ValueRange(slots).getTypes()) ||
      !llvm::equal(await.getResultTypes(), callee.getResults()))
    return rewriter.notifyMatchFailure(await, kSlotMismatch);
  if (!invoke.getCoroutine().hasOneUse())
    return rewriter.notifyMatchFailure(await, kOtherUses);
  SmallVector<Value> operands(invoke.getArguments());
  llvm::append_range(operands, slots);
  rewriter.setInsertionPoint(await);
  auto call =
      HotInvokeOp::create(rewriter, await.getLoc(), await.getResultTypes(),
                          invoke.getCallee(), operands);
  rewriter.replaceOp(await, call);
  rewriter.eraseOp(invoke);
  return success();
}

LogicalResult AwaitOp::canonicalize(AwaitOp await, PatternRewriter &rewriter) {
  // The await lists the slots the other way round from the signature.
  SmallVector<Value> slots(llvm::reverse(await.getSlots()));
  Operation *creator = await.getCoroutine().getDefiningOp();
  if (auto execute = dyn_cast_if_present<ExecuteOp>(creator))
    return fuseWithExecute(await, execute, slots, rewriter);
  if (auto invoke = dyn_cast_if_present<InvokeOp>(creator))
    return fuseWithInvoke(await, invoke, slots, rewriter);
  return failure();
}
