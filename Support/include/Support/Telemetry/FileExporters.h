//===- FileExporters.h - Telemetry appended to local files ------*- C++ -*-===//
//
// Exporters that render each batch as text (TextRenderer.h: one record per
// line) and append it to a file under the file's inter-process lock, so that
// several processes can share one telemetry file and batches never
// interleave. Existing content is kept; the files are never truncated.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRY_FILEEXPORTERS_H
#define SUPPORT_TELEMETRY_FILEEXPORTERS_H

#include "Support/TelemetrySDK/TextRenderer.h"

#include "llvm/Support/raw_ostream.h"

#include <filesystem>
#include <string>

namespace Q::Telemetry::Exporter {

class FileMetricExporter final : public PushMetricExporter {
public:
  FileMetricExporter(std::filesystem::path path,
                     AggregationTemporality temporality);
  /// Appends the rendered batch. When the append fails before anything was
  /// written, the text is kept and goes out ahead of the next batch.
  ExportResult Export(const ResourceMetrics &data) noexcept override;
  AggregationTemporality
  GetAggregationTemporality(InstrumentType type) const noexcept override {
    return renderer.GetAggregationTemporality(type);
  }
  bool ForceFlush(std::chrono::microseconds timeout) noexcept override {
    return renderer.ForceFlush(timeout);
  }
  bool Shutdown(std::chrono::microseconds timeout) noexcept override {
    return renderer.Shutdown(timeout);
  }

private:
  std::filesystem::path path;
  std::string text;
  llvm::raw_string_ostream buffer{text};
  OStreamMetricExporter renderer;
};

class FileLogExporter final : public LogRecordExporter {
public:
  explicit FileLogExporter(std::filesystem::path path);
  std::unique_ptr<LogRecord> MakeRecordable() noexcept override {
    return renderer.MakeRecordable();
  }
  ExportResult
  Export(std::span<std::unique_ptr<LogRecord>> records) noexcept override;
  bool ForceFlush(std::chrono::microseconds timeout) noexcept override {
    return renderer.ForceFlush(timeout);
  }
  bool Shutdown(std::chrono::microseconds timeout) noexcept override {
    return renderer.Shutdown(timeout);
  }

private:
  std::filesystem::path path;
  std::string text;
  llvm::raw_string_ostream buffer{text};
  OStreamLogRecordExporter renderer;
};

} // namespace Q::Telemetry::Exporter

#endif // SUPPORT_TELEMETRY_FILEEXPORTERS_H
