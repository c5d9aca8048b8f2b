//===- LayoutRules.h - Types the lowering's layout can measure --*- C++ -*-===//
//
// The layout and the C ABI classifiers stop the process on a type outside
// their rules, as an internal error should; the test passes that hand them
// types from their input refuse such types first.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_DIALECT_BROX_TOLLVM_LAYOUTRULES_H
#define TEST_LIB_DIALECT_BROX_TOLLVM_LAYOUTRULES_H

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/BuiltinTypes.h"

namespace Q::BROX::Testing {

/// Integers, floats, pointers, fixed one-dimensional vectors and LLVM
/// arrays and non-opaque structs of them.
inline bool hasLayoutRules(mlir::Type type) {
  if (mlir::isa<mlir::IntegerType, mlir::FloatType,
                mlir::LLVM::LLVMPointerType>(type))
    return true;
  if (auto vector = mlir::dyn_cast<mlir::VectorType>(type))
    return !vector.isScalable() && vector.getRank() == 1 &&
           hasLayoutRules(vector.getElementType());
  if (auto array = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(type))
    return hasLayoutRules(array.getElementType());
  if (auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type))
    return !structType.isOpaque() &&
           llvm::all_of(structType.getBody(), hasLayoutRules);
  return false;
}

} // namespace Q::BROX::Testing

#endif // TEST_LIB_DIALECT_BROX_TOLLVM_LAYOUTRULES_H
