//===- KernelWorkspace.h - Kernels for the notebook benchmarks --*- C++ -*-===//
//
// The notebook benchmarks drive `kelvo kernel` (from the installed test
// prefix) and ipykernel through jupyter_client from a Python driver that
// times each round itself and prints its seconds, one line per round. This
// sets up the hermetic folder both kernels run in and feeds a driver's
// rounds to a benchmark as manual iteration times.
//
//===----------------------------------------------------------------------===//

#ifndef BENCH_KERNEL_KERNELWORKSPACE_H
#define BENCH_KERNEL_KERNELWORKSPACE_H

#include "BenchFiles.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Program.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace bench {

/// What a notebook benchmark's command line sets: how many rounds each
/// benchmark times, and the `kelvo` whose kernel it starts (the test
/// prefix's unless `--kelvo=PATH` names another, as a test does to see a
/// kernel that fails reported so).
struct KernelOptions {
  int rounds;
  std::string kelvo = join(KELVO_TEST_PREFIX, "bin/kelvo");
};

/// Reads the cell counts of a `--cells=A,B,...` option's value into `cells`,
/// each at least `least`; false, with `cells` empty, when one is not.
inline bool parseCellCounts(llvm::StringRef list, int least,
                            llvm::SmallVectorImpl<int> &cells) {
  llvm::SmallVector<llvm::StringRef> counts;
  list.split(counts, ',');
  cells.clear();
  for (llvm::StringRef count : counts) {
    int value = 0;
    if (count.getAsInteger(10, value) || value < least) {
      cells.clear();
      return false;
    }
    cells.push_back(value);
  }
  return !cells.empty();
}

/// Takes `arg` when it is `--kelvo=PATH` or `--rounds=N` (N above 0), the
/// options every notebook benchmark reads, into `kelvo` or `rounds`.
inline bool takeKernelOption(llvm::StringRef arg, std::string &kelvo,
                             int &rounds) {
  if (llvm::StringRef path = arg; path.consume_front("--kelvo=")) {
    if (path.empty())
      return false;
    kelvo = path.str();
    return true;
  }
  int count = 0;
  if (!arg.consume_front("--rounds=") || arg.getAsInteger(10, count) ||
      count <= 0)
    return false;
  rounds = count;
  return true;
}

/// Reads `--rounds=N` and `--kelvo=PATH` from what the benchmark library
/// left of the command line; false, saying why, on anything else.
inline bool parseKernelOptions(int argc, char **argv, KernelOptions &options) {
  for (int i = 1; i < argc; ++i) {
    if (takeKernelOption(argv[i], options.kelvo, options.rounds))
      continue;
    std::fprintf(stderr,
                 "unknown option '%s'; use --rounds=N, --kelvo=PATH or the "
                 "benchmark library's options\n",
                 argv[i]);
    return false;
  }
  return true;
}

/// A folder with the kernelspecs `zarn` (running `kelvo`) and
/// `ipykernel-peer` and the folders both kernels write to; empty when it
/// cannot be made. The environment is pointed at it, so that the driver and
/// the kernels see only this folder.
inline std::string prepareKernelWorkspace(llvm::StringRef name,
                                          const std::string &kelvo) {
  llvm::SmallString<128> folder;
  if (llvm::sys::fs::createUniqueDirectory(name, folder))
    return "";
  std::string root(folder);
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
  ::setenv("JUPYTER_PATH", root.c_str(), 1);
  ::setenv("JUPYTER_RUNTIME_DIR", join(root, "runtime").c_str(), 1);
  ::setenv("JUPYTER_CONFIG_DIR", join(root, "home").c_str(), 1);
  ::setenv("HOME", join(root, "home").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", join(root, "home/cache").c_str(), 1);
  // kelvo takes a shared cache folder elsewhere when its own does not exist.
  llvm::sys::fs::create_directories(join(root, "home/cache/vantrel"));
  ::setenv("IPYTHONDIR", join(root, "home/ipython").c_str(), 1);
  return root;
}

/// Whether the peer kernel can be started at all.
inline bool ipykernelAvailable() {
  llvm::StringRef args[] = {"/usr/bin/python3", "-c", "import ipykernel"};
  std::optional<llvm::StringRef> quiet[] = {std::nullopt, llvm::StringRef(""),
                                            llvm::StringRef("")};
  return llvm::sys::ExecuteAndWait(args[0], args, std::nullopt, quiet) == 0;
}

/// Runs `command`, a driver that prints one round's seconds per line, and
/// takes each line as an iteration's time; `median` receives the median of
/// the rounds, or stays 0 when any round failed: a figure of some rounds
/// is not the figure of all of them.
inline void runDriverRounds(benchmark::State &state, const std::string &root,
                            const std::string &command, double &median) {
  median = 0;
  if (root.empty()) {
    state.SkipWithError("the workspace could not be prepared");
    return;
  }
  FILE *driver = ::popen(command.c_str(), "r");
  if (!driver) {
    state.SkipWithError("the driver did not start");
    return;
  }
  std::vector<double> rounds;
  bool failed = false;
  char line[256];
  for (auto _ : state) {
    char *end = nullptr;
    double seconds = 0;
    if (std::fgets(line, sizeof(line), driver))
      seconds = std::strtod(line, &end);
    if (!end || end == line) {
      state.SkipWithError("a round of the kernel driver failed");
      failed = true;
      break;
    }
    state.SetIterationTime(seconds);
    rounds.push_back(seconds);
  }
  if (::pclose(driver) != 0 && !failed) {
    state.SkipWithError("the kernel driver failed");
    failed = true;
  }
  if (failed || rounds.empty())
    return;
  std::sort(rounds.begin(), rounds.end());
  size_t middle = rounds.size() / 2;
  median = rounds.size() % 2 ? rounds[middle]
                             : (rounds[middle - 1] + rounds[middle]) / 2;
}

/// A kernel's figure for the summary: milliseconds, or "failed" when the
/// benchmark had no figure of all its rounds.
inline std::string figure(double seconds) {
  if (seconds <= 0)
    return "failed";
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f ms", seconds * 1000);
  return text;
}

} // namespace bench

#endif // BENCH_KERNEL_KERNELWORKSPACE_H
