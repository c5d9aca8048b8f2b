//===- BinaryOps.cpp - Binary operators -----------------------------------===//
//
// Binary operators, trait composition, and/or, assignments and type patterns.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;

AnyValue BinOpNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}

ExprNode::ELVIITResult
BinOpNode::emitLValueIfImplicitlyTyped(IREmitter &emitter,
                                       PatternDeclKind patternKind,
                                       bool isAssignmentTarget) const {
  return ExprNode::emitLValueIfImplicitlyTyped(emitter, patternKind,
                                               isAssignmentTarget);
}

AnyValue Q::BROX::LIT::emitBinOpCall(ASTExprAnd<AnyValue>, ASTExprAnd<AnyValue>,
                                     ExprNode::Kind, ExprDest &,
                                     const ExprNode *node, IREmitter &emitter) {
  return reportNotEmittedYet(node, emitter);
}
