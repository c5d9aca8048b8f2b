//===- DiagnosticHandler.h - Capturing and warning handlers -----*- C++ -*-===//
//
// Two handlers on an MLIR context's diagnostic engine. `DiagnosticHandler`
// captures diagnostics so that a caller can try an operation and then decide
// to re-emit, print or drop what went wrong. `ScopedMLIRWarningHandler`
// applies the warning switches of a compilation to warnings that reach MLIR
// directly.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_COMPILER_DIAGNOSTICHANDLER_H
#define SUPPORT_COMPILER_DIAGNOSTICHANDLER_H

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/Threading.h"

#include <cstdint>
#include <vector>

namespace Q {

/// Captures every diagnostic offered to it, from its construction until
/// `release` or its destruction. Captured diagnostics that nobody emits are
/// dropped with the handler.
class DiagnosticHandler {
public:
  /// With `onlyCurrentThread`, diagnostics of other threads are left to the
  /// older handlers.
  DiagnosticHandler(mlir::MLIRContext *context, bool onlyCurrentThread);
  DiagnosticHandler(const DiagnosticHandler &) = delete;
  DiagnosticHandler &operator=(const DiagnosticHandler &) = delete;
  ~DiagnosticHandler();

  /// Stops capturing; what was captured stays.
  void release();
  /// Calls `callback` on each captured diagnostic, in capture order.
  void emitDiagnostics(llvm::function_ref<void(mlir::Diagnostic &)> callback);

private:
  mlir::MLIRContext *context;
  mlir::DiagnosticEngine::HandlerID handlerID;
  uint64_t threadID;
  bool onlyCurrentThread;

public:
  std::vector<mlir::Diagnostic> diagnostics;
};

/// Drops warnings or turns them into errors while it lives.
class ScopedMLIRWarningHandler {
public:
  ScopedMLIRWarningHandler(mlir::MLIRContext *context, bool suppressWarnings,
                           bool warningsAsErrors);
  ScopedMLIRWarningHandler(const ScopedMLIRWarningHandler &) = delete;
  ScopedMLIRWarningHandler &
  operator=(const ScopedMLIRWarningHandler &) = delete;

  /// Whether a warning was turned into an error.
  bool getEmittedError() const { return emittedError; }

private:
  mlir::LogicalResult handle(mlir::Diagnostic &diag, bool suppressWarnings,
                             bool warningsAsErrors);

  bool emittedError = false;
  mlir::ScopedDiagnosticHandler registration;
};

} // namespace Q

#endif // SUPPORT_COMPILER_DIAGNOSTICHANDLER_H
