//===- POPConversionOps.h - Tests of the conversion operations --*- C++ -*-===//
//
// The type tests and type builders that the constraints and the inference
// of the conversion, pointer, aggregate and string operations use.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPCONVERSIONOPS_H
#define DIALECT_POP_IR_POPCONVERSIONOPS_H

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPTypes.h"

#include "mlir/IR/Operation.h"
#include "mlir/IR/Types.h"

namespace Q::BROX::POP {

/// A SIMD type whose dtype is a parameter, bool, index, uindex or a float
/// or integral dtype (complex forms included).
bool isSIMDBitcastableType(mlir::Type type);

/// A pointer, in any address space, to `!brox.scalar<si8>`.
bool isBytePointerType(mlir::Type type);

/// A pointer to one SIMD element whose dtype is a parameter, uindex or an
/// unsigned integer.
bool isUIntScalarPointerType(mlir::Type type);

/// A pointer whose pointee is a `T`.
template <typename T> bool isPointerTo(mlir::Type type) {
  auto pointer = llvm::dyn_cast<PointerType>(type);
  return pointer && llvm::isa_and_present<T>(pointer.getElementType());
}

/// The pointer to the element type of the array that `type` points to, in
/// the same address space and without the non-null flag; null for any
/// other type. The address space stays: memory of another space (a GPU's
/// shared memory) must not be addressed as the generic one.
mlir::Type getPointerToArrayElementType(mlir::Type type);

/// The pointer that `pop.string.address` yields.
PointerType getBytePointerType(mlir::MLIRContext *context);

/// The width of `index` and `uindex` for `op`: the index width of its
/// target, 64 bits without one.
unsigned getIndexBitWidthOrDefault(mlir::Operation *op);

/// Whether the byte `code` names a dtype.
bool isDTypeCode(uint8_t code);

} // namespace Q::BROX::POP

#endif // DIALECT_POP_IR_POPCONVERSIONOPS_H
