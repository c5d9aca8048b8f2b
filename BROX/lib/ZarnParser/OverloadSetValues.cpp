//===- OverloadSetValues.cpp - An overload set used as a function value ---===//
//
// A name that denotes functions, used without being called: the one
// candidate, the candidate the written parameter bindings fill, or the
// candidate whose function type converts to the type the context expects.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/OverloadSet.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

CValue OverloadSet::emitAsCValue(IREmitter &emitter, ExprDest &dest) const {
  // Until the filters land, only a set that already is one value resolves.
  const ExprNode *expr = selfValue.expr;
  if (PValue constant = getIfPValue()) {
    if (!dest.isSpecified())
      return constant;
    if (expr)
      return emitter.emitCResult(constant, expr, dest);
  }
  SharedState &state = emitter.getSharedState();
  if (expr)
    state.emitError(expr->getLoc(), "TODO: calls are not emitted yet")
        << expr->getRange();
  else
    state.emitError(emitter.getDecl().getLoc(),
                    "TODO: calls are not emitted yet");
  dest.resetForError(emitter);
  return {};
}
