//===- Passes.h - Passes over debug information -----------------*- C++ -*-===//
//
// The strip pass, which removes debug information completely or down to what
// line tables need.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_TRANSFORMS_PASSES_H
#define SUPPORT_DEBUGINFODIALECT_TRANSFORMS_PASSES_H

#include "mlir/Pass/Pass.h"

#include <memory>

namespace Q::DebugInfo {

#define GEN_PASS_DECL_DEBUGINFOSTRIP
#include "Dialect/DebugInfo/Transforms/Passes.h.inc"

/// Erases every `debuginfo` operation under `op` (never `op` itself) and
/// removes debug metadata from attributes and locations; with
/// `preserveLineTables` the scopes in locations stay.
void stripDebugInfo(mlir::Operation *op, bool preserveLineTables);

#define GEN_PASS_REGISTRATION
#include "Dialect/DebugInfo/Transforms/Passes.h.inc"

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_TRANSFORMS_PASSES_H
