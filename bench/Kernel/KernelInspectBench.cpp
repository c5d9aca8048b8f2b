//===- KernelInspectBench.cpp - Inspection after few and many cells -------===//
//
// Times how long a kernel takes to answer a request for the documentation
// of `abs` in the text "abs(v0)", once after a short session (10 cells)
// and once after a long one (1,000 cells; --cells=A,B sets both counts).
// The Python driver beside this file starts the kernel from the installed
// test prefix through jupyter_client, runs the cells (by turns a variable,
// a function, a struct, a call of them and a change of the variable) and
// prints the time of each request; those are the benchmark's manual
// iteration times, and the summary prints their medians and ratios. When
// ipykernel can be imported it runs the same cells written in Python, in
// the same run, the two kernels taking turns. A row in which any round
// failed prints "failed" in place of a time.
//
//   kernel-inspect-bench [--rounds=N] [--kelvo=PATH] [--cells=A,B]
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
      bench::prepareKernelWorkspace("kernel-inspect-bench", options.kelvo);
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
  std::printf("kelvo kernel inspect after %d cells: %s\n", cells,
              bench::figure(kelvo).c_str());
  std::printf("ipykernel inspect after %d cells: %s\n", cells,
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
      {"BM_KelvoInspectAfterFewCells", "zarn", fewCells, &kelvoFew},
      {"BM_IPyKernelInspectAfterFewCells", "ipykernel-peer", fewCells,
       &peerFew},
      {"BM_KelvoInspectAfterManyCells", "zarn", manyCells, &kelvoMany},
      {"BM_IPyKernelInspectAfterManyCells", "ipykernel-peer", manyCells,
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
