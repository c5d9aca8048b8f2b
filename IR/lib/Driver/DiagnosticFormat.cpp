//===- DiagnosticFormat.cpp - Diagnostic output formats -------------------===//

#include "IR/Driver/DiagnosticFormat.h"
#include "IR/Diagnostics/JSONDiagnostics.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q;

// Picks the SourceMgr handler for an output format: JSON gets its own, while null for text leaves
// SourceMgr to print diagnostics itself.
llvm::SourceMgr::DiagHandlerTy Q::getDiagHandler(DiagnosticFormat format) {
  switch (format) {
  case DiagnosticFormat::Text:
    return nullptr;
  case DiagnosticFormat::JSON:
    return json::JSONDiagHandler;
  }
  llvm_unreachable("unknown diagnostic format");
}
