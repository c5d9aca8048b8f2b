//===- CellMemoryBench.cpp - Resident memory per cell of a session ------===//
//
// How much a session's resident memory (its anonymous pages, without those
// of its program and libraries) grows per cell over 1,000 and over
// 10,000 cells (--cells=A,B other counts): pairs of cells, a function of its
// own and a print of a call of it, piped into `kelvo` (its line REPL, from
// the installed test prefix unless --kelvo=PATH names another) and the same
// cells in Python into `python3 -i`, the interactive interpreter that a
// piped Python session is, as the peer. cell_memory_driver.py runs one
// session and prints the growth after the tenth cell; the two sessions take
// turns for --rounds=N rounds (3), each kelvo session with a cache folder
// of its own, and the medians are printed with their ratio. A figure whose
// run failed is printed as failed, and the program then exits with 1.
//
//   cell-memory-bench [--rounds=N] [--cells=A,B] [--kelvo=PATH]
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Options {
  int rounds = 3;
  llvm::SmallVector<int, 2> cells = {1000, 10000};
  std::string kelvo = bench::join(KELVO_TEST_PREFIX, "bin/kelvo");
};

bool parseOptions(int argc, char **argv, Options &options) {
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    if (arg.consume_front("--kelvo=") && !arg.empty()) {
      options.kelvo = arg.str();
      continue;
    }
    arg = argv[i];
    if (arg.consume_front("--rounds=") &&
        !arg.getAsInteger(10, options.rounds) && options.rounds > 0)
      continue;
    arg = argv[i];
    if (arg.consume_front("--cells=")) {
      llvm::SmallVector<llvm::StringRef> counts;
      arg.split(counts, ',');
      options.cells.clear();
      for (llvm::StringRef count : counts) {
        int value = 0;
        // The driver's figure starts after the tenth cell.
        if (count.getAsInteger(10, value) || value <= 10) {
          options.cells.clear();
          break;
        }
        options.cells.push_back(value);
      }
      if (!options.cells.empty())
        continue;
      std::fprintf(stderr,
                   "invalid option '%s'; use --cells=A,B with cell counts "
                   "above 10\n",
                   argv[i]);
      return false;
    }
    std::fprintf(stderr,
                 "unknown option '%s'; use --rounds=N, --cells=A,B or "
                 "--kelvo=PATH\n",
                 argv[i]);
    return false;
  }
  return true;
}

/// One session's growth per cell in bytes, from the driver; nothing when
/// the run failed.
std::optional<double> runSession(const std::string &folder, int round,
                                 llvm::ArrayRef<std::string> driverArguments,
                                 const std::vector<std::string> &environment) {
  std::string output = bench::join(folder, "driver.out");
  std::vector<std::string> arguments = {KELVO_CELL_MEMORY_DRIVER};
  arguments.insert(arguments.end(), driverArguments.begin(),
                   driverArguments.end());
  int status =
      bench::runProgram("/usr/bin/python3", arguments, environment, output);
  std::optional<std::string> text = bench::readFile(output);
  double bytes = 0;
  if (status != 0 || !text ||
      !llvm::to_float(llvm::StringRef(*text).trim(), bytes)) {
    std::fprintf(stderr, "round %d of %s failed: %s\n", round,
                 driverArguments.front().c_str(),
                 text ? llvm::StringRef(*text).trim().str().c_str() : "");
    return std::nullopt;
  }
  return bytes;
}

/// The median of `values`, or nothing when any run failed: a figure of
/// some rounds is not the figure of all of them.
std::optional<double> median(std::vector<std::optional<double>> values) {
  if (values.empty() ||
      llvm::any_of(values, [](const auto &value) { return !value; }))
    return std::nullopt;
  std::vector<double> sorted;
  for (const std::optional<double> &value : values)
    sorted.push_back(*value);
  std::sort(sorted.begin(), sorted.end());
  size_t middle = sorted.size() / 2;
  return sorted.size() % 2 ? sorted[middle]
                           : (sorted[middle - 1] + sorted[middle]) / 2;
}

std::string figure(std::optional<double> bytes) {
  if (!bytes)
    return "failed";
  char text[48];
  std::snprintf(text, sizeof(text), "%.1f KiB", *bytes / 1024);
  return text;
}

} // namespace

int main(int argc, char **argv) {
  Options options;
  if (!parseOptions(argc, argv, options))
    return 2;
  std::optional<bench::PrefixWorkspace> workspace =
      bench::makePrefixWorkspace("cell-memory-bench", KELVO_TEST_PREFIX);
  if (!workspace)
    return 1;
  const std::string &folder = workspace->folder;
  llvm::sys::fs::create_directories(bench::join(folder, "tmp"));

  bool allSucceeded = true;
  for (int cells : options.cells) {
    std::vector<std::optional<double>> kelvo, python;
    for (int round = 1; round <= options.rounds; ++round) {
      // A cache of its own each round: a cell found in the cache of an
      // earlier round would cost the session less than a new one.
      std::vector<std::string> environment = bench::kelvoEnvironment(
          folder, KELVO_TEST_PREFIX,
          bench::join(folder, "cache-" + std::to_string(cells) + "-" +
                                  std::to_string(round)));
      environment.push_back("VANTREL_ZARN_QEL_IMPORT_PATH=" +
                            bench::join(KELVO_TEST_PREFIX, "lib/zarn"));
      environment.push_back("TMPDIR=" + bench::join(folder, "tmp"));
      kelvo.push_back(runSession(folder, round,
                                 {"zarn", options.kelvo, std::to_string(cells)},
                                 environment));
      python.push_back(runSession(folder, round,
                                  {"python", std::to_string(cells)},
                                  {"PATH=/usr/bin:/bin", "HOME=" + folder}));
    }
    std::optional<double> kelvoMedian = median(kelvo);
    std::optional<double> pythonMedian = median(python);
    allSucceeded &= kelvoMedian && pythonMedian;
    std::printf("kelvo line REPL, RSS per cell over %d cells: %s\n", cells,
                figure(kelvoMedian).c_str());
    std::printf("python3 -i, RSS per cell over %d cells: %s\n", cells,
                figure(pythonMedian).c_str());
    // Over few cells the peer may not have grown by a page.
    if (kelvoMedian && pythonMedian && *pythonMedian > 0)
      std::printf("kelvo / python3 -i over %d cells: %.1f\n", cells,
                  *kelvoMedian / *pythonMedian);
    else if (kelvoMedian && pythonMedian)
      std::printf("kelvo / python3 -i over %d cells: none, python3 -i did "
                  "not grow\n",
                  cells);
    std::fflush(stdout);
  }
  llvm::sys::fs::remove_directories(folder);
  return allSucceeded ? 0 : 1;
}
