//===- InterpBench.cpp - Compile-time evaluation against clang ------------===//
//
// Runs four programs through both compile-time interpreters of a module (the
// bytecode interpreter, concrete, and the parametric interpreter) and, when
// `clang++-22` is installed, the same programs as `constexpr` C++ through
// clang's bytecode constant interpreter, all in one run:
//   fib:     recursive fib(27), long enough for clang's side to stand out
//            of the noise of starting it;
//   loop:    a counted loop, acc = (acc + i*3) ^ i, 200,000 iterations;
//   structs: a loop carrying a struct of two values, 100,000 iterations;
//   calls:   the arithmetic loop with its step in a called function,
//            100,000 iterations.
// "per_op" is the time per operation the interpreter ran. clang is timed as
// a child process (`-fsyntax-only`), less the same file evaluating the
// program for a trivial size, so that only the evaluation counts. The table
// printed at the end gives each interpreter's time over clang's, from the
// fastest run of each side (for clang, its fastest whole run less its
// fastest trivial one): on a machine shared with other work a run is only
// ever slowed, never sped up, so the fastest is the least disturbed, and a
// median of a few child processes moves by more than the differences
// measured. A run that fails or computes a wrong value is printed as
// failed where its time would stand, and the driver then exits with 1;
// a program none of whose benchmarks ran (`--benchmark_filter`) has no row.
//
// The context has threading enabled, as the compiler's has.
//
//===----------------------------------------------------------------------===//

#include "BROX/Evaluation/ModuleBytecodeCache.h"
#include "BROX/Evaluation/ModuleConcreteEvaluator.h"
#include "BROX/Evaluation/ModuleEvaluator.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/HLCF/TestHLCFDialect.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

struct Program {
  const char *name;
  int64_t size;
  /// The program in plain C++, which checks every peer's answer.
  int64_t (*reference)(int64_t);
  /// A module whose function @main takes the size as its one index argument.
  const char *mlir;
  /// C++ that defines `constexpr long long run(long long n)`.
  const char *cxx;
};

int64_t fib(int64_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int64_t arithmeticLoop(int64_t n) {
  int64_t acc = 0;
  for (int64_t i = 0; i < n; ++i)
    acc = (acc + i * 3) ^ i;
  return acc;
}
int64_t structLoop(int64_t n) {
  int64_t a = 0, b = 0;
  for (int64_t i = 0; i < n; ++i) {
    a = a + i;
    b = b ^ a;
  }
  return b;
}

// The C++ side is written as constexpr code is taught: plain functions, a
// `for` loop with local variables, an aggregate struct copied by value, and
// the result checked in a `static_assert`, which is what makes clang
// evaluate it at compile time.
const Program kPrograms[] = {
    {"fib", 27, fib, R"mlir(
brox.func @fib(%n: index) -> index {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %small = index.cmp slt(%n, %c2)
  %b = test_hlcf.to_bool %small : !brox.scalar<bool>
  %r = hlcf.if %b -> index {
    hlcf.yield %n : index
  } else {
    %m1 = index.sub %n, %c1
    %m2 = index.sub %n, %c2
    %f1 = brox.call @fib(%m1) : (index) -> index
    %f2 = brox.call @fib(%m2) : (index) -> index
    %s = index.add %f1, %f2
    hlcf.yield %s : index
  }
  brox.return %r : index
}
brox.func @main(%n: index) -> index {
  %r = brox.call @fib(%n) : (index) -> index
  brox.return %r : index
}
)mlir",
     R"cxx(
constexpr long long run(long long n) {
  return n < 2 ? n : run(n - 1) + run(n - 2);
}
)cxx"},
    {"loop", 200000, arithmeticLoop, R"mlir(
brox.func @main(%n: index) -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  %r = hlcf.loop (%i = %c0 : index, %acc = %c0 : index) -> index {
    %done = index.cmp sge(%i, %n)
    %b = test_hlcf.to_bool %done : !brox.scalar<bool>
    hlcf.if %b {
      hlcf.break %acc : index
    } else {
      hlcf.yield
    }
    %t = index.mul %i, %c3
    %u = index.add %acc, %t
    %v = index.xor %u, %i
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %v : index, index
  }
  brox.return %r : index
}
)mlir",
     R"cxx(
constexpr long long run(long long n) {
  long long acc = 0;
  for (long long i = 0; i < n; ++i)
    acc = (acc + i * 3) ^ i;
  return acc;
}
)cxx"},
    {"structs", 100000, structLoop, R"mlir(
brox.func @main(%n: index) -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %p0 = brox.struct.create(%c0, %c0) : !brox.struct<(index, index)>
  %r = hlcf.loop (%i = %c0 : index, %p = %p0 : !brox.struct<(index, index)>) -> !brox.struct<(index, index)> {
    %done = index.cmp sge(%i, %n)
    %b = test_hlcf.to_bool %done : !brox.scalar<bool>
    hlcf.if %b {
      hlcf.break %p : !brox.struct<(index, index)>
    } else {
      hlcf.yield
    }
    %a = brox.struct.extract %p[0] : <(index, index)>
    %x = brox.struct.extract %p[1] : <(index, index)>
    %a1 = index.add %a, %i
    %x1 = index.xor %x, %a1
    %q = brox.struct.create(%a1, %x1) : !brox.struct<(index, index)>
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %q : index, !brox.struct<(index, index)>
  }
  %res = brox.struct.extract %r[1] : <(index, index)>
  brox.return %res : index
}
)mlir",
     R"cxx(
struct Pair {
  long long a, b;
};
constexpr long long run(long long n) {
  Pair p{0, 0};
  for (long long i = 0; i < n; ++i) {
    long long a = p.a + i;
    p = Pair{a, p.b ^ a};
  }
  return p.b;
}
)cxx"},
    {"calls", 100000, arithmeticLoop, R"mlir(
brox.func @step(%acc: index, %i: index) -> index {
  %c3 = index.constant 3
  %t = index.mul %i, %c3
  %u = index.add %acc, %t
  %v = index.xor %u, %i
  brox.return %v : index
}
brox.func @main(%n: index) -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.loop (%i = %c0 : index, %acc = %c0 : index) -> index {
    %done = index.cmp sge(%i, %n)
    %b = test_hlcf.to_bool %done : !brox.scalar<bool>
    hlcf.if %b {
      hlcf.break %acc : index
    } else {
      hlcf.yield
    }
    %v = brox.call @step(%acc, %i) : (index, index) -> index
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %v : index, index
  }
  brox.return %r : index
}
)mlir",
     R"cxx(
constexpr long long step(long long acc, long long i) {
  return (acc + i * 3) ^ i;
}
constexpr long long run(long long n) {
  long long acc = 0;
  for (long long i = 0; i < n; ++i)
    acc = step(acc, i);
  return acc;
}
)cxx"},
};

enum Peer { kBytecode, kParametric, kClang, kNumPeers };

/// The seconds of every timed run of each program under each peer, over
/// all repetitions, for the closing table.
std::map<std::string, std::vector<double>> &times(Peer peer) {
  static std::map<std::string, std::vector<double>> table[kNumPeers];
  return table[peer];
}

/// The programs each peer failed, for the closing table.
std::set<std::string> &failures(Peer peer) {
  static std::set<std::string> table[kNumPeers];
  return table[peer];
}

/// A fresh context with the program parsed: every timed run creates its
/// values anew, as a compilation does, instead of finding them uniqued by an
/// earlier run.
struct Workload {
  explicit Workload(const Program &program) {
    DialectRegistry registry;
    Q::registerAllBROXDialects(registry);
    HLCF::Testing::registerTestHLCFDialect(registry);
    context = std::make_unique<MLIRContext>(registry);
    context->loadAllAvailableDialects();
    target = cast<TargetInfoAttr>(parseAttribute(
        "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\", "
        "data_layout = \"e-m:e-i64:64\">",
        context.get()));
    module = parseSourceString<ModuleOp>(program.mlir, context.get());
    if (!module) {
      std::fprintf(stderr, "program '%s' does not parse\n", program.name);
      std::exit(1);
    }
    body = &SymbolTable::lookupSymbolIn(*module, "main")->getRegion(0);
    args.push_back(
        IntegerAttr::get(IndexType::get(context.get()), program.size));
  }

  std::unique_ptr<MLIRContext> context;
  TargetInfoAttr target;
  OwningOpRef<ModuleOp> module;
  Region *body = nullptr;
  SmallVector<Attribute> args;
  SymbolTableCollection symbolTables;
};

/// Runs `run(workload, steps)` once per iteration on a fresh workload and
/// times the run alone.
template <typename Run>
void runInterpreter(benchmark::State &state, const Program &program, Peer peer,
                    Run run) {
  uint64_t steps = 0;
  std::vector<double> &runs = times(peer)[program.name];
  for (auto _ : state) {
    Workload work(program);
    auto start = std::chrono::steady_clock::now();
    ErrorTreeOr<SmallVector<Attribute, 6>> ran = run(work, steps);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    if (!ran) {
      failures(peer).insert(program.name);
      state.SkipWithError(ran.getError()->getMessage().str().c_str());
      return;
    }
    auto value = dyn_cast<IntegerAttr>((*ran)[0]);
    if (!value || value.getInt() != program.reference(program.size)) {
      failures(peer).insert(program.name);
      state.SkipWithError("wrong result");
      return;
    }
    state.SetIterationTime(seconds);
    runs.push_back(seconds);
  }
  state.counters["ops"] = double(steps);
  state.counters["per_op"] = benchmark::Counter(
      double(steps) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Bytecode(benchmark::State &state, const Program &program) {
  runInterpreter(state, program, kBytecode,
                 [](Workload &work, uint64_t &steps) {
                   ModuleBytecodeCache cache(work.target);
                   ModuleConcreteEvaluator evaluator(
                       *work.module, work.symbolTables, work.target, cache);
                   auto ran = evaluator.executeRegion(*work.body, work.args);
                   steps = evaluator.getNumSteps();
                   return ran;
                 });
}

void BM_Parametric(benchmark::State &state, const Program &program) {
  runInterpreter(
      state, program, kParametric, [](Workload &work, uint64_t &steps) {
        ModuleEvaluator evaluator(*work.module, work.symbolTables, work.target,
                                  BytecodeInterpreter::kDefaultMaxDepth);
        evaluator.openCallScopes(work.body->getParentOp(), {});
        auto ran = evaluator.executeRegion(*work.body, work.args);
        steps = evaluator.getNumSteps();
        return ran;
      });
}

std::optional<std::string> findClang() {
  if (llvm::ErrorOr<std::string> found =
          llvm::sys::findProgramByName("clang++-22"))
    return *found;
  return std::nullopt;
}

/// Writes the program checking `run(size)` and returns its path.
std::string writeCxx(const Program &program, int64_t size) {
  llvm::SmallString<128> path;
  if (llvm::sys::fs::createTemporaryFile("interp-bench", "cpp", path)) {
    std::fprintf(stderr, "cannot create a temporary file\n");
    std::exit(1);
  }
  std::error_code error;
  llvm::raw_fd_ostream os(path, error);
  os << program.cxx << "static_assert(run(" << size
     << ") == " << program.reference(size) << "LL);\n";
  return std::string(path);
}

/// Seconds clang takes for `file`, or nothing when it fails.
std::optional<double> timeClang(const std::string &clang,
                                const std::string &file) {
  llvm::SmallVector<llvm::StringRef> args = {
      clang, "-std=c++20", "-fsyntax-only",
      "-fexperimental-new-constant-interpreter",
      // Neither limit is what is measured.
      "-fconstexpr-steps=2147483647", "-fconstexpr-depth=100000", file};
  auto start = std::chrono::steady_clock::now();
  int code = llvm::sys::ExecuteAndWait(clang, args);
  if (code != 0)
    return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_Clang(benchmark::State &state, const Program &program,
              const std::string &clang) {
  std::string full = writeCxx(program, program.size);
  std::string trivial = writeCxx(program, 1);
  double fastestWhole = 0, fastestBase = 0;
  for (auto _ : state) {
    std::optional<double> base = timeClang(clang, trivial);
    std::optional<double> whole = timeClang(clang, full);
    if (!base || !whole) {
      failures(kClang).insert(program.name);
      state.SkipWithError("clang failed to evaluate the program");
      break;
    }
    bool first = fastestWhole == 0;
    fastestWhole = first ? *whole : std::min(fastestWhole, *whole);
    fastestBase = first ? *base : std::min(fastestBase, *base);
    state.SetIterationTime(std::max(0.0, *whole - *base));
  }
  if (fastestWhole > 0 && !failures(kClang).count(program.name))
    times(kClang)[program.name].push_back(
        std::max(0.0, fastestWhole - fastestBase));
  llvm::sys::fs::remove(full);
  llvm::sys::fs::remove(trivial);
}

/// Prints each program's fastest runs and their ratios to clang's; false
/// when any run failed.
bool printTable() {
  bool ok = true;
  std::printf("\nfastest timed runs\n%-10s %14s %14s %14s %12s %12s\n",
              "program", "bytecode s", "parametric s", "clang s", "bc/clang",
              "param/clang");
  for (const Program &program : kPrograms) {
    auto get = [&](Peer peer) -> std::optional<double> {
      auto it = times(peer).find(program.name);
      if (it == times(peer).end() || it->second.empty())
        return std::nullopt;
      return *std::min_element(it->second.begin(), it->second.end());
    };
    auto failed = [&](Peer peer) {
      return failures(peer).count(program.name) != 0;
    };
    // A side that failed says so; one that did not run (no clang, or
    // filtered out) has a dash.
    auto cell = [&](Peer peer, std::optional<double> value) {
      char text[32];
      if (failed(peer))
        std::snprintf(text, sizeof(text), "failed");
      else if (value)
        std::snprintf(text, sizeof(text), "%.4f", *value);
      else
        std::snprintf(text, sizeof(text), "-");
      return std::string(text);
    };
    auto ratio = [&](Peer peer, std::optional<double> ours,
                     std::optional<double> clang) {
      char text[32];
      if (failed(peer) || failed(kClang))
        std::snprintf(text, sizeof(text), "failed");
      else if (ours && clang && *clang > 0)
        std::snprintf(text, sizeof(text), "%.2f", *ours / *clang);
      else
        std::snprintf(text, sizeof(text), "-");
      return std::string(text);
    };
    std::optional<double> bc = get(kBytecode), param = get(kParametric),
                          clang = get(kClang);
    bool anyFailed = failed(kBytecode) || failed(kParametric) || failed(kClang);
    if (!bc && !param && !clang && !anyFailed)
      continue;
    ok &= !anyFailed;
    std::printf("%-10s %14s %14s %14s %12s %12s\n", program.name,
                cell(kBytecode, bc).c_str(), cell(kParametric, param).c_str(),
                cell(kClang, clang).c_str(),
                ratio(kBytecode, bc, clang).c_str(),
                ratio(kParametric, param, clang).c_str());
  }
  return ok;
}

} // namespace

int main(int argc, char **argv) {
  std::optional<std::string> clang = findClang();
  for (const Program &program : kPrograms) {
    benchmark::RegisterBenchmark(
        (std::string("BM_Bytecode/") + program.name).c_str(),
        [&program](benchmark::State &state) { BM_Bytecode(state, program); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(
        (std::string("BM_Parametric/") + program.name).c_str(),
        [&program](benchmark::State &state) { BM_Parametric(state, program); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    if (clang)
      benchmark::RegisterBenchmark(
          (std::string("BM_Clang/") + program.name).c_str(),
          [&program, &clang](benchmark::State &state) {
            BM_Clang(state, program, *clang);
          })
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(9);
  }
  if (!clang)
    std::printf("clang++-22 is not installed: no clang column\n");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return printTable() ? 0 : 1;
}
