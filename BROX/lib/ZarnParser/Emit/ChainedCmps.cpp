//===- ChainedCmps.cpp - Comparisons --------------------------------------===//
//
// Comparisons, single or chained, each operand evaluated once. In
// `a < b < c` the second comparison runs in the then-region of an `hlcf.if`
// on the truth of the first, with b's value reused as its left operand;
// comparisons of compile-time values fold to "cond" expressions instead.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/HLCF/IR/HLCFOps.h"

#include <optional>

using namespace Q::BROX::LIT;
using Q::BROX::ParamOperatorAttr;
using Q::BROX::POC;

AnyValue ChainedCmpOpNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  OperandOrderTracker order(emitter);
  AnyValue first = emitter.emitExpr(exprs[0], EC_OperatorArgument);
  order.noteEmitted();
  AnyValue second = emitter.emitExpr(exprs[1], EC_OperatorArgument);
  order.noteEmitted();
  if (!first || !second)
    return {};
  OperandValue sides[] = {
      {{}, {first, exprs[0]}, ArgUnpackStyle::kPositional},
      {{}, {second, exprs[1]}, ArgUnpackStyle::kPositional}};
  order.apply(sides);

  // A single comparison delivers straight into the destination.
  if (exprs.size() == 2)
    return emitBinOpCall({first, exprs[0]}, {second, exprs[1]}, ops[0], dest,
                         this, emitter, sides[0].readPoint);

  // The middle operand is read by two comparisons: evaluated once into a
  // borrow that both share, so a place is neither copied nor loaded twice
  // and a temporary lives across both.
  BValue middle = emitter.emitBValue({second, exprs[1]}, EC_OperatorArgument);
  if (!middle)
    return {};
  AnyValue current(middle);
  ExprDest cmpDest(dest.getContext());
  AnyValue result =
      emitBinOpCall({first, exprs[0]}, {current, exprs[1]}, ops[0], cmpDest,
                    this, emitter, sides[0].readPoint);
  assert(!cmpDest.isSpecified() &&
         "ExprDest destroyed without being emitted into");
  RValue previous = emitter.emitRValue({result, exprs[1]}, EC_BooleanCondition);
  if (!previous)
    return {};
  AnyValue chained = emitNextCmp(emitter, 1, previous, current,
                                 /*yieldToParent=*/false, dest);
  return emitter.emitResult(chained, this, dest);
}

AnyValue ChainedCmpOpNode::emitNextCmp(IREmitter &emitter, uint64_t index,
                                       RValue previous, AnyValue current,
                                       bool yieldToParent,
                                       ExprDest &dest) const {
  SharedState &state = emitter.getSharedState();
  llvm::SMLoc reportLoc = exprs[index - 1]->getLoc();
  mlir::Location loc = state.translateLocation(reportLoc);
  ExprContext context = dest.getContext();
  bool isLast = index + 1 == ops.size();

  std::optional<mlir::OpBuilder::InsertPoint> savedPoint;
  if (emitter.hasBuilder())
    savedPoint = emitter.getBuilder().saveInsertionPoint();

  RValue condition =
      emitter.emitScalarBool({CValue(previous), this}, EC_BooleanCondition);
  if (!condition)
    return {};

  Q::HLCF::IfOp ifOp;
  if (emitter.hasBuilder()) {
    SRValue conditionRegister =
        emitter.emitSRValue({AnyValue(condition), this}, EC_BooleanCondition);
    if (!conditionRegister)
      return {};
    mlir::OpBuilder &builder = emitter.getBuilder();
    ifOp = Q::HLCF::IfOp::create(
        builder, loc, mlir::TypeRange{previous.getType().getMlirType()},
        conditionRegister.get());
    builder.createBlock(&ifOp.getThenRegion());
  }

  // The next operand is evaluated only when the chain is still true.
  AnyValue next = emitter.emitExpr(exprs[index + 1], EC_OperatorArgument);
  // A further comparison reads it again, so it is evaluated once, as the
  // middle operand of the first comparison is.
  if (next && !isLast)
    next = emitter.emitBValue({next, exprs[index + 1]}, EC_OperatorArgument);
  if (!next)
    return {};
  ExprDest cmpDest(context);
  AnyValue compared =
      emitBinOpCall({current, exprs[index]}, {next, exprs[index + 1]},
                    ops[index], cmpDest, this, emitter);
  assert(!cmpDest.isSpecified() &&
         "ExprDest destroyed without being emitted into");
  RValue result = emitter.emitRValue({compared, exprs[index]}, context);
  if (!result)
    return {};

  auto reportMismatch = [&] {
    state.emitError(reportLoc,
                    "comparison result types of chained comparison must match");
  };

  PValue previousValue = previous.getIfPValue();
  PValue conditionValue = condition.getIfPValue();
  PValue resultValue = result.getIfPValue();
  if (previousValue && conditionValue && resultValue) {
    if (ifOp) {
      ifOp.erase();
      emitter.getBuilder().restoreInsertionPoint(*savedPoint);
    }
    if (!previous.getRValueType().isEqualCanon(result.getRValueType())) {
      reportMismatch();
      return {};
    }
    RValue folded(mlir::Attribute(ParamOperatorAttr::get(
        POC::cond,
        {conditionValue.get(), resultValue.get(), previousValue.get()},
        resultValue.get().getType())));
    AnyValue chained = isLast ? AnyValue(folded)
                              : emitNextCmp(emitter, index + 1, folded, next,
                                            /*yieldToParent=*/false, dest);
    if (!chained || !yieldToParent)
      return chained;
    SRValue yielded = emitter.emitSRValue({chained, exprs[index]}, context);
    if (!yielded)
      return {};
    Q::HLCF::YieldOp::create(emitter.getBuilder(), loc,
                             mlir::ValueRange{yielded.get()});
    return chained;
  }

  if (!ifOp)
    llvm::report_fatal_error(
        "a run-time comparison is emitted with an insertion point");
  if (!result.getRValueType().isRegisterPassable(reportLoc, state)) {
    mlir::emitError(loc, "chained comparison operator does not currently "
                         "support memory-only return types");
    return {};
  }
  // Both branches yield the chain's value, so they must agree in type;
  // stopping here keeps the regions from yielding different types.
  if (!result.getRValueType().isEqualCanon(previous.getType())) {
    reportMismatch();
    return {};
  }

  mlir::OpBuilder &builder = emitter.getBuilder();
  if (isLast) {
    SRValue yielded =
        emitter.emitSRValue({AnyValue(result), exprs[index]}, context);
    if (!yielded)
      return {};
    Q::HLCF::YieldOp::create(builder, loc, mlir::ValueRange{yielded.get()});
  } else if (!emitNextCmp(emitter, index + 1, result, next,
                          /*yieldToParent=*/true, dest)) {
    return {};
  }

  // A false comparison is the chain's value.
  builder.createBlock(&ifOp.getElseRegion());
  ifOp->getResult(0).setType(previous.getType().getMlirType());
  SRValue previousRegister =
      emitter.emitSRValue({AnyValue(previous), exprs[index - 1]}, context);
  if (!previousRegister)
    return {};
  Q::HLCF::YieldOp::create(builder, loc,
                           mlir::ValueRange{previousRegister.get()});

  builder.restoreInsertionPoint(*savedPoint);
  if (yieldToParent)
    Q::HLCF::YieldOp::create(builder, loc,
                             mlir::ValueRange{ifOp->getResult(0)});
  return SRValue(ifOp->getResult(0));
}
