//===- CABISystemV.h - The System V x86-64 C ABI classifier -----*- C++ -*-===//
//
// How structs and arrays are passed and returned on x86-64 System V, in
// which registers the eightbytes of a small struct travel, and what goes to
// memory once the six integer and eight SSE argument registers run out.
// Scalars, pointers and vectors are left to LLVM's back end.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_CABISYSTEMV_H
#define DIALECT_BROX_TOLLVM_CABISYSTEMV_H

#include "Dialect/BROX/ToLLVM/CABILowering.h"

#include <utility>

namespace Q::BROX {

class SystemVABIInfo : public CABIInfo {
public:
  enum class EightbyteClass { NO_CLASS = 0, INTEGER = 1, SSE = 2, MEMORY = 3 };

  using CABIInfo::CABIInfo;

  SignatureClassification computeSignatureInfo(
      mlir::TypeRange argTypes, mlir::Type resultType, mlir::Location loc,
      size_t numFixedArgs = std::numeric_limits<size_t>::max()) const override;

  CoercionInfo classifyArgumentType(mlir::Type type, mlir::Location loc,
                                    bool isVariadic) const override;
  CoercionInfo classifyReturnType(mlir::Type type,
                                  mlir::Location loc) const override;

  CoercionInfo classifyStructType(mlir::Type type, mlir::Location loc,
                                  bool isReturn) const;
  CoercionInfo classifyTwoEightbyteStruct(mlir::LLVM::LLVMStructType type,
                                          int64_t sizeInBytes,
                                          mlir::Location loc,
                                          bool isReturn) const;
  /// The class of the bytes [offset, offset + size) of the struct, from the
  /// leaves that overlap them; `MEMORY` when such a leaf does not fit one
  /// eightbyte and no whole-register form can carry it.
  std::pair<EightbyteClass, int64_t>
  classifyEightbyte(mlir::LLVM::LLVMStructType type, int64_t offset,
                    int64_t size) const;
  mlir::Type getEightbyteType(EightbyteClass cls, int64_t sizeInBytes) const;
  /// (integer, SSE) registers the argument takes.
  std::pair<unsigned, unsigned> argRegisterUsage(const CoercionInfo &coercion,
                                                 mlir::Type type) const;
};

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_CABISYSTEMV_H
