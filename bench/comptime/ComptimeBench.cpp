//===- ComptimeBench.cpp - Compile-time evaluation against clang ----------===//
//
// What compile-time evaluation of source costs: each program of `programs/`
// computes one `comptime` value, and `kelvo build` of it (from the installed
// prefix, with a cache folder of its own every time, so nothing is replayed)
// is timed against the same computation as constexpr C++, `<name>.cpp`,
// checked by `clang++-22 -fsyntax-only -fexperimental-new-constant-interpreter`
// (clang's bytecode constant interpreter, the peer of ours). The step limit
// of clang is raised, as a C++ programmer asking for this much work must.
//
// Each side's fixed cost is subtracted: for kelvo the build of `empty.zarn`
// at the same level, for clang the same file with `-DBASELINE`, which parses
// the headers and the functions but evaluates nothing. The value the built
// program prints is handed to clang as `EXPECTED`, which the peer's
// `static_assert` checks, so both sides compute the same thing. Levels 0
// and 3 (the default) are both measured: level 0 interprets optimised
// private copies of the bodies, level 3 the bodies its own pipeline
// optimised.
//
// The table at the end gives clang's time over kelvo's for the work alone
// (at least 1.0: no slower than clang), from the median of five runs of
// each side.
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Program.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::join;
using bench::readFile;

/// The programs, by their file names in `programs/` without extension.
constexpr const char *kPrograms[] = {"sum_loop", "fib", "sieve",
                                     "string_build"};
constexpr const char *kBaseline = "empty";
constexpr const char *kLevels[] = {"0", "3"};

struct Workspace : bench::PrefixWorkspace {
  std::string clangxx;
};

/// The exit code of `program` run with `arguments` in `environment`, its
/// standard output and error written to `output` when that is not empty.
int run(const std::string &program, llvm::ArrayRef<std::string> arguments,
        const std::vector<std::string> &environment,
        llvm::StringRef output = "") {
  return bench::runProgram(program, arguments, environment, output,
                           /*errorsToOutput=*/true);
}

std::optional<Workspace> prepare() {
  std::optional<bench::PrefixWorkspace> base =
      bench::makePrefixWorkspace("comptime-bench", KELVO_TEST_PREFIX);
  std::optional<std::string> clangxx = bench::findTool("clang++-22");
  if (!base || !clangxx)
    return std::nullopt;
  return Workspace{std::move(*base), *clangxx};
}

const std::optional<Workspace> &workspace() {
  static const std::optional<Workspace> prepared = prepare();
  return prepared;
}

/// One `kelvo build` at `level` with a new cache folder; false on failure.
bool buildWithKelvo(const Workspace &w, llvm::StringRef name,
                    llvm::StringRef level, const std::string &exe,
                    llvm::StringRef log) {
  std::string home = join(w.folder, "home");
  llvm::sys::fs::remove_directories(home);
  if (llvm::sys::fs::create_directories(home))
    return false;
  std::string source = join(COMPTIME_BENCH_PROGRAMS, (name + ".zarn").str());
  return run(w.kelvo, {"build", ("-O" + level).str(), source, "-o", exe},
             bench::kelvoEnvironment(home, KELVO_TEST_PREFIX), log) == 0;
}

std::vector<std::string> clangArguments(llvm::StringRef name,
                                        const std::string &expected,
                                        bool baseline) {
  std::vector<std::string> args{
      "-std=c++20",
      "-fsyntax-only",
      "-fexperimental-new-constant-interpreter",
      "-fconstexpr-steps=2147483647",
      "-DEXPECTED=" + expected,
      join(COMPTIME_BENCH_PROGRAMS, (name + ".cpp").str())};
  if (baseline)
    args.push_back("-DBASELINE");
  return args;
}

/// What each program printed when kelvo built it, checked by clang before
/// any timing; empty when the two disagree or a build failed.
std::map<std::string, std::string> expected;

const std::string &checkedValue(const Workspace &w, llvm::StringRef name) {
  auto [found, inserted] = expected.try_emplace(name.str());
  if (!inserted)
    return found->second;
  std::string exe = join(w.folder, (name + "-check").str());
  std::string log = exe + ".log";
  std::string out = exe + ".out";
  if (!buildWithKelvo(w, name, "3", exe, log) ||
      run(exe, {}, {"PATH=/usr/bin:/bin"}, out) != 0) {
    std::fprintf(stderr, "%s: kelvo build failed, see %s\n", name.str().c_str(),
                 log.c_str());
    return found->second;
  }
  std::string value = llvm::StringRef(readFile(out).value_or("")).trim().str();
  if (value.empty() || run(w.clangxx, clangArguments(name, value, false),
                           {"PATH=/usr/bin:/bin"}, log) != 0) {
    std::fprintf(stderr, "%s: clang does not compute %s, see %s\n",
                 name.str().c_str(), value.c_str(), log.c_str());
    return found->second;
  }
  found->second = value;
  return found->second;
}

/// The median seconds of the runs, by "<name>/<side>": a build runs on
/// every core the machine has, so one run that another process slows
/// would move a mean far more than the median.
std::map<std::string, double> seconds;

template <typename RunT>
void timeRuns(benchmark::State &state, const std::string &key, RunT once) {
  std::vector<double> runs;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool ok = once();
    auto end = std::chrono::steady_clock::now();
    if (!ok) {
      state.SkipWithError("a run failed");
      return;
    }
    double elapsed = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(elapsed);
    runs.push_back(elapsed);
  }
  if (runs.empty())
    return;
  auto middle = runs.begin() + runs.size() / 2;
  std::nth_element(runs.begin(), middle, runs.end());
  seconds[key] = *middle;
}

void BM_Kelvo(benchmark::State &state, const char *name, const char *level) {
  const std::optional<Workspace> &w = workspace();
  bool baseline = llvm::StringRef(name) == kBaseline;
  if (!w || (!baseline && checkedValue(*w, name).empty())) {
    state.SkipWithError("the program could not be checked");
    return;
  }
  std::string exe = join(w->folder, std::string(name) + "-O" + level);
  timeRuns(state, std::string(name) + "/kelvo-O" + level,
           [&] { return buildWithKelvo(*w, name, level, exe, exe + ".log"); });
}

void BM_Clang(benchmark::State &state, const char *name, bool baseline) {
  const std::optional<Workspace> &w = workspace();
  if (!w || checkedValue(*w, name).empty()) {
    state.SkipWithError("the program could not be checked");
    return;
  }
  std::vector<std::string> args =
      clangArguments(name, checkedValue(*w, name), baseline);
  timeRuns(state, std::string(name) + (baseline ? "/clang-base" : "/clang"),
           [&] { return run(w->clangxx, args, {"PATH=/usr/bin:/bin"}) == 0; });
}

void registerAll() {
  auto add = [](const std::string &label, auto &&...args) {
    benchmark::RegisterBenchmark(label.c_str(), args...)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  };
  for (const char *level : kLevels)
    add(std::string(kBaseline) + "/kelvo-O" + level, BM_Kelvo, kBaseline,
        level);
  for (const char *name : kPrograms) {
    for (const char *level : kLevels)
      add(std::string(name) + "/kelvo-O" + level, BM_Kelvo, name, level);
    add(std::string(name) + "/clang", BM_Clang, name, false);
    add(std::string(name) + "/clang-base", BM_Clang, name, true);
  }
}

/// The seconds recorded under `key`, if any.
std::optional<double> recorded(const std::string &key) {
  auto found = seconds.find(key);
  if (found == seconds.end() || found->second <= 0)
    return std::nullopt;
  return found->second;
}

} // namespace

int main(int argc, char **argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\ncompile-time work (baselines subtracted), clang / kelvo "
              "build (goal: at least 1.00)\n");
  std::printf("  %-14s %10s %10s %10s %8s %8s\n", "program", "clang ms",
              "-O0 ms", "-O3 ms", "-O0", "-O3");
  for (const char *name : kPrograms) {
    std::optional<double> clang = recorded(std::string(name) + "/clang");
    std::optional<double> clangBase =
        recorded(std::string(name) + "/clang-base");
    if (!clang || !clangBase)
      continue;
    double peer = *clang - *clangBase;
    std::printf("  %-14s %10.1f", name, peer * 1000);
    double ours[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      std::string level = kLevels[i];
      std::optional<double> kelvo =
          recorded(std::string(name) + "/kelvo-O" + level);
      std::optional<double> base =
          recorded(std::string(kBaseline) + "/kelvo-O" + level);
      ours[i] = kelvo && base ? *kelvo - *base : 0;
      std::printf(" %10.1f", ours[i] * 1000);
    }
    for (double work : ours) {
      if (work > 0)
        std::printf(" %8.2f", peer / work);
      else
        std::printf(" %8s", "-");
    }
    std::printf("\n");
  }
  if (const std::optional<Workspace> &w = workspace())
    llvm::sys::fs::remove_directories(w->folder);
  return 0;
}
