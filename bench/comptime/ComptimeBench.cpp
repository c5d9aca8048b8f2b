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
// A build runs on every core, so other processes on the machine move its
// time by more than the work of the smaller programs. Each run of a program
// is therefore followed at once by a run of its baseline, so that both see
// the machine in the same state, and the work is the fastest run of the
// program less the fastest run of its baseline, over seven of each: the
// work is the same every time and a loaded machine only adds to it, so the
// fastest run is the one nearest to its cost. Clang's side is measured the
// same way. The table at the end gives each work in milliseconds, even
// where it is within the noise, with the noise beside it (how far apart the
// two fastest runs of the program or of its baseline are), and clang's time
// over kelvo's for it (at least 1.0: no slower than clang). Where either
// work is not larger than its noise, a single ratio would say more than
// the runs do, so the table gives the interval the ratio lies in instead.
// Each kelvo build starts with a new cache folder, made before the clock
// starts, and the executable it built is run after the clock stops and
// must print the checked value, at both levels. A program whose build or
// check fails is printed as failed, and the driver then exits with 1; a
// program none of whose benchmarks ran (`--benchmark_filter`) has no row.
//
//   comptime-bench [--runs=N] [benchmark options]
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Program.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using bench::join;
using bench::readFile;

/// The programs, by their file names in `programs/` without extension.
constexpr const char *kPrograms[] = {"sum_loop", "fib", "sieve",
                                     "string_build"};
/// The program whose build is every program's baseline.
constexpr const char *kBaseline = "empty";
constexpr const char *kLevels[] = {"0", "3"};
/// The runs of each program and of its baseline per benchmark.
int runsPerBenchmark = 7;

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

/// The environment of a kelvo build with a new, empty cache folder.
std::vector<std::string> freshHome(const Workspace &w) {
  std::string home = join(w.folder, "home");
  llvm::sys::fs::remove_directories(home);
  return bench::kelvoEnvironment(home, KELVO_TEST_PREFIX);
}

/// One `kelvo build` at `level` in `environment`; false on failure.
bool buildWithKelvo(const Workspace &w, llvm::StringRef name,
                    llvm::StringRef level, const std::string &exe,
                    llvm::StringRef log,
                    const std::vector<std::string> &environment) {
  std::string source = join(COMPTIME_BENCH_PROGRAMS, (name + ".zarn").str());
  return run(w.kelvo, {"build", ("-O" + level).str(), source, "-o", exe},
             environment, log) == 0;
}

/// Whether `exe` runs and prints `value` (the baseline prints 0).
bool printsValue(const std::string &exe, llvm::StringRef value) {
  std::string out = exe + ".out";
  if (run(exe, {}, {"PATH=/usr/bin:/bin"}, out) != 0)
    return false;
  return llvm::StringRef(readFile(out).value_or("")).trim() == value;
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
  if (!buildWithKelvo(w, name, "3", exe, log, freshHome(w)) ||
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

/// The fastest seconds of the runs, by "<name>/<side>", the baselines'
/// under "<name>/<side>-base".
std::map<std::string, double> seconds;
/// How far the two fastest runs of a side or of its baseline lie apart,
/// whichever is further, by "<name>/<side>": a work below it is noise.
std::map<std::string, double> noise;

/// The keys ("<name>/<side>") of the benchmarks that failed.
std::set<std::string> failed;

/// One timed run: what it needs first, the run, and the check of what it
/// made, the first and the last outside the clock.
struct Step {
  std::function<bool()> before;
  std::function<bool()> timed;
  std::function<bool()> after;
};

/// The seconds the step's timed part took, or nothing when any part failed.
std::optional<double> timeOnce(const Step &step) {
  if (step.before && !step.before())
    return std::nullopt;
  auto start = std::chrono::steady_clock::now();
  bool ok = step.timed();
  auto end = std::chrono::steady_clock::now();
  if (!ok || (step.after && !step.after()))
    return std::nullopt;
  return std::chrono::duration<double>(end - start).count();
}

/// Runs `work` and then `baseline` once per iteration and records the
/// fastest run of each under `key` and `key + "-base"`.
void timeInterleaved(benchmark::State &state, const std::string &key,
                     const Step &work, const Step &baseline) {
  std::vector<double> runs, baseRuns;
  for (auto _ : state) {
    std::optional<double> elapsed = timeOnce(work);
    std::optional<double> elapsedBase = timeOnce(baseline);
    if (!elapsed || !elapsedBase) {
      failed.insert(key);
      state.SkipWithError("a run failed");
      return;
    }
    state.SetIterationTime(*elapsed);
    runs.push_back(*elapsed);
    baseRuns.push_back(*elapsedBase);
  }
  if (runs.empty())
    return;
  llvm::sort(runs);
  llvm::sort(baseRuns);
  seconds[key] = runs[0];
  seconds[key + "-base"] = baseRuns[0];
  if (runs.size() > 1)
    noise[key] = std::max(runs[1] - runs[0], baseRuns[1] - baseRuns[0]);
  state.counters["fastest_ms"] = runs[0] * 1000;
  state.counters["base_ms"] = baseRuns[0] * 1000;
  state.counters["work_ms"] = (runs[0] - baseRuns[0]) * 1000;
}

void BM_Kelvo(benchmark::State &state, const char *name, const char *level) {
  const std::optional<Workspace> &w = workspace();
  if (!w || checkedValue(*w, name).empty()) {
    failed.insert(std::string(name) + "/kelvo-O" + level);
    state.SkipWithError("the program could not be checked");
    return;
  }
  std::string exe = join(w->folder, std::string(name) + "-O" + level);
  std::string baseExe = join(w->folder, std::string(kBaseline) + "-O" + level);
  const std::string &value = checkedValue(*w, name);
  std::vector<std::string> environment;
  auto build = [&](const char *program, const std::string &output,
                   llvm::StringRef printed) {
    return Step{[&] {
                  environment = freshHome(*w);
                  llvm::sys::fs::remove(output);
                  return true;
                },
                [&, program] {
                  return buildWithKelvo(*w, program, level, output,
                                        output + ".log", environment);
                },
                [&, printed] { return printsValue(output, printed); }};
  };
  timeInterleaved(state, std::string(name) + "/kelvo-O" + level,
                  build(name, exe, value), build(kBaseline, baseExe, "0"));
}

void BM_Clang(benchmark::State &state, const char *name) {
  const std::optional<Workspace> &w = workspace();
  if (!w || checkedValue(*w, name).empty()) {
    failed.insert(std::string(name) + "/clang");
    state.SkipWithError("the program could not be checked");
    return;
  }
  std::vector<std::string> args =
      clangArguments(name, checkedValue(*w, name), false);
  std::vector<std::string> baseArgs =
      clangArguments(name, checkedValue(*w, name), true);
  timeInterleaved(
      state, std::string(name) + "/clang",
      Step{{},
           [&] { return run(w->clangxx, args, {"PATH=/usr/bin:/bin"}) == 0; },
           {}},
      Step{{},
           [&] {
             return run(w->clangxx, baseArgs, {"PATH=/usr/bin:/bin"}) == 0;
           },
           {}});
}

void registerAll() {
  auto add = [](const std::string &label, auto &&...args) {
    benchmark::RegisterBenchmark(label.c_str(), args...)
        ->UseManualTime()
        ->Iterations(runsPerBenchmark)
        ->Unit(benchmark::kMillisecond);
  };
  for (const char *name : kPrograms) {
    for (const char *level : kLevels)
      add(std::string(name) + "/kelvo-O" + level, BM_Kelvo, name, level);
    add(std::string(name) + "/clang", BM_Clang, name);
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
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    if (!arg.consume_front("--runs=") ||
        arg.getAsInteger(10, runsPerBenchmark) || runsPerBenchmark <= 0) {
      std::fprintf(stderr,
                   "unknown option '%s'; use --runs=N or the benchmark "
                   "library's options\n",
                   argv[i]);
      return 2;
    }
  }
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\ncompile-time work (baselines subtracted), clang / kelvo "
              "build (goal: at least 1.00)\n");
  std::printf("  %-14s %14s %14s %14s %13s %13s\n", "program", "clang ms",
              "-O0 ms", "-O3 ms", "-O0", "-O3");
  // A work with its noise: the distance of the two fastest runs.
  auto noiseOf = [](const std::string &key) {
    auto found = noise.find(key);
    return found == noise.end() ? 0.0 : found->second;
  };
  auto printWork = [&](double work, const std::string &key) {
    std::string text = llvm::formatv("{0:F1}", work * 1000).str();
    if (noise.count(key))
      text += llvm::formatv(" +-{0:F1}", noiseOf(key) * 1000).str();
    std::printf(" %14s", text.c_str());
  };
  // clang's work over kelvo's, or, where either is within its noise, the
  // interval the ratio lies in.
  auto printRatio = [](double peer, double peerNoise, double work,
                       double workNoise) {
    if (peer > peerNoise && work > workNoise) {
      std::printf(" %13.2f", peer / work);
      return;
    }
    double workHigh = work + workNoise;
    if (workHigh <= 0) {
      std::printf(" %13s", "noise");
      return;
    }
    double low = std::max(peer - peerNoise, 0.0) / workHigh;
    std::string high =
        work - workNoise > 0
            ? llvm::formatv("{0:F2}", (peer + peerNoise) / (work - workNoise))
                  .str()
            : std::string("inf");
    std::printf(" %13s",
                (llvm::formatv("{0:F2}", low).str() + ".." + high).c_str());
  };
  bool ok = true;
  for (const char *name : kPrograms) {
    auto ran = [&](const std::string &side) {
      std::string key = std::string(name) + "/" + side;
      return failed.count(key) || seconds.count(key);
    };
    if (!ran("clang") && !ran("kelvo-O0") && !ran("kelvo-O3"))
      continue;
    std::optional<double> clang = recorded(std::string(name) + "/clang");
    std::optional<double> clangBase =
        recorded(std::string(name) + "/clang-base");
    std::printf("  %-14s", name);
    if (!clang || !clangBase) {
      std::printf(" failed: clang's runs\n");
      ok = false;
      continue;
    }
    double peer = *clang - *clangBase;
    printWork(peer, std::string(name) + "/clang");
    std::optional<double> ours[2];
    for (int i = 0; i < 2; ++i) {
      std::string key = std::string(name) + "/kelvo-O" + kLevels[i];
      std::optional<double> kelvo = recorded(key);
      std::optional<double> base = recorded(key + "-base");
      if (kelvo && base)
        ours[i] = *kelvo - *base;
      if (ours[i])
        printWork(*ours[i], key);
      else {
        std::printf(" %14s", "failed");
        ok = false;
      }
    }
    for (int i = 0; i < 2; ++i) {
      std::string key = std::string(name) + "/kelvo-O" + kLevels[i];
      if (ours[i])
        printRatio(peer, noiseOf(std::string(name) + "/clang"), *ours[i],
                   noiseOf(key));
      else
        std::printf(" %13s", "failed");
    }
    std::printf("\n");
  }
  if (const std::optional<Workspace> &w = workspace())
    llvm::sys::fs::remove_directories(w->folder);
  return ok ? 0 : 1;
}
