//===- CrashDatabaseTest.cpp - Settings, reports and crash messages -------===//

#include "Support/CrashReporting/CrashDatabase.h"
#include "Support/CrashReporting/CrashMessage.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Q;
using namespace Q::Crashpad;
using Q::Testing::ScopedTempDir;
namespace fs = std::filesystem;

namespace {

// A file that can't be read counts as a test failure but does not stop the test: the caller gets
// an empty string and goes on, so its own comparison or parse then has to cope with no text.
std::string readFile(const fs::path &path) {
  auto buffer = llvm::MemoryBuffer::getFile(path.string());
  if (!buffer) {
    ADD_FAILURE() << path << ": " << buffer.getError().message();
    return {};
  }
  return (*buffer)->getBuffer().str();
}

// Counts the direct entries of whatever kind, without descending. A folder that can't be opened
// counts as zero, because the iterator built with an error code then equals the end iterator
// instead of throwing.
size_t countFiles(const fs::path &folder) {
  std::error_code ec;
  return std::distance(fs::directory_iterator(folder, ec),
                       fs::directory_iterator());
}

// The report tests share these values, and the damage table searches the printed text for them
// literally. Changing one here means changing the matching `from` text there, and the file names
// expected in the database test.
CrashReport
sampleReport(llvm::StringRef id = "0123456789abcdef0123456789abcdef") {
  CrashReport report;
  report.id = id.str();
  report.time = 1765000000;
  report.pid = 4242;
  report.tid = 4243;
  report.signal = SIGSEGV;
  report.code = 1;
  report.faultAddress = 0x10;
  // The note holds a line feed and double quotes, so a round trip succeeds only if the printer
  // escapes them and the parser undoes it.
  report.annotations = {{"program", "kelvo"},
                        {"version", "1.2.3"},
                        {"note", "line one\nline \"two\""}};
  // The second frame belongs to no known module. The damage table expects an empty "module" text
  // to be refused, so the round trip also shows that such a frame is printed in some other form.
  report.stack = {{0x55d0c3a1b2c4, "/usr/bin/kelvo", 0x1b2c4},
                  {0x7f0011223344, "", 0}};
  return report;
}

/// Replaces the first `from` in `text` by `to`; the case must find it.
std::string replaced(std::string text, llvm::StringRef from,
                     llvm::StringRef to) {
  // Only the first match is changed, which the tables rely on: "{" hits the brace that opens the
  // whole object. Without a match the text comes back undamaged and the test is marked as failed,
  // so an outdated pattern can't pass unnoticed.
  size_t at = text.find(from.str());
  EXPECT_NE(at, std::string::npos) << "no '" << from.str() << "' in " << text;
  if (at != std::string::npos)
    text.replace(at, from.size(), to.str());
  return text;
}

//===----------------------------------------------------------------------===//
// Settings
//===----------------------------------------------------------------------===//

TEST(CrashSettingsTest, RoundTrip) {
  // One value is the default and the other differs from it in both fields, so a parser that
  // ignored the text and returned defaults would fail on the second.
  for (Settings settings : {Settings{}, Settings{true, 1765000000}}) {
    ErrorOr<Settings> parsed = parseSettings(printSettings(settings));
    ASSERT_TRUE(parsed) << parsed.getError();
    EXPECT_EQ(*parsed, settings);
  }
}

// For a text of 100 characters the loop tries the prefixes of 0 to 98. The one of 99 lacks only
// the final line feed and is left out, since it is still a complete object.
TEST(CrashSettingsTest, EveryTruncationIsRejected) {
  std::string text = printSettings(Settings{true, 12345});
  // The trailing line feed may go; anything more breaks the object.
  for (size_t size = 0; size + 1 < text.size(); ++size) {
    ErrorOr<Settings> parsed =
        parseSettings(llvm::StringRef(text).take_front(size));
    EXPECT_FALSE(parsed) << "accepted " << size << " bytes";
  }
}

TEST(CrashSettingsTest, DamageTable) {
  std::string text = printSettings(Settings{false, 12345});
  struct Case {
    // `error` is a part of the expected message, not the whole of it, so the wording around it may
    // change.
    llvm::StringRef from, to, error;
  };
  // A key that was renamed gives the same message as one with a value of the wrong type. The last
  // two rows break the JSON syntax itself, so they get the general message and no field name.
  const Case cases[] = {
      {"\"vantrel-crash-settings\"", "\"vantrel-crash-report\"",
       "'format' is not 'vantrel-crash-settings'"},
      {"\"version\": 1", "\"version\": 2", "'version' is not 1"},
      {"\"version\": 1", "\"version\": \"1\"", "'version' is not 1"},
      {"\"uploads_enabled\": false", "\"uploads_enabled\": \"yes\"",
       "'uploads_enabled' is not true or false"},
      {"\"uploads_enabled\": false", "\"uploads\": true",
       "'uploads_enabled' is not true or false"},
      {"\"last_upload_attempt\": 12345", "\"last_upload_attempt\": -1",
       "'last_upload_attempt' is not an integer"},
      {"\"last_upload_attempt\": 12345", "\"last_upload_attempt\": 1.5",
       "'last_upload_attempt' is not an integer"},
      {"{", "[", "malformed crash database settings"},
      {"\"format\"", "\"format\" \"x\"", "malformed crash database settings"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.to.str());
    ErrorOr<Settings> parsed = parseSettings(replaced(text, c.from, c.to));
    // The assertion leaves the test at once, so the error is read only when there is one; rows
    // after a failing one are then not run.
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(llvm::StringRef(parsed.getError()).contains(c.error))
        << parsed.getError();
  }
}

//===----------------------------------------------------------------------===//
// Reports
//===----------------------------------------------------------------------===//

TEST(CrashReportFileTest, RoundTripKeepsEveryField) {
  CrashReport report = sampleReport();
  std::string text = printCrashReport(report);
  // The report has no field for the signal's name: the printer derives it from the number. The
  // damage table shows that the parser checks the two against each other.
  EXPECT_TRUE(llvm::StringRef(text).contains("\"signal_name\": \"SIGSEGV\""));
  ErrorOr<CrashReport> parsed = parseCrashReport(text);
  ASSERT_TRUE(parsed) << parsed.getError();
  EXPECT_EQ(*parsed, report);
}

TEST(CrashReportFileTest, TextsThatAreNotUTF8AreWrittenReadably) {
  CrashReport report = sampleReport();
  // The literal is split because a hex escape takes every hex digit that follows, and the "e" of
  // "elvo" would be read as part of it.
  report.annotations["program"] = "k\xff"
                                  "elvo";
  // This byte opens a two-byte UTF-8 sequence, but a slash follows. Only the stray byte may be
  // replaced; the slash has to survive.
  report.stack[0].module = "/usr/\xc3/kelvo";
  ErrorOr<CrashReport> parsed = parseCrashReport(printCrashReport(report));
  ASSERT_TRUE(parsed) << parsed.getError();
  // The replacement is one-way, so the parsed report differs from the one printed, and the test
  // compares single fields instead of whole reports.
  EXPECT_EQ(parsed->annotations["program"], "k\uFFFD"
                                            "elvo");
  EXPECT_EQ(parsed->stack[0].module, "/usr/\uFFFD/kelvo");
}

TEST(CrashReportFileTest, EveryTruncationIsRejected) {
  std::string text = printCrashReport(sampleReport());
  for (size_t size = 0; size + 1 < text.size(); ++size)
    EXPECT_FALSE(parseCrashReport(llvm::StringRef(text).take_front(size)))
        << "accepted " << size << " bytes";
}

TEST(CrashReportFileTest, DamageTable) {
  // Each row starts again from this intact text, so a row's error can come only from its own
  // change.
  std::string text = printCrashReport(sampleReport());
  struct Case {
    llvm::StringRef from, to, error;
  };
  // Several rows sit just past a limit: 4294967296 is 2^32, one more than 32 bits hold, and
  // 0x10000000000000000 is 2^64. Signal 65 is out of range, while 6 is a valid number that
  // contradicts the printed name SIGSEGV. The id must be lower-case hex because it becomes a file
  // name, so a path is refused. The last row moves the old object to key "x", which keeps the JSON
  // well formed and leaves only the type of "annotations" wrong.
  const Case cases[] = {
      {"\"vantrel-crash-report\"", "\"vantrel-crash-settings\"", "'format'"},
      {"\"version\": 1", "\"version\": 0", "'version' is not 1"},
      {"0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789abcdef",
       "'id'"},
      {"0123456789abcdef0123456789abcdef", "../../etc/passwd", "'id'"},
      {"\"time\": 1765000000", "\"time\": -5", "'time'"},
      {"\"pid\": 4242", "\"pid\": 0", "'pid'"},
      {"\"tid\": 4243", "\"tid\": \"4243\"", "'tid'"},
      {"\"signal\": 11", "\"signal\": 65", "'signal'"},
      {"\"signal\": 11", "\"signal\": 6", "'signal_name'"},
      {"\"code\": 1", "\"code\": 4294967296", "'code'"},
      {"\"fault_address\": \"0x10\"", "\"fault_address\": 16",
       "'fault_address'"},
      {"\"fault_address\": \"0x10\"", "\"fault_address\": \"0x\"",
       "'fault_address'"},
      {"\"fault_address\": \"0x10\"",
       "\"fault_address\": \"0x10000000000000000\"", "'fault_address'"},
      {"\"program\": \"kelvo\"", "\"program\": 7", "'annotations.program'"},
      {"\"address\": \"0x55d0c3a1b2c4\"", "\"address\": \"55d0c3a1b2c4\"",
       "'address'"},
      {"\"module\": \"/usr/bin/kelvo\"", "\"module\": \"\"", "'module'"},
      {"\"offset\": \"0x1b2c4\"", "\"offset\": \"zz\"", "'offset'"},
      {"\"stack\": [", "\"stack\": [7, ", "'stack'"},
      {"\"annotations\": {", "\"annotations\": [], \"x\": {", "'annotations'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.to.str());
    ErrorOr<CrashReport> parsed =
        parseCrashReport(replaced(text, c.from, c.to));
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(llvm::StringRef(parsed.getError()).contains(c.error))
        << parsed.getError();
  }
}

//===----------------------------------------------------------------------===//
// Crash messages
//===----------------------------------------------------------------------===//

CrashMessage sampleMessage() {
  CrashMessage message;
  message.signal = SIGBUS;
  message.code = 2;
  message.pid = 100;
  message.tid = 101;
  message.time = 1765000000;
  message.faultAddress = 0xdead0000;
  // The count decides how many entries of `frames` are encoded, so it must agree with the
  // assignments below.
  message.frameCount = 3;
  message.frames[0] = 0x401000;
  message.frames[1] = 0x402000;
  // This address needs more than 32 bits, so a codec that kept only the lower half would fail the
  // round trip.
  message.frames[2] = 0x7fff00001234;
  return message;
}

// Encodes into a buffer of the largest possible size and returns only the bytes written, so the
// size of the result is the true message length.
std::vector<uint8_t> encoded(const CrashMessage &message) {
  uint8_t buffer[kMaxCrashMessageSize];
  size_t size = encodeCrashMessage(message, buffer);
  return std::vector<uint8_t>(buffer, buffer + size);
}

TEST(CrashMessageTest, RoundTrip) {
  CrashMessage message = sampleMessage();
  std::vector<uint8_t> bytes = encoded(message);
  // The length varies with the stack: each frame adds 8 bytes, here 24 after the header.
  EXPECT_EQ(bytes.size(), kCrashMessageHeaderSize + 3 * 8);
  ErrorOr<CrashMessage> decoded = decodeCrashMessage(bytes);
  ASSERT_TRUE(decoded) << decoded.getError();
  EXPECT_EQ(decoded->signal, message.signal);
  EXPECT_EQ(decoded->code, message.code);
  EXPECT_EQ(decoded->pid, message.pid);
  EXPECT_EQ(decoded->tid, message.tid);
  EXPECT_EQ(decoded->time, message.time);
  EXPECT_EQ(decoded->faultAddress, message.faultAddress);
  // An assertion rather than an expectation, since the loop below reads three frames and would
  // compare meaningless entries if the count were wrong.
  ASSERT_EQ(decoded->frameCount, 3u);
  for (unsigned i = 0; i < 3; ++i)
    EXPECT_EQ(decoded->frames[i], message.frames[i]);
}

// Unlike the JSON texts, the binary form has no byte to spare, so the loop goes up to one byte
// short of the full message.
TEST(CrashMessageTest, EveryTruncationIsRejected) {
  std::vector<uint8_t> bytes = encoded(sampleMessage());
  for (size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(decodeCrashMessage(llvm::ArrayRef(bytes).take_front(size)))
        << "accepted " << size << " bytes";
  // A surplus byte is refused as well: the length must match the frame count exactly, not merely
  // reach it.
  bytes.push_back(0);
  EXPECT_FALSE(decodeCrashMessage(bytes));
}

TEST(CrashMessageTest, DamageTable) {
  // Field offsets of the wire format.
  struct Case {
    size_t offset;
    std::vector<uint8_t> bytes;
    llvm::StringRef error;
  };
  // Copies the value as it lies in memory, so on a little-endian host the lowest byte comes first:
  // 65 becomes 41 00 00 00 in hex.
  auto le32 = [](uint32_t value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
  };
  auto le64 = [](uint64_t value) {
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
  };
  // The sample carries three frames, so counts of 2 and 4 both contradict the length, one from
  // each side. A count of 65 is reported as over the limit, not as a length mismatch. The casts of
  // -7 and -1 give the 64-bit patterns that read back as negative numbers.
  const Case cases[] = {
      {0, {'X'}, "does not start with 'VCRM'"},
      {4, le32(2), "unsupported crash message version 2"},
      {8, le32(0), "signal 0 is not from 1 to 64"},
      {8, le32(65), "signal 65 is not from 1 to 64"},
      {16, le64(0), "process or thread id"},
      {24, le64(uint64_t(-7)), "process or thread id"},
      {32, le64(uint64_t(-1)), "the time is negative"},
      {48, le32(65), "65 frames are more than 64"},
      {48, le32(2), "do not match its 2 frames"},
      {48, le32(4), "do not match its 4 frames"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error.str());
    // Encoded afresh for each row, so damage does not add up; the overwrite keeps the length
    // unchanged.
    std::vector<uint8_t> bytes = encoded(sampleMessage());
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.offset);
    ErrorOr<CrashMessage> decoded = decodeCrashMessage(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(llvm::StringRef(decoded.getError()).contains(c.error))
        << decoded.getError();
  }
}

TEST(CrashMessageTest, AtMostTheLargestFrameCountIsWritten) {
  CrashMessage message = sampleMessage();
  // Far above the limit of 64. The encoder must cap both the frames it writes and the count in the
  // header, because the decoder would refuse a header that still said 1000.
  message.frameCount = 1000;
  std::vector<uint8_t> bytes = encoded(message);
  EXPECT_EQ(bytes.size(), kMaxCrashMessageSize);
  ErrorOr<CrashMessage> decoded = decodeCrashMessage(bytes);
  ASSERT_TRUE(decoded) << decoded.getError();
  EXPECT_EQ(decoded->frameCount, kMaxCrashFrames);
}

//===----------------------------------------------------------------------===//
// The database folder
//===----------------------------------------------------------------------===//

TEST(CrashDatabaseTest, OpenMakesFoldersAndLeavesUploadsOff) {
  ScopedTempDir dir("crashdb");
  // The test does not make this subfolder itself, so opening has to create the root as well as the
  // folders inside it.
  fs::path root = fs::path(dir.path().str()) / "crashdb";
  ErrorOr<CrashDatabase> database = CrashDatabase::open(root);
  ASSERT_TRUE(database) << database.getError();
  for (const char *folder : {"new", "pending", "completed"})
    EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
  ErrorOr<Settings> settings = database->readSettings();
  ASSERT_TRUE(settings) << settings.getError();
  EXPECT_FALSE(settings->uploadsEnabled);

  // The user's choice, and a damaged file, survive every later open.
  for (const std::string &text :
       {printSettings(Settings{true, 5}), std::string("{\"format\": ")}) {
    dir.write("crashdb/settings.json", text);
    // Opening succeeds even with the unfinished JSON in place, so it must neither insist on valid
    // settings nor replace them with defaults.
    ASSERT_TRUE(CrashDatabase::open(root));
    EXPECT_EQ(readFile(root / "settings.json"), text);
  }
}

TEST(CrashDatabaseTest, OpenReportsAFolderItCannotMake) {
  ScopedTempDir dir("crashdb");
  // A regular file stands where a parent folder is needed. Creation then fails whatever rights the
  // test runs with, which removing permissions would not ensure for root.
  std::string blocker = dir.write("file");
  ErrorOr<CrashDatabase> database =
      CrashDatabase::open(fs::path(blocker) / "db");
  ASSERT_FALSE(database);
  EXPECT_TRUE(llvm::StringRef(database.getError())
                  .starts_with("unable to create the folder"))
      << database.getError();
}

TEST(CrashDatabaseTest, ReportsMoveFromPendingToCompleted) {
  ScopedTempDir dir("crashdb");
  ErrorOr<CrashDatabase> database = CrashDatabase::open(dir.path().str());
  ASSERT_TRUE(database) << database.getError();
  ErrorOr<fs::path> stored = database->storeReport(sampleReport());
  ASSERT_TRUE(stored) << stored.getError();
  EXPECT_EQ(*stored, database->getPendingFolder() /
                         "0123456789abcdef0123456789abcdef.json");
  // The finished report is in the pending folder, and nothing of it may stay behind in the new
  // one.
  EXPECT_EQ(countFiles(database->getNewFolder()), 0u);
  ErrorOr<CrashReport> reread = parseCrashReport(readFile(*stored));
  ASSERT_TRUE(reread) << reread.getError();
  EXPECT_EQ(*reread, sampleReport());

  // Files that are not reports are not offered for upload.
  dir.write("pending/notes.txt", "x");
  // This file has the right ending, but neither an id as its name nor a report as its content, so
  // the ending alone must not be enough.
  dir.write("pending/short.json", "{}");
  EXPECT_EQ(database->getPendingReports(), std::vector<fs::path>{*stored});

  // The file keeps its name but changes folder, so the path in `stored` is no longer the report's
  // place after this call.
  ASSERT_TRUE(database->markCompleted(*stored));
  EXPECT_TRUE(database->getPendingReports().empty());
  EXPECT_TRUE(fs::exists(database->getCompletedFolder() /
                         "0123456789abcdef0123456789abcdef.json"));
}

TEST(CrashDatabaseTest, UploadAttemptsAreRateLimited) {
  ScopedTempDir dir("crashdb");
  ErrorOr<CrashDatabase> database = CrashDatabase::open(dir.path().str());
  ASSERT_TRUE(database) << database.getError();
  const int64_t now = 1765000000;
  const int64_t hour = kUploadInterval.count();

  // Uploads stay off until the user turns them on.
  ErrorOr<bool> claimed = database->claimUploadAttempt(now);
  ASSERT_TRUE(claimed) << claimed.getError();
  EXPECT_FALSE(*claimed);
  // A refused claim must not record its time, or it would delay the first upload after the user
  // turns uploads on.
  EXPECT_EQ(database->readSettings()->lastUploadAttempt, 0);

  // The file is changed behind the open database, which works only because the settings are read
  // again on each claim.
  dir.write("settings.json", printSettings(Settings{true, 0}));
  struct Step {
    int64_t time;
    bool claimed;
  };
  // The steps build on each other, as a granted claim stores its time. After `now`, one second
  // later and one short of the interval are refused, while exactly one interval later is granted.
  // The last step lies before the stored time and is granted too; otherwise a clock set back would
  // block uploads until it caught up.
  const Step steps[] = {
      {now, true},        {now + 1, false},        {now + hour - 1, false},
      {now + hour, true}, {now - 10 * hour, true}, // the clock went back
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.time - now);
    ErrorOr<bool> result = database->claimUploadAttempt(step.time);
    ASSERT_TRUE(result) << result.getError();
    EXPECT_EQ(*result, step.claimed);
  }
  // The stored time follows the clock backwards, so the next interval counts from the new time.
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*database->readSettings(), (Settings{true, now - 10 * hour}));

  // A damaged settings file counts as uploads off and is left alone.
  std::string damaged = "{\"format\": \"vantrel-crash-settings\"";
  dir.write("settings.json", damaged);
  // Going by the time alone this claim would be due, so the refusal can come only from the damaged
  // file.
  ErrorOr<bool> result = database->claimUploadAttempt(now + 100 * hour);
  ASSERT_TRUE(result) << result.getError();
  EXPECT_FALSE(*result);
  EXPECT_EQ(readFile(database->getSettingsPath()), damaged);
}

TEST(CrashDatabaseTest, SettingsThatAreNoFileCountAsDamaged) {
  ScopedTempDir dir("crashdb");
  ErrorOr<CrashDatabase> database =
      CrashDatabase::open(fs::path(dir.path().str()));
  ASSERT_TRUE(database) << database.getError();
  std::string settings = database->getSettingsPath().string();
  const struct {
    const char *name;
    // Both functions return 0 on success, so a plain function pointer, to which the captureless
    // lambdas convert, serves for either.
    int (*make)(const char *path);
    const char *reason;
  } cases[] = {
      // Reading waited for a writer.
      {"a pipe", [](const char *path) { return ::mkfifo(path, 0600); },
       "it is not a regular file"},
      // Reading went on until memory ran out.
      {"a link to a device",
       [](const char *path) { return ::symlink("/dev/zero", path); },
       "it is not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Neither a pipe nor a link can be made where something already exists. For a link, this
    // removes the link itself and leaves the device alone.
    fs::remove(settings);
    ASSERT_EQ(c.make(settings.c_str()), 0);
    // A read that opened the pipe in the blocking way would hang the test here instead of failing
    // it.
    ErrorOr<Settings> read = database->readSettings();
    ASSERT_FALSE(read);
    EXPECT_EQ(std::string(read.getError()),
              "unable to read '" + settings + "': " + c.reason);
    // Reading the settings reports the problem, but a claim turns it into a plain refusal, just as
    // for a file with damaged text.
    ErrorOr<bool> claimed = database->claimUploadAttempt(1);
    ASSERT_TRUE(claimed) << claimed.getError();
    EXPECT_FALSE(*claimed);
  }
}

} // namespace
