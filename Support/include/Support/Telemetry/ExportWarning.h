//===- ExportWarning.h - Export failure warning, background export -*- C++
//-*-===//
//
// Telemetry must not slow the program or clutter its output, yet a user
// behind a firewall should learn once why nothing arrives. The warning
// exporters pass every call through and print one warning per telemetry
// context when an export fails. The background log exporter hands log
// exports to one worker thread through a bounded queue and returns at once;
// at the end it waits, for a bounded time, for what is still queued.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRY_EXPORTWARNING_H
#define SUPPORT_TELEMETRY_EXPORTWARNING_H

#include "Support/TelemetrySDK/Logs.h"
#include "Support/TelemetrySDK/Metrics.h"

#include "llvm/Support/raw_ostream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Q::Telemetry {

/// Prints the export-failure warning for `endpoint` on the standard error
/// stream (or `os`), unless `alreadyWarned` is absent or was set before.
void warnOnExportFailure(
    const std::shared_ptr<std::atomic<bool>> &alreadyWarned,
    const std::string &endpoint);
void warnOnExportFailure(
    const std::shared_ptr<std::atomic<bool>> &alreadyWarned,
    const std::string &endpoint, llvm::raw_ostream &os);

class WarningMetricExporter final : public PushMetricExporter {
public:
  WarningMetricExporter(std::unique_ptr<PushMetricExporter> wrapped,
                        std::string endpoint,
                        std::shared_ptr<std::atomic<bool>> alreadyWarned)
      : wrapped(std::move(wrapped)), endpoint(std::move(endpoint)),
        alreadyWarned(std::move(alreadyWarned)) {}
  ExportResult Export(const ResourceMetrics &data) noexcept override;
  AggregationTemporality
  GetAggregationTemporality(InstrumentType type) const noexcept override {
    return wrapped->GetAggregationTemporality(type);
  }
  bool ForceFlush(std::chrono::microseconds timeout) noexcept override {
    return wrapped->ForceFlush(timeout);
  }
  bool Shutdown(std::chrono::microseconds timeout) noexcept override {
    return wrapped->Shutdown(timeout);
  }

private:
  std::unique_ptr<PushMetricExporter> wrapped;
  std::string endpoint;
  std::shared_ptr<std::atomic<bool>> alreadyWarned;
};

class WarningLogRecordExporter final : public LogRecordExporter {
public:
  WarningLogRecordExporter(std::unique_ptr<LogRecordExporter> wrapped,
                           std::string endpoint,
                           std::shared_ptr<std::atomic<bool>> alreadyWarned)
      : wrapped(std::move(wrapped)), endpoint(std::move(endpoint)),
        alreadyWarned(std::move(alreadyWarned)) {}
  std::unique_ptr<LogRecord> MakeRecordable() noexcept override {
    return wrapped->MakeRecordable();
  }
  ExportResult
  Export(std::span<std::unique_ptr<LogRecord>> records) noexcept override;
  bool ForceFlush(std::chrono::microseconds timeout) noexcept override {
    return wrapped->ForceFlush(timeout);
  }
  bool Shutdown(std::chrono::microseconds timeout) noexcept override {
    return wrapped->Shutdown(timeout);
  }

private:
  std::unique_ptr<LogRecordExporter> wrapped;
  std::string endpoint;
  std::shared_ptr<std::atomic<bool>> alreadyWarned;
};

/// Log exports that never make the caller wait for the network. One worker
/// thread, started with the first export, runs the exports in order; a
/// batch that finds the queue full, or no worker, is dropped (the export
/// fails, and nothing stays counted as in flight).
class FireAndForgetLogRecordExporter final : public LogRecordExporter {
public:
  static constexpr size_t kMaxQueuedBatches = 256;
  static constexpr std::chrono::microseconds kMaxDrainTimeout =
      std::chrono::hours(24);

  struct SharedState {
    explicit SharedState(std::shared_ptr<LogRecordExporter> wrapped)
        : wrapped(std::move(wrapped)) {}
    std::shared_ptr<LogRecordExporter> wrapped;
    std::mutex mutex;
    std::condition_variable changed;
    /// Batches queued or being exported.
    uint64_t inFlight = 0;
    std::chrono::microseconds drainTimeout{5000000};
    std::deque<std::vector<std::unique_ptr<LogRecord>>> queue;
    bool stopping = false;
    std::thread worker;
  };

  explicit FireAndForgetLogRecordExporter(
      std::unique_ptr<LogRecordExporter> wrapped);
  /// Waits up to the drain time-out for the queue to empty. Exports that
  /// are still queued then are dropped and one under way is cut short; the
  /// worker is not waited for beyond that.
  ~FireAndForgetLogRecordExporter() override;

  std::unique_ptr<LogRecord> MakeRecordable() noexcept override {
    return state->wrapped->MakeRecordable();
  }
  ExportResult
  Export(std::span<std::unique_ptr<LogRecord>> records) noexcept override;
  /// Makes `timeout` the drain time-out and drains with it.
  bool ForceFlush(std::chrono::microseconds timeout) noexcept override;
  /// Returns at once; the end is the destructor's business.
  bool Shutdown(std::chrono::microseconds) noexcept override { return true; }

  /// True when nothing is in flight, false when `timeout` (at most 24
  /// hours) ran out first.
  bool drain(std::chrono::microseconds timeout);

  /// For tests: whether the worker is running.
  bool hasWorker();

  /// Tests replace the thread start to see a failing one.
  using ThreadStarter = std::thread (*)(std::shared_ptr<SharedState>);
  static void setThreadStarterForTesting(ThreadStarter starter);

private:
  std::shared_ptr<SharedState> state;
};

} // namespace Q::Telemetry

#endif // SUPPORT_TELEMETRY_EXPORTWARNING_H
