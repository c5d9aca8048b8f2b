//===- ParamMaterialization.h - Compile-time values as LLVM IR --*- C++ -*-===//
//
// After elaboration compile-time values remain as attributes (the operands of
// parameter constants, the initial values of globals). This turns one of them
// into LLVM-dialect operations that compute it at run time.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_PARAMMATERIALIZATION_H
#define DIALECT_BROX_TOLLVM_PARAMMATERIALIZATION_H

#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/Value.h"

namespace Q::BROX {

/// The run-time value of `value`, built at the builder's insertion point.
/// Without `memoryConverter` strings cannot be lowered; without `scope`
/// pointers into interpreter memory are not recognised. Errors carry the
/// text the caller reports at the operation it lowers.
ErrorOr<mlir::Value>
convertParameterToLLVM(mlir::ImplicitLocOpBuilder &builder,
                       POPToLLVMTypeConverter &typeConverter,
                       InterpreterMemoryConverter *memoryConverter,
                       InterpreterMemoryConverter::MaterializationScope *scope,
                       mlir::TypedAttr value);

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_PARAMMATERIALIZATION_H
