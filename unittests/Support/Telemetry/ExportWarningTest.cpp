//===- ExportWarningTest.cpp - Export failure warning, background export --===//

#include "Support/Telemetry/ExportWarning.h"

#include "TestUtils/LoopbackHTTPServer.h"

#include "Support/TelemetrySDK/OTLPHttp.h"

#include "gtest/gtest.h"

#include <future>
#include <thread>

using namespace Q;
using namespace Q::Telemetry;
using namespace std::chrono_literals;

namespace {

/// An exporter that answers with a set result, optionally only after the
/// test opens its gate, and counts what it saw.
struct FakeLogExporter final : LogRecordExporter {
  // Kept apart from the exporter because the wrapper under test takes ownership of the exporter.
  // The test keeps its own reference, so it can open the gate and read the counters even after the
  // exporter is gone.
  struct Shared {
    std::mutex mutex;
    std::condition_variable opened;
    // Guarded by `mutex` once a worker may run. It starts open, so exports pass straight through
    // unless a test closes it first.
    bool gateOpen = true;
    // Atomic because the tests read these counters without taking the mutex while a worker may
    // still be adding to them.
    std::atomic<int> batches{0}, records{0}, shutdowns{0};
    ExportResult result = ExportResult::Success;
    void open() {
      {
        // Changing the flag under the mutex keeps a waiter from missing the notification between
        // its check of the flag and its sleep.
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = true;
      }
      opened.notify_all();
    }
  };
  explicit FakeLogExporter(std::shared_ptr<Shared> shared)
      : shared(std::move(shared)) {}
  ExportResult
  Export(std::span<std::unique_ptr<LogRecord>> batch) noexcept override {
    std::unique_lock<std::mutex> lock(shared->mutex);
    // Blocks the exporting thread while the gate is closed and returns at once when it is open.
    // The predicate also covers spurious wake-ups.
    shared->opened.wait(lock, [&] { return shared->gateOpen; });
    // Counted after the gate, so an export that is still blocked does not show up in `batches` or
    // `records`.
    ++shared->batches;
    shared->records += batch.size();
    return shared->result;
  }
  bool ForceFlush(std::chrono::microseconds) noexcept override { return true; }
  bool Shutdown(std::chrono::microseconds) noexcept override {
    // Only counts the request. The gate stays as it is, so a blocked export remains blocked after
    // a shutdown.
    ++shared->shutdowns;
    return true;
  }
  std::shared_ptr<Shared> shared;
};

struct FakeMetricExporter final : PushMetricExporter {
  // Fails unless told otherwise, unlike the log exporter above, which succeeds by default.
  ExportResult result = ExportResult::Failure;
  ExportResult Export(const ResourceMetrics &) noexcept override {
    return result;
  }
  AggregationTemporality
  GetAggregationTemporality(InstrumentType) const noexcept override {
    return AggregationTemporality::Delta;
  }
  bool ForceFlush(std::chrono::microseconds) noexcept override { return true; }
  bool Shutdown(std::chrono::microseconds) noexcept override { return true; }
};

ExportResult exportOne(LogRecordExporter &exporter) {
  // The array owns the record, so whatever the exporter does not take is freed on return.
  std::unique_ptr<LogRecord> batch[] = {std::make_unique<LogRecord>()};
  return exporter.Export(batch);
}

// Gives the whole text with its newline. Comparing captured output with it for equality therefore
// also catches a second warning or any stray output.
std::string expectedWarning(llvm::StringRef endpoint) {
  return ("Warning: telemetry export to " + endpoint +
          " failed (endpoint may be unreachable). Set "
          "VANTREL_TELEMETRY_ENABLED=0 to disable telemetry if you are in a "
          "restricted network environment.\n")
      .str();
}

TEST(ExportWarningTest, WarnsOncePerFlag) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::string text;
  llvm::raw_string_ostream os(text);
  warnOnExportFailure(flag, "", os);
  // The flag is already set by the first call, so this one adds nothing even though it names
  // another endpoint.
  warnOnExportFailure(flag, "https://other", os);
  EXPECT_EQ(text, expectedWarning("<unknown>"));
  // No flag, no warning.
  warnOnExportFailure(nullptr, "x", os);
  EXPECT_EQ(text, expectedWarning("<unknown>"));
}

TEST(ExportWarningTest, ConcurrentFailuresPrintOneLine) {
  // Each round races eight threads on a fresh flag, and the repetition gives a rare interleaving
  // more chances to appear.
  for (int round = 0; round < 20; ++round) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex;
    std::string text;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&] {
        // Every thread writes to its own string, so the flag is the only thing the warning calls
        // share. The pieces are joined under the mutex, and seven of the eight must be empty for
        // the comparison to hold.
        std::string mine;
        llvm::raw_string_ostream os(mine);
        warnOnExportFailure(flag, "http://e", os);
        std::lock_guard<std::mutex> lock(mutex);
        text += mine;
      });
    for (std::thread &thread : threads)
      thread.join();
    EXPECT_EQ(text, expectedWarning("http://e"));
  }
}

TEST(ExportWarningTest, MetricAndLogExportersShareTheFlag) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto shared = std::make_shared<FakeLogExporter::Shared>();
  shared->result = ExportResult::Failure;
  WarningMetricExporter metrics(std::make_unique<FakeMetricExporter>(),
                                "http://m", flag);
  WarningLogRecordExporter logs(std::make_unique<FakeLogExporter>(shared),
                                "http://l", flag);
  // Calls pass through.
  EXPECT_EQ(metrics.GetAggregationTemporality(InstrumentType::Histogram),
            AggregationTemporality::Delta);
  testing::internal::CaptureStderr();
  EXPECT_EQ(metrics.Export(ResourceMetrics()), ExportResult::Failure);
  EXPECT_EQ(exportOne(logs), ExportResult::Failure);
  EXPECT_EQ(exportOne(logs), ExportResult::Failure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            expectedWarning("http://m"));
  // Both log batches reached the inner exporter: an earlier warning silences later ones but does
  // not stop the exports.
  EXPECT_EQ(shared->batches, 2);
}

TEST(ExportWarningTest, TwoFailingOTLPEndpointsGiveOneWarning) {
  Q::Testing::LoopbackHTTPServer server(500);
  ASSERT_TRUE(server.ok());
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // The second endpoint refuses connections: a port nobody listens on.
  Q::Testing::RefusingLoopbackPort refusing;
  ASSERT_TRUE(refusing.ok());
  std::string closed = refusing.url();
  WarningLogRecordExporter first(
      std::make_unique<OtlpHttpLogRecordExporter>(
          OtlpHttpExporterOptions{server.url() + "/v1/logs", 3000ms}),
      server.url(), flag);
  WarningLogRecordExporter second(
      std::make_unique<OtlpHttpLogRecordExporter>(
          OtlpHttpExporterOptions{closed + "/v1/logs", 3000ms}),
      closed, flag);
  testing::internal::CaptureStderr();
  // The first failure claims the warning, so the text names the server's address. The next call
  // checks another exporter with the same flag, and the last one checks a repeat on the same
  // exporter.
  EXPECT_EQ(exportOne(first), ExportResult::Failure);
  EXPECT_EQ(exportOne(second), ExportResult::Failure);
  EXPECT_EQ(exportOne(first), ExportResult::Failure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            expectedWarning(server.url()));
}

//===----------------------------------------------------------------------===//
// Background log export
//===----------------------------------------------------------------------===//

TEST(FireAndForgetTest, ExportReturnsAtOnceAndTakesTheRecords) {
  auto shared = std::make_shared<FakeLogExporter::Shared>();
  // Closed before the exporter exists, so no worker can finish a batch early. No lock is needed
  // yet because no other thread knows this state.
  shared->gateOpen = false;
  FireAndForgetLogRecordExporter exporter(
      std::make_unique<FakeLogExporter>(shared));
  std::unique_ptr<LogRecord> batch[] = {std::make_unique<LogRecord>(),
                                        std::make_unique<LogRecord>()};
  // Success here means the batch was accepted, not delivered: the gate is still closed. The
  // records are moved out, which leaves null pointers in the caller's array.
  EXPECT_EQ(exporter.Export(batch), ExportResult::Success);
  EXPECT_FALSE(batch[0]);
  EXPECT_FALSE(batch[1]);
  // In flight: a zero drain gives up at once, Shutdown does not wait.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(exporter.drain(0us));
  EXPECT_TRUE(exporter.Shutdown(std::chrono::microseconds::max()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // The wrapper's Shutdown has returned true, yet the inner exporter has not been shut down while
  // its export is in flight.
  EXPECT_EQ(shared->shutdowns, 0);
  shared->open();
  // The largest time-out is capped, not overflowed into the past.
  EXPECT_TRUE(exporter.drain(std::chrono::microseconds::max()));
  EXPECT_EQ(shared->records, 2);
  EXPECT_TRUE(exporter.drain(0us));
  EXPECT_TRUE(exporter.hasWorker());
}

TEST(FireAndForgetTest, OneWorkerRunsEveryExportInOrder) {
  auto shared = std::make_shared<FakeLogExporter::Shared>();
  FireAndForgetLogRecordExporter exporter(
      std::make_unique<FakeLogExporter>(shared));
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 50; ++j)
        EXPECT_EQ(exportOne(exporter), ExportResult::Success);
    });
  for (std::thread &thread : threads)
    thread.join();
  // Waits for the queue to empty before counting. Four threads with 50 exports each give 200
  // batches, so none may be merged or lost.
  EXPECT_TRUE(exporter.ForceFlush(10s));
  EXPECT_EQ(shared->batches, 200);
}

TEST(FireAndForgetTest, FullQueueDropsTheBatch) {
  auto shared = std::make_shared<FakeLogExporter::Shared>();
  shared->gateOpen = false;
  {
    FireAndForgetLogRecordExporter exporter(
        std::make_unique<FakeLogExporter>(shared));
    // One batch goes to the worker, the rest fill the queue.
    size_t accepted = 0;
    // Offers ten batches more than the queue holds while the closed gate keeps the worker from
    // finishing any.
    for (size_t i = 0;
         i < FireAndForgetLogRecordExporter::kMaxQueuedBatches + 10; ++i)
      accepted += exportOne(exporter) == ExportResult::Success;
    // The count depends on timing. If the worker takes a batch before the loop ends, that frees
    // one slot and one more than the queue size is accepted; if it has not yet run, exactly the
    // queue size is.
    EXPECT_GE(accepted, FireAndForgetLogRecordExporter::kMaxQueuedBatches);
    EXPECT_LE(accepted, FireAndForgetLogRecordExporter::kMaxQueuedBatches + 1);
    shared->open();
    EXPECT_TRUE(exporter.drain(10s));
    // Each accepted batch is delivered and each refused one is not, so the return value of Export
    // can be relied on for both.
    EXPECT_EQ(size_t(shared->batches), accepted);
  }
}

TEST(FireAndForgetTest, NoThreadMeansTheBatchIsDroppedAndNothingHangs) {
  // The starter is static and so shared by all exporters in the process. Throwing
  // std::system_error imitates what the std::thread constructor does when the system has no thread
  // to give.
  FireAndForgetLogRecordExporter::setThreadStarterForTesting(
      [](std::shared_ptr<FireAndForgetLogRecordExporter::SharedState>)
          -> std::thread {
        throw std::system_error(
            std::make_error_code(std::errc::resource_unavailable_try_again));
      });
  auto shared = std::make_shared<FakeLogExporter::Shared>();
  {
    FireAndForgetLogRecordExporter exporter(
        std::make_unique<FakeLogExporter>(shared));
    EXPECT_EQ(exportOne(exporter), ExportResult::Failure);
    EXPECT_FALSE(exporter.hasWorker());
    auto start = std::chrono::steady_clock::now();
    // With no worker and nothing queued there is nothing to wait for, so the drain succeeds well
    // before its five seconds.
    EXPECT_TRUE(exporter.drain(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  }
  // Removes the throwing starter, which later tests in the same process would otherwise inherit.
  FireAndForgetLogRecordExporter::setThreadStarterForTesting(nullptr);
  EXPECT_EQ(shared->batches, 0);
}

TEST(FireAndForgetTest, DestructionWaitsOnlyTheFlushTimeout) {
  auto shared = std::make_shared<FakeLogExporter::Shared>();
  shared->gateOpen = false;
  auto start = std::chrono::steady_clock::now();
  {
    FireAndForgetLogRecordExporter exporter(
        std::make_unique<FakeLogExporter>(shared));
    EXPECT_EQ(exportOne(exporter), ExportResult::Success);
    EXPECT_EQ(exportOne(exporter), ExportResult::Success);
    // The gate is closed, so this flush uses up its 100ms and fails. The same time-out then limits
    // the wait in the destructor.
    EXPECT_FALSE(exporter.ForceFlush(100ms));
  }
  auto waited = std::chrono::steady_clock::now() - start;
  // 100ms in ForceFlush and about as much again in the destructor make up the lower bound. The
  // upper bound shows that destruction does not wait for the blocked export.
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, 2s);
  // The export under way was asked to stop; the queued one is never sent.
  EXPECT_EQ(shared->shutdowns, 1);
  // The exporter object is already gone here, and the blocked export can still finish because it
  // holds on to the state it uses.
  shared->open();
  // Polls for at most 200 times 5ms, about one second, since there is no exporter left to drain.
  for (int i = 0; i < 200 && shared->batches < 1; ++i)
    std::this_thread::sleep_for(5ms);
  // Leaves time for a wrongly sent second batch to arrive before the count is checked.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(shared->batches, 1);
}

} // namespace
