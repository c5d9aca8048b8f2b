//===- BottomUpInlining.h - Inlining over the call graph --------*- C++ -*-===//
//
// The working parts of `automatic-inline`: the check that rejects recursion
// through always-inline functions, and the inlining itself, which processes
// each function as a task once every function it may inline is done.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_TRANSFORMS_BOTTOMUPINLINING_H
#define BROX_LIB_TRANSFORMS_BOTTOMUPINLINING_H

#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Support/LogicalResult.h"

#include <cstdint>
#include <optional>

namespace Q::Korvo {
class CPUDevice;
} // namespace Q::Korvo

namespace Q::BROX {

class PerThreadPassManagers;

/// Calls of functions of these levels are inlined whatever their size and
/// place.
bool isAlwaysInline(InlineLevel level);

/// Reports every call in a function of `module` whose callee is a nested
/// symbol reference or names no symbol of `symbols`: the call graphs take
/// neither.
mlir::LogicalResult verifyDirectCallees(mlir::ModuleOp module,
                                        const mlir::SymbolTable &symbols);

/// Reports the first cycle of calls between always-inline functions, with
/// its path of calls as notes; the compiler-made members of a cycle (those
/// of level AlwaysInlineNoDebug) are made ordinary functions instead, and
/// only a cycle without any is reported.
mlir::LogicalResult
checkAlwaysInlineRecursion(mlir::ModuleOp module,
                           const mlir::SymbolTable &symbols);

struct BottomUpInliningConfig {
  /// Callees that are not always-inline are inlined below this many ops.
  uint64_t sizeThreshold = 0;
  /// Engaged and null: update inlined debug info at once; engaged with a
  /// name: mark inlined scopes with it and update them at the end; not
  /// engaged: never.
  std::optional<mlir::StringAttr> debugInfoMarker;
  /// Line-table markers keep the call sites of inlined bodies.
  bool atLevelZero = false;
  /// Null: every task runs on the calling thread.
  Korvo::CPUDevice *device = nullptr;
  PerThreadPassManagers *passManagers = nullptr;
};

/// Inlines, runs the per-function pipeline and erases the functions that
/// became dead. Fails, erasing nothing, when a pipeline fails or a function
/// no longer verifies; the diagnostics have been reported.
mlir::LogicalResult inlineBottomUp(mlir::ModuleOp module,
                                   mlir::SymbolTable &symbols,
                                   const BottomUpInliningConfig &config);

} // namespace Q::BROX

#endif // BROX_LIB_TRANSFORMS_BOTTOMUPINLINING_H
