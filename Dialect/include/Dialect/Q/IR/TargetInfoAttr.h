//===- TargetInfoAttr.h - The target of a module ----------------*- C++ -*-===//
//
// A module names its compilation target with the discardable attribute
// "Q.target_info", a `TargetInfoAttr`.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_TARGETINFOATTR_H
#define SUPPORT_QDIALECT_TARGETINFOATTR_H

#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/StringRef.h"

namespace Q {

inline constexpr llvm::StringLiteral kTargetInfoAttrName = "Q.target_info";

/// The module's target, or null when it has none.
TargetInfoAttr getTargetInfo(mlir::ModuleOp module);

/// Gives the module its target; a module that already has one is a broken
/// invariant.
void setTargetInfo(mlir::ModuleOp module, TargetInfoAttr target);

/// The target of the nearest module enclosing `op` (or `op` itself), null
/// when that module has none or no module encloses `op`. Outer modules are
/// not consulted: a nested module without a target has none.
TargetInfoAttr lookupTargetInfo(mlir::Operation *op);

/// Removes the module's target, which must exist.
void eraseTargetInfo(mlir::ModuleOp module);

} // namespace Q

#endif // SUPPORT_QDIALECT_TARGETINFOATTR_H
