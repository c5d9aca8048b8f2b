//===- ConditionalExprs.cpp - Conditional expressions ---------------------===//
//
// `T if C else F` at run time, at compile time and in parameter expressions.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;

AnyValue IfElseOpNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}
