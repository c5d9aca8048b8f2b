//===- PairRuns.h - A program built by kelvo beside its C peer --*- C++ -*-===//
//
// The suites that compare a Zarn program with the same program in C or C++
// share these steps: read the table of programs, find and build the peer,
// check that both print the same non-empty text, and time the two
// executables alternately. Each program gets its own verdict: a failure
// is a reason, printed where its figures would stand, never a time.
//
//===----------------------------------------------------------------------===//

#ifndef BENCH_PAIRRUNS_H
#define BENCH_PAIRRUNS_H

#include "BenchFiles.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace bench {

/// The median of `values`, which is not empty.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle]
                           : (values[middle - 1] + values[middle]) / 2;
}

/// Runs `program` as `runProgram` does; its exit code and wall seconds.
inline std::pair<int, double>
timedRun(const std::string &program, llvm::ArrayRef<std::string> arguments,
         llvm::ArrayRef<std::string> environment = {},
         llvm::StringRef output = "") {
  auto start = std::chrono::steady_clock::now();
  int code = runProgram(program, arguments, environment, output);
  auto end = std::chrono::steady_clock::now();
  return {code, std::chrono::duration<double>(end - start).count()};
}

/// The seconds of the build `ran` reports when it succeeded and the program
/// it made, `exe`, prints exactly `expected`; nothing otherwise, so that a
/// wrong build is reported as failed rather than timed.
inline std::optional<double>
checkedBuildSeconds(const std::pair<int, double> &ran, const std::string &exe,
                    llvm::ArrayRef<std::string> environment,
                    const std::string &expected) {
  std::string output = exe + ".out";
  if (ran.first != 0 || runProgram(exe, {}, environment, output) != 0 ||
      readFile(output) != std::optional<std::string>(expected))
    return std::nullopt;
  return ran.second;
}

/// The words of each line of the table `programs.txt` in `folder` that is
/// neither blank nor a comment; nothing when the file cannot be read.
inline std::optional<std::vector<std::vector<std::string>>>
readProgramTable(llvm::StringRef folder) {
  std::optional<std::string> table = readFile(join(folder, "programs.txt"));
  if (!table)
    return std::nullopt;
  std::vector<std::vector<std::string>> rows;
  llvm::SmallVector<llvm::StringRef> lines;
  llvm::StringRef(*table).split(lines, '\n');
  for (llvm::StringRef line : lines) {
    if (line.trim().empty() || line.trim().starts_with("#"))
      continue;
    llvm::SmallVector<llvm::StringRef> words;
    line.split(words, ' ', -1, /*KeepEmpty=*/false);
    std::vector<std::string> row;
    for (llvm::StringRef word : words)
      row.push_back(word.trim().str());
    rows.push_back(std::move(row));
  }
  return rows;
}

/// The peer of the program `name` of `folder`: `<name>.cpp`, `<name>.c`, or
/// the `#C ` lines of `<name>.zarn` written to `<scratch>/<name>.c`.
struct Peer {
  std::string source;
  bool cpp = false;
  /// The words of a C++ peer's `// link:` lines (a library it uses).
  std::vector<std::string> linkFlags;
};

inline std::optional<Peer> findPeer(llvm::StringRef folder,
                                    llvm::StringRef name,
                                    llvm::StringRef scratch) {
  Peer peer;
  peer.source = join(folder, (name + ".cpp").str());
  peer.cpp = llvm::sys::fs::exists(peer.source);
  if (!peer.cpp)
    peer.source = join(folder, (name + ".c").str());
  if (llvm::sys::fs::exists(peer.source)) {
    std::optional<std::string> text = readFile(peer.source);
    if (!text)
      return std::nullopt;
    llvm::SmallVector<llvm::StringRef> lines;
    llvm::StringRef(*text).split(lines, '\n');
    for (llvm::StringRef line : lines) {
      if (!line.consume_front("// link:"))
        continue;
      llvm::SmallVector<llvm::StringRef> words;
      line.split(words, ' ', -1, /*KeepEmpty=*/false);
      for (llvm::StringRef word : words)
        peer.linkFlags.push_back(word.str());
    }
    return peer;
  }
  std::optional<std::string> zarn =
      readFile(join(folder, (name + ".zarn").str()));
  if (!zarn)
    return std::nullopt;
  std::string c;
  llvm::SmallVector<llvm::StringRef> lines;
  llvm::StringRef(*zarn).split(lines, '\n');
  for (llvm::StringRef line : lines) {
    if (!line.consume_front("#C"))
      continue;
    line.consume_front(" ");
    c += line;
    c += '\n';
  }
  peer.source = join(scratch, (name + ".c").str());
  if (c.empty() || !writeFile(peer.source, c))
    return std::nullopt;
  return peer;
}

/// The compiler arguments that build `peer` into `output`. kelvo builds for
/// the host's processor and contracts a multiply and an add into one fused
/// operation across statements, so the peer is built for the same
/// processor with the same contraction: otherwise the comparison is between
/// instruction sets and rounding rules rather than compilers.
inline std::vector<std::string> peerArguments(const Peer &peer,
                                              const std::string &output) {
  std::vector<std::string> arguments{"-O3", "-march=native",
                                     "-ffp-contract=fast"};
  if (peer.cpp)
    arguments.push_back("-std=c++20");
  arguments.insert(arguments.end(), {peer.source, "-o", output, "-lm"});
  arguments.insert(arguments.end(), peer.linkFlags.begin(),
                   peer.linkFlags.end());
  return arguments;
}

/// Why the two executables do not print the same non-empty text at
/// `arguments`, each run once with its output kept beside it; nothing when
/// they do.
inline std::optional<std::string>
disagreement(const std::string &kelvoExe, const std::string &peerExe,
             llvm::ArrayRef<std::string> arguments,
             llvm::ArrayRef<std::string> environment = {}) {
  std::string kelvoOut = kelvoExe + ".out", peerOut = peerExe + ".out";
  if (int code = runProgram(kelvoExe, arguments, environment, kelvoOut))
    return "kelvo's program exited with " + std::to_string(code);
  if (int code = runProgram(peerExe, arguments, environment, peerOut))
    return "the peer exited with " + std::to_string(code);
  std::optional<std::string> kelvoText = readFile(kelvoOut);
  std::optional<std::string> peerText = readFile(peerOut);
  if (!kelvoText || kelvoText->empty())
    return std::string("kelvo's program printed nothing");
  if (!peerText || *kelvoText != *peerText)
    return "the two print different texts: kelvo's '" +
           llvm::StringRef(*kelvoText).trim().str() + "', the peer's '" +
           (peerText ? llvm::StringRef(*peerText).trim().str() : "") + "'";
  return std::nullopt;
}

/// The medians of `runs` runs of each executable at `arguments`, the two
/// alternating and each round starting with the other one, so that neither
/// always finds the machine as the other left it; or why a run failed.
struct PairTimes {
  double kelvo = 0;
  double peer = 0;
};

inline std::variant<PairTimes, std::string>
timeAlternately(const std::string &kelvoExe, const std::string &peerExe,
                llvm::ArrayRef<std::string> arguments, unsigned runs,
                llvm::ArrayRef<std::string> environment = {}) {
  std::vector<double> kelvoTimes, peerTimes;
  for (unsigned round = 0; round < runs; ++round)
    for (bool isKelvo : {round % 2 == 0, round % 2 != 0}) {
      const std::string &exe = isKelvo ? kelvoExe : peerExe;
      auto [code, seconds] = timedRun(exe, arguments, environment);
      if (code != 0)
        return (isKelvo ? "kelvo's program" : std::string("the peer")) +
               " exited with " + std::to_string(code) + " in round " +
               std::to_string(round + 1);
      (isKelvo ? kelvoTimes : peerTimes).push_back(seconds);
    }
  return PairTimes{median(kelvoTimes), median(peerTimes)};
}

/// Removes everything kelvo keeps below the cache folder `cache` but the
/// stored answers about CPU features, which belong to the machine rather
/// than to a program: a build timed after it compiles anew.
inline void emptyTransformCaches(const std::string &cache) {
  std::string folder = join(join(cache, "vantrel"), ".zarn_cache");
  std::error_code error;
  std::vector<std::string> entries;
  for (llvm::sys::fs::directory_iterator it(folder, error), end;
       !error && it != end; it.increment(error))
    if (llvm::sys::path::filename(it->path()) != "target-features")
      entries.push_back(it->path());
  for (const std::string &entry : entries)
    llvm::sys::fs::remove_directories(entry);
}

/// Which side's build failed, and when ("first build", "build in round N").
struct BuildFailure {
  bool kelvo = false;
  std::string which;
};

/// The medians of `rounds` builds of each side by `build` (its seconds, or
/// nothing when it failed), after one build of each outside the figures,
/// the two alternating and each round starting with the other one; or the
/// first build that failed.
inline std::variant<PairTimes, BuildFailure>
buildAlternately(unsigned rounds,
                 llvm::function_ref<std::optional<double>(bool kelvo)> build) {
  for (bool kelvo : {true, false})
    if (!build(kelvo))
      return BuildFailure{kelvo, "first build"};
  std::vector<double> kelvoTimes, peerTimes;
  for (unsigned round = 0; round < rounds; ++round)
    for (bool kelvo : {round % 2 == 0, round % 2 != 0}) {
      std::optional<double> seconds = build(kelvo);
      if (!seconds)
        return BuildFailure{kelvo,
                            "build in round " + std::to_string(round + 1)};
      (kelvo ? kelvoTimes : peerTimes).push_back(*seconds);
    }
  return PairTimes{median(kelvoTimes), median(peerTimes)};
}

/// The command line both suites take:
///   [--runs=N] [--check] [--programs=FOLDER] [name...]
struct PairOptions {
  bool check = false;
  unsigned runs = 5;
  std::string folder;
  /// The programs to run; all of them when empty.
  std::vector<std::string> only;

  bool wants(const std::string &name) const {
    return only.empty() ||
           std::find(only.begin(), only.end(), name) != only.end();
  }
};

/// The options of `argv`, the programs read from `folder` unless it says
/// otherwise; nothing, with the reason on the standard error, when an
/// option is not understood.
inline std::optional<PairOptions> parsePairOptions(int argc, char **argv,
                                                   llvm::StringRef folder) {
  PairOptions options;
  options.folder = folder.str();
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    if (arg == "--check")
      options.check = true;
    else if (arg.consume_front("--runs=")) {
      if (arg.getAsInteger(10, options.runs) || options.runs == 0) {
        std::fprintf(stderr, "invalid run count '%s'; give a positive number\n",
                     arg.str().c_str());
        return std::nullopt;
      }
    } else if (arg.consume_front("--programs="))
      options.folder = arg.str();
    else if (arg.starts_with("-")) {
      std::fprintf(stderr,
                   "unknown option '%s'; use --runs=N, --check, "
                   "--programs=FOLDER or names\n",
                   argv[i]);
      return std::nullopt;
    } else
      options.only.push_back(arg.str());
  }
  return options;
}

} // namespace bench

#endif // BENCH_PAIRRUNS_H
