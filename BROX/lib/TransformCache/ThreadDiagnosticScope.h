//===- ThreadDiagnosticScope.h - Diagnostics of one thread --*- C++ -*-===//
//
// Other threads may emit diagnostics on the same MLIR context while a pass
// pipeline runs. MLIR re-emits the diagnostics of a pipeline's parallel work
// on the thread that started it, so what belongs to a run is what its own
// thread emits while it runs.
//
//===----------------------------------------------------------------------===//

#ifndef CACHE_LIB_TRANSFORM_THREADDIAGNOSTICSCOPE_H
#define CACHE_LIB_TRANSFORM_THREADDIAGNOSTICSCOPE_H

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <functional>

namespace Q::Cache::Detail {

/// Shows `handler` each diagnostic emitted on `context` by the constructing
/// thread while the scope lives, and no other. Scopes of one thread nest: a
/// diagnostic reaches the innermost scope first and, unless its handler
/// returns true (handled), every enclosing scope and then the context's
/// earlier handlers.
class ThreadDiagnosticScope {
public:
  /// Owned: callers pass a lambda temporary, which would not outlive the
  /// constructor call.
  using Handler = std::function<bool(mlir::Diagnostic &)>;

  ThreadDiagnosticScope(mlir::MLIRContext *context, Handler handler);
  ~ThreadDiagnosticScope();

  ThreadDiagnosticScope(const ThreadDiagnosticScope &) = delete;
  ThreadDiagnosticScope &operator=(const ThreadDiagnosticScope &) = delete;

private:
  bool isOpenOnThisThread() const;

  mlir::MLIRContext *context;
  Handler handler;
  ThreadDiagnosticScope *enclosing;
  mlir::DiagnosticEngine::HandlerID handlerID;
};

} // namespace Q::Cache::Detail

#endif // CACHE_LIB_TRANSFORM_THREADDIAGNOSTICSCOPE_H
