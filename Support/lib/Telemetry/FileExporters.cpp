//===- FileExporters.cpp - Telemetry appended to local files --------------===//

#include "Support/Telemetry/FileExporters.h"

#include "Support/FileUtils.h"

#include "llvm/Support/Debug.h"

#define DEBUG_TYPE "telemetry-context"

using namespace Q;
using namespace Q::Telemetry;
using namespace Q::Telemetry::Exporter;

namespace {

/// Appends the rendered text; the text is emptied only once it reached the
/// file's stream, so a batch whose append could not start goes out with the
/// next one, in order.
ExportResult appendRendered(const std::filesystem::path &path,
                            std::string &text) {
  if (text.empty())
    return ExportResult::Success;
  ErrorOrSuccess appended =
      appendFileUnderLock(path, [&](llvm::raw_ostream &os) {
        os << text;
        text.clear();
      });
  if (!appended) {
    Error error = appended.takeError();
    LLVM_DEBUG(llvm::dbgs() << error.get() << "\n");
    (void)error;
    return ExportResult::Failure;
  }
  return ExportResult::Success;
}

} // namespace

FileMetricExporter::FileMetricExporter(std::filesystem::path path,
                                       AggregationTemporality temporality)
    : path(std::move(path)), renderer(buffer, temporality) {}

ExportResult FileMetricExporter::Export(const ResourceMetrics &data) noexcept {
  if (path.empty())
    return ExportResult::Success;
  (void)renderer.Export(data);
  return appendRendered(path, text);
}

FileLogExporter::FileLogExporter(std::filesystem::path path)
    : path(std::move(path)), renderer(buffer) {}

ExportResult FileLogExporter::Export(
    std::span<std::unique_ptr<LogRecord>> records) noexcept {
  if (path.empty())
    return ExportResult::Success;
  (void)renderer.Export(records);
  return appendRendered(path, text);
}
