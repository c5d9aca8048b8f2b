//===- BROXBinding.h - Discharge masks of partial bindings -----*- C++ -*-===//
//
// A partial binding may mark body constraints of its generator as already
// discharged; front-end callers collect them as a set of bits and turn the
// set into the binding's mask here.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXBINDING_H
#define BROX_BROXDIALECT_BROXBINDING_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/STLFunctionalExtras.h"

namespace Q::BROX {

/// The mask with entry i true exactly when bit i is set; null when `bits`
/// is empty or has no bit set, so that discharging nothing gives no mask.
mlir::DenseBoolArrayAttr getDenseBoolArrayAttr(mlir::MLIRContext *context,
                                               const llvm::BitVector &bits);

/// The checks a reader runs before it builds a binding from what it read:
/// the binding's verifier, then that its result type can be inferred (the
/// values fit the inputs, the mask fits the constraints). Reports through
/// `emitError`.
mlir::LogicalResult verifyBindParamsBinding(
    llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
    mlir::TypedAttr generator, llvm::ArrayRef<mlir::TypedAttr> values,
    mlir::DenseBoolArrayAttr discharged);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXBINDING_H
