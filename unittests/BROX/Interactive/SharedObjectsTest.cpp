//===- SharedObjectsTest.cpp - Cell archives kept across sessions ---------===//
//
// The object compiler of a session stores the archives of its cells in the
// user's cache folder. A later session that compiles the same cells loads
// those archives and stores nothing new; one that finds an archive damaged
// compiles the cell again and writes the entry back whole.
//
//===----------------------------------------------------------------------===//

#include "InteractiveTestSupport.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <filesystem>
#include <map>
#include <string>

using namespace kelvo;
using namespace kelvo::Testing;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

/// A call into the library, a definition and a call of it, displayed.
const char *const kCells[] = {
    "print(1)\n",
    "def twice(v: Int) -> Int:\n    return v + v\n",
    "twice(20) + 2\n",
};

class SharedObjectsTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    environment.set("VANTREL_CACHE_DIR", llvm::StringRef(cache));
  }

  /// What `kCells` display through a new session on the shared cache
  /// folder.
  std::string runSession() {
    std::string printed;
    SessionOptions options;
    options.outputCallback = [&](OutputStream, llvm::StringRef text) {
      printed += text;
    };
    std::unique_ptr<InteractiveSession> made = session(std::move(options));
    if (!made)
      return printed;
    for (const char *cell : kCells) {
      Q::ErrorOr<ExecutionResult> result = made->execute(cell);
      EXPECT_TRUE(result && result->success) << cell;
    }
    return printed;
  }

  /// The archives the sessions stored, by their path below the folder.
  std::map<std::string, std::string> objects() const {
    std::map<std::string, std::string> entries;
    readEntries(std::filesystem::path(cache) / kSessionObjectCacheBase.str(),
                entries, "objects");
    return entries;
  }

  Q::Testing::ScopedTempDir folder{"kelvo-shared-objects"};
  std::string cache = folder.at("cache");
};

TEST_F(SharedObjectsTest, ALaterSessionLoadsTheArchivesOfAnEarlierOne) {
  std::string first = runSession();
  // What the library prints reaches the session's output as the display does.
  EXPECT_EQ(first, "1\n42\n");
  std::map<std::string, std::string> stored = objects();
  ASSERT_THAT(stored, Not(IsEmpty()));

  // Its cells compile to the same modules, so every archive it asks for is
  // one stored already: the entries stay exactly as they were.
  EXPECT_EQ(runSession(), first);
  EXPECT_TRUE(objects() == stored);
}

TEST_F(SharedObjectsTest, ADamagedArchiveIsCompiledAgainAndStoredWhole) {
  std::string first = runSession();
  std::map<std::string, std::string> stored = objects();
  ASSERT_THAT(stored, Not(IsEmpty()));

  struct Damage {
    const char *what;
    std::string (*apply)(const std::string &);
  } damages[] = {
      {"emptied", [](const std::string &) { return std::string(); }},
      {"cut in half",
       [](const std::string &bytes) {
         return bytes.substr(0, bytes.size() / 2);
       }},
      {"one byte flipped",
       [](const std::string &bytes) {
         std::string flipped = bytes;
         flipped[flipped.size() / 2] ^= 0x20;
         return flipped;
       }},
  };
  std::filesystem::path root =
      std::filesystem::path(cache) / kSessionObjectCacheBase.str();
  for (const Damage &damage : damages) {
    for (const auto &[name, bytes] : stored) {
      std::filesystem::path path =
          root / std::filesystem::path(name).lexically_relative("objects");
      std::error_code error;
      llvm::raw_fd_ostream os(path.string(), error);
      ASSERT_FALSE(error) << path;
      os << damage.apply(bytes);
    }
    EXPECT_EQ(runSession(), first) << damage.what;
    EXPECT_TRUE(objects() == stored) << damage.what;
  }
}

} // namespace
