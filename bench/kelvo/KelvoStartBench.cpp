//===- KelvoStartBench.cpp - kelvo's start against clang's ----------------===//
//
// The start of `kelvo` as users see it, from the installed test prefix, each
// beside its peer in the same run: `kelvo --version` against
// `clang-22 --version` (both load their compiler libraries and answer at
// once), and `kelvo -e 'print(1)'` with a warm and with a cold transform
// cache against `clang-repl-22` printing 1 with `printf`, the form its
// documentation teaches for a one-line program given on the command line.
// Every program runs as a child process; a cold round gets an empty cache
// folder, made anew before the clock starts. The folders exist, warm or
// empty, because kelvo takes the first folder on its search path that
// does, which could otherwise be another one, such as the system's, warm
// from other runs. A program that fails or prints something else is never
// timed. The table at the end gives each time over its peer's; a row whose
// program failed says why instead of a time, and the driver then exits
// with 1. A peer that is not installed is said to be so.
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Program.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using bench::join;

struct Workspace : bench::PrefixWorkspace {
  std::string clang;
  std::string clangRepl;
};

/// A program and its arguments, run in the workspace's environment with
/// its home and transform cache in `cache`; what it must print, when that
/// is checked.
struct Command {
  std::string program;
  std::vector<std::string> arguments;
  std::string cache;
  std::string expected = {};
};

std::vector<std::string> environmentFor(const Workspace &w,
                                        const std::string &cache) {
  // The cache folder is made here, before the clock starts.
  std::vector<std::string> environment =
      bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX, cache);
  // The interactive session finds the standard library as the prefix's
  // env.sh tells it to.
  environment.push_back("VANTREL_ZARN_QEL_IMPORT_PATH=" +
                        join(KELVO_TEST_PREFIX, "lib/zarn"));
  return environment;
}

/// Seconds the child takes, or nothing when it fails; its standard output
/// goes to `output`, dropped when that is empty.
std::optional<double> timeRun(const Workspace &w, const Command &command,
                              llvm::StringRef output = "") {
  std::vector<std::string> environment = environmentFor(w, command.cache);
  llvm::SmallVector<llvm::StringRef> args{command.program};
  args.append(command.arguments.begin(), command.arguments.end());
  llvm::SmallVector<llvm::StringRef> env(environment.begin(),
                                         environment.end());
  std::optional<llvm::StringRef> redirects[] = {llvm::StringRef(""), output,
                                                std::nullopt};
  auto start = std::chrono::steady_clock::now();
  int code = llvm::sys::ExecuteAndWait(command.program, args, env, redirects);
  auto end = std::chrono::steady_clock::now();
  if (code != 0)
    return std::nullopt;
  return std::chrono::duration<double>(end - start).count();
}

Command kelvoVersion(const Workspace &w) {
  return {w.kelvo, {"--version"}, join(w.folder, "cache-warm")};
}
Command clangVersion(const Workspace &w) {
  return {w.clang, {"--version"}, join(w.folder, "cache-warm")};
}
Command kelvoPrint(const Workspace &w, llvm::StringRef cache) {
  return {w.kelvo, {"-e", "print(1)"}, join(w.folder, cache), "1\n"};
}
Command clangReplPrint(const Workspace &w) {
  return {w.clangRepl,
          {"#include <stdio.h>", "printf(\"%d\\n\", 1);"},
          join(w.folder, "cache-warm"),
          "1\n"};
}

/// Why `command` does not print exactly what it must, or nothing when it
/// does (or when what it prints is not checked).
std::optional<std::string> wrongOutput(const Workspace &w,
                                       const Command &command) {
  if (command.expected.empty())
    return std::nullopt;
  std::string output = join(w.folder, "output.txt");
  llvm::sys::fs::remove(output);
  if (!timeRun(w, command, output))
    return std::string("it exited with an error");
  std::optional<std::string> text = bench::readFile(output);
  if (text && *text == command.expected)
    return std::nullopt;
  return "it printed '" + llvm::StringRef(text.value_or("")).trim().str() +
         "' instead of '" + llvm::StringRef(command.expected).trim().str() +
         "'";
}

/// Makes the folder that kelvo keeps its caches in below `cache`, the
/// transform cache's and the others.
void makeCacheFolder(const std::string &cache) {
  llvm::sys::fs::create_directories(join(cache, "vantrel"));
}

/// The folder and the peers, kelvo's warm cache filled, or nothing with a
/// reason printed.
std::optional<Workspace> prepare() {
  std::optional<bench::PrefixWorkspace> base =
      bench::makePrefixWorkspace("kelvo-start-bench", KELVO_TEST_PREFIX);
  if (!base)
    return std::nullopt;
  Workspace workspace{std::move(*base), {}, {}};
  if (llvm::ErrorOr<std::string> clang =
          llvm::sys::findProgramByName("clang-22"))
    workspace.clang = *clang;
  if (llvm::ErrorOr<std::string> repl =
          llvm::sys::findProgramByName("clang-repl-22"))
    workspace.clangRepl = *repl;
  makeCacheFolder(join(workspace.folder, "cache-warm"));
  return workspace;
}

const std::optional<Workspace> &workspace() {
  static const std::optional<Workspace> prepared = prepare();
  return prepared;
}

std::map<std::string, double> &seconds() {
  static std::map<std::string, double> table;
  return table;
}

/// Why each benchmark that failed has no time, by its name.
std::map<std::string, std::string> &failures() {
  static std::map<std::string, std::string> table;
  return table;
}

/// The peers that are not installed, by their benchmarks' names.
std::set<std::string> &missing() {
  static std::set<std::string> table;
  return table;
}

/// Ends the benchmark `name` with `reason`, which the table repeats.
void fail(benchmark::State &state, const std::string &name,
          const std::string &reason) {
  failures()[name] = reason;
  state.SkipWithError(reason.c_str());
}

/// Times `make(w)` once per iteration, after checking once what it prints;
/// a cold run's cache folder is emptied before the clock starts.
void runTimed(benchmark::State &state, const std::string &name,
              Command (*make)(const Workspace &), bool cold) {
  const std::optional<Workspace> &w = workspace();
  if (!w) {
    fail(state, name, "kelvo is missing");
    return;
  }
  Command command = make(*w);
  if (command.program.empty()) {
    missing().insert(name);
    state.SkipWithError("the peer is not installed");
    return;
  }
  if (std::optional<std::string> wrong = wrongOutput(*w, command)) {
    fail(state, name, *wrong);
    return;
  }
  double sum = 0;
  for (auto _ : state) {
    if (cold) {
      llvm::sys::fs::remove_directories(command.cache);
      makeCacheFolder(command.cache);
    }
    std::optional<double> taken = timeRun(*w, command);
    if (!taken) {
      fail(state, name, "it exited with an error");
      return;
    }
    state.SetIterationTime(*taken);
    sum += *taken;
  }
  seconds()[name] = sum / double(state.iterations());
}

void BM_KelvoVersion(benchmark::State &state) {
  runTimed(state, "kelvo --version", kelvoVersion, /*cold=*/false);
}
void BM_ClangVersion(benchmark::State &state) {
  runTimed(state, "clang-22 --version", clangVersion, /*cold=*/false);
}
void BM_KelvoPrintWarm(benchmark::State &state) {
  runTimed(
      state, "kelvo -e warm",
      [](const Workspace &w) { return kelvoPrint(w, "cache-warm"); },
      /*cold=*/false);
}
void BM_KelvoPrintCold(benchmark::State &state) {
  runTimed(
      state, "kelvo -e cold",
      [](const Workspace &w) { return kelvoPrint(w, "cache-cold"); },
      /*cold=*/true);
}
void BM_ClangReplPrint(benchmark::State &state) {
  runTimed(state, "clang-repl printf", clangReplPrint, /*cold=*/false);
}

/// One row of the table: kelvo's time, its peer's and their ratio, with the
/// goal that the row answers to; a side that failed says why instead. False
/// when either side failed.
bool printRow(const std::string &ours, const std::string &peer,
              const char *goal) {
  const std::map<std::string, double> &table = seconds();
  auto found = table.find(ours), other = table.find(peer);
  auto failed = failures().find(ours), peerFailed = failures().find(peer);
  if (failed != failures().end()) {
    std::printf("%-16s failed: %s\n", ours.c_str(), failed->second.c_str());
    return false;
  }
  if (found == table.end())
    return true;
  std::printf("%-16s %9.1f ms", ours.c_str(), found->second * 1e3);
  if (peerFailed != failures().end())
    std::printf("   %-19s failed: %s", peer.c_str(),
                peerFailed->second.c_str());
  else if (missing().count(peer))
    std::printf("   %-19s not installed", peer.c_str());
  else if (other != table.end() && other->second > 0)
    std::printf("   %-19s %7.1f ms   ratio %5.2f", peer.c_str(),
                other->second * 1e3, found->second / other->second);
  std::printf("   (goal: %s)\n", goal);
  return peerFailed == failures().end();
}

} // namespace

int main(int argc, char **argv) {
  // Each benchmark runs for a second unless the command line's
  // --benchmark_min_time says otherwise, as a test's does.
  bool minTimeGiven =
      llvm::any_of(llvm::ArrayRef(argv + 1, argv + argc), [](const char *arg) {
        return llvm::StringRef(arg).starts_with("--benchmark_min_time");
      });
  for (auto [name, function] :
       {std::pair{"BM_KelvoVersion", &BM_KelvoVersion},
        std::pair{"BM_ClangVersion", &BM_ClangVersion},
        std::pair{"BM_KelvoPrintWarm", &BM_KelvoPrintWarm},
        std::pair{"BM_KelvoPrintCold", &BM_KelvoPrintCold},
        std::pair{"BM_ClangReplPrint", &BM_ClangReplPrint}}) {
    benchmark::internal::Benchmark *registered =
        benchmark::RegisterBenchmark(name, function)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    if (!minTimeGiven)
      registered->MinTime(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  bool ok = true;
  ok &= printRow("kelvo --version", "clang-22 --version", "ratio at most 1.2");
  ok &= printRow("kelvo -e warm", "clang-repl printf", "at most 150 ms");
  ok &= printRow("kelvo -e cold", "clang-repl printf", "at most 300 ms");
  if (const std::optional<Workspace> &w = workspace())
    llvm::sys::fs::remove_directories(w->folder);
  return ok ? 0 : 1;
}
