//===- InternalLog.cpp - The telemetry layer's own diagnostics ------------===//

#include "Support/TelemetrySDK/InternalLog.h"

#include "llvm/Support/raw_ostream.h"

#include <atomic>
#include <mutex>

using namespace Q;
using namespace Q::Telemetry;

// Prints the telemetry layer's own messages to stderr if their level is within a process-wide
// limit, which starts out silenced and may be changed from several threads.
static std::atomic<InternalLogLevel> currentLevel{InternalLogLevel::Silenced};

void Telemetry::setInternalLogLevel(InternalLogLevel level) {
  currentLevel = level;
}

InternalLogLevel Telemetry::getInternalLogLevel() { return currentLevel; }

void Telemetry::internalLog(InternalLogLevel level,
                            const llvm::Twine &message) {
  if (level == InternalLogLevel::Silenced || level > currentLevel.load())
    return;
  // Indexed by the enum's numeric value, so both must keep the same order.
  static const char *const names[] = {"", "error", "warning", "info", "debug"};
  // One line per message, even from several threads.
  static std::mutex mutex;
  // Rendered within one expression, as a Twine refers to temporaries that die at its end.
  std::string line =
      ("[telemetry] " + llvm::Twine(names[int(level)]) + ": " + message + "\n")
          .str();
  std::lock_guard<std::mutex> lock(mutex);
  llvm::errs() << line;
  llvm::errs().flush();
}
