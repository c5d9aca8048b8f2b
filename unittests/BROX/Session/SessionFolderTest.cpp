//===- SessionFolderTest.cpp - The temporary folder of a session ----------===//

#include "BROX/Session/SessionFolder.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "gtest/gtest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

using namespace kelvo;
using Q::Testing::ScopedEnvironment;
using Q::Testing::ScopedTempDir;
namespace fs = std::filesystem;

namespace {

std::set<std::string> listNames(const fs::path &folder) {
  std::set<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(SessionFolderTest, NamesAreThoseOfTheModel) {
  struct Case {
    const char *name;
    bool matches;
  } cases[] = {
      {"kelvo-session.0a9f3c", true},
      {"kelvo-session.000000", true},
      {"kelvo-session.0A9F3C", false},
      {"kelvo-session.0a9f3", false},
      {"kelvo-session.0a9f3c0", false},
      {"kelvo-session.0a9f3g", false},
      {"kelvo-session.", false},
      {"kelvo-session.0a9f3c/", false},
      {"xkelvo-session.0a9f3c", false},
      {"kelvo-gpu.0a9f3c", false},
      {"", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isSessionFolderName(c.name), c.matches) << c.name;
}

// What a sweep finds in the temporary folder, and what it may remove: only
// the empty, unheld folders of the model that are this user's, never through
// a link and never what a link points at.
TEST(SessionFolderTest, SweepRemovesOnlyAbandonedEmptySessionFolders) {
  ScopedTempDir root("session-sweep");
  fs::path parent = root.at("tmp");
  fs::path elsewhere = root.at("elsewhere");
  fs::create_directories(parent);
  fs::create_directories(elsewhere / "kelvo-session.eeeeee");

  fs::create_directories(parent / "kelvo-session.000001");
  fs::create_directories(parent / "kelvo-session.000002");
  fs::create_directories(parent / "kelvo-session.000003");
  root.write("tmp/kelvo-session.000003/left");
  fs::create_directories(parent / "kelvo-session.000004" / "sub");
  root.write("tmp/kelvo-session.000005", "a file");
  fs::create_symlink(elsewhere / "kelvo-session.eeeeee",
                     parent / "kelvo-session.000006");
  fs::create_directories(parent / "kelvo-session.beef00");
  fs::create_directories(parent / "kelvo-session.ABCDEF");
  fs::create_directories(parent / "other.000007");
  fs::create_directories(parent / "kelvo-session.others");
  fs::create_directories(parent / "kelvo-session.0000aa");
  // Another user's folder: made so with the owner changed, which root may
  // do; anyone else makes no such folder and the row tells nothing.
  bool foreign =
      ::chown((parent / "kelvo-session.0000aa").c_str(), 65534, 65534) == 0;
  if (!foreign)
    fs::remove(parent / "kelvo-session.0000aa");

  // A live session holds its folder; the lock belongs to this open folder,
  // so the sweep's own attempt fails as it would in another process.
  int held =
      ::open((parent / "kelvo-session.beef00").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  EXPECT_EQ(removeAbandonedSessionFolders(parent), 2u);
  std::set<std::string> expected = {
      "kelvo-session.000003", "kelvo-session.000004", "kelvo-session.000005",
      "kelvo-session.000006", "kelvo-session.beef00", "kelvo-session.ABCDEF",
      "other.000007",         "kelvo-session.others"};
  if (foreign)
    expected.insert("kelvo-session.0000aa");
  EXPECT_EQ(listNames(parent), expected);
  EXPECT_TRUE(fs::is_directory(elsewhere / "kelvo-session.eeeeee"));
  EXPECT_EQ(listNames(parent / "kelvo-session.000003"),
            std::set<std::string>{"left"});

  // Let go, the folder is abandoned too.
  ::close(held);
  EXPECT_EQ(removeAbandonedSessionFolders(parent), 1u);
  EXPECT_FALSE(fs::exists(parent / "kelvo-session.beef00"));
  EXPECT_EQ(removeAbandonedSessionFolders(root.at("missing")), 0u);
}

// A session killed outright leaves its folder; the next one removes it, and
// keeps the folder of a session that still runs.
TEST(SessionFolderTest, NextSessionRemovesTheFolderOfAKilledOne) {
  ScopedTempDir root("session-killed");
  ScopedEnvironment environment;
  environment.set("TMPDIR", root.path());

  int toChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  auto startSession = [&]() -> pid_t {
    pid_t child = ::fork();
    if (child == 0) {
      Q::ErrorOr<SessionFolder> folder = SessionFolder::create();
      char byte = folder ? 'y' : 'n';
      (void)!::write(toChild[1], &byte, 1);
      ::pause();
      ::_exit(0);
    }
    char byte = 0;
    EXPECT_EQ(::read(toChild[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    return child;
  };
  pid_t killed = startSession();
  pid_t running = startSession();
  ASSERT_EQ(listNames(root.path().str()).size(), 2u);
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);

  fs::path mine;
  {
    Q::ErrorOr<SessionFolder> folder = SessionFolder::create();
    ASSERT_TRUE(folder) << folder.getError();
    mine = folder->getPath();
    EXPECT_TRUE(isSessionFolderName(mine.filename().string()));
    // The killed session's folder is gone; the running one's and this one's
    // remain.
    EXPECT_EQ(listNames(root.path().str()).size(), 2u);
    EXPECT_TRUE(fs::is_directory(mine));
  }
  EXPECT_FALSE(fs::exists(mine));
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  ::close(toChild[0]);
  ::close(toChild[1]);
  EXPECT_EQ(listNames(root.path().str()).size(), 1u);
}

} // namespace
