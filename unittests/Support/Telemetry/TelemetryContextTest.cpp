//===- TelemetryContextTest.cpp - The process's usage telemetry -----------===//
//
// Each test runs a telemetry context against a receiver on the loopback
// interface (both endpoints) and files in a private folder, and looks at what
// arrived: the OTLP messages decoded, the file lines, the standard error.
//
//===----------------------------------------------------------------------===//

#include "Support/Telemetry/TelemetryContext.h"

#include "Config/Version.h"
#include "Runtime/Init/Init.h"
#include "Support/Config.h"
#include "Support/Context.h"
#include "Support/Telemetry/Logger.h"
#include "Support/TelemetrySDK/otlp.pb.h"

#include "TestUtils/DebugOutputCapture.h"
#include "TestUtils/LoopbackHTTPServer.h"
#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Q;
using namespace Q::Telemetry;
using namespace Q::Testing;
namespace otlp = opentelemetry::proto;

namespace {

/// Exports run in the background and a context's end waits for them only
/// briefly; on a busy machine the tests wait for the receiver instead.
constexpr std::chrono::seconds kPatience{20};

// Searches the list from the front and returns a pointer into the message itself, so the result
// stays valid just as long as the decoded request. A missing key gives null, which is why the
// callers assert on the pointer before they read a value. With duplicate keys the first one is
// returned.
const otlp::AnyValue *
findAttribute(const google::protobuf::RepeatedPtrField<otlp::KeyValue> &list,
              llvm::StringRef key) {
  for (const otlp::KeyValue &pair : list)
    if (pair.key() == key)
      return &pair.value();
  return nullptr;
}

// A file that cannot be opened reads as empty text. Callers therefore notice a missing file when
// their search for the expected words fails.
std::string readFile(const std::string &path) {
  auto buffer = llvm::MemoryBuffer::getFile(path);
  return buffer ? (*buffer)->getBuffer().str() : std::string();
}

// Empty text passes, because all_of holds for an empty range, so callers check the length as well.
// The padding sign '=' is refused.
bool isURLSafeBase64(llvm::StringRef text) {
  return llvm::all_of(
      text, [](char c) { return llvm::isAlnum(c) || c == '-' || c == '_'; });
}

// GoogleTest builds a new fixture object for each test, so folder and environment changes are not
// carried in these members from one test to the next. Members are destroyed in reverse order: env
// goes first, then the folder its values point into.
class TelemetryContextTest : public ::testing::Test {
protected:
  TelemetryContextTest() {
    // The receiver is on the loopback interface; no proxy may get between.
    env.set("NO_PROXY", "*");
    // The identity files .vantrel/webUserId and .vantrel-internal are looked up under HOME. A
    // private HOME keeps those of the person running the tests out of the results.
    env.set("HOME", folder.at("home"));
  }

  /// A configuration that sends everything to `server`.
  Config configFor(LoopbackHTTPServer &server, bool enabled,
                   llvm::StringRef level = "") {
    Config config;
    // When disabled, the key is left unset instead of being set to "false", so those tests
    // exercise the built-in default.
    if (enabled)
      config.setValue("telemetry.enabled", "true");
    // The empty default is still stored under the key; empty text parses as level 1, as
    // LevelParsing checks.
    config.setValue("telemetry.level", level);
    // Both signals get the same bare address. The context appends /v1/logs or /v1/metrics, and the
    // tests tell the two apart by that path.
    config.setValue("telemetry.exporters.logs.http_endpoint", server.url());
    config.setValue("telemetry.exporters.metrics.http_endpoint", server.url());
    return config;
  }

  ScopedTempDir folder{"telemetry"};
  ScopedEnvironment env;
};

// Level, endpoints and file paths are all configured here, so the missing telemetry.enabled key is
// what has to keep everything quiet.
TEST_F(TelemetryContextTest, DisabledByDefaultSendsAndWritesNothing) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.ok());
  Config config = configFor(server, /*enabled=*/false, "2");
  std::string logs = folder.at("logs.txt"), metrics = folder.at("metrics.txt");
  config.setValue("telemetry.exporters.logs.file_path", logs);
  config.setValue("telemetry.exporters.metrics.file_path", metrics);

  testing::internal::CaptureStderr();
  {
    TelemetryContext context(config, "zarn", "build");
    EXPECT_EQ(context.getMetricReaderCount(), 0u);
    EXPECT_EQ(context.getLogProcessorCount(), 0u);
    // With telemetry off, meters, histograms and loggers must still be usable, so that
    // instrumented code need not ask first whether telemetry is enabled.
    auto histogram =
        context.getMeter()->createUInt64Histogram("x.time", "", "ms");
    histogram->record(5, {}, RecordContext());
    context.getLogger("test")->emitL0Event("something", {});
    // The flush, and the end of the context after it, give anything wrongly queued a chance to get
    // out before the checks below.
    context.flush(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Counts connections, not requests, so that even a connection which carried no complete request
  // would fail the test.
  EXPECT_EQ(server.connectionCount(), 0);
  EXPECT_FALSE(llvm::sys::fs::exists(logs));
  EXPECT_FALSE(llvm::sys::fs::exists(metrics));
}

TEST_F(TelemetryContextTest, StartupEventReachesTheLogsEndpoint) {
  // The second receiver is a decoy: the environment variables below point at it, and it must see
  // no connection.
  LoopbackHTTPServer server, elsewhere;
  ASSERT_TRUE(server.ok() && elsewhere.ok());
  Config config = configFor(server, /*enabled=*/true);
  // Outside variables of other OpenTelemetry exporters change nothing: no
  // header is added, no other address used, TLS is not relaxed.
  env.set("OTEL_EXPORTER_OTLP_HEADERS", "x-injected=1");
  env.set("OTEL_EXPORTER_OTLP_LOGS_HEADERS", "x-injected-logs=1");
  env.set("OTEL_EXPORTER_OTLP_ENDPOINT", elsewhere.url());
  env.set("OTEL_EXPORTER_OTLP_LOGS_ENDPOINT", elsewhere.url() + "/v1/logs");
  env.set("OTEL_EXPORTER_OTLP_INSECURE", "true");
  testing::internal::CaptureStderr();
  {
    TelemetryContext context(config, "zarn", "build");
    // The metric reader exists at the default level 1 too. That no metrics are posted shows in the
    // single request expected below.
    EXPECT_EQ(context.getMetricReaderCount(), 1u);
    EXPECT_EQ(context.getLogProcessorCount(), 1u);
    EXPECT_TRUE(server.waitForRequests(1, kPatience));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Taken after the context has ended, so an unexpected extra export during its shutdown would be
  // counted too.
  std::vector<LoopbackHTTPServer::Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/logs");
  EXPECT_EQ(requests[0].contentType, "application/x-protobuf");
  for (const std::string &header : requests[0].headers)
    EXPECT_FALSE(llvm::StringRef(header).starts_with_insensitive("x-injected"))
        << header;
  EXPECT_EQ(elsewhere.connectionCount(), 0);

  otlp::ExportLogsServiceRequest decoded;
  ASSERT_TRUE(decoded.ParseFromString(requests[0].body));
  // The sizes are asserted at each nesting step, because indexing a repeated protobuf field out of
  // range is not allowed.
  ASSERT_EQ(decoded.resource_logs_size(), 1);
  const otlp::ResourceLogs &resourceLogs = decoded.resource_logs(0);
  ASSERT_EQ(resourceLogs.scope_logs_size(), 1);
  EXPECT_EQ(resourceLogs.scope_logs(0).scope().name(), "vantrel_logger");
  ASSERT_EQ(resourceLogs.scope_logs(0).log_records_size(), 1);
  const otlp::LogRecord &record = resourceLogs.scope_logs(0).log_records(0);
  EXPECT_EQ(record.event_name(), "program.initialized");
  // 9 is the OTLP severity number of INFO.
  EXPECT_EQ(record.severity_number(), 9);
  const otlp::AnyValue *crash =
      findAttribute(record.attributes(), "crash_reporting.enabled");
  ASSERT_TRUE(crash);
  // Crash reporting follows telemetry unless set itself.
  EXPECT_TRUE(crash->bool_value());
  const otlp::AnyValue *subcommand =
      findAttribute(record.attributes(), "program.sub_command");
  ASSERT_TRUE(subcommand);
  EXPECT_EQ(subcommand->string_value(), "build");
  const otlp::AnyValue *domain =
      findAttribute(record.attributes(), "event.domain");
  ASSERT_TRUE(domain);
  EXPECT_EQ(domain->string_value(), "program");

  const auto &resource = resourceLogs.resource().attributes();
  // 43 characters is the length of 32 bytes in base64 without padding: 256 bits at 6 bits per
  // character make 42.67, rounded up to 43.
  for (const char *key : {"machineid", "sessionid"}) {
    const otlp::AnyValue *id = findAttribute(resource, key);
    ASSERT_TRUE(id) << key;
    EXPECT_EQ(id->string_value().size(), 43u) << key;
    EXPECT_TRUE(isURLSafeBase64(id->string_value())) << id->string_value();
  }
  // Compared with the version built into the binary, so the expectations need no edit when the
  // version changes.
  ProjectVersion version = getVantrelVersion();
  const otlp::AnyValue *major =
      findAttribute(resource, "vantrel.version.major");
  ASSERT_TRUE(major);
  EXPECT_EQ(major->int_value(), version.major);
  const otlp::AnyValue *revision =
      findAttribute(resource, "vantrel.version.revision");
  ASSERT_TRUE(revision);
  EXPECT_EQ(revision->string_value(), version.revision);
  // These values depend on the machine, the user or the build, or are not the concern of this
  // test, so presence is enough.
  for (const char *key :
       {"cpu.arch", "vantrel.version.minor", "vantrel.version.patch",
        "vantrel.version.label", "vantrel.version.buildtype",
        "vantrel.employee", "enduser.id", "service.name", "telemetry.sdk.name"})
    EXPECT_TRUE(findAttribute(resource, key)) << key;
  const otlp::AnyValue *program = findAttribute(resource, "program.name");
  ASSERT_TRUE(program);
  EXPECT_EQ(program->string_value(), "zarn");
}

// Follows one timed measurement through both metric outputs, the OTLP request and the text file,
// and checks that the special bucket bounds apply to the "ms" histogram but not to one of the same
// name in "s".
TEST_F(TelemetryContextTest, LevelTwoExportsTimeHistogramsWithTheirBuckets) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.ok());
  Config config = configFor(server, /*enabled=*/true, "2");
  std::string metricsFile = folder.at("metrics.txt");
  config.setValue("telemetry.exporters.metrics.file_path", metricsFile);
  {
    // No program name: no start-up event, so only metrics arrive.
    TelemetryContext context(config, "", "");
    EXPECT_EQ(context.getLevel(), Level::L2);
    // One reader for the endpoint and one for the file.
    EXPECT_EQ(context.getMetricReaderCount(), 2u);
    {
      // The timer records when it is destroyed. The inner block ends it before the flush, so the
      // measurement is part of what the flush collects.
      MillisecondTimer timer(context.getMeter()->createUInt64Histogram(
                                 "zarn.parser.compile.time", "", "ms"),
                             {{"filename", std::string("a.zarn")}});
    }
    // Not selected by the view (unit): the default buckets.
    context.getMeter()
        ->createUInt64Histogram("zarn.parser.compile.time", "", "s")
        ->record(3, {}, RecordContext());
    // Pushes the metrics out at once. Its two seconds may be too short on a busy machine, hence
    // the longer wait on the receiver after it.
    context.flush(std::chrono::seconds(2));
    EXPECT_TRUE(server.waitForRequests(1, kPatience));
  }

  std::vector<LoopbackHTTPServer::Request> requests = server.requests();
  // At least one, because the end of the context may export again. The first request is enough, as
  // the flush came after both measurements.
  ASSERT_GE(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/metrics");
  otlp::ExportMetricsServiceRequest decoded;
  ASSERT_TRUE(decoded.ParseFromString(requests[0].body));
  ASSERT_EQ(decoded.resource_metrics_size(), 1);
  ASSERT_EQ(decoded.resource_metrics(0).scope_metrics_size(), 1);
  const otlp::ScopeMetrics &scope =
      decoded.resource_metrics(0).scope_metrics(0);
  EXPECT_EQ(scope.scope().name(), "vantrel");
  // Name and unit together tell the instruments apart: the same name in "ms" and in "s" gives two
  // metrics, here in the order of their creation.
  ASSERT_EQ(scope.metrics_size(), 2);
  const otlp::Metric &timed = scope.metrics(0);
  EXPECT_EQ(timed.name(), "zarn.parser.compile.time");
  EXPECT_EQ(timed.unit(), "ms");
  ASSERT_TRUE(timed.has_histogram());
  EXPECT_EQ(timed.histogram().aggregation_temporality(),
            otlp::AGGREGATION_TEMPORALITY_CUMULATIVE);
  ASSERT_EQ(timed.histogram().data_points_size(), 1);
  const otlp::HistogramDataPoint &point = timed.histogram().data_points(0);
  std::vector<double> bounds(point.explicit_bounds().begin(),
                             point.explicit_bounds().end());
  EXPECT_EQ(bounds, (std::vector<double>{0, 50, 100, 250, 500, 750, 1000, 2500,
                                         5000, 7500, 10000, 12500, 15000, 17500,
                                         20000, 25000, 30000, 40000, 50000}));
  // There is one bucket more than there are bounds: 19 bounds make 20 buckets, the last one for
  // values above 50000.
  EXPECT_EQ(point.bucket_counts_size(), 20);
  EXPECT_EQ(point.count(), 1u);
  // The elapsed time differs from run to run, so minimum and maximum are checked for presence, not
  // for a value.
  EXPECT_TRUE(point.has_min() && point.has_max());
  const otlp::AnyValue *filename =
      findAttribute(point.attributes(), "filename");
  ASSERT_TRUE(filename);
  EXPECT_EQ(filename->string_value(), "a.zarn");
  // The histogram in seconds keeps the 15 default bounds, the list that MetricLinePerPoint in the
  // encoding tests spells out from 0 to 10000.
  EXPECT_EQ(scope.metrics(1).histogram().data_points(0).explicit_bounds_size(),
            15);

  std::string text = readFile(metricsFile);
  EXPECT_NE(
      text.find("metric name=\"zarn.parser.compile.time\" description=\"\" "
                "unit=\"ms\" kind=histogram temporality=cumulative"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("bounds=[0, 50, 100, 250, 500, 750, 1000, 2500, 5000, "
                      "7500, 10000, 12500, 15000, 17500, 20000, 25000, 30000, "
                      "40000, 50000]"),
            std::string::npos)
      << text;
}

TEST_F(TelemetryContextTest, BelowLevelTwoMetricsAreDiscarded) {
  // The empty text stands for level 1, so both lower levels and the default are covered.
  for (const char *level : {"0", "1", ""}) {
    SCOPED_TRACE(level);
    LoopbackHTTPServer server;
    ASSERT_TRUE(server.ok());
    Config config = configFor(server, /*enabled=*/true, level);
    {
      // Without a program name there is no start-up event, so any connection would have to come
      // from metrics. The timer is declared after the context and thus destroyed before it, which
      // lets it record while the context still exists.
      TelemetryContext context(config, "", "");
      MillisecondTimer timer(context.getMeter()->createUInt64Histogram(
                                 "zarn.parser.compile.time", "", "ms"),
                             {});
    }
    EXPECT_EQ(server.connectionCount(), 0);
  }
}

// Two log events and the metrics fail separately, yet the user must see a single warning.
TEST_F(TelemetryContextTest, FailingEndpointsWarnOnce) {
  // The receiver answers with status 503 but still keeps the requests, so the test can wait for
  // them and count them.
  LoopbackHTTPServer server(/*status=*/503);
  ASSERT_TRUE(server.ok());
  // Level 2 is needed here: it lets both the metrics and the L1 event through.
  Config config = configFor(server, /*enabled=*/true, "2");
  testing::internal::CaptureStderr();
  {
    TelemetryContext context(config, "zarn", "");
    context.getMeter()
        ->createUInt64Histogram("a.time", "", "ms")
        ->record(1, {}, RecordContext());
    context.getLogger("more")->emitL1Event("second", {});
    context.flush(std::chrono::seconds(2));
    EXPECT_TRUE(server.waitForRequests(3, kPatience));
  }
  std::string errors = testing::internal::GetCapturedStderr();
  // The start-up event, the second event and the metrics all failed.
  EXPECT_GE(server.requests().size(), 3u);
  // Comparing the whole text proves that the warning appears once for the three failures. It names
  // the configured address, without the /v1/logs or /v1/metrics path.
  EXPECT_EQ(errors, "Warning: telemetry export to " + server.url() +
                        " failed (endpoint may be unreachable). Set "
                        "VANTREL_TELEMETRY_ENABLED=0 to disable telemetry if "
                        "you are in a restricted network environment.\n");
}

// The path is appended without tidying the slashes: an endpoint ending in "/" plus "/v1/logs"
// gives "//v1/logs".
TEST_F(TelemetryContextTest, EndpointIsJoinedToThePathAsGiven) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.ok());
  Config config;
  config.setValue("telemetry.enabled", "1");
  config.setValue("telemetry.exporters.logs.http_endpoint", server.url() + "/");
  {
    TelemetryContext context(config, "zarn", "");
    EXPECT_TRUE(server.waitForRequests(1, kPatience));
  }
  std::vector<LoopbackHTTPServer::Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "//v1/logs");
}

TEST_F(TelemetryContextTest, NoEndpointMeansNoHTTPExport) {
  Config config;
  config.setValue("telemetry.enabled", "yes");
  std::string logs = folder.at("events.txt");
  config.setValue("telemetry.exporters.logs.file_path", logs);
  testing::internal::CaptureStderr();
  {
    TelemetryContext context(config, "zarn", "run");
    // Neither a file nor an endpoint is set for metrics, so no reader is created although
    // telemetry is enabled.
    EXPECT_EQ(context.getMetricReaderCount(), 0u);
    // The file processor only: no collector address is built in.
    EXPECT_EQ(context.getLogProcessorCount(), 1u);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::string text = readFile(logs);
  // One event makes one line. The line breaks are counted, so a second record would fail here.
  EXPECT_EQ(llvm::count(text, '\n'), 1) << text;
  EXPECT_TRUE(llvm::StringRef(text).starts_with("log time=")) << text;
  EXPECT_NE(text.find(" event=\"program.initialized\" "), std::string::npos);
  EXPECT_NE(text.find("program.sub_command=\"run\""), std::string::npos);
}

TEST_F(TelemetryContextTest, WebIdentifierAndEmployeeMarker) {
  ScopedTempDir home("home");
  // The blank, tab and blank at the end of the first line must survive: the first case expects
  // "user 7\t " with just the line break removed.
  home.write(".vantrel/webUserId", "user 7\t \nsecond line");
  // No content is given, because the presence of this file is what turns vantrel.employee to true.
  home.write(".vantrel-internal");
  ScopedTempDir blankHome("blank");
  // An empty first line means no identifier; "later" on the second line must not take its place.
  blankHome.write(".vantrel/webUserId", "\nlater");
  // An empty HOME must not make the files relative to the current folder.
  ScopedTempDir cwd("cwd");
  cwd.write(".vantrel/webUserId", "from the current folder");
  cwd.write(".vantrel-internal");
  // Neither waited on nor read without end.
  ScopedTempDir pipeHome("pipe");
  // mkfifo does not create missing folders, so this file is written just to bring .vantrel into
  // being. The device case below does the same for symlink.
  pipeHome.write(".vantrel/placeholder");
  ASSERT_EQ(::mkfifo(pipeHome.at(".vantrel/webUserId").c_str(), 0600), 0);
  ScopedTempDir deviceHome("device");
  deviceHome.write(".vantrel/placeholder");
  // /dev/zero has neither an end nor a line break, so a reader looking for the first line would go
  // on for ever.
  ASSERT_EQ(::symlink("/dev/zero", deviceHome.at(".vantrel/webUserId").c_str()),
            0);

  // An absent home means that HOME is unset, unlike the empty string in the last case. An absent
  // expected value means that web.user.id must be missing altogether, not empty.
  struct Case {
    const char *what;
    std::optional<std::string> home;
    const char *webID;
    std::optional<std::string> expected;
    bool employee;
  } cases[] = {
      {"file first line", home.path().str(), "", "user 7\t ", true},
      {"web.id wins", home.path().str(), "configured", "configured", true},
      {"empty first line", blankHome.path().str(), "", std::nullopt, false},
      {"a pipe", pipeHome.path().str(), "", std::nullopt, false},
      {"a link to a device", deviceHome.path().str(), "", std::nullopt, false},
      {"HOME unset", std::nullopt, "", std::nullopt, false},
      {"HOME empty", std::string(), "", std::nullopt, false},
  };
  char previous[4096];
  ASSERT_TRUE(getcwd(previous, sizeof(previous)));
  // From here on a relative path would find the two files in cwd, so a wrong lookup shows up as an
  // unexpected identifier or as employee set to true.
  ASSERT_EQ(chdir(cwd.path().str().c_str()), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    env.set("HOME",
            c.home ? std::optional<llvm::StringRef>(*c.home) : std::nullopt);
    Config config;
    // Most cases store an empty web.id. It has to count as not configured, or the file would not
    // be consulted in the first case.
    config.setValue("web.id", c.webID);
    // Telemetry is not enabled here, so the test also shows that the resource attributes are built
    // regardless of that switch.
    TelemetryContext context(config, "", "");
    const AttributeList &attributes = context.getResource().getAttributes();
    const OwnedAttributeValue *web = attributes.find("web.user.id");
    if (c.expected) {
      ASSERT_TRUE(web);
      EXPECT_EQ(std::get<std::string>(*web), *c.expected);
    } else {
      EXPECT_FALSE(web);
    }
    const OwnedAttributeValue *employee = attributes.find("vantrel.employee");
    // Unlike web.user.id, this attribute is present in each case and says false when the marker
    // file is missing.
    ASSERT_TRUE(employee);
    EXPECT_EQ(std::get<bool>(*employee), c.employee);
  }
  // The working folder belongs to the whole process. It is put back for the tests that follow, and
  // before cwd is destroyed.
  ASSERT_EQ(chdir(previous), 0);
}

TEST(TelemetryConfigTest, LevelParsing) {
  // Just the bare digits 0 to 2 are accepted, with no sign, blank or trailing text; absent and
  // empty mean level 1. The last entry is 2^32 + 2, which would pass as level 2 if the parser cut
  // it down to 32 bits.
  struct Case {
    std::optional<llvm::StringRef> text;
    std::optional<Level> level;
  } cases[] = {
      {std::nullopt, Level::L1}, {"", Level::L1},
      {"0", Level::L0},          {"1", Level::L1},
      {"2", Level::L2},          {"3", std::nullopt},
      {"-1", std::nullopt},      {"two", std::nullopt},
      {"1x", std::nullopt},      {" 1", std::nullopt},
      {"+1", std::nullopt},      {"4294967298", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text->str() : "<absent>");
    ErrorOr<Level> level = Telemetry::Detail::parseTelemetryLevel(c.text);
    if (c.level) {
      ASSERT_TRUE(level) << level.getError();
      EXPECT_EQ(*level, *c.level);
    } else {
      ASSERT_FALSE(level);
      // The message must name the setting, so that a user can find the value to correct.
      EXPECT_NE(llvm::StringRef(level.getError()).find("'telemetry.level'"),
                llvm::StringRef::npos);
      (void)level.takeError();
    }
  }
  // An invalid level is not fatal: the context runs at level 1.
  Config config;
  config.setValue("telemetry.level", "7");
  TelemetryContext context(config, "", "");
  EXPECT_EQ(context.getLevel(), Level::L1);
}

TEST(TelemetryConfigTest, InternalLogLevelParsing) {
  // The comparison is case-sensitive, and for warnings the beginning is enough: "warnings-too"
  // counts, "war" is too short. Unknown text silences the log instead of raising an error.
  struct Case {
    const char *text;
    InternalLogLevel level;
  } cases[] = {
      {"error", InternalLogLevel::Error},
      {"warn", InternalLogLevel::Warning},
      {"warning", InternalLogLevel::Warning},
      {"warnings-too", InternalLogLevel::Warning},
      {"Warn", InternalLogLevel::Silenced},
      {"war", InternalLogLevel::Silenced},
      {"debug", InternalLogLevel::Debug},
      {"info", InternalLogLevel::Info},
      {"INFO", InternalLogLevel::Silenced},
      {"off", InternalLogLevel::Silenced},
      {"", InternalLogLevel::Silenced},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Telemetry::Detail::parseInternalLogLevel(c.text), c.level)
        << c.text;
}

// EXPECT_EXIT runs the block in a child process, so the debug flag and the log level it sets do
// not reach the other tests. "Warn" is unknown and leaves the level at Silenced, printed as 0; the
// second context asks for "debug" but changes nothing, hence "levels 0 0".
TEST(TelemetryConfigTest, InternalLogIsSetOncePerProcess) {
  // A fresh process of its own: the first context of a process decides.
  EXPECT_EXIT(
      {
        llvm::DebugFlag = true;
        llvm::setCurrentDebugType("telemetry-context");
        Config first;
        first.setValue("telemetry.internal_log", "Warn");
        {
          TelemetryContext context(first, "", "");
        }
        int afterFirst = int(getInternalLogLevel());
        Config second;
        second.setValue("telemetry.internal_log", "debug");
        {
          TelemetryContext context(second, "", "");
        }
        llvm::errs() << "levels " << afterFirst << " "
                     << int(getInternalLogLevel()) << "\n";
        llvm::errs().flush();
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "Unrecognized log level for telemetry.internal_log: Warn\n.*levels 0 0");
}

TEST(TelemetryConfigTest, InvalidLevelIsReportedOnTheDebugStream) {
  // Has to exist before the context, because the message is written while the context is being
  // constructed.
  DebugOutputCapture capture("telemetry-context");
  Config config;
  config.setValue("telemetry.level", "high");
  TelemetryContext context(config, "", "");
  EXPECT_EQ(context.getLevel(), Level::L1);
  EXPECT_NE(capture.take().find("invalid telemetry level 'high'"),
            std::string::npos);
}

TEST(TelemetryConfigTest, MaxCores) {
  // Millicores are divided by 1000 and rounded down, so 1999 gives 1 and 500 gives 0. The core
  // count is used just when no limit is known: 16000 gives 16 even with 8 cores, and a limit of 0
  // stays 0.
  struct Case {
    std::optional<uint64_t> millicores;
    uint64_t cores, expected;
  } cases[] = {{std::nullopt, 8, 8},
               {500, 8, 0},
               {1999, 8, 1},
               {16000, 8, 16},
               {0, 4, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(Telemetry::Detail::getMaxCores(c.millicores, c.cores),
              c.expected);
}

TEST(TelemetryConfigTest, FirstLine) {
  // Line feed, form feed and vertical tab each end the line, and a carriage return before the line
  // feed is dropped as well. Blanks and tabs before the break are kept.
  struct Case {
    const char *text, *line;
  } cases[] = {{"abc", "abc"}, {"abc\ndef", "abc"}, {"a b\t\r\n", "a b\t"},
               {"x\fy", "x"},  {"x\vy", "x"},       {"\nabc", ""},
               {"", ""}};
  for (const Case &c : cases)
    EXPECT_EQ(Telemetry::Detail::firstLineOf(c.text), c.line) << c.text;
}

/// The process context creates the telemetry context; by default nothing
/// leaves the process even with an endpoint configured.
TEST_F(TelemetryContextTest, ProcessContextCreation) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.ok());
  env.set("VANTREL_HOME", folder.at("vantrel"));
  // The variable name is the configuration key telemetry.exporters.logs.http_endpoint in capitals,
  // with underscores for dots and VANTREL_ in front.
  env.set("VANTREL_TELEMETRY_EXPORTERS_LOGS_HTTP_ENDPOINT", server.url());
  // The disabled pass must come first, because the variable set in the second pass is not removed
  // again.
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    if (enabled)
      env.set("VANTREL_TELEMETRY_ENABLED", "1");
    testing::internal::CaptureStderr();
    {
      ErrorOr<RCRef<Context>> context = Init::createContext(
          "zarn", Init::Options{true, std::nullopt}, "build");
      ASSERT_TRUE(context) << context.getError();
      // The telemetry context is there in both passes, so code that asks for it gets one even with
      // telemetry disabled.
      EXPECT_TRUE((*context)->get<TelemetryContext>());
      if (enabled)
        EXPECT_TRUE(server.waitForRequests(1, kPatience));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Both passes share the receiver, so this is a running total: 0 after the first pass and 1
    // after the second.
    EXPECT_EQ(server.requests().size(), enabled ? 1u : 0u);
  }
}

} // namespace
