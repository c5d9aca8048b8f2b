//===- FunctionTypeExprs.cpp - Function types and lambdas -----------------===//
//
// Written function types, generator types and lambda expressions.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;

// Each of these expression kinds answers emission by passing itself to reportNotEmittedYet and
// returning what that gives. The destination parameter is left unnamed, so this code itself
// neither reads, fills nor resets the destination.
AnyValue FunctionTypeNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}

AnyValue GeneratorTypeNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}

AnyValue LambdaNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}
