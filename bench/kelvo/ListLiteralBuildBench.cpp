//===- ListLiteralBuildBench.cpp - Building a long list literal -----------===//
//
// How the build time grows with the length of one literal: `kelvo build` of
// a program whose `main` sums a list literal of N integers, or the lengths
// of a list literal of N texts, beside `clang-22` building a C program that
// does the same over a static array of the same N initialisers (integers,
// or string literals behind `const char *`), the way C writes a table of
// data. A third kind is a function of N lines `x += 1` on one variable,
// beside the same N statements in C: a long body that is one value's chain
// rather than a literal. A fourth is a `comptime for` over `range(N)`
// adding each value to a variable, beside C++ unrolling the same sum at
// compile time the way it teaches: a fold expression over a
// `std::integer_sequence` of N indices (with the nesting limit raised to N,
// which a fold of N terms needs). Both at the same optimisation level, -O0
// unless `--levels` names others (the updates at -O0 and -O3 by default: a
// long body is where the optimiser's passes cost per line), as child
// processes in the same run, alternating, each round starting with the
// other, after one build of each outside the clock. Two wide forms are
// measured when `--kinds` names them: `elifs`, a function whose `if` has N
// arms in all, beside the same `if`-`else if` chain in C, and `prints`,
// one `print` of N integers, beside one `printf` of N `%ld` conversions. Every kelvo round starts
// with an empty transform cache; the answer about the CPU's features that
// the first build on a machine stores beside it is kept, as every later
// build finds it. Both programs must print the same sum.
// Each row gives the kind, the level, both medians, kelvo's median over
// clang's and kelvo's time per item; a failed build or a wrong output is
// printed as failed, and the driver then exits with 1.
//
//   list-literal-build-bench [--rounds=N] [--sizes=N,N,...]
//                            [--kinds=ints,strings,updates,unrolled,elifs,
//                                     prints]
//                            [--levels=L,L,...]
//
//===----------------------------------------------------------------------===//

#include "PairRuns.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::join;

struct Workspace : bench::PrefixWorkspace {
  std::string clang;
  std::vector<std::string> environment;
};

/// What a literal holds: integers, or texts; or no literal, but N updates
/// of one variable, written out or unrolled at compile time, an `if` of N
/// arms, or one `print` of N values.
enum class Kind { Ints, Strings, Updates, Unrolled, Elifs, Prints };

constexpr Kind kAllKinds[] = {Kind::Ints,     Kind::Strings, Kind::Updates,
                              Kind::Unrolled, Kind::Elifs,   Kind::Prints};

const char *kindName(Kind kind) {
  switch (kind) {
  case Kind::Ints:
    return "ints";
  case Kind::Strings:
    return "strings";
  case Kind::Updates:
    return "updates";
  case Kind::Unrolled:
    return "unrolled";
  case Kind::Elifs:
    return "elifs";
  case Kind::Prints:
    return "prints";
  }
  return "";
}

/// The items 0 to `size` - 1, or the texts "s0" to "s<size - 1>", separated
/// by commas: the same text in both languages.
std::string items(Kind kind, unsigned size) {
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    if (i)
      text += ", ";
    text += kind == Kind::Ints ? std::to_string(i)
                               : "\"s" + std::to_string(i) + "\"";
  }
  return text;
}

/// The sum the first four kinds print: of the integers, or of the lengths
/// of the texts, or the count of the updates, or the sum of 0 to N - 1.
uint64_t expectedSum(Kind kind, unsigned size) {
  if (kind == Kind::Updates)
    return size;
  if (kind == Kind::Unrolled)
    return static_cast<uint64_t>(size) * (size ? size - 1 : 0) / 2;
  if (kind == Kind::Ints)
    return static_cast<uint64_t>(size) * (size ? size - 1 : 0) / 2;
  uint64_t total = 0;
  for (unsigned i = 0; i < size; ++i)
    total += 1 + std::to_string(i).size();
  return total;
}

/// What both programs print: the sum, or what the last arm answers, or the
/// N values.
std::string expectedOutput(Kind kind, unsigned size) {
  if (kind == Kind::Prints) {
    std::string line;
    for (unsigned i = 0; i < size; ++i)
      line += (i ? " " : "") + std::to_string(i);
    return line + "\n";
  }
  if (kind == Kind::Elifs)
    return std::to_string(size ? 2 * (static_cast<uint64_t>(size) - 1) : 0) +
           "\n";
  return std::to_string(expectedSum(kind, size)) + "\n";
}

/// The peer's source file: C++ for the compile-time loop, else C.
std::string peerSource(const Workspace &w, Kind kind) {
  return join(w.folder, kind == Kind::Unrolled ? "list.cpp" : "list.c");
}

bool writeSources(const Workspace &w, Kind kind, unsigned size) {
  if (kind == Kind::Unrolled) {
    std::string n = std::to_string(size);
    return bench::writeFile(
               join(w.folder, "list.zarn"),
               "def main():\n    var total = 0\n    comptime for i in range(" +
                   n + "):\n        total += i\n    print(total)\n") &&
           bench::writeFile(
               peerSource(w, kind),
               "#include <cstdio>\n#include <utility>\n\n"
               "template <long... I> long sum(std::integer_sequence<long, "
               "I...>) {\n  long total = 0;\n  ((total += I), ...);\n"
               "  return total;\n}\n\nint main() {\n"
               "  std::printf(\"%ld\\n\", "
               "sum(std::make_integer_sequence<long, " +
                   n + ">()));\n  return 0;\n}\n");
  }
  if (kind == Kind::Elifs) {
    // Arm i answers 2 * i; `main` asks for the last arm, so every test
    // runs.
    std::string zarn = "def pick(x: Int) -> Int:\n";
    std::string c = "#include <stdio.h>\n\nstatic long pick(long x) {\n";
    for (unsigned i = 0; i < size; ++i) {
      std::string n = std::to_string(i), answer = std::to_string(2 * i);
      zarn += (i ? "    elif x == " : "    if x == ") + n +
              ":\n        return " + answer + "\n";
      c += (i ? "  else if (x == " : "  if (x == ") + n + ")\n    return " +
           answer + ";\n";
    }
    std::string last = std::to_string(size ? size - 1 : 0);
    zarn += "    else:\n        return -1\n\ndef main():\n    print(pick(" +
            last + "))\n";
    c += "  else\n    return -1;\n}\n\nint main(void) {\n"
         "  printf(\"%ld\\n\", pick(" +
         last + "));\n  return 0;\n}\n";
    return bench::writeFile(join(w.folder, "list.zarn"), zarn) &&
           bench::writeFile(join(w.folder, "list.c"), c);
  }
  if (kind == Kind::Prints) {
    std::string values = items(Kind::Ints, size);
    std::string format;
    for (unsigned i = 0; i < size; ++i)
      format += i ? " %ld" : "%ld";
    // C's variadic arguments are `long` only when written so.
    std::string arguments;
    for (unsigned i = 0; i < size; ++i)
      arguments += ", " + std::to_string(i) + "L";
    return bench::writeFile(join(w.folder, "list.zarn"),
                            "def main():\n    print(" + values + ")\n") &&
           bench::writeFile(join(w.folder, "list.c"),
                            "#include <stdio.h>\n\nint main(void) {\n"
                            "  printf(\"" +
                                format + "\\n\"" + arguments +
                                ");\n  return 0;\n}\n");
  }
  if (kind == Kind::Updates) {
    std::string zarn = "def main():\n    var x = 0\n";
    std::string c = "#include <stdio.h>\n\nint main(void) {\n  long x = 0;\n";
    for (unsigned i = 0; i < size; ++i) {
      zarn += "    x += 1\n";
      c += "  x += 1;\n";
    }
    zarn += "    print(x)\n";
    c += "  printf(\"%ld\\n\", x);\n  return 0;\n}\n";
    return bench::writeFile(join(w.folder, "list.zarn"), zarn) &&
           bench::writeFile(join(w.folder, "list.c"), c);
  }
  std::string list = items(kind, size);
  bool ints = kind == Kind::Ints;
  // C keeps a table of texts as pointers to its string literals.
  return bench::writeFile(join(w.folder, "list.zarn"),
                          "def main():\n    var xs = [" + list +
                              "]\n    var total = 0\n    for x in xs:\n"
                              "        total += " +
                              (ints ? "x" : "len(x)") +
                              "\n    print(total)\n") &&
         bench::writeFile(
             join(w.folder, "list.c"),
             std::string("#include <stdio.h>\n#include <string.h>\n\n") +
                 (ints ? "static const long items[] = {"
                       : "static const char *const items[] = {") +
                 list +
                 "};\n\nint main(void) {\n  long total = 0;\n"
                 "  for (unsigned long i = 0; i < sizeof items / "
                 "sizeof *items; ++i)\n    total += " +
                 (ints ? "items[i]" : "(long)strlen(items[i])") +
                 ";\n  printf(\"%ld\\n\", total);\n  return 0;\n}\n");
}

/// Removes everything kelvo keeps below the cache folder `cache` but the
/// stored answers about CPU features, which belong to the machine rather
/// than to a program.
void emptyTransformCaches(const std::string &cache) {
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

/// Builds one side at -O`level`; its seconds, or nothing when the build
/// fails or the program does not print `expected`.
std::optional<double> build(const Workspace &w, Kind kind, unsigned size,
                            unsigned level, bool kelvo,
                            const std::string &expected) {
  std::string exe = join(w.folder, kelvo ? "list" : "list-c");
  llvm::sys::fs::remove(exe);
  std::pair<int, double> ran;
  if (kelvo) {
    // The transform caches emptied, outside the clock.
    emptyTransformCaches(join(w.folder, "cache"));
    bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
    ran =
        bench::timedRun(w.kelvo,
                        {"build", "--optimization-level", std::to_string(level),
                         join(w.folder, "list.zarn"), "-o", exe},
                        w.environment);
  } else {
    std::vector<std::string> arguments = {"-O" + std::to_string(level)};
    if (kind == Kind::Unrolled)
      arguments.insert(
          arguments.end(),
          {"-std=c++20", "-fbracket-depth=" + std::to_string(size + 256)});
    arguments.insert(arguments.end(), {peerSource(w, kind), "-o", exe});
    ran = bench::timedRun(w.clang, arguments, w.environment);
  }
  std::string output = exe + ".out";
  if (ran.first != 0 ||
      bench::runProgram(exe, {}, w.environment, output) != 0 ||
      bench::readFile(output) != std::optional<std::string>(expected))
    return std::nullopt;
  return ran.second;
}

bool measure(const Workspace &w, Kind kind, unsigned size, unsigned level,
             unsigned rounds) {
  std::string levelName = "-O" + std::to_string(level);
  if (!writeSources(w, kind, size)) {
    std::printf("%-8s %-5s %-8u failed: the sources could not be written\n",
                kindName(kind), levelName.c_str(), size);
    return false;
  }
  std::string expected = expectedOutput(kind, size);
  std::vector<double> kelvoTimes, clangTimes;
  auto failed = [&](bool kelvo, const std::string &which) {
    // A line of N values is named rather than shown.
    std::string shown = kind == Kind::Prints ? "its " + std::to_string(size) +
                                                   " values\n"
                                             : expected;
    std::printf("%-8s %-5s %-8u failed: %s's %s failed or its program did "
                "not print %s",
                kindName(kind), levelName.c_str(), size,
                kelvo ? "kelvo" : "clang", which.c_str(), shown.c_str());
    return false;
  };
  for (bool kelvo : {true, false})
    if (!build(w, kind, size, level, kelvo, expected))
      return failed(kelvo, "first build");
  for (unsigned round = 0; round < rounds; ++round)
    for (bool kelvo : {round % 2 == 0, round % 2 != 0}) {
      std::optional<double> seconds =
          build(w, kind, size, level, kelvo, expected);
      if (!seconds)
        return failed(kelvo, "build in round " + std::to_string(round + 1));
      (kelvo ? kelvoTimes : clangTimes).push_back(*seconds);
    }
  double kelvoMedian = bench::median(kelvoTimes);
  double clangMedian = bench::median(clangTimes);
  std::printf("%-8s %-5s %-8u %9.1f %9.1f %6.2f %9.2f\n", kindName(kind),
              levelName.c_str(), size, kelvoMedian * 1e3, clangMedian * 1e3,
              kelvoMedian / clangMedian, size ? kelvoMedian * 1e6 / size : 0.0);
  std::fflush(stdout);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  unsigned rounds = 5;
  std::vector<unsigned> sizes = {1000, 2500, 5000, 10000};
  // The wide forms run when `--kinds` names them.
  std::vector<Kind> kinds = {Kind::Ints, Kind::Strings, Kind::Updates,
                             Kind::Unrolled};
  // Empty for each kind's own levels.
  std::vector<unsigned> levels;
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    if (arg.consume_front("--rounds=")) {
      if (arg.getAsInteger(10, rounds) || rounds == 0) {
        std::fprintf(stderr, "invalid round count '%s'\n", argv[i]);
        return 2;
      }
      continue;
    }
    // A comma-separated list, each word read by `read`, which says what is
    // wrong with a word it refuses.
    auto readList = [&](auto &values, auto read) {
      values.clear();
      llvm::SmallVector<llvm::StringRef> words;
      arg.split(words, ',');
      for (llvm::StringRef word : words) {
        auto value = read(word);
        if (!value)
          return false;
        values.push_back(*value);
      }
      return true;
    };
    if (arg.consume_front("--sizes=")) {
      if (!readList(sizes, [](llvm::StringRef word) -> std::optional<unsigned> {
            unsigned size;
            if (!word.getAsInteger(10, size))
              return size;
            std::fprintf(stderr, "invalid size '%s'\n", word.str().c_str());
            return std::nullopt;
          }))
        return 2;
      continue;
    }
    if (arg.consume_front("--kinds=")) {
      if (!readList(kinds, [](llvm::StringRef word) -> std::optional<Kind> {
            for (Kind known : kAllKinds)
              if (word == kindName(known))
                return known;
            std::fprintf(stderr,
                         "invalid kind '%s'; use ints, strings, updates, "
                         "unrolled, elifs or prints\n",
                         word.str().c_str());
            return std::nullopt;
          }))
        return 2;
      continue;
    }
    if (arg.consume_front("--levels=")) {
      if (!readList(
              levels, [](llvm::StringRef word) -> std::optional<unsigned> {
                unsigned level;
                if (!word.getAsInteger(10, level) && level <= 3)
                  return level;
                std::fprintf(stderr, "invalid level '%s'; use 0, 1, 2 or 3\n",
                             word.str().c_str());
                return std::nullopt;
              }))
        return 2;
      continue;
    }
    std::fprintf(stderr,
                 "unknown option '%s'; use --rounds=N, --sizes=N,N,..., "
                 "--kinds=ints,strings,updates,unrolled,elifs,prints or "
                 "--levels=L,L,...\n",
                 argv[i]);
    return 2;
  }
  std::optional<bench::PrefixWorkspace> base =
      bench::makePrefixWorkspace("list-literal-build-bench", KELVO_TEST_PREFIX);
  std::optional<std::string> clang = bench::findTool("clang-22");
  if (!base || !clang)
    return 1;
  Workspace w{std::move(*base), *clang, {}};
  w.environment = bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
  std::printf("kelvo build of a list literal, N updates, a comptime for, N "
              "elif arms or a print of N values / clang-22 of a C array, the "
              "same updates, a C++ fold, an else-if chain or a printf, at the "
              "same level, medians in ms\n");
  std::printf("%-8s %-5s %-8s %9s %9s %6s %9s\n", "kind", "level", "items",
              "kelvo", "clang", "ratio", "us/item");
  bool ok = true;
  for (Kind kind : kinds) {
    std::vector<unsigned> kindLevels = levels;
    if (kindLevels.empty())
      kindLevels = kind == Kind::Updates ? std::vector<unsigned>{0, 3}
                                         : std::vector<unsigned>{0};
    for (unsigned level : kindLevels)
      for (unsigned size : sizes)
        ok &= measure(w, kind, size, level, rounds);
  }
  llvm::sys::fs::remove_directories(w.folder);
  return ok ? 0 : 1;
}
