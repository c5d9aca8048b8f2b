//===- GetterSetterAccess.cpp - Getters and setters -----------------------===//
//
// Element access and undeclared attributes through getter and setter methods.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;

AnyValue Q::BROX::LIT::emitGetterSetterAccess(const ExprNode *expr,
                                              ASTExprAnd<CValue>,
                                              llvm::ArrayRef<Operand>,
                                              ExprDest &, IREmitter &emitter) {
  return reportNotEmittedYet(expr, emitter);
}
