//===- IREmitterTypes.cpp - Types, conditions, indices and library values -===//
//
// The few fixed shapes the language's machinery asks of an expression: a
// type, a scalar boolean condition, an `index`, the standard library's
// "Bool", "Int", "Origin" and "Tuple" values, and a value learnt without
// leaving IR behind.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/IREmitter.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/CallOperands.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

void IREmitter::emitExpressionWithoutEvaluatingIt(
    const ExprNode *, ExprContext,
    llvm::function_ref<void(CValue, IREmitter &)>) {}

ASTType IREmitter::emitExprType(const ExprNode *, bool) { return {}; }

ASTType IREmitter::emitType(ASTExprAnd<PValue>, bool) { return {}; }

ASTType IREmitter::getBuiltinTupleInstantiation(llvm::SMLoc,
                                                llvm::ArrayRef<mlir::Type>) {
  return {};
}

RValue IREmitter::emitScalarBool(ASTExprAnd<CValue>, ExprContext) {
  return {};
}

RValue IREmitter::emitExprScalarBool(const ExprNode *, ExprContext) {
  return {};
}

CValue IREmitter::emitIndex(ASTExprAnd<AnyValue>, ExprContext) { return {}; }

CValue IREmitter::emitIndex(const ExprNode *, ExprContext) { return {}; }

CValue IREmitter::emitBool(ASTExprAnd<PValue>, ExprDest &) { return {}; }

CValue IREmitter::emitBool(ASTExprAnd<PValue>, ExprContext) { return {}; }

CValue IREmitter::emitInt(ASTExprAnd<AnyValue>, ExprDest &) { return {}; }

CValue IREmitter::emitInt(ASTExprAnd<AnyValue>, ExprContext) { return {}; }

// The standard library's `Origin` struct is not consulted yet.
PValue IREmitter::getStdlibOriginOf(mlir::TypedAttr, mlir::Location) {
  return {};
}
