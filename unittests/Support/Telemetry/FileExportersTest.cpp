//===- FileExportersTest.cpp - Telemetry appended to local files ----------===//

#include "Support/Telemetry/FileExporters.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <thread>

using namespace Q;
using namespace Q::Telemetry;
using namespace Q::Telemetry::Exporter;
using Q::Testing::ScopedTempDir;

namespace {

// Checks that the log and metric file exporters append exactly what the renderers produce, keep
// text that could not be written, and stay quiet on failure. The expected text comes from the same
// render functions, so the tests pin down what reaches the file and not its layout. Each test
// works in its own temporary folder. A file that cannot be read yields an empty string here, so a
// test that needs the file to be absent asks the file system instead.
std::string readFile(const std::string &path) {
  auto buffer = llvm::MemoryBuffer::getFile(path);
  return buffer ? (*buffer)->getBuffer().str() : std::string();
}

// Both the exported and the expected records are built here, so they agree in every field the
// renderer may print.
std::unique_ptr<LogRecord> makeRecord(llvm::StringRef body) {
  auto record = std::make_unique<LogRecord>();
  record->body = body.str();
  record->scopeName = "vantrel_logger";
  return record;
}

// Joins the rendered records without a separator, which is how one batch must appear in the file.
std::string rendered(llvm::ArrayRef<llvm::StringRef> bodies) {
  std::string text;
  llvm::raw_string_ostream os(text);
  for (llvm::StringRef body : bodies)
    renderLogRecord(os, *makeRecord(body));
  return text;
}

// The batch dies with this call, so an exporter that wants to retry later must hold its own copy
// of the text or the records.
ExportResult exportBodies(FileLogExporter &exporter,
                          llvm::ArrayRef<llvm::StringRef> bodies) {
  std::vector<std::unique_ptr<LogRecord>> batch;
  for (llvm::StringRef body : bodies)
    batch.push_back(makeRecord(body));
  return exporter.Export(batch);
}

// Recording before collecting ensures that the snapshot has a data point to render.
ResourceMetrics metricsWith(uint64_t value, MeterProvider &provider,
                            Histogram<uint64_t> &histogram) {
  histogram.record(value, {}, RecordContext());
  return provider.collect();
}

TEST(FileExportersTest, NothingRenderedLeavesTheFileAlone) {
  ScopedTempDir folder("file-export");
  std::string path = folder.at("logs.txt");
  FileLogExporter logs(path);
  EXPECT_EQ(logs.Export({}), ExportResult::Success);
  FileMetricExporter metrics(path, AggregationTemporality::Cumulative);
  EXPECT_EQ(metrics.Export(ResourceMetrics()), ExportResult::Success);
  // Neither creating the exporters nor exporting nothing may create the file.
  EXPECT_FALSE(llvm::sys::fs::exists(path));
  // An empty path exports nothing and succeeds.
  FileLogExporter nowhere("");
  EXPECT_EQ(exportBodies(nowhere, {"x"}), ExportResult::Success);
}

TEST(FileExportersTest, ConsecutiveExportsAppendExactlyTheirText) {
  ScopedTempDir folder("file-export");
  std::string path = folder.write("logs.txt", "kept\n");
  FileLogExporter exporter(path);
  // A long batch comes before a short one, so text left over from the first export would show up
  // behind the second.
  EXPECT_EQ(exportBodies(exporter, {"a much longer first body", "second"}),
            ExportResult::Success);
  EXPECT_EQ(exportBodies(exporter, {"b"}), ExportResult::Success);
  EXPECT_EQ(readFile(path),
            "kept\n" + rendered({"a much longer first body", "second"}) +
                rendered({"b"}));
}

TEST(FileExportersTest, FailedAppendIsSentWithTheNextBatch) {
  ScopedTempDir folder("file-export");
  // The parent folder does not exist, which makes the append fail until the test creates it.
  std::string path = folder.at("missing/logs.txt");
  FileLogExporter exporter(path);
  testing::internal::CaptureStderr();
  EXPECT_EQ(exportBodies(exporter, {"first"}), ExportResult::Failure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // create_directories returns an error code, so false means that the folder was made.
  ASSERT_FALSE(llvm::sys::fs::create_directories(folder.at("missing")));
  EXPECT_EQ(exportBodies(exporter, {"second"}), ExportResult::Success);
  // The text of the failed export was kept and goes out ahead of the new record, so the order of
  // the records survives the failure.
  EXPECT_EQ(readFile(path), rendered({"first", "second"}));
}

TEST(FileExportersTest, UnwritablePathFailsQuietly) {
  ScopedTempDir folder("file-export");
  // A folder where the file should be.
  std::string path = folder.at("taken");
  ASSERT_FALSE(llvm::sys::fs::create_directories(path));
  MeterProvider provider(Resource::create({}, ""));
  auto histogram =
      provider.getMeter("m")->createUInt64Histogram("h.time", "", "ms");
  FileMetricExporter exporter(path, AggregationTemporality::Cumulative);
  testing::internal::CaptureStderr();
  EXPECT_EQ(exporter.Export(metricsWith(3, provider, *histogram)),
            ExportResult::Failure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FileExportersTest, SharedFileNeverInterleaves) {
  ScopedTempDir folder("file-export");
  std::string path = folder.at("both.txt");
  MeterProvider provider(Resource::create({}, ""));
  auto histogram =
      provider.getMeter("m")->createUInt64Histogram("h.time", "", "ms");
  // The 300-character value makes the metric line long. The temporary string behind the view lives
  // until the end of this statement, which covers the call to record.
  histogram->record(1, {{"k", std::string_view(std::string(300, 'v'))}},
                    RecordContext());
  // Collected once, before the threads start, so that every metric export writes the same known
  // text.
  ResourceMetrics snapshot = provider.collect();
  std::string metricText;
  {
    // The stream ends with this block, so all of its output is in `metricText` before the
    // comparison below.
    llvm::raw_string_ostream os(metricText);
    renderMetrics(os, snapshot);
  }
  const std::string longBody(5000, 'x');
  std::string logText = rendered({longBody});

  constexpr int kThreads = 4, kExports = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Odd threads write metrics and even ones write logs. Each thread has an exporter of its
      // own, so only the path is shared and no lock inside a single exporter could keep the lines
      // whole.
      if (t % 2) {
        FileMetricExporter exporter(path, AggregationTemporality::Cumulative);
        for (int i = 0; i < kExports; ++i)
          EXPECT_EQ(exporter.Export(snapshot), ExportResult::Success);
      } else {
        FileLogExporter exporter(path);
        for (int i = 0; i < kExports; ++i)
          EXPECT_EQ(exportBodies(exporter, {longBody}), ExportResult::Success);
      }
    });
  for (std::thread &thread : threads)
    thread.join();

  std::string contents = readFile(path);
  llvm::SmallVector<llvm::StringRef> lines;
  // The -1 sets no limit on the number of pieces, and false drops the empty piece after the last
  // newline.
  llvm::StringRef(contents).split(lines, '\n', -1, false);
  // Four threads with 40 exports each give 160 lines, since each export renders to a single line.
  // This must hold before the lines are compared one by one.
  ASSERT_EQ(lines.size(), size_t(kThreads * kExports));
  int logLines = 0;
  for (llvm::StringRef line : lines) {
    // The split removed the newline that the rendered text ends with.
    std::string withNewline = line.str() + "\n";
    if (withNewline == logText)
      ++logLines;
    else
      EXPECT_EQ(withNewline, metricText);
  }
  // Two of the four threads write logs, so 80 lines must be log lines and the other 80 have
  // matched the metric text.
  EXPECT_EQ(logLines, kThreads / 2 * kExports);
}

} // namespace
