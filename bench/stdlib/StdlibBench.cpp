//===- StdlibBench.cpp - Library programs against the same C at -O3 -------===//
//
// What the standard library's operations cost in a built program: each
// program of `programs/` is built by `kelvo build` from the installed prefix
// (at its default level, 3, for the host's processor) and run, against the
// same program in C, built by `clang-22 -O3 -march=native` for the same
// processor: the program's `#C ` comment lines, or `<name>.c` beside it
// for a longer peer. Both are built once before any timing and must print
// the same text; each round then times one run of each executable as a
// child process, in the same run. The table at the end gives kelvo's time
// over clang's (the medians of the benchmark's repetitions) against each
// program's goal, and kelvo's peak resident memory over clang's against the
// memory goal (at most 1.5).
//
// A peer written in C++ is `<name>.cpp`, built by `clang++-22 -O3
// -std=c++20`; its lines `// link: FLAGS` add linker flags (a library the
// peer uses, such as oneTBB).
//
// A program is one file in `programs/` (two with a separate peer) and one
// line in `kPrograms`.
//
//===----------------------------------------------------------------------===//

#include "BenchFiles.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Program.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::join;
using bench::readFile;
using bench::writeFile;

struct Program {
  /// The name of its file in `programs/` without `.zarn`.
  const char *name;
  /// The largest ratio of kelvo's time over the peer's that is good enough.
  double goal;
  /// The same for peak memory; 0 for none.
  double memoryGoal = 0;
};

/// Scalar code against C, at most 1.10; collections and tasks against the
/// C++ standard library and oneTBB, at most 1.25 in time and 1.5 in memory.
/// (The scalar programs' memory is the runtime's few pages against none.)
constexpr Program kPrograms[] = {
    {"int_loop", 1.10},
    {"range_sum", 1.10},
    {"float_reduction", 1.10},
    {"string_concat", 1.10},
    {"async_fork_join", 1.25, 1.5},
    {"dict_int_keys", 1.25, 1.5},
    {"list_append_sum", 1.25, 1.5},
    {"list_sort", 1.25, 1.5},
    {"word_count", 1.25, 1.5},
};

struct Workspace : bench::PrefixWorkspace {
  std::string clang;
  std::string clangxx;
  std::vector<std::string> environment;
};

/// The exit code of `program` run with `arguments` in the workspace's
/// environment, its standard output written to `output` when that is not
/// empty.
int run(const std::string &program, llvm::ArrayRef<std::string> arguments,
        const Workspace &w, llvm::StringRef output = "") {
  return bench::runProgram(program, arguments, w.environment, output);
}

/// Runs `program` as `run` does, through the peak memory tool; its exit
/// code, and its peak resident memory in KiB in `peakKiB` (0 when the tool
/// wrote none).
int runMeasured(const std::string &program, const Workspace &w,
                llvm::StringRef output, uint64_t &peakKiB) {
  std::string figure = program + ".peak";
  int code = run(PEAK_MEMORY_TOOL, {figure, program}, w, output);
  std::optional<std::string> text = readFile(figure);
  unsigned long long kib = 0;
  peakKiB =
      text && !llvm::StringRef(*text).trim().getAsInteger(10, kib) ? kib : 0;
  return code;
}

/// The C peer of a program: its `#C ` lines without the marker.
std::string peerSource(llvm::StringRef zarn) {
  std::string c;
  llvm::SmallVector<llvm::StringRef> lines;
  zarn.split(lines, '\n');
  for (llvm::StringRef line : lines) {
    if (!line.consume_front("#C"))
      continue;
    line.consume_front(" ");
    c += line;
    c += '\n';
  }
  return c;
}

/// The linker flags of a C++ peer: the words of its `// link:` lines.
std::vector<std::string> linkFlags(llvm::StringRef source) {
  std::vector<std::string> flags;
  llvm::SmallVector<llvm::StringRef> lines;
  source.split(lines, '\n');
  for (llvm::StringRef line : lines) {
    if (!line.consume_front("// link:"))
      continue;
    llvm::SmallVector<llvm::StringRef> words;
    line.split(words, ' ', -1, /*KeepEmpty=*/false);
    for (llvm::StringRef word : words)
      flags.push_back(word.str());
  }
  return flags;
}

std::optional<Workspace> prepare() {
  std::optional<bench::PrefixWorkspace> base =
      bench::makePrefixWorkspace("stdlib-bench", KELVO_TEST_PREFIX);
  std::optional<std::string> clang = bench::findTool("clang-22");
  if (!base || !clang)
    return std::nullopt;
  Workspace w{std::move(*base), *clang, {}, {}};
  // Only C++ peers need it; their programs fail to build without it.
  if (llvm::ErrorOr<std::string> clangxx =
          llvm::sys::findProgramByName("clang++-22"))
    w.clangxx = *clangxx;
  w.environment = bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
  return w;
}

const std::optional<Workspace> &workspace() {
  static const std::optional<Workspace> prepared = prepare();
  return prepared;
}

/// The peak resident memory, in KiB, of each program's two executables in
/// the run that checks their output.
std::map<std::string, std::pair<uint64_t, uint64_t>> peakKiB;

/// Builds both executables of `name` once and checks that they print the
/// same, measuring their memory; their paths, or nothing with the reason
/// printed.
std::optional<std::pair<std::string, std::string>> build(const Workspace &w,
                                                         llvm::StringRef name) {
  std::string source = join(STDLIB_BENCH_PROGRAMS, (name + ".zarn").str());
  std::optional<std::string> zarn = readFile(source);
  std::optional<std::string> cppPeer =
      readFile(join(STDLIB_BENCH_PROGRAMS, (name + ".cpp").str()));
  std::optional<std::string> peerFile =
      cppPeer ? cppPeer
              : readFile(join(STDLIB_BENCH_PROGRAMS, (name + ".c").str()));
  std::string c = peerFile ? *peerFile : zarn ? peerSource(*zarn) : "";
  if (!zarn || c.empty()) {
    std::fprintf(stderr, "%s: no program with a C peer\n", source.c_str());
    return std::nullopt;
  }
  std::string cSource =
      join(w.folder, (name + (cppPeer ? ".cpp" : ".c")).str());
  std::string kelvoExe = join(w.folder, (name + "-kelvo").str());
  std::string clangExe = join(w.folder, (name + "-clang").str());
  // kelvo builds for the host's processor, so the peer does too: otherwise
  // the comparison is between instruction sets (a fused multiply-add on
  // one side, a multiply and an add on the other).
  std::vector<std::string> peerArgs{"-O3", "-march=native"};
  if (cppPeer)
    peerArgs.push_back("-std=c++20");
  peerArgs.insert(peerArgs.end(), {cSource, "-o", clangExe});
  if (cppPeer) {
    std::vector<std::string> flags = linkFlags(c);
    peerArgs.insert(peerArgs.end(), flags.begin(), flags.end());
  }
  const std::string &compiler = cppPeer ? w.clangxx : w.clang;
  if (!writeFile(cSource, c) || compiler.empty() ||
      run(w.kelvo, {"build", source, "-o", kelvoExe}, w) != 0 ||
      run(compiler, peerArgs, w) != 0) {
    std::fprintf(stderr, "%s: a build failed\n", name.str().c_str());
    return std::nullopt;
  }
  std::string kelvoOut = kelvoExe + ".out", clangOut = clangExe + ".out";
  std::pair<uint64_t, uint64_t> &peak = peakKiB[name.str()];
  if (runMeasured(kelvoExe, w, kelvoOut, peak.first) != 0 ||
      runMeasured(clangExe, w, clangOut, peak.second) != 0 ||
      readFile(kelvoOut) != readFile(clangOut)) {
    std::fprintf(stderr, "%s: the two programs disagree\n", name.str().c_str());
    return std::nullopt;
  }
  return std::make_pair(kelvoExe, clangExe);
}

/// Seconds per run of each program's two executables, one figure per
/// repetition of its benchmark.
std::map<std::string, std::pair<std::vector<double>, std::vector<double>>>
    seconds;

/// The median of `figures`, which is not empty.
double median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  size_t middle = figures.size() / 2;
  return figures.size() % 2 ? figures[middle]
                            : (figures[middle - 1] + figures[middle]) / 2;
}

void BM_Program(benchmark::State &state, const char *name, bool kelvo) {
  const std::optional<Workspace> &w = workspace();
  static std::map<std::string,
                  std::optional<std::pair<std::string, std::string>>>
      built;
  if (w && !built.count(name))
    built[name] = build(*w, name);
  if (!w || !built[name]) {
    state.SkipWithError("the program could not be built");
    return;
  }
  const std::string &exe = kelvo ? built[name]->first : built[name]->second;
  double sum = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int code = run(exe, {}, *w);
    auto end = std::chrono::steady_clock::now();
    if (code != 0) {
      state.SkipWithError("the program failed");
      return;
    }
    double elapsed = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(elapsed);
    sum += elapsed;
  }
  auto &slot = kelvo ? seconds[name].first : seconds[name].second;
  slot.push_back(sum / state.iterations());
}

int registerPrograms() {
  for (const Program &program : kPrograms) {
    const char *name = program.name;
    benchmark::RegisterBenchmark((std::string(name) + "/kelvo").c_str(),
                                 BM_Program, name, true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(name) + "/clang-O3").c_str(),
                                 BM_Program, name, false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  registerPrograms();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nkelvo build / clang -O3: time, peak memory\n");
  for (const Program &program : kPrograms) {
    auto found = seconds.find(program.name);
    if (found == seconds.end() || found->second.first.empty() ||
        found->second.second.empty())
      continue;
    double kelvoSeconds = median(found->second.first);
    double clangSeconds = median(found->second.second);
    if (kelvoSeconds <= 0 || clangSeconds <= 0)
      continue;
    std::printf("  %-20s %.2f (goal: at most %.2f)", program.name,
                kelvoSeconds / clangSeconds, program.goal);
    auto memory = peakKiB.find(program.name);
    if (memory != peakKiB.end() && memory->second.second > 0) {
      std::printf("   %.2f (%llu / %llu KiB",
                  double(memory->second.first) / memory->second.second,
                  (unsigned long long)memory->second.first,
                  (unsigned long long)memory->second.second);
      if (program.memoryGoal > 0)
        std::printf("; goal: at most %.2f", program.memoryGoal);
      std::printf(")");
    }
    std::printf("\n");
  }
  if (const std::optional<Workspace> &w = workspace())
    llvm::sys::fs::remove_directories(w->folder);
  return 0;
}
