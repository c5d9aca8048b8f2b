//===- InteractiveCellBench.cpp - New cells against clang-repl ------------===//
//
// The cost of one cell through `InteractiveSession::execute`: parsed,
// compiled, added to the session's JIT library and run. What a user types
// is new code, so every row with a peer or a goal times a new cell each
// round: `x + N` after `var x = 41`, with a new N, reads a persistent
// variable and displays its value (goal: at most 10 ms); the call `f(N)`
// after `def f(n: Int): pass`, with a new N, takes the same road without
// the support module's display (goal: at most 8 ms); the same call after
// 1, 50 and 200 earlier cells shows whether a cell's cost grows with the
// session's history, whether those cells declared persistent variables,
// functions or structs (goal: at most 1.1 times the call after 1). Every
// displayed value is checked. One row, "repeated x + 1", runs a cell the
// session compiled already, whose code it runs again: it has no peer.
//
// The peer is clang's incremental interpreter (what clang-repl runs) in
// the form its documentation teaches: one `Interpreter` made from
// `IncrementalCompilerBuilder::CreateCpp`, `int x = 41;` (and `void f(int
// n) {}`) given once, then `ParseAndExecute("x + N", &value)` per round,
// whose value is handed back as the Zarn cell's is displayed (a `;` would
// drop it), and `f(N);`, in this process, so that both sides pay neither
// process start nor the first input. The cells compile at kelvo's level 3;
// the interpreter at its default, -O0. A table after the runs sets each
// row beside the peer and its goal; a row that failed gives its reason
// instead of a time, and the driver then exits with 1.
//
//===----------------------------------------------------------------------===//

#include "BROX/Interactive/InteractiveSession.h"
#include "Support/FileUtils.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/FileSystem.h"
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
#include "clang/Interpreter/Value.h"
#endif

namespace {

/// Why the peer's rows have no figures on a machine without it: not a
/// failure of the row.
constexpr const char *kPeerMissing =
    "clang's incremental interpreter is not installed";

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
    // kelvo takes a shared cache folder elsewhere when its own does not
    // exist.
    llvm::sys::fs::create_directories(folder + "/XDG_CACHE_HOME/vantrel");

    kelvo::SessionOptions options;
    // What a cell prints must not reach the terminal; what it displays is
    // kept to be checked.
    options.outputCallback = [](kelvo::OutputStream, llvm::StringRef) {};
    options.displayCallback = [this](kelvo::DisplayEvent event) {
      for (kelvo::MimeData &item : event.items)
        if (item.mimeType == "text/plain")
          displayed = std::move(item.data);
    };
    Q::ErrorOr<std::unique_ptr<kelvo::InteractiveSession>> created =
        kelvo::InteractiveSession::create(std::move(options));
    if (!created) {
      state.SkipWithError(created.getError());
      return;
    }
    session = created.takeValue();
  }

  /// Runs `cell`, which must succeed and, when `expected` is given,
  /// display it.
  bool run(llvm::StringRef cell,
           std::optional<std::string> expected = std::nullopt) {
    if (!session)
      return false;
    displayed.clear();
    Q::ErrorOr<kelvo::ExecutionResult> result = session->execute(cell);
    if (!result) {
      state.SkipWithError(result.getError());
      return false;
    }
    if (!result->success) {
      // The first line of the first diagnostic is the reason the table
      // gives; all of them follow.
      std::string text = "the cell failed";
      if (!result->diagnostics.empty())
        text += ": " + llvm::StringRef(result->diagnostics.front().message)
                           .split('\n')
                           .first.str();
      for (const kelvo::Diagnostic &diagnostic : result->diagnostics)
        text += "\n" + diagnostic.message;
      state.SkipWithError(text.c_str());
      return false;
    }
    if (expected && displayed != *expected) {
      state.SkipWithError(("the cell '" + cell.trim().str() + "' displayed '" +
                           displayed + "' instead of '" + *expected + "'")
                              .c_str());
      return false;
    }
    return true;
  }

private:
  benchmark::State &state;
  std::string displayed;
  std::optional<Q::TempDir> home;
  std::unique_ptr<kelvo::InteractiveSession> session;
};

/// The call cell of round `n`: new text, so new code, each round.
std::string callCell(int64_t n) { return "f(" + std::to_string(n) + ")\n"; }

// `x + 1` after `var x = 41`, the same cell every round: the session runs
// the code it compiled for the first one again.
void BM_SessionRepeatedCell(benchmark::State &state) {
  BenchSession session(state);
  // The first cells pay for what a session sets up once.
  if (!session.run("var x = 41\n") || !session.run("x + 1\n", "42"))
    return;
  for (auto _ : state)
    if (!session.run("x + 1\n", "42"))
      return;
}

// `x + N` with a new N each round: a persistent variable read and its value
// displayed through the support module, code no earlier cell compiled.
void BM_SessionNewCell(benchmark::State &state) {
  BenchSession session(state);
  if (!session.run("var x = 41\n") || !session.run("x + 1\n", "42"))
    return;
  int64_t n = 2;
  for (auto _ : state) {
    if (!session.run("x + " + std::to_string(n) + "\n", std::to_string(41 + n)))
      return;
    ++n;
  }
}

// A call of a function an earlier cell declared, with a new argument each
// round: the same road without the support module's display.
void BM_SessionNewCallCell(benchmark::State &state) {
  BenchSession session(state);
  if (!session.run("def f(n: Int):\n    pass\n") || !session.run(callCell(0)))
    return;
  int64_t n = 1;
  for (auto _ : state)
    if (!session.run(callCell(n++)))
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
    return "def g" + n + "():\n    f(" + n + ")\n";
  case EarlierKind::Struct:
    return "struct S" + n + ":\n    var a: Int\n";
  }
  return "";
}

/// Declares `f` and then `count - 1` cells of `kind`, so that `count`
/// cells came before the first call.
bool runEarlierCells(BenchSession &session, EarlierKind kind, int64_t count) {
  if (!session.run("def f(n: Int):\n    pass\n"))
    return false;
  for (int64_t i = 1; i < count; ++i)
    if (!session.run(earlierCell(kind, i)))
      return false;
  return session.run(callCell(0));
}

double medianOf(std::vector<double> values) {
  auto middle = values.begin() + values.size() / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The new call after range(1) earlier cells, each declaring a persistent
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
  int64_t n = 1;
  for (auto _ : state) {
    state.PauseTiming();
    Clock::time_point start = Clock::now();
    if (!reference.run(callCell(n)))
      return;
    referenced.push_back(millisecondsSince(start));
    state.ResumeTiming();
    start = Clock::now();
    if (!session.run(callCell(n)))
      return;
    measured.push_back(millisecondsSince(start));
    ++n;
  }
  double median = medianOf(measured);
  double referenceMedian = medianOf(referenced);
  state.counters["earlier_cells"] = static_cast<double>(state.range(1));
  state.counters["median_ms"] = median;
  state.counters["after_1_median_ms"] = referenceMedian;
  state.counters["vs_after_1"] = median / referenceMedian;
}

#ifdef KELVO_HAVE_CLANG_INTERPRETER
/// Clang's incremental interpreter with `int x = 41;` and `void f(int n)
/// {}` given; nothing, with the benchmark skipped, when it cannot start.
std::unique_ptr<clang::Interpreter> makeInterpreter(benchmark::State &state) {
  llvm::InitializeNativeTarget();
  llvm::InitializeNativeTargetAsmPrinter();
  clang::IncrementalCompilerBuilder builder;
  llvm::Expected<std::unique_ptr<clang::CompilerInstance>> instance =
      builder.CreateCpp();
  if (!instance) {
    state.SkipWithError(llvm::toString(instance.takeError()).c_str());
    return nullptr;
  }
  llvm::Expected<std::unique_ptr<clang::Interpreter>> interpreter =
      clang::Interpreter::create(std::move(*instance));
  if (!interpreter) {
    state.SkipWithError(llvm::toString(interpreter.takeError()).c_str());
    return nullptr;
  }
  if (llvm::Error error =
          (*interpreter)->ParseAndExecute("int x = 41; void f(int n) {}")) {
    state.SkipWithError(llvm::toString(std::move(error)).c_str());
    return nullptr;
  }
  return std::move(*interpreter);
}

/// Runs `input`, whose value, when `expected` is given, must be it.
bool runInterpreted(benchmark::State &state, clang::Interpreter &interpreter,
                    const std::string &input,
                    std::optional<int> expected = std::nullopt) {
  clang::Value value;
  if (llvm::Error error =
          interpreter.ParseAndExecute(input, expected ? &value : nullptr)) {
    state.SkipWithError(llvm::toString(std::move(error)).c_str());
    return false;
  }
  if (expected && (!value.isValid() || value.convertTo<int>() != *expected)) {
    state.SkipWithError(("'" + input + "' gave another value").c_str());
    return false;
  }
  return true;
}
#endif

// `x + N` with a new N each round, its value handed back.
void BM_ClangInterpreterNewCell(benchmark::State &state) {
#ifdef KELVO_HAVE_CLANG_INTERPRETER
  std::unique_ptr<clang::Interpreter> interpreter = makeInterpreter(state);
  if (!interpreter || !runInterpreted(state, *interpreter, "x + 1", 42))
    return;
  int n = 2;
  for (auto _ : state) {
    if (!runInterpreted(state, *interpreter, "x + " + std::to_string(n),
                        41 + n))
      return;
    ++n;
  }
#else
  state.SkipWithError(kPeerMissing);
#endif
}

// `f(N);` with a new N each round.
void BM_ClangInterpreterNewCallCell(benchmark::State &state) {
#ifdef KELVO_HAVE_CLANG_INTERPRETER
  std::unique_ptr<clang::Interpreter> interpreter = makeInterpreter(state);
  if (!interpreter || !runInterpreted(state, *interpreter, "f(0);"))
    return;
  int n = 1;
  for (auto _ : state)
    if (!runInterpreted(state, *interpreter, "f(" + std::to_string(n++) + ");"))
      return;
#else
  state.SkipWithError(kPeerMissing);
#endif
}

} // namespace

// The session's CPU time is the process's: its pipelines and code
// generation run on the Korvo workers, not on the calling thread.
BENCHMARK(BM_SessionNewCell)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionNewCallCell)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionRepeatedCell)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// Kinds: 0 persistent variables, 1 functions, 2 structs.
BENCHMARK(BM_SessionCellAfterEarlierCells)
    ->MeasureProcessCPUTime()
    ->ArgNames({"kind", "earlier"})
    ->ArgsProduct({{0, 1, 2}, {1, 50, 200}})
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClangInterpreterNewCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClangInterpreterNewCallCell)->Unit(benchmark::kMillisecond);

namespace {

/// What the table after the runs reads of each row: its wall and process
/// times per cell, in milliseconds, and its ratio to the same cell after a
/// single earlier one where it has one.
struct RowTimes {
  bool failed = false;
  bool missing = false;
  /// The first line of why it failed.
  std::string reason;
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
      // A row that failed has no figures: the table says so.
      if (run.run_type != Run::RT_Iteration)
        continue;
      if (run.error_occurred) {
        RowTimes &row = rows[run.benchmark_name()];
        row.missing = run.error_message == kPeerMissing;
        row.failed = !row.missing;
        row.reason = llvm::StringRef(run.error_message).split('\n').first.str();
        continue;
      }
      RowTimes &row = rows[run.benchmark_name()];
      row.wall = run.GetAdjustedRealTime();
      row.cpu = run.GetAdjustedCPUTime();
      if (auto found = run.counters.find("vs_after_1");
          found != run.counters.end())
        row.vsAfterOne = found->second.value;
    }
  }

  /// Whether any row failed.
  bool anyFailed() const {
    return llvm::any_of(rows,
                        [](const auto &row) { return row.second.failed; });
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

/// A row of cell times beside the peer's same cells, with its goal; a row
/// or a peer that failed is printed as failed.
void printCellRow(const char *label, const RowTimes *row, const RowTimes *peer,
                  const char *goal) {
  if (!row)
    return;
  if (row->failed) {
    std::printf("%-16s failed: %s\n", label, row->reason.c_str());
    return;
  }
  std::printf("%-16s %8.2f ms wall %8.2f ms CPU (%4.2fx wall)", label,
              row->wall, row->cpu, row->wall > 0 ? row->cpu / row->wall : 0);
  if (peer && peer->failed)
    std::printf("   clang-repl failed: %s", peer->reason.c_str());
  else if (peer && peer->missing)
    std::printf("   clang-repl not installed");
  else if (peer && peer->wall > 0)
    std::printf("   clang-repl %5.2f ms   ratio %6.2f", peer->wall,
                row->wall / peer->wall);
  if (goal)
    std::printf("   (goal: %s)", goal);
  std::printf("\n");
}

void printSummary(const RememberingReporter &report) {
  std::printf("\n");
  printCellRow("new x + N", report.find("BM_SessionNewCell"),
               report.find("BM_ClangInterpreterNewCell"),
               "at most 10 ms, CPU at most 1.5x wall");
  printCellRow("new call f(N)", report.find("BM_SessionNewCallCell"),
               report.find("BM_ClangInterpreterNewCallCell"), "at most 8 ms");
  printCellRow("repeated x + 1", report.find("BM_SessionRepeatedCell"), nullptr,
               nullptr);
  const char *kinds[] = {"variables", "functions", "structs"};
  for (const char *earlier : {"50", "200"}) {
    std::string line;
    for (int kind = 0; kind < 3; ++kind) {
      std::string part = "kind:" + std::to_string(kind) +
                         "/earlier:" + std::string(earlier) + "/";
      if (const RowTimes *row =
              report.find("BM_SessionCellAfterEarlierCells", part))
        line += " " + std::string(kinds[kind]) + " " +
                (row->failed
                     ? std::string("failed")
                     : llvm::formatv("{0:F3}", row->vsAfterOne).str() + "x");
    }
    if (!line.empty())
      std::printf("new call after %-3s%s   of the call after 1 (goal: at "
                  "most 1.1x after 200)\n",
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
  return report.anyFailed() ? 1 : 0;
}
