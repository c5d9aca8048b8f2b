//===- InferenceState.h - Values gathered for a callee's parameters -*- C++
//-*-//
//
// Whatever the road to a parametric callee (a call, a struct reference, a
// function converted to another function type), the values of its
// compile-time parameters are gathered in one state that the inference
// engines extend and the matcher writes into. Once every parameter has a
// value, the callee's constraints are discharged and the values are frozen
// into verified bindings, which specialise the struct, generator value or
// generator type.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_OVERLOADS_INFERENCESTATE_H
#define BROX_ZARNPARSER_OVERLOADS_INFERENCESTATE_H

#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/State/ZarnDiags.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXTriState.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>
#include <optional>

namespace Q::BROX::LIT {

class ASTDecl;
class DeferredTypingContext;
class ExprNode;
class SharedState;

class InferenceState {
public:
  /// One empty binding per element of `paramTypes`. The diagnostic of the
  /// inference starts at `loc` and is dropped when `discardDiag` is set.
  InferenceState(ASTDecl &decl, llvm::ArrayRef<mlir::Type> paramTypes,
                 PogListAttr pogList, llvm::SMLoc loc, bool discardDiag,
                 DeferredTypingContext *deferredTypingContext);
  InferenceState(const InferenceState &) = delete;
  InferenceState &operator=(const InferenceState &) = delete;
  virtual ~InferenceState();

  /// Whether parameter `index` was explicitly left unbound at the site.
  virtual bool isExplicitlyUnbound(uint64_t index) const = 0;

  /// Records `value` for parameter `index`, whatever it held. A type value
  /// of a non-materializable type becomes its materialised target up-cast
  /// to the parameter's type unless `suppressMaterialization` is set; the
  /// stored value always carries exactly the parameter's type. Fails, with
  /// the binding unchanged, only when that conversion reported an error.
  mlir::LogicalResult setInferredValue(uint64_t index, mlir::TypedAttr value,
                                       bool suppressMaterialization);

  /// Discharges `constraints`, then the concrete body constraints of the
  /// callee; false when one was refuted (reported on the diagnostic). Runs
  /// once, after every binding holds a value.
  bool checkBodyConstraints(llvm::ArrayRef<ConstraintAttr> constraints);

  ASTDecl &getDecl() const { return decl; }
  SharedState &getSharedState() const { return shared; }
  Q::BROX::ParameterEvaluator &getEvaluator() { return evaluator; }
  llvm::ArrayRef<mlir::TypedAttr> getBindings() const {
    return evaluator.getIndexBindings();
  }
  Q::BROX::ParamIndexRefAttrFinder &getRefFinder() { return refFinder; }
  llvm::ArrayRef<mlir::Type> getParamTypes() const { return paramTypes; }
  PogListAttr getPogList() const { return pogList; }
  OptionalDiag &getDiag() { return diag; }
  DeferredTypingContext *getDeferredTypingContext() const {
    return deferredTypingContext;
  }

  /// The constraints discharge could neither prove nor refute.
  llvm::SmallVector<ConstraintAttr, 6> unprovableConstraints;
  /// Bit i: body constraint i of `pogList` was checked here.
  llvm::BitVector dischargedConstraints;
  /// Weighted cost of the conversions inference used: 2 per implicit
  /// conversion of an operand, 1 per lighter adjustment.
  uint64_t numConversions = 0;

protected:
  DeferredTypingContext *deferredTypingContext;
  ASTDecl &decl;
  SharedState &shared;
  Q::BROX::ParameterEvaluator evaluator;
  Q::BROX::ParamIndexRefAttrFinder refFinder;
  llvm::SmallVector<mlir::Type, 4> paramTypes;
  PogListAttr pogList;
  OptionalDiag diag;

private:
  /// The start of a refutation report for the discharge routine: at `loc`,
  /// reported on its own, else the candidate's reason held by `diag`.
  ZarnInflightDiag &startConstraintDiag(std::optional<mlir::Location> loc);
  std::optional<ZarnInflightDiag> locatedConstraintDiag;
  TriState discharge(llvm::ArrayRef<ConstraintAttr> constraints);

  bool discardDiag;
};

/// `value` converted, as a compile-time value attributed to `expr`, to a
/// compile-time value of `target` by an emitter of `decl` in the
/// type-parameter context; null after a report.
mlir::TypedAttr emitParamValueConversion(ASTDecl &decl, const ExprNode *expr,
                                         mlir::TypedAttr value,
                                         mlir::Type target);

/// Whether `attr` (or `type`) refers, at binder depth `depth`, to a
/// parameter of `bindings` that has no usable value: one beyond the
/// bindings or bound to `UnboundAttr`.
bool hasUnresolvedParams(mlir::Attribute attr,
                         llvm::ArrayRef<mlir::TypedAttr> bindings,
                         uint64_t depth = 0);
bool hasUnresolvedParams(mlir::Type type,
                         llvm::ArrayRef<mlir::TypedAttr> bindings,
                         uint64_t depth = 0);

/// The frozen result of a successful inference; false for a failed one,
/// which is only tested.
struct VerifiedParamBindings {
  ParameterExprArrayAttr values;
  llvm::BitVector dischargedConstraints;
  ParameterEvaluationContext *evalContext = nullptr;
  /// Where signatures that specializing leaves alone are remembered; none
  /// for bindings made without a run.
  SharedState *shared = nullptr;

  /// The values of `state`'s bindings, its discharge mask and evaluation
  /// context.
  static VerifiedParamBindings fromState(InferenceState &state);

  explicit operator bool() const { return static_cast<bool>(values); }

  /// The struct declared by `op` bound to the values, as a type value.
  mlir::TypedAttr specializeStructType(StructDeclOp op) const;
  /// A struct type value or a generator value bound to the values.
  mlir::TypedAttr specializeGenerator(mlir::TypedAttr generator) const;
  /// The generator type with its inputs bound; a fully bound, fully
  /// checked generator of something other than a function collapses to its
  /// body.
  mlir::Type specializeGeneratorType(GeneratorType generatorType) const;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_OVERLOADS_INFERENCESTATE_H
