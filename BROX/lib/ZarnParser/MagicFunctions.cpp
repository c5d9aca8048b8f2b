//===- MagicFunctions.cpp - Magic functions -------------------------------===//
//
// The built-in magic functions: origin_of, type_of, conforms_to and the rest.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;

AnyValue MagicFunctionNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}
