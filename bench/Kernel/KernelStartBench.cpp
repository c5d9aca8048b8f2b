//===- KernelStartBench.cpp - Kernel start to kernel_info_reply -----------===//
//
// How long a notebook waits for a new Zarn kernel: from starting
// `kelvo kernel` (from the installed test prefix) to the first
// kernel_info_reply, as jupyter_client sees it. A Python driver starts the
// kernel round after round and times each round itself, so that neither
// Python's start nor the driver's imports are counted; the benchmark takes
// its times as manual iteration times. The peer is ipykernel, the kernel
// every Jupyter installation starts, launched as its own kernelspec does
// (`python3 -m ipykernel_launcher -f CONNECTION_FILE`), in the same run
// when it can be imported. The goal for kelvo is at most 300 ms.
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using bench::join;
using bench::writeFile;

constexpr int rounds = 10;

/// A folder with the two kernelspecs and the folders both kernels write
/// to; empty when it cannot be made.
std::string prepare() {
  llvm::SmallString<128> folder;
  if (llvm::sys::fs::createUniqueDirectory("kernel-start-bench", folder))
    return "";
  std::string root(folder);
  std::string kelvo = join(KELVO_TEST_PREFIX, "bin/kelvo");
  if (!llvm::sys::fs::can_execute(kelvo)) {
    std::fprintf(stderr, "no %s: run `ninja -C build kelvo-test-prefix`\n",
                 kelvo.c_str());
    return "";
  }
  for (llvm::StringRef sub :
       {"kernels/zarn", "kernels/ipykernel-peer", "tmp", "home", "runtime"})
    llvm::sys::fs::create_directories(join(root, sub));
  std::string zarn = "{\"argv\": [\"" + kelvo +
                     "\", \"kernel\", \"-f\", \"{connection_file}\"], "
                     "\"display_name\": \"Zarn\", \"language\": \"zarn\", "
                     "\"interrupt_mode\": \"message\", \"env\": "
                     "{\"VANTREL_ZARN_QEL_IMPORT_PATH\": \"" +
                     join(KELVO_TEST_PREFIX, "lib/zarn") +
                     "\", \"TMPDIR\": \"" + join(root, "tmp") + "\"}}\n";
  std::string peer = "{\"argv\": [\"/usr/bin/python3\", \"-m\", "
                     "\"ipykernel_launcher\", \"-f\", \"{connection_file}\"], "
                     "\"display_name\": \"Python 3\", \"language\": "
                     "\"python\", \"env\": "
                     "{\"PYDEVD_DISABLE_FILE_VALIDATION\": \"1\"}}\n";
  if (!writeFile(join(root, "kernels/zarn/kernel.json"), zarn) ||
      !writeFile(join(root, "kernels/ipykernel-peer/kernel.json"), peer))
    return "";
  // Hermetic: the driver and the kernels see only this folder.
  ::setenv("JUPYTER_PATH", root.c_str(), 1);
  ::setenv("JUPYTER_RUNTIME_DIR", join(root, "runtime").c_str(), 1);
  ::setenv("JUPYTER_CONFIG_DIR", join(root, "home").c_str(), 1);
  ::setenv("HOME", join(root, "home").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", join(root, "home/cache").c_str(), 1);
  ::setenv("IPYTHONDIR", join(root, "home/ipython").c_str(), 1);
  return root;
}

const std::string &workspace() {
  static const std::string root = prepare();
  return root;
}

bool peerAvailable() {
  llvm::StringRef args[] = {"/usr/bin/python3", "-c", "import ipykernel"};
  std::optional<llvm::StringRef> quiet[] = {std::nullopt, llvm::StringRef(""),
                                            llvm::StringRef("")};
  return llvm::sys::ExecuteAndWait(args[0], args, std::nullopt, quiet) == 0;
}

double kelvoSeconds = 0, peerSeconds = 0;

void runRounds(benchmark::State &state, llvm::StringRef kernel, double &mean) {
  if (workspace().empty()) {
    state.SkipWithError("the workspace could not be prepared");
    return;
  }
  std::string command = "/usr/bin/python3 " KELVO_KERNEL_START_DRIVER " " +
                        kernel.str() + " " + std::to_string(rounds);
  FILE *driver = ::popen(command.c_str(), "r");
  if (!driver) {
    state.SkipWithError("the driver did not start");
    return;
  }
  double sum = 0;
  char line[256];
  for (auto _ : state) {
    char *end = nullptr;
    double seconds = 0;
    if (std::fgets(line, sizeof(line), driver))
      seconds = std::strtod(line, &end);
    if (!end || end == line) {
      state.SkipWithError("a kernel did not start");
      break;
    }
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  ::pclose(driver);
  if (state.iterations() > 0)
    mean = sum / state.iterations();
}

void BM_KelvoKernelStart(benchmark::State &state) {
  runRounds(state, "zarn", kelvoSeconds);
}

void BM_IPyKernelStart(benchmark::State &state) {
  if (!peerAvailable()) {
    state.SkipWithError("ipykernel cannot be imported");
    return;
  }
  runRounds(state, "ipykernel-peer", peerSeconds);
}

BENCHMARK(BM_KelvoKernelStart)
    ->Iterations(rounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IPyKernelStart)
    ->Iterations(rounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (kelvoSeconds > 0)
    std::printf("\nkelvo kernel start: %.0f ms (goal: at most 300 ms)\n",
                kelvoSeconds * 1000);
  if (kelvoSeconds > 0 && peerSeconds > 0)
    std::printf("kelvo kernel / ipykernel: %.2f\n", kelvoSeconds / peerSeconds);
  if (!workspace().empty())
    llvm::sys::fs::remove_directories(workspace());
  return 0;
}
