//===- ThreadDiagnosticScope.cpp - Diagnostics of one thread's work -------===//

#include "ThreadDiagnosticScope.h"

#include <cassert>

using namespace Q::Cache::Detail;

/// The innermost open scope of this thread.
static thread_local ThreadDiagnosticScope *innermostScope = nullptr;

ThreadDiagnosticScope::ThreadDiagnosticScope(mlir::MLIRContext *context,
                                             Handler handler)
    : context(context), handler(std::move(handler)), enclosing(innermostScope) {
  innermostScope = this;
  handlerID = context->getDiagEngine().registerHandler(
      [this](mlir::Diagnostic &diagnostic) -> mlir::LogicalResult {
        // The engine offers this handler diagnostics from every thread; failure passes one on to
        // the next handler. The whole chain is searched because an enclosing scope must still see
        // what an inner handler declined.
        if (!isOpenOnThisThread())
          return mlir::failure();
        return mlir::success(this->handler(diagnostic));
      });
}

ThreadDiagnosticScope::~ThreadDiagnosticScope() {
  // The registered lambda holds `this`, so it is removed before any member is destroyed.
  context->getDiagEngine().eraseHandler(handlerID);
  assert(innermostScope == this && "diagnostic scopes closed out of order");
  innermostScope = enclosing;
}

// Starts from the calling thread's own innermost scope, so a scope opened on another thread is not
// found.
bool ThreadDiagnosticScope::isOpenOnThisThread() const {
  for (const ThreadDiagnosticScope *scope = innermostScope; scope;
       scope = scope->enclosing)
    if (scope == this)
      return true;
  return false;
}
