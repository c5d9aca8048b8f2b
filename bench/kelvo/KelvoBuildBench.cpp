//===- KelvoBuildBench.cpp - `kelvo build` against clang ------------------===//
//
// The time from a source file to a linked executable, as users see it:
// `kelvo build` of `print(1)` run from the installed prefix against its
// installed standard library, beside `clang-22` building `printf("1\n")`
// in C, at the same optimisation level on both sides (0 and 3), both as
// child processes in the same run. The two alternate, each round starting
// with the other; every kelvo round starts with an empty cache folder
// (removed and made again before the clock), so that kelvo compiles as
// clang does, from nothing. Both executables must print `1`. The table
// gives the minimum and the median of each side and kelvo's median over
// clang's; a failed build or a wrong output is printed as failed, and the
// driver then exits with 1.
//
//   kelvo-build-bench [--rounds=N]
//
//===----------------------------------------------------------------------===//

#include "PairRuns.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::join;

struct Workspace : bench::PrefixWorkspace {
  std::string clang;
  std::vector<std::string> environment;
};

std::optional<Workspace> prepare() {
  std::optional<bench::PrefixWorkspace> base =
      bench::makePrefixWorkspace("kelvo-build-bench", KELVO_TEST_PREFIX);
  std::optional<std::string> clang = bench::findTool("clang-22");
  if (!base || !clang)
    return std::nullopt;
  Workspace w{std::move(*base), *clang, {}};
  if (!bench::writeFile(join(w.folder, "hello.zarn"),
                        "def main():\n    print(1)\n") ||
      !bench::writeFile(join(w.folder, "hello.c"),
                        "#include <stdio.h>\n\nint main(void) {\n"
                        "  printf(\"1\\n\");\n  return 0;\n}\n"))
    return std::nullopt;
  w.environment = bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
  return w;
}

/// Builds with one side at `level`; its seconds, or nothing when the build
/// fails or its executable does not print `1`.
std::optional<double> build(const Workspace &w, bool kelvo,
                            const std::string &level) {
  std::string exe = join(w.folder, kelvo ? "hello" : "hello-c");
  llvm::sys::fs::remove(exe);
  std::pair<int, double> ran;
  if (kelvo) {
    // An empty cache folder, made outside the clock.
    llvm::sys::fs::remove_directories(join(w.folder, "cache"));
    bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
    ran = bench::timedRun(w.kelvo,
                          {"build", "--optimization-level", level,
                           join(w.folder, "hello.zarn"), "-o", exe},
                          w.environment);
  } else {
    ran = bench::timedRun(w.clang,
                          {"-O" + level, join(w.folder, "hello.c"), "-o", exe},
                          w.environment);
  }
  return bench::checkedBuildSeconds(ran, exe, w.environment, "1\n");
}

/// One row per level: both sides' minimum and median, or failed.
bool measure(const Workspace &w, const std::string &level, unsigned rounds) {
  std::vector<double> kelvoTimes, clangTimes;
  for (unsigned round = 0; round < rounds; ++round)
    for (bool kelvo : {round % 2 == 0, round % 2 != 0}) {
      std::optional<double> seconds = build(w, kelvo, level);
      if (!seconds) {
        std::printf("-O%-5s failed: %s's build in round %u failed or its "
                    "program did not print 1\n",
                    level.c_str(), kelvo ? "kelvo" : "clang", round + 1);
        return false;
      }
      (kelvo ? kelvoTimes : clangTimes).push_back(*seconds);
    }
  double kelvoMedian = bench::median(kelvoTimes);
  double clangMedian = bench::median(clangTimes);
  std::printf("-O%-5s %9.1f %9.1f %9.1f %9.1f %6.2f (goal: at most 2)\n",
              level.c_str(),
              *std::min_element(kelvoTimes.begin(), kelvoTimes.end()) * 1e3,
              kelvoMedian * 1e3,
              *std::min_element(clangTimes.begin(), clangTimes.end()) * 1e3,
              clangMedian * 1e3, kelvoMedian / clangMedian);
  std::fflush(stdout);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  unsigned rounds = 10;
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    if (!arg.consume_front("--rounds=") || arg.getAsInteger(10, rounds) ||
        rounds == 0) {
      std::fprintf(stderr, "unknown option '%s'; use --rounds=N\n", argv[i]);
      return 2;
    }
  }
  std::optional<Workspace> w = prepare();
  if (!w)
    return 1;
  std::printf("kelvo build of print(1) / clang-22 of printf, in ms\n");
  std::printf("%-7s %9s %9s %9s %9s %6s\n", "level", "kelvo min", "median",
              "clang min", "median", "ratio");
  bool ok = true;
  for (const char *level : {"0", "3"})
    ok &= measure(*w, level, rounds);
  llvm::sys::fs::remove_directories(w->folder);
  return ok ? 0 : 1;
}
