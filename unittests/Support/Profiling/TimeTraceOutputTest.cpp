//===- TimeTraceOutputTest.cpp --------------------------------------------===//

#include "Support/Profiling/TimeTraceProfiler.h"

#include "Config/Version.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/Threading.h"

#include "gtest/gtest.h"

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::ProfilingDetail;
using namespace std::chrono_literals;

namespace {

// The header takes up two lines, which matters where rows are counted by newlines. Tests skip it
// by its length or search for it to find where the table begins.
constexpr const char kTableHeader[] =
    "Thread   Start(us)  B/E     Dur(us)  Name/Detail\n"
    "------  ----------  ---  ----------  ------------------------------\n";

/// Each test runs in a folder of its own, which is also the working folder,
/// since some output names are relative.
class TimeTraceOutputTest : public testing::Test {
protected:
  void SetUp() override {
    // The file-system calls return an error code that converts to true on failure, hence
    // ASSERT_FALSE. The old folder has to be noted before the switch, because TearDown goes back
    // to it.
    ASSERT_FALSE(llvm::sys::fs::current_path(previousFolder));
    ASSERT_FALSE(llvm::sys::fs::set_current_path(folder.path()));
  }
  // Runs before the fixture's members are destroyed, so the process has left the temporary folder
  // by the time its owner goes away.
  void TearDown() override {
    EXPECT_FALSE(llvm::sys::fs::set_current_path(previousFolder));
  }

  std::string inFolder(llvm::StringRef name) const { return folder.at(name); }

  Testing::ScopedTempDir folder{"time-trace"};
  llvm::SmallString<128> previousFolder;
};

// An unreadable file gives an empty optional, which keeps it distinct from an empty file. The text
// is copied because the buffer is gone after the return.
std::optional<std::string> readFile(llvm::StringRef path) {
  auto buffer = llvm::MemoryBuffer::getFile(path);
  if (!buffer)
    return std::nullopt;
  return (*buffer)->getBuffer().str();
}

// On bad input this records a test failure and returns a JSON null, so the caller runs on into its
// own checks instead of having to handle an error. The error has to be taken out of the Expected,
// since LLVM aborts in checked builds when one is dropped unhandled.
llvm::json::Value parseJson(llvm::StringRef text) {
  llvm::Expected<llvm::json::Value> value = llvm::json::parse(text);
  if (!value) {
    ADD_FAILURE() << "invalid JSON: " << llvm::toString(value.takeError());
    return nullptr;
  }
  return std::move(*value);
}

/// The parsed trace file of base name `base`.
llvm::json::Value readTrace(llvm::StringRef base) {
  std::optional<std::string> text = readFile((base + ".time-trace").str());
  if (!text) {
    ADD_FAILURE() << "no trace file " << base.str() << ".time-trace";
    return nullptr;
  }
  return parseJson(*text);
}

// The result refers into the trace, which therefore has to outlive it. If the array is missing,
// the failure is recorded and a static empty array is returned, so loops over the events run zero
// times.
const llvm::json::Array &getTraceEvents(const llvm::json::Value &trace) {
  static const llvm::json::Array empty;
  const llvm::json::Object *object = trace.getAsObject();
  const llvm::json::Array *events =
      object ? object->getArray("traceEvents") : nullptr;
  EXPECT_NE(events, nullptr);
  return events ? *events : empty;
}

/// The events of one phase ("X", "C", "M").
std::vector<const llvm::json::Object *>
getEvents(const llvm::json::Value &trace, llvm::StringRef phase) {
  // Collects pointers into the trace in file order. They stay valid as long as the trace does,
  // even after this vector is gone.
  std::vector<const llvm::json::Object *> events;
  for (const llvm::json::Value &event : getTraceEvents(trace)) {
    const llvm::json::Object *object = event.getAsObject();
    EXPECT_NE(object, nullptr);
    if (object && object->getString("ph") == phase)
      events.push_back(object);
  }
  return events;
}

std::string getName(const llvm::json::Object &event) {
  return event.getString("name").value_or("<none>").str();
}

/// `thread`'s section with chosen times; no `end` leaves it unfinished.
ProfilerEventId addSection(TimeTraceThreadProfiler &thread,
                           ProfilerEventId parentId, TimePointType start,
                           std::optional<TimePointType> end, const char *name,
                           const char *detail = "") {
  // Writes the events straight into the thread's lists, which gives exact times that the real
  // begin and end calls could not. The id links the end event to its beginning, and a parent id of
  // 0 means no parent.
  ProfilerEventId id = thread.nextId++;
  thread.beginEvents.emplace_back(thread.nextSeqNum++, id, parentId, start,
                                  Label::getLiteral(name),
                                  Label::getLiteral(detail));
  // Without an end event the section looks like one that was still running when the profile was
  // written.
  if (end)
    thread.endEvents.emplace_back(thread.nextSeqNum++, id, *end);
  return id;
}

// Pads on the left, so 42 at width 6 becomes four blanks and "42". A longer number is left whole;
// the comparison also keeps the unsigned subtraction from wrapping.
std::string rightAligned(uint64_t number, size_t width) {
  std::string text = std::to_string(number);
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

//===----------------------------------------------------------------------===//

TEST_F(TimeTraceOutputTest, WritesChromeTraceAndTableUnderGivenName) {
  std::string base = inFolder("run");
  // Taken just before and just after the profiler is built, the two wall-clock readings enclose
  // the start time it records, which is compared with them further down.
  int64_t before = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // A granularity of 0 keeps sections of any length, however short this test runs. Of the program
  // path, only the last part, "kelvo", is expected in the trace.
  TimeTraceProfiler profiler(0, "/usr/bin/kelvo", base, Trace::kFullyEnabled);
  int64_t after = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  ProfilerEventId outer =
      timeTraceProfilerBeginDetail(InternableString("outer"), "file.zarn", 0);
  ProfilerEventId inner =
      timeTraceProfilerBegin(InternableString("inner"), outer);
  timeTraceProfilerEnd(inner);
  timeTraceProfilerEnd(outer);
  TimeTraceThreadProfiler *thread = ThreadProfilerContext::get();
  thread->sample(Label::getLiteral("pressure"), 3);
  thread->debug("checkpoint");
  profiler.addInputShape("2x3");

  testing::internal::CaptureStderr();
  // The argument is a fallback name. It has no effect here because the profiler was given a file
  // name.
  ErrorOrSuccess result = profiler.write("ignored");
  std::string messages = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(result.isError()) << result.getError();
  // The six entries are two beginnings, two ends, one sample and one debug note. Both messages
  // name that number, although the JSON holds only five events.
  EXPECT_EQ(messages, "PROFILE: INFO: Preparing entries\n"
                      "PROFILE: INFO: Writing 6 entries to JSON " +
                          base +
                          ".time-trace\n"
                          "PROFILE: INFO: Writing 6 entries to text " +
                          base + ".time-events.txt\n");

  // One compact object whose members come in a fixed order.
  std::string text = readFile(base + ".time-trace").value_or("");
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_TRUE(llvm::StringRef(text).starts_with("{\"traceEvents\":["));
  // A missing member gives npos, the largest value. The two comparisons and the final check
  // against npos together prove that all three members are there, and in this order.
  size_t beginning = text.find("\"beginningOfTime\":");
  size_t tensorInfo = text.find("\"tensorInfo\":");
  size_t versionInfo = text.find("\"versionInfo\":");
  EXPECT_LT(beginning, tensorInfo);
  EXPECT_LT(tensorInfo, versionInfo);
  EXPECT_NE(versionInfo, std::string::npos);
  int64_t pid = llvm::sys::Process::getProcessId();
  std::string tid = std::to_string(thread->tid);
  // Searched in the raw text because the order of members inside an event is lost once it is
  // parsed.
  EXPECT_NE(text.find("{\"pid\":" + std::to_string(pid) + ",\"tid\":" + tid +
                      ",\"ph\":\"X\",\"ts\":"),
            std::string::npos);
  // The process entry carries the process id in its thread field as well.
  EXPECT_NE(text.find("{\"cat\":\"\",\"pid\":" + std::to_string(pid) +
                      ",\"tid\":" + std::to_string(pid) +
                      ",\"ts\":0,\"ph\":\"M\",\"name\":\"process_name\","
                      "\"args\":{\"name\":\"kelvo\"}}"),
            std::string::npos);

  llvm::json::Value trace = parseJson(text);
  const llvm::json::Object &root = *trace.getAsObject();
  // Two sections, one sample, and two metadata events for the process and the thread. The debug
  // note appears only in the table.
  EXPECT_EQ(getTraceEvents(trace).size(), 5u);

  std::vector<const llvm::json::Object *> sections = getEvents(trace, "X");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(getName(*sections[0]), "outer");
  // A nested section is named by its path, with the parent's name first.
  EXPECT_EQ(getName(*sections[1]), "outer/inner");
  const llvm::json::Object *args = sections[0]->getObject("args");
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->getString("detail"), "file.zarn");
  // The inner section has no detail of its own; it inherits its parent's.
  ASSERT_NE(sections[1]->getObject("args"), nullptr);
  EXPECT_EQ(sections[1]->getObject("args")->getString("detail"), "file.zarn");
  double outerTs = *sections[0]->getNumber("ts");
  double outerDur = *sections[0]->getNumber("dur");
  double innerTs = *sections[1]->getNumber("ts");
  double innerDur = *sections[1]->getNumber("dur");
  EXPECT_GE(outerTs, 0.0);
  EXPECT_GE(innerDur, 0.0);
  EXPECT_LE(outerTs, innerTs);
  // Start and duration are separate decimal numbers in microseconds, so their sum may be slightly
  // off. The slack of 1e-3 is one nanosecond.
  EXPECT_LE(innerTs + innerDur, outerTs + outerDur + 1e-3);
  for (const llvm::json::Object *section : sections) {
    EXPECT_EQ(section->getInteger("pid"), pid);
    EXPECT_EQ(section->getInteger("tid"), int64_t(thread->tid));
  }

  std::vector<const llvm::json::Object *> samples = getEvents(trace, "C");
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(getName(*samples[0]), "pressure");
  // A sample marks a point in time. Its number is kept under "args", not in the duration.
  EXPECT_EQ(samples[0]->getNumber("dur"), 0.0);
  ASSERT_NE(samples[0]->getObject("args"), nullptr);
  EXPECT_EQ(samples[0]->getObject("args")->getInteger("value"), 3);

  std::vector<const llvm::json::Object *> metadata = getEvents(trace, "M");
  ASSERT_EQ(metadata.size(), 2u);
  EXPECT_EQ(getName(*metadata[1]), "thread_name");
  EXPECT_EQ(metadata[1]->getInteger("tid"), int64_t(thread->tid));
  EXPECT_EQ(metadata[1]->getObject("args")->getString("name"),
            thread->threadName);

  std::optional<int64_t> beginningOfTime = root.getInteger("beginningOfTime");
  ASSERT_TRUE(beginningOfTime);
  EXPECT_GE(*beginningOfTime, before);
  EXPECT_LE(*beginningOfTime, after);
  const llvm::json::Array *shapes =
      root.getObject("tensorInfo")->getArray("inputShapes");
  ASSERT_NE(shapes, nullptr);
  ASSERT_EQ(shapes->size(), 1u);
  EXPECT_EQ((*shapes)[0].getAsString(), "2x3");
  const llvm::json::Object *version = root.getObject("versionInfo");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->getString("vantrel-git-sha"),
            getVantrelVersion().revision);
  EXPECT_EQ(version->getString("vantrel-build-type"),
            getVantrelVersion().buildType);
  EXPECT_EQ(version->getString("vantrel-profiling-level"), "00");

  std::string table = readFile(base + ".time-events.txt").value_or("");
  ASSERT_TRUE(llvm::StringRef(table).starts_with(kTableHeader));
  llvm::SmallVector<llvm::StringRef> lines;
  // Without KeepEmpty, the newline at the end of the last row does not produce an extra empty
  // line.
  llvm::StringRef(table)
      .drop_front(strlen(kTableHeader))
      .split(lines, '\n', -1, /*KeepEmpty=*/false);
  ASSERT_EQ(lines.size(), 6u);
  // A multiset compares how often each tag occurs without fixing the order of the four section
  // rows.
  std::multiset<std::string> tags;
  for (llvm::StringRef line : lines)
    tags.insert(line.substr(20, 5).str());
  EXPECT_EQ(tags, (std::multiset<std::string>{"BEG  ", "BEG  ", "END  ",
                                              "END  ", "SAM  ", "DBG  "}));
  // The sample's value follows its name without a separator.
  EXPECT_TRUE(lines[4].ends_with("SAM           0  pressure3"));
  EXPECT_TRUE(lines[5].ends_with("DBG           0  checkpoint"));
}

TEST_F(TimeTraceOutputTest, TableListsEveryEntryAndTraceFiltersSections) {
  struct Case {
    // Shortest duration in microseconds that still gets into the trace. The table is expected to
    // be the same for both values.
    uint32_t granularity;
    std::vector<std::string> sections;
  } cases[] = {
      {0, {"outer", "outer/inner"}},
      // The inner section lasts 999.9 microseconds.
      {1000, {"outer"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.granularity);
    std::string base = inFolder("granularity" + std::to_string(c.granularity));
    TimeTraceProfiler profiler(c.granularity, "p", base, Trace::kFullyEnabled);
    // Times are built from the profiler's own start, so the offsets below appear unchanged in the
    // Start column and in "ts".
    TimePointType t0 = profiler.getContext().startTime;
    TimeTraceThreadProfiler &thread = *ThreadProfilerContext::get();
    ProfilerEventId outer =
        addSection(thread, 0, t0 + 1500us, t0 + 4000us, "outer", "d");
    // Ends at 2999.9 microseconds. The table cuts fractions off, so it shows an end at 2999 and a
    // duration of 999.
    addSection(thread, outer, t0 + 2000us, t0 + 2999900ns, "inner");
    // Stored directly, like the sections, to give the sample an exact time.
    thread.sampleEvents.emplace_back(thread.nextSeqNum++, t0 + 5000us,
                                     uint64_t(3),
                                     Label::getLiteral("pressure"));
    thread.debugEvents.emplace_back(thread.nextSeqNum++, t0 + 6000us, "note");
    // Has no end, so the table shows it with thread 0 and duration 0, and the trace leaves it out.
    addSection(thread, 0, t0 + 7000us, std::nullopt, "open");
    // The wall clock was set back while this section ran.
    addSection(thread, 0, t0 + 8000us, t0 + 7500us, "back");

    ErrorOrSuccess result = profiler.write("");
    ASSERT_FALSE(result.isError()) << result.getError();

    // The thread column is 6 wide and its number varies between runs, so it is formatted here and
    // not written into the expected text.
    std::string tid = rightAligned(thread.tid, 6);
    // clang-format off
    EXPECT_EQ(readFile(base + ".time-events.txt"),
              std::string(kTableHeader) +
              tid + "        1500  BEG        2500  outer/d\n" +
              tid + "        2000  BEG         999  outer/inner/d\n" +
              tid + "        2999  END         999  outer/inner/d\n" +
              tid + "        4000  END        2500  outer/d\n" +
              tid + "        5000  SAM           0  pressure3\n" +
              tid + "        6000  DBG           0  note\n" +
              "     0        7000  BEG           0  open\n" +
              tid + "        7500  END        -500  back\n" +
              tid + "        8000  BEG        -500  back\n");
    // clang-format on

    llvm::json::Value trace = readTrace(base);
    std::vector<std::string> names;
    for (const llvm::json::Object *section : getEvents(trace, "X")) {
      names.push_back(getName(*section));
      EXPECT_GE(*section->getNumber("dur"), 0.0);
    }
    // "open" and "back" are missing at both granularities: the first has no end, and the second
    // would have a duration of -500.
    EXPECT_EQ(names, c.sections);
    // The vector is a temporary, but the pointer taken from it leads into trace and stays valid.
    const llvm::json::Object *outerEvent = getEvents(trace, "X")[0];
    EXPECT_EQ(outerEvent->getNumber("ts"), 1500.0);
    EXPECT_EQ(outerEvent->getNumber("dur"), 2500.0);
    std::vector<const llvm::json::Object *> samples = getEvents(trace, "C");
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0]->getNumber("ts"), 5000.0);
  }
}

TEST_F(TimeTraceOutputTest, UnfinishedSectionGetsNoNegativeDuration) {
  std::string base = inFolder("unfinished");
  TimeTraceProfiler profiler(0, "p", base, Trace::kFullyEnabled);
  ProfilerEventId finished =
      timeTraceProfilerBegin(InternableString("done"), 0);
  // The returned id is dropped, so this section cannot be ended. Its parent ends normally, which
  // leaves an unfinished child under a finished section.
  timeTraceProfilerBegin(InternableString("never-ended"), finished);
  timeTraceProfilerEnd(finished);
  ASSERT_FALSE(profiler.write("").isError());

  llvm::json::Value trace = readTrace(base);
  for (const llvm::json::Value &event : getTraceEvents(trace)) {
    const llvm::json::Object &object = *event.getAsObject();
    EXPECT_NE(getName(object), "done/never-ended");
    // Some events may carry no duration, so it is checked only where it is present.
    if (std::optional<double> dur = object.getNumber("dur"))
      EXPECT_GE(*dur, 0.0) << getName(object);
  }
  // Only the finished parent remains in the trace.
  EXPECT_EQ(getEvents(trace, "X").size(), 1u);

  // The table still lists it, without a duration and without a thread.
  std::string table = readFile(base + ".time-events.txt").value_or("");
  EXPECT_NE(table.find("     0  "), std::string::npos);
  EXPECT_NE(table.find("  BEG           0  done/never-ended\n"),
            std::string::npos);
}

TEST_F(TimeTraceOutputTest, BaseNameComesFromProfilerThenFallback) {
  // The profiler's own name wins, and the fallback is used if that name is empty. A fallback of
  // "-" becomes "out", unlike a "-" given to the profiler itself, which the next test covers. If
  // both are empty, the files are named by their suffixes alone.
  struct Case {
    const char *filename;
    const char *fallback;
    const char *base;
  } cases[] = {
      {"given", "fallback", "given"},
      {"", "fallback", "fallback"},
      {"", "-", "out"},
      // Two hidden files in the working folder.
      {"", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.filename) + "|" + c.fallback);
    // Each row builds its own profiler, which is destroyed before the next one is made.
    TimeTraceProfiler profiler(0, "p", c.filename, Trace::kFullyEnabled);
    // The inner call runs first and its id goes straight to the end call, which records one very
    // short section. Granularity 0 keeps it.
    timeTraceProfilerEnd(timeTraceProfilerBegin(InternableString("s"), 0));
    ErrorOrSuccess result = profiler.write(c.fallback);
    ASSERT_FALSE(result.isError()) << result.getError();
    // After the write, the profiler reports the base name that was actually used.
    EXPECT_EQ(profiler.getProfileFilename(), c.base);

    std::string trace = std::string(c.base) + ".time-trace";
    std::string table = std::string(c.base) + ".time-events.txt";
    // The parsed trace is a temporary that lives until the end of this statement, so only the
    // count may be kept from it.
    EXPECT_EQ(getEvents(readTrace(c.base), "X").size(), 1u);
    EXPECT_TRUE(llvm::StringRef(readFile(table).value_or(""))
                    .starts_with(kTableHeader));
    std::error_code error;
    // Counts what lies in the folder, so an extra file under a wrong name is noticed as well as a
    // missing one.
    size_t files = 0;
    for (llvm::sys::fs::directory_iterator it(folder.path(), error), end;
         it != end && !error; it.increment(error))
      ++files;
    EXPECT_EQ(files, 2u);
    // The next row expects exactly two files again, so these have to go.
    llvm::sys::fs::remove(trace);
    llvm::sys::fs::remove(table);
  }
}

TEST_F(TimeTraceOutputTest, DashWritesTraceThenTableToStandardOutput) {
  TimeTraceProfiler profiler(0, "p", "-", Trace::kFullyEnabled);
  timeTraceProfilerEnd(timeTraceProfilerBegin(InternableString("s"), 0));
  testing::internal::CaptureStdout();
  ErrorOrSuccess result = profiler.write("fallback");
  std::string output = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(result.isError()) << result.getError();

  // The header's position divides the output: what comes before it has to be one complete JSON
  // document, and what follows is the table.
  size_t table = output.find(kTableHeader);
  ASSERT_NE(table, std::string::npos);
  llvm::json::Value trace =
      parseJson(llvm::StringRef(output).take_front(table));
  EXPECT_EQ(getEvents(trace, "X").size(), 1u);
  llvm::SmallVector<llvm::StringRef> lines;
  llvm::StringRef(output)
      .drop_front(table + strlen(kTableHeader))
      .split(lines, '\n', -1, /*KeepEmpty=*/false);
  // One section gives a BEG row and an END row.
  EXPECT_EQ(lines.size(), 2u);
  // Neither the dash nor the unused fallback may turn into a file name.
  EXPECT_FALSE(llvm::sys::fs::exists("-.time-trace"));
  EXPECT_FALSE(llvm::sys::fs::exists("fallback.time-trace"));
}

TEST_F(TimeTraceOutputTest, UnopenableFileIsReportedAndStopsTheWrite) {
  // A folder in the place of the table file makes the second output fail while the first still
  // succeeds.
  ASSERT_FALSE(llvm::sys::fs::create_directory("blocked.time-events.txt"));
  struct Case {
    const char *base;
    std::string error;
    // Tells the two failures apart. "missing/run" fails on the trace because its folder does not
    // exist and is not created, so the table is not attempted. "blocked" fails only after the
    // trace has been written.
    bool traceWritten;
  } cases[] = {
      {"missing/run",
       "could not open missing/run.time-trace(" +
           std::make_error_code(std::errc::no_such_file_or_directory)
               .message() +
           ")",
       false},
      {"blocked",
       "could not open blocked.time-events.txt(" +
           std::make_error_code(std::errc::is_a_directory).message() + ")",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.base);
    TimeTraceProfiler profiler(0, "p", c.base, Trace::kFullyEnabled);
    testing::internal::CaptureStderr();
    ErrorOrSuccess result = profiler.write("");
    std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(std::string(result.getError()), c.error);
    // The message about the text output is printed before that file is opened, so it shows whether
    // the write got as far as the second output.
    EXPECT_EQ(messages.find("to text") != std::string::npos, c.traceWritten);
    EXPECT_EQ(llvm::sys::fs::exists(std::string(c.base) + ".time-trace"),
              c.traceWritten);
  }
}

TEST_F(TimeTraceOutputTest, EmptyRunStillNamesProcessAndEveryThread) {
  std::string base = inFolder("empty");
  TimeTraceProfiler profiler(0, "tool", base, Trace::kFullyEnabled);
  uint64_t workerTid = 0;
  std::thread([&] {
    // Set before the thread asks for its profiler. The name has to be kept there, because the
    // thread has ended by the time the trace is written.
    llvm::set_thread_name("idle-worker");
    workerTid = ThreadProfilerContext::get()->tid;
  }).join();
  ASSERT_FALSE(profiler.write("").isError());

  llvm::json::Value trace = readTrace(base);
  const llvm::json::Array &events = getTraceEvents(trace);
  // One event names the process and two name the threads, the creating thread and the worker,
  // although neither recorded anything.
  ASSERT_EQ(events.size(), 3u);
  std::vector<const llvm::json::Object *> metadata = getEvents(trace, "M");
  ASSERT_EQ(metadata.size(), 3u);
  EXPECT_EQ(getName(*metadata[0]), "process_name");
  EXPECT_EQ(metadata[0]->getObject("args")->getString("name"), "tool");
  // The creating thread is listed ahead of the worker.
  EXPECT_EQ(metadata[1]->getInteger("tid"),
            int64_t(ThreadProfilerContext::get()->tid));
  EXPECT_EQ(getName(*metadata[2]), "thread_name");
  EXPECT_EQ(metadata[2]->getInteger("tid"), int64_t(workerTid));
  EXPECT_EQ(metadata[2]->getObject("args")->getString("name"), "idle-worker");
  // The table consists of its header alone.
  EXPECT_EQ(readFile(base + ".time-events.txt"), std::string(kTableHeader));
}

TEST_F(TimeTraceOutputTest, SectionsOfManyThreadsLandInOneTrace) {
  constexpr int kWorkers = 4;
  constexpr int kRounds = 50;
  std::string base = inFolder("threads");
  TimeTraceProfiler profiler(0, "p", base, Trace::kFullyEnabled);

  // Names are referred to, not copied: they outlive the run.
  std::vector<std::string> names;
  // The bound is inclusive: index 0 belongs to the main thread and 1 to kWorkers belong to the
  // workers, which makes five names.
  for (int t = 0; t <= kWorkers; ++t)
    names.push_back("t" + std::to_string(t));
  // Records kRounds pairs of an outer section and a task inside it. Each pair ends before the next
  // begins, so the outer sections of one thread do not overlap.
  auto record = [&](int t) {
    for (int i = 0; i != kRounds; ++i) {
      ProfilerEventId outer =
          timeTraceProfilerBegin(InternableString(names[t]), 0);
      ProfilerEventId inner = timeTraceProfilerBeginTask(
          InternableString("step"), outer, uint64_t(i));
      timeTraceProfilerEnd(inner);
      timeTraceProfilerEnd(outer);
    }
  };
  // Serves as a starting gate. Each worker counts itself in and waits for the others, so that
  // their recording overlaps instead of running one after another.
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  // t is captured by value because the loop goes on changing it while the workers run.
  for (int t = 1; t <= kWorkers; ++t)
    workers.emplace_back([&, t] {
      ++ready;
      while (ready.load() != kWorkers)
        std::this_thread::yield();
      record(t);
    });
  // The main thread records at the same time as the workers.
  record(0);
  // All workers have to be finished before the write, which reads what they recorded.
  for (std::thread &worker : workers)
    worker.join();
  ASSERT_FALSE(profiler.write("").isError());

  llvm::json::Value trace = readTrace(base);
  std::set<int64_t> threadTids;
  for (const llvm::json::Object *metadata : getEvents(trace, "M"))
    if (getName(*metadata) == "thread_name")
      threadTids.insert(*metadata->getInteger("tid"));
  // A set removes duplicates, so this size also proves that the five threads have different ids.
  EXPECT_EQ(threadTids.size(), size_t(kWorkers + 1));

  struct Interval {
    double start, end;
  };
  std::map<int64_t, std::string> threadOfTid;
  std::map<int64_t, std::vector<Interval>> outers;
  std::map<int64_t, std::vector<Interval>> inners;
  for (const llvm::json::Object *section : getEvents(trace, "X")) {
    int64_t tid = *section->getInteger("tid");
    // A section may only refer to a thread that the metadata names.
    EXPECT_TRUE(threadTids.count(tid));
    double start = *section->getNumber("ts");
    double dur = *section->getNumber("dur");
    EXPECT_GE(dur, 0.0);
    llvm::StringRef name = *section->getString("name");
    // "t1" leaves rest empty and counts as an outer section; "t1/step" has "step" as rest and
    // counts as an inner one.
    auto [owner, rest] = name.split('/');
    // A thread's sections carry its own name and nothing else.
    auto [it, inserted] = threadOfTid.try_emplace(tid, owner.str());
    EXPECT_EQ(it->second, owner.str());
    (rest.empty() ? outers : inners)[tid].push_back({start, start + dur});
  }
  ASSERT_EQ(threadOfTid.size(), size_t(kWorkers + 1));
  for (auto &[tid, threadInners] : inners) {
    SCOPED_TRACE(threadOfTid[tid]);
    std::vector<Interval> &threadOuters = outers[tid];
    // Both lists need the full length before they are read by index below.
    ASSERT_EQ(threadOuters.size(), size_t(kRounds));
    ASSERT_EQ(threadInners.size(), size_t(kRounds));
    // Sorted by start, the i-th inner section lies in the i-th outer one.
    for (int i = 0; i != kRounds; ++i) {
      // Pairing by index works because the trace lists a thread's sections by start time and its
      // rounds follow one another.
      EXPECT_LE(threadOuters[i].start, threadInners[i].start);
      EXPECT_LE(threadInners[i].end, threadOuters[i].end + 1e-3);
    }
  }

  std::string table = readFile(base + ".time-events.txt").value_or("");
  // Each round adds four rows, a beginning and an end for both sections. With the two header lines
  // that is 2 + 5 * 50 * 4 = 1002 newlines.
  EXPECT_EQ(llvm::count(table, '\n'), 2 + (kWorkers + 1) * kRounds * 4);
}

TEST_F(TimeTraceOutputTest, InvalidUtf8IsReplacedInTrace) {
  std::string base = inFolder("utf8");
  TimeTraceProfiler profiler(0, "/bin/pr\xfe", base, Trace::kFullyEnabled);
  // The name holds a byte that is not valid in UTF-8, and the detail ends in the first byte of a
  // two-byte sequence that is cut off.
  timeTraceProfilerEnd(
      timeTraceProfilerBeginDetail(InternableString("bad\xff"), "x\xc3", 0));
  ASSERT_FALSE(profiler.write("").isError());

  llvm::json::Value trace = readTrace(base);
  std::vector<const llvm::json::Object *> sections = getEvents(trace, "X");
  ASSERT_EQ(sections.size(), 1u);
  // Each bad byte becomes U+FFFD, whose UTF-8 form is EF BF BD, and the valid characters around it
  // stay. JSON text has to be valid UTF-8, so without the replacement the trace could not be
  // parsed.
  EXPECT_EQ(getName(*sections[0]), "bad\xEF\xBF\xBD");
  EXPECT_EQ(sections[0]->getObject("args")->getString("detail"),
            "x\xEF\xBF\xBD");
  // The process name, taken from the program path, needs the same treatment as names and details.
  EXPECT_EQ(getEvents(trace, "M")[0]->getObject("args")->getString("name"),
            "pr\xEF\xBF\xBD");
}

} // namespace
