//===- CrashHandlerTest.cpp - Arguments, mappings and uploads -------------===//

#include "Support/CrashReporting/CrashHandler.h"

#include "CrashTestSupport.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/StringRef.h"

#include "gtest/gtest.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::Crashpad;
using namespace Q::Testing;
namespace fs = std::filesystem;

namespace {

// Checks what the handler does with its input: reading its command line, placing crash addresses
// in mapped files, and uploading stored reports. The first two tests feed literal text to parsing
// functions; the upload tests share a fixture that opens a database in a temporary folder and
// fills it with reports. Uploads go to a loopback listener or to a callback that counts its calls,
// which tells an upload not tried from one that failed. The current time is passed in as a number,
// so the tests step over the upload interval without waiting.
TEST(CrashHandlerArgumentsTest, Table) {
  struct Case {
    std::vector<llvm::StringRef> arguments;
    llvm::StringRef error; // empty: accepted
  };
  // Except for the last, each refused row spoils one argument of an otherwise complete set, so the
  // message can only come from that argument. The last row also lacks the required arguments and
  // shows that an unknown argument is reported first.
  const Case cases[] = {
      {{"--database=/d", "--metrics-dir=/m", "--initial-client-fd=3"}, ""},
      {{"--database=/d", "--metrics-dir=/m", "--url=https://x/p",
        "--annotation=a=b=c", "--annotation=e=", "--initial-client-fd=7"},
       ""},
      {{"--metrics-dir=/m", "--initial-client-fd=3"},
       "'--database', '--metrics-dir' and '--initial-client-fd' are required"},
      {{"--database=/d", "--metrics-dir=/m", "--initial-client-fd=3",
        "--no-rate-limit"},
       "unknown argument '--no-rate-limit'"},
      {{"--database=/d", "--metrics-dir=/m", "--initial-client-fd=3",
        "--restartable=1"},
       "unknown argument '--restartable'"},
      {{"--database=/d", "--database=/e", "--metrics-dir=/m",
        "--initial-client-fd=3"},
       "'--database' is given twice"},
      {{"--database=", "--metrics-dir=/m", "--initial-client-fd=3"},
       "'--database' names no folder"},
      {{"--database=/d", "--metrics-dir=/m", "--url=ftp://x",
        "--initial-client-fd=3"},
       "'--url' is not an HTTP or HTTPS address: 'ftp://x'"},
      {{"--database=/d", "--metrics-dir=/m", "--annotation=novalue",
        "--initial-client-fd=3"},
       "'--annotation' needs the form name=value: 'novalue'"},
      {{"--database=/d", "--metrics-dir=/m", "--annotation==x",
        "--initial-client-fd=3"},
       "'--annotation' needs the form name=value: '=x'"},
      {{"--database=/d", "--metrics-dir=/m", "--initial-client-fd=-1"},
       "'--initial-client-fd' is not a descriptor number: '-1'"},
      {{"--database=/d", "--metrics-dir=/m", "--initial-client-fd=3x"},
       "'--initial-client-fd' is not a descriptor number: '3x'"},
      {{"positional"}, "unknown argument 'positional'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(llvm::join(c.arguments, " "));
    ErrorOr<HandlerOptions> options = parseHandlerArguments(c.arguments);
    // An empty text is a prefix of every message, so it has to select the success branch instead
    // of being compared.
    if (!c.error.empty()) {
      ASSERT_FALSE(options);
      EXPECT_TRUE(llvm::StringRef(options.getError()).starts_with(c.error))
          << options.getError();
      continue;
    }
    ASSERT_TRUE(options) << options.getError();
    // These two checks run for every accepted row, so a new accepted row must use the same
    // folders.
    EXPECT_EQ(options->database, "/d");
    EXPECT_EQ(options->metricsFolder, "/m");
  }
  // Picked by index: a row inserted before this one would move the checks below to other
  // arguments.
  ErrorOr<HandlerOptions> full = parseHandlerArguments(cases[1].arguments);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->url, "https://x/p");
  EXPECT_EQ(full->clientDescriptor, 7);
  // The first '=' splits name from value: "a=b=c" gives "a" and "b=c", and "e=" gives "e" with an
  // empty value.
  EXPECT_EQ(full->annotations,
            (std::map<std::string, std::string>{{"a", "b=c"}, {"e", ""}}));
}

TEST(CrashHandlerMappingsTest, FramesLandInTheirFiles) {
  // Of the eight lines, three give a file. The mapping without a path and "[stack]" are dropped,
  // and so are the line without a range, the start that is not hexadecimal and the end below its
  // start.
  llvm::StringRef maps =
      "55d0c3a00000-55d0c3a1a000 r--p 00000000 08:01 1234 /usr/bin/kelvo\n"
      "55d0c3a1a000-55d0c3b00000 r-xp 0001a000 08:01 1234 /usr/bin/kelvo\n"
      "7f0011000000-7f0011200000 rw-p 00000000 00:00 0 \n"
      "7f0011200000-7f0011300000 r-xp 00010000 08:01 99   /lib/libc.so.6\n"
      "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0    [stack]\n"
      "garbage line\n"
      "zz-10 r-xp 0 0 0 /bad/start\n"
      "20-10 r-xp 0 0 0 /bad/order\n";
  std::vector<MappedFile> files = parseProcessMaps(maps);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[1].path, "/usr/bin/kelvo");
  EXPECT_EQ(files[1].start, 0x55d0c3a1a000u);
  EXPECT_EQ(files[1].fileOffset, 0x1a000u);
  EXPECT_EQ(files[2].path, "/lib/libc.so.6");

  CrashMessage message;
  message.signal = SIGILL;
  message.pid = message.tid = 5;
  message.frameCount = 3;
  // Offset in file = address - mapping start + mapping offset. Here 0x55d0c3a1b2c4 -
  // 0x55d0c3a1a000 = 0x12c4, plus 0x1a000 gives 0x1b2c4; the next frame gives 0x10 + 0x10000 =
  // 0x10010.
  message.frames[0] = 0x55d0c3a1b2c4;
  message.frames[1] = 0x7f0011200010;
  message.frames[2] = 0x7f0011000010; // anonymous memory
  CrashReport report = makeCrashReport(message, {{"program", "kelvo"}}, files,
                                       std::string(32, 'a'));
  // A frame outside any file keeps its place and address, with an empty path and offset 0.
  std::vector<StackFrame> expected = {
      {0x55d0c3a1b2c4, "/usr/bin/kelvo", 0x1b2c4},
      {0x7f0011200010, "/lib/libc.so.6", 0x10010},
      {0x7f0011000010, "", 0},
  };
  EXPECT_EQ(report.stack, expected);
  EXPECT_EQ(report.annotations.at("program"), "kelvo");
}

class UploadTest : public ::testing::Test {
protected:
  // ASSERT_TRUE needs a function returning void, which a constructor is not. A fatal failure here
  // also keeps the test body from running, so the tests can use the database unchecked.
  void SetUp() override {
    ErrorOr<CrashDatabase> opened = CrashDatabase::open(dir.at("db"));
    ASSERT_TRUE(opened) << opened.getError();
    database.emplace(opened.takeValue());
  }

  // The digit fills the whole id, so a test that stores several reports gives each its own digit.
  fs::path store(char digit) {
    CrashReport report;
    report.id = std::string(32, digit);
    report.pid = report.tid = 1;
    report.signal = SIGSEGV;
    ErrorOr<fs::path> stored = database->storeReport(report);
    EXPECT_TRUE(stored) << stored.getError();
    return stored ? *stored : fs::path();
  }

  // Sets the last attempt to 0, so an upload is due at once. The temporary stream closes at the
  // end of the statement, before the settings are read again.
  void enableUploads() {
    std::ofstream(database->getSettingsPath())
        << printSettings(Settings{true, 0});
  }

  ScopedTempDir dir{"crash-upload"};
  std::optional<CrashDatabase> database;
  const int64_t now = 1765000000;
};

TEST_F(UploadTest, PostsTheReportAsJSON) {
  LoopbackListener listener;
  ErrorOrSuccess sent = uploadReport(listener.url() + "/kelvo", "{\"a\": 1}");
  ASSERT_TRUE(sent) << sent.getError();
  std::vector<LoopbackListener::Request> requests = listener.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "POST /kelvo HTTP/1.1");
  EXPECT_TRUE(llvm::StringRef(requests[0].headers)
                  .contains("Content-Type: application/json"));
  EXPECT_EQ(requests[0].body, "{\"a\": 1}");
}

TEST_F(UploadTest, FailuresAreErrors) {
  LoopbackListener refusing(503);
  ErrorOrSuccess refused = uploadReport(refusing.url() + "/kelvo", "{}");
  ASSERT_FALSE(refused);
  EXPECT_STREQ(refused.getError(), "the server answered with status 503");
  // Only HTTP and HTTPS are ever spoken.
  EXPECT_FALSE(uploadReport("file:///etc/passwd", "{}"));
  EXPECT_FALSE(uploadReport("gopher://127.0.0.1/", "{}"));
}

TEST_F(UploadTest, OnlyWhenEnabledAndAtMostOnceAnHour) {
  LoopbackListener listener;
  // Stored before the first call, so the zeros below come from the settings and the address, not
  // from an empty queue.
  fs::path first = store('1');
  unsigned calls = 0;
  auto upload = [&](llvm::StringRef url, llvm::StringRef body) {
    ++calls;
    return uploadReport(url, body);
  };

  // Off by default, and never without an address.
  EXPECT_EQ(uploadPendingReports(*database, listener.url(), now, upload), 0u);
  enableUploads();
  EXPECT_EQ(uploadPendingReports(*database, "", now, upload), 0u);
  // Neither call may use up the interval either, or the upload below at the same time would be
  // held back.
  EXPECT_EQ(calls, 0u);

  fs::path second = store('2');
  EXPECT_EQ(uploadPendingReports(*database, listener.url(), now, upload), 1u);
  EXPECT_EQ(uploadPendingReports(*database, listener.url(), now + 60, upload),
            0u);
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(database->getPendingReports().size(), 1u);
  // Exactly one interval after the last upload is already late enough.
  EXPECT_EQ(uploadPendingReports(*database, listener.url(),
                                 now + kUploadInterval.count(), upload),
            1u);
  EXPECT_TRUE(database->getPendingReports().empty());
  EXPECT_EQ(listener.requests().size(), 2u);
}

TEST_F(UploadTest, FailedOrDamagedReportsStayPending) {
  enableUploads();
  LoopbackListener refusing(500);
  fs::path report = store('3');
  EXPECT_EQ(uploadPendingReports(*database, refusing.url(), now, uploadReport),
            0u);
  // The same file must still be there, neither moved nor renamed.
  EXPECT_EQ(database->getPendingReports(), std::vector<fs::path>{report});

  // A damaged report is not sent and does not use up the hour.
  std::ofstream(report) << "{\"format\": ";
  unsigned calls = 0;
  // Claims success, so a call made by mistake would show in the returned count as well as in the
  // counter.
  auto count = [&](llvm::StringRef, llvm::StringRef) -> ErrorOrSuccess {
    ++calls;
    return SuccessType();
  };
  EXPECT_EQ(uploadPendingReports(*database, "http://127.0.0.1:9/",
                                 now + kUploadInterval.count(), count),
            0u);
  EXPECT_EQ(calls, 0u);
  // Still the time of the refused upload: a failed attempt counts, a damaged report does not.
  EXPECT_EQ(database->readSettings()->lastUploadAttempt, now);

  // Nor is one larger than any report the handler writes, though its text
  // would parse: it is not read, and stays.
  fs::path grown = store('4');
  // The padding alone is 16 MiB plus one byte, and trailing spaces leave JSON valid, so only the
  // size can rule this report out.
  std::ofstream(grown, std::ios::app) << std::string((16 << 20) + 1, ' ');
  // Two intervals on, the limit cannot be the reason for the zero. The damaged report is still
  // pending, so both are passed over.
  EXPECT_EQ(uploadPendingReports(*database, "http://127.0.0.1:9/",
                                 now + 2 * kUploadInterval.count(), count),
            0u);
  EXPECT_EQ(calls, 0u);
  EXPECT_TRUE(fs::exists(grown));
}

} // namespace
