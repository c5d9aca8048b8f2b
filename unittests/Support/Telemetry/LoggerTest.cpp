//===- LoggerTest.cpp - Event logger and duration timer -------------------===//

#include "Support/Telemetry/Logger.h"

#include "Support/TelemetrySDK/TextRenderer.h"

#include "gtest/gtest.h"

#include <thread>

using namespace Q;
using namespace Q::Telemetry;
using namespace std::chrono_literals;

namespace {

/// Keeps every exported record.
struct CollectingExporter final : LogRecordExporter {
  // Keeps a reference, so the vector must outlive the exporter and the provider that owns it.
  explicit CollectingExporter(std::vector<LogRecord> &out) : out(out) {}
  ExportResult
  Export(std::span<std::unique_ptr<LogRecord>> batch) noexcept override {
    // Copies each record, since the batch still owns the originals and may free them after the
    // call.
    for (auto &record : batch)
      out.push_back(*record);
    return ExportResult::Success;
  }
  bool ForceFlush(std::chrono::microseconds) noexcept override { return true; }
  bool Shutdown(std::chrono::microseconds) noexcept override { return true; }
  std::vector<LogRecord> &out;
};

/// A logger over a provider whose one processor collects into `out`; the
/// provider must outlive the emits (its end shuts the processors down).
std::shared_ptr<Logs::Logger>
makeLogger(std::vector<LogRecord> &out,
           std::unique_ptr<LoggerProvider> &provider, Level level) {
  // Filled with push_back because an initializer list cannot move unique pointers out.
  std::vector<std::unique_ptr<LogRecordProcessor>> processors;
  processors.push_back(std::make_unique<SimpleLogRecordProcessor>(
      std::make_unique<CollectingExporter>(out)));
  // Handed back through the parameter, so that the caller decides how long the provider lives.
  provider = std::make_unique<LoggerProvider>(std::move(processors),
                                              Resource::create({}, ""));
  return std::make_shared<Logs::Logger>(
      EventLoggerProvider().createEventLogger(
          provider->getLogger("vantrel_logger"), "domain"),
      level);
}

TEST(LoggerTest, LevelsAdmitEvents) {
  // The level is an upper limit: L1 admits e0 and e1 and drops e2.
  struct Case {
    Level level;
    std::vector<std::string> emitted;
  } cases[] = {
      {Level::L0, {"e0"}},
      {Level::L1, {"e0", "e1"}},
      {Level::L2, {"e0", "e1", "e2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.level));
    std::vector<LogRecord> out;
    // Declared after `out`, so it is destroyed first and its exporter never refers to a dead
    // vector.
    std::unique_ptr<LoggerProvider> provider;
    auto logger = makeLogger(out, provider, c.level);
    // Every case emits all three events, so whatever is missing from `out` was held back by the
    // logger's level.
    logger->emitL0Event("e0", {});
    logger->emitL1Event("e1", {});
    logger->emitL2Event("e2", {});
    std::vector<std::string> names;
    for (const LogRecord &record : out) {
      names.push_back(record.eventName);
      EXPECT_EQ(record.severity, Severity::Info);
      EXPECT_EQ(record.body, "");
    }
    EXPECT_EQ(names, c.emitted);
  }
}

TEST(LoggerTest, EventAttributesAreCopiedInKeyOrder) {
  std::vector<LogRecord> out;
  std::unique_ptr<LoggerProvider> provider;
  auto logger = makeLogger(out, provider, Level::L1);
  {
    // The event receives only views of this string and of the arrays below, all of which end with
    // this block.
    std::string text = "transient";
    const int64_t numbers[] = {1, -2};
    const std::string_view names[] = {"x", "y"};
    // The keys are given out of order on purpose. The value 1 << 63 does not fit a signed 64-bit
    // integer, so it needs the unsigned alternative.
    logger->emitL1Event("ev",
                        {{"z.text", std::string_view(text)},
                         {"a.flag", true},
                         {"m.list", std::span<const int64_t>(numbers)},
                         {"n.names", std::span<const std::string_view>(names)},
                         {"c.str", "literal"},
                         {"d.u64", uint64_t(1) << 63}});
    // Overwrites the same characters in place, so a record that had kept the view would now read
    // question marks instead of "transient".
    text.assign(text.size(), '?');
  }
  logger->emitL1Event("empty", {});
  ASSERT_EQ(out.size(), 2u);
  std::vector<std::string> keys;
  for (const auto &entry : out[0].attributes)
    keys.push_back(entry.first);
  // The event's own attributes are sorted by key, and the domain and name follow them. Sorted in
  // with the others, "event.domain" would stand between "d.u64" and "m.list".
  EXPECT_EQ(keys, (std::vector<std::string>{"a.flag", "c.str", "d.u64",
                                            "m.list", "n.names", "z.text",
                                            "event.domain", "event.name"}));
  // std::get throws when the variant holds another type, so these checks cover the stored type as
  // well as the value.
  EXPECT_EQ(std::get<std::string>(*out[0].attributes.find("z.text")),
            "transient");
  EXPECT_EQ(std::get<std::vector<int64_t>>(*out[0].attributes.find("m.list")),
            (std::vector<int64_t>{1, -2}));
  // The views in the list have become strings that the record owns.
  EXPECT_EQ(
      std::get<std::vector<std::string>>(*out[0].attributes.find("n.names")),
      (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(std::get<std::string>(*out[0].attributes.find("event.domain")),
            "domain");
  // No attributes of its own: only the event's name and domain.
  EXPECT_EQ(out[1].attributes.size(), 2u);
  EXPECT_EQ(out[1].scopeName, "vantrel_logger");
}

/// Remembers what the timer recorded.
struct RecordingHistogram final : Histogram<uint64_t> {
  // Lives outside the histogram because the timer owns the histogram, and the test reads the
  // result after the timer is gone.
  struct Seen {
    int calls = 0;
    uint64_t value = 0;
    AttributeList attributes;
  };
  explicit RecordingHistogram(Seen &seen) : seen(seen) {}
  void record(uint64_t value, AttributeViews attributes,
              const RecordContext &) override {
    ++seen.calls;
    seen.value = value;
    // The attributes arrive as views that may end with the call, so owned copies are stored.
    for (const auto &[name, attribute] : attributes)
      seen.attributes.set(name, toOwned(attribute));
  }
  Seen &seen;
};

TEST(TimerTest, RecordsElapsedMillisecondsWithAttributes) {
  RecordingHistogram::Seen seen;
  // Taken before the timer is created, while `elapsed` is taken after it is destroyed. The
  // measured span thus encloses the timer's own and gives an upper bound for the recorded value.
  auto start = std::chrono::system_clock::now();
  {
    // The timer records when it is destroyed, so the enclosing block sets the span it measures.
    MillisecondTimer timer(std::make_unique<RecordingHistogram>(seen),
                           {{"filename", std::string("a.zarn")},
                            {"count", uint64_t(3)},
                            {"ok", true}});
    std::this_thread::sleep_for(30ms);
    // Nothing may be recorded while the timer is still running.
    EXPECT_EQ(seen.calls, 0);
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now() - start);
  EXPECT_EQ(seen.calls, 1);
  // The sleep lasts at least 30ms, which gives the lower bound.
  EXPECT_GE(seen.value, 30u);
  EXPECT_LE(seen.value, uint64_t(elapsed.count()));
  EXPECT_EQ(std::get<std::string>(*seen.attributes.find("filename")), "a.zarn");
  EXPECT_EQ(std::get<uint64_t>(*seen.attributes.find("count")), 3u);
  EXPECT_EQ(std::get<bool>(*seen.attributes.find("ok")), true);
}

TEST(TimerTest, TruncatesToWholeMilliseconds) {
  struct Case {
    int64_t nanoseconds;
    uint64_t recorded;
  } cases[] = {{0, 0},       {999999, 0},
               {1000000, 1}, {1999999, 1},
               {2000000, 2}, {int64_t(90) * 60 * 1000000000, 90 * 60 * 1000}};
  // Parts of a millisecond are cut off, not rounded: 1999999ns gives 1. The last row is 90
  // minutes, or 5400000ms, whose nanosecond count needs 64 bits; the cast on its first factor
  // keeps the product from overflowing an int.
  for (const Case &c : cases)
    EXPECT_EQ(MillisecondTimer::toRecordedValue(
                  std::chrono::nanoseconds(c.nanoseconds)),
              c.recorded)
        << c.nanoseconds;
}

TEST(TimerTest, WithoutHistogramOrWithANoopOneNothingIsKept) {
  {
    // A null histogram is accepted, and neither creating nor destroying the timer may use it.
    MillisecondTimer timer(nullptr, {});
  }
  MeterProvider provider(Resource::create({}, ""));
  NoopMeter noop;
  {
    // This histogram comes from the no-op meter, so the timer's recording at the end of the block
    // must not turn up in the provider's collection.
    MillisecondTimer timer(noop.createUInt64Histogram("a.time", "", "ms"), {});
  }
  EXPECT_TRUE(provider.collect().empty());
}

} // namespace
