//===- Metrics.cpp - Histograms, views, meters and readers ----------------===//

#include "Support/TelemetrySDK/Metrics.h"

#include "Support/TelemetrySDK/InternalLog.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

using namespace Q;
using namespace Q::Telemetry;

namespace {

// Aggregates histogram measurements in memory and exports them at intervals or on request. A meter
// creates instruments whose storage is registered with its scope in the shared MeterContext, after
// the first matching view has adjusted it. Recording updates one point per attribute set; collect
// copies all points into a snapshot, which a reader passes to its exporter. Views must be added
// before the histograms they are to affect. The context's mutex is taken before a histogram's own,
// and recording takes just the latter, so it does not wait for other instruments.
uint64_t nowUnixNano() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

/// The aggregated measurements of one histogram: one point per distinct
/// attribute set, keyed by the set with its keys sorted.
struct HistogramStorage {
  std::string name, description, unit;
  // Must be in ascending order, as record searches it by bisection. It is set before the storage
  // is shared and not changed afterwards, so it is read without the lock.
  std::vector<double> boundaries;
  bool recordMinMax = true;
  uint64_t startTimeUnixNano = nowUnixNano();

  std::mutex mutex;
  std::map<std::vector<std::pair<std::string, OwnedAttributeValue>>,
           HistogramPointData>
      points;

  // Sorting the attributes by key makes {a=1, b=2} and {b=2, a=1} count towards the same point.
  // Copying and sorting happen before the lock is taken, to keep it short. With the default
  // boundaries 0, 5, 10 and so on, the value 5 falls into bucket 1, 7 into bucket 2, and 10001
  // into bucket 15, past the last boundary.
  void record(double value, AttributeViews attributes) {
    std::vector<std::pair<std::string, OwnedAttributeValue>> key;
    key.reserve(attributes.size());
    for (const auto &[name, attribute] : attributes)
      key.emplace_back(std::string(name), toOwned(attribute));
    llvm::sort(key,
               [](const auto &a, const auto &b) { return a.first < b.first; });

    // Buckets include their upper boundary: the first boundary >= value.
    size_t bucket =
        std::lower_bound(boundaries.begin(), boundaries.end(), value) -
        boundaries.begin();

    std::lock_guard<std::mutex> lock(mutex);
    auto [it, inserted] = points.try_emplace(std::move(key));
    HistogramPointData &point = it->second;
    // A new point needs its buckets before the first count: one per boundary plus one for larger
    // values. Minimum and maximum start from the first value, so that no default takes part in the
    // comparisons.
    if (inserted) {
      for (const auto &[name, attribute] : it->first)
        point.attributes.set(name, attribute);
      point.boundaries = boundaries;
      point.counts.assign(boundaries.size() + 1, 0);
      point.recordMinMax = recordMinMax;
      point.min = point.max = value;
    }
    ++point.counts[bucket];
    ++point.count;
    point.sum += value;
    point.min = std::min(point.min, value);
    point.max = std::max(point.max, value);
  }

  std::optional<MetricData> snapshot(uint64_t now) {
    std::lock_guard<std::mutex> lock(mutex);
    // A histogram without measurements yields nothing, which lets collect leave it out.
    if (points.empty())
      return std::nullopt;
    MetricData data;
    data.name = name;
    data.description = description;
    data.unit = unit;
    // The points are copied and never reset, so each snapshot covers everything since
    // startTimeUnixNano. If 3 values are recorded, then 2 more, two snapshots report counts of 3
    // and 5.
    data.temporality = AggregationTemporality::Cumulative;
    data.startTimeUnixNano = startTimeUnixNano;
    data.timeUnixNano = now;
    data.points.reserve(points.size());
    for (const auto &entry : points)
      data.points.push_back(entry.second);
    return data;
  }
};

class SdkUInt64Histogram final : public Histogram<uint64_t> {
public:
  explicit SdkUInt64Histogram(std::shared_ptr<HistogramStorage> storage)
      : storage(std::move(storage)) {}
  void record(uint64_t value, AttributeViews attributes,
              const RecordContext &) override {
    // Integers above 2^53 may be rounded here: 9007199254740993 is recorded as 9007199254740992.
    storage->record(static_cast<double>(value), attributes);
  }

private:
  std::shared_ptr<HistogramStorage> storage;
};

class NoopUInt64Histogram final : public Histogram<uint64_t> {
public:
  void record(uint64_t, AttributeViews, const RecordContext &) override {}
};

// The pattern is compiled once, when the view is added, and then matched against the name of each
// new histogram.
struct ViewEntry {
  InstrumentSelector instruments;
  std::regex nameRegex;
  MeterSelector meters;
  View view;
};

} // namespace

namespace Q::Telemetry::Detail {

// Meters hold a reference to their scope, so a scope must not move; the context therefore keeps
// each one in its own allocation.
struct MeterScope {
  std::string name, version, schemaURL;
  std::vector<std::shared_ptr<HistogramStorage>> histograms;
};

/// What meters, instruments and readers share with the provider; it lives
/// until the last of them lets go.
struct MeterContext {
  explicit MeterContext(Resource resource) : resource(std::move(resource)) {}
  const Resource resource;
  std::mutex mutex;
  std::vector<ViewEntry> views;
  std::vector<std::unique_ptr<MeterScope>> scopes;

  std::shared_ptr<HistogramStorage> addHistogram(MeterScope &scope,
                                                 llvm::StringRef name,
                                                 llvm::StringRef description,
                                                 llvm::StringRef unit) {
    // Each call makes a new storage. It starts with the caller's texts and the default boundaries,
    // which a matching view then replaces.
    auto storage = std::make_shared<HistogramStorage>();
    storage->name = name.str();
    storage->description = description.str();
    storage->unit = unit.str();
    llvm::ArrayRef<double> defaults = getDefaultHistogramBoundaries();
    storage->boundaries.assign(defaults.begin(), defaults.end());

    std::lock_guard<std::mutex> lock(mutex);
    for (const ViewEntry &entry : views) {
      const MeterSelector &m = entry.meters;
      // The pattern must match the whole name, so "size" does not select "size.total". An empty
      // meter field matches any meter, but the unit is always compared: an empty unit selects just
      // histograms without one.
      if (entry.instruments.type != InstrumentType::Histogram ||
          entry.instruments.unit != unit ||
          !std::regex_match(name.begin(), name.end(), entry.nameRegex) ||
          (!m.name.empty() && m.name != scope.name) ||
          (!m.version.empty() && m.version != scope.version) ||
          (!m.schemaURL.empty() && m.schemaURL != scope.schemaURL))
        continue;
      if (!entry.view.name.empty())
        storage->name = entry.view.name;
      if (!entry.view.description.empty())
        storage->description = entry.view.description;
      // Unlike the name and description, the aggregation is taken over without a test for being
      // set. An empty list of boundaries gives a single bucket for all values.
      storage->boundaries = entry.view.aggregation.boundaries;
      storage->recordMinMax = entry.view.aggregation.recordMinMax;
      // Views are tried in the order they were added, and the first match is the only one applied.
      break;
    }
    // The scope shares ownership, so measurements are still collected after the instrument itself
    // is destroyed.
    scope.histograms.push_back(storage);
    return storage;
  }

  ResourceMetrics collect() {
    ResourceMetrics result;
    // A plain pointer into this context: the result must not be used after the context is gone.
    result.resource = &resource;
    // Read once, so that all metrics of a collection carry the same end time.
    uint64_t now = nowUnixNano();
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto &scope : scopes) {
      ScopeMetrics metrics{scope->name, scope->version, scope->schemaURL, {}};
      for (const auto &histogram : scope->histograms)
        if (std::optional<MetricData> data = histogram->snapshot(now))
          metrics.metrics.push_back(std::move(*data));
      if (!metrics.metrics.empty())
        result.scopeMetrics.push_back(std::move(metrics));
    }
    return result;
  }
};

} // namespace Q::Telemetry::Detail

namespace {
// Holds the context as well as the scope, because the context owns the scope and has to outlive
// the reference.
class SdkMeter final : public Meter {
public:
  SdkMeter(std::shared_ptr<Detail::MeterContext> context,
           Detail::MeterScope &scope)
      : context(std::move(context)), scope(scope) {}
  std::unique_ptr<Histogram<uint64_t>>
  createUInt64Histogram(llvm::StringRef name, llvm::StringRef description,
                        llvm::StringRef unit) override {
    return std::make_unique<SdkUInt64Histogram>(
        context->addHistogram(scope, name, description, unit));
  }

private:
  std::shared_ptr<Detail::MeterContext> context;
  Detail::MeterScope &scope;
};
} // namespace

llvm::ArrayRef<double> Telemetry::getDefaultHistogramBoundaries() {
  static const double boundaries[] = {
      0, 5, 10, 25, 50, 75, 100, 250, 500, 750, 1000, 2500, 5000, 7500, 10000};
  return boundaries;
}

// Also true when there are no scopes at all, which is how collect reports that nothing was
// measured.
bool ResourceMetrics::empty() const {
  return llvm::all_of(scopeMetrics,
                      [](const ScopeMetrics &s) { return s.metrics.empty(); });
}

std::unique_ptr<Histogram<uint64_t>>
NoopMeter::createUInt64Histogram(llvm::StringRef, llvm::StringRef,
                                 llvm::StringRef) {
  return std::make_unique<NoopUInt64Histogram>();
}

std::shared_ptr<Meter>
NoopMeterProvider::getMeter(llvm::StringRef, llvm::StringRef, llvm::StringRef) {
  return std::make_shared<NoopMeter>();
}

//===----------------------------------------------------------------------===//
// MeterProvider
//===----------------------------------------------------------------------===//

MeterProvider::MeterProvider(Resource resource)
    : context(std::make_shared<Detail::MeterContext>(std::move(resource))) {}

MeterProvider::~MeterProvider() { shutdown(std::chrono::microseconds::max()); }

void MeterProvider::addView(InstrumentSelector instruments,
                            MeterSelector meters, View view) {
  // Compiled before the selector is moved into the entry and before the lock is taken. A malformed
  // pattern ends the program.
  std::regex regex;
  try {
    regex = std::regex(instruments.nameRegex, std::regex::ECMAScript);
  } catch (const std::regex_error &) {
    llvm::report_fatal_error(
        "invalid instrument name pattern in a metric view");
  }
  std::lock_guard<std::mutex> lock(context->mutex);
  context->views.push_back(ViewEntry{std::move(instruments), std::move(regex),
                                     std::move(meters), std::move(view)});
}

void MeterProvider::addMetricReader(
    std::unique_ptr<PeriodicExportingMetricReader> reader) {
  // The reader shares ownership of the context, while the context knows nothing of its readers, so
  // no ownership cycle arises.
  reader->start(context);
  readers.push_back(std::move(reader));
}

std::shared_ptr<Meter> MeterProvider::getMeter(llvm::StringRef name,
                                               llvm::StringRef version,
                                               llvm::StringRef schemaURL) {
  std::lock_guard<std::mutex> lock(context->mutex);
  // Meters with the same name, version and schema URL share one scope, so their histograms are
  // exported together.
  for (const auto &scope : context->scopes)
    if (scope->name == name && scope->version == version &&
        scope->schemaURL == schemaURL)
      return std::make_shared<SdkMeter>(context, *scope);
  context->scopes.push_back(std::make_unique<Detail::MeterScope>(
      Detail::MeterScope{name.str(), version.str(), schemaURL.str(), {}}));
  return std::make_shared<SdkMeter>(context, *context->scopes.back());
}

ResourceMetrics MeterProvider::collect() const { return context->collect(); }

bool MeterProvider::forceFlush(std::chrono::microseconds timeout) {
  bool ok = true;
  for (const auto &reader : readers)
    ok &= reader->forceFlush(timeout);
  return ok;
}

bool MeterProvider::shutdown(std::chrono::microseconds timeout) {
  if (isShutdown)
    return true;
  isShutdown = true;
  bool ok = true;
  for (const auto &reader : readers)
    ok &= reader->shutdown(timeout);
  return ok;
}

//===----------------------------------------------------------------------===//
// PeriodicExportingMetricReader
//===----------------------------------------------------------------------===//

PeriodicExportingMetricReader::PeriodicExportingMetricReader(
    std::unique_ptr<PushMetricExporter> exporter,
    PeriodicExportingMetricReaderOptions options)
    : exporter(std::move(exporter)), options(options) {}

PeriodicExportingMetricReader::~PeriodicExportingMetricReader() {
  shutdown(std::chrono::microseconds::max());
}

void PeriodicExportingMetricReader::start(
    std::shared_ptr<Detail::MeterContext> metricSource) {
  // Must be set before the thread starts, since the thread reads it.
  source = std::move(metricSource);
  try {
    worker = std::thread([this] { run(); });
  } catch (const std::system_error &error) {
    // Without a thread there are no periodic exports; flushes still export.
    internalLog(InternalLogLevel::Warning,
                llvm::Twine("cannot start the metric reader's thread: ") +
                    error.what());
  }
}

void PeriodicExportingMetricReader::collectAndExport() {
  // Keeps the worker and a flush on a caller's thread from exporting at the same time. It is
  // separate from the mutex for the flags, so that a slow export does not block a request or a
  // shutdown.
  std::lock_guard<std::mutex> lock(exportMutex);
  if (!source)
    return;
  ResourceMetrics data = source->collect();
  if (!data.empty())
    exporter->Export(data);
}

void PeriodicExportingMetricReader::run() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!stopping) {
    auto deadline = std::chrono::steady_clock::now() + options.exportInterval;
    // Wakes for shutdown or a flush request, or else at the deadline for the periodic export.
    // Spurious wake-ups go back to waiting.
    wake.wait_until(lock, deadline,
                    [&] { return stopping || requested > completed; });
    // Leaves without another export, so the latest points go out only if a flush comes before the
    // shutdown.
    if (stopping)
      break;
    // Noted before the collection, since a request that arrives during it may have missed data. If
    // request 2 comes while request 1 is being served, completed becomes 1 and the loop exports
    // again at once.
    uint64_t target = requested;
    lock.unlock();
    collectAndExport();
    lock.lock();
    completed = std::max(completed, target);
    done.notify_all();
  }
}

bool PeriodicExportingMetricReader::forceFlush(
    std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex);
  if (isShutdown)
    return false;
  // There is no thread to ask, so the export runs here and the timeout is not applied.
  if (!worker.joinable()) {
    lock.unlock();
    collectAndExport();
    return true;
  }
  uint64_t target = ++requested;
  wake.notify_all();
  // The cap also keeps a timeout of microseconds::max() from overflowing when it is added to the
  // current time.
  auto wait = std::min<std::chrono::microseconds>(
      timeout, std::chrono::duration_cast<std::chrono::microseconds>(
                   options.exportTimeout));
  // True means that a round begun after the request has ended, not that the exporter succeeded.
  return done.wait_for(lock, wait, [&] { return completed >= target; });
}

bool PeriodicExportingMetricReader::shutdown(
    std::chrono::microseconds timeout) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (isShutdown)
      return true;
    // Changed under the mutex, so the worker cannot miss the notification between testing its
    // condition and going to sleep.
    isShutdown = stopping = true;
  }
  wake.notify_all();
  // Shutting the exporter down first cuts short an export under way, so
  // that the join below does not wait out a slow receiver.
  bool result = exporter->Shutdown(timeout);
  // False if start was never called or could not create the thread. A running thread must be
  // joined, as destroying a joinable std::thread terminates the program.
  if (worker.joinable())
    worker.join();
  return result;
}
