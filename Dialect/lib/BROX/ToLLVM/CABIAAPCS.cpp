//===- CABIAAPCS.cpp - The AAPCS AArch64 C ABI classifier ----------------===//

#include "Dialect/BROX/ToLLVM/CABIAAPCS.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;

namespace {

// Decides how a value crosses a C call on AArch64, emitting no IR: the result only describes the
// coercion. Both classify methods first return a default CoercionInfo for what needs no coercion,
// such as scalars and most all-float structs, then pass the struct's size here. Over 16 bytes it
// goes through memory, from 9 to 16 in two integer registers, and up to 8 by the shared
// small-struct rule.
CoercionInfo classifyComposite(int64_t size, bool isReturn,
                               mlir::MLIRContext *context) {
  CoercionInfo info;
  if (size > 16) {
    info.kind = CoercionKind::Indirect;
    // A pointer to the caller's copy, never a byval argument.
    if (isReturn)
      info.isSRet = true;
    else
      info.isIndirect = true;
    return info;
  }
  if (size > 8) {
    info.kind = CoercionKind::IntegerPair;
    info.coercedType = mlir::IntegerType::get(context, 64);
    // The size is 9 to 16 here, leaving 1 to 8 bytes: a 12-byte struct takes an i64 and an integer
    // chosen for 4 bytes.
    info.coercedSecondType =
        CabiUtils::getIntegerTypeForSize(size - 8, context);
    return info;
  }
  return CabiUtils::classifySmallIntegerStruct(size, context);
}

} // namespace

CoercionInfo AAPCSABIInfo::classifyArgumentType(mlir::Type type, mlir::Location,
                                                bool isVariadic) const {
  // Arrays go by pointer whatever their size.
  if (mlir::isa<mlir::LLVM::LLVMArrayType>(type)) {
    CoercionInfo info;
    info.kind = CoercionKind::Indirect;
    info.isIndirect = true;
    return info;
  }
  auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type);
  if (!structType)
    return {};
  // Apple passes variadic arguments on the stack in general-register slots,
  // floating-point aggregates included.
  if (CabiUtils::isAllFloatStruct(structType) && !(isVariadic && isApple))
    return {};
  return classifyComposite(CabiUtils::getStructSize(structType, dataLayout),
                           /*isReturn=*/false, context);
}

CoercionInfo AAPCSABIInfo::classifyReturnType(mlir::Type type,
                                              mlir::Location) const {
  // Tested first, since `dyn_cast` must not be given a null type.
  if (!type)
    llvm::report_fatal_error("a C ABI result type must not be null");
  auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type);
  if (!structType || CabiUtils::isAllFloatStruct(structType))
    return {};
  return classifyComposite(CabiUtils::getStructSize(structType, dataLayout),
                           /*isReturn=*/true, context);
}
