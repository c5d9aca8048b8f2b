//===- CallResolutionBench.cpp - Cost per candidate of overloaded calls ---===//
//
// A file declares M overloads of `f`, each taking an integer of its own
// width (`i1` to `iM`), and a function that calls `f` N times with an `i1`:
// every call weighs all M candidates and one fits. The run goes through the
// front end's entry point and reports candidates per second (N × M per
// run); a flat cost per candidate shows as the same rate at every M. The
// peer in the same run is M = 1, the calls alone: the ratio of the rates is
// what each further candidate costs against a call.
//
// The types are raw MLIR integers, so that no standard library is read.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Entry/EntryPoint.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Support/Context.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Support/Timing.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Q::BROX::LIT;

namespace {

std::string generateFile(int64_t calls, int64_t overloads) {
  std::string text;
  for (int64_t width = 1; width <= overloads; ++width)
    text += "def f(x: __mlir_type.i" + std::to_string(width) + "):\n    pass\n";
  text += "def g(x: __mlir_type.i1):\n";
  for (int64_t i = 0; i < calls; ++i)
    text += "    f(x)\n";
  return text;
}

void resolveCalls(benchmark::State &bench) {
  int64_t calls = bench.range(0);
  int64_t overloads = bench.range(1);
  std::string text = generateFile(calls, overloads);
  mlir::DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  mlir::MLIRContext context(registry, mlir::MLIRContext::Threading::DISABLED);
  context.loadAllAvailableDialects();
  Q::BROX::CompilationOptions options(
      0, Q::BROX::CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Q::Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 20,
      false, Q::BROX::CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
      Q::BROX::CompilationOptions::DebugInfoLanguage::Zarn, "", {});
  Q::RCRef<Q::Context> processContext = Q::RCRef<Q::Context>::create();
  for (auto _ : bench) {
    llvm::SourceMgr sourceMgr;
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "calls.zarn"), {});
    bool failed = false;
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          if (diag.getKind() == llvm::SourceMgr::DK_Error)
            *static_cast<bool *>(out) = true;
        },
        &failed);
    ParserConfig config;
    config.context = &context;
    config.options = &options;
    config.enableBuiltins = false;
    mlir::TimingScope timing;
    mlir::OwningOpRef<mlir::ModuleOp> module =
        importZarnFile(processContext, sourceMgr, config, timing);
    if (!module || failed) {
      bench.SkipWithError("the generated calls do not resolve");
      break;
    }
    benchmark::DoNotOptimize(module.get());
  }
  bench.SetItemsProcessed(bench.iterations() * calls * overloads);
  bench.counters["calls"] = static_cast<double>(calls);
  bench.counters["candidates"] = static_cast<double>(overloads);
}

void BM_OverloadedCalls(benchmark::State &bench) { resolveCalls(bench); }

} // namespace

BENCHMARK(BM_OverloadedCalls)
    ->ArgNames({"calls", "overloads"})
    ->ArgsProduct({{10, 100, 1'000}, {1, 10, 100, 1'000}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
