//===- DTypeMLIR.h - Element data types as MLIR builtin types ---*- C++ -*-===//
//
// The mapping between `DType` and MLIR's builtin integer and float types.
// No equivalent is a null type or the dtype "invalid".
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_MLIR_DTYPEMLIR_H
#define SUPPORT_MLIR_DTYPEMLIR_H

#include "Support/ML/DType.h"

#include "mlir/IR/BuiltinTypes.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace mlir {
class MLIRContext;
} // namespace mlir

namespace Q {

/// The builtin float type of a float code of the table, else null.
mlir::FloatType getEquivalentFloatType(mlir::MLIRContext *context, DType dtype);

/// "bool" is the signless i1; an integer code is a signed or unsigned integer
/// of its width; anything else is null.
mlir::IntegerType getEquivalentIntegerType(mlir::MLIRContext *context,
                                           DType dtype);

/// The float code whose builtin type `floatType` is, else "invalid".
DType getEquivalentDType(mlir::FloatType floatType);

/// The dtype of an integer or float type, or of the elements of a static
/// vector of them; the element count is present exactly for vectors (of any
/// element type). A dynamic vector is ("invalid", none).
std::pair<DType, std::optional<int64_t>> getEquivalentDType(mlir::Type type);

/// Whether `floatType` is the builtin type of the float code `dtype`, which
/// must lie in 64..127.
bool areEquivalentFloatTypes(DType dtype, mlir::FloatType floatType);

} // namespace Q

#endif // SUPPORT_MLIR_DTYPEMLIR_H
