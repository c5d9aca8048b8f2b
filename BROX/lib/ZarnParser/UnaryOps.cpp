//===- UnaryOps.cpp - Unary operators -------------------------------------===//
//
// Prefix operators, await, not, transfers, comptime(...) and var/ref patterns.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;

// Answers requests to emit a unary operator by handing the node to reportNotEmittedYet and
// returning its result. The lvalue query goes to the ExprNode base with its arguments unchanged,
// while emitArith checks its operand before it reports.
AnyValue UnaryOpNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}

ExprNode::ELVIITResult
UnaryOpNode::emitLValueIfImplicitlyTyped(IREmitter &emitter,
                                         PatternDeclKind patternKind,
                                         bool isAssignmentTarget) const {
  return ExprNode::emitLValueIfImplicitlyTyped(emitter, patternKind,
                                               isAssignmentTarget);
}

AnyValue UnaryOpNode::emitArith(Kind, const ExprNode *node,
                                ASTExprAnd<AnyValue> operand, ExprDest &dest,
                                IREmitter &emitter) {
  // An operand without IR gives back an empty value here, before dest is reset or anything is
  // reported.
  if (!operand.ir)
    return {};
  dest.resetForError(emitter);
  return reportNotEmittedYet(node, emitter);
}
