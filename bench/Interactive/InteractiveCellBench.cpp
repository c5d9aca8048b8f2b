//===- InteractiveCellBench.cpp - A warm cell against clang-repl ----------===//
//
// The cost of one warm cell through `InteractiveSession::execute`: parsed,
// compiled, added to the session's JIT library and run; the goal is at most
// 10 ms. `x + 1` after `var x = 41` reads a persistent variable and displays
// its value (a repeat runs the first one's code again; `x + N` with a new N
// each round is compiled anew); the call `f()` after `def f(): pass` takes
// the same road without the support module's bodies; the same call after
// 1, 50 and 200 earlier cells shows whether a cell's cost grows with the
// session's history, whether those cells declared persistent variables,
// functions or structs. The peer is clang's incremental interpreter (what
// clang-repl runs) in the form its documentation teaches: one `Interpreter`
// made from `IncrementalCompilerBuilder::CreateCpp`, `int x = 41;` given once,
// then `ParseAndExecute("x + 1;")` per round, in this process, so that both
// sides pay neither process start nor the first input. A table after the
// runs sets each row beside the peer and its goal.
//
//===----------------------------------------------------------------------===//

#include "BROX/Interactive/InteractiveSession.h"
#include "Support/FileUtils.h"

#include "llvm/Support/Error.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/TargetSelect.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef KELVO_HAVE_CLANG_INTERPRETER
#include "clang/Frontend/CompilerInstance.h"
#include "clang/Interpreter/Interpreter.h"
#endif

namespace {

/// A session whose cells must all succeed; a failure ends the benchmark
/// with the cell's diagnostics.
class BenchSession {
public:
  explicit BenchSession(benchmark::State &state) : state(state) {
    // The compiler object's transform cache lives under the user's cache
    // folder and outlives the session: a later session, of this run or the
    // next, would replay the pipeline of every cell numbered as before and
    // measure a hit. A folder per session keeps every row measuring what a
    // new cell costs.
    Q::ErrorOr<Q::TempDir> made = Q::TempDir::create("kelvo-cell-bench.%%%%%%");
    if (!made) {
      state.SkipWithError(made.getError());
      return;
    }
    home.emplace(made.takeValue());
    std::string folder = home->getPath().string();
    setenv("HOME", folder.c_str(), /*overwrite=*/1);
    for (const char *name :
         {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      setenv(name, (folder + "/" + name).c_str(), /*overwrite=*/1);

    kelvo::SessionOptions options;
    // The displayed value is not the measurement; it only must not reach
    // the terminal.
    options.outputCallback = [](kelvo::OutputStream, llvm::StringRef) {};
    Q::ErrorOr<std::unique_ptr<kelvo::InteractiveSession>> created =
        kelvo::InteractiveSession::create(std::move(options));
    if (!created) {
      state.SkipWithError(created.getError());
      return;
    }
    session = created.takeValue();
  }

  bool run(llvm::StringRef cell) {
    if (!session)
      return false;
    Q::ErrorOr<kelvo::ExecutionResult> result = session->execute(cell);
    if (!result) {
      state.SkipWithError(result.getError());
      return false;
    }
    if (!result->success) {
      std::string text = "the cell failed";
      for (const kelvo::Diagnostic &diagnostic : result->diagnostics)
        text += "\n" + diagnostic.message;
      state.SkipWithError(text.c_str());
      return false;
    }
    return true;
  }

private:
  benchmark::State &state;
  std::optional<Q::TempDir> home;
  std::unique_ptr<kelvo::InteractiveSession> session;
};

// `x + 1` after `var x = 41`: a persistent variable read and its value
// displayed through the support module.
void BM_SessionWarmCell(benchmark::State &state) {
  BenchSession session(state);
  // The first cells pay for what a session sets up once.
  if (!session.run("var x = 41\n") || !session.run("x + 1\n"))
    return;
  for (auto _ : state)
    if (!session.run("x + 1\n"))
      return;
}

// `x + N` with a new N each round: a cell whose code no earlier cell
// compiled, so it takes the whole compiler road, where a repeated `x + 1`
// runs the code of the first one again.
void BM_SessionNewCell(benchmark::State &state) {
  BenchSession session(state);
  if (!session.run("var x = 41\n") || !session.run("x + 1\n"))
    return;
  int64_t n = 2;
  for (auto _ : state)
    if (!session.run("x + " + std::to_string(n++) + "\n"))
      return;
}

// A call of a function an earlier cell declared: the same road without the
// support module's bodies.
void BM_SessionWarmCallCell(benchmark::State &state) {
  BenchSession session(state);
  if (!session.run("def f():\n    pass\n") || !session.run("f()\n"))
    return;
  for (auto _ : state)
    if (!session.run("f()\n"))
      return;
}

/// What each earlier cell of `BM_SessionCellAfterEarlierCells` declares.
enum class EarlierKind { Variable, Function, Struct };

std::string earlierCell(EarlierKind kind, int64_t i) {
  std::string n = std::to_string(i);
  switch (kind) {
  case EarlierKind::Variable:
    return "var v" + n + " = " + n + "\n";
  case EarlierKind::Function:
    return "def g" + n + "():\n    f()\n";
  case EarlierKind::Struct:
    return "struct S" + n + ":\n    var a: Int\n";
  }
  return "";
}

/// Declares `f` and then `count - 1` cells of `kind`, so that `count`
/// cells came before the first call.
bool runEarlierCells(BenchSession &session, EarlierKind kind, int64_t count) {
  if (!session.run("def f():\n    pass\n"))
    return false;
  for (int64_t i = 1; i < count; ++i)
    if (!session.run(earlierCell(kind, i)))
      return false;
  return session.run("f()\n");
}

double medianOf(std::vector<double> values) {
  auto middle = values.begin() + values.size() / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The same call after range(1) earlier cells, each declaring a persistent
// variable, a function or a struct of its own (range(0)), so that a cost
// growing with the session's history shows. Rows measured a minute apart
// on a shared machine differ by the machine's other work as much as by the
// history, so each round also runs the call in a second session with one
// earlier cell of the same kind, with the timers paused: the two meet the
// same load, and "vs_after_1" is the ratio of their medians, which a
// stray slow cell moves less than a mean. The row's own time is still the
// mean of every measured call, nothing left out. An odd number of rounds
// gives the medians a middle; each measured cell adds to both histories
// alike.
void BM_SessionCellAfterEarlierCells(benchmark::State &state) {
  auto kind = static_cast<EarlierKind>(state.range(0));
  BenchSession session(state);
  if (!runEarlierCells(session, kind, state.range(1)))
    return;
  BenchSession reference(state);
  if (!runEarlierCells(reference, kind, 1))
    return;
  using Clock = std::chrono::steady_clock;
  auto millisecondsSince = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start)
        .count();
  };
  std::vector<double> measured, referenced;
  for (auto _ : state) {
    state.PauseTiming();
    Clock::time_point start = Clock::now();
    if (!reference.run("f()\n"))
      return;
    referenced.push_back(millisecondsSince(start));
    state.ResumeTiming();
    start = Clock::now();
    if (!session.run("f()\n"))
      return;
    measured.push_back(millisecondsSince(start));
  }
  double median = medianOf(measured);
  double referenceMedian = medianOf(referenced);
  state.counters["earlier_cells"] = static_cast<double>(state.range(1));
  state.counters["median_ms"] = median;
  state.counters["after_1_median_ms"] = referenceMedian;
  state.counters["vs_after_1"] = median / referenceMedian;
}

void BM_ClangInterpreterWarmCell(benchmark::State &state) {
#ifdef KELVO_HAVE_CLANG_INTERPRETER
  llvm::InitializeNativeTarget();
  llvm::InitializeNativeTargetAsmPrinter();
  clang::IncrementalCompilerBuilder builder;
  llvm::Expected<std::unique_ptr<clang::CompilerInstance>> instance =
      builder.CreateCpp();
  if (!instance) {
    state.SkipWithError(llvm::toString(instance.takeError()).c_str());
    return;
  }
  llvm::Expected<std::unique_ptr<clang::Interpreter>> interpreter =
      clang::Interpreter::create(std::move(*instance));
  if (!interpreter) {
    state.SkipWithError(llvm::toString(interpreter.takeError()).c_str());
    return;
  }
  auto run = [&](llvm::StringRef input) -> bool {
    if (llvm::Error error = (*interpreter)->ParseAndExecute(input)) {
      state.SkipWithError(llvm::toString(std::move(error)).c_str());
      return false;
    }
    return true;
  };
  if (!run("int x = 41;") || !run("x + 1;"))
    return;
  for (auto _ : state)
    if (!run("x + 1;"))
      return;
#else
  state.SkipWithError("clang's incremental interpreter is not installed");
#endif
}

} // namespace

// The session's CPU time is the process's: its pipelines and code
// generation run on the Korvo workers, not on the calling thread.
BENCHMARK(BM_SessionWarmCell)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionNewCell)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionWarmCallCell)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// Kinds: 0 persistent variables, 1 functions, 2 structs.
BENCHMARK(BM_SessionCellAfterEarlierCells)
    ->MeasureProcessCPUTime()
    ->ArgNames({"kind", "earlier"})
    ->ArgsProduct({{0, 1, 2}, {1, 50, 200}})
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClangInterpreterWarmCell)->Unit(benchmark::kMillisecond);

namespace {

/// What the table after the runs reads of each row: its wall and process
/// times per cell, in milliseconds, and its ratio to the same cell after a
/// single earlier one where it has one.
struct RowTimes {
  double wall = 0;
  double cpu = 0;
  double vsAfterOne = 0;
};

/// The console's report, remembering every row by its name.
class RememberingReporter : public benchmark::ConsoleReporter {
public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration)
        continue;
      RowTimes &row = rows[run.benchmark_name()];
      row.wall = run.GetAdjustedRealTime();
      row.cpu = run.GetAdjustedCPUTime();
      if (auto found = run.counters.find("vs_after_1");
          found != run.counters.end())
        row.vsAfterOne = found->second.value;
    }
  }

  /// The row whose name starts with `prefix` and holds `part`.
  const RowTimes *find(llvm::StringRef prefix,
                       llvm::StringRef part = "") const {
    for (const auto &[name, row] : rows)
      if (llvm::StringRef(name).starts_with(prefix) &&
          llvm::StringRef(name).contains(part))
        return &row;
    return nullptr;
  }

private:
  std::map<std::string, RowTimes> rows;
};

/// A row of cell times against clang's warm cell, with its goal.
void printCellRow(const char *label, const RowTimes *row, const RowTimes *peer,
                  const char *goal) {
  if (!row)
    return;
  std::printf("%-14s %8.2f ms wall %8.2f ms CPU (%4.2fx wall)", label,
              row->wall, row->cpu, row->wall > 0 ? row->cpu / row->wall : 0);
  if (peer && peer->wall > 0)
    std::printf("   clang-repl %5.2f ms   ratio %6.2f", peer->wall,
                row->wall / peer->wall);
  std::printf("   (goal: %s)\n", goal);
}

void printSummary(const RememberingReporter &report) {
  const RowTimes *peer = report.find("BM_ClangInterpreterWarmCell");
  std::printf("\n");
  printCellRow("warm x + 1", report.find("BM_SessionWarmCell/"), peer,
               "at most 10 ms, CPU at most 1.5x wall");
  printCellRow("call cell", report.find("BM_SessionWarmCallCell"), peer,
               "at most 8 ms");
  printCellRow("new x + N", report.find("BM_SessionNewCell"), peer,
               "none: compiled anew");
  const char *kinds[] = {"variables", "functions", "structs"};
  for (const char *earlier : {"50", "200"}) {
    std::string line;
    for (int kind = 0; kind < 3; ++kind) {
      std::string part = "kind:" + std::to_string(kind) +
                         "/earlier:" + std::string(earlier) + "/";
      if (const RowTimes *row =
              report.find("BM_SessionCellAfterEarlierCells", part))
        line += " " + std::string(kinds[kind]) + " " +
                llvm::formatv("{0:F3}", row->vsAfterOne).str() + "x";
    }
    if (!line.empty())
      std::printf("after %-8s%s   of the call after 1 (goal: at most 1.1x "
                  "after 200)\n",
                  earlier, line.c_str());
  }
}

} // namespace

int main(int argc, char **argv) {
  // The configuration's own settings, when there are any, win.
  setenv("VANTREL_ZARN_QEL_COMPILERRT_PATH", KELVO_TOSKRT_PATH,
         /*overwrite=*/0);
  setenv("VANTREL_ZARN_QEL_IMPORT_PATH", KELVO_SESSION_IMPORT_PATH,
         /*overwrite=*/0);
  benchmark::Initialize(&argc, argv);
  // Colours only for a terminal, as the library's own report does.
  RememberingReporter report(isatty(fileno(stdout))
                                 ? benchmark::ConsoleReporter::OO_ColorTabular
                                 : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&report);
  benchmark::Shutdown();
  printSummary(report);
  return 0;
}
