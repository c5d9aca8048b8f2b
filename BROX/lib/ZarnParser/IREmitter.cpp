//===- IREmitter.cpp - The emitter of a declaration's IR ------------------===//

#include "BROX/ZarnParser/IREmitter.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ASTType.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// The standard library's `Origin` struct is found by the builtin lookup,
// which a run does not have yet.
std::optional<mlir::TypedAttr> IREmitter::getStdlibOriginOf(mlir::TypedAttr,
                                                            mlir::Location) {
  return std::nullopt;
}

/// Whether the traits of `bound` and their compositions hold every trait
/// of `target`.
static bool boundHoldsTraits(SharedState &state, TraitType bound,
                             TraitType target) {
  DeclResolver &resolver = state.getDeclResolver();
  llvm::SmallVector<TraitSymbolAttr, 6> held(bound.getSymbols());
  canonicalizeTraitCompositionSymbols(
      held, [&](mlir::SymbolRefAttr symbol) -> TraitDeclOp {
        ASTDecl *decl = resolver.getDeclForTypeSymbolIfExists(symbol);
        return decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp();
      });
  return llvm::all_of(target.getSymbols(), [&](TraitSymbolAttr symbol) {
    return llvm::is_contained(held, symbol);
  });
}

std::optional<TriState>
IREmitter::canMetaTypeUpCastTo(SharedState &state, mlir::Location,
                               mlir::Type source, mlir::Type target,
                               ASTDecl *decl, bool *usedAssumptions) {
  if (usedAssumptions)
    *usedAssumptions = false;
  if (!source || !target)
    return std::nullopt;
  if (isEqualCanon(source, target))
    return TriState::Yes;
  auto trait = llvm::dyn_cast<TraitType>(SugarAttr::strip(target));
  if (!trait)
    return std::nullopt;
  mlir::Type stripped = SugarAttr::strip(source);
  // A struct has the traits it declares conformance to.
  if (auto structMeta = llvm::dyn_cast<StructMetaType>(stripped)) {
    if (!decl || !decl->getOpAs<StructDeclOp>())
      decl = state.getDeclResolver().getDeclForTypeSymbolIfExists(
          structMeta.getSymbol());
    if (!decl || !decl->getOpAs<StructDeclOp>())
      return std::nullopt;
    return decl->doesNominalTypeConformTo(trait, ASTType(structMeta.getType()),
                                          {});
  }
  // A value bounded by traits has those traits and what they compose.
  if (auto bound = llvm::dyn_cast<TraitType>(stripped))
    return boundHoldsTraits(state, bound, trait) ? TriState::Yes : TriState::No;
  // The traits of other types are declared by their extensions, which the
  // signature resolution reads.
  return std::nullopt;
}
