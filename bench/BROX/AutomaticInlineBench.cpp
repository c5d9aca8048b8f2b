//===- AutomaticInlineBench.cpp - The automatic inliner on many workers ---===//
//
// `automatic-inline` at level 3 with a canonicalising per-function pipeline
// over a call graph of 2,000 functions in four layers (leaves, two layers
// in between, exported roots), each function calling three of the layer
// below. The argument is the number of Korvo workers; 0 runs every task on
// the pass's thread, as in a single-threaded MLIR context. There is no
// peer: MLIR's own inliner has neither the call-graph schedule nor the
// cost model, so the comparison is the pass with itself on one thread.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CPUDeviceCreation.h"
#include "Support/Context.h"
#include "Support/GenericUniquePtr.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Transforms/Passes.h"

#include "benchmark/benchmark.h"

#include <string>

using namespace mlir;
using namespace Q;

namespace {

constexpr int kLayers[] = {1000, 600, 300, 100};

std::string makeModule() {
  std::string text = "module {\n";
  for (int layer = 0; layer < 4; ++layer) {
    for (int i = 0; i < kLayers[layer]; ++i) {
      text += "brox.func ";
      if (layer == 3)
        text += "export ";
      text += "@f" + std::to_string(layer) + "_" + std::to_string(i) +
              "(%a: index) -> index {\n  %c0 = index.constant 0\n"
              "  %c1 = index.constant 1\n  %v0 = index.add %a, %c0\n";
      std::string value = "%v0";
      for (int k = 0; k < 3; ++k) {
        std::string next = "%v" + std::to_string(k + 1);
        if (layer == 0) {
          text += "  " + next + " = index.add " + value + ", %c1\n";
        } else {
          int callee = (i * 3 + k * 7) % kLayers[layer - 1];
          text += "  " + next + " = brox.call @f" + std::to_string(layer - 1) +
                  "_" + std::to_string(callee) + "(" + value +
                  ") : (index) -> index\n";
        }
        value = next;
      }
      text += "  brox.return " + value + " : index\n}\n";
    }
  }
  return text + "}\n";
}

void BM_AutomaticInline(benchmark::State &state) {
  int workers = static_cast<int>(state.range(0));
  DialectRegistry registry;
  registerAllBROXDialects(registry);
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  RCRef<Context> process;
  if (workers != 0) {
    Korvo::CPUDeviceOptions options;
    options.numThreads = workers;
    options.threadBusyWaitTime = 0;
    options.mainWillDonate = false;
    Korvo::CPUDeviceRef device = Korvo::getOrCreateCPUDevice(
        Korvo::CPUDeviceSource::Test, options, true);
    process = RCRef<Context>::create();
    GenericRCRef slot =
        GenericRCRef::take(Korvo::CPUDeviceRef::copy(device.getPointer()));
    process->swapPrimarySlot(slot);
    registerContext(context, process, /*installThreadPool=*/true);
  }
  loadContext(context);
  std::string text = makeModule();

  for (auto _ : state) {
    state.PauseTiming();
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    PassManager pm(&context);
    pm.enableVerifier(false);
    BROX::AutomaticInlineOptions options;
    options.optimizationLevel = 3;
    options.updateDebugInfo = BROX::InlinerDebugInfoUpdateTime::immediate;
    pm.addPass(
        BROX::createAutomaticInline(options, [](OpPassManager &pipeline) {
          pipeline.addPass(createCanonicalizerPass());
        }));
    state.ResumeTiming();
    if (failed(pm.run(*module)))
      state.SkipWithError("the pass failed");
  }
  state.counters["functions"] = 2000;
}

BENCHMARK(BM_AutomaticInline)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
