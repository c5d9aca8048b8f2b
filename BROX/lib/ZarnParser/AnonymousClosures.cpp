//===- AnonymousClosures.cpp - Lambdas and capturing nested functions -----===//
//
// A lambda, or a function nested in another, becomes a `lit.fn` of its own.
// When nothing it reads varies at run time it is promoted to a plain
// function value; otherwise the closure emitter wraps it in a closure
// instance that carries its captures.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

AnyValue DeclResolver::resolveAnonymousClosure(const LambdaNode *node,
                                               IREmitter &emitter,
                                               ExprDest &dest) {
  state.emitError(node->getLoc(),
                  "TODO: lambda expressions are not emitted yet")
      << node->getRange();
  return {};
}

FnTypeGeneratorType DeclResolver::finalizeResolvedFnOp(
    SharedState &state, FnOp op, ASTDecl &decl, TypeCheckedFnSignature &sig,
    TypeCheckedParamList &params, mlir::StringAttr name,
    llvm::SmallVectorImpl<ConstraintAttr> &constraints) {
  return {};
}

DeclResolver::BodyCaptures
DeclResolver::collectBodyCaptures(SharedState &state, ASTDecl &decl, FnOp op) {
  return {};
}

mlir::LogicalResult
DeclResolver::constructClosure(SharedState &state, ASTDecl &decl, FnOp op,
                               llvm::ArrayRef<Capture> captures,
                               llvm::ArrayRef<ParamDeclRefAttr> paramRefs,
                               const ParsedCaptureList &captureList,
                               llvm::ArrayRef<ConstraintAttr> constraints,
                               FnTypeGeneratorType signature) {
  return mlir::failure();
}

MLValue
DeclResolver::emitClosureInstance(llvm::ArrayRef<Capture> captures,
                                  ASTDecl &nestedFnDecl, SharedState &state,
                                  llvm::ArrayRef<ParamDeclRefAttr> paramRefs) {
  return {};
}

llvm::SmallVector<ConstraintAttr, 6>
DeclResolver::registerClosureParamCaptures(llvm::ArrayRef<ParamDeclAttr> params,
                                           ASTDecl &decl, SharedState &state,
                                           mlir::OpBuilder &builder) {
  return {};
}
