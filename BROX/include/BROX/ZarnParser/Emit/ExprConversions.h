//===- ExprConversions.h - Conversions of values between types --*- C++ -*-===//
//
// A value may be used as another type when it only needs retyping (a
// zero-cost conversion), when its type value is seen through a trait bound
// (a meta-type up-cast), or when a family of implicit conversion applies.
// The queries here build no IR and report nothing; the `IREmitter` members
// that emit a conversion are declared with the emitter. What the queries
// need of subsystems not built yet (closure wrappers, constraint discharge)
// answers no for now, each saying so where it is. Generator values convert
// by their bodies, functions through cached conversion thunks.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_EMIT_EXPRCONVERSIONS_H
#define BROX_ZARNPARSER_EMIT_EXPRCONVERSIONS_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXTriState.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>
#include <string>

namespace Q::BROX::LIT {

class ASTDecl;
class ExprDest;
class ExprNode;
class FnOp;
class IREmitter;
class SharedState;
class ZarnInflightDiag;

/// Whether a function whose argument has convention `actual` may stand
/// where one with `expected` is required.
bool checkConventionsConvertible(ArgConvention expected, ArgConvention actual);

/// When `to` is the type of all type values: whether `from` is a meta type.
/// None for any other `to`.
std::optional<bool> isValidUpCastToTypeType(SharedState &state, ASTType from,
                                            ASTType to);

/// Whether two function types differ only in what a caller cannot see:
/// capture origins, the reference of a by-reference argument and the names
/// of positional arguments.
bool canZeroCostConvertFnTypes(FnTypeGeneratorType from,
                               FnTypeGeneratorType to);

/// Whether `from`'s body constraints follow from `to`'s and `assumptions`
/// in `scope`; never inconclusive.
TriState canProveBodyConstraints(GeneratorType from, GeneratorType to,
                                 ASTDecl &scope,
                                 llvm::ArrayRef<ConstraintAttr> assumptions);

/// `value` (of generator type) with every body constraint marked
/// discharged and no parameter bound.
PValue emitFullConstraintDischarge(PValue value, SharedState &state);

/// The file module a closure extension made for `value` goes into: the one
/// around `decl`, else the one around the IR that defines `value` (a
/// declaration outside every file module, as a package's own, may still
/// use a value of one); null when there is neither.
ASTDecl *getFileModuleForValue(SharedState &state, ASTDecl &decl,
                               const CValue &value);

/// `value` without the rebinds, up-, down-casts and extensions around it;
/// a type value of a parameter type becomes that parameter's value.
mlir::TypedAttr stripTypeValueCasts(mlir::TypedAttr value);

/// `metadata` without capture origins, which do not change how a function
/// is called.
FnMetadataAttr withoutCaptureOrigins(FnMetadataAttr metadata);

/// Why an implicit-conversion query answered no, for the caller's report.
class ConversionFailure {
public:
  enum class Reason { None, UnsatisfiedConformance };

  Reason getReason() const { return reason; }
  bool hasReason() const { return reason != Reason::None; }
  void reset() { *this = ConversionFailure(); }
  void setUnsatisfiedConformance(ConstraintFailure failure) {
    reason = Reason::UnsatisfiedConformance;
    conformance = std::move(failure);
  }
  /// The constraints of a failed conformance; empty without that reason.
  const ConstraintFailure &getConstraintFailure() const { return conformance; }

  /// Adds to `diag` a note per constraint the conformance did not meet;
  /// nothing without a reason.
  void addExplanation(ZarnInflightDiag &diag) &&;

private:
  Reason reason = Reason::None;
  ConstraintFailure conformance;
};

//===----------------------------------------------------------------------===//
// Generator values and conversion thunks (ConversionThunks.cpp)
//===----------------------------------------------------------------------===//

/// Whether `value`, of generator type `source`, converts to generator type
/// `destination` in `scope` under `assumptions`. Reports nothing.
bool canConvertGeneratorTypes(const ASTExprAnd<CValue> &value,
                              GeneratorType source, GeneratorType destination,
                              ASTDecl &scope,
                              llvm::ArrayRef<ConstraintAttr> assumptions);
/// Whether a function of type `source` can stand where `destination` is
/// expected, parameters inferred and conversions allowed.
bool canConvertFunctionTypes(FnTypeGeneratorType source,
                             FnTypeGeneratorType destination,
                             const ExprNode *expr, ASTDecl &scope);

/// `value` converted to `destination` (a general generator by converting
/// its body, a function through a cached thunk) and delivered to `dest`;
/// null after a report, with `dest` reset for error.
CValue convertGeneratorValue(CValue value, const ExprNode *expr,
                             GeneratorType destination, IREmitter &emitter,
                             ExprDest &dest,
                             llvm::ArrayRef<ConstraintAttr> assumptions);
/// The function case of `convertGeneratorValue`: the thunk of the pair of
/// types bound to `value`.
CValue convertFunctionGeneratorValue(CValue value, const ExprNode *expr,
                                     FnTypeGeneratorType destination,
                                     IREmitter &emitter, ExprDest &dest);

/// `generator` without what a caller cannot observe: its body's argument
/// defaults and capture origins and its own parameters' names, kinds and
/// defaults.
GeneratorType getReducedGeneratorType(GeneratorType generator);

/// The thunk of `key` ([source, destination] as type attributes) in the
/// body of `home`; null after the failing emission has reported, with the
/// partial function and its declaration erased.
FnOp generateConversionThunk(mlir::Attribute key, ASTDecl &home,
                             llvm::SMLoc loc);

/// The text a thunk of converting `source` to `destination` is named by:
/// both types as the language prints them and a hash of their IR.
std::string getConversionThunkName(FnTypeGeneratorType destination,
                                   mlir::Type source);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_EMIT_EXPRCONVERSIONS_H
