//===- ASTDeclLookups.cpp - Declarations the type view may ask for --------===//

#include "AST/ASTDeclLookups.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "llvm/ADT/STLExtras.h"

using namespace Q::BROX::LIT;

std::optional<llvm::SmallVector<Q::BROX::TraitSymbolAttr, 4>>
detail::reduceDeclaredTraitSymbols(
    SharedState &state, llvm::ArrayRef<Q::BROX::TraitSymbolAttr> symbols) {
  DeclResolver &resolver = state.getDeclResolver();
  // Every symbol is checked with the lookup that may return null before the reduction runs. An
  // empty list passes the check and goes on to the reduction.
  bool allDeclared = llvm::all_of(symbols, [&](TraitSymbolAttr symbol) {
    ASTDecl *decl = resolver.getDeclForTypeSymbolIfExists(symbol.getSymbol());
    return decl && decl->getOpAs<TraitDeclOp>();
  });
  if (!allDeclared)
    return std::nullopt;
  return reduceTraitCompositionSymbols(state, symbols);
}

// The uses of the result differ by size: one remaining trait answers with its own declaration,
// while several need the resolver's canonical record. Undeclared traits are turned away before
// either is asked for.
ASTDecl *detail::lookupTraitDecl(SharedState &state, TraitType trait) {
  auto reduced = reduceDeclaredTraitSymbols(state, trait.getSymbols());
  if (!reduced || reduced->empty())
    return nullptr;
  DeclResolver &resolver = state.getDeclResolver();
  if (reduced->size() == 1)
    return resolver.getDeclForTypeSymbolIfExists(reduced->front().getSymbol());
  // Traits that do not imply each other are answered by the composition's
  // own record, whose body gathers the members of all of them.
  return resolver.getTraitDecl(resolver.getCanonicalTrait(trait));
}

ASTDecl *detail::getDiagnosticContextDecl(SharedState &state) {
  DeclResolver &resolver = state.getDeclResolver();
  if (ASTDecl *decl = resolver.getDiagnosticDeclContext())
    return decl;
  llvm::ArrayRef<ASTDecl *> stack = resolver.getResolutionStack();
  return stack.empty() ? nullptr : stack.back();
}

bool detail::resolveDeclBody(ASTDecl &decl) {
  return decl.getState().getDeclResolver().resolve(
      &decl, DeclResolvedness::body, decl.getLoc());
}

bool detail::isBuiltinStruct(SharedState *state, mlir::SymbolRefAttr symbol,
                             llvm::StringRef name) {
  // Without a state nothing counts as builtin, so the context-free printer takes none of the
  // shortcuts that depend on this test.
  if (!state || !symbol)
    return false;
  ASTDecl *decl = state->getDeclResolver().getDeclForTypeSymbolIfExists(symbol);
  return decl && state->isBuiltinStructDecl(*decl, name);
}

bool detail::isSingleNamespaceKind(const ASTDecl *decl) {
  return llvm::isa_and_present<StructDeclOp, ExtensionDeclOp,
                               UnresolvedImportOp>(decl->getOp());
}

// The count of structs runs across both lists: a struct with an extension in `a` merges with an
// import placeholder in `b`, but not with a second struct there. Two empty lists may merge.
bool detail::canMergeSingleNamespaceDecls(llvm::ArrayRef<ASTDecl *> a,
                                          llvm::ArrayRef<ASTDecl *> b) {
  unsigned structs = 0;
  for (llvm::ArrayRef<ASTDecl *> list : {a, b})
    for (ASTDecl *decl : list) {
      if (!isSingleNamespaceKind(decl))
        return false;
      if (decl->getOpAs<StructDeclOp>() && ++structs > 1)
        return false;
    }
  return true;
}
