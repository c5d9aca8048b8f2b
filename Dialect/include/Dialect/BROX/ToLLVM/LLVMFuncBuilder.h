//===- LLVMFuncBuilder.h - LLVM functions made by the lowering --*- C++ -*-===//
//
// Every `llvm.func` the lowering makes, whether it stands for a function of
// the program or is a helper the lowering adds, is made here, so that all of
// them carry the same calling convention and target entries.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_LLVMFUNCBUILDER_H
#define DIALECT_BROX_TOLLVM_LLVMFUNCBUILDER_H

#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "llvm/ADT/Twine.h"

namespace Q::BROX {

/// An `llvm.func` at the builder's insertion point (detached when it has
/// none), with the C calling convention, neither dso-local nor in a comdat,
/// and the target's CPU, features and tune CPU as its passthrough entries.
mlir::LLVM::LLVMFuncOp createLLVMFunc(mlir::OpBuilder &builder,
                                      TargetInfoAttr target, mlir::Location loc,
                                      const llvm::Twine &name,
                                      mlir::LLVM::LLVMFunctionType type,
                                      mlir::LLVM::Linkage linkage);

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_LLVMFUNCBUILDER_H
