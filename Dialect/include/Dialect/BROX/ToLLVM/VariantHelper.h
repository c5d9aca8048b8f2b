//===- VariantHelper.h - Union values of the LLVM lowering ------*- C++ -*-===//
//
// Builds a value of a lowered union type that holds a member's bytes at
// offset 0. On a little-endian target it cuts the member into bits and
// reassembles them with shifts and ors, so that the result is a constant
// expression LLVM folds; on a big-endian one the bits of a word would land
// in the wrong bytes, so the member goes through a stack slot instead.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_VARIANTHELPER_H
#define DIALECT_BROX_TOLLVM_VARIANTHELPER_H

#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"
#include "Support/ErrorOr.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>

namespace Q::BROX {

class VariantHelper {
public:
  VariantHelper(mlir::ImplicitLocOpBuilder builder, LLVMDataLayout layout)
      : builder(builder), layout(layout) {}

  /// A value of `unionType` (a union as the type converter lays it out)
  /// holding `member`, a value already in LLVM types no larger than the
  /// union. Stack memory, which the big-endian path needs, cannot exist in
  /// a global initialiser: that is the one failure.
  ErrorOr<mlir::Value>
  materializeLLVMUnion(mlir::LLVM::LLVMStructType unionType,
                       mlir::Value member);

  /// Ors the bits of `value` into the words from the cursor on, and
  /// advances the cursor past them. `bitCount` counts the bits consumed
  /// so far, padding included.
  void walkAndCreateVariant(unsigned &word, unsigned &bitPos,
                            uint64_t &bitCount, mlir::Value value,
                            bool alignValue = true);

private:
  /// Consumes up to `wanted` bits of the current word; returns how many.
  unsigned advanceStoragePtr(unsigned &word, unsigned &bitPos,
                             uint64_t wanted) const;
  void skipBits(unsigned &word, unsigned &bitPos, uint64_t bits) const;

  ErrorOr<mlir::Value>
  materializeThroughMemory(mlir::LLVM::LLVMStructType unionType,
                           mlir::Value member);

  mlir::ImplicitLocOpBuilder builder;
  LLVMDataLayout layout;
  /// The bytes of the union, first byte in the lowest bits of word 0.
  llvm::SmallVector<mlir::Value> words;
};

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_VARIANTHELPER_H
