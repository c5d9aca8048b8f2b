//===- TelemetryContext.h - The process's usage telemetry -------*- C++ -*-===//
//
// One telemetry context per process, kept by the process context. It
// describes the host, the product and the user in a resource, records
// duration histograms at level 2, and hands out event loggers. Nothing is
// exported unless the user turned telemetry on ("telemetry.enabled") and
// said where it goes: an OTLP/HTTP endpoint or a file, for metrics and logs
// separately. There is no built-in collector address.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRY_TELEMETRYCONTEXT_H
#define SUPPORT_TELEMETRY_TELEMETRYCONTEXT_H

#include "Support/ErrorOr.h"
#include "Support/TelemetrySDK/InternalLog.h"
#include "Support/TelemetrySDK/Logs.h"
#include "Support/TelemetrySDK/Metrics.h"
#include "Support/TelemetrySDK/Resource.h"

#include "llvm/ADT/StringRef.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Q {
class Config;

namespace Telemetry {

/// How much telemetry gets through: events up to the level, metrics only at
/// level 2.
enum class Level : uint8_t { L0 = 0, L1 = 1, L2 = 2 };

namespace Logs {
class Logger;
} // namespace Logs

class TelemetryContext {
public:
  TelemetryContext(Config &config, llvm::StringRef programName,
                   llvm::StringRef subcommandName);
  virtual ~TelemetryContext();
  TelemetryContext(const TelemetryContext &) = delete;
  TelemetryContext &operator=(const TelemetryContext &) = delete;

  /// A new event logger whose events carry `name` as their domain.
  virtual std::shared_ptr<Logs::Logger> getLogger(llvm::StringRef name);

  /// The meter that records at level 2; below it, one that discards.
  std::shared_ptr<Meter> getMeter();

  /// Exports what the metric readers hold and waits for log exports, each
  /// up to `timeout`.
  void flush(std::chrono::microseconds timeout);

  Level getLevel() const { return level; }
  const Resource &getResource() const { return loggerProvider->getResource(); }
  size_t getMetricReaderCount() const {
    return meterProvider->getReaderCount();
  }
  size_t getLogProcessorCount() const {
    return loggerProvider->getProcessorCount();
  }

private:
  Level level = Level::L1;
  std::unique_ptr<MeterProvider> meterProvider;
  std::shared_ptr<Meter> meter;
  std::unique_ptr<NoopMeterProvider> noopMeterProvider;
  std::shared_ptr<Meter> noopMeter;
  std::shared_ptr<LoggerProvider> loggerProvider;
  std::shared_ptr<EventLoggerProvider> eventLoggerProvider;
};

namespace Detail {
/// "telemetry.level": absent or empty is level 1; otherwise a base-10
/// integer from 0 to 2, anything else an error.
ErrorOr<Level> parseTelemetryLevel(std::optional<llvm::StringRef> text);

/// "cpu.max_cores": whole CPUs of the control group's quota (thousandths of
/// a CPU, remainder dropped), or the core count without a quota.
uint64_t getMaxCores(std::optional<uint64_t> millicores, uint64_t cores);

/// The first line of the web identifier file's text: everything before the
/// first line feed, carriage return, form feed or vertical tab.
llvm::StringRef firstLineOf(llvm::StringRef text);

/// What "telemetry.internal_log" asks of the layer's own diagnostic log:
/// "error", "debug", "info", any text that starts with "warn"; anything
/// else (matched case-sensitively) silences it.
InternalLogLevel parseInternalLogLevel(llvm::StringRef text);
} // namespace Detail

} // namespace Telemetry
} // namespace Q

#endif // SUPPORT_TELEMETRY_TELEMETRYCONTEXT_H
