//===- OverloadFitness.h - How well one candidate fits a call ---*- C++ -*-===//
//
// Overload resolution tries every candidate of a set against the call and
// keeps the outcome of each try: invalid (with the reason, reported only if
// resolution decides to show it), valid only under constraints nobody could
// prove or refute, or valid. A valid outcome carries the bindings the winner
// is instantiated with, the operands whose origins must be supplied before
// the call is emitted, and the costs that rank it against the others.
//
// The diagnostics that inference and resolution share about an operand that
// does not fit, and about constraints that cannot be proven, live here too.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_OVERLOADS_OVERLOADFITNESS_H
#define BROX_ZARNPARSER_OVERLOADS_OVERLOADFITNESS_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamInf.h"
#include "BROX/ZarnParser/State/ZarnDiags.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>
#include <optional>

namespace Q::BROX::LIT {

class ASTDecl;
class DeclResolver;
class SharedState;

class OverloadFitness {
public:
  /// Ordered: a better validity compares greater.
  enum class Validity : uint8_t {
    kInvalid = 0,
    kFunctionConstraintInconclusive = 1,
    kValid = 2,
  };

  /// An invalid fitness holding `diag`, the reason.
  static OverloadFitness getInvalid(ZarnInflightDiag &&diag);
  /// A fitness of a candidate that inference accepted; inconclusive when
  /// `unprovable` is not empty. Bindings without values rank as those of a
  /// candidate that has no parameters.
  static OverloadFitness
  getAccepted(VerifiedParamBindings &&bindings,
              llvm::ArrayRef<ConstraintAttr> unprovable,
              OperandsNeedingOriginsList &&operandsNeedingOrigins,
              uint64_t numConversions, uint64_t passingCost, bool usesVariadic);

  OverloadFitness(OverloadFitness &&other) noexcept;
  OverloadFitness &operator=(OverloadFitness &&other) noexcept;
  OverloadFitness(const OverloadFitness &) = delete;
  OverloadFitness &operator=(const OverloadFitness &) = delete;
  /// A diagnostic still held (only by an invalid fitness) is dropped
  /// unreported.
  ~OverloadFitness();

  /// The fitness of a call of the candidate `decl` (null for a call through
  /// a value) with signature `fnType` against `operands`. `callable` gives
  /// the call expression, the explicit bindings, the syntax and, for
  /// conversions, the type converted to. Never reports: the reason of an
  /// invalid candidate stays in the fitness.
  static OverloadFitness evaluate(FnTypeGeneratorType fnType, ASTDecl *decl,
                                  const OverloadSet &callable,
                                  CallOperands &operands,
                                  bool allowImplicitConversions);
  /// The fitness of `decl` against the set's explicit bindings alone, for a
  /// set used as a function value. `self` is the receiver's value, or null.
  static OverloadFitness evaluate(ASTDecl &decl, const OverloadSet &callable,
                                  PValue self);

  Validity getValidity() const;
  bool isInconclusive() const { return !unprovableConstraints.empty(); }

  /// Strictly better; both sides must be at least inconclusive. Fewer
  /// conversions, then no variadic, then a smaller passing cost, then fewer
  /// inferred parameter values.
  bool isBetter(const OverloadFitness &other) const;

  /// At least inconclusive.
  const VerifiedParamBindings &getParamBindings() const;
  /// Only when inconclusive.
  llvm::ArrayRef<ConstraintAttr> getUnprovableConstraints() const;
  /// At least inconclusive: the weighted count halved.
  uint64_t getNumImplicitConversions() const;
  const OperandsNeedingOriginsList &getOperandsNeedingOrigins() const {
    return operandsNeedingOrigins;
  }
  uint64_t getNumConversions() const { return numConversions; }
  uint64_t getPassingCost() const { return passingCost; }
  bool getUsesVariadic() const { return usesVariadic; }

  /// The reason of an invalid fitness; empty for any other.
  const std::optional<ZarnInflightDiag> &getDiag() const { return diag; }
  /// Invalid because a constraint was refuted once the arguments fit.
  bool hasRefutedConstraint() const { return refutedConstraint; }
  /// Moves the reason out; only for an invalid fitness.
  ZarnInflightDiag takeDiag();

private:
  OverloadFitness() = default;

  VerifiedParamBindings paramBindings;
  std::optional<ZarnInflightDiag> diag;
  llvm::SmallVector<ConstraintAttr, 6> unprovableConstraints;
  OperandsNeedingOriginsList operandsNeedingOrigins;
  uint64_t numConversions = 0;
  uint64_t passingCost = 0;
  bool usesVariadic = false;
  bool refutedConstraint = false;
};

/// Completes `diag`, an error started at `operand`, saying that the operand
/// cannot become the `expected` type of argument `argIdx` of `pogs` in a
/// call written as `syntax`, with a note on why when one can be told.
/// `explain`, when given, adds the caller's reason to the error's own text,
/// before any note.
void emitWrongTypeDiag(
    ZarnInflightDiag &diag, ASTExprAnd<AnyValue> operand, ASTType expected,
    uint64_t argIdx, PogListAttr pogs, CallSyntax syntax, SharedState &shared,
    ASTDecl &currentDecl,
    llvm::function_ref<void(ZarnInflightDiag &)> explain = {});

/// Completes `diag` when `value` is a closure with captures and `expected`
/// a thin function type, naming what the closure captures; false, leaving
/// `diag` alone, for any other pair. `calleeName` may be empty.
bool emitCapturesForThinDiag(ZarnInflightDiag &diag, const AnyValue &value,
                             ASTType expected, uint64_t argIdx,
                             PogListAttr pogs, llvm::StringRef calleeName,
                             SharedState &shared);

/// Adds a note at `loc` to a refused implicit conversion of a `from` value
/// to `to` when the value is a closure with captures and `to` a thin
/// function type, naming what it captures; with `returned`, the value was
/// to be returned. Nothing for any other pair.
void noteCapturesForThinConversion(ZarnInflightDiag &diag, llvm::SMLoc loc,
                                   ASTType from, ASTType to, bool returned,
                                   SharedState &shared);

/// Adds a note at `loc` naming the modules of `from` and `to` when both
/// print alike but are different types, as two structs of one name from
/// two modules are; nothing otherwise.
void noteSameNamedTypes(ZarnInflightDiag &diag, llvm::SMLoc loc, ASTType from,
                        ASTType to);

/// Names an unresolved value in `diag`: the kind of literal, or "unknown
/// overload".
void printUValueTypeInfo(const AnyValue &value, ZarnInflightDiag &diag);

/// Reports, at `loc`, that the bindings of `decl` (a parametric value when
/// null) cannot be proven correct, with each constraint explained. Nothing
/// for no constraints.
void emitUnprovableConstraintsFromFitness(
    llvm::ArrayRef<ConstraintAttr> constraints, SharedState &shared,
    llvm::SMLoc loc, ASTDecl *decl);

/// `signature`, a method `fn` of the trait `traitDecl`, with every
/// associated alias of the trait replaced by its witness for `self`.
FnTypeGeneratorType
substituteTraitAliasesIntoSignature(DeclResolver &resolver, ASTDecl &traitDecl,
                                    FnOp fn, FnTypeGeneratorType signature,
                                    PValue self);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_OVERLOADS_OVERLOADFITNESS_H
