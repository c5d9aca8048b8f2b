//===- ASTDeclLookups.cpp - Declarations the type view may ask for --------===//
//
// A run registers no declarations yet: the declaration resolver and the
// builtin lookup answer here when they join the shared state.
//
//===----------------------------------------------------------------------===//

#include "ASTDeclLookups.h"

using namespace Q::BROX::LIT;

ASTDecl *detail::lookupTypeDecl(SharedState &, mlir::SymbolRefAttr) {
  return nullptr;
}

ASTDecl *detail::lookupTraitDecl(SharedState &, TraitType) { return nullptr; }

ASTDecl *detail::lookupFuncDecl(SharedState &, mlir::SymbolRefAttr) {
  return nullptr;
}

ASTDecl *detail::getDiagnosticContextDecl(SharedState &) { return nullptr; }

ASTDecl *detail::setDiagnosticContextDecl(SharedState &, ASTDecl *) {
  return nullptr;
}

mlir::Operation *detail::getDeclOperation(const ASTDecl &) { return nullptr; }

ASTDecl *detail::getParentDecl(const ASTDecl &) { return nullptr; }

bool detail::resolveDeclBody(SharedState &, ASTDecl &) { return false; }

bool detail::isBuiltinStruct(SharedState *, mlir::SymbolRefAttr,
                             llvm::StringRef) {
  return false;
}
