//===- OTLPHttp.h - OTLP over HTTP with protobuf bodies ---------*- C++ -*-===//
//
// Exporters that POST OTLP protobuf messages ("application/x-protobuf") to
// an OTLP/HTTP receiver. Only the options given in code apply: no
// environment variable adds headers, changes the address or relaxes TLS,
// which is always verified. Redirects are not followed.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRYSDK_OTLPHTTP_H
#define SUPPORT_TELEMETRYSDK_OTLPHTTP_H

#include "Support/ErrorOr.h"
#include "Support/TelemetrySDK/Logs.h"
#include "Support/TelemetrySDK/Metrics.h"

#include "llvm/ADT/StringRef.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <string>

namespace Q::Telemetry {

struct OtlpHttpExporterOptions {
  /// The full address records are posted to, path included.
  std::string url;
  /// Time-out of one whole request.
  std::chrono::milliseconds timeout{10000};
};

/// The serialised ExportMetricsServiceRequest for `data`.
std::string encodeMetricsRequest(const ResourceMetrics &data);
/// The serialised ExportLogsServiceRequest for `records`, grouped by
/// resource and scope in order of first appearance.
std::string
encodeLogsRequest(std::span<const std::unique_ptr<LogRecord>> records);

/// POSTs `body` to `url`; any answer other than 2xx is an error. `abort`,
/// when given and set, ends a request under way early.
ErrorOrSuccess postProtobuf(llvm::StringRef url, llvm::StringRef body,
                            std::chrono::milliseconds timeout,
                            const std::atomic<bool> *abort = nullptr);

class OtlpHttpMetricExporter final : public PushMetricExporter {
public:
  explicit OtlpHttpMetricExporter(OtlpHttpExporterOptions options)
      : options(std::move(options)) {}
  ExportResult Export(const ResourceMetrics &data) noexcept override;
  AggregationTemporality
  GetAggregationTemporality(InstrumentType) const noexcept override {
    return AggregationTemporality::Cumulative;
  }
  bool ForceFlush(std::chrono::microseconds) noexcept override { return true; }
  /// Later exports fail at once and a request under way is cut short.
  bool Shutdown(std::chrono::microseconds) noexcept override;
  const OtlpHttpExporterOptions &getOptions() const { return options; }

private:
  OtlpHttpExporterOptions options;
  std::atomic<bool> isShutdown{false};
};

class OtlpHttpLogRecordExporter final : public LogRecordExporter {
public:
  explicit OtlpHttpLogRecordExporter(OtlpHttpExporterOptions options)
      : options(std::move(options)) {}
  ExportResult
  Export(std::span<std::unique_ptr<LogRecord>> records) noexcept override;
  bool ForceFlush(std::chrono::microseconds) noexcept override { return true; }
  bool Shutdown(std::chrono::microseconds) noexcept override;
  const OtlpHttpExporterOptions &getOptions() const { return options; }

private:
  OtlpHttpExporterOptions options;
  std::atomic<bool> isShutdown{false};
};

} // namespace Q::Telemetry

#endif // SUPPORT_TELEMETRYSDK_OTLPHTTP_H
