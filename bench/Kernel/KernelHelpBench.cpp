//===- KernelHelpBench.cpp - Help lookups after few and many cells -----===//
//
// How long `kelvo kernel` takes to answer a help lookup of `abs` in
// "abs(v0)", after 10 cells and after 1,000 (--cells=A,B sets other
// counts). kernel_help_driver.py starts the kernel from the
// installed test prefix through jupyter_client, runs the cells (a variable,
// a function, a struct, a call of them and an update of the variable, over
// and over) and prints the seconds each lookup took; they are the
// benchmark's manual iteration times, and the summary prints their medians
// and ratios. Where ipykernel can be imported, it runs the same cells in
// Python in the same run, taking turns with kelvo. A line whose rounds did
// not all succeed prints "failed" instead of a time.
//
//   kernel-help-bench [--rounds=N] [--kelvo=PATH] [--cells=A,B]
//                        [benchmark options]
//
//===----------------------------------------------------------------------===//

#include "KernelWorkspace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bench::KernelOptions options{/*rounds=*/20};
/// How many cells run before each of the two timed rows.
int fewCells = 10, manyCells = 1000;

const std::string &workspace() {
  static const std::string root =
      bench::prepareKernelWorkspace("kernel-help-bench", options.kelvo);
  return root;
}

/// Whether the peer could not be imported: not a failure of the run.
bool ipykernelMissing = false;
double kelvoFew = 0, peerFew = 0, kelvoMany = 0, peerMany = 0;

void runRounds(benchmark::State &state, llvm::StringRef kernel, int cells,
               double &median) {
  if (kernel != "zarn" && !bench::ipykernelAvailable()) {
    ipykernelMissing = true;
    state.SkipWithError("ipykernel cannot be imported");
    return;
  }
  bench::runDriverRounds(
      state, workspace(),
      "/usr/bin/python3 " KELVO_KERNEL_DRIVER " " + kernel.str() + " " +
          std::to_string(options.rounds) + " " + std::to_string(cells),
      median);
}

/// Reads `--cells=A,B` out of the arguments the other parsers see.
bool takeCellsOption(int &argc, char **argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    if (!arg.consume_front("--cells=")) {
      argv[kept++] = argv[i];
      continue;
    }
    auto [few, many] = arg.split(',');
    if (few.getAsInteger(10, fewCells) || many.getAsInteger(10, manyCells) ||
        fewCells < 0 || manyCells < 0) {
      std::fprintf(stderr,
                   "invalid option '%s'; use --cells=A,B with two cell "
                   "counts\n",
                   argv[i]);
      return false;
    }
  }
  argc = kept;
  return true;
}

void printRow(const char *what, int cells, double kelvo, double peer) {
  std::printf("kelvo kernel help after %d cells: %s\n", cells,
              bench::figure(kelvo).c_str());
  std::printf("ipykernel help after %d cells: %s\n", cells,
              ipykernelMissing ? "not installed" : bench::figure(peer).c_str());
  if (kelvo > 0 && peer > 0)
    std::printf("kelvo kernel / ipykernel after %s: %.2f\n", what,
                kelvo / peer);
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (!takeCellsOption(argc, argv) ||
      !bench::parseKernelOptions(argc, argv, options))
    return 2;
  struct Row {
    std::string name;
    const char *kernel;
    int cells;
    double *median;
  };
  std::vector<Row> rows = {
      {"BM_KelvoHelpAfterFewCells", "zarn", fewCells, &kelvoFew},
      {"BM_IPyKernelHelpAfterFewCells", "ipykernel-peer", fewCells, &peerFew},
      {"BM_KelvoHelpAfterManyCells", "zarn", manyCells, &kelvoMany},
      {"BM_IPyKernelHelpAfterManyCells", "ipykernel-peer", manyCells,
       &peerMany},
  };
  for (const Row &row : rows)
    benchmark::RegisterBenchmark(row.name.c_str(),
                                 [row](benchmark::State &state) {
                                   runRounds(state, row.kernel, row.cells,
                                             *row.median);
                                 })
        ->Iterations(options.rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  printRow("few cells", fewCells, kelvoFew, peerFew);
  printRow("many cells", manyCells, kelvoMany, peerMany);
  if (kelvoFew > 0 && kelvoMany > 0)
    std::printf("kelvo kernel many / few cells: %.2f\n", kelvoMany / kelvoFew);
  if (!workspace().empty())
    llvm::sys::fs::remove_directories(workspace());
  bool peerOk = ipykernelMissing || (peerFew > 0 && peerMany > 0);
  return kelvoFew > 0 && kelvoMany > 0 && peerOk ? 0 : 1;
}
