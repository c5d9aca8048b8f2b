//===- DiagnosticHandler.cpp - Capturing and warning handlers -------------===//

#include "IR/Diagnostics/DiagnosticHandler.h"

using namespace Q;

// Captures diagnostics of an MLIR context for later use, and turns warnings into errors or
// silences them. Both handlers answer the engine with success to consume a diagnostic, or with
// failure to leave it to other handlers. The capturing one registers a lambda holding `this`, so
// the object must stay at its address until release().
DiagnosticHandler::DiagnosticHandler(mlir::MLIRContext *context,
                                     bool onlyCurrentThread)
    : context(context), threadID(llvm::get_threadid()),
      onlyCurrentThread(onlyCurrentThread) {
  handlerID = context->getDiagEngine().registerHandler(
      [this](mlir::Diagnostic &diag) -> mlir::LogicalResult {
        if (this->onlyCurrentThread && llvm::get_threadid() != threadID)
          return mlir::failure();
        diagnostics.push_back(std::move(diag));
        return mlir::success();
      });
}

DiagnosticHandler::~DiagnosticHandler() { release(); }

void DiagnosticHandler::release() {
  context->getDiagEngine().eraseHandler(handlerID);
}

// The list is kept, so a second call visits the same diagnostics. Call release() first if the
// callback emits on this context, or new diagnostics could be appended to the list being walked.
void DiagnosticHandler::emitDiagnostics(
    llvm::function_ref<void(mlir::Diagnostic &)> callback) {
  for (mlir::Diagnostic &diag : diagnostics)
    callback(diag);
}

ScopedMLIRWarningHandler::ScopedMLIRWarningHandler(mlir::MLIRContext *context,
                                                   bool suppressWarnings,
                                                   bool warningsAsErrors)
    : registration(context, [this, suppressWarnings,
                             warningsAsErrors](mlir::Diagnostic &diag) {
        return handle(diag, suppressWarnings, warningsAsErrors);
      }) {}

mlir::LogicalResult ScopedMLIRWarningHandler::handle(mlir::Diagnostic &diag,
                                                     bool suppressWarnings,
                                                     bool warningsAsErrors) {
  if (diag.getSeverity() != mlir::DiagnosticSeverity::Warning)
    return mlir::failure();
  // Tested first, so it wins over suppression. The emitted error reaches this handler too, fails
  // the severity test above and passes on.
  if (warningsAsErrors) {
    // Notes stay behind: only the warning's own text becomes the error.
    mlir::emitError(diag.getLocation()) << diag.str();
    emittedError = true;
    return mlir::success();
  }
  if (suppressWarnings)
    return mlir::success();
  return mlir::failure();
}
