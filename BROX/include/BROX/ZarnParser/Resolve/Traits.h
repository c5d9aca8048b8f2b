//===- Traits.h - Trait compositions and meta-type bounds -------*- C++ -*-===//
//
// A trait bound is a composition of traits, each possibly required under a
// constraint. Compositions are kept canonical: every trait expanded to the
// traits it stands for, sorted, without duplicates. Where a composition is
// printed or named it is reduced instead to the traits no other listed
// trait implies.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_RESOLVE_TRAITS_H
#define BROX_ZARNPARSER_RESOLVE_TRAITS_H

#include "BROX/ZarnParser/AST/ASTType.h"

#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/State/ZarnDiags.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>
#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;
class DeclResolver;
class ExprNode;
class SharedState;

/// Replaces each trait of `symbols` by its declaration's canonical trait and
/// brings the union into canonical order.
void canonicalizeTraitCompositionSymbols(
    SharedState &state, llvm::SmallVectorImpl<TraitSymbolAttr> &symbols);

/// Canonicalises `symbols` in place and returns one constraint per resulting
/// symbol: the mapped one, or an always-true constraint. An empty map gives
/// a composition without constraints (an empty list).
llvm::SmallVector<ConstraintAttr, 4> canonicalizeTraitSymbolsAndConstraints(
    SharedState &state, llvm::SmallVectorImpl<TraitSymbolAttr> &symbols,
    const llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> &constraints);

/// The traits of `symbols` that no other listed trait implies, in canonical
/// order.
llvm::SmallVector<TraitSymbolAttr, 4>
reduceTraitCompositionSymbols(SharedState &state,
                              llvm::ArrayRef<TraitSymbolAttr> symbols);

/// The conjunction of a non-empty list of constraints.
ConstraintAttr fuseConstraints(SharedState &state,
                               llvm::ArrayRef<ConstraintAttr> constraints);

/// The bound two meta types have in common: the traits both are known to
/// conform to, each required under both sides' conditions.
mlir::Type mergeTwoMetaTypeBounds(SharedState &state, ASTType lhs, ASTType rhs);

/// The trait bound that the conformances among `assumptions` give `value`,
/// canonical; null when they give none.
TraitType
getTraitBoundFromAssumptions(mlir::TypedAttr value, SharedState &state,
                             llvm::ArrayRef<ConstraintAttr> assumptions);

//===----------------------------------------------------------------------===//
// Conformance verification
//===----------------------------------------------------------------------===//

/// Checks that `structDecl` implements every requirement of `trait` and
/// fills `conformance`'s body with the witnesses. On false `diag` holds the
/// pending error with a note per missing requirement, or nothing when a
/// more specific error was reported already.
bool verifyAndBuildConformance(ASTDecl &structDecl, TraitSymbolAttr trait,
                               std::optional<ZarnInflightDiag> &diag,
                               Q::BROX::ConformanceOp conformance,
                               ASTDecl &conformanceDecl);

/// The signature a struct's method must have to implement `traitMethod`
/// for `selfType`, and the bindings to match candidates against it.
std::pair<FnTypeGeneratorType, ParamBindings>
getTraitFunctionSignature(ASTDecl &decl, FnOp traitMethod, ASTType selfType,
                          TraitSymbolAttr trait, const ExprNode *locNode,
                          Q::BROX::ParameterEvaluator &evaluator);

/// Whether the conformance constraint proves the constraints of `candidate`
/// (True), contradicts one of them (False, that one in `contradicted`), or
/// neither.
TriState canDischargeMethodConstraints(FnOp candidate,
                                       ConstraintAttr conformanceConstraint,
                                       ConstraintAttr *contradicted = nullptr);

/// Lists a stub for each default method that `traitDecl` declares itself
/// among the members of `scope`, the struct or the extension that gives the
/// struct the trait `trait`.
void addDefaultTraitFnStubs(DeclResolver &resolver, ASTDecl &scope,
                            ASTDecl &traitDecl, TraitSymbolAttr trait);

/// Settles the default-method stubs among `candidates` for the requirement
/// `name` of the trait being verified: disabled where the struct or one of
/// its extensions among `candidates` implements the method, wrappers
/// otherwise, each in the scope that lists its stub.
mlir::LogicalResult signatureResolveDefaultTraitFnStubs(
    ASTDecl &structDecl, ASTDecl &traitDecl, mlir::StringAttr name,
    llvm::ArrayRef<ASTDecl *> candidates,
    Q::BROX::ParameterEvaluator &requirementEvaluator,
    ConstraintAttr conformanceConstraint);

//===----------------------------------------------------------------------===//
// Requirement signatures
//===----------------------------------------------------------------------===//

/// `requirement`'s full signature with the trait's self parameter replaced
/// by `conformingType` and the self input removed.
FnTypeGeneratorType specializeSignature(FnOp requirement,
                                        ASTType conformingType,
                                        DeclResolver &resolver);
FnTypeGeneratorType createRequirementSignature(FnOp requirement,
                                               ASTType conformingType,
                                               DeclResolver &resolver);

//===----------------------------------------------------------------------===//
// Nominal conformance
//===----------------------------------------------------------------------===//

/// The uncached answer of `ASTDecl::doesNominalTypeConformTo`. `unstable`,
/// when given, is set when the answer rests on an extension that failed to
/// resolve. `seenExtensions` adds the extensions among them that extend the
/// struct to those of the struct's and the traits' modules.
TriState
doesNominalTypeConformToUncached(ASTDecl *decl, TraitType trait, ASTType type,
                                 llvm::ArrayRef<ConstraintAttr> assumptions,
                                 bool *unstable, ConstraintFailure *failure,
                                 llvm::ArrayRef<ASTDecl *> seenExtensions = {});

/// `ASTDecl::doesNominalTypeConformTo` asked from `scope`: a struct also has
/// the traits that the extensions visible there add, also when neither the
/// struct nor the trait is declared in an extension's module. `usedScope`,
/// when given, is set when the answer may differ in another scope.
TriState
doesNominalTypeConformFromScope(ASTDecl *decl, TraitType trait, ASTType type,
                                llvm::ArrayRef<ConstraintAttr> assumptions,
                                ASTDecl *scope, bool *usedScope,
                                ConstraintFailure *failure = nullptr);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_RESOLVE_TRAITS_H
