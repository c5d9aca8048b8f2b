//===- BuiltinFolder.cpp - Folding builtin functions at parse time --------===//

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/SharedState.h"
#include "SharedStateImpl.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Interim: no call folds yet, so every call stays an application.
mlir::TypedAttr
SharedState::foldInlineBuiltinFunction(llvm::ArrayRef<mlir::TypedAttr>,
                                       mlir::Location, bool) {
  return {};
}

// Interim: every definition passes.
bool SharedState::checkInlineBuiltinDefinition(ASTDecl &) { return true; }
