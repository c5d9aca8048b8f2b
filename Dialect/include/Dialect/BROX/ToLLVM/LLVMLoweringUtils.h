//===- LLVMLoweringUtils.h - Layout of LLVM-dialect types -------*- C++ -*-===//
//
// The sizes and alignments of LLVM-dialect types for one target, read from
// the target's own data layout so that every hand-made memory layout of the
// lowering agrees with the rest of the compiler, and the small helpers the
// lowerings share about dtype carriers and generated functions.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_LLVMLOWERINGUTILS_H
#define DIALECT_BROX_TOLLVM_LLVMLOWERINGUTILS_H

#include "Dialect/BROX/IR/BROXDType.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace Q::BROX {

/// Layout queries over LLVM-dialect types for the target it was made from.
/// Sizes are in bits, alignments in bytes. Asking about a type that is not a
/// builtin integer or float and not LLVM-compatible is an internal error.
class LLVMDataLayout {
public:
  explicit LLVMDataLayout(TargetInfoAttr target) : target(target) {}

  TargetInfoAttr getTarget() const { return target; }

  /// Bits of the type, the padding inside aggregates included.
  int64_t getTypeSizeInBits(mlir::Type type) const;

  /// The ABI alignment and the scalar type that imposes it (null for an
  /// empty struct, whose alignment is 1).
  std::pair<int64_t, mlir::Type> getTypeABIAlignAndType(mlir::Type type) const;

  int64_t getTypeABIAlign(mlir::Type type) const {
    return getTypeABIAlignAndType(type).first;
  }
  /// Whole bytes the type's bits occupy.
  int64_t getTypeSizeInBytes(mlir::Type type) const {
    return (getTypeSizeInBits(type) + 7) / 8;
  }
  /// The byte size rounded up to the ABI alignment.
  int64_t getTypeAllocSize(mlir::Type type) const;

  /// The byte offset of each field, as the struct's size counts them.
  llvm::SmallVector<int64_t>
  getStructFieldOffsets(mlir::LLVM::LLVMStructType type) const;

private:
  /// The struct's size in bytes; appends the field offsets when asked.
  int64_t layoutStruct(mlir::LLVM::LLVMStructType type,
                       llvm::SmallVectorImpl<int64_t> *fieldOffsets) const;

  TargetInfoAttr target;
};

/// The width of the integer that carries a small float format in LLVM IR,
/// none for every other type.
std::optional<unsigned> isFPTyLoweredAsInt(mlir::Type type);

/// The type that holds one value of `dtype` in the lowered IR, none for
/// codes without one. Index-like dtypes take `indexBitWidth`.
std::optional<mlir::Type> getMLIRTypeForDType(mlir::MLIRContext *context,
                                              BROXDType dtype,
                                              uint64_t indexBitWidth);

/// `existing` (may be null) followed by the target's CPU, features and,
/// when set, tune CPU, as the `passthrough` entries of a generated function.
mlir::ArrayAttr attachTargetPassthroughAttrs(mlir::OpBuilder &builder,
                                             TargetInfoAttr target,
                                             mlir::ArrayAttr existing);

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_LLVMLOWERINGUTILS_H
