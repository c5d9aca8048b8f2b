//===- CrashReporting.h - Starting crash reporting --------------*- C++ -*-===//
//
// When the user has turned crash reporting on, the process starts a crash
// handler that writes a report into the crash database "crashdb" of the data
// folder when the process crashes. Reports leave the machine only when the
// user has both enabled uploads in the database's settings and configured an
// address in "crash_reporting.url": no address is built in, and this code
// never changes the stored upload choice.
//
// The handler is taken from "crash_reporting.handler_path", which must be an
// absolute path, or else from beside the running program; never from the
// executable search path, where anyone could have put a program of that
// name.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_CRASHREPORTING_CRASHREPORTING_H
#define SUPPORT_CRASHREPORTING_CRASHREPORTING_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <string>

namespace Q {
class Config;

/// The crash database inside the data folder `dataFolder`.
std::string getCrashDatabasePath(llvm::StringRef dataFolder);

/// The crash handler program to start; `config` may be null.
ErrorOr<std::string> getCrashpadHandlerPath(Config *config);

/// Starts the crash handler for `programName`; a failure is reported as one
/// line on the standard error stream and leaves the process without crash
/// reporting. `config` may be null.
void initCrashpadForProgram(llvm::StringRef programName,
                            llvm::StringRef machineID,
                            llvm::StringRef sessionID, Config *config);

namespace Detail {
/// The handler lookup with the running program's folder given.
ErrorOr<std::string> getCrashpadHandlerPath(Config *config,
                                            llvm::StringRef programFolder);

/// The start of `initCrashpadForProgram`, with its failure returned.
ErrorOrSuccess tryInitCrashpad(llvm::StringRef programName,
                               llvm::StringRef machineID,
                               llvm::StringRef sessionID, Config *config);
} // namespace Detail

} // namespace Q

#endif // SUPPORT_CRASHREPORTING_CRASHREPORTING_H
