//===- InternalLog.h - The telemetry layer's own diagnostics ----*- C++ -*-===//
//
// Why an export failed, why a reader has no thread: details that only someone
// debugging telemetry wants. They go to the standard error stream at or
// above a process-wide level, and nowhere while the log is silenced, which
// it is until told otherwise.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRYSDK_INTERNALLOG_H
#define SUPPORT_TELEMETRYSDK_INTERNALLOG_H

#include "llvm/ADT/Twine.h"

namespace Q::Telemetry {

enum class InternalLogLevel { Silenced = 0, Error, Warning, Info, Debug };

void setInternalLogLevel(InternalLogLevel level);
InternalLogLevel getInternalLogLevel();

/// Writes "[telemetry] <level>: <message>" when `level` is enabled.
void internalLog(InternalLogLevel level, const llvm::Twine &message);

} // namespace Q::Telemetry

#endif // SUPPORT_TELEMETRYSDK_INTERNALLOG_H
