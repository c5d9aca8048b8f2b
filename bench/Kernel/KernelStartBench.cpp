//===- KernelStartBench.cpp - Kernel start to kernel_info_reply -----------===//
//
// How long a notebook waits for a new Zarn kernel: from starting
// `kelvo kernel` (from the installed test prefix) to the first
// kernel_info_reply, as jupyter_client sees it. A Python driver starts the
// kernel round after round and times each round itself, so that neither
// Python's start nor the driver's imports are counted; the benchmark takes
// its times as manual iteration times and the summary their medians (none
// when a round failed). The peer is ipykernel, the kernel every Jupyter
// installation starts, launched as its own kernelspec does (`python3 -m
// ipykernel_launcher -f CONNECTION_FILE`), in the same run when it can be
// imported. The goal for kelvo is at most 300 ms.
//
//   kernel-start-bench [--rounds=N] [--kelvo=PATH] [benchmark options]
//
//===----------------------------------------------------------------------===//

#include "KernelWorkspace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

bench::KernelOptions options{/*rounds=*/10};

const std::string &workspace() {
  static const std::string root =
      bench::prepareKernelWorkspace("kernel-start-bench", options.kelvo);
  return root;
}

/// Whether the peer could not be imported: not a failure of the run.
bool ipykernelMissing = false;
double kelvoSeconds = 0, peerSeconds = 0;

void runRounds(benchmark::State &state, llvm::StringRef kernel, double &mean) {
  bench::runDriverRounds(state, workspace(),
                         "/usr/bin/python3 " KELVO_KERNEL_DRIVER " " +
                             kernel.str() + " " +
                             std::to_string(options.rounds),
                         mean);
}

void BM_KelvoKernelStart(benchmark::State &state) {
  runRounds(state, "zarn", kelvoSeconds);
}

void BM_IPyKernelStart(benchmark::State &state) {
  if (!bench::ipykernelAvailable()) {
    ipykernelMissing = true;
    state.SkipWithError("ipykernel cannot be imported");
    return;
  }
  runRounds(state, "ipykernel-peer", peerSeconds);
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (!bench::parseKernelOptions(argc, argv, options))
    return 2;
  for (auto [name, function] :
       {std::pair{"BM_KelvoKernelStart", &BM_KelvoKernelStart},
        std::pair{"BM_IPyKernelStart", &BM_IPyKernelStart}})
    benchmark::RegisterBenchmark(name, function)
        ->Iterations(options.rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nkelvo kernel start: %s (goal: at most 300 ms)\n",
              bench::figure(kelvoSeconds).c_str());
  std::printf("ipykernel start: %s\n",
              ipykernelMissing ? "not installed"
                               : bench::figure(peerSeconds).c_str());
  if (kelvoSeconds > 0 && peerSeconds > 0)
    std::printf("kelvo kernel / ipykernel: %.2f\n", kelvoSeconds / peerSeconds);
  if (!workspace().empty())
    llvm::sys::fs::remove_directories(workspace());
  bool peerOk = ipykernelMissing || peerSeconds > 0;
  return kelvoSeconds > 0 && peerOk ? 0 : 1;
}
