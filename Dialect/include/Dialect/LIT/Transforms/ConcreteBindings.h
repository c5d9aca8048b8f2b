//===- ConcreteBindings.h - Dropping parameters whose values are known -*-===//
//
// Specialises a generator type or value by binding some of its inputs to
// known values: the bound values are substituted into the body, the types of
// the remaining inputs and the metadata, and the remaining inputs are
// renumbered.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_CONCRETEBINDINGS_H
#define DIALECT_LIT_TRANSFORMS_CONCRETEBINDINGS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>

namespace Q::BROX {

using ConcreteBindingErrorFn = llvm::function_ref<mlir::InFlightDiagnostic()>;

/// Rewrites the references to one generator's own inputs: bound ones become
/// their values, unbound ones their new positions. One replacer serves one
/// specialisation.
class ConcreteBindingReplacer
    : public IndexParameterReplacer<ConcreteBindingReplacer> {
public:
  struct ParamBinding {
    mlir::TypedAttr value;
    uint32_t newIndex = 0;
    bool bound = false;
  };

  /// `UnboundAttr` leaves an input open; any other value binds it.
  explicit ConcreteBindingReplacer(llvm::ArrayRef<mlir::TypedAttr> bindings);

  /// The input types of the specialised generator.
  llvm::SmallVector<mlir::Type, 6>
  getRemappedUnboundParamTypes(llvm::ArrayRef<mlir::Type> types);

  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth);

  /// Fails (null) on a bound value whose type is not the parameter's;
  /// `tryReplace` can only decline.
  using IndexParameterReplacer<ConcreteBindingReplacer>::doReplace;
  mlir::Attribute doReplace(mlir::Attribute attr, uint64_t depth);

  PogListAttr specializeMetadata(PogListAttr metadata,
                                 llvm::ArrayRef<mlir::TypedAttr> bindings,
                                 llvm::ArrayRef<mlir::Type> types,
                                 ConcreteBindingErrorFn emitError);

  uint64_t getUnboundCount() const { return unboundCount; }

  /// Reports the first mismatching binding met by a failed rewrite through
  /// `emitError`, when given and when there was one.
  void reportMismatch(ConcreteBindingErrorFn emitError) const;

private:
  /// The bound value typed as `type`, or null when its type is not
  /// canonically equal to it.
  mlir::TypedAttr typedValue(size_t index, mlir::Type type);

  llvm::SmallVector<ParamBinding, 2> bindings;
  uint64_t unboundCount = 0;
  struct Mismatch {
    size_t index;
    mlir::Type valueType;
    mlir::Type paramType;
  };
  std::optional<Mismatch> mismatch;
};

/// `generator` without its bound inputs; null when the bindings do not fit,
/// the reason reported through `emitError` when it is given. No bindings
/// give `generator` itself.
GeneratorType
getSpecializedWithConcreteBindings(GeneratorType generator,
                                   llvm::ArrayRef<mlir::TypedAttr> bindings,
                                   ConcreteBindingErrorFn emitError = {});
GeneratorAttr
getSpecializedWithConcreteBindings(GeneratorAttr generator,
                                   llvm::ArrayRef<mlir::TypedAttr> bindings,
                                   ConcreteBindingErrorFn emitError = {});

} // namespace Q::BROX

#endif // DIALECT_LIT_TRANSFORMS_CONCRETEBINDINGS_H
