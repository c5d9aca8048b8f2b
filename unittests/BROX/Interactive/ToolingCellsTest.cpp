//===- ToolingCellsTest.cpp - Committed cells in completion and inspection ===//
//
// Every committed cell is parsed again into the session's tooling context,
// over the installed test library, so that completion and inspection see
// what earlier cells declared.
//
//===----------------------------------------------------------------------===//

#include "BROX/Interactive/InteractiveSession.h"

#include "InteractiveTestSupport.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <string>
#include <vector>

#ifndef __has_feature
#define __has_feature(x) 0
#endif

// A sanitizer's runtime starts threads through a pthread_create of its own,
// which a second one here would take the place of.
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer) ||       \
    defined(__SANITIZE_THREAD__) || __has_feature(thread_sanitizer)
#define KELVO_TEST_COUNTS_THREADS 0
#else
#define KELVO_TEST_COUNTS_THREADS 1

// Every thread the process starts is counted: a new thread that uniques a
// name leaves its share of the MLIR context behind for good, so how many a
// request starts is what it may leave.
static std::atomic<size_t> startedThreads{0};

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr,
                              void *(*start)(void *), void *arg) {
  using Create =
      int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
  static auto next =
      reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  ++startedThreads;
  return next(thread, attr, start, arg);
}
#endif

using namespace kelvo;
using namespace kelvo::Testing;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class ToolingCellsTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    made = session();
    ASSERT_TRUE(made);
  }

  /// Runs `code`, which must succeed.
  void run(llvm::StringRef code) {
    Q::ErrorOr<ExecutionResult> ran = made->execute(code);
    ASSERT_TRUE(ran) << ran.getError();
    ASSERT_TRUE(ran->success) << code.str();
    ASSERT_THAT(ran->diagnostics, IsEmpty()) << code.str();
  }

  /// The items named `name` that completing `text` at its end offers.
  std::vector<CompletionItem> offered(llvm::StringRef text,
                                      llvm::StringRef name) {
    std::vector<CompletionItem> found;
    for (const CompletionItem &item : made->complete(text, text.size()).items)
      if (item.text == name)
        found.push_back(item);
    return found;
  }

  std::unique_ptr<InteractiveSession> made;
};

TEST_F(ToolingCellsTest, AnEarlierCellsVariableIsCompletedAndInspected) {
  ASSERT_NO_FATAL_FAILURE(run("var foo = 1\n"));

  CompletionResult completed = made->complete("fo", 2);
  EXPECT_EQ(completed.cursorStart, 0u);
  EXPECT_EQ(completed.cursorEnd, 2u);
  std::vector<CompletionItem> foo = offered("fo", "foo");
  ASSERT_EQ(foo.size(), 1u);
  EXPECT_EQ(foo[0].kind, 6u);
  EXPECT_EQ(foo[0].signature, "var foo: Int");
  EXPECT_EQ(foo[0].documentation,
            "### variable `foo`\n\n---\n\n###\n```zarn\nvar foo: Int\n```");

  // The tooling parse knows the variable's type: its members are offered.
  std::vector<CompletionItem> add = offered("foo.", "__add__");
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(add[0].kind, 4u);

  // The name resolves to the parameter through which the tooling wrapper
  // passes the variable in; both ends of the word count.
  for (size_t cursor : {0u, 3u}) {
    InspectionResult inspected = made->inspect("foo", cursor);
    EXPECT_TRUE(inspected.found) << cursor;
    EXPECT_EQ(inspected.markdown,
              "### argument `foo`\n\n---\n\n###\n```zarn\nmut foo: Int\n```")
        << cursor;
  }
}

TEST_F(ToolingCellsTest, AnEarlierCellsFunctionIsCompletedAndInspected) {
  ASSERT_NO_FATAL_FAILURE(run("def twice(x: Int) -> Int: return x + x\n"));
  ASSERT_NO_FATAL_FAILURE(run("var four = twice(2)\n"));

  std::vector<CompletionItem> twice = offered("tw", "twice");
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0].kind, 4u);
  EXPECT_THAT(twice[0].signature, IsEmpty());

  std::string markdown = "### function `twice`\n\n---\n\n###\n```zarn\n"
                         "def twice(x: Int) -> Int\n```";
  for (const char *text : {"twice", "twice(four)", "four + twice(1)"}) {
    size_t cursor = llvm::StringRef(text).find("twice") + 2;
    InspectionResult inspected = made->inspect(text, cursor);
    EXPECT_TRUE(inspected.found) << text;
    EXPECT_EQ(inspected.markdown, markdown) << text;
  }
  // Inspections leave nothing behind: the next cell still sees the chain.
  ASSERT_NO_FATAL_FAILURE(
      run("def thrice(x: Int) -> Int:\n    return x * 3\n"));
  EXPECT_EQ(offered("th", "thrice").size(), 1u);
  EXPECT_EQ(offered("tw", "twice").size(), 1u);
  EXPECT_THAT(made->inspect("thrice(four)", 1).markdown, HasSubstr("thrice"));
}

// A cell that declares nothing and keeps no variable adds nothing to what a
// request finds: the tooling context does not parse it, and the session
// forgets the symbol tables of its module. The cells around such cells are
// still completed, inspected, called and redefined.
TEST_F(ToolingCellsTest, ACellThatDeclaresNothingIsNotParsedAgain) {
  std::string printed;
  SessionOptions options;
  options.outputCallback = [&](OutputStream, llvm::StringRef text) {
    printed += text;
  };
  made = session(std::move(options));
  ASSERT_TRUE(made);
  auto tooled = [&] { return made->getImpl().parser->getToolingCellCount(); };
  ASSERT_NO_FATAL_FAILURE(run("def twice(x: Int) -> Int:\n    return x + x\n"));
  EXPECT_EQ(tooled(), 1u);
  for (const char *cell : {"print(twice(2))\n", "print(1)\n", "twice(3)\n",
                           "if twice(1) == 2:\n    print(5)\n"})
    ASSERT_NO_FATAL_FAILURE(run(cell)) << cell;
  EXPECT_EQ(tooled(), 1u);
  // A variable the cell keeps, and a declaration after the prints.
  ASSERT_NO_FATAL_FAILURE(run("var four = twice(2)\n"));
  ASSERT_NO_FATAL_FAILURE(run("print(four)\n"));
  ASSERT_NO_FATAL_FAILURE(
      run("def thrice(x: Int) -> Int:\n    return x * 3\n"));
  EXPECT_EQ(tooled(), 3u);

  EXPECT_EQ(offered("tw", "twice").size(), 1u);
  EXPECT_EQ(offered("th", "thrice").size(), 1u);
  EXPECT_EQ(offered("fo", "four").size(), 1u);
  EXPECT_THAT(made->inspect("twice(four)", 1).markdown, HasSubstr("twice"));
  EXPECT_THAT(made->inspect("thrice(four)", 1).markdown, HasSubstr("thrice"));

  ASSERT_NO_FATAL_FAILURE(
      run("def twice(x: Int) -> Int:\n    return x * 20\n"));
  printed.clear();
  ASSERT_NO_FATAL_FAILURE(run("print(twice(four), thrice(1))\n"));
  ASSERT_NO_FATAL_FAILURE(run("print(1)\n"));
  EXPECT_EQ(printed, "80 3\n1\n");
}

TEST_F(ToolingCellsTest, AFailedCellLeavesNothing) {
  Q::ErrorOr<ExecutionResult> failed =
      made->execute("def gone() -> Int:\n    return nope\n\nvar lost = 1\n");
  ASSERT_TRUE(failed) << failed.getError();
  EXPECT_FALSE(failed->success);
  ASSERT_FALSE(failed->diagnostics.empty());
  EXPECT_THAT(failed->diagnostics.front().message,
              HasSubstr("use of unknown declaration 'nope'"));

  EXPECT_THAT(offered("go", "gone"), IsEmpty());
  EXPECT_THAT(offered("lo", "lost"), IsEmpty());
  EXPECT_FALSE(made->inspect("gone()", 1).found);
  EXPECT_FALSE(made->inspect("lost", 1).found);

  ASSERT_NO_FATAL_FAILURE(run("def after() -> Int:\n    return 3\n"));
  EXPECT_EQ(offered("af", "after").size(), 1u);
  EXPECT_TRUE(made->inspect("after()", 1).found);
}

// The tooling context parses a committed cell through a wrapper of its own,
// which reserves the names beginning "__zarn_repl". A cell it rejects still
// runs and reports nothing; only completion and inspection miss what it
// declared, and what later cells build on it. The next cell it accepts is
// parsed after the last one it accepted.
TEST_F(ToolingCellsTest, ACellTheToolingContextRejectsStillRuns) {
  ASSERT_NO_FATAL_FAILURE(
      run("def helper() -> Int:\n    return 1\n\n"
          "def __zarn_repl_mine() -> Int:\n    return 2\n"));
  ASSERT_NO_FATAL_FAILURE(run("def uses() -> Int:\n    return helper()\n"));
  ASSERT_NO_FATAL_FAILURE(run("var seven = uses() + 6\n"));

  EXPECT_THAT(offered("he", "helper"), IsEmpty());
  EXPECT_FALSE(made->inspect("helper()", 1).found);
  EXPECT_THAT(offered("us", "uses"), IsEmpty());

  // A session variable is offered from the session's own list.
  std::vector<CompletionItem> seven = offered("se", "seven");
  ASSERT_EQ(seven.size(), 1u);
  EXPECT_EQ(seven[0].signature, "var seven: Int");

  ASSERT_NO_FATAL_FAILURE(run("def later() -> Int:\n    return 7\n"));
  EXPECT_EQ(offered("la", "later").size(), 1u);
  EXPECT_TRUE(made->inspect("later()", 1).found);
}

// The tooling parse of a cell binds the earlier variables the cell names,
// whatever the order it names them in and however many others there are;
// a cell whose variables went missing would be rejected there, and its
// function not offered.
TEST_F(ToolingCellsTest, ACellNamingSomeEarlierVariablesIsParsedWithThem) {
  for (const char *cell : {"var a = 1\n", "var b = 2\n", "var c = 3\n"})
    ASSERT_NO_FATAL_FAILURE(run(cell));
  ASSERT_NO_FATAL_FAILURE(run("def total() -> Int:\n    return 6\n"
                              "var sum = c * 10 + a\n"));

  EXPECT_EQ(offered("to", "total").size(), 1u);
  std::vector<CompletionItem> sum = offered("su", "sum");
  ASSERT_EQ(sum.size(), 1u);
  EXPECT_EQ(sum[0].signature, "var sum: Int");
  EXPECT_THAT(made->inspect("total()", 1).markdown, HasSubstr("total"));
}

// A variable's type declared by a cell names that cell's module in the cell
// parser; the tooling context knows the cell under a module of its own.
TEST_F(ToolingCellsTest, AVariableOfACellsStructKeepsTheContextGoing) {
  ASSERT_NO_FATAL_FAILURE(run("struct Pt(Movable, Deinitable):\n"
                              "    var x: Int\n\n"
                              "    def __init__(out self, x: Int):\n"
                              "        self.x = x\n"));
  ASSERT_NO_FATAL_FAILURE(run("var p = Pt(1)\n"));
  ASSERT_NO_FATAL_FAILURE(run("def later() -> Int:\n    return 2\n"));

  EXPECT_EQ(offered("la", "later").size(), 1u);
  std::vector<CompletionItem> x = offered("p.", "x");
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0].kind, 5u);
  std::vector<CompletionItem> p = offered("p", "p");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].signature, "var p: Pt");

  InspectionResult field = made->inspect("p.x + 1", 2);
  EXPECT_TRUE(field.found);
  EXPECT_THAT(field.markdown, HasSubstr("`x`"));
  EXPECT_EQ(made->inspect("p", 0).markdown,
            "### argument `p`\n\n---\n\n###\n```zarn\nmut p: Pt\n```");
}

// A request parses the committed cells it has not seen and its own text
// where the cells compile, however deep their declarations use one another:
// it used to continue each declaration it resolved on a new thread, dozens
// a cell, and the first completion after 600 function cells took 85 MiB
// and 4.7 s, 61 MiB and 0.8 s now.
TEST_F(ToolingCellsTest, ARequestStartsNoThread) {
  if (!KELVO_TEST_COUNTS_THREADS)
    GTEST_SKIP() << "a sanitizer's runtime starts the threads";
  ASSERT_NO_FATAL_FAILURE(run("def f_0(x: Int) -> Int:\n    return x\n"));
  for (int i = 1; i < 20; ++i)
    ASSERT_NO_FATAL_FAILURE(run("def f_" + std::to_string(i) +
                                "(x: Int) -> Int:\n    return f_" +
                                std::to_string(i - 1) + "(x) + 1\n"));
  ASSERT_NO_FATAL_FAILURE(run("var v = f_19(1)\n"));
#if KELVO_TEST_COUNTS_THREADS
  size_t before = startedThreads;
  EXPECT_EQ(offered("f_1", "f_19").size(), 1u);
  EXPECT_THAT(made->inspect("f_19(v)", 1).markdown, HasSubstr("f_19"));
  EXPECT_EQ(offered("v.", "__add__").size(), 1u);
  EXPECT_EQ(startedThreads - before, 0u);
#endif
}

// What a request finds after a session of cells: each earlier cell's
// names, a redefined function in its last version only, no name of a cell
// that failed, a struct's fields and methods, and the names of an imported
// module; a later cell's extension does not stop the requests.
TEST_F(ToolingCellsTest, ARequestFindsWhatTheCellsLeft) {
  for (const char *cell :
       {"struct Pt(Movable, Deinitable):\n    var x: Int\n\n"
        "    def __init__(out self, x: Int):\n        self.x = x\n",
        "def first_fn() -> Int:\n    \"\"\"Gives one.\"\"\"\n    return 1\n",
        "__extension Pt:\n    def doubled(self) -> Int:\n"
        "        return self.x * 2\n",
        "def first_fn() -> Int:\n    \"\"\"Gives two.\"\"\"\n    return 2\n",
        "from std import collections\n", "var p = Pt(1)\n",
        "def later_fn() -> Int:\n    return first_fn() + 1\n"})
    ASSERT_NO_FATAL_FAILURE(run(cell)) << cell;
  Q::ErrorOr<ExecutionResult> failed =
      made->execute("def lost_fn() -> Int:\n    return nope\n");
  ASSERT_TRUE(failed) << failed.getError();
  ASSERT_FALSE(failed->success);

  struct Case {
    const char *text;
    std::vector<std::string> offered;
    std::vector<std::string> absent;
  } cases[] = {
      {"fir", {"first_fn"}, {"later_fn"}},
      {"la", {"later_fn"}, {}},
      {"lo", {}, {"lost_fn"}},
      {"p.", {"x", "__init__"}, {"first_fn"}},
      {"p.x", {"x"}, {"__init__"}},
      {"Pt(2).", {"x"}, {"later_fn"}},
      {"collections.", {"List", "Dict"}, {"first_fn"}},
  };
  for (const Case &c : cases) {
    llvm::StringRef text = c.text;
    for (const std::string &name : c.offered)
      EXPECT_EQ(offered(text, name).size(), 1u) << text.str() << ": " << name;
    for (const std::string &name : c.absent)
      EXPECT_THAT(offered(text, name), IsEmpty()) << text.str() << ": " << name;
  }
  // The redefinition replaced the function: one of it, the last one's
  // documentation.
  std::string shown = made->inspect("first_fn()", 1).markdown;
  EXPECT_THAT(shown, HasSubstr("Gives two."));
  EXPECT_THAT(shown, ::testing::Not(HasSubstr("Gives one.")));
  EXPECT_THAT(made->inspect("p.x + 1", 2).markdown, HasSubstr("`x`"));
  // Asked again, the answers stay.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(offered("fir", "first_fn").size(), 1u);
    EXPECT_EQ(offered("p.", "x").size(), 1u);
  }
}

// Completion and inspection find what the session's extensions added, as
// the session resolves it: a user struct's and a library struct's methods
// and a trait's defaults through a conformance, a literal's through the type
// its values become, the last version of an extension run again, nothing
// of a failed one, and none of an earlier struct's after it is declared
// again. After a `.` only members are offered, no session variable.
TEST_F(ToolingCellsTest, RequestsSeeWhatExtensionCellsAdded) {
  for (const char *cell :
       {"struct Pt(Movable, Deinitable):\n    var x: Int\n\n"
        "    def __init__(out self, x: Int):\n        self.x = x\n",
        "trait Describe:\n    def describe(self) -> String:\n"
        "        return \"a point\"\n",
        "__extension Pt(Describe):\n    def doubled(self) -> Int:\n"
        "        \"\"\"Twice x.\"\"\"\n        return self.x * 2\n\n"
        "    def halved(self) -> Int:\n        return self.x // 2\n",
        "__extension Int:\n    def twice(self) -> Int:\n"
        "        return self * 2\n",
        "struct Box(Movable, Deinitable):\n    var v: Int\n\n"
        "    def __init__(out self, v: Int):\n        self.v = v\n",
        "__extension Box:\n    def old_m(self) -> Int:\n"
        "        return self.v\n",
        "struct Box(Movable, Deinitable):\n    var w: Int\n\n"
        "    def __init__(out self, w: Int):\n        self.w = w\n",
        "var p = Pt(2)\nvar d = 3\nvar b = Box(1)\n"})
    ASSERT_NO_FATAL_FAILURE(run(cell)) << cell;
  // Run again, the extension replaces its earlier version, whose 'halved'
  // goes with it (the session says so).
  Q::ErrorOr<ExecutionResult> again = made->execute(
      "__extension Pt(Describe):\n    def doubled(self) -> Int:\n"
      "        \"\"\"Twice x, again.\"\"\"\n        return self.x * 2\n\n"
      "    def tripled(self) -> Int:\n        return self.x * 3\n");
  ASSERT_TRUE(again) << again.getError();
  ASSERT_TRUE(again->success);
  Q::ErrorOr<ExecutionResult> failed =
      made->execute("__extension Pt:\n    def broken(self) -> Int:\n"
                    "        return self.nope\n");
  ASSERT_TRUE(failed) << failed.getError();
  ASSERT_FALSE(failed->success);
  // What is offered below runs; what is not is refused.
  ASSERT_NO_FATAL_FAILURE(run("print(p.doubled(), p.tripled(), p.describe(), "
                              "d.twice(), (3).twice(), b.w)\n"));
  for (const char *refused : {"p.halved()", "p.broken()", "b.old_m()", "b.v"}) {
    Q::ErrorOr<ExecutionResult> ran = made->execute(refused);
    ASSERT_TRUE(ran) << ran.getError();
    EXPECT_FALSE(ran->success) << refused;
  }

  struct Case {
    const char *text;
    std::vector<std::string> offered;
    std::vector<std::string> absent;
  } cases[] = {
      {"p.",
       {"x", "doubled", "tripled", "describe"},
       {"halved", "broken", "p", "d", "twice"}},
      {"Pt(2).do", {"doubled"}, {}},
      {"p. ", {"doubled"}, {"p", "d"}},
      {"d.tw", {"twice"}, {}},
      {"d.", {"twice", "__add__"}, {"d", "p", "doubled"}},
      {"(3).", {"twice", "__add__"}, {"d"}},
      {"b.", {"w"}, {"v", "old_m", "b"}},
      {"d", {"d"}, {}},
  };
  for (const Case &c : cases) {
    llvm::StringRef text = c.text;
    for (const std::string &name : c.offered)
      EXPECT_EQ(offered(text, name).size(), 1u) << text.str() << ": " << name;
    for (const std::string &name : c.absent)
      EXPECT_THAT(offered(text, name), IsEmpty()) << text.str() << ": " << name;
  }

  struct Inspected {
    const char *text;
    const char *word;
    const char *shown;
  } inspections[] = {
      {"p.doubled()", "doubled", "Twice x, again."},
      {"p.tripled()", "tripled", "def tripled(self: Pt) -> Int"},
      {"p.describe()", "describe", "def describe(self: Pt) -> String"},
      {"d.twice()", "twice", "def twice(self: Int) -> Int"},
      {"(3).twice()", "twice", "def twice(self: Int) -> Int"},
      {"p.halved()", "halved", nullptr},
      {"p.broken()", "broken", nullptr},
      {"b.old_m()", "old_m", nullptr},
  };
  for (const Inspected &c : inspections) {
    llvm::StringRef text = c.text;
    InspectionResult inspected = made->inspect(text, text.find(c.word) + 1);
    EXPECT_EQ(inspected.found, c.shown != nullptr) << c.text;
    if (c.shown)
      EXPECT_THAT(inspected.markdown, HasSubstr(c.shown)) << c.text;
  }
  EXPECT_THAT(made->inspect("p.doubled()", 3).markdown,
              ::testing::Not(HasSubstr("Twice x.")));
}

// Inspecting a struct's name lists the traits its extension cells added
// beside those it declares: a user struct's and a library struct's, an
// extension run again once, none of a failed or refused extension and none
// of an earlier struct's after it is declared again. The tooling context
// reads a repeated extension as the session does, also one declared beside
// its struct, and says nothing of it.
TEST_F(ToolingCellsTest, InspectingAStructListsWhatItsExtensionsConformTo) {
  for (const char *cell :
       {"struct Pt(Movable, Deinitable):\n    var x: Int\n\n"
        "    def __init__(out self, x: Int):\n        self.x = x\n",
        "trait Describe:\n    def describe(self) -> String:\n"
        "        return \"a point\"\n",
        "trait Named(Describe):\n    def name(self) -> String:\n"
        "        return \"named\"\n",
        "trait Measured:\n    def size(self) -> Int:\n        return 1\n",
        "__extension Pt(Describe):\n    def doubled(self) -> Int:\n"
        "        return self.x * 2\n",
        "__extension Int(Named):\n    def twice(self) -> Int:\n"
        "        return self * 2\n",
        "struct Box(Movable, Deinitable):\n    var v: Int\n\n"
        "    def __init__(out self, v: Int):\n        self.v = v\n",
        "__extension Box(Measured):\n    pass\n",
        "struct Box(Movable, Deinitable):\n    var w: Int\n\n"
        "    def __init__(out self, w: Int):\n        self.w = w\n",
        "@fieldwise_init\nstruct Ln(Copyable, Movable):\n    var n: Int\n"
        "__extension Ln(Describe):\n    def first(self) -> Int:\n"
        "        return self.n\n",
        "print(Ln(1).describe())\n",
        "__extension Ln(Describe):\n    def second(self) -> Int:\n"
        "        return self.n\n\n    def first(self) -> Int:\n"
        "        return self.n + 1\n"})
    ASSERT_NO_FATAL_FAILURE(run(cell)) << cell;
  // Run again, the extension replaces its earlier version and loses its
  // method, which the session says.
  Q::ErrorOr<ExecutionResult> again =
      made->execute("__extension Pt(Describe):\n    def tripled(self) -> Int:\n"
                    "        return self.x * 3\n");
  ASSERT_TRUE(again) << again.getError();
  ASSERT_TRUE(again->success);
  ASSERT_EQ(again->diagnostics.size(), 1u);
  EXPECT_THAT(again->diagnostics[0].message,
              HasSubstr("and its method 'doubled' with it"));
  // A trait a kept extension brings along, and a body that fails, add
  // nothing.
  for (const char *refused :
       {"__extension Int(Describe):\n    def other(self) -> Int:\n"
        "        return 0\n",
        "__extension Pt(Named):\n    def broken(self) -> Int:\n"
        "        return self.nope\n"}) {
    Q::ErrorOr<ExecutionResult> ran = made->execute(refused);
    ASSERT_TRUE(ran) << ran.getError();
    EXPECT_FALSE(ran->success) << refused;
  }

  struct Case {
    const char *text;
    std::vector<std::string> listed;
    std::vector<std::string> absent;
  } cases[] = {
      {"Pt(1)", {"Describe", "Movable"}, {"Named", "Measured"}},
      {"Int(1)", {"Named"}, {"Measured"}},
      {"Box(1)", {"Movable"}, {"Measured"}},
      {"Ln(1)", {"Describe", "Movable"}, {"Named"}},
  };
  ::testing::internal::CaptureStderr();
  for (const Case &c : cases) {
    InspectionResult inspected = made->inspect(c.text, 1);
    ASSERT_TRUE(inspected.found) << c.text;
    llvm::StringRef markdown = inspected.markdown;
    size_t traits = markdown.find("# Traits: ");
    ASSERT_NE(traits, llvm::StringRef::npos) << c.text;
    llvm::StringRef line = markdown.drop_front(traits).split('\n').first;
    for (const std::string &name : c.listed)
      EXPECT_THAT(line.str(), HasSubstr(name)) << c.text;
    for (const std::string &name : c.absent)
      EXPECT_THAT(line.str(), ::testing::Not(HasSubstr(name))) << c.text;
  }
  // Each trait once, however often its extension ran.
  EXPECT_EQ(
      llvm::StringRef(made->inspect("Pt(1)", 1).markdown).count("Describe"),
      1u);
  EXPECT_EQ(
      llvm::StringRef(made->inspect("Ln(1)", 1).markdown).count("Describe"),
      1u);
  EXPECT_EQ(offered("Ln(1).", "first").size(), 1u);
  EXPECT_EQ(offered("Ln(1).", "second").size(), 1u);
  EXPECT_EQ(offered("Pt(1).", "tripled").size(), 1u);
  EXPECT_THAT(offered("Pt(1).", "doubled"), IsEmpty());
  EXPECT_THAT(offered("Pt(1).", "broken"), IsEmpty());
  EXPECT_THAT(offered("(2).", "other"), IsEmpty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
