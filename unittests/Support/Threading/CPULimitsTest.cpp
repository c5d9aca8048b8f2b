//===- CPULimitsTest.cpp --------------------------------------------------===//

#include "Support/Threading/CPULimits.h"

#include "TestUtils/DebugOutputCapture.h"
#include "TestUtils/FixtureTree.h"

#include "llvm/ADT/StringSet.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace Q;
using namespace Q::Detail;
using Q::Testing::DebugOutputCapture;
using Q::Testing::FixtureTree;

namespace {

using Files = std::vector<std::pair<const char *, const char *>>;

// Checks how the Linux CPU quota is found and turned into millicores, thousandths of a CPU.
// Whole-tree tests write cgroup files into a FixtureTree and let getLinuxCPULimits() read them;
// parser tests pass text straight to the single parsing functions. The controller list decides
// between cgroup versions 1 and 2, /proc/self/cgroup names the group, and the group's quota files
// give the numbers. An absent value stands for no quota as well as for input that was rejected, so
// separate tests look at the error texts and the debug stream.
constexpr const char *kControllers = "/sys/fs/cgroup/cgroup.controllers";
constexpr const char *kSelfCgroup = "/proc/self/cgroup";

std::unique_ptr<llvm::MemoryBuffer> buffer(llvm::StringRef text) {
  return llvm::MemoryBuffer::getMemBufferCopy(text);
}

/// The millicores that the reader finds in a tree holding `files`.
std::optional<uint64_t> readTree(const Files &files) {
  // Each call builds its own tree, so files of one case cannot affect the next. It must stay in
  // place until the limits have been read.
  FixtureTree tree;
  for (const auto &[path, contents] : files)
    tree.write(path, contents);
  return getLinuxCPULimits(tree.path()).toMillicores();
}

// The result is quota * 1000 / period, rounded down: 1 * 1000 / 3 gives 333. A quota of -1 means
// unlimited and gives no value.
TEST(CPULimitsTest, ToMillicores) {
  struct Case {
    linuxCPULimits limits;
    std::optional<uint64_t> millicores;
  } cases[] = {
      {{-1, 100000}, std::nullopt},
      {{150000, 100000}, 1500},
      {{1000, 100000}, 10},
      {{1, 3}, 333},
      // The product quota * 1000 exceeds 32 bits.
      {{INT32_MAX, 1000000}, 2147483},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.limits.quota_us << "/" << c.limits.period_us);
    EXPECT_EQ(c.limits.toMillicores(), c.millicores);
  }
  // The defaults describe "no limit", with the period that is also used when a version 2 file
  // names none.
  linuxCPULimits unknown;
  EXPECT_EQ(unknown.quota_us, -1);
  EXPECT_EQ(unknown.period_us, 100000);
}

// Quotas start at 1000 us and periods run from 1000 to 1000000 us, both ends included, so the
// cases sit on either side of each bound. "50000" has no period and gets 100000, hence 500.
// 2147483648 is one more than a signed 32-bit integer holds.
TEST(CPULimitsTest, V2QuotaFile) {
  struct Case {
    const char *cpuMax;
    std::optional<uint64_t> millicores;
  } cases[] = {
      {"max 100000\n", std::nullopt},
      {"150000 100000\n", 1500},
      {"50000", 500},
      {"1000 100000\n", 10},
      {"999 100000\n", std::nullopt},
      {"-5 100000\n", std::nullopt},
      {"100000 1000\n", 100000},
      {"100000 1000000\n", 100},
      {"100000 999\n", std::nullopt},
      {"100000 1000001\n", std::nullopt},
      {"max\n", std::nullopt},
      {"2147483648 100000\n", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"abc def\n", std::nullopt},
      {"150000 1e5\n", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cpuMax);
    EXPECT_EQ(readTree({{kControllers, "cpuset cpu io memory pids\n"},
                        {kSelfCgroup, "0::/job\n"},
                        {"/sys/fs/cgroup/job/cpu.max", c.cpuMax}}),
              c.millicores);
  }
}

// The search starts at the process's own group and climbs until it meets a cpu.max. For /a/b
// without one, the file of /a applies: 200000 / 100000 is two CPUs, or 2000. When the group itself
// cannot be determined, a cpu.max at the top of the hierarchy is not used as a substitute.
TEST(CPULimitsTest, V2GroupWithoutQuotaUsesNearestAncestor) {
  struct Case {
    const char *name;
    Files files;
    std::optional<uint64_t> millicores;
  } cases[] = {
      {"own quota wins",
       {{kSelfCgroup, "0::/a/b\n"},
        {"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"},
        {"/sys/fs/cgroup/a/b/cpu.max", "50000 100000\n"}},
       500},
      {"parent's quota",
       {{kSelfCgroup, "0::/a/b\n"},
        {"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
       2000},
      {"no group has a quota file",
       {{kSelfCgroup, "0::/a/b\n"}, {"/sys/fs/cgroup/a/b/cpu.weight", "100\n"}},
       std::nullopt},
      {"root group", {{kSelfCgroup, "0::/\n"}}, std::nullopt},
      {"v1 lines before the v2 line",
       {{kSelfCgroup, "12:pids:/x\n1:cpu,cpuacct:/x\n0::/a\n"},
        {"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"}},
       3000},
      {"no v2 line", {{kSelfCgroup, "1:cpu,cpuacct:/a\n"}}, std::nullopt},
      {"empty group line", {{kSelfCgroup, "0::\n"}}, std::nullopt},
      {"no /proc/self/cgroup",
       {{"/sys/fs/cgroup/cpu.max", "300000 100000\n"}},
       std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Files files = c.files;
    // Every case lists "cpu" as a version 2 controller; without this file the reader would turn to
    // version 1.
    files.emplace_back(kControllers, "cpu memory\n");
    EXPECT_EQ(readTree(files), c.millicores);
  }
}

// The kernel ends the controller list with a line feed; "cpu" must be found
// wherever it stands, including last or alone.
TEST(CPULimitsTest, ControllerListChoosesVersion) {
  // Both hierarchies are present with different quotas, so the result shows
  // which one was read: version 2 gives 1500, version 1 gives 3000.
  const Files both = {
      {kSelfCgroup, "4:cpu,cpuacct:/job\n0::/job\n"},
      {"/sys/fs/cgroup/job/cpu.max", "150000 100000\n"},
      {"/sys/fs/cgroup/cpu/job/cpu.cfs_quota_us", "300000\n"},
      {"/sys/fs/cgroup/cpu/job/cpu.cfs_period_us", "100000\n"},
  };
  // A null list means that the file does not exist, while "" is a file without contents; both lead
  // to version 1. "cpuset" and "cpuacct" begin with "cpu" but must not count as it, so names are
  // compared whole.
  struct Case {
    const char *controllers;
    uint64_t millicores;
  } cases[] = {
      {nullptr, 3000},
      {"cpuset cpu io memory pids\n", 1500},
      {"cpu\n", 1500},
      {"cpu", 1500},
      {"io memory cpu\n", 1500},
      {"io memory pids cpu\n", 1500},
      {"io\tmemory  cpu\r\n", 1500},
      {"cpuset io memory\n", 3000},
      {"cpuacct\n", 3000},
      {"", 3000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.controllers ? c.controllers : "(no controller list)");
    Files files = both;
    if (c.controllers)
      files.emplace_back(kControllers, c.controllers);
    EXPECT_EQ(readTree(files), c.millicores);
  }
}

// Only the controller fields "cpu" and "cpu,cpuacct" are accepted, in exactly that spelling. The
// quota files always lie at the same path, so in cases with a good quota and period an absent
// result comes from the cgroup line. Unlike version 2, a missing period is not replaced by a
// default.
TEST(CPULimitsTest, V1QuotaFiles) {
  struct Case {
    const char *name;
    const char *cgroup;
    const char *quota;  // null: no file
    const char *period; // null: no file
    std::optional<uint64_t> millicores;
  } cases[] = {
      {"quota and period", "4:cpu,cpuacct:/docker/abc\n", "200000\n",
       "100000\n", 2000},
      {"among other controllers",
       "12:pids:/docker/abc\ngarbage\n4:cpu,cpuacct:/docker/abc\n", "150000\n",
       "100000\n", 1500},
      {"cpu controller on its own", "4:cpu:/docker/abc\n", "200000\n",
       "100000\n", 2000},
      {"cpu on its own among other controllers",
       "12:pids:/docker/abc\n5:cpuacct:/docker/abc\n4:cpu:/docker/abc\n",
       "150000\n", "100000\n", 1500},
      {"cpu on its own without a quota", "4:cpu:/docker/abc\n", "-1\n",
       "100000\n", std::nullopt},
      {"reversed controller field", "4:cpuacct,cpu:/docker/abc\n", "200000\n",
       "100000\n", std::nullopt},
      {"cpuacct alone", "5:cpuacct:/docker/abc\n", "200000\n", "100000\n",
       std::nullopt},
      {"cpu with another controller", "4:cpu,cpuset:/docker/abc\n", "200000\n",
       "100000\n", std::nullopt},
      {"no quota", "4:cpu,cpuacct:/docker/abc\n", "-1\n", "100000\n",
       std::nullopt},
      {"empty group path", "4:cpu,cpuacct:\n", "200000\n", "100000\n",
       std::nullopt},
      {"missing period", "4:cpu,cpuacct:/docker/abc\n", "200000\n", nullptr,
       std::nullopt},
      {"missing quota", "4:cpu,cpuacct:/docker/abc\n", nullptr, "100000\n",
       std::nullopt},
      {"garbage quota", "4:cpu,cpuacct:/docker/abc\n", "lots\n", "100000\n",
       std::nullopt},
      {"zero period", "4:cpu,cpuacct:/docker/abc\n", "200000\n", "0\n",
       std::nullopt},
      {"quota beyond 32 bits", "4:cpu,cpuacct:/docker/abc\n", "2147483648\n",
       "100000\n", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Files files = {{kSelfCgroup, c.cgroup}};
    if (c.quota)
      files.emplace_back("/sys/fs/cgroup/cpu/docker/abc/cpu.cfs_quota_us",
                         c.quota);
    if (c.period)
      files.emplace_back("/sys/fs/cgroup/cpu/docker/abc/cpu.cfs_period_us",
                         c.period);
    EXPECT_EQ(readTree(files), c.millicores);
  }
}

// Covers the parsers alone, without the range checks that getLinuxCPULimits() adds. "max" becomes
// a quota of -1. With a third field on the line, the period comes out as the default 100000
// instead of the 250000 written there.
TEST(CPULimitsTest, ParserMessages) {
  struct Case {
    const char *text;
    const char *error; // null: parses
    int32_t quota;
    int32_t period;
  } v2Cases[] = {
      {"", "can't parse empty CPU max and period", 0, 0},
      {"  ", "can't parse empty CPU max and period", 0, 0},
      {"abc 100000", "can't parse CPU max as an int", 0, 0},
      {"max\n", "can't parse CPU max as an int", 0, 0},
      {"100000 xyz", "can't parse CPU period as an int", 0, 0},
      {"max 100000\n", nullptr, -1, 100000},
      {" 150000 250000\n", nullptr, 150000, 250000},
      {"150000 250000 7\n", nullptr, 150000, 100000},
  };
  for (const Case &c : v2Cases) {
    SCOPED_TRACE(c.text);
    ErrorOr<linuxCPULimits> limits = parseV2CPULimits(*buffer(c.text));
    if (c.error) {
      ASSERT_TRUE(limits.isError());
      EXPECT_STREQ(limits.getError(), c.error);
      // The numbers in an error case are only fillers and are not compared.
      continue;
    }
    ASSERT_FALSE(limits.isError()) << limits.getError();
    EXPECT_EQ(limits->quota_us, c.quota);
    EXPECT_EQ(limits->period_us, c.period);
  }

  // Spaces, tabs and line ends around the version 1 numbers are ignored.
  ErrorOr<linuxCPULimits> v1 =
      parseV1CPULimits(*buffer(" 200000\n"), *buffer("\t100000\r\n"));
  ASSERT_FALSE(v1.isError()) << v1.getError();
  EXPECT_EQ(v1->quota_us, 200000);
  EXPECT_EQ(v1->period_us, 100000);
  EXPECT_STREQ(parseV1CPULimits(*buffer("x"), *buffer("100000")).getError(),
               "can't parse CPU quota as an int");
  EXPECT_STREQ(parseV1CPULimits(*buffer("200000"), *buffer("")).getError(),
               "can't parse CPU period as an int");
}

// These parsers return the path of the group, not of a quota file. Version 1 takes it from the
// text alone; version 2 also needs a callback that tells whether a quota file exists.
TEST(CPULimitsTest, CgroupFileParsers) {
  struct V1Case {
    const char *text, *path;
  } v1Cases[] = {
      {"3:memory:/m\n\n2: cpu,cpuacct :/g/h \n", "/g/h"},
      {"3:cpuacct:/a\n2:cpu:/g\n", "/g"},
      {"2: cpu :/g/h\n", "/g/h"},
      // The first matching line wins.
      {"2:cpu:/first\n1:cpu,cpuacct:/second\n", "/first"},
  };
  for (const V1Case &c : v1Cases) {
    SCOPED_TRACE(c.text);
    ErrorOr<std::string> v1 = parseV1CPUCgroupFile(*buffer(c.text));
    ASSERT_FALSE(v1.isError()) << v1.getError();
    EXPECT_EQ(*v1, c.path);
  }
  // A missing controller, a missing path field and a blank path all end in the same error.
  for (const char *text :
       {"", "1:cpuacct:/g\n", "2:cpuacct,cpu:/g\n", "2:cpu,cpuset:/g\n",
        "2:cpu,cpuacct\n", "2:cpu,cpuacct: \n", "2:cpu:\n", "2:cpu\n"}) {
    SCOPED_TRACE(text);
    EXPECT_STREQ(parseV1CPUCgroupFile(*buffer(text)).getError(),
                 "could not parse v1 CPU cgroup");
  }

  // Compares paths without regard to doubled slashes.
  llvm::StringSet<> quotaFiles = {"/sys/fs/cgroup/a/cpu.max"};
  std::vector<std::string> asked;
  // Takes the place of the file system and notes each path it is asked for, so that the order of
  // the search can be checked too.
  auto exists = [&](llvm::StringRef path) {
    std::string normal;
    // Drops a slash that follows a slash, so "/cgroup//a" becomes "/cgroup/a". The test for an
    // empty string must come before back(), which needs at least one character.
    for (char ch : path)
      if (ch != '/' || normal.empty() || normal.back() != '/')
        normal += ch;
    asked.push_back(normal);
    return quotaFiles.contains(normal);
  };
  ErrorOr<std::string> v2 =
      parseV2CPUCgroupFile(*buffer("0::/a/b/c\n"), exists);
  ASSERT_FALSE(v2.isError()) << v2.getError();
  EXPECT_EQ(*v2, "/a");
  // Compared before the parser runs again, since later calls append to the same list.
  EXPECT_EQ(asked, (std::vector<std::string>{"/sys/fs/cgroup/a/b/c/cpu.max",
                                             "/sys/fs/cgroup/a/b/cpu.max",
                                             "/sys/fs/cgroup/a/cpu.max"}));

  // This line is well formed, but no group on the way up has a quota file, which gives a different
  // error from the malformed lines below.
  EXPECT_STREQ(parseV2CPUCgroupFile(*buffer("0::/x/y\n"), exists).getError(),
               "could not resolve CPU max file");
  for (const char *text : {"", "0::\n", "1:cpu:/a\n", "0:/a\n"}) {
    SCOPED_TRACE(text);
    EXPECT_STREQ(parseV2CPUCgroupFile(*buffer(text), exists).getError(),
                 "could not parse v2 CPU cgroup");
  }
}

// Callers only see an absent limit; the reason goes to the debug stream. The capture must
// therefore be set up before the tree is read.
TEST(CPULimitsTest, RejectionsAreReportedOnTheDebugStream) {
  struct Case {
    const char *cpuMax;
    const char *line;
  } cases[] = {
      {"999 100000\n", "getLinuxCPULimits: Expected cpu quota above 1ms\n"},
      {"1000 999\n",
       "getLinuxCPULimits: Expected cpu period between 1ms and 1s\n"},
      {"many\n", "getLinuxCPULimits: can't parse CPU max as an int\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cpuMax);
    DebugOutputCapture capture("threading-hw-info");
    std::optional<uint64_t> millicores =
        readTree({{kControllers, "cpu\n"},
                  {kSelfCgroup, "0::/job\n"},
                  {"/sys/fs/cgroup/job/cpu.max", c.cpuMax}});
    std::string output = capture.take();
    EXPECT_EQ(millicores, std::nullopt);
    // Searches for the line instead of comparing everything, as other messages may share the
    // stream.
    EXPECT_NE(output.find(c.line), std::string::npos) << output;
  }

  FixtureTree empty;
  DebugOutputCapture capture("threading-hw-info");
  getLinuxCPULimits(empty.path());
  std::string output = capture.take();
  // The message has to name the path inside the fixture, which shows that the reader keeps to the
  // root it was given and does not open the machine's own file.
  EXPECT_NE(output.find("fileBuffer: Could not open " +
                        empty.resolve("/proc/self/cgroup")),
            std::string::npos)
      << output;
}

TEST(CPULimitsTest, ThisMachine) {
  ErrorOr<CPULimits> limits = CPULimits::get();
  ASSERT_FALSE(limits.isError());
  // The smallest accepted quota over the longest period, 1000 / 1000000 us, is still 1 millicore,
  // so a limit can never be reported as 0.
  if (limits->millicores)
    EXPECT_GE(*limits->millicores, 1u);
  // Reads the machine's files a second time, so the test relies on the quota staying the same in
  // between.
  EXPECT_EQ(limits->millicores, getLinuxCPULimits().toMillicores());
}

} // namespace
