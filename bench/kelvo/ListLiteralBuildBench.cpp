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
// which a fold of N terms needs). A fifth is a `main` of N mixed lines (new
// locals, updates of 16 variables, `if`/`else`, `for` loops of three turns,
// appends to a list and to a text, calls), beside a C++ `main` of the same
// statements over `std::vector` and `std::string`, the containers C++
// teaches for them; a sixth is N four-line functions, each summing a loop,
// called 50 to a caller, beside the same functions in C++. Both at the same
// optimisation level, -O0 unless `--levels` names others (the updates at -O0
// and -O3 by default, the mixed lines, the functions and the text appends at
// -O3: a long body, or many small ones, is where the optimiser's passes cost
// per line), as child processes in the same run, alternating, each round
// starting with the other, after one build of each outside the clock. Two wide
// forms are measured when `--kinds` names them: `elifs`, a function whose `if`
// has N arms in all, beside the same `if`-`else if` chain in C, `textelifs`,
// the same chain whose arms answer a `String` from a text literal, beside C's
// chain answering the literal behind `const char *`, and `prints`,
// one `print` of N integers, beside one `printf` of N `%ld` conversions, and
// `mixedprints`, one `print` cycling through an integer, a negative one, a
// text literal and a truth value, beside one `printf` of the same values by
// `%ld` and `%s` conversions (a truth value as the text it prints), and
// `forreturns`, a function whose loop of three turns holds an `if` of N arms
// that each compare with the turn and return from the function, beside the
// same `for` loop around an `if`-`else if` chain in C, and `tuples`, a tuple
// literal of N integers whose last element is printed, beside a C++ struct
// of N fields initialised in place and its last field printed, and
// `textappends`, a `main` of N appends of a one-digit `String` to a text, each
// followed by an update of the number it is made from, beside the same lines
// over `std::string` and `std::to_string`: the mixed lines' costliest kind of
// statement on its own. Every
// kelvo round starts with an empty transform cache; the answer about the CPU's
// features that the first build on a machine stores beside it is kept, as every
// later build finds it. Both programs must print the same sum. Each row gives
// the kind, the level, both medians, kelvo's median over clang's and kelvo's
// time per item; a failed build or a wrong output is printed as failed, and the
// driver then exits with 1. With `--debug-info` both sides build with `-g`,
// and the level reads as such (`-O0-g`).
//
//   list-literal-build-bench [--rounds=N] [--sizes=N,N,...]
//                            [--kinds=ints,strings,updates,unrolled,
//                                     mixed,functions,elifs,textelifs,
//                                     prints,mixedprints,forreturns,
//                                     tuples,textappends]
//                            [--levels=L,L,...] [--debug-info]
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
  bool debugInfo = false;
};

/// What a literal holds: integers, or texts; or no literal, but N updates
/// of one variable, written out or unrolled at compile time, N mixed lines,
/// N small functions, an `if` of N arms, or one `print` of N values, of one
/// type or of several, or an `if` of N arms returning from inside a loop,
/// or N appends to a text.
enum class Kind {
  Ints,
  Strings,
  Updates,
  Unrolled,
  Mixed,
  Functions,
  Elifs,
  TextElifs,
  Prints,
  MixedPrints,
  ForReturns,
  Tuples,
  TextAppends
};

constexpr Kind allKinds[] = {
    Kind::Ints,       Kind::Strings,     Kind::Updates,    Kind::Unrolled,
    Kind::Mixed,      Kind::Functions,   Kind::Elifs,      Kind::TextElifs,
    Kind::Prints,     Kind::MixedPrints, Kind::ForReturns, Kind::Tuples,
    Kind::TextAppends};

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
  case Kind::Mixed:
    return "mixed";
  case Kind::Functions:
    return "functions";
  case Kind::Elifs:
    return "elifs";
  case Kind::TextElifs:
    return "textelifs";
  case Kind::Prints:
    return "prints";
  case Kind::MixedPrints:
    return "mixedprints";
  case Kind::ForReturns:
    return "forreturns";
  case Kind::Tuples:
    return "tuples";
  case Kind::TextAppends:
    return "textappends";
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
  if (kind == Kind::Functions) {
    // Run without arguments, each loop adds 0 + 1 + 2 times its weight.
    uint64_t total = 0;
    for (unsigned f = 0; f < size; ++f)
      total += 3 * (f % 7 + 1);
    return total;
  }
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

/// The peer's source file: C++ for the compile-time loop, the mixed lines,
/// the functions, the tuples and the text appends, else C.
std::string peerSource(const Workspace &w, Kind kind) {
  bool cpp = kind == Kind::Unrolled || kind == Kind::Mixed ||
             kind == Kind::Functions || kind == Kind::Tuples ||
             kind == Kind::TextAppends;
  return join(w.folder, cpp ? "list.cpp" : "list.c");
}

/// A `main` of `size` lines in both languages, and what it prints when run
/// without arguments, worked out by running its statements here. The lines
/// cycle through seven statements; every value starts from the argument
/// count, which neither compiler knows.
struct MixedProgram {
  std::string zarn, cpp, output;
};

MixedProgram mixedProgram(unsigned size) {
  MixedProgram p;
  p.zarn = "from std.sys import argv\n\n\ndef helper(a: Int, b: Int) -> "
           "Int:\n    return a * 3 + b\n\n\ndef main():\n"
           "    var v = len(argv())\n";
  p.cpp = "#include <cstdio>\n#include <string>\n#include <vector>\n\n"
          "static long helper(long a, long b) { return a * 3 + b; }\n\n"
          "int main(int argc, char **) {\n  long v = argc;\n";
  int64_t v = 1;
  int64_t vs[16];
  for (unsigned j = 0; j < 16; ++j) {
    vs[j] = v + j;
    p.zarn +=
        "    var v" + std::to_string(j) + " = v + " + std::to_string(j) + "\n";
    p.cpp +=
        "  long v" + std::to_string(j) + " = v + " + std::to_string(j) + ";\n";
  }
  p.zarn += "    var xs = List[Int]()\n    var s = String()\n";
  p.cpp += "  std::vector<long> xs;\n  std::string s;\n";
  int64_t listed = 0, count = 0, length = 0;
  for (unsigned lines = 0, i = 0; lines < size; ++i) {
    unsigned j = i % 16;
    std::string n = std::to_string(i), vj = "v" + std::to_string(j),
                next = "v" + std::to_string((j + 1) % 16);
    switch (i % 7) {
    case 0:
      p.zarn +=
          "    var w" + n + " = " + vj + " + " + n + "\n    v += w" + n + "\n";
      p.cpp +=
          "  long w" + n + " = " + vj + " + " + n + ";\n  v += w" + n + ";\n";
      v += vs[j] + i;
      lines += 2;
      break;
    case 1:
      p.zarn += "    " + vj + " += " + next + " % 100 + " + n + "\n";
      p.cpp += "  " + vj + " += " + next + " % 100 + " + n + ";\n";
      vs[j] += vs[(j + 1) % 16] % 100 + i;
      lines += 1;
      break;
    case 2:
      p.zarn += "    if " + vj + " % 3 == 0:\n        v += " + n +
                "\n    else:\n        v += 1\n";
      p.cpp += "  if (" + vj + " % 3 == 0)\n    v += " + n +
               ";\n  else\n    v += 1;\n";
      v += vs[j] % 3 == 0 ? i : 1;
      lines += 4;
      break;
    case 3:
      p.zarn +=
          "    for i" + n + " in range(3):\n        " + vj + " += i" + n + "\n";
      p.cpp += "  for (long i" + n + " = 0; i" + n + " < 3; ++i" + n +
               ")\n    " + vj + " += i" + n + ";\n";
      vs[j] += 3;
      lines += 2;
      break;
    case 4:
      p.zarn += "    xs.append(v % 97)\n";
      p.cpp += "  xs.push_back(v % 97);\n";
      listed += v % 97;
      ++count;
      lines += 1;
      break;
    case 5:
      p.zarn += "    s += String(v % 10)\n";
      p.cpp += "  s += std::to_string(v % 10);\n";
      ++length;
      lines += 1;
      break;
    default:
      p.zarn += "    v = helper(v % 1000, " + vj + ")\n";
      p.cpp += "  v = helper(v % 1000, " + vj + ");\n";
      v = v % 1000 * 3 + vs[j];
      lines += 1;
      break;
    }
  }
  std::string total;
  int64_t sum = 0;
  for (unsigned j = 0; j < 16; ++j) {
    total += (j ? " + v" : "v") + std::to_string(j);
    sum += vs[j];
  }
  p.zarn += "    var listed = 0\n    for x in xs:\n        listed += x\n"
            "    print(v, len(xs), listed, len(s), " +
            total + ")\n";
  p.cpp += "  long listed = 0;\n  for (long x : xs)\n    listed += x;\n"
           "  std::printf(\"%ld %zu %ld %zu %ld\\n\", v, xs.size(), listed, "
           "s.size(), " +
           total + ");\n  return 0;\n}\n";
  p.output = std::to_string(v) + " " + std::to_string(count) + " " +
             std::to_string(listed) + " " + std::to_string(length) + " " +
             std::to_string(sum) + "\n";
  return p;
}

/// The values of a mixed print: `i`, `-i`, the text `t<i>` and a truth value
/// by turns, each as the program's argument in Zarn and in C, and as the
/// text printed.
struct MixedValue {
  std::string zarn, c, shown;
};

MixedValue mixedValue(unsigned i) {
  std::string number = std::to_string(i);
  switch (i % 4) {
  case 0:
    return {number, number + "L", number};
  case 1:
    return {"-" + number, "-" + number + "L", "-" + number};
  case 2:
    return {"\"t" + number + "\"", "\"t" + number + "\"", "t" + number};
  default:
    std::string truth = i % 8 == 3 ? "True" : "False";
    return {truth, "\"" + truth + "\"", truth};
  }
}

/// What the looping chain of `size` arms answers for `x`: the turn from the
/// first arm, `10 * i + turn` from arm i, which matches `i + turn`.
int64_t forReturn(int64_t x, unsigned size) {
  for (int64_t turn = 0; turn < 3; ++turn) {
    if (x == 0)
      return turn;
    if (x - turn >= 1 && x - turn < size)
      return 10 * (x - turn) + turn;
  }
  return -1;
}

/// The arguments `main` asks the looping chain for, from the argument count
/// `k`, in both languages: the last arm in the first turn and in the last,
/// and no arm.
std::vector<std::string> forReturnQuestions(unsigned size) {
  std::string n = std::to_string(size);
  return {"k + " + n + " - 2", "k + " + n, "-1 - k"};
}

/// What both programs print: the sum, or what the mixed lines print, or
/// what the last arm answers, or the N values, or what the looping chain
/// answers when run without arguments.
std::string expectedOutput(Kind kind, unsigned size) {
  if (kind == Kind::ForReturns) {
    int64_t k = 1, n = size;
    return std::to_string(forReturn(k + n - 2, size)) + " " +
           std::to_string(forReturn(k + n, size)) + " " +
           std::to_string(forReturn(-1 - k, size)) + "\n";
  }
  if (kind == Kind::Mixed)
    return mixedProgram(size).output;
  if (kind == Kind::Prints || kind == Kind::MixedPrints) {
    std::string line;
    for (unsigned i = 0; i < size; ++i)
      line += (i ? " " : "") +
              (kind == Kind::Prints ? std::to_string(i) : mixedValue(i).shown);
    return line + "\n";
  }
  if (kind == Kind::Elifs)
    return std::to_string(size ? 2 * (static_cast<uint64_t>(size) - 1) : 0) +
           "\n";
  if (kind == Kind::TextElifs)
    return size ? "w" + std::to_string(size - 1) + "\n" : "none\n";
  if (kind == Kind::Tuples)
    return std::to_string(size ? size - 1 : 0) + "\n";
  if (kind == Kind::TextAppends) {
    // Run without arguments the number starts at 1, so every append adds
    // one digit.
    return std::to_string(size) + " " + std::to_string(size + 1) + "\n";
  }
  return std::to_string(expectedSum(kind, size)) + "\n";
}

/// `size` functions of four lines, each summing a loop of `k` turns, called
/// 50 to a caller and the callers from `main`, with `k` the argument count
/// plus 2, in both languages.
std::pair<std::string, std::string> functionPrograms(unsigned size) {
  std::string zarn = "from std.sys import argv\n\n\n";
  std::string cpp = "#include <cstdio>\n\n";
  for (unsigned f = 0; f < size; ++f) {
    std::string n = std::to_string(f), weight = std::to_string(f % 7 + 1);
    zarn += "def f" + n +
            "(k: Int) -> Int:\n    var t = 0\n    for i in "
            "range(k):\n        t += i * " +
            weight + "\n    return t\n\n\n";
    cpp += "static long f" + n +
           "(long k) {\n  long t = 0;\n  for (long i = "
           "0; i < k; ++i)\n    t += i * " +
           weight + ";\n  return t;\n}\n\n";
  }
  unsigned callers = (size + 49) / 50;
  for (unsigned c = 0; c < callers; ++c) {
    std::string n = std::to_string(c);
    zarn += "def caller" + n + "(k: Int) -> Int:\n    var t = 0\n";
    cpp += "static long caller" + n + "(long k) {\n  long t = 0;\n";
    for (unsigned f = c * 50; f < size && f < c * 50 + 50; ++f) {
      zarn += "    t += f" + std::to_string(f) + "(k)\n";
      cpp += "  t += f" + std::to_string(f) + "(k);\n";
    }
    zarn += "    return t\n\n\n";
    cpp += "  return t;\n}\n\n";
  }
  zarn += "def main():\n    var k = len(argv()) + 2\n    var t = 0\n";
  cpp += "int main(int argc, char **) {\n  long k = argc + 2;\n  long t = "
         "0;\n";
  for (unsigned c = 0; c < callers; ++c) {
    zarn += "    t += caller" + std::to_string(c) + "(k)\n";
    cpp += "  t += caller" + std::to_string(c) + "(k);\n";
  }
  zarn += "    print(t)\n";
  cpp += "  std::printf(\"%ld\\n\", t);\n  return 0;\n}\n";
  return {zarn, cpp};
}

bool writeSources(const Workspace &w, Kind kind, unsigned size) {
  if (kind == Kind::Mixed) {
    MixedProgram program = mixedProgram(size);
    return bench::writeFile(join(w.folder, "list.zarn"), program.zarn) &&
           bench::writeFile(peerSource(w, kind), program.cpp);
  }
  if (kind == Kind::Functions) {
    auto [zarn, cpp] = functionPrograms(size);
    return bench::writeFile(join(w.folder, "list.zarn"), zarn) &&
           bench::writeFile(peerSource(w, kind), cpp);
  }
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
  if (kind == Kind::ForReturns) {
    // Arm i answers 10 * i plus the turn; the argument count keeps both
    // compilers from answering at compile time.
    std::string zarn = "from std.sys import argv\n\n\ndef find(x: Int) -> "
                       "Int:\n    for turn in range(3):\n";
    std::string c = "#include <stdio.h>\n\nstatic long find(long x) {\n"
                    "  for (long turn = 0; turn < 3; ++turn) {\n";
    for (unsigned i = 0; i < size; ++i) {
      std::string n = std::to_string(i), answer = std::to_string(10 * i);
      std::string test = i ? n + " + turn" : "0";
      std::string result = i ? answer + " + turn" : "turn";
      zarn += (i ? "        elif x == " : "        if x == ") + test +
              ":\n            return " + result + "\n";
      c += (i ? "    else if (x == " : "    if (x == ") + test +
           ")\n      return " + result + ";\n";
    }
    std::vector<std::string> questions = forReturnQuestions(size);
    zarn += "    return -1\n\n\ndef main():\n    var k = len(argv())\n"
            "    print(find(" +
            questions[0] + "), find(" + questions[1] + "), find(" +
            questions[2] + "))\n";
    c += "  }\n  return -1;\n}\n\nint main(int argc, char **argv) {\n"
         "  (void)argv;\n  long k = argc;\n"
         "  printf(\"%ld %ld %ld\\n\", find(" +
         questions[0] + "), find(" + questions[1] + "), find(" + questions[2] +
         "));\n  return 0;\n}\n";
    return bench::writeFile(join(w.folder, "list.zarn"), zarn) &&
           bench::writeFile(join(w.folder, "list.c"), c);
  }
  if (kind == Kind::TextElifs) {
    // Arm i answers "w<i>"; `main` asks for the last arm.
    std::string zarn = "def name(x: Int) -> String:\n";
    std::string c = "#include <stdio.h>\n\nstatic const char *name(long x) {\n";
    for (unsigned i = 0; i < size; ++i) {
      std::string n = std::to_string(i);
      zarn += (i ? "    elif x == " : "    if x == ") + n +
              ":\n        return \"w" + n + "\"\n";
      c += (i ? "  else if (x == " : "  if (x == ") + n + ")\n    return \"w" +
           n + "\";\n";
    }
    std::string last = std::to_string(size ? size - 1 : 0);
    zarn +=
        "    else:\n        return \"none\"\n\ndef main():\n    print(name(" +
        last + "))\n";
    c += "  else\n    return \"none\";\n}\n\nint main(void) {\n"
         "  printf(\"%s\\n\", name(" +
         last + "));\n  return 0;\n}\n";
    return bench::writeFile(join(w.folder, "list.zarn"), zarn) &&
           bench::writeFile(join(w.folder, "list.c"), c);
  }
  if (kind == Kind::MixedPrints) {
    std::string values, format, arguments;
    for (unsigned i = 0; i < size; ++i) {
      MixedValue value = mixedValue(i);
      values += (i ? ", " : "") + value.zarn;
      format += (i ? " " : "") + std::string(i % 4 < 2 ? "%ld" : "%s");
      arguments += ", " + value.c;
    }
    return bench::writeFile(join(w.folder, "list.zarn"),
                            "def main():\n    print(" + values + ")\n") &&
           bench::writeFile(join(w.folder, "list.c"),
                            "#include <stdio.h>\n\nint main(void) {\n"
                            "  printf(\"" +
                                format + "\\n\"" + arguments +
                                ");\n  return 0;\n}\n");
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
  if (kind == Kind::Tuples) {
    // C++ holds N values of one kind given in place in an aggregate: a
    // `std::tuple` of thousands of elements is past what its recursive
    // definition lets clang instantiate in the time a row has.
    std::string fields, last = "v" + std::to_string(size ? size - 1 : 0);
    for (unsigned i = 0; i < size; ++i)
      fields += (i ? ", v" : "v") + std::to_string(i);
    std::string values = items(Kind::Ints, size);
    return bench::writeFile(join(w.folder, "list.zarn"),
                            "def main():\n    var t = (" + values +
                                ")\n    print(t[" +
                                std::to_string(size ? size - 1 : 0) + "])\n") &&
           bench::writeFile(peerSource(w, kind),
                            "#include <cstdio>\n\nstruct Values {\n  long " +
                                fields + ";\n};\n\nint main() {\n  Values t{" +
                                values + "};\n  std::printf(\"%ld\\n\", t." +
                                last + ");\n  return 0;\n}\n");
  }
  if (kind == Kind::TextAppends) {
    // The number starts from the argument count, which neither compiler
    // knows.
    std::string zarn = "from std.sys import argv\n\n\ndef main():\n"
                       "    var v = len(argv())\n    var s = String()\n";
    std::string cpp = "#include <cstdio>\n#include <string>\n\n"
                      "int main(int argc, char **) {\n  long v = argc;\n"
                      "  std::string s;\n";
    for (unsigned i = 0; i < size; ++i) {
      zarn += "    s += String(v % 10)\n    v += 1\n";
      cpp += "  s += std::to_string(v % 10);\n  v += 1;\n";
    }
    zarn += "    print(len(s), v)\n";
    cpp += "  std::printf(\"%zu %ld\\n\", s.size(), v);\n  return 0;\n}\n";
    return bench::writeFile(join(w.folder, "list.zarn"), zarn) &&
           bench::writeFile(peerSource(w, kind), cpp);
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
    bench::emptyTransformCaches(join(w.folder, "cache"));
    bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
    std::vector<std::string> arguments = {"build", "--optimization-level",
                                          std::to_string(level)};
    if (w.debugInfo)
      arguments.push_back("-g");
    arguments.insert(arguments.end(), {join(w.folder, "list.zarn"), "-o", exe});
    ran = bench::timedRun(w.kelvo, arguments, w.environment);
  } else {
    std::vector<std::string> arguments = {"-O" + std::to_string(level)};
    if (w.debugInfo)
      arguments.push_back("-g");
    if (kind == Kind::Unrolled)
      arguments.insert(
          arguments.end(),
          {"-std=c++20", "-fbracket-depth=" + std::to_string(size + 256)});
    // clang++ is this driver in its C++ mode, which links the C++ library.
    if (kind == Kind::Mixed || kind == Kind::Functions ||
        kind == Kind::Tuples || kind == Kind::TextAppends)
      arguments.insert(arguments.end(), {"--driver-mode=g++", "-std=c++20"});
    arguments.insert(arguments.end(), {peerSource(w, kind), "-o", exe});
    ran = bench::timedRun(w.clang, arguments, w.environment);
  }
  return bench::checkedBuildSeconds(ran, exe, w.environment, expected);
}

bool measure(const Workspace &w, Kind kind, unsigned size, unsigned level,
             unsigned rounds) {
  std::string levelName =
      "-O" + std::to_string(level) + (w.debugInfo ? "-g" : "");
  if (!writeSources(w, kind, size)) {
    std::printf("%-11s %-5s %-8u failed: the sources could not be written\n",
                kindName(kind), levelName.c_str(), size);
    return false;
  }
  std::string expected = expectedOutput(kind, size);
  auto failed = [&](bool kelvo, const std::string &which) {
    // A line of N values is named rather than shown.
    std::string shown = kind == Kind::Prints || kind == Kind::MixedPrints
                            ? "its " + std::to_string(size) + " values\n"
                            : expected;
    std::printf("%-11s %-5s %-8u failed: %s's %s failed or its program did "
                "not print %s",
                kindName(kind), levelName.c_str(), size,
                kelvo ? "kelvo" : "clang", which.c_str(), shown.c_str());
    return false;
  };
  std::variant<bench::PairTimes, bench::BuildFailure> times =
      bench::buildAlternately(rounds, [&](bool kelvo) {
        return build(w, kind, size, level, kelvo, expected);
      });
  if (auto *failure = std::get_if<bench::BuildFailure>(&times))
    return failed(failure->kelvo, failure->which);
  double kelvoMedian = std::get<bench::PairTimes>(times).kelvo;
  double clangMedian = std::get<bench::PairTimes>(times).peer;
  std::printf("%-11s %-5s %-8u %9.1f %9.1f %6.2f %9.2f\n", kindName(kind),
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
  std::vector<Kind> kinds = {Kind::Ints,     Kind::Strings, Kind::Updates,
                             Kind::Unrolled, Kind::Mixed,   Kind::Functions};
  // Empty for each kind's own levels.
  std::vector<unsigned> levels;
  bool debugInfo = false;
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    if (arg == "--debug-info") {
      debugInfo = true;
      continue;
    }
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
            for (Kind known : allKinds)
              if (word == kindName(known))
                return known;
            std::fprintf(stderr,
                         "invalid kind '%s'; use ints, strings, updates, "
                         "unrolled, mixed, functions, elifs, textelifs, "
                         "prints, mixedprints, forreturns, tuples or "
                         "textappends\n",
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
                 "--kinds=ints,strings,updates,unrolled,mixed,functions,"
                 "elifs,textelifs,prints,mixedprints,forreturns,tuples,"
                 "textappends, --levels=L,L,... or --debug-info\n",
                 argv[i]);
    return 2;
  }
  std::optional<bench::PrefixWorkspace> base =
      bench::makePrefixWorkspace("list-literal-build-bench", KELVO_TEST_PREFIX);
  std::optional<std::string> clang = bench::findTool("clang-22");
  if (!base || !clang)
    return 1;
  Workspace w{std::move(*base), *clang, {}, debugInfo};
  w.environment = bench::kelvoEnvironment(w.folder, KELVO_TEST_PREFIX);
  std::printf("kelvo build of a list literal, N updates, a comptime for, N "
              "mixed lines, N functions, N elif arms or a print of N values "
              "/ clang-22 of a C array, the same updates, a C++ fold, the "
              "same lines or functions, an else-if chain or a printf, at the "
              "same level, medians in ms\n");
  std::printf("%-11s %-5s %-8s %9s %9s %6s %9s\n", "kind", "level", "items",
              "kelvo", "clang", "ratio", "us/item");
  bool ok = true;
  for (Kind kind : kinds) {
    std::vector<unsigned> kindLevels = levels;
    if (kindLevels.empty())
      kindLevels = kind == Kind::Updates ? std::vector<unsigned>{0, 3}
                   : kind == Kind::Mixed || kind == Kind::Functions ||
                           kind == Kind::TextAppends
                       ? std::vector<unsigned>{3}
                       : std::vector<unsigned>{0};
    for (unsigned level : kindLevels)
      for (unsigned size : sizes)
        ok &= measure(w, kind, size, level, rounds);
  }
  llvm::sys::fs::remove_directories(w.folder);
  return ok ? 0 : 1;
}
