//===- UncheckedCallEmission.cpp - Calls of a chosen callee ---------------===//
//
// The call of a callee that overload resolution has chosen: the callee's
// normal form, the error-type adaptation, the choice between a run-time
// call and a compile-time application, the call operation and the shaping
// of its result.
//
//===----------------------------------------------------------------------===//

#include "UncheckedCallEmission.h"

#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// The bodies follow; until then every call gives up its destination.
CValue IREmitter::emitCallUnchecked(RValue, CallOperands &&operands) {
  if (operands.getDest().isSpecified())
    operands.getDest().resetForError(*this);
  return {};
}
