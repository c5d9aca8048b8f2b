//===- ASTDeclLookups.h - Declarations the type view may ask for -*- C++ -*-=//
//
// The type view and the printers reach declarations only through these
// questions. The run's declaration resolver and its lookup of the builtin
// declarations answer them once they exist; until then a run knows no
// declaration, so every answer is "none" and types print in their general
// form.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ZARNPARSER_ASTDECLLOOKUPS_H
#define BROX_LIB_ZARNPARSER_ASTDECLLOOKUPS_H

#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Operation.h"

namespace Q::BROX::LIT {

class ASTDecl;
class SharedState;

namespace detail {

/// The registered declaration of a struct or module symbol, or null.
ASTDecl *lookupTypeDecl(SharedState &state, mlir::SymbolRefAttr symbol);
/// The declaration of a trait type's canonical composition, or null.
ASTDecl *lookupTraitDecl(SharedState &state, TraitType trait);
/// The declaration registered under a function symbol, or null.
ASTDecl *lookupFuncDecl(SharedState &state, mlir::SymbolRefAttr symbol);
/// The resolver's diagnostic declaration context, else the innermost
/// declaration being resolved, else null.
ASTDecl *getDiagnosticContextDecl(SharedState &state);
/// Makes `decl` the resolver's diagnostic declaration context; returns the
/// one it replaces.
ASTDecl *setDiagnosticContextDecl(SharedState &state, ASTDecl *decl);
/// The operation a declaration holds; null when it holds a value.
mlir::Operation *getDeclOperation(const ASTDecl &decl);
ASTDecl *getParentDecl(const ASTDecl &decl);
/// Resolves the declaration to its body; false when that fails.
bool resolveDeclBody(SharedState &state, ASTDecl &decl);
/// Whether `symbol` names the builtin struct `name` that the builtin lookup
/// found: builtins are recognised by declaration, never by leaf name, so a
/// user's struct of the same name stays ordinary.
bool isBuiltinStruct(SharedState *state, mlir::SymbolRefAttr symbol,
                     llvm::StringRef name);

} // namespace detail
} // namespace Q::BROX::LIT

#endif // BROX_LIB_ZARNPARSER_ASTDECLLOOKUPS_H
