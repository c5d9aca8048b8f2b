//===- Traits.h - Trait compositions and meta-type bounds -------*- C++ -*-===//
//
// A trait bound is a composition of traits, each possibly required under a
// constraint. Compositions are kept canonical: every trait expanded to the
// traits it stands for, sorted, without duplicates. Where a composition is
// printed or named it is reduced instead to the traits no other listed
// trait implies.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_TRAITS_H
#define BROX_ZARNPARSER_TRAITS_H

#include "BROX/ZarnParser/ASTType.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::BROX::LIT {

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

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_TRAITS_H
