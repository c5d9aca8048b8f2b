//===- ASTDeclLookups.h - Declarations the type view may ask for -*- C++ -*-=//
//
// The rules of which declarations may share a name, and the questions of
// the type view, the printers and the diagnostics that the declaration
// resolver cannot answer in one call: they must hold for types
// and trait symbols no declaration stands for (hand-built types, or a
// diagnostic about a failed declaration), where the resolver's own lookups
// stop the process, and the builtin lookup has one place to answer once it
// joins the run.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ZARNPARSER_AST_ASTDECLLOOKUPS_H
#define BROX_LIB_ZARNPARSER_AST_ASTDECLLOOKUPS_H

#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace Q::BROX::LIT {

class ASTDecl;
class SharedState;

namespace detail {

/// The traits of `symbols` that no other listed trait implies, in order;
/// none when a symbol names no trait declaration.
std::optional<llvm::SmallVector<TraitSymbolAttr, 4>>
reduceDeclaredTraitSymbols(SharedState &state,
                           llvm::ArrayRef<TraitSymbolAttr> symbols);
/// The declaration of a trait type of declared traits: the one trait its
/// composition reduces to, or the record of the canonical composition; null
/// for the empty composition or a trait no declaration stands for.
ASTDecl *lookupTraitDecl(SharedState &state, TraitType trait);
/// The resolver's diagnostic declaration context, else the innermost
/// declaration being resolved, else null.
ASTDecl *getDiagnosticContextDecl(SharedState &state);
/// Resolves the declaration to its body; false when that fails.
bool resolveDeclBody(ASTDecl &decl);
/// Whether `symbol` names the builtin struct `name` that the builtin lookup
/// found: builtins are recognised by declaration, never by leaf name, so a
/// user's struct of the same name stays ordinary.
bool isBuiltinStruct(SharedState *state, mlir::SymbolRefAttr symbol,
                     llvm::StringRef name);

/// Whether `decl` holds a struct, an extension or an import placeholder:
/// the kinds of which several may share one name.
bool isSingleNamespaceKind(const ASTDecl *decl);
/// Whether the declarations of `a` and `b` together may share one name:
/// single-namespace kinds only, with at most one struct.
bool canMergeSingleNamespaceDecls(llvm::ArrayRef<ASTDecl *> a,
                                  llvm::ArrayRef<ASTDecl *> b);

} // namespace detail
} // namespace Q::BROX::LIT

#endif // BROX_LIB_ZARNPARSER_AST_ASTDECLLOOKUPS_H
