//===- NestedGenericBuildBench.cpp - Building nested generic calls --------===//
//
// How the build time grows with the depth of a nest of generic calls:
// `kelvo build` of a program whose `main` holds `W(W(...W(7)...))` N deep,
// `W` a generic struct with a written initialiser, and of one holding
// `wrap(wrap(...(Leaf(1))...))` N deep, `wrap` a generic function bounded
// by a trait that returns its argument in a generic struct (past 128
// levels, every 128 levels but the last are a local the next ones wrap, as
// a line nests at most 256 brackets); beside
// `clang++-22` building the same nests of C++ templates, in the form C++20
// teaches: a class template with a constructor, each level named by an
// alias (deduction would read a nest as a copy), and a function template
// constrained by a concept taking its argument by const reference. Each level
// is a new instantiation on both sides, so a compiler that does per level the
// work of the levels below it shows a ratio that grows with N. Both at the same
// optimisation level (-O0 and -O3 unless `--levels` says), as child
// processes in the same run, alternating, each round starting with the
// other, after one build of each outside the clock; every kelvo round
// starts with an empty transform cache but for the stored answers about
// the CPU. Both programs must print the same value: 7, or N + 1. Each row
// gives the kind, the level, the depth, both medians, kelvo's median over
// clang's and kelvo's time per level; a failed build or a wrong value is
// printed as failed, and the driver then exits with 1. With `--debug` both
// build with full debug information (`-g`), and the level reads `-O0 -g`.
//
//   nested-generic-build-bench [--rounds=N] [--depths=N,N,...]
//                              [--kinds=cells,wraps] [--levels=L,L,...]
//                              [--debug]
//
//===----------------------------------------------------------------------===//

#include "PairRuns.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::join;

struct Workspace : bench::PrefixWorkspace {
  std::string clang;
  std::vector<std::string> environment;
  /// Whether both sides build with full debug information.
  bool debug = false;
};

/// A struct nested in itself, or a generic function's results nested.
enum class Kind { Cells, Wraps };

const char *kindName(Kind kind) {
  return kind == Kind::Cells ? "cells" : "wraps";
}

/// A line nests at most 256 brackets, so a deeper nest is written as
/// locals of this many levels each, every one wrapped by the next.
constexpr unsigned kLevelsPerLine = 128;

/// The nest `depth` deep around `leaf`, `open(i)` opening level i (1 the
/// innermost): every 128 levels but the last are a local `x0`, `x1`, ...
/// that `declare(name, value)` writes into `locals`, and `reuse(name)`
/// hands on to the next; the rest is the text returned.
std::string
nest(unsigned depth, std::string leaf,
     llvm::function_ref<std::string(unsigned)> open,
     llvm::function_ref<std::string(const std::string &, const std::string &)>
         declare,
     llvm::function_ref<std::string(const std::string &)> reuse,
     std::string &locals) {
  std::string inner = std::move(leaf);
  for (unsigned from = 0;; from += kLevelsPerLine) {
    unsigned to = std::min(depth, from + kLevelsPerLine);
    std::string text;
    for (unsigned i = to; i > from; --i)
      text += open(i);
    text += inner;
    text.append(to - from, ')');
    if (to == depth)
      return text;
    std::string name = "x" + std::to_string(from / kLevelsPerLine);
    locals += declare(name, text);
    inner = reuse(name);
  }
}

/// What both programs print.
std::string expected(Kind kind, unsigned depth) {
  return (kind == Kind::Cells ? std::string("7") : std::to_string(depth + 1)) +
         "\n";
}

bool writeSources(const Workspace &w, Kind kind, unsigned depth) {
  std::string zarn, cpp;
  auto same = [](const std::string &name) { return name; };
  auto zarnLocal = [](const std::string &name, const std::string &value) {
    return "    var " + name + " = " + value + "\n";
  };
  auto cppLocal = [](const std::string &name, const std::string &value) {
    return "  auto " + name + " = " + value + ";\n";
  };
  std::string zarnLocals, cppLocals;
  if (kind == Kind::Cells) {
    std::string fields;
    for (unsigned i = 0; i < depth; ++i)
      fields += ".v";
    std::string zarnNest = nest(
        depth, "7", [](unsigned) { return std::string("W("); }, zarnLocal,
        [](const std::string &name) { return name + "^"; }, zarnLocals);
    zarn = "struct W[T: Copyable & Deinitable](Copyable):\n    var v: T\n\n"
           "    def __init__(out self, var v: T):\n        self.v = v^\n\n\n"
           "def main():\n" +
           zarnLocals + "    var x = " + zarnNest + "\n    print(x" + fields +
           ")\n";
    // Deduction would take `W(W(7))` for a copy of `W<int>`, so C++ names
    // each level: `W3(W2(W1(7)))`, with `using W3 = W<W2>;`.
    std::string aliases;
    for (unsigned i = 1; i <= depth; ++i)
      aliases += "using W" + std::to_string(i) + " = W<" +
                 (i == 1 ? std::string("int") : "W" + std::to_string(i - 1)) +
                 ">;\n";
    std::string levels = nest(
        depth, "7", [](unsigned i) { return "W" + std::to_string(i) + "("; },
        cppLocal, same, cppLocals);
    cpp = "#include <cstdio>\n\ntemplate <class T> struct W {\n  T v;\n"
          "  W(T v) : v(v) {}\n};\n\n" +
          aliases + "\nint main() {\n" + cppLocals + "  auto x = " + levels +
          ";\n  std::printf(\"%d\\n\", x" + fields + ");\n  return 0;\n}\n";
  } else {
    auto open = [](unsigned) { return std::string("wrap("); };
    std::string zarnNest =
        nest(depth, "Leaf(1)", open, zarnLocal, same, zarnLocals);
    std::string cppNest =
        nest(depth, "Leaf{1}", open, cppLocal, same, cppLocals);
    zarn = "trait Valued:\n    def value(self) -> Int:\n        ...\n\n\n"
           "struct Leaf(Copyable, Valued):\n    var n: Int\n\n"
           "    def __init__(out self, n: Int):\n        self.n = n\n\n"
           "    def value(self) -> Int:\n        return self.n\n\n\n"
           "struct Wrap[T: Valued & Copyable & Deinitable](Copyable, "
           "Valued):\n    var inner: T\n\n"
           "    def __init__(out self, var inner: T):\n"
           "        self.inner = inner^\n\n"
           "    def value(self) -> Int:\n"
           "        return self.inner.value() + 1\n\n\n"
           "def wrap[T: Valued & Copyable & Deinitable](x: T) -> Wrap[T]:\n"
           "    return Wrap(x.copy())\n\n\n"
           "def main():\n" +
           zarnLocals + "    print(" + zarnNest + ".value())\n";
    cpp = "#include <concepts>\n#include <cstdio>\n\n"
          "template <class T>\nconcept Valued = requires(const T &t) {\n"
          "  { t.value() } -> std::convertible_to<long>;\n};\n\n"
          "struct Leaf {\n  long n;\n  long value() const { return n; }\n};\n\n"
          "template <Valued T> struct Wrap {\n  T inner;\n"
          "  explicit Wrap(T inner) : inner(inner) {}\n"
          "  long value() const { return inner.value() + 1; }\n};\n\n"
          "template <Valued T> Wrap<T> wrap(const T &x) { return Wrap<T>(x); "
          "}\n\nint main() {\n" +
          cppLocals + "  std::printf(\"%ld\\n\", " + cppNest +
          ".value());\n  return 0;\n}\n";
  }
  return bench::writeFile(join(w.folder, "nest.zarn"), zarn) &&
         bench::writeFile(join(w.folder, "nest.cpp"), cpp);
}

/// Builds one side at -O`level`; its seconds, or nothing when the build
/// fails or the program does not print `value`.
std::optional<double> build(const Workspace &w, unsigned level, bool kelvo,
                            const std::string &value) {
  std::string exe = join(w.folder, kelvo ? "nest" : "nest-cpp");
  llvm::sys::fs::remove(exe);
  std::pair<int, double> ran;
  if (kelvo) {
    bench::emptyTransformCaches(join(w.folder, "cache"));
    bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
    std::vector<std::string> args = {"build", "--optimization-level",
                                     std::to_string(level)};
    if (w.debug)
      args.push_back("-g");
    args.insert(args.end(), {join(w.folder, "nest.zarn"), "-o", exe});
    ran = bench::timedRun(w.kelvo, args, w.environment);
  } else {
    std::vector<std::string> args = {"-O" + std::to_string(level),
                                     "-std=c++20"};
    if (w.debug)
      args.push_back("-g");
    args.insert(args.end(), {join(w.folder, "nest.cpp"), "-o", exe});
    ran = bench::timedRun(w.clang, args, w.environment);
  }
  return bench::checkedBuildSeconds(ran, exe, w.environment, value);
}

bool measure(const Workspace &w, Kind kind, unsigned depth, unsigned level,
             unsigned rounds) {
  std::string levelName = "-O" + std::to_string(level) + (w.debug ? " -g" : "");
  if (!writeSources(w, kind, depth)) {
    std::printf("%-6s %-5s %-6u failed: the sources could not be written\n",
                kindName(kind), levelName.c_str(), depth);
    return false;
  }
  std::string value = expected(kind, depth);
  auto failed = [&](bool kelvo, const std::string &which) {
    std::printf("%-6s %-5s %-6u failed: %s's %s failed or its program did "
                "not print %s",
                kindName(kind), levelName.c_str(), depth,
                kelvo ? "kelvo" : "clang", which.c_str(), value.c_str());
    return false;
  };
  std::variant<bench::PairTimes, bench::BuildFailure> times =
      bench::buildAlternately(
          rounds, [&](bool kelvo) { return build(w, level, kelvo, value); });
  if (auto *failure = std::get_if<bench::BuildFailure>(&times))
    return failed(failure->kelvo, failure->which);
  double kelvoMedian = std::get<bench::PairTimes>(times).kelvo;
  double clangMedian = std::get<bench::PairTimes>(times).peer;
  std::printf("%-6s %-5s %-6u %9.1f %9.1f %6.2f %9.2f\n", kindName(kind),
              levelName.c_str(), depth, kelvoMedian * 1e3, clangMedian * 1e3,
              kelvoMedian / clangMedian,
              depth ? kelvoMedian * 1e3 / depth : 0.0);
  std::fflush(stdout);
  return true;
}

/// Reads the comma-separated words of `arg` into `values` with `read`,
/// which says what is wrong with a word it refuses.
template <typename T, typename Read>
bool readList(llvm::StringRef arg, std::vector<T> &values, Read read) {
  values.clear();
  llvm::SmallVector<llvm::StringRef> words;
  arg.split(words, ',');
  for (llvm::StringRef word : words) {
    std::optional<T> value = read(word);
    if (!value)
      return false;
    values.push_back(*value);
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  unsigned rounds = 5;
  std::vector<unsigned> depths = {8, 16, 32};
  std::vector<Kind> kinds = {Kind::Cells, Kind::Wraps};
  std::vector<unsigned> levels = {0, 3};
  bool debug = false;
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    if (arg.consume_front("--rounds=")) {
      if (arg.getAsInteger(10, rounds) || rounds == 0) {
        std::fprintf(stderr, "invalid round count '%s'\n", argv[i]);
        return 2;
      }
      continue;
    }
    if (arg.consume_front("--depths=")) {
      if (!readList(arg, depths,
                    [](llvm::StringRef word) -> std::optional<unsigned> {
                      unsigned depth;
                      if (!word.getAsInteger(10, depth) && depth >= 1)
                        return depth;
                      std::fprintf(stderr,
                                   "invalid depth '%s'; use a positive "
                                   "number\n",
                                   word.str().c_str());
                      return std::nullopt;
                    }))
        return 2;
      continue;
    }
    if (arg.consume_front("--kinds=")) {
      if (!readList(
              arg, kinds, [](llvm::StringRef word) -> std::optional<Kind> {
                for (Kind known : {Kind::Cells, Kind::Wraps})
                  if (word == kindName(known))
                    return known;
                std::fprintf(stderr, "invalid kind '%s'; use cells or wraps\n",
                             word.str().c_str());
                return std::nullopt;
              }))
        return 2;
      continue;
    }
    if (arg.consume_front("--levels=")) {
      if (!readList(
              arg, levels, [](llvm::StringRef word) -> std::optional<unsigned> {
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
    if (arg == "--debug") {
      debug = true;
      continue;
    }
    std::fprintf(stderr,
                 "unknown option '%s'; use --rounds=N, --depths=N,N,..., "
                 "--kinds=cells,wraps, --levels=L,L,... or --debug\n",
                 argv[i]);
    return 2;
  }
  std::optional<bench::PrefixWorkspace> base = bench::makePrefixWorkspace(
      "nested-generic-build-bench", KELVO_TEST_PREFIX);
  std::optional<std::string> clang = bench::findTool("clang++-22");
  if (!base || !clang)
    return 1;
  Workspace w{std::move(*base), *clang, {}, debug};
  w.environment = bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
  std::printf("kelvo build of nested generic calls / clang++-22 of the same "
              "nested templates, at the same level, medians in ms\n");
  std::printf("%-6s %-5s %-6s %9s %9s %6s %9s\n", "kind", "level", "depth",
              "kelvo", "clang", "ratio", "ms/level");
  bool ok = true;
  for (Kind kind : kinds)
    for (unsigned level : levels)
      for (unsigned depth : depths)
        ok &= measure(w, kind, depth, level, rounds);
  llvm::sys::fs::remove_directories(w.folder);
  return ok ? 0 : 1;
}
