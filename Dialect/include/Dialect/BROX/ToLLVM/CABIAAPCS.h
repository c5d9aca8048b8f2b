//===- CABIAAPCS.h - The AAPCS AArch64 C ABI classifier ---------*- C++ -*-===//
//
// Homogeneous floating-point aggregates go to the back end unchanged, small
// composites travel in one or two general registers, larger ones by
// reference to a caller's copy and, as results, through a hidden pointer.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_CABIAAPCS_H
#define DIALECT_BROX_TOLLVM_CABIAAPCS_H

#include "Dialect/BROX/ToLLVM/CABILowering.h"

namespace Q::BROX {

class AAPCSABIInfo : public CABIInfo {
public:
  /// `isApple`: Apple's variant, which passes variadic floating-point
  /// aggregates like any other composite.
  AAPCSABIInfo(mlir::MLIRContext *context, const LLVMDataLayout &dataLayout,
               bool isApple)
      : CABIInfo(context, dataLayout), isApple(isApple) {}

  bool isAppleVariant() const { return isApple; }

  CoercionInfo classifyArgumentType(mlir::Type type, mlir::Location loc,
                                    bool isVariadic) const override;
  /// `type` must not be null.
  CoercionInfo classifyReturnType(mlir::Type type,
                                  mlir::Location loc) const override;

private:
  bool isApple;
};

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_CABIAAPCS_H
