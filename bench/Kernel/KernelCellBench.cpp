//===- KernelCellBench.cpp - A warm cell through a notebook client --------===//
//
// How long a notebook's user waits for a small cell in a warm Zarn kernel:
// `x + 1` after `var x = 41`, from the execute request to the kernel's idle
// status for it, as jupyter_client sees it. A Python driver starts
// `kelvo kernel` (from the installed test prefix) once, runs the definition
// and a few untimed rounds, then times each round itself; the benchmark
// takes its times as manual iteration times. The peer is ipykernel running
// `x + 1` after `x = 41`, the same cell in the language every Jupyter
// installation starts with, in the same run when it can be imported. The
// goal for kelvo is at most 15 ms.
//
//===----------------------------------------------------------------------===//

#include "KernelWorkspace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int rounds = 20;

const std::string &workspace() {
  static const std::string root =
      bench::prepareKernelWorkspace("kernel-cell-bench");
  return root;
}

double kelvoSeconds = 0, peerSeconds = 0;

void runRounds(benchmark::State &state, llvm::StringRef kernel,
               llvm::StringRef setup, double &mean) {
  bench::runDriverRounds(state, workspace(),
                         "/usr/bin/python3 " KELVO_KERNEL_DRIVER " " +
                             kernel.str() + " " + std::to_string(rounds) +
                             " '" + setup.str() + "' 'x + 1'",
                         mean);
}

void BM_KelvoWarmCell(benchmark::State &state) {
  runRounds(state, "zarn", "var x = 41", kelvoSeconds);
}

void BM_IPyKernelWarmCell(benchmark::State &state) {
  if (!bench::ipykernelAvailable()) {
    state.SkipWithError("ipykernel cannot be imported");
    return;
  }
  runRounds(state, "ipykernel-peer", "x = 41", peerSeconds);
}

BENCHMARK(BM_KelvoWarmCell)
    ->Iterations(rounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IPyKernelWarmCell)
    ->Iterations(rounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (kelvoSeconds > 0)
    std::printf("\nkelvo kernel warm x + 1: %.1f ms (goal: at most 15 ms)\n",
                kelvoSeconds * 1000);
  if (kelvoSeconds > 0 && peerSeconds > 0)
    std::printf("kelvo kernel / ipykernel: %.2f\n", kelvoSeconds / peerSeconds);
  if (!workspace().empty())
    llvm::sys::fs::remove_directories(workspace());
  return 0;
}
