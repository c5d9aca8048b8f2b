//===- BROXOpsFoldersCalls.cpp - Calls and closures at compile time -------===//
//
// How the call operations, closures and returns run in the two compile-time
// interpreters, and the canonicalisations that turn indirect calls into
// direct ones as their callees become known. A hook never produces results
// itself: it moves control into the callee's body (whose return delivers
// them) or hands a value to the state.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "BROXOpsSupport.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

/// Evaluation-frame tags of the other parametric calls, one per call
/// operation (`brox.call`'s is `kCallFrameTag`).
enum : int {
  kCallParamFrameTag = 8,
  kCallIndirectFrameTag = 9,
};

/// Runs the function `symbol` names in the bytecode interpreter: the
/// callee's parameter values play no part in concrete code. The callers
/// read the callee through its attribute class where they know it: a cast
/// to the callable interface looks the interface up, on every call.
static ErrorTreeOrSuccess callConcrete(Operation *op, SymbolRefAttr symbol,
                                       ArrayRef<Attribute> arguments,
                                       InterpreterState &state) {
  ErrorOr<Region &> body = state.lookupFunctionBody(symbol);
  if (!body)
    return ErrorTree(op->getLoc(), body.takeError());
  return state.callFunctionBody(*body, arguments);
}

/// Runs `callee` in the parametric interpreter. The parameter values and the
/// evaluation frame exist before control enters the body, and the owner's
/// declarations are bound once the callee's interpreter frame is pushed, so
/// that the body's first operation already sees them. Popping that frame on
/// return closes both scopes again.
static ErrorTreeOrSuccess callParametric(Operation *op, SymbolRefAttr symbol,
                                         ArrayRef<TypedAttr> values,
                                         ArrayRef<Attribute> arguments,
                                         ParametricInterpreterState &state,
                                         int tag) {
  ErrorOr<std::pair<Region *, Operation *>> found =
      state.lookupParametricFunctionBody(symbol);
  if (!found)
    return ErrorTree(op->getLoc(), found.takeError());
  auto [body, owner] = *found;
  if (!body)
    return BROX::detail::opError(op, "cannot find callee");
  // An instantiated function comes without a generator; its body still has
  // an owner, which then takes no bindings.
  if (!owner)
    owner = body->getParentOp();
  state.pushParamValues(values, /*newFrame=*/true, /*scope=*/nullptr);
  state.pushEvalFrame(owner, body, values, tag);
  ErrorTreeOrSuccess called = state.callFunctionBody(*body, arguments);
  if (called)
    state.setDeclBindings(owner, values);
  return called;
}

//===----------------------------------------------------------------------===//
// brox.call
//===----------------------------------------------------------------------===//

ErrorTreeOrSuccess CallOp::interpret(ArrayRef<Attribute> operands,
                                     InterpreterState &state) {
  return state.callFunctionFrom(*this, getCallee().getSymbol(), operands);
}

ErrorTreeOrSuccess
CallOp::parametric_interpret(ArrayRef<Attribute> operands,
                             ParametricInterpreterState &state) {
  auto callee = dyn_cast_or_null<SymbolConstantAttr>(
      state.getReboundAttribute(Attribute(getCallee())));
  if (!callee)
    return BROX::detail::opError(*this, "cannot find callee");
  return callParametric(*this, callee.getSymbol(), callee.getParamValues(),
                        operands, state, kCallFrameTag);
}

//===----------------------------------------------------------------------===//
// brox.call_param
//===----------------------------------------------------------------------===//

ErrorTreeOrSuccess
CallParamOp::parametric_interpret(ArrayRef<Attribute> operands,
                                  ParametricInterpreterState &state) {
  auto callee = dyn_cast_or_null<SymbolConstantAttr>(
      state.getReboundAttribute(getCallee()));
  if (!callee)
    return BROX::detail::opError(*this, "cannot find callee");
  return callParametric(*this, callee.getSymbol(), callee.getParamValues(),
                        operands, state, kCallParamFrameTag);
}

LogicalResult CallParamOp::canonicalize(CallParamOp op,
                                        PatternRewriter &rewriter) {
  auto callee = dyn_cast<SymbolConstantAttr>(op.getCallee());
  if (!callee)
    return rewriter.notifyMatchFailure(op, "callee is not a symbol constant");
  rewriter.replaceOpWithNewOp<CallOp>(op, op.getResultTypes(), callee,
                                      op.getArguments(), op.getTailKindAttr());
  return success();
}

//===----------------------------------------------------------------------===//
// brox.call_indirect
//===----------------------------------------------------------------------===//

/// The closure a `brox.call_indirect` calls: its first operand value.
static CallableSymbolAttrInterface closureOf(ArrayRef<Attribute> operands) {
  if (operands.empty())
    return {};
  return dyn_cast_or_null<CallableSymbolAttrInterface>(operands.front());
}

ErrorTreeOrSuccess CallIndirectOp::interpret(ArrayRef<Attribute> operands,
                                             InterpreterState &state) {
  CallableSymbolAttrInterface closure = closureOf(operands);
  if (!closure)
    return BROX::detail::opError(*this,
                                 "couldn't resolve brox.call_indirect callee");
  return callConcrete(*this, closure.getSymbol(), operands.drop_front(), state);
}

ErrorTreeOrSuccess
CallIndirectOp::parametric_interpret(ArrayRef<Attribute> operands,
                                     ParametricInterpreterState &state) {
  // The closure is a value already: nothing to rebind.
  CallableSymbolAttrInterface closure = closureOf(operands);
  if (!closure)
    return BROX::detail::opError(*this,
                                 "couldn't resolve brox.call_indirect callee");
  return callParametric(*this, closure.getSymbol(), closure.getParamValues(),
                        operands.drop_front(), state, kCallIndirectFrameTag);
}

LogicalResult CallIndirectOp::canonicalize(CallIndirectOp op,
                                           PatternRewriter &rewriter) {
  auto closure = op.getCallee().getDefiningOp<CreateClosureOp>();
  if (!closure)
    return rewriter.notifyMatchFailure(op, "callee op is not create closure");
  ValueRange captures = closure.getCaptures();
  TailKind tailKind = op.getTailKind();
  // A musttail call must keep the caller's argument list; the captured
  // values would lengthen it.
  if (tailKind == TailKind::musttail && !captures.empty())
    return rewriter.notifyMatchFailure(
        op, "a musttail call cannot take captured values as arguments");
  SmallVector<Value> operands(captures.begin(), captures.end());
  llvm::append_range(operands, op.getArguments());
  rewriter.replaceOpWithNewOp<CallParamOp>(op, op.getResultTypes(),
                                           closure.getCallee(), operands,
                                           op.getTailKindAttr());
  return success();
}

//===----------------------------------------------------------------------===//
// brox.create_closure
//===----------------------------------------------------------------------===//

/// A closure formed at compile time is its callee attribute; one that binds
/// values would need a capture record the interpreters do not have.
static ErrorTreeOrSuccess formClosure(CreateClosureOp op, TypedAttr callee,
                                      InterpreterState &state) {
  if (!op.getCaptures().empty())
    return BROX::detail::opError(op,
                                 "TODO: cannot form a closure at compile time");
  if (!callee)
    return BROX::detail::opError(op, "cannot find callee");
  state.mapResults({callee});
  return SuccessType();
}

ErrorTreeOrSuccess CreateClosureOp::interpret(ArrayRef<Attribute>,
                                              InterpreterState &state) {
  return formClosure(*this, getCallee(), state);
}

ErrorTreeOrSuccess
CreateClosureOp::parametric_interpret(ArrayRef<Attribute>,
                                      ParametricInterpreterState &state) {
  if (!getCaptures().empty())
    return formClosure(*this, getCallee(), state);
  return formClosure(*this, state.getReboundAttribute(getCallee()), state);
}

//===----------------------------------------------------------------------===//
// brox.return
//===----------------------------------------------------------------------===//

ErrorTreeOrSuccess ReturnOp::interpret(ArrayRef<Attribute> operands,
                                       InterpreterState &state) {
  state.returnFromFunction(operands);
  return SuccessType();
}

ErrorTreeOrSuccess
ReturnOp::parametric_interpret(ArrayRef<Attribute> operands,
                               ParametricInterpreterState &state) {
  state.returnFromFunction(operands);
  return SuccessType();
}
