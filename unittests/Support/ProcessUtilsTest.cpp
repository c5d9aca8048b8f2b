//===- ProcessUtilsTest.cpp -----------------------------------------------===//

#include "Support/ProcessUtils.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Q;

namespace {

TEST(ProcessUtilsTest, AlignedAllocRoundsSizeToAlignment) {
  struct Case {
    uint64_t alignment, size;
    // A lower bound, not an exact size: malloc_usable_size may report more than was asked for.
    // With alignment 64, a request for 100 bytes has to give at least 128.
    uint64_t minimumUsable;
  };
  // Above 8 the block covers the size rounded up to the alignment; at 8 or
  // less it is plain malloc, which aligns to 16 on this platform anyway.
  const Case cases[] = {
      {64, 100, 128}, {16, 1, 16}, {4096, 1, 4096}, {4, 10, 10}, {1, 3, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.alignment << " " << c.size);
    void *memory = alignedAlloc(c.alignment, c.size);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % c.alignment, 0u);
    EXPECT_GE(malloc_usable_size(memory), c.minimumUsable);
    // The block is released with plain free, so alignedAlloc has to take its memory from the C
    // allocator on both of its paths.
    std::free(memory);
  }
}

// 24 is a multiple of 8 but not a power of two, so a check for divisibility alone would let it
// through.
TEST(ProcessUtilsDeathTest, AlignedAllocRefusesNonPowerOfTwo) {
  EXPECT_DEATH((void)alignedAlloc(24, 10), "non-power-of-2 alignment!");
}

// The prefix and the suffix are added without looking at the name, so an empty one still gives
// "lib.so".
TEST(ProcessUtilsTest, SharedLibraryName) {
  EXPECT_EQ(PlatformLibrary::getSharedLibraryName("toskrt"), "libtoskrt.so");
  EXPECT_EQ(PlatformLibrary::getSharedLibraryName(""), "lib.so");
}

class StatmTest : public testing::Test {
protected:
  // Has to be declared before folder, whose initializer reads its path.
  Testing::ScopedTempDir tempDir{"statm"};
  std::filesystem::path folder{tempDir.path().str()};
};

TEST_F(StatmTest, ResidentPagesTimesPageSize) {
  // Asked at run time, since the expected byte counts depend on the system's page size.
  const uint64_t pageSize = sysconf(_SC_PAGESIZE);
  struct Case {
    const char *text;
    uint64_t expected;
  };
  // The second field counts resident pages: 567 pages of, say, 4096 bytes are 2322432 bytes. Two
  // spaces in a row produce an empty piece, so "1234  567 ..." splits into eight. In the last row
  // the empty piece brings the count to seven, and it is then refused as a number. A final newline
  // is accepted.
  const Case cases[] = {
      {"1234 567 89 10 0 200 0\n", 567 * pageSize},
      {"1 0 0 0 0 0 0", 0},
      // Not exactly seven pieces when split at single spaces.
      {"1234 567 89 10 0 200\n", 0},
      {"1234 567 89 10 0 200 0 5\n", 0},
      {"1234  567 89 10 0 200 0\n", 0},
      {"", 0},
      // The resident count is not an unsigned decimal number.
      {"1234 5x7 89 10 0 200 0\n", 0},
      {"1234 -5 89 10 0 200 0\n", 0},
      {"1234  89 10 0 200 0\n", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(
        Detail::getPhysicalMemUsageFromStatm(tempDir.write("statm", c.text)),
        c.expected);
  }
}

// An absent file and a path that names a folder both give 0, the same answer as malformed text. A
// caller cannot tell a failure from a count of zero.
TEST_F(StatmTest, UnreadableFileGivesZero) {
  EXPECT_EQ(Detail::getPhysicalMemUsageFromStatm((folder / "absent").string()),
            0u);
  EXPECT_EQ(Detail::getPhysicalMemUsageFromStatm(folder.string()), 0u);
}

TEST(ProcessUtilsTest, ProcessMemoryUsageIsPlausible) {
  // This process has at least its own code resident and far less than all
  // of memory.
  uint64_t resident = getProcessPhysicalMemUsage();
  EXPECT_GT(resident, 64u * 1024);
  EXPECT_LT(resident, uint64_t(sysconf(_SC_PHYS_PAGES)) *
                          uint64_t(sysconf(_SC_PAGESIZE)));
}

/// A scripted stand-in for getrandom: each step either fails with an errno
/// or delivers up to a number of bytes, numbered consecutively.
struct FakeRandomSource {
  struct Step {
    int error;
    size_t count;
  };
  std::deque<Step> steps;
  // Starts at 1 so that a delivered byte differs from the zeros the buffers are filled with. It
  // runs on across calls, which makes lost or overwritten bytes visible.
  uint8_t next = 1;
  unsigned calls = 0;

  // Plays one step per call. A step with an error sets errno and returns -1; any other delivers at
  // most its count and not more than the caller has room for.
  ssize_t operator()(void *buffer, size_t size) {
    ++calls;
    if (steps.empty())
      return -1; // errno stays 0: an unexpected call fails the test
    Step step = steps.front();
    steps.pop_front();
    if (step.error) {
      errno = step.error;
      return -1;
    }
    size_t count = std::min(step.count, size);
    for (size_t i = 0; i < count; ++i)
      static_cast<uint8_t *>(buffer)[i] = next++;
    return count;
  }
};

TEST(SecureRandomTest, ShortReadsAndInterruptionsAreContinued) {
  FakeRandomSource source;
  // Five calls are needed: an interruption, 3 bytes, two more interruptions, then the 7 bytes
  // still missing out of the 100 on offer. Each continuation has to write behind what is already
  // there, or the bytes would not read 1 to 10.
  source.steps = {{EINTR, 0}, {0, 3}, {EINTR, 0}, {EINTR, 0}, {0, 100}};
  std::vector<uint8_t> bytes(10, 0);
  // The lambda refers to source instead of copying it, so the call count can be read afterwards.
  ErrorOrSuccess result = Detail::fillRandomBytes(
      bytes, [&](void *buffer, size_t size) { return source(buffer, size); });
  ASSERT_TRUE(result) << result.getError();
  EXPECT_EQ(source.calls, 5u);
  for (size_t i = 0; i < bytes.size(); ++i)
    EXPECT_EQ(bytes[i], i + 1);
}

TEST(SecureRandomTest, FailureIsReportedWithoutRetry) {
  FakeRandomSource source;
  // After 2 bytes comes an error other than EINTR. The third step would succeed, so a wrong retry
  // would show up as a third call.
  source.steps = {{0, 2}, {EIO, 0}, {0, 100}};
  std::vector<uint8_t> bytes(10, 0);
  ErrorOrSuccess result = Detail::fillRandomBytes(
      bytes, [&](void *buffer, size_t size) { return source(buffer, size); });
  ASSERT_FALSE(result);
  // The message carries the return value of the read, not errno.
  EXPECT_STREQ(result.getError(), "random read failed with -1");
  EXPECT_EQ(source.calls, 2u);
}

TEST(SecureRandomTest, KernelSourceFillsTheRange) {
  SecureRandomBytesGenerator generator;
  // An empty range is a success with nothing to fill.
  EXPECT_TRUE(generator.getRandomBytes({}));

  std::vector<uint8_t> first(64, 0), second(64, 0);
  ASSERT_TRUE(generator.getRandomBytes(first));
  ASSERT_TRUE(generator.getRandomBytes(second));
  // Equal or all-zero 64-byte draws are beyond chance.
  EXPECT_NE(first, second);
  EXPECT_NE(first, std::vector<uint8_t>(64, 0));
}

TEST(ProcessUtilsTest, ReplaceAll) {
  struct Case {
    std::string text, oldText, newText, expected;
  };
  // Inserted text is not searched again, or replacing "a" by "aa" would not end. Matches are taken
  // from the left without overlap, so "aaaa" with "aa" to "b" gives "bb". An empty search text
  // leaves the string as it is.
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},
      {"abc", "", "x", "abc"},
      {"hello world", "o", "0", "hell0 w0rld"},
      {"abab", "ab", "", ""},
      {"xyz", "q", "r", "xyz"},
      {"aXbXc", "X", "XX", "aXXbXXc"},
      {"aaaa", "aa", "b", "bb"},
      {"", "a", "b", ""},
      {"key=${v}", "${v}", "${v}${v}", "key=${v}${v}"},
  };
  for (const Case &c : cases) {
    // replaceAll works in place, so it gets a copy and the row stays intact for the message.
    std::string text = c.text;
    replaceAll(text, c.oldText, c.newText);
    EXPECT_EQ(text, c.expected)
        << c.text << " / " << c.oldText << " / " << c.newText;
  }
}

TEST(ProcessUtilsTest, ReplaceAllIsLinearInTheMatches) {
  // Moving the tail once per match would make this take minutes.
  std::string text;
  for (int i = 0; i < 300000; ++i)
    text += "a-";
  replaceAll(text, "-", "--");
  // 300000 pairs are 600000 characters, and each of the 300000 dashes adds one more.
  EXPECT_EQ(text.size(), 900000u);
  EXPECT_EQ(text.substr(0, 6), "a--a--");
}

TEST(ProcessUtilsTest, IsTrueLike) {
  // Words are compared without regard to case but have to match in full: blanks are not trimmed,
  // and "yes", "2" and "11" count as false.
  const std::pair<const char *, bool> cases[] = {
      {"1", true},      {"on", true},   {"On", true},   {"ON", true},
      {"true", true},   {"TRUE", true}, {"tRuE", true}, {"", false},
      {"0", false},     {"2", false},   {"yes", false}, {" 1", false},
      {"true ", false}, {"off", false}, {"11", false},  {"false", false},
  };
  for (auto [text, expected] : cases)
    EXPECT_EQ(isTrueLike(text), expected) << '"' << text << '"';
}

} // namespace
