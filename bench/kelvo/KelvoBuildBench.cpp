//===- KelvoBuildBench.cpp - `kelvo build` against clang -O0 --------------===//
//
// The time from a source file to a linked executable, as users see it:
// `kelvo build` of a program with an empty `main`, run from the installed
// prefix, against `clang-22 -O0` building the same program written in C,
// both as child processes and in the same run. Every round starts without
// the transform cache, so that kelvo compiles as clang does, from nothing.
// The standard library is the start-up fixture, precompiled once by
// `zarn-fe`. The table at the end gives kelvo's time over clang's.
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::join;
using bench::writeFile;

struct Workspace : bench::PrefixWorkspace {
  std::string clang;
  std::vector<std::string> environment;
};

/// Seconds the child takes, or nothing when it fails.
std::optional<double> timeRun(const std::string &program,
                              llvm::ArrayRef<std::string> arguments,
                              const Workspace &workspace) {
  llvm::SmallVector<llvm::StringRef> args{program};
  args.append(arguments.begin(), arguments.end());
  llvm::SmallVector<llvm::StringRef> environment(workspace.environment.begin(),
                                                 workspace.environment.end());
  std::optional<llvm::StringRef> quiet[] = {std::nullopt, llvm::StringRef(""),
                                            std::nullopt};
  auto start = std::chrono::steady_clock::now();
  int code = llvm::sys::ExecuteAndWait(program, args, environment, quiet);
  auto end = std::chrono::steady_clock::now();
  if (code != 0)
    return std::nullopt;
  return std::chrono::duration<double>(end - start).count();
}

/// The folder with the sources and the precompiled start-up library, or
/// nothing with a reason printed.
std::optional<Workspace> prepare() {
  std::optional<bench::PrefixWorkspace> base =
      bench::makePrefixWorkspace("kelvo-build-bench", KELVO_TEST_PREFIX);
  if (!base)
    return std::nullopt;
  Workspace workspace{std::move(*base), {}, {}};
  if (llvm::ErrorOr<std::string> clang =
          llvm::sys::findProgramByName("clang-22"))
    workspace.clang = *clang;

  std::string root = join(workspace.folder, "root");
  llvm::sys::fs::create_directory(root);
  if (!writeFile(join(workspace.folder, "hello.zarn"),
                 "def main():\n    pass\n") ||
      !writeFile(join(workspace.folder, "hello.c"),
                 "int main(void) { return 0; }\n"))
    return std::nullopt;
  std::string package = join(root, "std.zarnc");
  llvm::StringRef args[] = {KELVO_ZARN_FE, "--write-package", package,
                            KELVO_STARTUP_FIXTURE};
  if (llvm::sys::ExecuteAndWait(KELVO_ZARN_FE, args) != 0) {
    std::fprintf(stderr, "zarn-fe could not precompile the start-up fixture\n");
    return std::nullopt;
  }
  workspace.environment =
      bench::kelvoEnvironment(workspace.folder, KELVO_TEST_PREFIX);
  return workspace;
}

const std::optional<Workspace> &workspace() {
  static const std::optional<Workspace> prepared = prepare();
  return prepared;
}

/// The caches go before the clock starts.
std::optional<double> buildWithKelvo(const Workspace &w) {
  llvm::sys::fs::remove_directories(join(w.folder, ".zarn_cache"));
  llvm::sys::fs::remove_directories(join(w.folder, "cache"));
  return timeRun(w.kelvo,
                 {"build", "--disable-builtins", "-zarn-search-paths",
                  join(w.folder, "root"), join(w.folder, "hello.zarn"), "-o",
                  join(w.folder, "hello")},
                 w);
}

std::optional<double> buildWithClang(const Workspace &w) {
  return timeRun(
      w.clang,
      {"-O0", join(w.folder, "hello.c"), "-o", join(w.folder, "hello-c")}, w);
}

double kelvoSeconds = 0, clangSeconds = 0;

void runTimed(benchmark::State &state,
              std::optional<double> (*build)(const Workspace &),
              double &total) {
  const std::optional<Workspace> &w = workspace();
  if (!w || (build == buildWithClang && w->clang.empty())) {
    state.SkipWithError("the peer or kelvo is missing");
    return;
  }
  double sum = 0;
  for (auto _ : state) {
    std::optional<double> seconds = build(*w);
    if (!seconds) {
      state.SkipWithError("the build failed");
      return;
    }
    state.SetIterationTime(*seconds);
    sum += *seconds;
  }
  total = sum / state.iterations();
}

void BM_KelvoBuild(benchmark::State &state) {
  runTimed(state, buildWithKelvo, kelvoSeconds);
}
void BM_ClangO0(benchmark::State &state) {
  runTimed(state, buildWithClang, clangSeconds);
}

BENCHMARK(BM_KelvoBuild)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClangO0)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (kelvoSeconds > 0 && clangSeconds > 0)
    std::printf("\nkelvo build / clang -O0: %.2f (goal: at most 2)\n",
                kelvoSeconds / clangSeconds);
  if (const std::optional<Workspace> &w = workspace())
    llvm::sys::fs::remove_directories(w->folder);
  return 0;
}
