//===- CodegenBench.cpp - Generated code and build times against clang ---===//
//
// Each program of `programs/` (listed in `programs.txt`) is written twice:
// in Zarn with the standard library, and in C (C++ where its library is the
// natural peer) as a C programmer writes the same algorithm. The Zarn one
// is built by `kelvo build` from the installed prefix at its default level
// (3, for the host's processor and its features), the peer by `clang-22
// -O3 -march=native`, the same processor. Both must print the same text.
// Then each executable runs five times, the two alternately so that the
// machine's state is shared and each round starts with the other one, and the
// table gives the medians, kelvo's over clang's, and the build times: kelvo's
// with a fresh cache folder and rebuilt with that cache warm, clang's. The peer
// is built with
// `-ffp-contract=fast`, as kelvo contracts across statements. A program
// that fails to build, disagrees or fails a run is printed as failed with
// the reason, the other programs keep their rows, and the driver then
// exits with 1.
//
//   codegen-bench [--runs=N] [--check] [--programs=FOLDER] [name...]
//
// `--check` builds and runs every program at its small size and compares
// the outputs only. `--programs` reads another folder of programs.
//
//===----------------------------------------------------------------------===//

#include "PairRuns.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"

#include <algorithm>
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
};

struct Workspace : bench::PrefixWorkspace {
  std::string clang;
  std::string clangxx;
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
    if (row.size() != 3) {
      std::fprintf(stderr,
                   "%s/programs.txt: malformed line '%s ...'; give a name, a "
                   "size and a check size\n",
                   folder.str().c_str(), row.empty() ? "" : row[0].c_str());
      return std::nullopt;
    }
    programs.push_back({row[0], row[1], row[2]});
  }
  return programs;
}

struct Built {
  std::string kelvoExe;
  std::string clangExe;
  double kelvoFresh = 0;
  double kelvoWarm = 0;
  double clang = 0;
};

/// Builds both executables of `program`, kelvo's a second time with its
/// cache warm when `rebuild`; or why a build failed.
std::variant<Built, std::string> build(const Workspace &w,
                                       llvm::StringRef folder,
                                       const Program &program, bool rebuild) {
  std::optional<bench::Peer> peer =
      bench::findPeer(folder, program.name, w.folder);
  if (!peer)
    return std::string("no peer in C or C++");
  std::string zarn = join(folder, program.name + ".zarn");
  Built built;
  built.kelvoExe = join(w.folder, program.name + "-kelvo");
  built.clangExe = join(w.folder, program.name + "-clang");
  // A cache folder of its own, so that the first build starts cold and the
  // second finds what the first left.
  std::string home = join(w.folder, program.name + "-home");
  std::vector<std::string> environment =
      bench::kelvoEnvironment(home, KELVO_TEST_PREFIX);
  for (double *slot : {&built.kelvoFresh, &built.kelvoWarm}) {
    if (slot == &built.kelvoWarm && !rebuild)
      break;
    auto [code, seconds] = bench::timedRun(
        w.kelvo, {"build", zarn, "-o", built.kelvoExe}, environment);
    if (code != 0)
      return std::string("kelvo build failed");
    *slot = seconds;
  }
  auto [code, seconds] =
      bench::timedRun(peer->cpp ? w.clangxx : w.clang,
                      bench::peerArguments(*peer, built.clangExe));
  if (code != 0)
    return std::string("the peer's build failed");
  built.clang = seconds;
  return built;
}

/// One row of the table: the program's figures, or why it has none.
bool measure(const Workspace &w, llvm::StringRef folder, const Program &program,
             bool check, unsigned runs) {
  auto fail = [&](const std::string &why) {
    std::printf("%-14s failed: %s\n", program.name.c_str(), why.c_str());
    std::fflush(stdout);
    return false;
  };
  auto built = build(w, folder, program, /*rebuild=*/!check);
  if (auto *why = std::get_if<std::string>(&built))
    return fail(*why);
  const Built &b = std::get<Built>(built);
  const std::string &size = check ? program.checkSize : program.size;
  if (std::optional<std::string> why =
          bench::disagreement(b.kelvoExe, b.clangExe, {size}))
    return fail(*why + " at size " + size);
  if (check) {
    std::printf("%s: same output\n", program.name.c_str());
    return true;
  }
  auto times = bench::timeAlternately(b.kelvoExe, b.clangExe, {size}, runs);
  if (auto *why = std::get_if<std::string>(&times))
    return fail(*why);
  bench::PairTimes t = std::get<bench::PairTimes>(times);
  std::printf("%-14s %10.3f %10.3f %6.2f | %9.3f %9.3f %9.3f %6.2f %6.2f\n",
              program.name.c_str(), t.kelvo, t.peer, t.kelvo / t.peer,
              b.kelvoFresh, b.kelvoWarm, b.clang, b.kelvoFresh / b.clang,
              b.kelvoWarm / b.clang);
  std::fflush(stdout);
  return true;
}

std::optional<Workspace> prepare() {
  std::optional<bench::PrefixWorkspace> base =
      bench::makePrefixWorkspace("codegen-bench", KELVO_TEST_PREFIX);
  std::optional<std::string> clang = bench::findTool("clang-22");
  std::optional<std::string> clangxx = bench::findTool("clang++-22");
  if (!base || !clang || !clangxx)
    return std::nullopt;
  return Workspace{std::move(*base), *clang, *clangxx};
}

} // namespace

int main(int argc, char **argv) {
  std::optional<bench::PairOptions> options =
      bench::parsePairOptions(argc, argv, CODEGEN_BENCH_PROGRAMS);
  if (!options)
    return 2;
  std::optional<std::vector<Program>> programs = readPrograms(options->folder);
  if (!programs)
    return 1;
  std::optional<Workspace> w = prepare();
  if (!w)
    return 1;
  if (!options->check)
    std::printf("%-14s %10s %10s %6s | %9s %9s %9s %6s %6s\n", "program",
                "kelvo s", "clang s", "ratio", "build s", "rebuild", "clang",
                "ratio", "warm");
  bool ok = true;
  for (const Program &program : *programs)
    if (options->wants(program.name))
      ok &=
          measure(*w, options->folder, program, options->check, options->runs);
  llvm::sys::fs::remove_directories(w->folder);
  return ok ? 0 : 1;
}
