//===- Metrics.h - Histograms, views, meters and readers --------*- C++ -*-===//
//
// The metric side of the telemetry layer: meters hand out histograms, a view
// chooses a histogram's buckets, the meter provider aggregates what they
// record (cumulatively, per distinct attribute set) and its periodic readers
// hand snapshots to push exporters. Histograms are the only instrument the
// system records.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRYSDK_METRICS_H
#define SUPPORT_TELEMETRYSDK_METRICS_H

#include "Support/TelemetrySDK/Attributes.h"
#include "Support/TelemetrySDK/Resource.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Q::Telemetry {

enum class ExportResult { Success, Failure };
enum class InstrumentType { Histogram };
enum class AggregationTemporality { Delta = 1, Cumulative = 2 };

/// The context a measurement is made in; this layer carries no trace
/// context, so it is always empty.
struct RecordContext {};

/// Attributes of one measurement, as views that live until `record` returns.
using AttributeViews =
    llvm::ArrayRef<std::pair<std::string_view, AttributeValue>>;

template <typename T> class Histogram {
public:
  virtual ~Histogram() = default;
  virtual void record(T value, AttributeViews attributes,
                      const RecordContext &context) = 0;
};

class Meter {
public:
  virtual ~Meter() = default;
  virtual std::unique_ptr<Histogram<uint64_t>>
  createUInt64Histogram(llvm::StringRef name, llvm::StringRef description,
                        llvm::StringRef unit) = 0;
};

/// A meter whose instruments discard every measurement.
class NoopMeter final : public Meter {
public:
  std::unique_ptr<Histogram<uint64_t>>
  createUInt64Histogram(llvm::StringRef name, llvm::StringRef description,
                        llvm::StringRef unit) override;
};

class NoopMeterProvider {
public:
  std::shared_ptr<Meter> getMeter(llvm::StringRef name,
                                  llvm::StringRef version = "",
                                  llvm::StringRef schemaURL = "");
};

//===----------------------------------------------------------------------===//
// Views
//===----------------------------------------------------------------------===//

/// Selects instruments by kind, by a regular expression (ECMAScript) that
/// must match the whole name, and by exact unit.
struct InstrumentSelector {
  InstrumentType type = InstrumentType::Histogram;
  std::string nameRegex;
  std::string unit;
};

/// Selects meters; an empty field matches every meter.
struct MeterSelector {
  std::string name, version, schemaURL;
};

struct ExplicitBucketHistogramAggregation {
  std::vector<double> boundaries;
  bool recordMinMax = true;
};

/// What a selected instrument becomes; empty texts keep the instrument's.
struct View {
  std::string name;
  std::string description;
  ExplicitBucketHistogramAggregation aggregation;
};

/// The bucket boundaries of histograms that no view selects.
llvm::ArrayRef<double> getDefaultHistogramBoundaries();

//===----------------------------------------------------------------------===//
// Metric data
//===----------------------------------------------------------------------===//

struct HistogramPointData {
  AttributeList attributes;
  std::vector<double> boundaries;
  /// One more than `boundaries`: bucket i holds the values v with
  /// boundaries[i-1] < v <= boundaries[i].
  std::vector<uint64_t> counts;
  uint64_t count = 0;
  double sum = 0;
  bool recordMinMax = true;
  double min = 0, max = 0;
};

struct MetricData {
  std::string name, description, unit;
  AggregationTemporality temporality = AggregationTemporality::Cumulative;
  uint64_t startTimeUnixNano = 0, timeUnixNano = 0;
  std::vector<HistogramPointData> points;
};

struct ScopeMetrics {
  std::string name, version, schemaURL;
  std::vector<MetricData> metrics;
};

struct ResourceMetrics {
  const Resource *resource = nullptr;
  std::vector<ScopeMetrics> scopeMetrics;
  bool empty() const;
};

class PushMetricExporter {
public:
  virtual ~PushMetricExporter() = default;
  virtual ExportResult Export(const ResourceMetrics &data) noexcept = 0;
  virtual AggregationTemporality
  GetAggregationTemporality(InstrumentType type) const noexcept = 0;
  virtual bool ForceFlush(std::chrono::microseconds timeout) noexcept = 0;
  virtual bool Shutdown(std::chrono::microseconds timeout) noexcept = 0;
};

//===----------------------------------------------------------------------===//
// Provider and readers
//===----------------------------------------------------------------------===//

namespace Detail {
struct MeterContext;
} // namespace Detail

struct PeriodicExportingMetricReaderOptions {
  std::chrono::milliseconds exportInterval{60000};
  std::chrono::milliseconds exportTimeout{30000};
};

/// Collects and exports on a thread of its own every interval and when
/// flushed. When that thread cannot be started, flushes collect and export
/// on the calling thread instead.
class PeriodicExportingMetricReader {
public:
  PeriodicExportingMetricReader(std::unique_ptr<PushMetricExporter> exporter,
                                PeriodicExportingMetricReaderOptions options);
  ~PeriodicExportingMetricReader();

  /// Collects now and waits up to `timeout` (and at most the export
  /// time-out) for the export; true when it finished in time.
  bool forceFlush(std::chrono::microseconds timeout);
  /// Shuts the exporter down (an export under way may be cut short) and
  /// stops the thread. Later flushes do nothing. Exporters must accept
  /// `Shutdown` while an export runs.
  bool shutdown(std::chrono::microseconds timeout);

private:
  friend class MeterProvider;
  void start(std::shared_ptr<Detail::MeterContext> source);
  void run();
  void collectAndExport();

  std::unique_ptr<PushMetricExporter> exporter;
  PeriodicExportingMetricReaderOptions options;
  std::shared_ptr<Detail::MeterContext> source;
  std::mutex mutex;
  std::condition_variable wake, done;
  uint64_t requested = 0, completed = 0;
  bool stopping = false, isShutdown = false;
  std::mutex exportMutex;
  std::thread worker;
};

class MeterProvider {
public:
  explicit MeterProvider(Resource resource);
  ~MeterProvider();
  MeterProvider(const MeterProvider &) = delete;
  MeterProvider &operator=(const MeterProvider &) = delete;

  /// Views apply to instruments created after they were added. An invalid
  /// regular expression is a broken invariant.
  void addView(InstrumentSelector instruments, MeterSelector meters, View view);
  void addMetricReader(std::unique_ptr<PeriodicExportingMetricReader> reader);
  size_t getReaderCount() const { return readers.size(); }

  /// The meter of that name, version and schema, made on the first request.
  std::shared_ptr<Meter> getMeter(llvm::StringRef name,
                                  llvm::StringRef version = "",
                                  llvm::StringRef schemaURL = "");

  /// A snapshot of everything recorded so far, instruments without
  /// measurements left out.
  ResourceMetrics collect() const;

  bool forceFlush(std::chrono::microseconds timeout);
  bool shutdown(std::chrono::microseconds timeout);

private:
  std::shared_ptr<Detail::MeterContext> context;
  std::vector<std::unique_ptr<PeriodicExportingMetricReader>> readers;
  bool isShutdown = false;
};

} // namespace Q::Telemetry

#endif // SUPPORT_TELEMETRYSDK_METRICS_H
