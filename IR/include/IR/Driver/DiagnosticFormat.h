//===- DiagnosticFormat.h - Diagnostic output formats -----------*- C++ -*-===//

#ifndef SUPPORT_DRIVER_DIAGNOSTICFORMAT_H
#define SUPPORT_DRIVER_DIAGNOSTICFORMAT_H

#include "llvm/Support/SourceMgr.h"

namespace Q {

/// How diagnostics are written, chosen by "--diagnostic-format".
enum class DiagnosticFormat { Text = 0, JSON = 1 };

/// The source-manager handler of `format`: none for text, so that the source
/// manager prints its own form.
llvm::SourceMgr::DiagHandlerTy getDiagHandler(DiagnosticFormat format);

} // namespace Q

#endif // SUPPORT_DRIVER_DIAGNOSTICFORMAT_H
