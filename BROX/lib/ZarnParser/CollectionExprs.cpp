//===- CollectionExprs.cpp - Collections and tuples -----------------------===//
//
// Parentheses, list, dictionary and set literals, tuples and tuple patterns.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;

// Gives the literal, tuple and parenthesis nodes their emission entry points, most of which only
// report that the node cannot be emitted yet. Parentheses are transparent in the two
// pattern-related methods, which hand the work to the inner expression.
AnyValue ParenNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}

AnyValue ListLiteralNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}

AnyValue DictLiteralNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}

AnyValue SetInitLiteralNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}

ExprNode::ELVIITResult TupleNode::emitLCVIR(ExprDest &, IREmitter &emitter,
                                            bool) const {
  return reportNotEmittedYet(this, emitter);
}

// The pattern kind and the assignment flag go through untouched, so `(x)` as a target is treated
// just as `x` is.
ExprNode::ELVIITResult
ParenNode::emitLValueIfImplicitlyTyped(IREmitter &emitter,
                                       PatternDeclKind patternKind,
                                       bool isAssignmentTarget) const {
  return subExpr->emitLValueIfImplicitlyTyped(emitter, patternKind,
                                              isAssignmentTarget);
}

mlir::LogicalResult
ParenNode::emitDestructuringPValue(PValue toBind, IREmitter &emitter) const {
  return subExpr->emitDestructuringPValue(toBind, emitter);
}

mlir::LogicalResult
TupleNode::emitDestructuringPValue(PValue, IREmitter &emitter) const {
  // The result of the report is dropped here, since this method answers with a LogicalResult; the
  // failure has to be returned separately.
  reportNotEmittedYet(this, emitter);
  return mlir::failure();
}
