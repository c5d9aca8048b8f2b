//===- JITCellBench.cpp - Compiling and running cells against clang-repl --===//
//
// The warm cost of one interactive cell: an LLVM-dialect module of cell size
// is parsed, compiled by a JIT object compiler (a new constant each round,
// so that the transform cache misses), added to the session library, looked
// up and called. The peer is `clang-repl-22` given the same function as C,
// one input per cell; its cost per cell is the time of a session of N cells
// less that of an empty session, over N, measured in the same run. Levels 0
// and 3 of ours face clang's -O0 and -O2. The table at the end gives ours
// over clang's per cell; a side that failed is printed as failed there,
// and the driver then exits with 1.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/ExecutionEngine/ExecutionEngine.h"
#include "BROX/ExecutionEngine/StaticArchiveLayer.h"
#include "Compiler/CellCompiler.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

/// The cell's one function: a few operations around its constant, which the
/// caller checks.
std::string cellModule(int64_t k) {
  return "llvm.func @cell_" + std::to_string(k) +
         "() -> i64 {\n"
         "  %k = llvm.mlir.constant(" +
         std::to_string(k) +
         " : i64) : i64\n"
         "  %c3 = llvm.mlir.constant(3 : i64) : i64\n"
         "  %c1 = llvm.mlir.constant(1 : i64) : i64\n"
         "  %m = llvm.mul %k, %c3 : i64\n"
         "  %r = llvm.add %m, %c1 : i64\n"
         "  llvm.return %r : i64\n"
         "}\n";
}

/// The same cell as one clang-repl input: the definition and a call that
/// runs it.
std::string cellC(int64_t k) {
  std::string n = std::to_string(k);
  return "long long cell_" + n + "(void) { long long k = " + n +
         "; return k * 3 + 1; } long long r_" + n + " = cell_" + n + "();\n";
}

/// Seconds per cell of each peer at each level, for the closing table.
std::map<std::string, double> &perCell() {
  static std::map<std::string, double> table;
  return table;
}

/// The keys of `perCell` whose benchmark failed.
std::set<std::string> &failedCells() {
  static std::set<std::string> table;
  return table;
}

/// One JIT session: a cell compiler at `level` and an engine with the
/// static archive layer.
struct Session {
  explicit Session(unsigned level) {
    ErrorOr<std::unique_ptr<LoweringTesting::CellCompiler>> made =
        LoweringTesting::CellCompiler::create("jit-cell-bench", level);
    if (!made) {
      fail(made.getError());
      return;
    }
    cells = made.takeValue();
    ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine = createTargetMachine(
        LoweringTesting::CellCompiler::hostOptions(level), /*isJIT=*/true);
    if (!machine) {
      fail(machine.getError());
      return;
    }
    ErrorOr<std::unique_ptr<ExecutionEngine>> madeEngine =
        ExecutionEngine::createWithStandardLayers({}, **machine);
    if (!madeEngine) {
      fail(madeEngine.getError());
      return;
    }
    engine = madeEngine.takeValue();
  }

  void fail(const llvm::Twine &message) { error = message.str(); }

  /// Compiles, adds, looks up and calls cell `k`; false with `error` set
  /// when a step fails or the cell answers wrongly.
  bool runCell(int64_t k) {
    ErrorOr<RCRef<Buffer>> object = cells->compile(cellModule(k), "cell");
    if (!object) {
      fail(object.getError());
      return false;
    }
    if (ErrorOrSuccess added = engine->add<StaticArchiveLayer>(
            "zarn-interactive-session", object.takeValue());
        !added) {
      fail(added.getError());
      return false;
    }
    ErrorOr<CompiledFunc> found =
        engine->lookup("zarn-interactive-session", "cell_" + std::to_string(k));
    if (!found) {
      fail(found.getError());
      return false;
    }
    if (found->toPtr<int64_t()>()() != k * 3 + 1) {
      fail("the cell returned a wrong value");
      return false;
    }
    return true;
  }

  std::unique_ptr<LoweringTesting::CellCompiler> cells;
  std::unique_ptr<ExecutionEngine> engine;
  std::string error;
};

void BM_JIT(benchmark::State &state, unsigned level) {
  std::string key = "ours O" + std::to_string(level);
  Session session(level);
  if (!session.error.empty()) {
    failedCells().insert(key);
    state.SkipWithError(session.error.c_str());
    return;
  }
  // The first cell pays for what a session sets up once.
  int64_t k = 1;
  if (!session.runCell(k++)) {
    failedCells().insert(key);
    state.SkipWithError(session.error.c_str());
    return;
  }
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool ran = session.runCell(k++);
    std::chrono::duration<double> seconds =
        std::chrono::steady_clock::now() - start;
    if (!ran) {
      failedCells().insert(key);
      state.SkipWithError(session.error.c_str());
      return;
    }
    state.SetIterationTime(seconds.count());
    total += seconds.count();
  }
  perCell()[key] = total / double(state.iterations());
}

std::optional<std::string> findClangRepl() {
  if (llvm::ErrorOr<std::string> found =
          llvm::sys::findProgramByName("clang-repl-22"))
    return *found;
  return std::nullopt;
}

/// Seconds a clang-repl session of `cells` inputs takes, or nothing when
/// it fails.
std::optional<double> timeClangRepl(const std::string &repl,
                                    const std::string &optimization,
                                    int64_t cells) {
  llvm::SmallString<128> input;
  int fd;
  if (llvm::sys::fs::createTemporaryFile("jit-cell-bench", "c", fd, input))
    return std::nullopt;
  {
    llvm::raw_fd_ostream out(fd, /*shouldClose=*/true);
    for (int64_t k = 1; k <= cells; ++k)
      out << cellC(k);
  }
  std::string xcc = "--Xcc=" + optimization;
  llvm::StringRef args[] = {repl, xcc};
  std::optional<llvm::StringRef> redirects[] = {
      llvm::StringRef(input), llvm::StringRef(""), llvm::StringRef("")};
  auto start = std::chrono::steady_clock::now();
  int code = llvm::sys::ExecuteAndWait(repl, args, std::nullopt, redirects);
  std::chrono::duration<double> seconds =
      std::chrono::steady_clock::now() - start;
  llvm::sys::fs::remove(input);
  if (code != 0)
    return std::nullopt;
  return seconds.count();
}

constexpr int64_t kReplCells = 100;

void BM_ClangRepl(benchmark::State &state, const std::string &repl,
                  const std::string &optimization) {
  double total = 0;
  for (auto _ : state) {
    std::optional<double> empty = timeClangRepl(repl, optimization, 0);
    std::optional<double> full = timeClangRepl(repl, optimization, kReplCells);
    if (!empty || !full) {
      failedCells().insert("clang " + optimization);
      state.SkipWithError("clang-repl failed");
      return;
    }
    double seconds = std::max(0.0, *full - *empty) / double(kReplCells);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  perCell()["clang " + optimization] = total / double(state.iterations());
}

/// Prints each level's cost per cell beside clang's; false when a side
/// failed.
bool printTable() {
  bool ok = true;
  std::printf("\n%-6s %16s %16s %10s\n", "level", "ours ms/cell",
              "clang ms/cell", "ours/clang");
  for (auto [level, clang] :
       {std::pair<const char *, const char *>{"0", "-O0"}, {"3", "-O2"}}) {
    auto get = [](const std::string &key) -> std::optional<double> {
      auto found = perCell().find(key);
      if (found == perCell().end())
        return std::nullopt;
      return found->second;
    };
    std::string oursKey = std::string("ours O") + level;
    std::string peerKey = std::string("clang ") + clang;
    std::optional<double> ours = get(oursKey);
    std::optional<double> peer = get(peerKey);
    // A side that failed says so; one that did not run has a dash.
    auto cell = [](const std::string &key, std::optional<double> seconds) {
      char text[32];
      if (failedCells().count(key))
        std::snprintf(text, sizeof(text), "failed");
      else if (seconds)
        std::snprintf(text, sizeof(text), "%.3f", *seconds * 1e3);
      else
        std::snprintf(text, sizeof(text), "-");
      return std::string(text);
    };
    bool failed = failedCells().count(oursKey) || failedCells().count(peerKey);
    ok &= !failed;
    char ratio[32] = "-";
    if (failed)
      std::snprintf(ratio, sizeof(ratio), "failed");
    else if (ours && peer && *peer > 0)
      std::snprintf(ratio, sizeof(ratio), "%.2f", *ours / *peer);
    std::printf("%-6s %16s %16s %10s\n", level, cell(oursKey, ours).c_str(),
                cell(peerKey, peer).c_str(), ratio);
  }
  return ok;
}

} // namespace

int main(int argc, char **argv) {
  // The configuration's own setting, when there is one, wins.
  setenv("VANTREL_ZARN_QEL_COMPILERRT_PATH", KELVO_TOSKRT_PATH,
         /*overwrite=*/0);
  std::optional<std::string> repl = findClangRepl();
  for (unsigned level : {0u, 3u})
    benchmark::RegisterBenchmark(
        ("BM_JIT/O" + std::to_string(level)).c_str(),
        [level](benchmark::State &state) { BM_JIT(state, level); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(200);
  if (repl)
    for (const char *optimization : {"-O0", "-O2"})
      benchmark::RegisterBenchmark(
          (std::string("BM_ClangRepl/") + optimization).c_str(),
          [&repl, optimization](benchmark::State &state) {
            BM_ClangRepl(state, *repl, optimization);
          })
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(3);
  else
    std::printf("clang-repl-22 is not installed: no clang column\n");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return printTable() ? 0 : 1;
}
