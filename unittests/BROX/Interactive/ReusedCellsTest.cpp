//===- ReusedCellsTest.cpp - Cells that run an earlier cell's code --------===//
//
// A cell that declares nothing and compiles to what an earlier one compiled
// to runs that cell's function instead of being compiled again. The same
// cells through a session that forgets every compiled cell before each new
// one must print, display and report exactly the same, while the session
// that remembers them compiles fewer.
//
//===----------------------------------------------------------------------===//

#include "InteractiveTestSupport.h"

#include "BROX/ExecutionEngine/ExecutionEngine.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_TEST_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVO_TEST_LEAK_CHECKED 1
#endif
#ifdef KELVO_TEST_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kelvo;
using namespace kelvo::Testing;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

/// A cell that fails at run time skips its destructors, so what its code
/// allocated before the failure stays allocated. The tests that run such
/// cells on purpose do not count that as a leak.
struct FailedRunsKeepWhatTheyAllocated {
#ifdef KELVO_TEST_LEAK_CHECKED
  FailedRunsKeepWhatTheyAllocated() { __lsan_disable(); }
  ~FailedRunsKeepWhatTheyAllocated() { __lsan_enable(); }
#endif
};

using Impl = InteractiveSession::Impl;

/// Repeated assignments and reads of a persistent variable, which must see
/// its current value; the same call before and after its callee is
/// redefined; texts that spell their own cell's name; a failing cell
/// repeated, and a good one after it; a cell refused four times and one
/// refused until a later cell declares what it names; a read of a struct's
/// field before and after a later cell extends the struct, which the later read
/// reaches; appends to and element references into lists of earlier cells, the
/// same text on another list, and a stale element reference refused twice; a
/// cell that declares a function and calls it, an extension and a trait and
/// its conformance, each run again at once, and again after other cells; a
/// cell declaring a variable that fails at run time, repeated, then run
/// cleanly after an assignment it reads, and once more, and one warned of
/// that fails, repeated.
const char *const kCells[] = {
    "var x = 41\n",
    "x = x + 1\n",
    "x = x + 1\n",
    "x\n",
    "x = x + 1\n",
    "x\n",
    "def g() -> Int:\n    return 1\n",
    "g()\n",
    "def g() -> Int:\n    return 2\n",
    "g()\n",
    "\"Zarn cell 11\"\n",
    "\"Zarn cell 12\"\n",
    "x = \"text\"\n",
    "x = \"text\"\n",
    "x = \"text\"\n",
    "x = \"text\"\n",
    "print(later + x)\n",
    "print(later + x)\n",
    "print(later + x)\n",
    "var later = 1\n",
    "print(later + x)\n",
    "x + 1\n",
    "x + 1\n",
    ("struct Q:\n    var a: Int\n    def __init__(out self, a: Int):\n"
     "        self.a = a\n"),
    "Q(3).a\n",
    "__extension Q:\n    def b(self) -> Int:\n        return self.a + 1\n",
    "Q(3).a\n",
    "Q(3).b()\n",
    "Q(3).a\n",
    "var ys = [1, 2]\n",
    "var zs = [5]\n",
    "ys.append(len(ys))\n",
    "ys.append(len(ys))\n",
    "zs.append(len(zs))\n",
    "print(ys, zs)\n",
    "ref first = ys[0]\nfirst += 10\nprint(ys)\n",
    "ref first = ys[0]\nfirst += 10\nprint(ys)\n",
    "ref first = ys[0]\nys.append(1)\nfirst = 1\n",
    "ref first = ys[0]\nys.append(1)\nfirst = 1\n",
    "print(ys, zs)\n",
    "def h() -> Int:\n    return len(ys)\nprint(h())\n",
    "def h() -> Int:\n    return len(ys)\nprint(h())\n",
    "ys.append(7)\n",
    "def h() -> Int:\n    return len(ys)\nprint(h())\n",
    "__extension Q:\n    def c(self) -> Int:\n        return self.a * 5\n",
    "__extension Q:\n    def c(self) -> Int:\n        return self.a * 5\n",
    "Q(2).c()\n",
    "def h() -> Int:\n    return len(ys)\nprint(h())\n",
    "h() + Q(1).c()\n",
    "trait Named:\n    def name(self) -> Int: ...\n",
    "trait Named:\n    def name(self) -> Int: ...\n",
    "__extension Q(Named):\n    def name(self) -> Int:\n        return "
    "self.a\n",
    "__extension Q(Named):\n    def name(self) -> Int:\n        return "
    "self.a\n",
    "def named[T: Named](v: T) -> Int:\n    return v.name()\n",
    "named(Q(9))\n",
    "var at = 0\n",
    "var q = 10 // at\nprint(q)\n",
    "var q = 10 // at\nprint(q)\n",
    "x\n",
    "var q = 10 // at\nprint(q)\n",
    "at = 2\n",
    "var q = 10 // at\nprint(q)\n",
    "var q = 10 // at\nprint(q)\n",
    "q + at\n",
    "ref rr = ys[0]\nvar w = rr // (at - 2)\n",
    "ref rr = ys[0]\nvar w = rr // (at - 2)\n",
};

/// A text a `String` keeps in memory of its own, not in place.
constexpr const char *kLongText =
    "a text longer than any kept in place, 1234567";

struct Outcome {
  std::vector<bool> succeeded;
  std::vector<std::string> diagnostics;
  /// What each cell printed and displayed.
  std::vector<std::string> output;
  /// How many objects the session's object compiler wrote.
  size_t objects = 0;
};

class ReusedCellsTest : public SessionTest {
protected:
  /// A session whose output is appended to `printed`.
  std::unique_ptr<InteractiveSession> printingSession(std::string &printed) {
    SessionOptions options;
    options.outputCallback = [&printed](OutputStream, llvm::StringRef text) {
      printed += text;
    };
    return session(std::move(options));
  }

  /// Runs `cell`, which must succeed, with `printed` cleared before.
  static void runsCleanly(InteractiveSession &session, std::string &printed,
                          const std::string &cell) {
    printed.clear();
    Q::ErrorOr<ExecutionResult> result = session.execute(cell);
    ASSERT_TRUE(result) << cell << ": " << result.getError();
    EXPECT_TRUE(result->success) << cell;
  }

  /// Whether the JIT still holds the code of cell number `cell`.
  static bool definesCell(Impl &impl, uint64_t cell) {
    return bool(
        impl.engine->lookup(kSessionLibraryName,
                            "__zarn_interactive_cell_" + std::to_string(cell)));
  }

  /// What a test asks of `session`'s cells: run one that must succeed (see
  /// `runsCleanly`), and whether the JIT still holds a cell's code.
  static std::pair<std::function<void(const std::string &)>,
                   std::function<bool(uint64_t)>>
  cellsOf(InteractiveSession &session, std::string &printed) {
    return {[&session, &printed](const std::string &cell) {
              runsCleanly(session, printed, cell);
            },
            [&session](uint64_t cell) {
              return definesCell(session.getImpl(), cell);
            }};
  }

  /// Runs `kCells` through one session; with `forget`, the session's
  /// compiled cells are forgotten before each cell.
  Outcome run(bool forget) {
    Outcome outcome;
    Q::Testing::ScopedTempDir folder("kelvo-reused-cells");
    environment.set("VANTREL_CACHE_DIR", llvm::StringRef(folder.at("cache")));
    std::string printed;
    SessionOptions options;
    options.outputCallback = [&](OutputStream, llvm::StringRef text) {
      printed += text;
    };
    std::unique_ptr<InteractiveSession> session =
        this->session(std::move(options));
    EXPECT_TRUE(session);
    if (!session)
      return outcome;
    Impl &impl = session->getImpl();
    for (const char *cell : kCells) {
      if (forget) {
        impl.compiledCells.clear();
        impl.repeatedCells.clear();
        impl.refusedCells.clear();
      }
      printed.clear();
      Q::ErrorOr<ExecutionResult> result = session->execute(cell);
      EXPECT_TRUE(result) << cell << ": " << result.getError();
      if (!result)
        return outcome;
      outcome.succeeded.push_back(result->success);
      std::string text;
      for (const Diagnostic &diagnostic : result->diagnostics)
        text += std::to_string(diagnostic.severity) + ": " +
                diagnostic.message + "\n";
      outcome.diagnostics.push_back(std::move(text));
      outcome.output.push_back(printed);
    }
    std::map<std::string, std::string> entries;
    readEntries(std::filesystem::path(folder.at("cache")) /
                    kSessionObjectCacheBase.str() / "zarn",
                entries, "objects");
    outcome.objects = entries.size();
    return outcome;
  }
};

TEST_F(ReusedCellsTest, AReusedCellDoesWhatACompiledOneDoes) {
  [[maybe_unused]] FailedRunsKeepWhatTheyAllocated failedRuns;
  Outcome compiled = run(/*forget=*/true);
  Outcome reused = run(/*forget=*/false);
  ASSERT_EQ(compiled.succeeded.size(), std::size(kCells));
  ASSERT_EQ(reused.succeeded.size(), std::size(kCells));
  for (size_t i = 0; i < std::size(kCells); ++i) {
    EXPECT_EQ(reused.succeeded[i], compiled.succeeded[i]) << kCells[i];
    EXPECT_EQ(reused.diagnostics[i], compiled.diagnostics[i]) << kCells[i];
    EXPECT_EQ(reused.output[i], compiled.output[i]) << i << ": " << kCells[i];
  }
  // The table holds failures, and its cells print: the comparison is not
  // between empty outcomes.
  EXPECT_THAT(compiled.succeeded, ::testing::Contains(false));
  EXPECT_THAT(compiled.output, ::testing::Contains(Not(IsEmpty())));
  // The assignment's and the reads' repeats ran earlier code.
  EXPECT_GT(compiled.objects, 0u);
  EXPECT_LT(reused.objects, compiled.objects);
}

/// Each repeat of an assignment runs the one compiled function again, on
/// the variable's current value.
TEST_F(ReusedCellsTest, ARepeatedAssignmentRunsOnTheCurrentValue) {
  std::string printed;
  std::unique_ptr<InteractiveSession> made = printingSession(printed);
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  ASSERT_TRUE(made->execute("var x = 40\n"));
  EXPECT_THAT(impl.compiledCells, IsEmpty());
  constexpr int kRepeats = 5;
  for (int i = 0; i < kRepeats; ++i) {
    Q::ErrorOr<ExecutionResult> result = made->execute("x = x + 1\n");
    ASSERT_TRUE(result) << result.getError();
    ASSERT_TRUE(result->success);
  }
  EXPECT_EQ(impl.compiledCells.size(), 1u);
  ASSERT_TRUE(made->execute("x\n"));
  EXPECT_EQ(printed, std::to_string(40 + kRepeats) + "\n");
  EXPECT_EQ(impl.compiledCells.size(), 2u);
}

/// A text run cleanly before, with nothing declared since, is not parsed
/// again: the parser's buffers stay as they were. A cell that declares
/// something makes the next run of the text read its names again, but its
/// own text, run again before anything else is declared, is not parsed. (A
/// repeat that fails at run time is a cell test's: the failure leaves the
/// cell's allocations behind, which a leak checker would report.)
TEST_F(ReusedCellsTest, ARepeatedTextIsNotParsedAgain) {
  std::string printed;
  std::unique_ptr<InteractiveSession> made = printingSession(printed);
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  auto succeeds = [&](const char *cell) {
    Q::ErrorOr<ExecutionResult> result = made->execute(cell);
    ASSERT_TRUE(result) << cell << ": " << result.getError();
    EXPECT_TRUE(result->success) << cell;
  };
  auto buffers = [&] {
    return impl.parser->getSourceManager().getNumBuffers();
  };
  ASSERT_NO_FATAL_FAILURE(succeeds("def g() -> Int:\n    return 1\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("print(g())\n"));
  unsigned parsed = buffers();
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(succeeds("print(g())\n"));
  EXPECT_EQ(buffers(), parsed);
  // The print, and the declaring cell before it.
  EXPECT_EQ(impl.repeatedCells.size(), 2u);

  // The declaring cell's text stays, alone: run again, it declares nothing
  // new.
  ASSERT_NO_FATAL_FAILURE(succeeds("def g() -> Int:\n    return 2\n"));
  EXPECT_EQ(impl.repeatedCells.size(), 1u);
  EXPECT_TRUE(impl.repeatedCells.contains("def g() -> Int:\n    return 2\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("print(g())\n"));
  EXPECT_GT(buffers(), parsed);
  parsed = buffers();
  for (int i = 0; i < 3; ++i) {
    ASSERT_NO_FATAL_FAILURE(succeeds("def g() -> Int:\n    return 2\n"));
    ASSERT_NO_FATAL_FAILURE(succeeds("print(g())\n"));
  }
  EXPECT_EQ(buffers(), parsed);
  // Not after another cell declared something, nor one that keeps a
  // variable.
  ASSERT_NO_FATAL_FAILURE(succeeds("def k() -> Int:\n    return 3\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("def g() -> Int:\n    return 2\n"));
  EXPECT_GT(buffers(), parsed);
  ASSERT_NO_FATAL_FAILURE(succeeds("var v = g()\n"));
  EXPECT_THAT(impl.repeatedCells, IsEmpty());
  EXPECT_EQ(printed, "1\n1\n1\n1\n2\n2\n2\n2\n");
}

/// A cell that declares only variables and fails at run time, repeated with
/// nothing declared since, runs its code again without being parsed: the
/// parser's buffers and the JIT's objects stay as they were, each failure is
/// told at the repeat's own cell, and the variable is not kept. Once a
/// repeat runs cleanly it keeps the variable, which later cells read, and
/// the text is refused for declaring it again. A cell declaring something
/// makes the text be parsed again.
TEST_F(ReusedCellsTest, AFailedVariableCellRepeatedIsNotParsedAgain) {
  [[maybe_unused]] FailedRunsKeepWhatTheyAllocated failedRuns;
  std::string printed;
  std::unique_ptr<InteractiveSession> made = printingSession(printed);
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  auto buffers = [&] {
    return impl.parser->getSourceManager().getNumBuffers();
  };
  auto fails = [&](const char *cell, const char *place) {
    Q::ErrorOr<ExecutionResult> result = made->execute(cell);
    ASSERT_TRUE(result) << cell << ": " << result.getError();
    EXPECT_FALSE(result->success) << cell;
    ASSERT_TRUE(result->runtimeError) << cell;
    EXPECT_EQ(result->runtimeError->detail, place) << cell;
  };
  constexpr const char *kFailing = "var q = 10 // at\nprint(q)\n";
  ASSERT_NO_FATAL_FAILURE(runsCleanly(*made, printed, "var at = 0\n"));
  ASSERT_NO_FATAL_FAILURE(fails(kFailing, "at Zarn cell 2:1:12"));
  unsigned parsed = buffers();
  for (int cell = 3; cell < 6; ++cell)
    ASSERT_NO_FATAL_FAILURE(fails(
        kFailing, ("at Zarn cell " + std::to_string(cell) + ":1:12").c_str()));
  EXPECT_EQ(buffers(), parsed);
  EXPECT_TRUE(definesCell(impl, 2));
  for (uint64_t cell = 3; cell < 6; ++cell)
    EXPECT_FALSE(definesCell(impl, cell)) << cell;
  EXPECT_THAT(impl.variables, ::testing::SizeIs(1));

  ASSERT_NO_FATAL_FAILURE(runsCleanly(*made, printed, "at = 5\n"));
  ASSERT_NO_FATAL_FAILURE(runsCleanly(*made, printed, kFailing));
  EXPECT_EQ(printed, "2\n");
  ASSERT_THAT(impl.variables, ::testing::SizeIs(2));
  EXPECT_EQ(impl.variables[1].name, "q");
  EXPECT_THAT(impl.repeatedCells, IsEmpty());
  Q::ErrorOr<ExecutionResult> again = made->execute(kFailing);
  ASSERT_TRUE(again) << again.getError();
  EXPECT_FALSE(again->success);
  ASSERT_THAT(again->diagnostics, ::testing::SizeIs(1));
  EXPECT_THAT(again->diagnostics[0].message,
              ::testing::HasSubstr("Zarn cell 8:1:5: error: persistent "
                                   "variable 'q' is already declared"));
  ASSERT_NO_FATAL_FAILURE(runsCleanly(*made, printed, "print(q * at)\n"));
  EXPECT_EQ(printed, "10\n");

  // After a declaration the failing text is parsed again.
  constexpr const char *kOther = "var r = 10 // (at - 5)\n";
  ASSERT_NO_FATAL_FAILURE(fails(kOther, "at Zarn cell 10:1:12"));
  ASSERT_NO_FATAL_FAILURE(
      runsCleanly(*made, printed, "def k() -> Int:\n    return 3\n"));
  parsed = buffers();
  ASSERT_NO_FATAL_FAILURE(fails(kOther, "at Zarn cell 12:1:12"));
  EXPECT_GT(buffers(), parsed);
}

/// A refused cell leaves the texts run again without being parsed as they
/// were: what it leaves changes nothing they read, unless it made a
/// declaration of another module fail, which a text keeping it would be
/// told of. Such a refusal makes them be parsed again.
TEST_F(ReusedCellsTest, ARefusedCellLeavesRepeatedTextsAlone) {
  Q::Testing::ScopedTempDir folder("kelvo-refused-repeats");
  {
    std::error_code error;
    llvm::raw_fd_ostream out(folder.at("shapes.zarn"), error);
    ASSERT_FALSE(error) << error.message();
    out << "def good() -> Int:\n    return 1\n\n"
           "def bad() -> Int:\n    return missing\n";
  }
  std::string printed;
  SessionOptions options;
  options.outputCallback = [&printed](OutputStream, llvm::StringRef text) {
    printed += text;
  };
  options.importPaths = {folder.path().str()};
  std::unique_ptr<InteractiveSession> made = session(std::move(options));
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  auto buffers = [&] {
    return impl.parser->getSourceManager().getNumBuffers();
  };
  auto refused = [&](const char *cell) {
    Q::ErrorOr<ExecutionResult> result = made->execute(cell);
    ASSERT_TRUE(result) << cell << ": " << result.getError();
    EXPECT_FALSE(result->success) << cell;
    EXPECT_THAT(result->diagnostics, Not(IsEmpty())) << cell;
  };
  auto succeeds = [&](const char *cell) {
    Q::ErrorOr<ExecutionResult> result = made->execute(cell);
    ASSERT_TRUE(result) << cell << ": " << result.getError();
    EXPECT_TRUE(result->success) << cell;
  };
  constexpr const char *kCounted = "n += 1\nprint(n)\n";
  ASSERT_NO_FATAL_FAILURE(succeeds("var n = 0\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds(kCounted));
  for (const char *cell : {"print(missing_1 + 1)\n", "def f_1(:\n",
                           "var y: Int = \"a\"\n", "print(n + missing_2)\n"}) {
    ASSERT_NO_FATAL_FAILURE(refused(cell));
    unsigned parsed = buffers();
    ASSERT_NO_FATAL_FAILURE(succeeds(kCounted));
    EXPECT_EQ(buffers(), parsed) << cell;
    EXPECT_TRUE(impl.repeatedCells.contains(kCounted)) << cell;
  }
  EXPECT_EQ(printed, "1\n2\n3\n4\n5\n");

  printed.clear();
  constexpr const char *kGood = "print(good() + n)\n";
  ASSERT_NO_FATAL_FAILURE(succeeds("from shapes import good\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds(kGood));
  ASSERT_NO_FATAL_FAILURE(refused("print(missing_3)\n"));
  unsigned parsed = buffers();
  ASSERT_NO_FATAL_FAILURE(succeeds(kGood));
  EXPECT_EQ(buffers(), parsed);
  ASSERT_NO_FATAL_FAILURE(refused("from shapes import bad\nprint(bad())\n"));
  EXPECT_THAT(impl.repeatedCells, IsEmpty());
  parsed = buffers();
  ASSERT_NO_FATAL_FAILURE(succeeds(kGood));
  EXPECT_GT(buffers(), parsed);
  EXPECT_EQ(printed, "6\n6\n6\n");
}

/// A text refused twice the same way, with nothing changed since, is told
/// the same again without being parsed: the parser's buffers stay as they
/// were, while each cell is told under its own name. A cell that declares
/// something, or keeps a variable, makes the text be parsed again, and a
/// text that imports is parsed each time. The session keeps a bounded
/// number of such texts.
TEST_F(ReusedCellsTest, ARefusedTextIsNotParsedAgain) {
  std::string printed;
  std::unique_ptr<InteractiveSession> made = printingSession(printed);
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  auto buffers = [&] {
    return impl.parser->getSourceManager().getNumBuffers();
  };
  auto refused = [&](const std::string &cell) -> std::string {
    Q::ErrorOr<ExecutionResult> result = made->execute(cell);
    EXPECT_TRUE(result) << cell;
    if (!result)
      return "";
    EXPECT_FALSE(result->success) << cell;
    EXPECT_EQ(result->diagnostics.size(), 1u) << cell;
    return result->diagnostics.empty() ? "" : result->diagnostics[0].message;
  };
  const std::string cell = "print(missing)\n";
  auto told = [](int number) {
    return "kelvo: Zarn cell " + std::to_string(number) +
           ":1:7: error: use of unknown declaration 'missing'\n"
           "print(missing)\n      ^~~~~~~\n";
  };
  // The first cell reads the library.
  ASSERT_TRUE(made->execute("print(0)\n"));
  EXPECT_EQ(refused(cell), told(2));
  EXPECT_EQ(refused(cell), told(3));
  unsigned parsed = buffers();
  for (int number = 4; number < 9; ++number)
    EXPECT_EQ(refused(cell), told(number));
  EXPECT_EQ(buffers(), parsed);
  EXPECT_EQ(impl.refusedCells.size(), 1u);
  // A clean cell that declares nothing changes nothing a text reads.
  ASSERT_TRUE(made->execute("print(1)\n"));
  parsed = buffers();
  EXPECT_EQ(refused(cell), told(10));
  EXPECT_EQ(buffers(), parsed);

  ASSERT_TRUE(made->execute("def g() -> Int:\n    return 1\n"));
  parsed = buffers();
  EXPECT_EQ(refused(cell), told(12));
  EXPECT_GT(buffers(), parsed);
  ASSERT_TRUE(made->execute("var missing = 4\n"));
  printed.clear();
  Q::ErrorOr<ExecutionResult> now = made->execute(cell);
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->success);
  EXPECT_EQ(printed, "4\n");
  printed.clear();

  const std::string importing = "from std.nowhere import h\n";
  refused(importing);
  refused(importing);
  parsed = buffers();
  refused(importing);
  EXPECT_GT(buffers(), parsed);

  for (size_t i = 0; i < 2 * Impl::kKeptRefusedCells; ++i)
    refused("print(missing_" + std::to_string(i) + ")\n");
  EXPECT_LE(impl.refusedCells.size(), Impl::kKeptRefusedCells);
}

/// The code of a cell that holds nothing but its function is freed once
/// more such cells ran since, and a later cell of its text is compiled
/// again; what such a cell declared still works. Code that holds a
/// constant a session variable may still point into stays, as does the
/// code of cells run again lately.
TEST_F(ReusedCellsTest, CodeNothingElseReachesIsFreed) {
  std::string printed;
  std::unique_ptr<InteractiveSession> made = printingSession(printed);
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  auto [succeeds, defines] = cellsOf(*made, printed);
  const std::string kept = kLongText;
  ASSERT_NO_FATAL_FAILURE(succeeds("var s = \"first\"\n"));
  // Declarations are compiled again by the cells that use them.
  ASSERT_NO_FATAL_FAILURE(succeeds("def g() -> Int:\n    return 7\n"));
  uint64_t declared = impl.nextCellNumber - 1;
  ASSERT_NO_FATAL_FAILURE(
      succeeds("struct P:\n    var a: Int\n    def __init__(out self, a: "
               "Int):\n        self.a = a\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("var n = 3\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("s = \"" + kept + "\"\n"));
  uint64_t assigned = impl.nextCellNumber - 1;
  // The first calls of each `print` bring the library's code with them.
  ASSERT_NO_FATAL_FAILURE(succeeds("print(0)\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("print(0, 0)\n"));
  uint64_t runAgain = impl.nextCellNumber;
  size_t disposable = impl.disposableCode.size();
  ASSERT_NO_FATAL_FAILURE(succeeds("print(1)\n"));
  EXPECT_EQ(impl.disposableCode.size(), disposable + 1);
  // Digits alone: a longer number is a constant of the cell's.
  constexpr size_t kCells = 2 * Impl::kKeptDisposableCode;
  uint64_t firstPair = impl.nextCellNumber;
  for (size_t i = 0; i < kCells; ++i) {
    std::string pair =
        std::to_string(i % 8 + 1) + ", " + std::to_string(i / 8 + 1);
    ASSERT_NO_FATAL_FAILURE(succeeds("print(" + pair + ")\n"));
    EXPECT_EQ(printed, std::to_string(i % 8 + 1) + " " +
                           std::to_string(i / 8 + 1) + "\n");
    ASSERT_NO_FATAL_FAILURE(succeeds("print(1)\n"));
    EXPECT_EQ(printed, "1\n");
  }
  uint64_t lastPair = impl.nextCellNumber - 2;
  EXPECT_EQ(impl.disposableCode.size(), Impl::kKeptDisposableCode);
  EXPECT_FALSE(defines(firstPair));
  EXPECT_TRUE(defines(lastPair));
  EXPECT_TRUE(defines(runAgain));
  EXPECT_TRUE(defines(assigned));
  EXPECT_FALSE(defines(declared));

  // Freed, it compiles anew.
  ASSERT_NO_FATAL_FAILURE(succeeds("print(1, 1)\n"));
  EXPECT_EQ(printed, "1 1\n");
  EXPECT_TRUE(defines(impl.nextCellNumber - 1));
  ASSERT_NO_FATAL_FAILURE(succeeds("print(s)\n"));
  EXPECT_EQ(printed, kept + "\n");
  ASSERT_NO_FATAL_FAILURE(succeeds("print(g(), n, P(4).a)\n"));
  EXPECT_EQ(printed, "7 3 4\n");
}

/// A cell that keeps a literal's text in a variable keeps a value and no
/// code: short and long texts alike are freed with the cell, and read
/// right after it.
TEST_F(ReusedCellsTest, ACellThatKeepsALiteralIsFreed) {
  std::string printed;
  std::unique_ptr<InteractiveSession> made = printingSession(printed);
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  auto [succeeds, defines] = cellsOf(*made, printed);
  auto text = [](size_t i) {
    return (i % 2 ? std::string(kLongText) + " " : std::string("text ")) +
           std::to_string(i);
  };
  // The first cells of each kind bring the library's code with them.
  ASSERT_NO_FATAL_FAILURE(succeeds("var first = \"" + text(0) + "\"\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("var second = \"" + text(1) + "\"\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("var third = \"" + text(2) + "\"\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("var fourth = \"" + text(3) + "\"\n"));
  constexpr size_t kCells = 2 * Impl::kKeptDisposableCode;
  uint64_t firstCell = impl.nextCellNumber;
  for (size_t i = 0; i < kCells; ++i)
    ASSERT_NO_FATAL_FAILURE(
        succeeds("var s" + std::to_string(i) + " = \"" + text(i) + "\"\n"));
  EXPECT_EQ(impl.disposableCode.size(), Impl::kKeptDisposableCode);
  EXPECT_FALSE(defines(firstCell));
  EXPECT_FALSE(defines(firstCell + 1));
  EXPECT_TRUE(defines(impl.nextCellNumber - 1));
  ASSERT_NO_FATAL_FAILURE(succeeds("print(s0, s1, first, second)\n"));
  EXPECT_EQ(printed,
            text(0) + " " + text(1) + " " + text(0) + " " + text(1) + "\n");
  ASSERT_NO_FATAL_FAILURE(succeeds("s0 += s1\nprint(len(s0), s" +
                                   std::to_string(kCells - 1) + ")\n"));
  EXPECT_EQ(printed, std::to_string(text(0).size() + text(1).size()) + " " +
                         text(kCells - 1) + "\n");
}

} // namespace

/// A print of a longer number calls library functions that an earlier
/// cell keeps: later ones link to that code instead of their own copies,
/// and then hold nothing but their function, which is freed. What session
/// variables keep of cells whose code stays reads right after many freed
/// cells: a literal's text, a function value, a closure, and a task that
/// still runs, waiting for a later cell.
TEST_F(ReusedCellsTest, CodeWhoseCopiesAKeptCellHoldsIsFreed) {
  std::string printed;
  std::unique_ptr<InteractiveSession> made = printingSession(printed);
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  auto [succeeds, defines] = cellsOf(*made, printed);
  const std::string text = kLongText;
  ASSERT_NO_FATAL_FAILURE(succeeds("print(0)\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("var s = \"" + text + "\"\n"));
  ASSERT_NO_FATAL_FAILURE(
      succeeds("def h(x: Int) -> Int:\n    return x + 100\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("var f = h\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("var g = lambda (x: Int) -> Int: x + 7\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("var ys = List[String]()\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("ys.append(\"" + text + "\")\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds(
      "from std.memory import UnsafePointer\nfrom std.task import spawn\n"
      "from std.time import sleep\n"
      "async def waits(flag: UnsafePointer[Int], done: UnsafePointer[Int]) "
      "-> Int:\n"
      "    while flag[] == 0:\n        sleep(0.001)\n"
      "    done[] = flag[] + 1\n    return 0\n"));
  ASSERT_NO_FATAL_FAILURE(
      succeeds("var flag = UnsafePointer[Int].alloc(1)\nflag[] = 0\n"
               "var done = UnsafePointer[Int].alloc(1)\ndone[] = 0\n"
               "var task = spawn(waits(flag, done))\n"));
  ASSERT_NO_FATAL_FAILURE(succeeds("print(10)\n"));
  uint64_t shared = impl.engine->getSharedFunctionCount();
  uint64_t first = impl.nextCellNumber;
  constexpr size_t kCells = 2 * Impl::kKeptDisposableCode;
  for (size_t i = 0; i < kCells; ++i) {
    ASSERT_NO_FATAL_FAILURE(
        succeeds("print(" + std::to_string(11 + i) + ")\n"));
    EXPECT_EQ(printed, std::to_string(11 + i) + "\n");
  }
  EXPECT_GT(impl.engine->getSharedFunctionCount(), shared);
  EXPECT_EQ(impl.disposableCode.size(), Impl::kKeptDisposableCode);
  EXPECT_FALSE(defines(first));
  EXPECT_TRUE(defines(impl.nextCellNumber - 1));

  ASSERT_NO_FATAL_FAILURE(succeeds("print(s)\n"));
  EXPECT_EQ(printed, text + "\n");
  ASSERT_NO_FATAL_FAILURE(succeeds("print(ys[0], f(1), g(1))\n"));
  EXPECT_EQ(printed, text + " 101 8\n");
  ASSERT_NO_FATAL_FAILURE(succeeds("flag[] = 5\nwhile done[] == 0:\n"
                                   "    sleep(0.001)\nprint(done[])\n"));
  EXPECT_EQ(printed, "6\n");
  ASSERT_NO_FATAL_FAILURE(succeeds("print(11)\n"));
  EXPECT_EQ(printed, "11\n");
  ASSERT_NO_FATAL_FAILURE(succeeds("flag.free()\ndone.free()\n"));
}

/// Freed code leaves the JIT's symbol pool none of its names for long, the
/// session's table of defined functions not its cell's function, and the
/// parser none of the places of its cell when that cell left nothing
/// named. A task that still runs through it all ends right, and a function
/// whose declaring cell's code was freed fails at that cell's line.
TEST_F(ReusedCellsTest, FreedCodeLeavesNeitherItsNamesNorItsPlaces) {
  [[maybe_unused]] FailedRunsKeepWhatTheyAllocated failedRuns;
  std::string printed;
  std::unique_ptr<InteractiveSession> made = printingSession(printed);
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  auto [succeeds, defines] = cellsOf(*made, printed);
  // The first cell's code stays, and brings the library's code of such
  // prints with it.
  ASSERT_NO_FATAL_FAILURE(succeeds("print(0, 0, 0)\n"));
  ASSERT_NO_FATAL_FAILURE(
      succeeds("def pick(var xs: List[Int], at: Int) -> Int:\n"
               "    return xs[at]\n"));
  uint64_t declared = impl.nextCellNumber - 1;
  ASSERT_NO_FATAL_FAILURE(succeeds(
      "from std.memory import UnsafePointer\nfrom std.task import spawn\n"
      "from std.time import sleep\n"
      "async def waits(flag: UnsafePointer[Int], done: UnsafePointer[Int]) "
      "-> Int:\n"
      "    while flag[] == 0:\n        sleep(0.001)\n"
      "    done[] = pick([flag[], 7], 1) * 2\n    return 0\n"));
  ASSERT_NO_FATAL_FAILURE(
      succeeds("var flag = UnsafePointer[Int].alloc(1)\nflag[] = 0\n"
               "var done = UnsafePointer[Int].alloc(1)\ndone[] = 0\n"
               "var task = spawn(waits(flag, done))\n"));
  uint64_t first = impl.nextCellNumber;
  constexpr size_t kSweep =
      Q::BROX::ExecutionEngine::kFreedCodeBetweenPoolSweeps;
  constexpr size_t kCells = kSweep + 2 * Impl::kKeptDisposableCode;
  for (size_t i = 0; i < kCells; ++i) {
    // Digits alone: a longer number is a constant of the cell's.
    std::string digits = std::to_string(i % 9 + 1) + ", " +
                         std::to_string(i / 9 % 9 + 1) + ", " +
                         std::to_string(i / 81 + 1);
    ASSERT_NO_FATAL_FAILURE(succeeds("print(" + digits + ")\n"));
    std::string shown = digits;
    llvm::erase(shown, ',');
    EXPECT_EQ(printed, shown + "\n");
  }
  uint64_t last = impl.nextCellNumber - 1;
  ASSERT_EQ(impl.disposableCode.size(), Impl::kKeptDisposableCode);

  // Read before any lookup below names a freed cell again.
  std::string pool;
  llvm::raw_string_ostream os(pool);
  os << *impl.engine->getExecutionSession().getSymbolStringPool();
  size_t unused = 0, used = 0;
  for (llvm::StringRef line : llvm::split(pool, '\n'))
    if (line.starts_with("__zarn_interactive_cell_"))
      ++(line.ends_with(": 0") ? unused : used);
  EXPECT_LT(unused, kSweep) << pool;
  EXPECT_GE(used, Impl::kKeptDisposableCode) << pool;
  auto function = [](uint64_t cell) {
    return "__zarn_interactive_cell_" + std::to_string(cell);
  };
  EXPECT_FALSE(impl.definedFunctions.contains(function(first)));
  EXPECT_TRUE(impl.definedFunctions.contains(function(last)));
  // At most those of the cells before the prints, and of the prints kept.
  EXPECT_LE(llvm::count_if(impl.definedFunctions,
                           [](const auto &entry) {
                             llvm::StringRef name = entry.getKey();
                             return name.consume_front(
                                        "__zarn_interactive_cell_") &&
                                    llvm::all_of(name, llvm::isDigit);
                           }),
            first - 1 + Impl::kKeptDisposableCode);

  auto place = [&](uint64_t cell) {
    return impl.parser->describePlace(
        InteractiveParser::wrapperName("Zarn cell " + std::to_string(cell)), 1,
        1);
  };
  // Named as any other file is: no wrapper of that name is known.
  std::string freedWrapper = "Zarn cell " + std::to_string(first) + " wrapper";
  EXPECT_EQ(place(first), freedWrapper + ":1:1");
  EXPECT_FALSE(defines(first));
  EXPECT_NE(place(last), "Zarn cell " + std::to_string(last) + " wrapper:1:1");
  EXPECT_TRUE(defines(last));
  EXPECT_FALSE(defines(declared));

  ASSERT_NO_FATAL_FAILURE(succeeds("flag[] = 20\nwhile done[] == 0:\n"
                                   "    sleep(0.001)\nprint(done[])\n"));
  EXPECT_EQ(printed, "14\n");
  printed.clear();
  Q::ErrorOr<ExecutionResult> failed = made->execute("print(pick([1], 3))\n");
  ASSERT_TRUE(failed) << failed.getError();
  EXPECT_FALSE(failed->success);
  ASSERT_TRUE(failed->runtimeError);
  EXPECT_EQ(failed->runtimeError->detail,
            "at Zarn cell " + std::to_string(declared) + ":2:14");
  ASSERT_NO_FATAL_FAILURE(succeeds("print(pick([5, 6], 1))\n"));
  EXPECT_EQ(printed, "6\n");
  ASSERT_NO_FATAL_FAILURE(succeeds("flag.free()\ndone.free()\n"));
}
