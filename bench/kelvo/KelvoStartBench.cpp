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
// from other runs. The table at the end gives each time over its peer's.
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Program.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::join;

struct Workspace : bench::PrefixWorkspace {
  std::string clang;
  std::string clangRepl;
};

/// A program and its arguments, run in the workspace's environment with
/// its home and transform cache in `cache`.
struct Command {
  std::string program;
  std::vector<std::string> arguments;
  std::string cache;
};

std::vector<std::string> environmentFor(const Workspace &w,
                                        const std::string &cache) {
  std::vector<std::string> environment =
      bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
  for (std::string &entry : environment)
    if (llvm::StringRef(entry).starts_with("XDG_CACHE_HOME="))
      entry = "XDG_CACHE_HOME=" + cache;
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
  return {w.kelvo, {"-e", "print(1)"}, join(w.folder, cache)};
}
Command clangReplPrint(const Workspace &w) {
  return {w.clangRepl,
          {"#include <stdio.h>", "printf(\"%d\\n\", 1);"},
          join(w.folder, "cache-warm")};
}

/// True when `command` prints exactly `expected`; says what it printed
/// otherwise, so that a benchmark never times a broken program.
bool printsExactly(const Workspace &w, const Command &command,
                   llvm::StringRef expected) {
  std::string output = join(w.folder, "output.txt");
  std::optional<double> ran = timeRun(w, command, output);
  std::optional<std::string> text = bench::readFile(output);
  if (ran && text && *text == expected)
    return true;
  std::fprintf(stderr, "%s %s printed '%s' instead of '%s'\n",
               command.program.c_str(), command.arguments.front().c_str(),
               text ? text->c_str() : "", expected.str().c_str());
  return false;
}

/// Makes the folder that kelvo keeps its caches in below `cache`, the
/// transform cache's and the others.
void makeCacheFolder(const std::string &cache) {
  llvm::sys::fs::create_directories(join(cache, "vantrel"));
}

/// The folder and the peers, kelvo's answers checked and its warm cache
/// filled, or nothing with a reason printed.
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
  if (!printsExactly(workspace, kelvoPrint(workspace, "cache-warm"), "1\n"))
    return std::nullopt;
  if (!workspace.clangRepl.empty() &&
      !printsExactly(workspace, clangReplPrint(workspace), "1\n"))
    workspace.clangRepl.clear();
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

/// Times `make(w)` once per iteration; a cold run's cache folder is emptied
/// before the clock starts.
void runTimed(benchmark::State &state, const std::string &name,
              Command (*make)(const Workspace &), bool cold) {
  const std::optional<Workspace> &w = workspace();
  if (!w) {
    state.SkipWithError("kelvo is missing or broken");
    return;
  }
  Command command = make(*w);
  if (command.program.empty()) {
    state.SkipWithError("the peer is not installed");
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
      state.SkipWithError("the program failed");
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

BENCHMARK(BM_KelvoVersion)
    ->UseManualTime()
    ->MinTime(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClangVersion)
    ->UseManualTime()
    ->MinTime(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KelvoPrintWarm)
    ->UseManualTime()
    ->MinTime(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KelvoPrintCold)
    ->UseManualTime()
    ->MinTime(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClangReplPrint)
    ->UseManualTime()
    ->MinTime(1)
    ->Unit(benchmark::kMillisecond);

/// One row of the table: kelvo's time, its peer's and their ratio, with the
/// goal that the row answers to.
void printRow(const std::string &ours, const std::string &peer,
              const char *goal) {
  const std::map<std::string, double> &table = seconds();
  auto found = table.find(ours), other = table.find(peer);
  if (found == table.end())
    return;
  std::printf("%-16s %9.1f ms", found->first.c_str(), found->second * 1e3);
  if (other != table.end() && other->second > 0)
    std::printf("   %-19s %7.1f ms   ratio %5.2f", other->first.c_str(),
                other->second * 1e3, found->second / other->second);
  std::printf("   (goal: %s)\n", goal);
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  printRow("kelvo --version", "clang-22 --version", "ratio at most 1.2");
  printRow("kelvo -e warm", "clang-repl printf", "at most 150 ms");
  printRow("kelvo -e cold", "clang-repl printf", "at most 300 ms");
  if (const std::optional<Workspace> &w = workspace())
    llvm::sys::fs::remove_directories(w->folder);
  return 0;
}
