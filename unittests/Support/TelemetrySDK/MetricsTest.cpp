//===- MetricsTest.cpp - Histograms, views, readers and resources ---------===//

#include "Support/TelemetrySDK/Metrics.h"

#include "gtest/gtest.h"

#include <atomic>
#include <thread>

using namespace Q;
using namespace Q::Telemetry;
using namespace std::chrono_literals;

namespace {

// Runs the metrics pipeline from recording to output. A test builds a MeterProvider, gets a
// histogram from one of its meters, records values, and then either calls collect() or lets a
// periodic reader pass the data to a counting exporter. The view for these buckets is registered
// before the histogram it should shape is created. Providers are local to a test, so recorded
// values do not carry over. The resource test stands apart and checks how given attributes merge
// with the defaults.
const std::vector<double> kTimeBuckets = {
    0,     50,    100,   250,   500,   750,   1000,  2500,  5000, 7500,
    10000, 12500, 15000, 17500, 20000, 25000, 30000, 40000, 50000};

// The empty name and description in the View leave the instrument's own in place: tests still find
// "a.time" by name and read back the description "d". The default MeterSelector puts no limit on
// the meter.
void addTimeView(MeterProvider &provider) {
  provider.addView(
      InstrumentSelector{InstrumentType::Histogram, ".*\\.time$", "ms"},
      MeterSelector{}, View{"", "", {kTimeBuckets, true}});
}

// The result points into `data`, which must outlive it. Only the name is compared, so with equal
// names in several scopes the first one wins.
const MetricData *findMetric(const ResourceMetrics &data,
                             llvm::StringRef name) {
  for (const ScopeMetrics &scope : data.scopeMetrics)
    for (const MetricData &metric : scope.metrics)
      if (metric.name == name)
        return &metric;
  return nullptr;
}

// Nineteen boundaries show that the view applied; fifteen are what a histogram gets when no view
// matches it.
TEST(MetricsTest, ViewSelectsByWholeNameAndExactUnit) {
  struct Case {
    const char *name, *unit;
    size_t boundaries;
  } cases[] = {
      {"zarn.parser.compile.time", "ms", 19},
      {"x.time", "ms", 19},
      {"x.time", "s", 15},   // unit differs
      {"x.time", "MS", 15},  // exact unit
      {"x.timer", "ms", 15}, // must end in ".time"
      {"time", "ms", 15},    // needs the dot
      {"x.time.y", "ms", 15},
  };
  // One provider serves all the cases, so metrics of earlier cases turn up again in later
  // collections.
  MeterProvider provider(Resource::create({}, ""));
  addTimeView(provider);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.unit);
    // "x.time" occurs with three units. Putting the unit in the meter's name keeps those
    // instruments in different meters.
    auto histogram = provider.getMeter("meter-" + std::string(c.unit))
                         ->createUInt64Histogram(c.name, "d", c.unit);
    histogram->record(1, {}, RecordContext());
    ResourceMetrics data = provider.collect();
    // findMetric() would not do here: it ignores the unit and could return the "x.time" of an
    // earlier case.
    const MetricData *metric = nullptr;
    for (const ScopeMetrics &scope : data.scopeMetrics)
      for (const MetricData &candidate : scope.metrics)
        if (candidate.name == c.name && candidate.unit == c.unit)
          metric = &candidate;
    ASSERT_TRUE(metric);
    ASSERT_EQ(metric->points.size(), 1u);
    EXPECT_EQ(metric->points[0].boundaries.size(), c.boundaries);
    // One count more than boundaries, for values above the last: 19 boundaries give 20 counts.
    EXPECT_EQ(metric->points[0].counts.size(), c.boundaries + 1);
    EXPECT_EQ(metric->description, "d");
  }
}

// Bucket i holds values above boundary i-1 up to and including boundary i. So 50 lands in bucket 1
// with 1, while 51 opens bucket 2, which ends at 100.
TEST(MetricsTest, BucketsIncludeTheirUpperBoundary) {
  MeterProvider provider(Resource::create({}, ""));
  addTimeView(provider);
  auto histogram =
      provider.getMeter("vantrel")->createUInt64Histogram("a.time", "", "ms");
  for (uint64_t value : {0, 1, 50, 51, 50000, 50001, 99999})
    histogram->record(value, {}, RecordContext());
  ResourceMetrics data = provider.collect();
  const MetricData *metric = findMetric(data, "a.time");
  ASSERT_TRUE(metric);
  const HistogramPointData &point = metric->points[0];
  std::vector<uint64_t> expected(20, 0);
  expected[0] = 1;  // 0
  expected[1] = 2;  // 1, 50
  expected[2] = 1;  // 51
  expected[18] = 1; // 50000
  expected[19] = 2; // above the last boundary
  EXPECT_EQ(point.counts, expected);
  EXPECT_EQ(point.count, 7u);
  EXPECT_EQ(point.sum, 0 + 1 + 50 + 51 + 50000 + 50001 + 99999);
  EXPECT_EQ(point.min, 0);
  EXPECT_EQ(point.max, 99999);
  EXPECT_EQ(metric->temporality, AggregationTemporality::Cumulative);
}

TEST(MetricsTest, OnePointPerAttributeSetWhateverTheOrder) {
  MeterProvider provider(Resource::create({}, ""));
  auto histogram =
      provider.getMeter("vantrel")->createUInt64Histogram("a.time", "", "ms");
  // The first two calls carry the same pairs in a different order and must share a point. The
  // third has another value for "a" and no "b", so it gets its own: two points, three
  // measurements.
  histogram->record(1, {{"a", int64_t(1)}, {"b", std::string_view("x")}},
                    RecordContext());
  histogram->record(2, {{"b", std::string_view("x")}, {"a", int64_t(1)}},
                    RecordContext());
  histogram->record(3, {{"a", int64_t(2)}}, RecordContext());
  ResourceMetrics data = provider.collect();
  const MetricData *metric = findMetric(data, "a.time");
  ASSERT_TRUE(metric);
  ASSERT_EQ(metric->points.size(), 2u);
  uint64_t total = 0;
  // Summing the counts avoids relying on the order in which points are reported.
  for (const HistogramPointData &point : metric->points)
    total += point.count;
  EXPECT_EQ(total, 3u);
}

TEST(MetricsTest, NoopMeterDiscardsAndEmptyCollectionsAreEmpty) {
  MeterProvider provider(Resource::create({}, ""));
  // An instrument without measurements is left out.
  auto unused =
      provider.getMeter("vantrel")->createUInt64Histogram("a.time", "", "ms");
  EXPECT_TRUE(provider.collect().empty());
  NoopMeterProvider noop;
  noop.getMeter("vantrel")
      ->createUInt64Histogram("a.time", "", "ms")
      ->record(1, {}, RecordContext());
  EXPECT_TRUE(provider.collect().empty());
}

/// Counts exports, holding the points it saw last.
struct CountingExporter final : PushMetricExporter {
  // The reader takes ownership of the exporter, so the counters live outside it and can still be
  // read once both are gone. They are atomic because the reader can export while the test thread
  // polls them.
  struct Shared {
    std::atomic<int> exports{0}, shutdowns{0};
  };
  explicit CountingExporter(Shared &shared) : shared(shared) {}
  ExportResult Export(const ResourceMetrics &data) noexcept override {
    // An empty collection must not reach the exporter at all; if one does, the test fails here.
    EXPECT_FALSE(data.empty());
    EXPECT_TRUE(data.resource);
    ++shared.exports;
    return ExportResult::Success;
  }
  AggregationTemporality
  GetAggregationTemporality(InstrumentType) const noexcept override {
    return AggregationTemporality::Cumulative;
  }
  bool ForceFlush(std::chrono::microseconds) noexcept override { return true; }
  bool Shutdown(std::chrono::microseconds) noexcept override {
    ++shared.shutdowns;
    return true;
  }
  Shared &shared;
};

TEST(MetricsTest, PeriodicReaderExportsOnFlushAndOnItsInterval) {
  CountingExporter::Shared shared;
  {
    MeterProvider provider(Resource::create({}, ""));
    // With an interval of ten minutes no timed export falls into this part, so every counted
    // export comes from a flush.
    provider.addMetricReader(std::make_unique<PeriodicExportingMetricReader>(
        std::make_unique<CountingExporter>(shared),
        PeriodicExportingMetricReaderOptions{600000ms, 1000ms}));
    // Nothing recorded: nothing exported.
    EXPECT_TRUE(provider.forceFlush(1s));
    EXPECT_EQ(shared.exports, 0);
    auto histogram =
        provider.getMeter("vantrel")->createUInt64Histogram("a.time", "", "ms");
    histogram->record(1, {}, RecordContext());
    EXPECT_TRUE(provider.forceFlush(1s));
    EXPECT_EQ(shared.exports, 1);
    // Nothing new was recorded, yet the data is cumulative, so the second flush exports the same
    // point again.
    EXPECT_TRUE(provider.forceFlush(1s));
    EXPECT_EQ(shared.exports, 2);
    EXPECT_TRUE(provider.shutdown(1s));
    EXPECT_EQ(shared.shutdowns, 1);
    // Shut down: flushes do nothing, and shutting down again is harmless.
    EXPECT_TRUE(provider.shutdown(1s));
    // Neither this late measurement nor the provider's destruction at the end of the scope may
    // cause another export or shutdown.
    histogram->record(2, {}, RecordContext());
  }
  EXPECT_EQ(shared.exports, 2);
  EXPECT_EQ(shared.shutdowns, 1);

  CountingExporter::Shared periodic;
  MeterProvider provider(Resource::create({}, ""));
  provider.getMeter("vantrel")
      ->createUInt64Histogram("a.time", "", "ms")
      ->record(1, {}, RecordContext());
  provider.addMetricReader(std::make_unique<PeriodicExportingMetricReader>(
      std::make_unique<CountingExporter>(periodic),
      PeriodicExportingMetricReaderOptions{10ms, 1000ms}));
  // Waits at most 400 * 5 ms, about two seconds, and stops early at the third export. A fixed
  // sleep would be slower or would fail on a busy machine.
  for (int i = 0; i < 400 && periodic.exports < 3; ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_GE(periodic.exports, 3);
}

TEST(ResourceTest, MergedWithTheDefaults) {
  AttributeList attributes;
  attributes.set("machineid", std::string("m"));
  attributes.set("cpu.cores", uint64_t(4));
  // Setting a key again replaces its value, so two keys of our own plus four defaults make six.
  attributes.set("machineid", std::string("replaced"));
  Resource resource = Resource::create(std::move(attributes), "");
  const AttributeList &merged = resource.getAttributes();
  for (const char *key : {"service.name", "telemetry.sdk.language",
                          "telemetry.sdk.name", "telemetry.sdk.version"})
    EXPECT_TRUE(merged.find(key)) << key;
  EXPECT_EQ(std::get<std::string>(*merged.find("service.name")),
            "unknown_service");
  EXPECT_EQ(std::get<std::string>(*merged.find("machineid")), "replaced");
  // Keys never repeat.
  EXPECT_EQ(merged.size(), 6u);

  // A service name given by the caller takes precedence over the default one.
  AttributeList named;
  named.set("service.name", std::string("zarn"));
  EXPECT_EQ(std::get<std::string>(*Resource::create(std::move(named), "")
                                       .getAttributes()
                                       .find("service.name")),
            "zarn");
}

} // namespace
