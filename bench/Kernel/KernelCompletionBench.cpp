//===- KernelCompletionBench.cpp - Completion after many cells ----------===//
//
// What a completion request costs a notebook kernel after many cells: for
// each count of one-function cells (--cells=A,B,... 150, 300, 600 and 1,200
// by default), how much the kernel's anonymous resident memory grew by the
// first completion and by the tenth, and how long each took from request to
// reply, in `kelvo kernel` (from the installed test prefix unless
// --kelvo=PATH names another) and, as its peer, in ipykernel, the kernel
// Python's notebooks run, given the same cells in Python through
// jupyter_client. Then the same for a completion at the end of a large cell
// being typed (--large=A,B,... kilobytes of short functions of its own, 24
// and 240 by default) after two cells: what a request of it leaves must not
// grow with its size, and its time should grow about as its size.
// kernel_completion_driver.py runs one kernel; the two take
// turns for --rounds=N rounds (3), each kelvo kernel with a cache folder of
// its own, and the medians are printed with the ratios of the times. A
// figure whose run failed is printed as failed, and the program then exits
// with 1; an ipykernel that cannot be imported is printed as not installed.
//
//   kernel-completion-bench [--rounds=N] [--cells=A,B,...] [--large=A,B,...]
//                           [--kelvo=PATH]
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"
#include "Kernel/KernelWorkspace.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Options {
  int rounds = 3;
  llvm::SmallVector<int, 4> cells = {150, 300, 600, 1200};
  llvm::SmallVector<int, 4> largeKilobytes = {24, 240};
  std::string kelvo = bench::join(KELVO_TEST_PREFIX, "bin/kelvo");
};

bool parseOptions(int argc, char **argv, Options &options) {
  for (int i = 1; i < argc; ++i) {
    if (bench::takeKernelOption(argv[i], options.kelvo, options.rounds))
      continue;
    llvm::StringRef arg = argv[i];
    if (arg.consume_front("--cells=")) {
      // The completed text names the second cell's function.
      if (bench::parseCellCounts(arg, 2, options.cells))
        continue;
      std::fprintf(stderr,
                   "invalid option '%s'; use --cells=A,B,... with cell "
                   "counts of at least 2\n",
                   argv[i]);
      return false;
    }
    if (arg.consume_front("--large=")) {
      if (bench::parseCellCounts(arg, 1, options.largeKilobytes))
        continue;
      std::fprintf(stderr,
                   "invalid option '%s'; use --large=A,B,... with sizes of "
                   "at least 1 KB\n",
                   argv[i]);
      return false;
    }
    std::fprintf(stderr,
                 "unknown option '%s'; use --rounds=N, --cells=A,B,..., "
                 "--large=A,B,... or --kelvo=PATH\n",
                 argv[i]);
    return false;
  }
  return true;
}

/// One run's figures: the growth by the first and the tenth completion in
/// bytes, and their seconds.
struct Figures {
  double firstBytes, firstSeconds, tenthBytes, tenthSeconds;
};

/// One kernel's figures from the driver; nothing when the run failed,
/// which is told with the kernel's `name`.
std::optional<Figures> runKernel(const std::string &folder, int round,
                                 const char *name,
                                 llvm::ArrayRef<std::string> arguments) {
  std::string output = bench::join(folder, "driver.out");
  std::vector<std::string> args = {KELVO_KERNEL_DRIVER};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // The kernels run in the environment their workspace set.
  int status = bench::runProgram("/usr/bin/python3", args, {}, output);
  std::optional<std::string> text = bench::readFile(output);
  llvm::SmallVector<llvm::StringRef, 4> fields;
  if (text)
    llvm::StringRef(*text).trim().split(fields, ' ');
  std::array<double, 4> values{};
  bool parsed = fields.size() == values.size();
  for (size_t i = 0; parsed && i < values.size(); ++i)
    parsed = llvm::to_float(fields[i], values[i]);
  if (status != 0 || !parsed) {
    std::fprintf(stderr, "round %d of %s failed: %s\n", round, name,
                 text ? llvm::StringRef(*text).trim().str().c_str() : "");
    return std::nullopt;
  }
  return Figures{values[0], values[1], values[2], values[3]};
}

/// The median of what `pick` takes from each run, or nothing when any run
/// failed: a figure of some rounds is not the figure of all of them.
std::optional<double> median(const std::vector<std::optional<Figures>> &runs,
                             double Figures::*pick) {
  if (runs.empty() ||
      llvm::any_of(runs, [](const auto &figures) { return !figures; }))
    return std::nullopt;
  std::vector<double> sorted;
  for (const std::optional<Figures> &figures : runs)
    sorted.push_back((*figures).*pick);
  std::sort(sorted.begin(), sorted.end());
  size_t middle = sorted.size() / 2;
  return sorted.size() % 2 ? sorted[middle]
                           : (sorted[middle - 1] + sorted[middle]) / 2;
}

std::string memory(std::optional<double> bytes) {
  char text[48];
  if (*bytes >= 1024 * 1024)
    std::snprintf(text, sizeof(text), "%.1f MiB", *bytes / (1024 * 1024));
  else
    std::snprintf(text, sizeof(text), "%.1f KiB", *bytes / 1024);
  return text;
}

/// What a row's request completed: `f_1` alone, or at the end of a cell of
/// `kilobytes` KB.
std::string describeText(int kilobytes) {
  return kilobytes ? " of a " + std::to_string(kilobytes) + " KB cell" : "";
}

/// A kernel's row for one request after `cells` cells.
void printRow(const char *kernel, const char *request, int cells, int kilobytes,
              std::optional<double> bytes, std::optional<double> seconds,
              bool missing) {
  std::printf("%s, %s completion%s after %d cells: ", kernel, request,
              describeText(kilobytes).c_str(), cells);
  if (missing)
    std::printf("not installed\n");
  else if (!bytes || !seconds)
    std::printf("failed\n");
  else
    std::printf("%s, %.4f s\n", memory(bytes).c_str(), *seconds);
}

} // namespace

int main(int argc, char **argv) {
  Options options;
  if (!parseOptions(argc, argv, options))
    return 2;
  std::optional<bench::PrefixWorkspace> workspace =
      bench::makePrefixWorkspace("kernel-completion-bench", KELVO_TEST_PREFIX);
  if (!workspace)
    return 1;
  const std::string &folder = workspace->folder;
  std::string kernels = bench::prepareKernelWorkspace(
      "kernel-completion-bench-kernels", options.kelvo);
  bool ipykernelMissing = !bench::ipykernelAvailable();

  bool allSucceeded = !kernels.empty();
  // The rows of requests after `cells` cells, of a cell of `kilobytes` KB
  // or of the short text alone.
  auto runRows = [&](int cells, int kilobytes) {
    std::vector<std::optional<Figures>> kelvo, ipykernel;
    std::vector<std::string> large;
    if (kilobytes)
      large.push_back("--large=" + std::to_string(kilobytes));
    for (int round = 1; round <= options.rounds; ++round) {
      // A cache of its own each round: a cell found in the cache of an
      // earlier round would cost the kernel less than a new one.
      std::string cache = bench::join(
          kernels, "cache-" + std::to_string(cells) + "-" +
                       std::to_string(kilobytes) + "-" + std::to_string(round));
      std::vector<std::string> zarn = {"zarn", std::to_string(cells), cache};
      zarn.insert(zarn.end(), large.begin(), large.end());
      std::vector<std::string> peer = {"ipykernel-peer", std::to_string(cells)};
      peer.insert(peer.end(), large.begin(), large.end());
      kelvo.push_back(kernels.empty()
                          ? std::nullopt
                          : runKernel(folder, round, "kelvo kernel", zarn));
      if (!ipykernelMissing)
        ipykernel.push_back(kernels.empty()
                                ? std::nullopt
                                : runKernel(folder, round, "ipykernel", peer));
    }
    for (auto [request, bytes, seconds] :
         {std::make_tuple("first", &Figures::firstBytes,
                          &Figures::firstSeconds),
          std::make_tuple("tenth", &Figures::tenthBytes,
                          &Figures::tenthSeconds)}) {
      std::optional<double> kelvoBytes = median(kelvo, bytes);
      std::optional<double> kelvoSeconds = median(kelvo, seconds);
      std::optional<double> peerBytes = median(ipykernel, bytes);
      std::optional<double> peerSeconds = median(ipykernel, seconds);
      allSucceeded &= kelvoBytes && kelvoSeconds &&
                      (ipykernelMissing || (peerBytes && peerSeconds));
      printRow("kelvo kernel", request, cells, kilobytes, kelvoBytes,
               kelvoSeconds, /*missing=*/false);
      printRow("ipykernel", request, cells, kilobytes, peerBytes, peerSeconds,
               ipykernelMissing);
      if (kelvoSeconds && peerSeconds && *peerSeconds > 0)
        std::printf("kelvo kernel / ipykernel, %s completion%s after %d "
                    "cells: %.1f\n",
                    request, describeText(kilobytes).c_str(), cells,
                    *kelvoSeconds / *peerSeconds);
    }
    std::fflush(stdout);
  };
  for (int cells : options.cells)
    runRows(cells, 0);
  // The fewest cells the completed text names.
  for (int kilobytes : options.largeKilobytes)
    runRows(2, kilobytes);
  llvm::sys::fs::remove_directories(folder);
  if (!kernels.empty())
    llvm::sys::fs::remove_directories(kernels);
  return allSucceeded ? 0 : 1;
}
