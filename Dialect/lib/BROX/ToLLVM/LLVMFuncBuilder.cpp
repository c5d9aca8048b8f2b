//===- LLVMFuncBuilder.cpp - LLVM functions made by the lowering ----------===//

#include "Dialect/BROX/ToLLVM/LLVMFuncBuilder.h"
#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"

#include "llvm/ADT/SmallString.h"

using namespace Q;
using namespace Q::BROX;

// Creates a function at the builder's insertion point with the C calling convention and dso_local
// off, then gives it the target's CPU and feature entries through attachTargetPassthroughAttrs.
mlir::LLVM::LLVMFuncOp
Q::BROX::createLLVMFunc(mlir::OpBuilder &builder, TargetInfoAttr target,
                        mlir::Location loc, const llvm::Twine &name,
                        mlir::LLVM::LLVMFunctionType type,
                        mlir::LLVM::Linkage linkage) {
  llvm::SmallString<64> storage;
  auto func = mlir::LLVM::LLVMFuncOp::create(
      builder, loc, name.toStringRef(storage), type, linkage,
      /*dsoLocal=*/false, mlir::LLVM::CConv::C);
  // Attribute arrays are immutable, so the extended copy has to be set back.
  func.setPassthroughAttr(
      attachTargetPassthroughAttrs(builder, target, func.getPassthroughAttr()));
  return func;
}
