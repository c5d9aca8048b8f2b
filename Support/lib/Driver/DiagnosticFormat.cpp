//===- DiagnosticFormat.cpp - Diagnostic output formats -------------------===//

#include "Support/Driver/DiagnosticFormat.h"
#include "Support/Compiler/JSONDiagnostics.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q;

llvm::SourceMgr::DiagHandlerTy Q::getDiagHandler(DiagnosticFormat format) {
  switch (format) {
  case DiagnosticFormat::Text:
    // With a null handler llvm::SourceMgr prints diagnostics itself, so a caller must test the
    // result before calling it.
    return nullptr;
  case DiagnosticFormat::JSON:
    return json::JSONDiagHandler;
  }
  // Reached only by a value outside the enumerators.
  llvm_unreachable("unknown diagnostic format");
}
