//===- DebugInfoToLLVM.h - Lowering debug information to LLVM ---*- C++ -*-===//
//
// The pass that replaces the `debuginfo` dialect's operations and attributes
// by LLVM debug intrinsics and metadata; the last pass of the lowering to
// the LLVM dialect.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_DEBUGINFOTOLLVM_H
#define SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_DEBUGINFOTOLLVM_H

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"

#include <memory>

namespace Q::DebugInfo {

#define GEN_PASS_DECL_DEBUGINFOTOLLVM
#include "Dialect/DebugInfo/ToLLVM/Passes.h.inc"

/// Erases every `debuginfo.value` under `op` whose conversion expression
/// takes a reference of a value: LLVM has no way to describe one.
void removeUnsupportedDebugValues(mlir::Operation *op);

#define GEN_PASS_REGISTRATION
#include "Dialect/DebugInfo/ToLLVM/Passes.h.inc"

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_DEBUGINFOTOLLVM_H
