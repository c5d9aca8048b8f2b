//===- TextRenderer.h - Telemetry records as lines of text ------*- C++ -*-===//
//
// The text form of the telemetry files: one record per line, each line
// complete on its own, so that files written by several processes can be
// read line by line.
//
//   log time=<ns> observed=<ns> severity=<text>(<number>) scope="<name>"
//       [event="<name>"] body="<text>" attributes={<k>=<v>, ...}
//       resource={<k>=<v>, ...}
//   metric name="<name>" description="<text>" unit="<unit>" kind=histogram
//       temporality=cumulative|delta start=<ns> time=<ns> scope="<name>"
//       attributes={...} count=<n> sum=<x> [min=<x> max=<x>]
//       bounds=[<x>, ...] counts=[<n>, ...] resource={...}
//
// (each record on one line; a metric line per data point). Times are
// nanoseconds since the Unix epoch. Texts are in double quotes with '"',
// '\' and control characters escaped as in C ("\n", "\x1f"), so no record
// spans lines; keys are bare when they are plain names ([A-Za-z0-9._-]),
// else quoted the same way; lists are in brackets; booleans are true or
// false; byte arrays are "bytes:" and lower-case hexadecimal.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRYSDK_TEXTRENDERER_H
#define SUPPORT_TELEMETRYSDK_TEXTRENDERER_H

#include "Support/TelemetrySDK/Logs.h"
#include "Support/TelemetrySDK/Metrics.h"

#include "llvm/Support/raw_ostream.h"

#include <atomic>

namespace Q::Telemetry {

void renderAttributeValue(llvm::raw_ostream &os,
                          const OwnedAttributeValue &value);
void renderLogRecord(llvm::raw_ostream &os, const LogRecord &record);
void renderMetrics(llvm::raw_ostream &os, const ResourceMetrics &data);

/// Renders every exported batch to a stream.
class OStreamMetricExporter final : public PushMetricExporter {
public:
  OStreamMetricExporter(llvm::raw_ostream &os,
                        AggregationTemporality temporality)
      : os(os), temporality(temporality) {}
  ExportResult Export(const ResourceMetrics &data) noexcept override;
  AggregationTemporality
  GetAggregationTemporality(InstrumentType) const noexcept override {
    return temporality;
  }
  bool ForceFlush(std::chrono::microseconds) noexcept override;
  bool Shutdown(std::chrono::microseconds) noexcept override;

private:
  llvm::raw_ostream &os;
  AggregationTemporality temporality;
  std::atomic<bool> isShutdown{false};
};

class OStreamLogRecordExporter final : public LogRecordExporter {
public:
  explicit OStreamLogRecordExporter(llvm::raw_ostream &os) : os(os) {}
  ExportResult
  Export(std::span<std::unique_ptr<LogRecord>> records) noexcept override;
  bool ForceFlush(std::chrono::microseconds) noexcept override;
  bool Shutdown(std::chrono::microseconds) noexcept override;

private:
  llvm::raw_ostream &os;
  std::atomic<bool> isShutdown{false};
};

} // namespace Q::Telemetry

#endif // SUPPORT_TELEMETRYSDK_TEXTRENDERER_H
