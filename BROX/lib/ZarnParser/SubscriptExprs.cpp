//===- SubscriptExprs.cpp - Subscripts ------------------------------------===//
//
// Subscripts, slices and explicit parameter bindings.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;

ExprNode::ELVIITResult SubscriptNode::emitLCVIR(ExprDest &, IREmitter &emitter,
                                                bool) const {
  return reportNotEmittedYet(this, emitter);
}

AnyValue SliceLiteralNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}

bool Q::BROX::LIT::parseParameterBindings(llvm::ArrayRef<Operand> operands,
                                          IREmitter &emitter, ParamBindings &,
                                          ParamBindings::BindingKind) {
  if (!operands.empty())
    reportNotEmittedYet(operands.front().expr, emitter);
  return operands.empty();
}
