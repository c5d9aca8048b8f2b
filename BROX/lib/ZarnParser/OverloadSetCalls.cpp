//===- OverloadSetCalls.cpp - Method, constructor and indirect calls ------===//
//
// The calls whose callee is not a named overload set: a method of the first
// operand, a type's constructors, and a value that is called (a function
// value, a function literal, or an object with "__call__"). Each ends in
// overload resolution and in the unchecked call emitter.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/IREmitter.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/CallOperands.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/LIT/IR/LITOps.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// Until overload resolution lands, a call reports that it is not emitted
/// and gives up its destination.
static CValue reportCallPending(IREmitter &emitter, CallOperands &operands) {
  const ExprNode *expr = operands.getExpr();
  if (expr)
    emitter.getSharedState().emitError(expr->getLoc(),
                                       "TODO: calls are not emitted yet")
        << expr->getRange();
  else
    emitter.getSharedState().emitError(emitter.getDecl().getLoc(),
                                       "TODO: calls are not emitted yet");
  operands.getDest().resetForError(emitter);
  return {};
}

CValue IREmitter::emitConstructorCall(ASTType, CallOperands operands) {
  return reportCallPending(*this, operands);
}

CValue IREmitter::emitNamedMethodCall(llvm::StringRef, CallOperands operands) {
  assert(operands.size() && "Cannot emit a method call without a receiver!");
  return reportCallPending(*this, operands);
}

CValue IREmitter::emitIndirectCall(CValue, CallOperands operands) {
  return reportCallPending(*this, operands);
}

CValue
IREmitter::emitIndirectCallInTryBlock(CValue, CallOperands operands,
                                      const std::function<void(VarDeclOp)> &) {
  return reportCallPending(*this, operands);
}
