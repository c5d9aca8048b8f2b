//===- CellMemoryBench.cpp - Resident memory per cell of a session ------===//
//
// How much a session's resident memory (its anonymous pages, without those
// of its program and libraries) grows per cell over 1,000 and over
// 10,000 cells (--cells=A,B other counts): pairs of cells, a function of its
// own and a print of a call of it (--kind=functions), or cells that declare
// nothing, each printing a number of its own (--kind=prints), or cells
// that each keep a text literal of their own in a variable and print such a
// number (--kind=literals), or a failing cell, the same each time, in turn
// with a cell counting them that prints the count: a function that does not
// parse (--kind=refused), a name that does not exist (--kind=unknown), a
// text given to an integer (--kind=mistyped), which Python only finds when
// the cell runs, a list variable read past its end (--kind=unkept), or a
// new such cell each time, a function that does not parse
// (--kind=newrefused) or a new name that does not exist
// (--kind=newunknown); piped into
// `kelvo` (its line REPL, from
// the installed test prefix unless --kelvo=PATH names another) and the same
// cells in Python into `python3 -i`, the interactive interpreter that a
// piped Python session is, as the peer; then the same cells through
// jupyter_client into `kelvo kernel` and into ipykernel, the notebook
// kernel Python's notebooks run, as its peer. cell_memory_driver.py runs
// one line session and kernel_memory_driver.py one kernel, each printing
// the growth after the tenth cell; the four sessions take turns for
// --rounds=N rounds (3), each kelvo session with a cache folder of its own,
// and the medians are printed with their ratios. A figure whose run failed
// is printed as failed, and the program then exits with 1; an ipykernel
// that cannot be imported is printed as not installed.
//
//   cell-memory-bench [--rounds=N] [--cells=A,B] [--kind=KIND] [--kelvo=PATH]
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"
#include "Kernel/KernelWorkspace.h"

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
  std::string kind = "functions";
};

bool parseOptions(int argc, char **argv, Options &options) {
  for (int i = 1; i < argc; ++i) {
    if (bench::takeKernelOption(argv[i], options.kelvo, options.rounds))
      continue;
    llvm::StringRef arg = argv[i];
    if (arg.consume_front("--kind=") &&
        llvm::is_contained({"functions", "prints", "literals", "refused",
                            "unknown", "mistyped", "unkept", "newrefused",
                            "newunknown"},
                           arg)) {
      options.kind = arg.str();
      continue;
    }
    arg = argv[i];
    if (arg.consume_front("--cells=")) {
      // The driver's figure starts after the tenth cell.
      if (bench::parseCellCounts(arg, 11, options.cells))
        continue;
      std::fprintf(stderr,
                   "invalid option '%s'; use --cells=A,B with cell counts "
                   "above 10\n",
                   argv[i]);
      return false;
    }
    std::fprintf(stderr,
                 "unknown option '%s'; use --rounds=N, --cells=A,B, "
                 "--kind=functions|prints|literals|refused|unknown|mistyped|"
                 "unkept|newrefused|newunknown or --kelvo=PATH\n",
                 argv[i]);
    return false;
  }
  return true;
}

/// One session's growth per cell in bytes, from `driver`; nothing when
/// the run failed, which is told with the session's `name`.
std::optional<double> runSession(const std::string &folder, int round,
                                 const char *name, const char *driver,
                                 llvm::ArrayRef<std::string> driverArguments,
                                 const std::vector<std::string> &environment) {
  std::string output = bench::join(folder, "driver.out");
  std::vector<std::string> arguments = {driver};
  arguments.insert(arguments.end(), driverArguments.begin(),
                   driverArguments.end());
  int status =
      bench::runProgram("/usr/bin/python3", arguments, environment, output);
  std::optional<std::string> text = bench::readFile(output);
  double bytes = 0;
  if (status != 0 || !text ||
      !llvm::to_float(llvm::StringRef(*text).trim(), bytes)) {
    std::fprintf(stderr, "round %d of %s failed: %s\n", round, name,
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

/// The two rows of a session and its peer over `cells` cells, and their
/// ratio where both have one.
void printRows(std::string name, std::string peer, int cells,
               std::optional<double> kelvo, std::optional<double> other,
               bool peerMissing) {
  std::printf("%s, RSS per cell over %d cells: %s\n", name.c_str(), cells,
              figure(kelvo).c_str());
  std::printf("%s, RSS per cell over %d cells: %s\n", peer.c_str(), cells,
              peerMissing ? "not installed" : figure(other).c_str());
  // Over few cells the peer may not have grown by a page.
  if (kelvo && other && *other > 0)
    std::printf("%s / %s over %d cells: %.1f\n", name.c_str(), peer.c_str(),
                cells, *kelvo / *other);
  else if (kelvo && other)
    std::printf("%s / %s over %d cells: none, %s did not grow\n", name.c_str(),
                peer.c_str(), cells, peer.c_str());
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
  // The kernels' own folders, which the drivers of the kernels find through
  // the environment this sets; the line sessions are given theirs.
  std::string kernels =
      bench::prepareKernelWorkspace("cell-memory-bench-kernels", options.kelvo);
  bool ipykernelMissing = !bench::ipykernelAvailable();

  bool allSucceeded = !kernels.empty();
  std::string kind = "--kind=" + options.kind;
  // The rows of the default kind keep their names.
  std::string of = options.kind == "functions" ? "" : " (" + options.kind + ")";
  for (int cells : options.cells) {
    std::vector<std::optional<double>> kelvo, python, kernel, ipykernel;
    for (int round = 1; round <= options.rounds; ++round) {
      std::string suffix =
          "-" + std::to_string(cells) + "-" + std::to_string(round);
      // A cache of its own each round: a cell found in the cache of an
      // earlier round would cost the session less than a new one.
      std::vector<std::string> environment = bench::kelvoEnvironment(
          folder, KELVO_TEST_PREFIX, bench::join(folder, "cache" + suffix));
      environment.push_back("VANTREL_ZARN_QEL_IMPORT_PATH=" +
                            bench::join(KELVO_TEST_PREFIX, "lib/zarn"));
      environment.push_back("TMPDIR=" + bench::join(folder, "tmp"));
      kelvo.push_back(runSession(
          folder, round, "kelvo line REPL", KELVO_CELL_MEMORY_DRIVER,
          {"zarn", options.kelvo, std::to_string(cells), kind}, environment));
      python.push_back(runSession(folder, round, "python3 -i",
                                  KELVO_CELL_MEMORY_DRIVER,
                                  {"python", std::to_string(cells), kind},
                                  {"PATH=/usr/bin:/bin", "HOME=" + folder}));
      // The kernels run in the environment their workspace set.
      kernel.push_back(
          kernels.empty()
              ? std::nullopt
              : runSession(folder, round, "kelvo kernel",
                           KELVO_KERNEL_MEMORY_DRIVER,
                           {"zarn", std::to_string(cells),
                            bench::join(kernels, "cache" + suffix), kind},
                           {}));
      if (!ipykernelMissing)
        ipykernel.push_back(
            kernels.empty()
                ? std::nullopt
                : runSession(
                      folder, round, "ipykernel", KELVO_KERNEL_MEMORY_DRIVER,
                      {"ipykernel-peer", std::to_string(cells), kind}, {}));
    }
    std::optional<double> kelvoMedian = median(kelvo);
    std::optional<double> pythonMedian = median(python);
    std::optional<double> kernelMedian = median(kernel);
    std::optional<double> ipykernelMedian =
        ipykernelMissing ? std::nullopt : median(ipykernel);
    allSucceeded &= kelvoMedian && pythonMedian && kernelMedian &&
                    (ipykernelMissing || ipykernelMedian);
    printRows("kelvo line REPL" + of, "python3 -i" + of, cells, kelvoMedian,
              pythonMedian, /*peerMissing=*/false);
    printRows("kelvo kernel" + of, "ipykernel" + of, cells, kernelMedian,
              ipykernelMedian, ipykernelMissing);
    std::fflush(stdout);
  }
  llvm::sys::fs::remove_directories(folder);
  if (!kernels.empty())
    llvm::sys::fs::remove_directories(kernels);
  return allSucceeded ? 0 : 1;
}
