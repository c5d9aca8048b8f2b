//===- CodegenBench.cpp - Generated code and build times against clang ---===//
//
// Each program of `programs/` (listed in `programs.txt`) is written twice:
// in Zarn with the standard library, and in C (C++ where its library is the
// natural peer) as a C programmer writes the same algorithm. The Zarn one
// is built by `kelvo build` from the installed prefix at its default level
// (3, for the host's processor and its features), the peer by `clang-22
// -O3 -march=native`, the same processor. Both must print the same text.
// Then each executable runs five times, the two alternately so that the
// machine's state is shared, and the table gives the medians, kelvo's over
// clang's, and the build times: kelvo's with a fresh cache folder and
// rebuilt with that cache warm, clang's.
//
//   codegen-bench [--runs=N] [--check] [name...]
//
// `--check` builds and runs every program at its small size and compares
// the outputs only; it fails when any build fails or any pair disagrees.
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Program.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::join;
using bench::readFile;

struct Program {
  std::string name;
  std::string size;
  std::string checkSize;
};

struct Workspace : bench::PrefixWorkspace {
  std::string clang;
  std::string clangxx;
};

/// Runs `program` as `bench::runProgram` does; its exit code and seconds.
std::pair<int, double> run(const std::string &program,
                           llvm::ArrayRef<std::string> arguments,
                           llvm::ArrayRef<std::string> environment = {},
                           llvm::StringRef output = "") {
  auto start = std::chrono::steady_clock::now();
  int code = bench::runProgram(program, arguments, environment, output);
  auto end = std::chrono::steady_clock::now();
  return {code, std::chrono::duration<double>(end - start).count()};
}

std::vector<Program> readPrograms() {
  std::vector<Program> programs;
  std::optional<std::string> table =
      readFile(join(CODEGEN_BENCH_PROGRAMS, "programs.txt"));
  if (!table)
    return programs;
  llvm::SmallVector<llvm::StringRef> lines;
  llvm::StringRef(*table).split(lines, '\n');
  for (llvm::StringRef line : lines) {
    if (line.trim().empty() || line.starts_with("#"))
      continue;
    llvm::SmallVector<llvm::StringRef> words;
    line.split(words, ' ', -1, /*KeepEmpty=*/false);
    if (words.size() == 3)
      programs.push_back({words[0].str(), words[1].str(), words[2].str()});
  }
  return programs;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle]
                           : (values[middle - 1] + values[middle]) / 2;
}

struct Built {
  std::string kelvoExe;
  std::string clangExe;
  double kelvoFresh = 0;
  double kelvoWarm = 0;
  double clang = 0;
};

/// Builds both executables of `program`, kelvo's a second time with its
/// cache warm when `rebuild`; nothing, with the reason printed, when a
/// build fails.
std::optional<Built> build(const Workspace &w, const Program &program,
                           bool rebuild) {
  std::string zarn = join(CODEGEN_BENCH_PROGRAMS, program.name + ".zarn");
  std::string peer = join(CODEGEN_BENCH_PROGRAMS, program.name + ".cpp");
  bool cpp = llvm::sys::fs::exists(peer);
  if (!cpp)
    peer = join(CODEGEN_BENCH_PROGRAMS, program.name + ".c");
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
    auto [code, seconds] =
        run(w.kelvo, {"build", zarn, "-o", built.kelvoExe}, environment);
    if (code != 0) {
      std::fprintf(stderr, "%s: kelvo build failed\n", program.name.c_str());
      return std::nullopt;
    }
    *slot = seconds;
  }
  std::vector<std::string> peerArgs{"-O3", "-march=native"};
  if (cpp)
    peerArgs.push_back("-std=c++20");
  peerArgs.insert(peerArgs.end(), {peer, "-o", built.clangExe, "-lm"});
  auto [code, seconds] = run(cpp ? w.clangxx : w.clang, peerArgs);
  if (code != 0) {
    std::fprintf(stderr, "%s: the peer's build failed\n", program.name.c_str());
    return std::nullopt;
  }
  built.clang = seconds;
  return built;
}

/// Whether both executables print the same at `size`; the difference is
/// printed when not.
bool agree(const Workspace &w, const Program &program, const Built &built,
           const std::string &size) {
  std::string kelvoOut = built.kelvoExe + ".out";
  std::string clangOut = built.clangExe + ".out";
  if (run(built.kelvoExe, {size}, {}, kelvoOut).first != 0 ||
      run(built.clangExe, {size}, {}, clangOut).first != 0) {
    std::fprintf(stderr, "%s: a program failed at size %s\n",
                 program.name.c_str(), size.c_str());
    return false;
  }
  std::optional<std::string> kelvoText = readFile(kelvoOut);
  std::optional<std::string> clangText = readFile(clangOut);
  if (!kelvoText || !clangText || kelvoText->empty() ||
      *kelvoText != *clangText) {
    std::fprintf(stderr, "%s at size %s: kelvo's printed\n%s\nclang's\n%s\n",
                 program.name.c_str(), size.c_str(),
                 kelvoText ? kelvoText->c_str() : "",
                 clangText ? clangText->c_str() : "");
    return false;
  }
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
  bool check = false;
  unsigned runs = 5;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    if (arg == "--check")
      check = true;
    else if (arg.consume_front("--runs=")) {
      if (arg.getAsInteger(10, runs) || runs == 0) {
        std::fprintf(stderr, "invalid run count '%s'; give a positive number\n",
                     arg.str().c_str());
        return 2;
      }
    } else if (arg.starts_with("-")) {
      std::fprintf(stderr,
                   "unknown option '%s'; use --runs=N, --check or names\n",
                   argv[i]);
      return 2;
    } else
      only.push_back(arg.str());
  }
  std::vector<Program> programs = readPrograms();
  if (programs.empty()) {
    std::fprintf(stderr, "no programs in %s/programs.txt\n",
                 CODEGEN_BENCH_PROGRAMS);
    return 1;
  }
  std::optional<Workspace> w = prepare();
  if (!w)
    return 1;
  bool ok = true;
  if (!check)
    std::printf("%-14s %10s %10s %6s | %9s %9s %9s %6s %6s\n", "program",
                "kelvo s", "clang s", "ratio", "build s", "rebuild", "clang",
                "ratio", "warm");
  for (const Program &program : programs) {
    if (!only.empty() &&
        std::find(only.begin(), only.end(), program.name) == only.end())
      continue;
    std::optional<Built> built = build(*w, program, /*rebuild=*/!check);
    if (!built ||
        !agree(*w, program, *built, check ? program.checkSize : program.size)) {
      ok = false;
      continue;
    }
    if (check) {
      std::printf("%s: same output\n", program.name.c_str());
      continue;
    }
    std::vector<double> kelvoTimes, clangTimes;
    for (unsigned r = 0; r < runs && ok; ++r)
      for (bool kelvo : {true, false}) {
        auto [code, seconds] =
            run(kelvo ? built->kelvoExe : built->clangExe, {program.size});
        if (code != 0) {
          std::fprintf(stderr, "%s: a run failed\n", program.name.c_str());
          ok = false;
          break;
        }
        (kelvo ? kelvoTimes : clangTimes).push_back(seconds);
      }
    if (!ok)
      continue;
    double kelvo = median(kelvoTimes), clang = median(clangTimes);
    std::printf("%-14s %10.3f %10.3f %6.2f | %9.3f %9.3f %9.3f %6.2f %6.2f\n",
                program.name.c_str(), kelvo, clang, kelvo / clang,
                built->kelvoFresh, built->kelvoWarm, built->clang,
                built->kelvoFresh / built->clang,
                built->kelvoWarm / built->clang);
    std::fflush(stdout);
  }
  llvm::sys::fs::remove_directories(w->folder);
  return ok ? 0 : 1;
}
