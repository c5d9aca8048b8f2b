//===- NominalConformance.cpp - Whether a declared type has a trait -------===//
//
// The conformance check of struct and trait declarations, as far as the
// declarations made so far tell it: a struct conforms to a trait it
// records a conformance for, unconditionally or under a constraint the
// assumptions hold, or that its composition of traits includes; a type
// bounded by a trait has the traits of the bound's composition. The trait
// checker of the signature resolution adds what needs a trait's members.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ASTType.h"
#include "BROX/ZarnParser/Constraints.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "llvm/ADT/STLExtras.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// The struct's recorded conformance to `trait`: yes when unconditional or
/// assumed, inconclusive when its constraint is open, no when there is none.
static TriState conformanceInScope(ASTDecl &structDecl, TraitSymbolAttr trait,
                                   llvm::ArrayRef<ConstraintAttr> assumptions,
                                   bool &usedAssumptions) {
  mlir::MLIRContext *context = structDecl.getState().getContext();
  mlir::StringAttr name = mlir::StringAttr::get(
      context, Q::getFlattenedSymbolName(trait.getSymbol()));
  for (ASTDecl *entry : structDecl.lookupInCurrentScope(name)) {
    auto conformance = entry->getOpAs<ConformanceOp>();
    if (!conformance)
      continue;
    ConstraintAttr constraint = conformance.getConstraint();
    if (!constraint ||
        constraint == ConformanceOp::getDefaultConstraint(context))
      return TriState::Yes;
    usedAssumptions = true;
    return llvm::is_contained(assumptions, constraint) ? TriState::Yes
                                                       : TriState::Inconclusive;
  }
  return TriState::No;
}

TriState
ASTDecl::doesNominalTypeConformTo(TraitType trait, const ASTType &type,
                                  llvm::ArrayRef<ConstraintAttr> assumptions,
                                  ConstraintFailure *failure) {
  SharedState &shared = getState();
  if (!failure)
    if (std::optional<bool> cached =
            shared.getCachedNominalConformance(this, trait, type))
      return *cached ? TriState::Yes : TriState::No;

  auto structDecl = getOpAs<StructDeclOp>();
  auto traitDecl = getOpAs<TraitDeclOp>();
  if (!structDecl && !traitDecl) {
    return TriState::No;
  }
  // A struct's conformances are entered by its body; a trait's composition
  // is known with its signature.
  DeclResolvedness needed =
      structDecl ? DeclResolvedness::body : DeclResolvedness::signature;
  DeclResolver &resolver = shared.getDeclResolver();
  // Asked while the declaration itself is being resolved, what is known so
  // far answers: resolving it again would be a recursion.
  if (resolver.isAlreadyProcessing(this)) {
    if (getResolvedness() < needed)
      return TriState::Inconclusive;
  } else if (!resolver.resolve(this, needed, getLoc())) {
    return TriState::Inconclusive;
  }
  TraitType composition = structDecl ? structDecl.getCanonicalTrait()
                                     : traitDecl.getCanonicalTrait();

  TriState answer = TriState::Yes;
  bool usedAssumptions = false;
  for (TraitSymbolAttr symbol : trait.getSymbols()) {
    TriState one = structDecl ? conformanceInScope(*this, symbol, assumptions,
                                                   usedAssumptions)
                              : TriState::No;
    if (one == TriState::No && composition &&
        llvm::is_contained(composition.getSymbols(), symbol))
      one = TriState::Yes;
    answer = std::min(answer, one);
  }
  if (answer != TriState::Inconclusive && !usedAssumptions)
    shared.cacheNominalConformance(this, trait, type, answer == TriState::Yes);
  return answer;
}
