//===- ExportWarning.cpp - Export failure warning, background export ------===//

#include "Support/Telemetry/ExportWarning.h"

#include <system_error>

using namespace Q;
using namespace Q::Telemetry;

// Wraps telemetry exporters so that a failed export prints one warning and log export does not
// hold up the caller. The warning exporters pass data on and share a flag that lets only the first
// failure speak. The background exporter puts batches in a queue, which a worker thread, started
// by the first batch, sends one at a time. Queue, counter and stop flag live in a shared state
// guarded by one mutex, and one condition variable wakes both the worker and those who wait for
// it. Destruction drains for a limited time, then stops the worker.
void Telemetry::warnOnExportFailure(
    const std::shared_ptr<std::atomic<bool>> &alreadyWarned,
    const std::string &endpoint, llvm::raw_ostream &os) {
  // The exchange tests and sets in one step, so of several threads that fail together just one
  // prints. A null flag turns the warning off.
  if (!alreadyWarned || alreadyWarned->exchange(true))
    return;
  os << "Warning: telemetry export to "
     << (endpoint.empty() ? "<unknown>" : endpoint)
     << " failed (endpoint may be unreachable). Set "
        "VANTREL_TELEMETRY_ENABLED=0 to disable telemetry if you are in a "
        "restricted network environment.\n";
  os.flush();
}

void Telemetry::warnOnExportFailure(
    const std::shared_ptr<std::atomic<bool>> &alreadyWarned,
    const std::string &endpoint) {
  warnOnExportFailure(alreadyWarned, endpoint, llvm::errs());
}

ExportResult
WarningMetricExporter::Export(const ResourceMetrics &data) noexcept {
  ExportResult result = wrapped->Export(data);
  if (result != ExportResult::Success)
    warnOnExportFailure(alreadyWarned, endpoint);
  return result;
}

ExportResult WarningLogRecordExporter::Export(
    std::span<std::unique_ptr<LogRecord>> records) noexcept {
  ExportResult result = wrapped->Export(records);
  if (result != ExportResult::Success)
    warnOnExportFailure(alreadyWarned, endpoint);
  return result;
}

//===----------------------------------------------------------------------===//
// FireAndForgetLogRecordExporter
//===----------------------------------------------------------------------===//

namespace {

using SharedState = FireAndForgetLogRecordExporter::SharedState;

// Holds its own reference to the state, since a detached worker can outlive the exporter.
void runWorker(std::shared_ptr<SharedState> state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  while (true) {
    state->changed.wait(
        lock, [&] { return state->stopping || !state->queue.empty(); });
    // The queue is looked at before `stopping`, so batches still queued are sent before the thread
    // ends.
    if (state->queue.empty())
      return; // stopping with nothing left
    std::vector<std::unique_ptr<LogRecord>> batch =
        std::move(state->queue.front());
    state->queue.pop_front();
    // The export may be slow; without the lock, callers can go on queuing and drain can time out.
    lock.unlock();
    // A failure has been reported by the warning exporter below, if any.
    (void)state->wrapped->Export(batch);
    // The records are destroyed while the lock is still free.
    batch.clear();
    lock.lock();
    // Counted down only after the export, so zero means that nothing is queued or being sent. This
    // is what drain waits for.
    if (--state->inFlight == 0)
      state->changed.notify_all();
  }
}

std::thread startWorker(std::shared_ptr<SharedState> state) {
  return std::thread(runWorker, std::move(state));
}

std::atomic<FireAndForgetLogRecordExporter::ThreadStarter> threadStarter{
    &startWorker};

} // namespace

// A null starter brings back the default. Only a worker not yet started is affected.
void FireAndForgetLogRecordExporter::setThreadStarterForTesting(
    ThreadStarter starter) {
  threadStarter = starter ? starter : &startWorker;
}

FireAndForgetLogRecordExporter::FireAndForgetLogRecordExporter(
    std::unique_ptr<LogRecordExporter> wrapped)
    : state(std::make_shared<SharedState>(
          std::shared_ptr<LogRecordExporter>(std::move(wrapped)))) {}

FireAndForgetLogRecordExporter::~FireAndForgetLogRecordExporter() {
  std::chrono::microseconds timeout;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    timeout = state->drainTimeout;
  }
  // Must come before `stopping` is set, because the queue is emptied right after that. The limit
  // is the one last given to ForceFlush, or the state's initial one.
  bool drained = drain(timeout);

  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // With three batches in flight and two of them queued, `inFlight` drops to 1 here, and the
    // worker takes it to 0 when its export returns.
    state->stopping = true;
    // What is still queued will not be sent: the program is ending.
    state->inFlight -= state->queue.size();
    state->queue.clear();
    worker = std::move(state->worker);
  }
  state->changed.notify_all();
  if (!worker.joinable())
    return;
  if (drained) {
    // Idle: it sees `stopping` and ends at once.
    worker.join();
    return;
  }
  // An export is under way past the drain time: cut it short and let the
  // worker end on its own; it holds its own share of the state.
  state->wrapped->Shutdown(std::chrono::microseconds(0));
  worker.detach();
}

// Success means queued, not delivered; the outcome of sending is seen on the worker thread.
ExportResult FireAndForgetLogRecordExporter::Export(
    std::span<std::unique_ptr<LogRecord>> records) noexcept {
  std::vector<std::unique_ptr<LogRecord>> batch;
  batch.reserve(records.size());
  // The records leave the caller's span before the queue is checked, so they are consumed on
  // Failure too.
  for (std::unique_ptr<LogRecord> &record : records)
    batch.push_back(std::move(record));

  std::lock_guard<std::mutex> lock(state->mutex);
  // A full queue refuses the new batch and keeps the older ones.
  if (state->stopping || state->queue.size() >= kMaxQueuedBatches)
    return ExportResult::Failure;
  // Starting the thread under the lock keeps two callers from starting two. A failed start is
  // tried again by the next batch.
  if (!state->worker.joinable()) {
    try {
      state->worker = threadStarter.load()(state);
    } catch (const std::system_error &) {
      return ExportResult::Failure;
    }
    if (!state->worker.joinable())
      return ExportResult::Failure;
  }
  state->queue.push_back(std::move(batch));
  ++state->inFlight;
  state->changed.notify_all();
  return ExportResult::Success;
}

bool FireAndForgetLogRecordExporter::drain(std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(state->mutex);
  // The cap also keeps the sum below from overflowing when a caller passes the largest duration. A
  // negative time becomes zero, which only checks the counter.
  if (timeout > kMaxDrainTimeout)
    timeout = kMaxDrainTimeout;
  if (timeout < std::chrono::microseconds(0))
    timeout = std::chrono::microseconds(0);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  return state->changed.wait_until(lock, deadline,
                                   [&] { return state->inFlight == 0; });
}

// Remembers the time as given, since the destructor drains with it later.
bool FireAndForgetLogRecordExporter::ForceFlush(
    std::chrono::microseconds timeout) noexcept {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->drainTimeout = timeout;
  }
  return drain(timeout);
}

bool FireAndForgetLogRecordExporter::hasWorker() {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->worker.joinable();
}
