//===- EndedStoreTest.cpp - A session ended in the middle of a store ------===//
//
// A session that ends while it writes a transform-cache entry must leave the
// entry complete or absent, never a part of it that a later session reads.
// The session runs in a child whose file-size limit ends it with SIGXFSZ at
// the first write beyond the limit, so a store is stopped half-way at a
// chosen point; a later session on the same cache folder must then print
// what a session on an empty folder prints and leave the same entries.
//
//===----------------------------------------------------------------------===//

#include "InteractiveTestSupport.h"

#include "TestUtils/RunInChild.h"
#include "TestUtils/ScopedTempDir.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

using namespace kelvo;
using namespace kelvo::Testing;

namespace {

const char *const kCells[] = {
    "def answer() -> Int:\n    return 41\n",
    "var x = answer()\n",
    "x + 1\n",
    "print(answer() * 2)\n",
};

class EndedStoreTest : public SessionTest {
protected:
  /// Runs `kCells` in a child on the cache folder `cache`, writing no file
  /// beyond `limit` bytes; returns what the cells printed and reported, and
  /// sets `status` to how the child ended.
  std::string runCells(const std::string &cache, rlim_t limit, int &status) {
    environment.set("VANTREL_CACHE_DIR", llvm::StringRef(cache));
    return Q::Testing::runInChild(
        [&]() -> std::string {
          rlimit noCore{0, 0};
          setrlimit(RLIMIT_CORE, &noCore);
          rlimit files;
          getrlimit(RLIMIT_FSIZE, &files);
          files.rlim_cur = limit;
          setrlimit(RLIMIT_FSIZE, &files);

          std::string text;
          SessionOptions options;
          options.outputCallback = [&](OutputStream, llvm::StringRef output) {
            text += output;
          };
          Q::ErrorOr<std::unique_ptr<InteractiveSession>> session =
              InteractiveSession::create(std::move(options));
          if (!session)
            return "no session: " + std::string(session.getError());
          for (const char *cell : kCells) {
            Q::ErrorOr<ExecutionResult> result = (*session)->execute(cell);
            if (!result)
              return text + "unusable: " + std::string(result.getError());
            text += result->success ? "[ok]\n" : "[failed]\n";
            for (const Diagnostic &diagnostic : result->diagnostics)
              text += diagnostic.message + "\n";
          }
          return text;
        },
        &status);
  }

  static std::map<std::string, std::string>
  entriesOf(const std::string &cache) {
    std::map<std::string, std::string> entries;
    readEntries(cache, entries, "cache");
    return entries;
  }
};

TEST_F(EndedStoreTest, StoreStoppedHalfWayLeavesACompleteEntryOrNone) {
  Q::Testing::ScopedTempDir folder("kelvo-ended-store");
  int status = 0;
  std::string reference =
      runCells(folder.at("reference"), RLIM_INFINITY, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << reference;
  ASSERT_EQ(std::count(reference.begin(), reference.end(), '['),
            std::ssize(kCells))
      << reference;
  std::map<std::string, std::string> complete =
      entriesOf(folder.at("reference"));
  ASSERT_FALSE(complete.empty());

  // Limits inside the smallest, a middling and the largest entry, and one
  // byte short of the largest.
  std::vector<size_t> sizes;
  for (const auto &entry : complete)
    sizes.push_back(entry.second.size());
  std::sort(sizes.begin(), sizes.end());
  const rlim_t limits[] = {1, sizes.front() / 2, sizes[sizes.size() / 2] / 2,
                           sizes.back() / 2, sizes.back() - 1};

  bool someKept = false, someLost = false;
  for (size_t i = 0; i < std::size(limits); ++i) {
    SCOPED_TRACE("file-size limit " + std::to_string(limits[i]));
    std::string cache = folder.at("cut-" + std::to_string(i));
    std::string cut = runCells(cache, limits[i], status);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << cut;

    std::map<std::string, std::string> left = entriesOf(cache);
    for (const auto &[name, content] : left) {
      auto found = complete.find(name);
      ASSERT_NE(found, complete.end()) << name << " is no complete entry";
      EXPECT_TRUE(content == found->second) << name << " is cut short";
    }
    someKept |= !left.empty();
    someLost |= left.size() < complete.size();

    // What was left is read as it stands: the same cells print the same
    // and the folder ends as a run on an empty one leaves it.
    std::string again = runCells(cache, RLIM_INFINITY, status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << again;
    EXPECT_EQ(again, reference);
    EXPECT_TRUE(entriesOf(cache) == complete);
  }
  // The table reached both outcomes: entries completed before the end and
  // entries whose store was stopped.
  EXPECT_TRUE(someKept);
  EXPECT_TRUE(someLost);
}

} // namespace
