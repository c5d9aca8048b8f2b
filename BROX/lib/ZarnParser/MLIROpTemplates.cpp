//===- MLIROpTemplates.cpp - Inline MLIR templates ------------------------===//
//
// The backtick template form `__mlir_op[...]` with its placeholders.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;

AnyValue Q::BROX::LIT::emitFStringSubscriptMLIROp(const SubscriptNode &node,
                                                  ExprDest &,
                                                  IREmitter &emitter) {
  return reportNotEmittedYet(&node, emitter);
}
