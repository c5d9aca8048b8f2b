//===- Init.h - Creating the process context --------------------*- C++ -*-===//
//
// The start-up code that builds the one `Q::Context` of the process, or
// shares it. Both entry points run under the global context mutex of
// `libtoskglobals`, so no two threads and no two copies of the support code
// can build two contexts.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_INIT_INIT_H
#define SUPPORT_INIT_INIT_H

#include "Korvo/Runtime/CPUDeviceOptions.h"
#include "Support/Context.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include "llvm/ADT/StringRef.h"

#include <optional>

namespace Q::Init {

/// What a context is created with; a copy is kept in the context so that a
/// later `getOrCreateContext` can tell whether it asks for the same thing.
struct Options {
  /// Never start the crash handler, whatever the configuration says.
  bool disableCrashReporting = false;
  /// Create or share the process's CPU device with these; none without.
  std::optional<Korvo::CPUDeviceOptions> cpuDeviceOptions;

  Options &withCPUDeviceOptions(const Korvo::CPUDeviceOptions &options) {
    cpuDeviceOptions = options;
    return *this;
  }

  /// Device options compare without their pool name.
  friend bool operator==(const Options &a, const Options &b) {
    return a.disableCrashReporting == b.disableCrashReporting &&
           a.cpuDeviceOptions.has_value() == b.cpuDeviceOptions.has_value() &&
           (!a.cpuDeviceOptions || *a.cpuDeviceOptions == *b.cpuDeviceOptions);
  }
  friend bool operator!=(const Options &a, const Options &b) {
    return !(a == b);
  }
};

/// Builds the process context and makes it current. A context that is
/// still alive makes this a fatal error: one-shot subcommands own theirs.
ErrorOr<RCRef<Context>> createContext(llvm::StringRef programName,
                                      const Options &options,
                                      llvm::StringRef subcommandName);

/// The current context with one more reference when there is one (the
/// options must equal those it was made with, otherwise the process stops);
/// else a new one, made current.
ErrorOr<RCRef<Context>> getOrCreateContext(llvm::StringRef programName,
                                           const Options &options,
                                           llvm::StringRef subcommandName);

namespace Detail {
/// Fills the empty `context` without publishing it: telemetry, the CPU
/// device, the configuration, a copy of `options`. Callers hold the global
/// context mutex, and must drop `context` only after releasing it.
ErrorOrSuccess buildContext(Context &context, llvm::StringRef programName,
                            const Options &options,
                            llvm::StringRef subcommandName);
} // namespace Detail

} // namespace Q::Init

#endif // SUPPORT_INIT_INIT_H
