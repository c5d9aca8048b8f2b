//===- CrashReportingTest.cpp - Starting the handler, reporting crashes ---===//

#include "Support/CrashReporting/CrashReporting.h"

#include "Config/Version.h"
#include "Support/Config.h"
#include "Support/CrashReporting/CrashDatabase.h"
#include "Support/CrashReporting/CrashpadClient.h"

#include "CrashTestSupport.h"
#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/StringRef.h"

#include "gtest/gtest.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Testing;
namespace fs = std::filesystem;

namespace {

// Checks crash reporting from the side of the program that may crash: finding the handler,
// starting it, and what remains after a crash. Whatever starts a handler or crashes runs in a
// child process, since it would otherwise change or end the test program itself. The parent then
// judges the child by its wait status, its standard error and the report files in the database
// folder. Tests that crash or signal a child with a LoggingHandler wait for that handler to exit
// before they look at reports or requests.
constexpr llvm::StringLiteral kMachine =
    "rxNJufX5oaagQE3qNtzJSZvLJcmtwRK3zJqTyuQfMmI";
// Differs from the machine id, so passing the two in the wrong order would show in the
// annotations.
constexpr llvm::StringLiteral kSession =
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

// Points VANTREL_HOME into a temporary folder of the test's own, so the database is not the
// user's. Child processes inherit the variable, and so do the handlers they start.
class CrashReportingTest : public ::testing::Test {
protected:
  CrashReportingTest() { env.set("VANTREL_HOME", dir.at("home")); }

  // Must name the same folder as getCrashDatabasePath does for this home, or the tests would look
  // for reports in the wrong place.
  fs::path database() const { return fs::path(dir.at("home")) / "crashdb"; }

  // The error code keeps a missing folder from throwing: it gives an empty list, just like a
  // folder without reports. The order of the paths is unspecified.
  std::vector<fs::path> reportsIn(llvm::StringRef folder) const {
    std::vector<fs::path> reports;
    std::error_code ec;
    for (const auto &entry :
         fs::directory_iterator(database() / folder.str(), ec))
      reports.push_back(entry.path());
    return reports;
  }

  ScopedTempDir dir{"crash-reporting"};
  ScopedEnvironment env;
};

TEST_F(CrashReportingTest, DatabaseLivesInTheDataFolder) {
  EXPECT_EQ(getCrashDatabasePath("/data/vantrel"), "/data/vantrel/crashdb");
}

TEST_F(CrashReportingTest, HandlerLookup) {
  std::string program = dir.at("program");
  std::string beside = dir.write("program/vantrel-crashpad-handler");
  std::string plain = dir.at("plain");
  dir.write("plain/vantrel-crashpad-handler"); // not executable
  std::string onPath = dir.write("path/vantrel-crashpad-handler");
  chmod(beside.c_str(), 0700);
  // Executable too, so the rows below that expect an error would find this one if PATH were
  // searched.
  chmod(onPath.c_str(), 0700);
  // A handler on the executable search path is never taken.
  env.set("PATH", dir.at("path"));

  constexpr llvm::StringLiteral kMissing =
      "unable to locate crashpad handler executable";
  struct Case {
    // Unset and empty are separate cases, and both fall back to the program's folder.
    std::optional<std::string> configured;
    std::string programFolder;
    std::string result;
    bool isError;
  };
  // A configured absolute path wins over the handler beside the program and is returned as it
  // stands, without a file being set up there. A relative one is an error and does not fall back,
  // although a usable handler lies beside the program.
  const Case cases[] = {
      {"/opt/handler", program, "/opt/handler", false},
      {"bin/handler", program,
       "'crash_reporting.handler_path' is not an absolute path: "
       "'bin/handler'; give the handler's full path",
       true},
      {"", program, beside, false},
      {std::nullopt, program, beside, false},
      {std::nullopt, plain, kMissing.str(), true},
      {std::nullopt, dir.at("nowhere"), kMissing.str(), true},
      {std::nullopt, "", kMissing.str(), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.configured.value_or("<unset>") + " in " + c.programFolder);
    Config config;
    if (c.configured)
      config.setValue("crash_reporting.handler_path", *c.configured);
    ErrorOr<std::string> found =
        Detail::getCrashpadHandlerPath(&config, c.programFolder);
    // The result column holds a path or a message, so the kind has to match before the text is
    // compared.
    ASSERT_EQ(found.isError(), c.isError)
        << (found ? *found : std::string(found.getError()));
    EXPECT_EQ(found ? *found : std::string(found.getError()), c.result);
  }
  // No configuration at all behaves like an unset path.
  ErrorOr<std::string> withoutConfig =
      Detail::getCrashpadHandlerPath(nullptr, program);
  ASSERT_TRUE(withoutConfig);
  EXPECT_EQ(*withoutConfig, beside);
}

TEST_F(CrashReportingTest, MissingHandlerIsOneLineAndTheRunGoesOn) {
  ChildOutcome outcome = runCrashChild(dir, [] {
    Config config;
    initCrashpadForProgram("kelvo", kMachine, kSession, &config);
    // A failed expectation in the child would not reach the parent, so the child answers through
    // its exit code. Returning normally gives 0.
    if (Crashpad::isHandlerRunning())
      _exit(3);
  });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
  // Comparing the whole output also proves that nothing else is printed.
  EXPECT_EQ(outcome.standardError,
            "Failed to initialize Crashpad.  Crash reporting will not be "
            "available.  Cause: while locating crashpad handler: unable to "
            "locate crashpad handler executable\n");
}

TEST_F(CrashReportingTest, UncreatableDataFolderIsTheCause) {
  // A regular file stands where a parent folder is needed, so creating the home below it fails
  // whatever the user's permissions are.
  std::string blocker = dir.write("blocker");
  env.set("VANTREL_HOME", blocker + "/home");
  ChildOutcome outcome = runCrashChild(dir, [] {
    initCrashpadForProgram("kelvo", kMachine, kSession, nullptr);
  });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_TRUE(llvm::StringRef(outcome.standardError)
                  .starts_with("Failed to initialize Crashpad.  Crash "
                               "reporting will not be available.  Cause: " +
                               blocker + "/home could not be created: "))
      << outcome.standardError;
  // The system's own reason ends the message and may vary, so the text is checked only up to
  // there; the count still holds it to one line.
  EXPECT_EQ(llvm::count(outcome.standardError, '\n'), 1);
}

TEST_F(CrashReportingTest, HandlerThatDoesNotAnswerFailsTheStart) {
  std::string silent = dir.write("silent.sh", "#!/bin/sh\nexit 0\n");
  // Answers on descriptor 3, the one the handler is told to use, but with the wrong byte: getting
  // some answer is not enough.
  std::string wrong = dir.write("wrong.sh", "#!/bin/sh\nprintf X >&3\n");
  std::string notExecutable = dir.write("plain.sh", "#!/bin/sh\n");
  chmod(silent.c_str(), 0700);
  chmod(wrong.c_str(), 0700);
  // The first two run and exit without a proper answer, the last two cannot be run at all. All
  // four must end in the same message.
  const std::string handlers[] = {silent, wrong, notExecutable,
                                  dir.at("missing")};
  for (const std::string &handler : handlers) {
    SCOPED_TRACE(handler);
    ChildOutcome outcome = runCrashChild(dir, [&] {
      Config config;
      config.setValue("crash_reporting.handler_path", handler);
      initCrashpadForProgram("kelvo", kMachine, kSession, &config);
      _exit(Crashpad::isHandlerRunning() ? 10 : 0);
    });
    ASSERT_TRUE(WIFEXITED(outcome.status));
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
    EXPECT_EQ(outcome.standardError,
              "Failed to initialize Crashpad.  Crash reporting will not be "
              "available.  Cause: crashpad failed to start handler\n");
  }
}

TEST_F(CrashReportingTest, HandlerStartsOnceWithTheDocumentedArguments) {
  LoggingHandler handler(dir);
  ChildOutcome outcome = runCrashChild(dir, [&] {
    Config config;
    config.setValue("crash_reporting.handler_path", handler.path());
    config.setValue("crash_reporting.url", "https://crash.example/submit");
    initCrashpadForProgram("kelvo", kMachine, kSession, &config);
    // Repeated on purpose: the second call must neither start another handler, which would add an
    // entry to the recorded starts, nor print anything.
    initCrashpadForProgram("kelvo", kMachine, kSession, &config);
  });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(outcome.standardError, "");

  std::string db = database().string();
  // The order counts, as whole lists are compared: annotations come sorted by name and the
  // descriptor last. The program's name is appended to the configured address as a path component.
  std::vector<std::string> expected = {
      "--database=" + db,
      "--metrics-dir=" + db,
      "--url=https://crash.example/submit/kelvo",
      "--annotation=machineid=" + kMachine.str(),
      "--annotation=program=kelvo",
      "--annotation=sessionid=" + kSession.str(),
      std::string("--annotation=version=") + getVantrelVersionString(),
      "--initial-client-fd=3",
  };
  EXPECT_EQ(handler.starts(), std::vector<std::vector<std::string>>{expected});
  // Lets the handler finish before the database is opened from this process.
  ASSERT_TRUE(handler.waitForExit());

  // The database exists, and its upload choice was left off.
  ErrorOr<Crashpad::CrashDatabase> opened =
      Crashpad::CrashDatabase::open(database());
  ASSERT_TRUE(opened);
  ErrorOr<Crashpad::Settings> settings = opened->readSettings();
  ASSERT_TRUE(settings) << settings.getError();
  EXPECT_FALSE(settings->uploadsEnabled);
}

TEST_F(CrashReportingTest, NoAddressNoUploadArgument) {
  LoggingHandler handler(dir);
  ChildOutcome outcome = runCrashChild(dir, [&] {
    Config config;
    config.setValue("crash_reporting.handler_path", handler.path());
    initCrashpadForProgram("kelvo", kMachine, kSession, &config);
  });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  std::vector<std::vector<std::string>> starts = handler.starts();
  ASSERT_EQ(starts.size(), 1u);
  for (const std::string &argument : starts[0]) {
    EXPECT_FALSE(llvm::StringRef(argument).starts_with("--url")) << argument;
    // The handler's argument parser refuses this one as unknown.
    EXPECT_NE(argument, "--no-rate-limit");
  }
  EXPECT_TRUE(handler.waitForExit());
}

void writeThroughNull() {
  // The pointer itself is volatile, so the compiler has to load it and cannot assume that it is
  // null. Otherwise it could drop the store or put a trap in its place, and the signal would not
  // be SIGSEGV.
  volatile int *volatile nowhere = nullptr;
  *nowhere = 1;
}

/// Deep enough to overflow any stack; kept from being turned into a loop.
[[clang::optnone]] [[gnu::noinline]] int recurseForever(int depth) {
  if (depth < 0) // never: depth only grows
    return 0;
  // Takes at least 1 KiB of stack a call, so a stack of 8 MiB is used up within 8192 calls. Being
  // volatile, the array cannot be optimized away.
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  // The addition after the call keeps it from being a tail call, which could reuse the frame and
  // never overflow.
  return recurseForever(depth + 1) + frame[0];
}

void overflowTheStack() { (void)recurseForever(0); }

TEST_F(CrashReportingTest, CrashLeavesAReportAndEndsByTheSignal) {
  struct Case {
    const char *name;
    void (*crash)();
    int signal;
  };
  const Case cases[] = {
      {"fault", writeThroughNull, SIGSEGV},
      {"abort", [] { std::abort(); }, SIGABRT},
      // Reported from the alternate signal stack.
      {"stack overflow", overflowTheStack, SIGSEGV},
  };
  // Resolves the link to the real path, the form in which the kernel lists the program's mappings.
  std::string self = fs::canonical("/proc/self/exe").string();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the row before left, so that exactly one report can be expected below.
    fs::remove_all(database());
    ChildOutcome outcome = runCrashChild(dir, [&] {
      Config config;
      config.setValue("crash_reporting.handler_path", KELVO_CRASHPAD_HANDLER);
      initCrashpadForProgram("kelvo", kMachine, kSession, &config);
      // Without a handler the crash would leave no report. Exiting here makes the check of the
      // ending fail first, nearer to the cause.
      if (!Crashpad::isHandlerRunning())
        _exit(3);
      c.crash();
    });
    // The process still ends as the crash would have ended it.
    ASSERT_TRUE(endedByCrash(outcome.status, c.signal)) << outcome.status;

    // There is no wait for the handler here: the report has to be in place by the time the process
    // has ended.
    std::vector<fs::path> reports = reportsIn("pending");
    ASSERT_EQ(reports.size(), 1u);
    // The report may not be left in both folders.
    EXPECT_TRUE(reportsIn("new").empty());
    ErrorOr<Crashpad::CrashReport> report =
        Crashpad::parseCrashReport(readTextFile(reports[0]));
    ASSERT_TRUE(report) << report.getError();
    // The file is named after the report's id, which ties the name to the content.
    EXPECT_EQ(reports[0].stem(), report->id);
    EXPECT_EQ(report->signal, c.signal);
    // Only a lower bound in seconds since the epoch, enough to catch a time that was never filled
    // in.
    EXPECT_GT(report->time, 1700000000);
    std::map<std::string, std::string> annotations = {
        {"machineid", kMachine.str()},
        {"program", "kelvo"},
        {"sessionid", kSession.str()},
        {"version", getVantrelVersionString()}};
    EXPECT_EQ(report->annotations, annotations);
    // The handler placed the frames of this program in its file.
    EXPECT_TRUE(llvm::any_of(report->stack, [&](const auto &frame) {
      return frame.module == self;
    })) << readTextFile(reports[0]);
  }
}

TEST_F(CrashReportingTest, IgnoredSignalSentToTheProcessIsNoCrash) {
#if LLVM_THREAD_SANITIZER_BUILD
  // The sanitizer keeps its own table of signal actions and does not tell
  // the program that this one is ignored.
  GTEST_SKIP() << "the sanitizer hides ignored signal actions";
#endif
  LoggingHandler handler(dir);
  ChildOutcome outcome = runCrashChild(dir, [&] {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    // Set before crash reporting starts, so that the start finds the signal already ignored.
    sigaction(SIGTRAP, &ignore, nullptr);
    Config config;
    config.setValue("crash_reporting.handler_path", handler.path());
    initCrashpadForProgram("kelvo", kMachine, kSession, &config);
    if (!Crashpad::isHandlerRunning())
      _exit(3);
    // raise() aims at the calling thread, kill() at the whole process. Either one, if taken for a
    // crash, would end the child by the signal or leave a report.
    raise(SIGTRAP);
    kill(getpid(), SIGTRAP);
  });
  ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
  // Only after the handler has exited can a late report no longer appear.
  ASSERT_TRUE(handler.waitForExit());
  EXPECT_TRUE(reportsIn("pending").empty());
}

TEST_F(CrashReportingTest, ThreadsCrashingTogetherEndTheProcessOnce) {
  LoggingHandler handler(dir);
  ChildOutcome outcome = runCrashChild(dir, [&] {
    Config config;
    config.setValue("crash_reporting.handler_path", handler.path());
    initCrashpadForProgram("kelvo", kMachine, kSession, &config);
    // Each thread counts itself in and then spins until all four have, so that the writes happen
    // as close together as possible.
    std::atomic<int> waiting{4};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        writeThroughNull();
      });
    // Keeps the child from returning with exit code 0 before the threads have crashed.
    for (std::thread &thread : threads)
      thread.join();
  });
  ASSERT_TRUE(endedByCrash(outcome.status, SIGSEGV)) << outcome.status;
  ASSERT_TRUE(handler.waitForExit());
  // The first report is complete before the process ends; the others wait
  // their turn, and the process may end before it comes.
  std::vector<fs::path> reports = reportsIn("pending");
  ASSERT_GE(reports.size(), 1u);
  // However many reports there are, each must be whole: a process that ends during a later one may
  // not leave a partial file here.
  for (const fs::path &report : reports)
    EXPECT_TRUE(Crashpad::parseCrashReport(readTextFile(report)));
  EXPECT_TRUE(reportsIn("new").empty());
}

TEST_F(CrashReportingTest, CrashWithTheHandlerGoneStillEndsTheProcess) {
  LoggingHandler handler(dir);
  ChildOutcome outcome = runCrashChild(dir, [&] {
    Config config;
    config.setValue("crash_reporting.handler_path", handler.path());
    initCrashpadForProgram("kelvo", kMachine, kSession, &config);
    // Asked in the child, since the handler has to die after the start and before the crash.
    std::vector<int> handlers = handler.processIDs();
    // kill() returns before the process is gone, hence the wait. If any step fails, the child
    // exits with 3 and the parent's check fails, so the test cannot pass with a handler still
    // alive.
    if (handlers.size() != 1 || kill(handlers[0], SIGKILL) != 0 ||
        !handler.waitForExit())
      _exit(3);
    writeThroughNull();
  });
  ASSERT_TRUE(endedByCrash(outcome.status, SIGSEGV)) << outcome.status;
  EXPECT_TRUE(reportsIn("pending").empty());
}

TEST_F(CrashReportingTest, UploadsOnlyWhatTheUserAllowed) {
  LoopbackListener listener;
  LoggingHandler handler(dir);
  // Both runs use the same database, which is not cleared in between, so the report of the first
  // crash is still pending at the second.
  auto crashOnce = [&] {
    return runCrashChild(dir, [&] {
      Config config;
      config.setValue("crash_reporting.handler_path", handler.path());
      config.setValue("crash_reporting.url", listener.url());
      initCrashpadForProgram("kelvo", kMachine, kSession, &config);
      writeThroughNull();
    });
  };

  // Uploads are off in a new database: the report stays here.
  ASSERT_TRUE(endedByCrash(crashOnce().status, SIGSEGV));
  // An upload would be made before the handler exits, so an empty request list is final after
  // this.
  ASSERT_TRUE(handler.waitForExit());
  EXPECT_TRUE(listener.requests().empty());
  ASSERT_EQ(reportsIn("pending").size(), 1u);

  // Once the user turns them on, the next crash sends a report.
  ASSERT_TRUE(Crashpad::CrashDatabase::open(database()));
  // The last attempt of 0 makes an upload due at once. The stream closes with the statement,
  // before the next child starts.
  std::ofstream(database() / "settings.json")
      << Crashpad::printSettings(Crashpad::Settings{true, 0});
  ChildOutcome second = crashOnce();
  ASSERT_TRUE(endedByCrash(second.status, SIGSEGV));
  ASSERT_TRUE(handler.waitForExit());
  std::vector<LoopbackListener::Request> requests = listener.requests();
  // The handler had nothing to complain about.
  EXPECT_FALSE(llvm::StringRef(readTextFile(dir.at("child-stderr.txt")))
                   .contains("vantrel-crashpad-handler"));
  // One upload an hour: the second pending report waits.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "POST /kelvo HTTP/1.1");
  EXPECT_TRUE(llvm::StringRef(requests[0].headers)
                  .contains("Content-Type: application/json"));
  ErrorOr<Crashpad::CrashReport> sent =
      Crashpad::parseCrashReport(requests[0].body);
  ASSERT_TRUE(sent) << sent.getError();
  // Two crashes and one upload leave one report on each side.
  EXPECT_EQ(reportsIn("completed").size(), 1u);
  EXPECT_EQ(reportsIn("pending").size(), 1u);
  // Either of the two pending reports may have been sent, so the id is taken from the request
  // instead of being assumed.
  EXPECT_TRUE(fs::exists(database() / "completed" / (sent->id + ".json")));
}

} // namespace
