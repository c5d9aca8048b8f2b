//===- Constraints.h - Constraint discharge and branch assumptions -*- C++ -*-//
//
// Declarations carry constraints: `where` clauses, conditional conformances
// and the constraint of a conformance declaration. At a place in the
// program a constraint is discharged when what is known there implies it,
// violated when it contradicts it, and undecided otherwise. The condition of
// a compile-time `if` becomes an assumption inside each branch.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_RESOLVE_CONSTRAINTS_H
#define BROX_ZARNPARSER_RESOLVE_CONSTRAINTS_H

#include "BROX/ZarnParser/State/ZarnDiags.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTriState.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/Location.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace Q::BROX {
class ParameterEvaluator;
} // namespace Q::BROX

namespace Q::BROX::LIT {

class ASTDecl;
class DeclResolver;
class SharedState;

/// Why a conformance was rejected: the conditions that failed and those
/// that could not be proven.
struct ConstraintFailure {
  llvm::SmallVector<ConstraintAttr, 2> failed;
  llvm::SmallVector<ConstraintAttr, 2> unproven;

  /// One note per failed, then per unproven constraint.
  void attachNotes(ZarnInflightDiag &diag) const;
};

/// Starts the diagnostic of violated constraints, which the caller holds
/// (a call's candidate keeps it as its reason); the location is the
/// caller's to choose when none is given.
using ConstraintDiagStarter =
    llvm::function_ref<ZarnInflightDiag &(std::optional<mlir::Location>)>;

/// Decides `constraints` where `scope`'s assumptions and `extraAssumptions`
/// hold: No (violated, reported through `startDiag` with a note per
/// violated constraint), Inconclusive (undecided, appended to `undecided`),
/// or Yes (discharged). `written` is empty or parallel to `constraints`: the
/// constraints as declared, which the notes show with `params`' names.
/// With an evaluator, its parameter values are substituted first.
Q::BROX::TriState canDischargeConstraintsInScope(
    ASTDecl &scope, PogListAttr params,
    llvm::ArrayRef<ConstraintAttr> constraints,
    llvm::ArrayRef<ConstraintAttr> written, ConstraintDiagStarter startDiag,
    llvm::SmallVectorImpl<ConstraintAttr> *undecided = nullptr,
    Q::BROX::ParameterEvaluator *evaluator = nullptr,
    llvm::ArrayRef<ConstraintAttr> extraAssumptions = {});

/// Attaches to `diag` the notes that explain why `constraint` is undecided.
void emitConstraintInconclusive(DeclResolver &resolver, ZarnInflightDiag &diag,
                                ConstraintAttr constraint);

/// `value` (a scalar boolean) with the short-circuit selects that `and` and
/// `or` fold to rewritten as those operators.
mlir::TypedAttr deShortCircuitCond(mlir::TypedAttr value);

/// The constraint that holds inside the branch of a compile-time `if` on
/// `condition`: the else branch (`negate`) assumes its negation.
ConstraintAttr buildBranchAssumption(mlir::TypedAttr condition, bool negate,
                                     mlir::Location loc);

/// Whether `value` is known to conform to `trait`: by its type, or by the
/// bound `assumptions` give it.
bool attrConformsToTraitUnderAssumptions(
    mlir::TypedAttr value, TraitType trait, SharedState &state,
    llvm::ArrayRef<ConstraintAttr> assumptions);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_RESOLVE_CONSTRAINTS_H
