//===- StdlibBench.cpp - Library programs against the same C at -O3 -------===//
//
// What the standard library's operations cost in a built program: each
// program of `programs/` (listed in `programs.txt` with its sizes and
// goals) is built by `kelvo build` from the installed prefix (at its
// default level, 3, for the host's processor) and by clang at -O3 for the
// same processor, a C peer with `clang-22`, a C++ peer (`<name>.cpp`, whose
// `// link:` lines add linker flags such as oneTBB's) with `clang++-22`.
// Both must print the same non-empty text. Each executable's peak resident
// memory is measured in a run of its own; then the two run alternately,
// each round starting with the other, and the table gives the medians,
// kelvo's over the peer's, against the program's goals. A program that
// fails to build, disagrees or fails a run is printed as failed with the
// reason, and the driver then exits with 1.
//
//   stdlib-bench [--runs=N] [--check] [--programs=FOLDER] [name...]
//
// `--check` builds every program and compares the outputs at its small
// size only. `--programs` reads another folder of programs.
//
//===----------------------------------------------------------------------===//

#include "PairRuns.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using bench::join;

struct Program {
  std::string name;
  std::string size;
  std::string checkSize;
  /// The largest ratio of kelvo's time over the peer's that is good enough.
  double goal = 0;
  /// The same for peak memory; 0 for none.
  double memoryGoal = 0;
};

/// The programs of `folder`'s table; a malformed line is an error.
std::optional<std::vector<Program>> readPrograms(llvm::StringRef folder) {
  auto rows = bench::readProgramTable(folder);
  if (!rows) {
    std::fprintf(stderr, "no programs.txt in %s\n", folder.str().c_str());
    return std::nullopt;
  }
  std::vector<Program> programs;
  for (const std::vector<std::string> &row : *rows) {
    Program program;
    if (row.size() == 5) {
      program = {row[0], row[1], row[2]};
      llvm::StringRef memory = row[4];
      if (!llvm::StringRef(row[3]).getAsDouble(program.goal) &&
          (memory == "-" || !memory.getAsDouble(program.memoryGoal))) {
        programs.push_back(program);
        continue;
      }
    }
    std::fprintf(stderr,
                 "%s/programs.txt: malformed line '%s ...'; give a name, a "
                 "size, a check size, a time goal and a memory goal or '-'\n",
                 folder.str().c_str(), row.empty() ? "" : row[0].c_str());
    return std::nullopt;
  }
  return programs;
}

struct Workspace : bench::PrefixWorkspace {
  std::string clang;
  std::string clangxx;
  std::vector<std::string> environment;
};

/// The peak resident memory of one run of `exe` at `size`, in KiB; nothing
/// when the run fails.
std::optional<uint64_t> peakKiB(const Workspace &w, const std::string &exe,
                                const std::string &size) {
  std::string figure = exe + ".peak";
  if (bench::runProgram(PEAK_MEMORY_TOOL, {figure, exe, size}, w.environment) !=
      0)
    return std::nullopt;
  std::optional<std::string> text = bench::readFile(figure);
  unsigned long long kib = 0;
  if (!text || llvm::StringRef(*text).trim().getAsInteger(10, kib) || !kib)
    return std::nullopt;
  return kib;
}

/// Builds both executables of `program`; their paths, or why not.
std::variant<std::pair<std::string, std::string>, std::string>
build(const Workspace &w, llvm::StringRef folder, const Program &program) {
  std::optional<bench::Peer> peer =
      bench::findPeer(folder, program.name, w.folder);
  if (!peer)
    return std::string("no peer in C or C++");
  std::string kelvoExe = join(w.folder, program.name + "-kelvo");
  std::string peerExe = join(w.folder, program.name + "-clang");
  std::string source = join(folder, program.name + ".zarn");
  if (bench::runProgram(w.kelvo, {"build", source, "-o", kelvoExe},
                        w.environment) != 0)
    return std::string("kelvo build failed");
  const std::string &compiler = peer->cpp ? w.clangxx : w.clang;
  if (bench::runProgram(compiler, bench::peerArguments(*peer, peerExe),
                        w.environment) != 0)
    return std::string("the peer's build failed");
  return std::make_pair(kelvoExe, peerExe);
}

/// One row of the table: the program's figures, or why it has none.
bool measure(const Workspace &w, llvm::StringRef folder, const Program &program,
             bool check, unsigned runs) {
  auto fail = [&](const std::string &why) {
    std::printf("%-16s failed: %s\n", program.name.c_str(), why.c_str());
    std::fflush(stdout);
    return false;
  };
  auto built = build(w, folder, program);
  if (auto *why = std::get_if<std::string>(&built))
    return fail(*why);
  auto [kelvoExe, peerExe] = std::get<0>(built);
  const std::string &size = check ? program.checkSize : program.size;
  if (std::optional<std::string> why =
          bench::disagreement(kelvoExe, peerExe, {size}, w.environment))
    return fail(*why + " at size " + size);
  if (check) {
    std::printf("%-16s same output\n", program.name.c_str());
    return true;
  }
  std::optional<uint64_t> kelvoPeak = peakKiB(w, kelvoExe, size);
  std::optional<uint64_t> peerPeak = peakKiB(w, peerExe, size);
  if (!kelvoPeak || !peerPeak)
    return fail("a run measuring peak memory failed");
  auto times =
      bench::timeAlternately(kelvoExe, peerExe, {size}, runs, w.environment);
  if (auto *why = std::get_if<std::string>(&times))
    return fail(*why);
  bench::PairTimes t = std::get<bench::PairTimes>(times);
  std::printf("%-16s %10.1f %10.1f %6.2f %6.2f | %9llu %9llu %6.2f",
              program.name.c_str(), t.kelvo * 1e3, t.peer * 1e3,
              t.kelvo / t.peer, program.goal, (unsigned long long)*kelvoPeak,
              (unsigned long long)*peerPeak, double(*kelvoPeak) / *peerPeak);
  if (program.memoryGoal > 0)
    std::printf(" %6.2f", program.memoryGoal);
  std::printf("\n");
  std::fflush(stdout);
  return true;
}

std::optional<Workspace> prepare() {
  std::optional<bench::PrefixWorkspace> base =
      bench::makePrefixWorkspace("stdlib-bench", KELVO_TEST_PREFIX);
  std::optional<std::string> clang = bench::findTool("clang-22");
  std::optional<std::string> clangxx = bench::findTool("clang++-22");
  if (!base || !clang || !clangxx)
    return std::nullopt;
  Workspace w{std::move(*base), *clang, *clangxx, {}};
  w.environment = bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
  return w;
}

} // namespace

int main(int argc, char **argv) {
  std::optional<bench::PairOptions> options =
      bench::parsePairOptions(argc, argv, STDLIB_BENCH_PROGRAMS);
  if (!options)
    return 2;
  std::optional<std::vector<Program>> programs = readPrograms(options->folder);
  if (!programs)
    return 1;
  std::optional<Workspace> w = prepare();
  if (!w)
    return 1;
  if (!options->check)
    std::printf("%-16s %10s %10s %6s %6s | %9s %9s %6s %6s\n", "program",
                "kelvo ms", "clang ms", "ratio", "goal", "kelvo KiB",
                "clang KiB", "ratio", "goal");
  bool ok = true;
  for (const Program &program : *programs)
    if (options->wants(program.name))
      ok &=
          measure(*w, options->folder, program, options->check, options->runs);
  llvm::sys::fs::remove_directories(w->folder);
  return ok ? 0 : 1;
}
