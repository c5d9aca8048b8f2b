//===- FileUtilsTest.cpp --------------------------------------------------===//

#include "Support/FileUtils.h"

#include "TestUtils/RunInChild.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/LockFileManager.h"
#include "llvm/Support/Regex.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/capability.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Every name this process gives LLVM to remove should a signal end it is
// counted on its way there: LLVM's list only grows, and each addition walks
// it, so how many there are is what the locked operations must bound.
static std::atomic<size_t> signalRemovalNames{0};

namespace llvm::sys {
bool RemoveFileOnSignal(StringRef filename, std::string *error) {
  using Register = bool (*)(StringRef, std::string *);
  static auto next = reinterpret_cast<Register>(
      dlsym(RTLD_NEXT, "_ZN4llvm3sys18RemoveFileOnSignalENS_9StringRefEPNSt7__"
                       "cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"));
  ++signalRemovalNames;
  return next(filename, error);
}
} // namespace llvm::sys

using namespace Q;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const fs::path &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> listFolder(const fs::path &folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// Makes every write past `bytes` in the calling process fail with EFBIG,
/// which reaches the writer even when it runs as root.
void limitFileSize(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

std::string errorText(std::errc code) {
  return std::make_error_code(code).message();
}

/// A child process that holds the lock of a path until told to let go,
/// taken as this library takes it or, as other compilers sharing the folder
/// do, through llvm::LockFileManager.
class LockHolder {
public:
  enum Kind { kOurs, kLockFileManager };

  explicit LockHolder(const fs::path &path, Kind kind = kOurs) {
    int locked[2], release[2];
    EXPECT_EQ(pipe(locked), 0);
    EXPECT_EQ(pipe(release), 0);
    pid = fork();
    if (pid == 0) {
      close(locked[0]);
      close(release[1]);
      auto hold = [&] {
        (void)!write(locked[1], "L", 1);
        char byte;
        (void)!read(release[0], &byte, 1);
      };
      if (kind == kLockFileManager) {
        bool owned;
        {
          llvm::LockFileManager lock(path.string());
          llvm::Expected<bool> taken = lock.tryLock();
          owned = taken && *taken;
          if (!taken)
            llvm::consumeError(taken.takeError());
          if (owned)
            hold();
        }
        _exit(owned ? 0 : 1);
      }
      ErrorOrSuccess result = Detail::doLockedFileOperation(
          path,
          [&]() -> ErrorOrSuccess {
            hold();
            return SuccessType();
          },
          Detail::kLockWait);
      _exit(result ? 0 : 1);
    }
    close(locked[1]);
    close(release[0]);
    releaseFD = release[1];
    char byte = 0;
    EXPECT_EQ(read(locked[0], &byte, 1), 1);
    close(locked[0]);
  }

  pid_t getPid() const { return pid; }

  /// Lets the child release the lock and exit; returns its exit status.
  int finish() {
    close(releaseFD);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

private:
  pid_t pid;
  int releaseFD;
};

/// Sets the process's umask for its lifetime.
struct ScopedUmask {
  explicit ScopedUmask(mode_t mask) : previous(umask(mask)) {}
  ~ScopedUmask() { umask(previous); }
  mode_t previous;
};

class FileUtilsTest : public testing::Test {
protected:
  Testing::ScopedTempDir tempDir{"file-utils"};
  fs::path folder{tempDir.path().str()};
};

//===----------------------------------------------------------------------===//
// Locked file access
//===----------------------------------------------------------------------===//

TEST_F(FileUtilsTest, LockedWriteReadAndAppend) {
  fs::path target = folder / "entry";
  auto written = writeFileUnderLock(
      target, [](llvm::raw_ostream &os) { os << "first\n"; });
  ASSERT_TRUE(written) << written.getError();
  EXPECT_EQ(*written, target);

  // A second write replaces the whole content.
  ASSERT_TRUE(writeFileUnderLock(
      target, [](llvm::raw_ostream &os) { os << "second\n"; }));
  ErrorOrSuccess appended = appendFileUnderLock(
      target, [](llvm::raw_ostream &os) { os << "more\n"; });
  ASSERT_TRUE(appended) << appended.getError();

  std::string seen;
  ErrorOrSuccess read = readFileUnderLock(target, [&](const fs::path &path) {
    EXPECT_EQ(path, target);
    // The lock is held while the reader runs.
    EXPECT_TRUE(fs::exists(target.string() + ".lock"));
    seen = readFile(path);
  });
  ASSERT_TRUE(read) << read.getError();
  EXPECT_EQ(seen, "second\nmore\n");

  // No lock file or temporary file is left behind.
  EXPECT_EQ(listFolder(folder), std::vector<std::string>{"entry"});
}

TEST_F(FileUtilsTest, ARelativePathIsInTheWorkingFolder) {
  std::string result = Testing::runInChild([&] {
    if (chdir(folder.c_str()) != 0)
      return std::string("cannot enter the folder");
    size_t during = 0;
    auto written = writeFileUnderLock("entry", [&](llvm::raw_ostream &os) {
      during = listFolder(".").size();
      os << "new";
    });
    return (written ? written->string() : std::string(written.getError())) +
           " " + std::to_string(during);
  });
  // The lock, the file it names and the new content are made beside it.
  EXPECT_EQ(result, "entry 3");
  EXPECT_EQ(readFile(folder / "entry"), "new");
  EXPECT_EQ(listFolder(folder), std::vector<std::string>{"entry"});
}

TEST_F(FileUtilsTest, AppendCreatesAMissingFile) {
  fs::path target = folder / "log";
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(appendFileUnderLock(
        target, [&](llvm::raw_ostream &os) { os << "line " << i << "\n"; }));
  EXPECT_EQ(readFile(target), "line 0\nline 1\nline 2\n");
}

TEST_F(FileUtilsTest, WriteToStandardOutputAndNullDevice) {
  testing::internal::CaptureStdout();
  auto written = writeFileUnderLock(
      "-", [](llvm::raw_ostream &os) { os << "to the terminal\n"; });
  llvm::outs().flush();
  std::string output = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(written) << written.getError();
  EXPECT_EQ(*written, "-");
  EXPECT_EQ(output, "to the terminal\n");
  EXPECT_FALSE(fs::exists("-.lock"));

  auto discarded = writeFileUnderLock(
      "/dev/null", [](llvm::raw_ostream &os) { os << "nothing"; });
  ASSERT_TRUE(discarded) << discarded.getError();
  EXPECT_EQ(*discarded, "/dev/null");
  EXPECT_FALSE(fs::exists("/dev/null.lock"));
}

// An output the user names may be a device, a pipe or a link: each stays
// what it was, where a rename over the name replaced the node itself (as
// root, a device under /dev became a regular file holding the output).
TEST_F(FileUtilsTest, OutputWrittenThroughNodesAndLinks) {
  auto writeText = [](const fs::path &path) {
    return writeOutputFileUnderLock(
        path, [](llvm::raw_ostream &os) { os << "output\n"; });
  };

  fs::create_symlink("/dev/full", folder / "full");
  auto full = writeText(folder / "full");
  ASSERT_FALSE(full);
  EXPECT_EQ(std::string(full.getError()),
            errorText(std::errc::no_space_on_device));
  EXPECT_EQ(fs::read_symlink(folder / "full"), "/dev/full");

  fs::path pipe = folder / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto piped = writeText(pipe);
  ASSERT_TRUE(piped) << piped.getError();
  char received[32] = {};
  EXPECT_EQ(::read(reader, received, sizeof(received)), 7);
  ::close(reader);
  EXPECT_STREQ(received, "output\n");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));

  writeFile(folder / "real", "old");
  fs::create_symlink("real", folder / "alias");
  auto linked = writeText(folder / "alias");
  ASSERT_TRUE(linked) << linked.getError();
  EXPECT_EQ(readFile(folder / "real"), "output\n");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "alias")));

  fs::create_directories(folder / "taken");
  auto refused = writeText(folder / "taken");
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::string(refused.getError()),
            "'" + (folder / "taken").string() + "' is a folder");

  auto made = writeText(folder / "new");
  ASSERT_TRUE(made) << made.getError();
  EXPECT_EQ(readFile(folder / "new"), "output\n");
  EXPECT_EQ(listFolder(folder),
            (std::vector<std::string>{"alias", "full", "new", "pipe", "real",
                                      "taken"}));
}

TEST_F(FileUtilsTest, FailedWriteLeavesTargetUntouched) {
  fs::path target = folder / "entry";
  writeFile(target, "old content");
  std::string result = Testing::runInChild([&] {
    limitFileSize(1024);
    auto written = writeFileUnderLock(target, [](llvm::raw_ostream &os) {
      os << std::string(64 * 1024, 'x');
    });
    return written ? std::string("written") : std::string(written.getError());
  });
  EXPECT_EQ(result, errorText(std::errc::file_too_large));
  EXPECT_EQ(readFile(target), "old content");
  EXPECT_EQ(listFolder(folder), std::vector<std::string>{"entry"});
}

TEST_F(FileUtilsTest, FailedReplacementIsAnError) {
  // A folder cannot be replaced by a file.
  fs::path target = folder / "taken";
  fs::create_directories(target / "inside");
  auto written = writeFileUnderLock(
      target, [](llvm::raw_ostream &os) { os << "content"; });
  ASSERT_FALSE(written);
  EXPECT_NE(llvm::StringRef(written.getError())
                .find(errorText(std::errc::is_a_directory)),
            llvm::StringRef::npos)
      << written.getError();
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_EQ(listFolder(folder), std::vector<std::string>{"taken"});
}

TEST_F(FileUtilsTest, FailedAppendIsAnError) {
  fs::path full = folder / "full";
  fs::create_symlink("/dev/full", full);
  fs::path directory = folder / "directory";
  fs::create_directory(directory);
  // A pipe nobody reads kept every telemetry export, and so every command,
  // waiting for a reader for ever.
  fs::path pipe = folder / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const std::pair<fs::path, std::string> cases[] = {
      {full, errorText(std::errc::no_space_on_device)},
      {directory, errorText(std::errc::is_a_directory)},
      {pipe, errorText(std::errc::no_such_device_or_address)},
  };
  for (const auto &[path, message] : cases) {
    ErrorOrSuccess appended = appendFileUnderLock(
        path, [](llvm::raw_ostream &os) { os << "a line\n"; });
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.getError(), message);
    EXPECT_FALSE(fs::exists(path.string() + ".lock"));
  }
}

TEST_F(FileUtilsTest, AppendToAPipeWithAReaderReachesIt) {
  fs::path pipe = folder / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(appendFileUnderLock(
      pipe, [](llvm::raw_ostream &os) { os << "a line\n"; }));
  char received[16] = {};
  EXPECT_EQ(::read(reader, received, sizeof(received) - 1), 7);
  EXPECT_STREQ(received, "a line\n");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(FileUtilsTest, ConcurrentAppendersExcludeEachOther) {
  constexpr int kChildren = 4, kLines = 60;
  fs::path target = folder / "shared.log";

  // Counts the appenders inside the locked section across processes.
  auto *shared = static_cast<std::atomic<int> *>(
      mmap(nullptr, 2 * sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
           MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(shared, MAP_FAILED);
  std::atomic<int> &inside = *new (&shared[0]) std::atomic<int>(0);
  std::atomic<int> &mostInside = *new (&shared[1]) std::atomic<int>(0);

  std::vector<pid_t> children;
  for (int child = 0; child < kChildren; ++child) {
    pid_t pid = fork();
    if (pid == 0) {
      int failures = 0;
      for (int line = 0; line < kLines; ++line) {
        ErrorOrSuccess appended =
            appendFileUnderLock(target, [&](llvm::raw_ostream &os) {
              int now = ++inside;
              int seen = mostInside.load();
              while (now > seen && !mostInside.compare_exchange_weak(seen, now))
                ;
              // Each piece reaches the file on its own, so an appender
              // without the lock would split another's line.
              os << "child " << child << " line " << line;
              os.flush();
              std::this_thread::sleep_for(200us);
              os << " end\n";
              os.flush();
              --inside;
            });
        failures += !appended;
      }
      _exit(failures ? 1 : 0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(mostInside.load(), 1);
  munmap(shared, 2 * sizeof(std::atomic<int>));

  std::map<std::string, int> counts;
  llvm::SmallVector<llvm::StringRef> lines;
  std::string content = readFile(target);
  llvm::StringRef(content).split(lines, '\n', -1, /*KeepEmpty=*/false);
  EXPECT_EQ(lines.size(), size_t(kChildren * kLines));
  for (llvm::StringRef line : lines)
    ++counts[line.str()];
  for (int child = 0; child < kChildren; ++child)
    for (int line = 0; line < kLines; ++line)
      EXPECT_EQ(counts["child " + std::to_string(child) + " line " +
                       std::to_string(line) + " end"],
                1);
}

TEST_F(FileUtilsTest, WaitForAnotherHolderTimesOut) {
  fs::path target = folder / "entry";
  writeFile(target, "old content");
  LockHolder holder(target);

  bool ran = false;
  auto start = std::chrono::steady_clock::now();
  ErrorOrSuccess result = Detail::doLockedFileOperation(
      target,
      [&]() -> ErrorOrSuccess {
        ran = true;
        writeFile(target, "new content");
        return SuccessType();
      },
      1s);
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.getError(),
            "timed out waiting for lock file for '" + target.string() + "'");
  EXPECT_FALSE(ran);
  EXPECT_GE(waited, 1s);
  EXPECT_EQ(readFile(target), "old content");

  EXPECT_EQ(holder.finish(), 0);
  // Once the holder has let go the lock is free again.
  ASSERT_TRUE(
      writeFileUnderLock(target, [](llvm::raw_ostream &os) { os << "after"; }));
  EXPECT_EQ(readFile(target), "after");
}

TEST_F(FileUtilsTest, StaleLockOfDeadProcessIsTakenOver) {
  fs::path target = folder / "entry";
  std::string result = Testing::runInChild([&] {
    ErrorOrSuccess locked = Detail::doLockedFileOperation(
        target, []() -> ErrorOrSuccess { _exit(0); }, Detail::kLockWait);
    return std::string(locked ? "unreachable" : locked.getError());
  });
  EXPECT_EQ(result, "");
  ASSERT_TRUE(fs::exists(target.string() + ".lock"));

  auto written = writeFileUnderLock(
      target, [](llvm::raw_ostream &os) { os << "taken over"; });
  ASSERT_TRUE(written) << written.getError();
  EXPECT_EQ(readFile(target), "taken over");
  EXPECT_FALSE(fs::exists(target.string() + ".lock"));
}

// A lock file that is no owner's file is nobody's lock: a pipe is not
// waited on and a link to a device without end is not read, and the write
// goes ahead. Before the mend a pipe there kept every build that stored the
// entry waiting for ever.
TEST_F(FileUtilsTest, LockThatIsNoOwnersFileIsTakenOver) {
  for (bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "pipe" : "link to /dev/zero");
    fs::path target = folder / (pipe ? "piped" : "endless");
    std::string lock = target.string() + ".lock";
    if (pipe)
      ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    else
      fs::create_symlink("/dev/zero", lock);
    auto written = writeFileUnderLock(
        target, [](llvm::raw_ostream &os) { os << "written"; });
    ASSERT_TRUE(written) << written.getError();
    EXPECT_EQ(readFile(target), "written");
    std::error_code error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(lock, error)));
  }
}

// A lock file whose text names no owner is nobody's lock, whatever it
// holds, and one longer than any owner's text is not read.
TEST_F(FileUtilsTest, LockFileNamingNoOwnerIsTakenOver) {
  const std::string cases[] = {
      "",
      "x",
      "only-a-host",
      "host 12x",
      "host -",
      std::string("\0\0 \0", 4),
      "host " + std::string(600, '7'),
  };
  for (const std::string &text : cases) {
    SCOPED_TRACE("'" + text.substr(0, 20) + "'");
    fs::path target = folder / "entry";
    writeFile(target.string() + ".lock", text);
    auto written = writeFileUnderLock(
        target, [](llvm::raw_ostream &os) { os << "written"; });
    ASSERT_TRUE(written) << written.getError();
    EXPECT_EQ(readFile(target), "written");
    EXPECT_FALSE(fs::exists(target.string() + ".lock"));
  }
}

/// Counts the times a folder itself is opened, as each attempt at a lock of
/// one of its files opens it to keep other attempts out meanwhile.
class FolderOpenCounter {
public:
  explicit FolderOpenCounter(const fs::path &folder)
      : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd, 0);
    EXPECT_GE(inotify_add_watch(fd, folder.c_str(), IN_OPEN), 0);
  }
  FolderOpenCounter(const FolderOpenCounter &) = delete;
  FolderOpenCounter &operator=(const FolderOpenCounter &) = delete;
  ~FolderOpenCounter() { close(fd); }

  /// The opens of the folder since the last call.
  size_t take() {
    size_t opens = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t size;
    while ((size = read(fd, buffer, sizeof(buffer))) > 0)
      for (char *at = buffer; at < buffer + size;) {
        auto *event = reinterpret_cast<inotify_event *>(at);
        // A file in the folder comes with its name.
        if (event->len == 0 && (event->mask & IN_OPEN))
          ++opens;
        at += sizeof(inotify_event) + event->len;
      }
    return opens;
  }

private:
  int fd;
};

// A folder with something in it in place of the lock is no lock, and no
// attempt removes it: every locked operation gives up on the first one,
// naming it, and leaves the target and the folder as they are. It was tried
// 1,002 times, over a second for each cache entry stored.
TEST_F(FileUtilsTest, FolderInPlaceOfTheLockIsGivenUpOnAtOnce) {
  fs::path target = folder / "entry";
  std::string lock = target.string() + ".lock";
  writeFile(target, "old");
  fs::create_directories(lock);
  writeFile(lock + "/inside", "kept");
  bool ran = false;
  struct Case {
    const char *name;
    std::function<ErrorOrSuccess()> run;
  } cases[] = {
      {"write",
       [&]() -> ErrorOrSuccess {
         auto written = writeFileUnderLock(target, [&](llvm::raw_ostream &os) {
           ran = true;
           os << "new";
         });
         if (!written)
           return written.takeError();
         return SuccessType();
       }},
      {"read",
       [&] {
         return readFileUnderLock(target,
                                  [&](const fs::path &) { ran = true; });
       }},
      {"append",
       [&] {
         return appendFileUnderLock(target, [&](llvm::raw_ostream &os) {
           ran = true;
           os << "more";
         });
       }},
  };
  FolderOpenCounter attempts(folder);
  // A free lock takes one attempt.
  ASSERT_TRUE(readFileUnderLock(folder / "free", [](const fs::path &) {}));
  ASSERT_EQ(attempts.take(), 1u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ErrorOrSuccess result = c.run();
    EXPECT_EQ(attempts.take(), 1u);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.getError(),
              "unable to take lock file for '" + target.string() +
                  "': lock file " + lock +
                  " is a folder, not a lock ErrorCode value: 21 category: "
                  "generic message: " +
                  errorText(std::errc::is_a_directory) +
                  "Parent path: " + folder.string() + " exists: 1");
    EXPECT_FALSE(ran);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(lock + "/inside"), "kept");
    EXPECT_EQ(listFolder(folder),
              (std::vector<std::string>{"entry", "entry.lock"}));
  }
}

// What a cache finds in place of a lock before it takes it: only a folder
// is moved aside, with one warning naming where; an empty one is removed
// as any other node that is nobody's lock is. One whose name has no room
// for the name it would be moved to stays, with a warning saying so.
TEST_F(FileUtilsTest, FolderInPlaceOfACachesLockIsSetAside) {
  struct Case {
    const char *name;
    std::string target;
    std::function<void(const std::string &lock)> make;
    bool movable;
    bool movedAside;
  } cases[] = {
      {"nothing", "entry", [](const std::string &) {}, true, false},
      {"an empty folder", "entry",
       [](const std::string &lock) { fs::create_directory(lock); }, true,
       false},
      {"a folder with something in it", "entry",
       [](const std::string &lock) {
         fs::create_directories(lock);
         writeFile(lock + "/inside", "kept");
       },
       true, true},
      {"a pipe", "entry",
       [](const std::string &lock) {
         ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
       },
       true, false},
      {"a link to a folder", "entry",
       [&](const std::string &lock) {
         fs::create_directories(folder / "elsewhere");
         writeFile(folder / "elsewhere" / "inside", "kept");
         fs::create_directory_symlink(folder / "elsewhere", lock);
       },
       true, false},
      // 245 of the 255 bytes a name may have: no longer name can move it.
      {"a folder with no room for another name", std::string(240, 'n'),
       [](const std::string &lock) {
         fs::create_directories(lock);
         writeFile(lock + "/inside", "kept");
       },
       false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Testing::ScopedTempDir caseDir("file-utils-lock-folder");
    fs::path target = fs::path(caseDir.path().str()) / c.target;
    std::string lock = target.string() + ".lock";
    c.make(lock);
    std::string logText;
    llvm::raw_string_ostream log(logText);

    ::testing::internal::CaptureStderr();
    bool cleared = setAsideFolderLock(target, "nothing is kept", log);
    std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cleared, c.movable);

    std::vector<std::string> aside;
    for (const std::string &name : listFolder(target.parent_path()))
      if (llvm::StringRef(name).contains(".set-aside-"))
        aside.push_back((target.parent_path() / name).string());
    if (c.movedAside) {
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(readFile(aside[0] + "/inside"), "kept");
      EXPECT_EQ(warnings, "Warning: lock file '" + lock +
                              "' is a folder, not a lock; it is moved to '" +
                              aside[0] + "'\n");
      EXPECT_EQ(logText,
                "set aside the folder at " + lock + " as " + aside[0] + "\n");
    } else {
      EXPECT_TRUE(aside.empty());
    }
    if (!c.movable) {
      EXPECT_EQ(readFile(lock + "/inside"), "kept");
      EXPECT_EQ(warnings, "Warning: lock file '" + lock +
                              "' is a folder that cannot be moved aside (" +
                              errorText(std::errc::filename_too_long) +
                              "); nothing is kept\n");
      continue;
    }
    if (!c.movedAside)
      EXPECT_EQ(warnings, "");
    // Nothing that is left there keeps the lock from being taken.
    auto written = writeFileUnderLock(
        target, [](llvm::raw_ostream &os) { os << "written"; });
    ASSERT_TRUE(written) << written.getError();
    EXPECT_EQ(readFile(target), "written");
    // What a link led to is not the lock's to remove.
    if (fs::exists(folder / "elsewhere"))
      EXPECT_EQ(readFile(folder / "elsewhere" / "inside"), "kept");
  }
}

TEST_F(FileUtilsTest, OwnerDyingDuringTheWaitIsTakenOver) {
  fs::path target = folder / "entry";
  int locked[2];
  ASSERT_EQ(pipe(locked), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(locked[0]);
    (void)Detail::doLockedFileOperation(
        target,
        [&]() -> ErrorOrSuccess {
          (void)!write(locked[1], "L", 1);
          std::this_thread::sleep_for(300ms);
          _exit(0);
        },
        Detail::kLockWait);
    _exit(1);
  }
  close(locked[1]);
  char byte;
  ASSERT_EQ(read(locked[0], &byte, 1), 1);
  close(locked[0]);
  // A zombie still counts as running, so the child is reaped as it dies.
  std::thread reaper([pid] {
    int status;
    waitpid(pid, &status, 0);
  });

  auto written = writeFileUnderLock(
      target, [](llvm::raw_ostream &os) { os << "after the owner"; });
  reaper.join();
  ASSERT_TRUE(written) << written.getError();
  EXPECT_EQ(readFile(target), "after the owner");
}

TEST_F(FileUtilsTest, LocksExcludeThoseOfLockFileManager) {
  fs::path target = folder / "entry";
  fs::path lockPath = target.string() + ".lock";
  writeFile(target, "old content");
  {
    LockHolder peer(target, LockHolder::kLockFileManager);
    bool ran = false;
    ErrorOrSuccess result = Detail::doLockedFileOperation(
        target,
        [&]() -> ErrorOrSuccess {
          ran = true;
          return SuccessType();
        },
        1s);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.getError(),
              "timed out waiting for lock file for '" + target.string() + "'");
    EXPECT_FALSE(ran);
    EXPECT_EQ(peer.finish(), 0);
  }
  {
    LockHolder holder(target);
    // The peer reads the lock as it writes its own: a link to a file that
    // names this host and the holder.
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    EXPECT_TRUE(fs::is_symlink(lockPath));
    EXPECT_EQ(readFile(lockPath),
              std::string(host) + " " + std::to_string(holder.getPid()));
    llvm::LockFileManager peer(target.string());
    llvm::Expected<bool> owned = peer.tryLock();
    ASSERT_TRUE(bool(owned)) << llvm::toString(owned.takeError());
    EXPECT_FALSE(*owned);
    EXPECT_EQ(holder.finish(), 0);
    EXPECT_EQ(peer.waitForUnlockFor(60s), llvm::WaitForUnlockResult::Success);
  }
  {
    llvm::LockFileManager peer(target.string());
    llvm::Expected<bool> owned = peer.tryLock();
    ASSERT_TRUE(bool(owned)) << llvm::toString(owned.takeError());
    EXPECT_TRUE(*owned);
  }
  ASSERT_TRUE(
      writeFileUnderLock(target, [](llvm::raw_ostream &os) { os << "after"; }));
  EXPECT_EQ(readFile(target), "after");
  EXPECT_EQ(listFolder(folder), std::vector<std::string>{"entry"});
}

// The files of a write in progress are removed by a signal that ends the
// process, the old content stays whole, and the lock is free at once.
TEST_F(FileUtilsTest, SignalEndingAWriteLeavesTheOldFile) {
  fs::path target = folder / "entry";
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    writeFile(target, "old content");
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(started[0]);
      (void)writeFileUnderLock(target, [&](llvm::raw_ostream &os) {
        os << "part of the new content";
        os.flush();
        (void)!write(started[1], "W", 1);
        pause();
      });
      _exit(1);
    }
    close(started[1]);
    char byte;
    ASSERT_EQ(read(started[0], &byte, 1), 1);
    close(started[0]);
    // The target, its lock, the file the lock names and the new content.
    EXPECT_EQ(listFolder(folder).size(), 4u);
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(readFile(target), "old content");
    // The lock is left a link to nothing, which frees it.
    EXPECT_EQ(listFolder(folder),
              (std::vector<std::string>{"entry", "entry.lock"}));
    EXPECT_TRUE(fs::is_symlink(target.string() + ".lock"));
    EXPECT_FALSE(fs::exists(target.string() + ".lock"));

    EXPECT_TRUE(bool(Detail::doLockedFileOperation(
        target, []() -> ErrorOrSuccess { return SuccessType(); }, 0s)));
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"entry"});
  }
}

// A file of a name this process reuses, made by someone else while the name
// was free, is neither written over nor removed by a signal.
TEST_F(FileUtilsTest, AFileTakingAReusedNameIsLeftAlone) {
  fs::path target = folder / "entry";
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(results[0]);
    std::vector<std::string> names;
    (void)writeFileUnderLock(target, [&](llvm::raw_ostream &) {
      for (const std::string &name : listFolder(folder))
        if (name != "entry" && name != "entry.lock")
          names.push_back(name);
    });
    for (const std::string &name : names)
      writeFile(folder / name, "not ours");
    size_t before = signalRemovalNames.load();
    auto written = writeFileUnderLock(
        target, [](llvm::raw_ostream &os) { os << "second"; });
    std::string text = std::to_string(names.size()) + " " +
                       (written ? "written" : written.getError()) + " " +
                       std::to_string(signalRemovalNames.load() - before);
    (void)!write(results[1], text.data(), text.size());
    close(results[1]);
    raise(SIGTERM);
    _exit(1);
  }
  close(results[1]);
  std::string text;
  char chunk[256];
  ssize_t count;
  while ((count = read(results[0], chunk, sizeof(chunk))) > 0)
    text.append(chunk, count);
  close(results[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // Both names were taken, so the second write made two new ones.
  EXPECT_EQ(text, "2 written 2");
  EXPECT_EQ(readFile(target), "second");
  std::vector<std::string> left = listFolder(folder);
  ASSERT_EQ(left.size(), 3u);
  for (const std::string &name : left)
    if (name != "entry")
      EXPECT_EQ(readFile(folder / name), "not ours") << name;
}

// LLVM's list of files to remove on a signal only grows, and each addition
// walks it: the names of locks and temporary files must not grow with the
// number of writes, only with the folders and the files open at once.
TEST_F(FileUtilsTest, ManyWritesAddFewNamesToRemoveOnASignal) {
  constexpr int kThreads = 4, kFolders = 4, kOperations = 10000;
  std::vector<fs::path> folders;
  for (int f = 0; f < kFolders; ++f) {
    folders.push_back(folder / ("f" + std::to_string(f)));
    fs::create_directories(folders.back());
  }
  size_t before = signalRemovalNames.load();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::string name = "entry-" + std::to_string(t);
      for (int i = 0; i < kOperations / kThreads; ++i) {
        fs::path target = folders[i % kFolders] / name;
        auto write = [&](llvm::raw_ostream &os) { os << i << "\n"; };
        bool done;
        switch (i % 3) {
        case 0:
          done = bool(writeFileUnderLock(target, write));
          break;
        case 1:
          done = bool(appendFileUnderLock(target, write));
          break;
        default:
          done = bool(readFileUnderLock(target, [](const fs::path &) {}));
          break;
        }
        failures += !done;
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(failures.load(), 0);
  // A thread holds at most a lock's file and a temporary file in one folder.
  size_t made = signalRemovalNames.load() - before;
  EXPECT_GE(made, size_t(2 * kFolders));
  EXPECT_LE(made, size_t(2 * kThreads * kFolders));
  for (const fs::path &f : folders)
    EXPECT_EQ(listFolder(f), (std::vector<std::string>{"entry-0", "entry-1",
                                                       "entry-2", "entry-3"}));
}

TEST_F(FileUtilsTest, GivingUpOnTheLockExplainsWhy) {
  fs::path loop = folder / "loop";
  fs::create_directory_symlink(loop, loop);
  struct Case {
    fs::path target;
    std::string errorCodeText;
    std::string parentStatus;
  };
  const Case cases[] = {
      {folder / "missing" / "entry",
       "ErrorCode value: 2 category: generic message: " +
           errorText(std::errc::no_such_file_or_directory),
       ""},
      {loop / "entry",
       "ErrorCode value: 40 category: generic message: " +
           errorText(std::errc::too_many_symbolic_link_levels),
       " ErrorCode value: 40 category: generic message: " +
           errorText(std::errc::too_many_symbolic_link_levels)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target.string());
    auto start = std::chrono::steady_clock::now();
    auto written = writeFileUnderLock(
        c.target, [](llvm::raw_ostream &os) { os << "content"; });
    auto spent = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(written);
    llvm::StringRef message = written.getError();
    EXPECT_TRUE(message.starts_with("unable to take lock file for '" +
                                    c.target.string() + "': "))
        << message.str();
    EXPECT_TRUE(message.ends_with(" " + c.errorCodeText + "Parent path: " +
                                  c.target.parent_path().string() +
                                  " exists: 0" + c.parentStatus))
        << message.str();
    // 1,002 attempts with a pause that grows to a millisecond: neither a
    // spin nor a long stall.
    EXPECT_GE(spent, 900ms);
    EXPECT_LT(spent, 10s);
  }
}

//===----------------------------------------------------------------------===//
// Temporary files and folders
//===----------------------------------------------------------------------===//

bool isLowercaseHex(llvm::StringRef text) {
  return llvm::all_of(
      text, [](char c) { return llvm::isDigit(c) || (c >= 'a' && c <= 'f'); });
}

TEST_F(FileUtilsTest, TempFileNamesAndPlaces) {
  fs::path temp = fs::temp_directory_path();
  struct Case {
    std::string model;
    fs::path expectedFolder;
    std::string prefix, suffix;
  };
  const Case cases[] = {
      {"kelvo-%%%%%%", temp, "kelvo-", ""},
      {"one/two/obj-%%%%%%.o", temp / "one" / "two", "obj-", ".o"},
      {(folder / "abs-%%%%%%").string(), folder, "abs-", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    fs::path path;
    {
      ErrorOr<TempFile> created = TempFile::create(c.model);
      ASSERT_TRUE(created) << created.getError();
      path = created->getPath();
      EXPECT_TRUE(path.is_absolute());
      EXPECT_EQ(path.parent_path(), c.expectedFolder);
      std::string fileName = path.filename().string();
      llvm::StringRef name(fileName);
      ASSERT_EQ(name.size(), c.prefix.size() + 6 + c.suffix.size());
      EXPECT_TRUE(name.starts_with(c.prefix));
      EXPECT_TRUE(name.ends_with(c.suffix));
      EXPECT_TRUE(isLowercaseHex(name.substr(c.prefix.size(), 6))) << fileName;
      EXPECT_TRUE(fs::is_regular_file(path));
      EXPECT_EQ(write(created->getFD(), "abc", 3), 3);
      EXPECT_EQ(readFile(path), "abc");
    }
    EXPECT_FALSE(fs::exists(path));
  }
  fs::remove_all(temp / "one");
}

TEST_F(FileUtilsTest, TempFileMoveKeepAndFailure) {
  ErrorOr<TempFile> created = TempFile::create((folder / "m-%%%%%%").string());
  ASSERT_TRUE(created) << created.getError();
  TempFile first = created.takeValue();
  fs::path path = first.getPath();
  {
    TempFile second(std::move(first));
    EXPECT_EQ(first.getFD(), -1);
    EXPECT_TRUE(first.getPath().empty());
    EXPECT_EQ(second.getPath(), path);
    EXPECT_NE(second.getFD(), -1);
  }
  EXPECT_FALSE(fs::exists(path));

  {
    ErrorOr<TempFile> kept = TempFile::create((folder / "k-%%%%%%").string());
    ASSERT_TRUE(kept);
    kept->setKeepFile(true);
    path = kept->getPath();
  }
  EXPECT_TRUE(fs::exists(path));

  // A model below a regular file cannot be created.
  writeFile(folder / "plain", "");
  ErrorOr<TempFile> failed =
      TempFile::create((folder / "plain" / "x-%%%%%%").string());
  ASSERT_FALSE(failed);
  EXPECT_NE(llvm::StringRef(failed.getError()), "");
}

TEST_F(FileUtilsTest, TempFilesAreForTheOwnerOnly) {
  fs::path relative = fs::relative(folder, fs::temp_directory_path());
  struct Creator {
    const char *name;
    std::function<ErrorOr<TempFile>()> create;
  };
  const Creator creators[] = {
      {"create",
       [&] { return TempFile::create((folder / "p-%%%%%%").string()); }},
      {"writeTempFile",
       [&] { return writeTempFile((relative / "w-%%%%%%").string(), "x"); }},
  };
  // Neither a permissive nor a strict umask changes the mode.
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
    ScopedUmask scopedUmask(mask);
    for (const Creator &creator : creators) {
      SCOPED_TRACE(::testing::Message() << creator.name << " with umask "
                                        << std::oct << std::showbase << mask);
      ErrorOr<TempFile> created = creator.create();
      ASSERT_TRUE(created) << created.getError();
      EXPECT_EQ(fs::status(created->getPath()).permissions(),
                fs::perms::owner_read | fs::perms::owner_write);
    }
  }
}

TEST_F(FileUtilsTest, WriteTempFileWritesAndCloses) {
  fs::path relative = fs::relative(folder, fs::temp_directory_path());
  fs::path fromText, fromCallback;
  {
    ErrorOr<TempFile> text =
        writeTempFile((relative / "t-%%%%%%").string(), "text content");
    ASSERT_TRUE(text) << text.getError();
    ErrorOr<TempFile> callback =
        writeTempFile((relative / "c-%%%%%%").string(),
                      [](llvm::raw_ostream &os) { os << "callback " << 42; });
    ASSERT_TRUE(callback) << callback.getError();
    fromText = text->getPath();
    fromCallback = callback->getPath();
    EXPECT_EQ(text->getFD(), -1);
    EXPECT_EQ(callback->getFD(), -1);
    EXPECT_EQ(fromText.parent_path(), folder);
    EXPECT_EQ(readFile(fromText), "text content");
    EXPECT_EQ(readFile(fromCallback), "callback 42");
  }
  EXPECT_FALSE(fs::exists(fromText));
  EXPECT_FALSE(fs::exists(fromCallback));
}

TEST_F(FileUtilsTest, FailedTempFileWriteIsAnError) {
  std::string model = (folder / "w-%%%%%%").string();
  std::string result = Testing::runInChild([&] {
    limitFileSize(1024);
    ErrorOr<TempFile> written = writeTempFile(model, std::string(65536, 'x'));
    return written ? std::string("written") : std::string(written.getError());
  });
  // The message names the file, whose folder says where the room ran out.
  EXPECT_TRUE(
      llvm::Regex("^cannot write '" + llvm::Regex::escape(folder.string()) +
                  "/w-[0-9a-f]{6}': " + errorText(std::errc::file_too_large) +
                  "$")
          .match(result))
      << result;
  EXPECT_TRUE(listFolder(folder).empty());
}

/// Takes from this thread what lets root pass by files' mode bits.
static bool dropFileAccessOverrides() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0)
    return false;
  for (unsigned capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
    data[capability / 32].effective &= ~(1u << (capability % 32));
  return syscall(SYS_capset, &header, data) == 0;
}

// A temporary folder that exists but takes no file is named with the
// variable that chose it, as one that does not exist is; a model with a
// folder of its own is not the temporary folder's to blame.
TEST_F(FileUtilsTest, TemporaryFolderThatTakesNoFileNamesItsVariable) {
  fs::path tmp = folder / "tmp";
  fs::create_directories(tmp);
  writeFile(tmp / "plain", "");
  std::string result = Testing::runInChild([&] {
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string text;
    auto add = [&](const ErrorOr<TempFile> &made) {
      text += made ? std::string("made") : std::string(made.getError());
      text += "\n";
    };
    add(TempFile::create("plain/x-%%%%%%"));
    add(writeTempFile("plain/w-%%%%%%", "x"));
    add(TempFile::create((tmp / "plain" / "a-%%%%%%").string()));
    // Root passes by mode bits; without the capabilities that let it, it
    // does not, so the folder's mode is what decides, for anyone. (A user
    // namespace would do too, but not in a process with threads, as a
    // sanitizer's.)
    if (geteuid() == 0 && !dropFileAccessOverrides())
      return text + "cannot drop the file access overrides\n";
    chmod(tmp.c_str(), 0500);
    add(TempFile::create("x-%%%%%%"));
    ErrorOr<TempDir> dir = TempDir::create("d-%%%%%%");
    text += dir ? std::string("made") : std::string(dir.getError());
    return text + "\n";
  });
  chmod(tmp.c_str(), 0700);
  auto named = [&](std::errc reason) {
    return "the temporary folder '" + tmp.string() +
           "' that TMPDIR names cannot be used: " + errorText(reason) +
           "; make it writable or set TMPDIR to a writable folder\n";
  };
  std::string blocked = named(std::errc::not_a_directory);
  EXPECT_EQ(result, blocked + blocked + errorText(std::errc::not_a_directory) +
                        "\n" + named(std::errc::permission_denied) +
                        named(std::errc::permission_denied));
  EXPECT_EQ(listFolder(tmp), std::vector<std::string>{"plain"});
}

TEST_F(FileUtilsTest, TempDirIsRemovedWithItsContents) {
  fs::path path;
  {
    ErrorOr<TempDir> created = TempDir::create((folder / "d-%%%%%%").string());
    ASSERT_TRUE(created) << created.getError();
    path = created->getPath();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(isLowercaseHex(path.filename().string().substr(2)));
    fs::create_directories(path / "a" / "b");
    writeFile(path / "a" / "b" / "file", "content");
    writeFile(path / "top", "content");

    TempDir moved(std::move(created.get()));
    EXPECT_EQ(moved.getPath(), path);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(listFolder(folder).empty());

  {
    ErrorOr<TempDir> kept = TempDir::create((folder / "k-%%%%%%").string());
    ASSERT_TRUE(kept);
    kept->setKeepFile(true);
    path = kept->getPath();
  }
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(FileUtilsTest, TempDirsAreForTheOwnerOnly) {
  // Neither a permissive nor a strict umask changes the mode.
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
    ScopedUmask scopedUmask(mask);
    SCOPED_TRACE(::testing::Message()
                 << "umask " << std::oct << std::showbase << mask);
    ErrorOr<TempDir> created = TempDir::create((folder / "o-%%%%%%").string());
    ASSERT_TRUE(created) << created.getError();
    struct stat info;
    ASSERT_EQ(stat(created->getPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, mode_t(0700))
        << std::oct << (info.st_mode & 07777);
  }
}

//===----------------------------------------------------------------------===//
// File systems and paths
//===----------------------------------------------------------------------===//

TEST_F(FileUtilsTest, AvailableDiskSpace) {
  ErrorOr<uint64_t> available = getAvailableDiskSpace(folder);
  ASSERT_TRUE(available) << available.getError();
  struct statvfs info;
  ASSERT_EQ(statvfs(folder.c_str(), &info), 0);
  // What an unprivileged process may use, never more than what is free.
  EXPECT_GT(*available, 0u);
  EXPECT_LE(*available, uint64_t(info.f_bfree) * info.f_frsize + (64 << 20));

  ErrorOr<uint64_t> missing = getAvailableDiskSpace(folder / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.getError(),
            errorText(std::errc::no_such_file_or_directory));
}

TEST_F(FileUtilsTest, PathClassification) {
  fs::create_directories(folder / "pkg");
  writeFile(folder / "pkg" / "__init__.zarn", "");
  fs::create_directories(folder / "folderinit" / "__init__.zarn");
  fs::create_directories(folder / "empty");
  fs::create_directories(folder / "linkedinit");
  fs::create_symlink(folder / "pkg" / "__init__.zarn",
                     folder / "linkedinit" / "__init__.zarn");
  writeFile(folder / "main.zarn", "");
  writeFile(folder / "MAIN.ZARN", "");
  fs::create_directories(folder / "dir.zarn");
  writeFile(folder / "lib.zarnc", "");
  writeFile(folder / "LIB.ZARNC", "");
  fs::create_directories(folder / "dir.zarnc");
  writeFile(folder / "lib.zarnc.bak", "");
  fs::create_directory_symlink(folder / "pkg", folder / "pkglink");
  fs::create_symlink(folder / "main.zarn", folder / "link.zarn");
  fs::create_symlink(folder / "absent.zarn", folder / "dangling.zarn");

  struct Case {
    const char *name;
    bool sourcePackage, binaryPackage, sourceFile;
  };
  const Case cases[] = {
      {"pkg", true, false, false},
      {"folderinit", false, false, false},
      {"empty", false, false, false},
      {"linkedinit", true, false, false},
      {"pkglink", true, false, false},
      {"main.zarn", false, false, true},
      {"MAIN.ZARN", false, false, false},
      {"dir.zarn", false, false, false},
      {"link.zarn", false, false, true},
      {"dangling.zarn", false, false, false},
      {"lib.zarnc", false, true, false},
      {"LIB.ZARNC", false, false, false},
      {"dir.zarnc", false, false, false},
      {"lib.zarnc.bak", false, false, false},
      {"absent", false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = folder / c.name;
    EXPECT_EQ(Filesystem::isZarnSourcePackagePath(path), c.sourcePackage);
    EXPECT_EQ(Filesystem::isZarnBinaryPackagePath(path), c.binaryPackage);
    EXPECT_EQ(Filesystem::isZarnSourceFile(path), c.sourceFile);
  }
}

} // namespace
