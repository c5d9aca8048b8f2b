//===- LITPropositions.h - Implication of constraints, trait order -*- C++ -*-//
//
// A call, a conformance or a conditional conformance is checked by asking
// whether the constraints in scope (the assumptions) imply the constraint
// the callee requires. The test is incomplete: yes when it proves the
// implication, no when it proves the assumptions contradict it, and
// inconclusive otherwise; it never evaluates a query.
//
// Trait symbols are kept in one canonical order everywhere: their symbol
// references compared component by component as byte strings, a proper
// prefix first, duplicates removed.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITPROPOSITIONS_H
#define DIALECT_LIT_IR_LITPROPOSITIONS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTriState.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::BROX::LIT {

class TraitDeclOp;

/// Whether the "and" of `assumptions` (true when there is none) implies
/// `proposition`.
TriState isPropositionImplied(mlir::TypedAttr proposition,
                              llvm::ArrayRef<mlir::TypedAttr> assumptions);
/// Whether `assumption` implies `proposition`.
TriState isPropositionImplied(mlir::TypedAttr proposition,
                              mlir::TypedAttr assumption);
/// Whether `b` is proven to imply `a`.
bool isImplicationProven(mlir::TypedAttr a, mlir::TypedAttr b);

/// Sorts `symbols` into the canonical order and drops duplicates.
void sortAndDeduplicateTraitSymbols(
    llvm::SmallVectorImpl<TraitSymbolAttr> &symbols);

/// Adds to `symbols` every trait that the traits of `symbols` compose (the
/// canonical composition of each one's declaration, found by `lookup`), in
/// canonical order without duplicates. A symbol whose declaration `lookup`
/// does not find stays as it is.
void canonicalizeTraitCompositionSymbols(
    llvm::SmallVectorImpl<TraitSymbolAttr> &symbols,
    llvm::function_ref<TraitDeclOp(mlir::SymbolRefAttr)> lookup);

/// The trait bound that the conformances among `assumptions` give `value`
/// (directly, or to the list an element access of `value` reads from), in
/// canonical order and without constraints; null when they give none.
TraitType
getTraitBoundFromAssumptions(mlir::TypedAttr value,
                             llvm::ArrayRef<ConstraintAttr> assumptions);

/// The parameter declaration reference behind `value` (through upcasts and
/// type values of parameter types), or null.
ParamDeclRefAttr extractParamDeclRef(mlir::TypedAttr value);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITPROPOSITIONS_H
