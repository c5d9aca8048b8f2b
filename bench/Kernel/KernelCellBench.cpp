//===- KernelCellBench.cpp - Cells through a notebook client --------------===//
//
// How long a notebook's user waits for a small cell in a warm Zarn kernel,
// from the execute request to the kernel's idle status for it, as
// jupyter_client sees it. A Python driver starts `kelvo kernel` (from the
// installed test prefix) once, runs the definition and a few untimed
// rounds, then times each round itself and checks the value each round
// displays; the benchmark takes its times as manual iteration times and
// the summary gives their medians.
//   new cell:      `x + N` after `var x = 0`, with a new N each round, so
//                  that every round is new code for the kernel to compile,
//                  as what a user types is. The peer is ipykernel running
//                  the same cells after `x = 0`, in the language every
//                  Jupyter installation starts with, in the same run when
//                  it can be imported. The goal for kelvo is at most 15 ms.
//   repeated cell: `x + 1` after `var x = 41` every round, which the kernel
//                  has compiled already and runs again; no peer, as
//                  ipykernel compiles each cell anew.
// A benchmark one of whose rounds fails has no figure in the summary.
//
//   kernel-cell-bench [--rounds=N] [--kelvo=PATH] [benchmark options]
//
//===----------------------------------------------------------------------===//

#include "KernelWorkspace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

bench::KernelOptions options{/*rounds=*/20};

const std::string &workspace() {
  static const std::string root =
      bench::prepareKernelWorkspace("kernel-cell-bench", options.kelvo);
  return root;
}

/// Whether the peer could not be imported: not a failure of the run.
bool ipykernelMissing = false;
double kelvoNewSeconds = 0, peerNewSeconds = 0, kelvoRepeatedSeconds = 0;

void runRounds(benchmark::State &state, llvm::StringRef kernel,
               llvm::StringRef setup, llvm::StringRef code,
               llvm::StringRef expected, double &median) {
  bench::runDriverRounds(
      state, workspace(),
      "/usr/bin/python3 " KELVO_KERNEL_DRIVER " " + kernel.str() + " " +
          std::to_string(options.rounds) + " '" + setup.str() + "' '" +
          code.str() + "' '" + expected.str() + "'",
      median);
}

void BM_KelvoNewCell(benchmark::State &state) {
  runRounds(state, "zarn", "var x = 0", "x + {n}", "{n}", kelvoNewSeconds);
}

void BM_IPyKernelNewCell(benchmark::State &state) {
  if (!bench::ipykernelAvailable()) {
    ipykernelMissing = true;
    state.SkipWithError("ipykernel cannot be imported");
    return;
  }
  runRounds(state, "ipykernel-peer", "x = 0", "x + {n}", "{n}", peerNewSeconds);
}

void BM_KelvoRepeatedCell(benchmark::State &state) {
  runRounds(state, "zarn", "var x = 41", "x + 1", "42", kelvoRepeatedSeconds);
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (!bench::parseKernelOptions(argc, argv, options))
    return 2;
  for (auto [name, function] :
       {std::pair{"BM_KelvoNewCell", &BM_KelvoNewCell},
        std::pair{"BM_IPyKernelNewCell", &BM_IPyKernelNewCell},
        std::pair{"BM_KelvoRepeatedCell", &BM_KelvoRepeatedCell}})
    benchmark::RegisterBenchmark(name, function)
        ->Iterations(options.rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nkelvo kernel new x + N: %s (goal: at most 15 ms)\n",
              bench::figure(kelvoNewSeconds).c_str());
  std::printf("ipykernel new x + N: %s\n",
              ipykernelMissing ? "not installed"
                               : bench::figure(peerNewSeconds).c_str());
  if (kelvoNewSeconds > 0 && peerNewSeconds > 0)
    std::printf("kelvo kernel / ipykernel: %.2f\n",
                kelvoNewSeconds / peerNewSeconds);
  std::printf("kelvo kernel repeated x + 1: %s\n",
              bench::figure(kelvoRepeatedSeconds).c_str());
  if (!workspace().empty())
    llvm::sys::fs::remove_directories(workspace());
  bool peerOk = ipykernelMissing || peerNewSeconds > 0;
  return kelvoNewSeconds > 0 && kelvoRepeatedSeconds > 0 && peerOk ? 0 : 1;
}
