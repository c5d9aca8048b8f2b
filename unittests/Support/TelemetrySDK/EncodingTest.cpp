//===- EncodingTest.cpp - Text lines and OTLP messages --------------------===//

#include "Support/TelemetrySDK/InternalLog.h"
#include "Support/TelemetrySDK/OTLPHttp.h"
#include "Support/TelemetrySDK/TextRenderer.h"
#include "Support/TelemetrySDK/otlp.pb.h"

#include "TestUtils/LoopbackHTTPServer.h"
#include "TestUtils/ScopedEnvironment.h"

#include "llvm/ADT/StringExtras.h"

#include "gtest/gtest.h"

#include <thread>

using namespace Q;
using namespace Q::Telemetry;
using namespace std::chrono_literals;
namespace otlp = opentelemetry::proto;

namespace {

// Each call makes a new object, even though the contents are equal. The encoder groups records by
// resource object, so two calls lead to two groups; a test that wants one group has to share the
// pointer.
std::shared_ptr<const Resource> testResource() {
  AttributeList attributes;
  attributes.set("machineid", std::string("abc"));
  return std::make_shared<const Resource>(
      Resource::create(std::move(attributes), "https://schema"));
}

// Holds one attribute of each kind the encoders are tested with. The decoding test reads them by
// index, from "flag" at 0 to "odd key" at 7, so a new attribute belongs at the end, and the tests'
// count and expected text must follow.
std::unique_ptr<LogRecord> sampleRecord() {
  auto record = std::make_unique<LogRecord>();
  // Builds only where the system clock counts in nanoseconds, since chrono does not convert
  // implicitly to a coarser unit.
  record->timestamp = std::chrono::system_clock::time_point(1500ns);
  record->observedTimestamp = std::chrono::system_clock::time_point(2500ns);
  record->severity = Severity::Info;
  // A line break, quotes and a backslash are the characters that the text form has to escape,
  // while OTLP must carry them unchanged.
  record->body = "line one\nsaid \"hi\"\\";
  record->eventName = "program.initialized";
  record->scopeName = "vantrel_logger";
  record->resource = testResource();
  // Both arrays end with this function while the record lives on, so the attributes need their own
  // copies, which toOwned makes.
  const bool flags[] = {true, false};
  const uint8_t bytes[] = {0, 0xff};
  record->attributes.set("flag", true);
  record->attributes.set("i32", int32_t(-5));
  record->attributes.set("u64", uint64_t(7));
  record->attributes.set("double", 0.5);
  record->attributes.set("text", std::string("tab\there"));
  record->attributes.set("flags", toOwned(std::span<const bool>(flags)));
  record->attributes.set("bytes", toOwned(std::span<const uint8_t>(bytes)));
  // The blank in the key forces the text renderer to put the key in quotes.
  record->attributes.set("odd key", std::string("x"));
  return record;
}

// Reads the version from the default resource, so the expected text does not repeat the number. It
// relies on the attribute being present and being a string.
std::string sdkVersion() {
  return std::get<std::string>(
      *Resource::getDefault().getAttributes().find("telemetry.sdk.version"));
}

TEST(TextRendererTest, LogRecordIsOneLine) {
  std::string text;
  llvm::raw_string_ostream os(text);
  renderLogRecord(os, *sampleRecord());
  // The default resource attributes come first and machineid, added by testResource, comes last.
  // Bytes are written in hexadecimal, so {0, 0xff} becomes bytes:00ff.
  EXPECT_EQ(text,
            "log time=1500 observed=2500 severity=INFO(9) "
            "scope=\"vantrel_logger\" event=\"program.initialized\" "
            "body=\"line one\\nsaid \\\"hi\\\"\\\\\" attributes={flag=true, "
            "i32=-5, u64=7, double=0.5, text=\"tab\\there\", flags=[true, "
            "false], bytes=bytes:00ff, \"odd key\"=\"x\"} "
            "resource={service.name=\"unknown_service\", "
            "telemetry.sdk.language=\"cpp\", "
            "telemetry.sdk.name=\"vantrel-telemetry\", "
            "telemetry.sdk.version=\"" +
                sdkVersion() + "\", machineid=\"abc\"}\n");
}

TEST(TextRendererTest, AnyTextStaysOnItsLine) {
  // Every byte value in a body, a key and a value.
  std::string every;
  // The counter is an int because an unsigned char wraps from 255 to 0 and would never reach 256.
  for (int c = 0; c < 256; ++c)
    every.push_back(char(c));
  // No resource is set on this record, so the renderer also has to cope with a record without one.
  auto record = std::make_unique<LogRecord>();
  record->body = every;
  record->attributes.set(every, every);
  std::string text;
  llvm::raw_string_ostream os(text);
  renderLogRecord(os, *record);
  // The one line break allowed is the one that ends the record. A raw carriage return is refused
  // too, since some viewers treat it as a line break.
  EXPECT_EQ(llvm::count(text, '\n'), 1);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(TextRendererTest, MetricLinePerPoint) {
  MeterProvider provider(Resource::create({}, ""));
  auto histogram =
      provider.getMeter("vantrel")->createUInt64Histogram("a.time", "d", "ms");
  // The two measurements differ in their attributes, so they form two data points and hence two
  // lines.
  histogram->record(7, {{"file", std::string_view("x.zarn")}}, RecordContext());
  histogram->record(9, {}, RecordContext());
  ResourceMetrics data = provider.collect();
  std::string text;
  llvm::raw_string_ostream os(text);
  renderMetrics(os, data);
  llvm::SmallVector<llvm::StringRef> lines;
  // The last argument drops empty pieces; otherwise the text after the final line break would
  // count as a third line.
  llvm::StringRef(text).split(lines, '\n', -1, false);
  ASSERT_EQ(lines.size(), 2u);
  for (llvm::StringRef line : lines) {
    // The expected beginning stops at "start=" because the time after it changes with each run.
    EXPECT_TRUE(line.starts_with("metric name=\"a.time\" description=\"d\" "
                                 "unit=\"ms\" kind=histogram "
                                 "temporality=cumulative start="))
        << line.str();
    EXPECT_TRUE(line.contains(" bounds=[0, 5, 10, 25, 50, 75, 100, 250, 500, "
                              "750, 1000, 2500, 5000, 7500, 10000] counts=["))
        << line.str();
  }
  // A point with the single value 7 has count 1, and its sum, minimum and maximum are all 7.
  EXPECT_TRUE(text.find("attributes={file=\"x.zarn\"} count=1 sum=7 min=7 "
                        "max=7 ") != std::string::npos)
      << text;
}

TEST(OTLPEncodingTest, LogsDecodeWithTheirAttributeKinds) {
  std::unique_ptr<LogRecord> records[] = {sampleRecord(), sampleRecord()};
  records[1]->scopeName = "other";
  otlp::ExportLogsServiceRequest request;
  ASSERT_TRUE(request.ParseFromString(encodeLogsRequest(records)));
  ASSERT_EQ(request.resource_logs_size(), 2); // two resource objects
  const otlp::ResourceLogs &first = request.resource_logs(0);
  EXPECT_EQ(first.schema_url(), "https://schema");
  ASSERT_EQ(first.scope_logs_size(), 1);
  const otlp::LogRecord &record = first.scope_logs(0).log_records(0);
  EXPECT_EQ(record.time_unix_nano(), 1500u);
  EXPECT_EQ(record.observed_time_unix_nano(), 2500u);
  EXPECT_EQ(record.severity_number(), 9);
  EXPECT_EQ(record.severity_text(), "INFO");
  EXPECT_EQ(record.body().string_value(), "line one\nsaid \"hi\"\\");
  EXPECT_EQ(record.event_name(), "program.initialized");
  // The indices below follow the order in which sampleRecord sets the attributes.
  ASSERT_EQ(record.attributes_size(), 8);
  EXPECT_TRUE(record.attributes(0).value().bool_value());
  // OTLP has a single integer kind, so the signed 32-bit and the unsigned 64-bit value both arrive
  // as int_value.
  EXPECT_EQ(record.attributes(1).value().int_value(), -5);
  EXPECT_EQ(record.attributes(2).value().int_value(), 7);
  EXPECT_EQ(record.attributes(3).value().double_value(), 0.5);
  EXPECT_EQ(record.attributes(4).value().string_value(), "tab\there");
  const otlp::ArrayValue &flags = record.attributes(5).value().array_value();
  ASSERT_EQ(flags.values_size(), 2);
  EXPECT_TRUE(flags.values(0).bool_value());
  EXPECT_FALSE(flags.values(1).bool_value());
  // The length is given because the literal starts with a zero byte and would otherwise make an
  // empty string.
  EXPECT_EQ(record.attributes(6).value().bytes_value(),
            std::string("\0\xff", 2));
  // The resource also carries the default SDK attributes, so machineid is searched for instead of
  // being read at a fixed index.
  bool sawMachine = false;
  for (const otlp::KeyValue &pair : first.resource().attributes())
    sawMachine |=
        pair.key() == "machineid" && pair.value().string_value() == "abc";
  EXPECT_TRUE(sawMachine);

  // One resource shared by both records: one group, two scopes.
  auto shared = testResource();
  records[0] = sampleRecord();
  records[1] = sampleRecord();
  records[0]->resource = records[1]->resource = shared;
  records[1]->scopeName = "other";
  // ParseFromString clears the message first, so nothing from the first request is left in the
  // counts below.
  ASSERT_TRUE(request.ParseFromString(encodeLogsRequest(records)));
  ASSERT_EQ(request.resource_logs_size(), 1);
  EXPECT_EQ(request.resource_logs(0).scope_logs_size(), 2);
}

TEST(OTLPEncodingTest, TextsBecomeValidUTF8) {
  // Each offending byte becomes one U+FFFD, encoded as ef bf bd: the single b8 gives one, the
  // three bytes of the surrogate give three. Valid text passes unchanged, a zero byte inside it
  // included.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"a\xb8z", "a\xef\xbf\xbdz"},
      {"\xc3", "\xef\xbf\xbd"},                                 // cut short
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // surrogate
      {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(llvm::toHex(c.in));
    auto record = std::make_unique<LogRecord>();
    record->body = c.in;
    record->eventName = c.in;
    record->attributes.set(c.in, c.in);
    std::unique_ptr<LogRecord> batch[] = {std::move(record)};
    // Protobuf can report invalid UTF-8 in string fields on standard error, so the output is
    // captured around both encoding and parsing.
    testing::internal::CaptureStderr();
    std::string encoded = encodeLogsRequest(batch);
    otlp::ExportLogsServiceRequest request;
    ASSERT_TRUE(request.ParseFromString(encoded));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const otlp::LogRecord &out =
        request.resource_logs(0).scope_logs(0).log_records(0);
    // Body, event name, attribute key and attribute value are checked separately, because each of
    // these fields has to be cleaned.
    EXPECT_EQ(out.body().string_value(), c.out);
    EXPECT_EQ(out.event_name(), c.out);
    EXPECT_EQ(out.attributes(0).key(), c.out);
    EXPECT_EQ(out.attributes(0).value().string_value(), c.out);
  }
}

TEST(InternalLogTest, WritesOnlyUpToItsLevel) {
  struct Case {
    InternalLogLevel setting;
    const char *expected;
  } cases[] = {
      {InternalLogLevel::Silenced, ""},
      {InternalLogLevel::Error, "[telemetry] error: e\n"},
      {InternalLogLevel::Warning,
       "[telemetry] error: e\n[telemetry] warning: w\n"},
      {InternalLogLevel::Debug, "[telemetry] error: e\n[telemetry] warning: "
                                "w\n[telemetry] info: i\n[telemetry] debug: "
                                "d\n"},
  };
  for (const Case &c : cases) {
    // The level is shared by the whole process, so each case overwrites the one before.
    setInternalLogLevel(c.setting);
    testing::internal::CaptureStderr();
    internalLog(InternalLogLevel::Error, "e");
    internalLog(InternalLogLevel::Warning, "w");
    internalLog(InternalLogLevel::Info, "i");
    internalLog(InternalLogLevel::Debug, "d");
    // Silenced is a setting, not a level to write at: this message must stay out even in the Debug
    // case, which lets the other four through.
    internalLog(InternalLogLevel::Silenced, "never");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
  // Puts the log back to silent for the tests that run later in this process.
  setInternalLogLevel(InternalLogLevel::Silenced);
}

TEST(OTLPEncodingTest, PostReportsFailures) {
  Q::Testing::ScopedEnvironment env;
  env.set("NO_PROXY", "*");
  Q::Testing::RefusingLoopbackPort refusing;
  ASSERT_TRUE(refusing.ok());
  std::string closed = refusing.url();
  Q::Testing::LoopbackHTTPServer notFound(404), fine(200);
  ASSERT_TRUE(notFound.ok() && fine.ok());
  // A 404 is a completed exchange and still a failure, reported with its status. A refused
  // connection, a scheme other than HTTP and a malformed address share the message "cannot post
  // to".
  struct Case {
    std::string url;
    const char *errorPart; // null: success
  } cases[] = {
      {fine.url() + "/v1/logs", nullptr},
      {notFound.url() + "/v1/logs", "HTTP status 404"},
      {closed + "/v1/logs", "cannot post to"},
      {"ftp://127.0.0.1/x", "cannot post to"},
      {"not a url", "cannot post to"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    ErrorOrSuccess posted = postProtobuf(c.url, "body", 3000ms);
    if (!c.errorPart) {
      EXPECT_TRUE(posted) << posted.getError();
      continue;
    }
    ASSERT_FALSE(posted);
    EXPECT_NE(llvm::StringRef(posted.getError()).find(c.errorPart),
              llvm::StringRef::npos)
        << posted.getError();
    (void)posted.takeError();
  }
  // Exactly one request, so none of the failing cases reached the working receiver.
  ASSERT_EQ(fine.requests().size(), 1u);
  EXPECT_EQ(fine.requests()[0].body, "body");
}

TEST(OTLPEncodingTest, ShutDownExporterFailsWithoutConnecting) {
  Q::Testing::ScopedEnvironment env;
  env.set("NO_PROXY", "*");
  Q::Testing::LoopbackHTTPServer server;
  ASSERT_TRUE(server.ok());
  OtlpHttpLogRecordExporter exporter({server.url() + "/v1/logs", 3000ms});
  std::unique_ptr<LogRecord> batch[] = {sampleRecord()};
  // The first export proves that the receiver works, so the failure after Shutdown can be put down
  // to the shutdown. The batch is used again afterwards.
  EXPECT_EQ(exporter.Export(batch), ExportResult::Success);
  EXPECT_TRUE(exporter.Shutdown(0us));
  EXPECT_EQ(exporter.Export(batch), ExportResult::Failure);
  EXPECT_EQ(server.connectionCount(), 1);
}

TEST(OTLPEncodingTest, ShutdownCutsShortARequestUnderWay) {
  Q::Testing::ScopedEnvironment env;
  env.set("NO_PROXY", "*");
  // A receiver that takes the connection and never answers.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port is left at zero, which lets the system choose a free one; getsockname below reads it
  // back for the address of the exporter.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(
      ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)),
      0);
  // Nothing here calls accept. The system completes the connection from the listen queue, so the
  // client can send its request and then waits for an answer that does not come.
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(
      ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length),
      0);
  std::string url =
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
      "/v1/logs";

  OtlpHttpLogRecordExporter exporter({url, 3000ms});
  auto start = std::chrono::steady_clock::now();
  // Export blocks the main thread, so Shutdown has to come from a second one. The 200 ms give the
  // request time to get under way.
  std::thread shutter([&] {
    std::this_thread::sleep_for(200ms);
    exporter.Shutdown(0us);
  });
  std::unique_ptr<LogRecord> batch[] = {sampleRecord()};
  EXPECT_EQ(exporter.Export(batch), ExportResult::Failure);
  auto took = std::chrono::steady_clock::now() - start;
  // The thread refers to exporter by reference, so it must have finished before the exporter is
  // destroyed. Destroying a thread that was not joined would end the program.
  shutter.join();
  ::close(listener);
  // At least 200 ms shows that Export was really waiting and did not fail at once. Less than 2500
  // ms shows that the shutdown ended it, not the exporter's own 3000 ms limit.
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 2500ms);
}

} // namespace
