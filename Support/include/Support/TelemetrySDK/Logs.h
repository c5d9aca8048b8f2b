//===- Logs.h - Log records, loggers, events and processors -----*- C++ -*-===//
//
// The log side of the telemetry layer: a logger provider owns the resource
// and the processors, loggers make and emit records, an event logger emits
// records as named events, and processors hand records to exporters.
// Loggers share the provider's state, so they may outlive the provider.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRYSDK_LOGS_H
#define SUPPORT_TELEMETRYSDK_LOGS_H

#include "Support/TelemetrySDK/Attributes.h"
#include "Support/TelemetrySDK/Metrics.h"
#include "Support/TelemetrySDK/Resource.h"

#include "llvm/ADT/StringRef.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace Q::Telemetry {

/// OpenTelemetry's severity numbers (the first of each range).
enum class Severity : uint8_t {
  Trace = 1,
  Debug = 5,
  Info = 9,
  Warn = 13,
  Error = 17,
  Fatal = 21
};
const char *getSeverityText(Severity severity);

/// One log record with what it was emitted through: the resource and the
/// instrumentation scope of its logger.
struct LogRecord {
  std::chrono::system_clock::time_point timestamp{};
  std::chrono::system_clock::time_point observedTimestamp{};
  Severity severity = Severity::Info;
  std::string body;
  AttributeList attributes;
  /// Set for records that are events.
  std::string eventName;
  std::shared_ptr<const Resource> resource;
  std::string scopeName, scopeVersion, schemaURL;
};

class LogRecordExporter {
public:
  virtual ~LogRecordExporter() = default;
  virtual std::unique_ptr<LogRecord> MakeRecordable() noexcept {
    return std::make_unique<LogRecord>();
  }
  /// May move the records out of `records`.
  virtual ExportResult
  Export(std::span<std::unique_ptr<LogRecord>> records) noexcept = 0;
  virtual bool ForceFlush(std::chrono::microseconds timeout) noexcept = 0;
  virtual bool Shutdown(std::chrono::microseconds timeout) noexcept = 0;
};

class LogRecordProcessor {
public:
  virtual ~LogRecordProcessor() = default;
  virtual std::unique_ptr<LogRecord> makeRecordable() = 0;
  virtual void onEmit(std::unique_ptr<LogRecord> record) = 0;
  virtual bool forceFlush(std::chrono::microseconds timeout) = 0;
  virtual bool shutdown(std::chrono::microseconds timeout) = 0;
};

/// Exports every record on the emitting thread as it is emitted, one export
/// at a time; the export's result is not used.
class SimpleLogRecordProcessor final : public LogRecordProcessor {
public:
  explicit SimpleLogRecordProcessor(std::unique_ptr<LogRecordExporter> e)
      : exporter(std::move(e)) {}
  std::unique_ptr<LogRecord> makeRecordable() override;
  void onEmit(std::unique_ptr<LogRecord> record) override;
  bool forceFlush(std::chrono::microseconds timeout) override;
  bool shutdown(std::chrono::microseconds timeout) override;

private:
  std::mutex mutex;
  std::unique_ptr<LogRecordExporter> exporter;
  bool isShutdown = false;
};

namespace Detail {
struct LoggerContext;
} // namespace Detail

class SdkLogger {
public:
  SdkLogger(std::shared_ptr<Detail::LoggerContext> context, std::string name,
            std::string version, std::string schemaURL);
  const std::string &getName() const { return name; }
  /// A record stamped with this logger's resource and scope.
  std::unique_ptr<LogRecord> createLogRecord() const;
  /// Hands the record to every processor (a copy to all but the last).
  void emitLogRecord(std::unique_ptr<LogRecord> record) const;

private:
  std::shared_ptr<Detail::LoggerContext> context;
  std::string name, version, schemaURL;
};

class LoggerProvider {
public:
  LoggerProvider(std::vector<std::unique_ptr<LogRecordProcessor>> processors,
                 Resource resource);
  ~LoggerProvider();
  LoggerProvider(const LoggerProvider &) = delete;
  LoggerProvider &operator=(const LoggerProvider &) = delete;

  std::shared_ptr<SdkLogger> getLogger(llvm::StringRef name,
                                       llvm::StringRef libraryName = "",
                                       llvm::StringRef version = "",
                                       llvm::StringRef schemaURL = "");
  size_t getProcessorCount() const;
  const Resource &getResource() const;
  bool forceFlush(std::chrono::microseconds timeout);
  /// Shuts every processor down once; records emitted later are dropped.
  bool shutdown(std::chrono::microseconds timeout);

private:
  std::shared_ptr<Detail::LoggerContext> context;
};

/// Emits records as events of one domain.
class EventLogger {
public:
  EventLogger(std::shared_ptr<SdkLogger> delegate, std::string domain)
      : delegate(std::move(delegate)), domain(std::move(domain)) {}

  /// Emits a record named `name` with the severity, body and attributes
  /// (copied, in key order), plus "event.domain" and "event.name".
  void emitEvent(
      llvm::StringRef name, Severity severity, llvm::StringRef body,
      const std::unordered_map<std::string, AttributeValue> &attributes) const;
  const std::string &getDomain() const { return domain; }

private:
  std::shared_ptr<SdkLogger> delegate;
  std::string domain;
};

class EventLoggerProvider {
public:
  std::shared_ptr<EventLogger>
  createEventLogger(std::shared_ptr<SdkLogger> delegate,
                    llvm::StringRef domain) const;
};

} // namespace Q::Telemetry

#endif // SUPPORT_TELEMETRYSDK_LOGS_H
