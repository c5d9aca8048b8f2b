//===- ErrorTreeTest.cpp - Error trees and limited error emission ---------===//

#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <utility>
#include <vector>

using namespace Q;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

/// Every diagnostic reported on a context, one line per diagnostic and note:
/// "<severity> <location>: <message>".
class DiagnosticLog {
public:
  // The callback captures this object's address, so a log must stay where it was built for as long
  // as its handler is registered.
  explicit DiagnosticLog(mlir::MLIRContext &context)
      : handler(&context, [this](mlir::Diagnostic &diag) {
          // The diagnostic is recorded before its notes, so a primary error and its notes land in
          // the order in which a reader would see them printed.
          record(diag);
          for (mlir::Diagnostic &note : diag.getNotes())
            record(note);
          // Success marks the diagnostic as handled, which keeps it from going on to handlers
          // registered earlier on the same context.
          return mlir::success();
        }) {}

  // Filled while diagnostics are reported, so it is complete only once the diagnostic under test
  // has been reported, not merely built.
  std::vector<std::string> lines;

private:
  void record(mlir::Diagnostic &diag) {
    std::string line;
    llvm::raw_string_ostream os(line);
    switch (diag.getSeverity()) {
    case mlir::DiagnosticSeverity::Error:
      os << "error ";
      break;
    case mlir::DiagnosticSeverity::Warning:
      os << "warning ";
      break;
    case mlir::DiagnosticSeverity::Note:
      os << "note ";
      break;
    case mlir::DiagnosticSeverity::Remark:
      os << "remark ";
      break;
    }
    // The location is printed in its own full form, so call-site and named locations show up
    // nested here and have to be matched with `printed` rather than `text`.
    diag.getLocation().print(os);
    os << ": " << diag.str();
    lines.push_back(line);
  }

  // Declared after `lines` on purpose: members are destroyed in reverse order, so the handler is
  // unregistered before the vector its callback writes to goes away.
  mlir::ScopedDiagnosticHandler handler;
};

// Supplies locations, trees and the text expected for them. GoogleTest builds a new fixture for
// each test, so no context or handler is shared between tests.
class ErrorTreeTest : public ::testing::Test {
protected:
  // The column is fixed at 1, and `text` hard-codes the same column; the two have to change
  // together.
  mlir::Location loc(llvm::StringRef file, unsigned line = 1) {
    return mlir::FileLineColLoc::get(&context, file, line, 1);
  }

  /// What `loc(file, line)` prints as.
  static std::string text(llvm::StringRef file, unsigned line = 1) {
    // For example, `text("lib.zarn", 3)` gives `loc("lib.zarn":3:1)`. The Twine pieces refer to
    // temporaries, so the conversion to a string has to happen within this one expression.
    return ("loc(\"" + file + "\":" + llvm::Twine(line) + ":1)").str();
  }

  /// What `location` prints as, whatever its kind.
  static std::string printed(mlir::Location location) {
    // This local hides the static function `text` inside the body. Printing the real location
    // avoids spelling out nested forms by hand.
    std::string text;
    llvm::raw_string_ostream os(text);
    location.print(os);
    return text;
  }

  /// A chain of single causes, the first element outermost.
  ErrorTree
  chain(llvm::ArrayRef<std::pair<mlir::Location, const char *>> nodes) {
    // Trees are built from the inside out, so the last element is the starting point. `nodes` must
    // not be empty, because `back()` needs an element.
    ErrorTree tree(nodes.back().first, Error(nodes.back().second));
    // Each step wraps the tree so far as the only cause of the next outer node: {a, b, c} starts
    // as c, becomes b over c, then a over b over c. The loop doesn't recurse, so chains of tens of
    // thousands of nodes can be built.
    for (const auto &[location, message] : llvm::reverse(nodes.drop_back()))
      tree = ErrorTree(location, Error(message), std::move(tree));
    return tree;
  }

  // Takes the tree by value because emitting consumes it; callers either move their tree in or
  // build a new one for each call. Without a number, nothing is appended to the primary message.
  std::vector<std::string> emit(ErrorTree tree, bool includePrelude = true,
                                std::optional<uint64_t> number = std::nullopt) {
    // The log has to exist before the diagnostic is reported, or its lines would go to another
    // handler.
    DiagnosticLog log(context);
    // The callback creates the primary diagnostic at whatever location the tree picks, and the
    // string is the message given to call sites unfolded from a location. `report()` hands the
    // result to the handler, so the log is filled before the return below.
    std::move(tree)
        .emit([](mlir::Location loc) { return mlir::emitError(loc); },
              "call expansion failed", includePrelude, number)
        .report();
    return log.lines;
  }

  /// One case of a table of trees: the lines its tree reports as.
  struct Report {
    const char *name;
    // Moved out when the case is reported, so a table of cases can be run only once.
    ErrorTree tree;
    std::vector<std::string> expected;
  };

  /// Reports each case's tree through the limited path the elaborator
  /// takes, and checks its lines.
  void expectReports(llvm::MutableArrayRef<Report> cases, bool includePrelude,
                     FrameNamer nameFrame = {}) {
    for (Report &c : cases) {
      SCOPED_TRACE(c.name);
      // The log and the limit are both new for each case, so neither lines nor the count of
      // emitted errors carry over to the next one.
      DiagnosticLog log(context);
      ErrorLimit limit;
      emitLimitedError(std::move(c.tree), "call expansion failed",
                       includePrelude, limit, nameFrame);
      EXPECT_THAT(log.lines, ElementsAreArray(c.expected));
    }
  }

  // Owns the storage behind the locations the tests create, so locations and the trees holding
  // them are valid only while the fixture lives.
  mlir::MLIRContext context;
};

// The first cause is a chain of two nodes. Both a and b must appear before the sibling c, which
// tells pre-order from a walk that goes level by level.
TEST_F(ErrorTreeTest, EmitsTheTreeInPreOrder) {
  ErrorTree tree =
      ErrorTree(loc("r.zarn"), Error("cannot instantiate 'f'"))
          .addCause(chain({{loc("a.zarn"), "a"}, {loc("b.zarn"), "b"}}))
          .addCause(ErrorTree(loc("c.zarn"), Error("c")));
  EXPECT_THAT(
      emit(std::move(tree)),
      ElementsAre("error " + text("r.zarn") + ": cannot instantiate 'f'",
                  "note " + text("a.zarn") + ": a",
                  "note " + text("b.zarn") + ": b",
                  "note " + text("c.zarn") + ": c"));
}

// A fold puts a counting line before one copy of the repeated nodes and a "remaining errors after"
// line behind it. Both extra lines take the location of the first repeated node.
TEST_F(ErrorTreeTest, FoldsRepeatedRecursion) {
  mlir::Location e1 = loc("e1.zarn"), e2 = loc("e2.zarn"), x = loc("x.zarn");
  mlir::Location p = loc("p.zarn"), y = loc("y.zarn"), same = loc("s.zarn");
  struct Case {
    const char *name;
    std::vector<std::pair<mlir::Location, const char *>> chain;
    std::vector<std::string> expected;
  };
  // In the second case, the chain e1 e2 e1 e2 e1 x holds two whole e1 e2 runs, so the count is 2,
  // and the fifth node is printed with x after the fold. Nodes are the same only if location and
  // message both match, which is why "call with 1" and "call with 2" prevent a fold. A repetition
  // needs a node after it: e1 e2 e1 e2 alone is printed as four notes.
  std::vector<Case> cases = {
      {"two complete occurrences",
       {{e1, "e1"}, {e2, "e2"}, {e1, "e1"}, {e2, "e2"}, {x, "x"}},
       {"note " + text("e1.zarn") + ": error recurses 2 times:",
        "note " + text("e1.zarn") + ": e1", "note " + text("e2.zarn") + ": e2",
        "note " + text("e1.zarn") + ": remaining errors after:",
        "note " + text("x.zarn") + ": x"}},
      {"an incomplete last occurrence is not counted",
       {{e1, "e1"}, {e2, "e2"}, {e1, "e1"}, {e2, "e2"}, {e1, "e1"}, {x, "x"}},
       {"note " + text("e1.zarn") + ": error recurses 2 times:",
        "note " + text("e1.zarn") + ": e1", "note " + text("e2.zarn") + ": e2",
        "note " + text("e1.zarn") + ": remaining errors after:",
        "note " + text("e1.zarn") + ": e1", "note " + text("x.zarn") + ": x"}},
      {"one repeated node",
       {{p, "p"}, {p, "p"}, {p, "p"}, {y, "y"}},
       {"note " + text("p.zarn") + ": error recurses 3 times:",
        "note " + text("p.zarn") + ": p",
        "note " + text("p.zarn") + ": remaining errors after:",
        "note " + text("y.zarn") + ": y"}},
      {"a repetition that reaches the end of the chain stays",
       {{e1, "e1"}, {e2, "e2"}, {e1, "e1"}, {e2, "e2"}},
       {"note " + text("e1.zarn") + ": e1", "note " + text("e2.zarn") + ": e2",
        "note " + text("e1.zarn") + ": e1",
        "note " + text("e2.zarn") + ": e2"}},
      {"a sequence that comes back only in part is no repetition",
       {{e1, "e1"},
        {e2, "call with 1"},
        {e1, "e1"},
        {e2, "call with 2"},
        {x, "x"}},
       {"note " + text("e1.zarn") + ": e1",
        "note " + text("e2.zarn") + ": call with 1",
        "note " + text("e1.zarn") + ": e1",
        "note " + text("e2.zarn") + ": call with 2",
        "note " + text("x.zarn") + ": x"}},
      {"the same location with another text is another error",
       {{same, "a"}, {same, "b"}, {same, "a"}, {same, "b"}, {x, "x"}},
       {"note " + text("s.zarn") + ": error recurses 2 times:",
        "note " + text("s.zarn") + ": a", "note " + text("s.zarn") + ": b",
        "note " + text("s.zarn") + ": remaining errors after:",
        "note " + text("x.zarn") + ": x"}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The chain hangs below a root that differs from its nodes, so the root becomes the primary
    // error and the repetition consists of notes only.
    ErrorTree tree(loc("r.zarn"), Error("r"), chain(c.chain));
    std::vector<std::string> expected = {"error " + text("r.zarn") + ": r"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_THAT(emit(std::move(tree)), ElementsAreArray(expected));
  }
}

TEST_F(ErrorTreeTest, FoldsEveryBranchAndTheChainAfterAFold) {
  mlir::Location a = loc("a.zarn"), b = loc("b.zarn"), c = loc("c.zarn");
  // The root's first child folds into two nodes; its second child must still
  // be walked. Below the fork, a second recursion follows the first one.
  ErrorTree tree =
      ErrorTree(loc("r.zarn"), Error("r"))
          .addCause(chain({{a, "a"}, {a, "a"}, {b, "b"}, {b, "b"}, {c, "c"}}))
          .addCause(ErrorTree(loc("fork.zarn"), Error("fork"))
                        .addCause(chain({{c, "c"}, {c, "c"}, {a, "a"}}))
                        .addCause(chain({{b, "b"}})));
  // The first chain, a a b b c, gives two folds in a row, each with its own count and closing
  // line, and then c. The fork follows with its own two branches, of which only the first folds.
  EXPECT_THAT(
      emit(std::move(tree)),
      ElementsAre("error " + text("r.zarn") + ": r",
                  "note " + text("a.zarn") + ": error recurses 2 times:",
                  "note " + text("a.zarn") + ": a",
                  "note " + text("a.zarn") + ": remaining errors after:",
                  "note " + text("b.zarn") + ": error recurses 2 times:",
                  "note " + text("b.zarn") + ": b",
                  "note " + text("b.zarn") + ": remaining errors after:",
                  "note " + text("c.zarn") + ": c",
                  "note " + text("fork.zarn") + ": fork",
                  "note " + text("c.zarn") + ": error recurses 2 times:",
                  "note " + text("c.zarn") + ": c",
                  "note " + text("c.zarn") + ": remaining errors after:",
                  "note " + text("a.zarn") + ": a",
                  "note " + text("b.zarn") + ": b"));
}

// The depth is the point here: 20000 rounds of two nodes give a chain of 40000, plus the last
// node, which code recursing once per node could fail to walk.
TEST_F(ErrorTreeTest, FoldsDeepRecursionWithoutExhaustingTheStack) {
  std::vector<std::pair<mlir::Location, const char *>> nodes;
  for (int i = 0; i < 20000; ++i) {
    nodes.push_back({loc("f.zarn"), "f"});
    nodes.push_back({loc("g.zarn"), "g"});
  }
  // A node that isn't part of the repetition has to end the chain, since a repetition reaching the
  // end is left unfolded.
  nodes.push_back({loc("x.zarn"), "x"});
  ErrorTree tree(loc("r.zarn"), Error("r"), chain(nodes));
  // The 40001 nodes below the root shrink to five notes, and the count is in whole f g rounds,
  // 20000, not in nodes.
  EXPECT_THAT(
      emit(std::move(tree)),
      ElementsAre("error " + text("r.zarn") + ": r",
                  "note " + text("f.zarn") + ": error recurses 20000 times:",
                  "note " + text("f.zarn") + ": f",
                  "note " + text("g.zarn") + ": g",
                  "note " + text("f.zarn") + ": remaining errors after:",
                  "note " + text("x.zarn") + ": x"));
}

TEST_F(ErrorTreeTest, ShowsTheEndsOfALongChain) {
  // A recursion whose levels differ (in their parameters) does not fold;
  // its notes are its first and last levels.
  std::vector<std::string> messages;
  // All messages are created before any pointer to them is taken. Filling both vectors in one loop
  // could leave dangling pointers when `messages` grows and moves its strings.
  for (int level = 0; level < 30; ++level)
    messages.push_back("level " + std::to_string(level));
  std::vector<std::pair<mlir::Location, const char *>> nodes;
  // Level n sits on line n + 1, so both the message and the location differ from level to level
  // and nothing can fold.
  for (int level = 0; level < 30; ++level)
    nodes.push_back({loc("f.zarn", level + 1), messages[level].c_str()});
  ErrorTree tree(loc("r.zarn"), Error("r"), chain(nodes));

  std::vector<std::string> expected = {"error " + text("r.zarn") + ": r"};
  for (int level = 0; level < 9; ++level)
    expected.push_back("note " + text("f.zarn", level + 1) + ": " +
                       messages[level]);
  expected.push_back("note " + text("f.zarn", 10) +
                     ": 11 notes of this chain are not shown");
  // The last ten levels, 20 to 29, are kept. With nine at the start and one line for the gap, the
  // chain takes up 20 notes.
  for (int level = 20; level < 30; ++level)
    expected.push_back("note " + text("f.zarn", level + 1) + ": " +
                       messages[level]);
  EXPECT_THAT(emit(std::move(tree)), ElementsAreArray(expected));

  // A chain just short enough is shown whole.
  nodes.erase(nodes.begin() + 20, nodes.end());
  // Twenty levels remain after the erase, which just fit: 20 notes and the root's error make 21
  // lines, with no line about a gap.
  EXPECT_EQ(emit(ErrorTree(loc("r.zarn"), Error("r"), chain(nodes))).size(),
            21u);
}

TEST_F(ErrorTreeTest, UnfoldsCallSitesOutermostFirst) {
  mlir::Location inner = loc("inner.zarn", 3), middle = loc("middle.zarn", 2),
                 outer = loc("outer.zarn", 1);
  // `CallSiteLoc::get` takes the callee first and the caller second, so this reads as inner,
  // called from middle, called from outer.
  mlir::Location full =
      mlir::CallSiteLoc::get(mlir::CallSiteLoc::get(inner, middle), outer);
  // A name around the call sites does not hide them.
  mlir::Location named =
      mlir::NameLoc::get(mlir::StringAttr::get(&context, "named"), full);
  std::string namedText = printed(named);

  ErrorTree tree(loc("r.zarn"), Error("r"),
                 ErrorTree(named, Error("failed here")));
  // Each caller gets a note of its own, outermost first. The node's message comes last and keeps
  // the complete location, name included, hence the comparison with `namedText`.
  EXPECT_THAT(
      emit(std::move(tree)),
      ElementsAre("error " + text("r.zarn") + ": r",
                  "note " + text("outer.zarn", 1) + ": call expansion failed",
                  "note " + text("middle.zarn", 2) + ": call expansion failed",
                  "note " + namedText + ": failed here"));
}

// Hiding works on the separate parts of a location: the call site in the prelude is dropped, while
// the library call site reached from it is still shown.
TEST_F(ErrorTreeTest, HidesThePrelude) {
  mlir::Location prelude = loc("_startup.zarn");
  mlir::Location library = loc("lib.zarn", 3);
  mlir::Location user = loc("main.zarn", 5);
  // Reached from the prelude through a library call.
  mlir::Location root =
      mlir::CallSiteLoc::get(mlir::CallSiteLoc::get(user, library), prelude);

  // The root's own message "r" is missing as well, because its full location contains a prelude
  // part. The library call site is the first thing left to show and so becomes the error.
  std::vector<std::string> shown =
      emit(ErrorTree(root, Error("r"), ErrorTree(user, Error("cause"))),
           /*includePrelude=*/false);
  EXPECT_THAT(shown, ElementsAre("error " + text("lib.zarn", 3) +
                                     ": call expansion failed",
                                 "note " + text("main.zarn", 5) + ": cause"));

  // The tree is built again because the first call consumed its own.
  std::vector<std::string> all =
      emit(ErrorTree(root, Error("r"), ErrorTree(user, Error("cause"))),
           /*includePrelude=*/true);
  // With the prelude shown, the four lines are the call site in the prelude, the one in the
  // library, the root's "r" and the cause.
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(all.front(),
            "error " + text("_startup.zarn") + ": call expansion failed");
}

TEST_F(ErrorTreeTest, ReportsTheFirstCauseAtTheProgramsOwnLine) {
  mlir::Location main = loc("main.zarn", 4);
  mlir::Location use = loc("main.zarn", 5);
  // The library appears under two kinds of path, an absolute one below `lib/zarn` and a relative
  // one starting with `std/`. Both must count as library code.
  mlir::Location division = loc("/p/lib/zarn/std/builtin/int.zarn", 120);
  mlir::Location fail = loc("std/builtin/abort.zarn", 30);
  mlir::Location stdout_ = loc("std/builtin/_libc.zarn", 27);
  // Library code inlined into the program's line.
  mlir::Location inlined = mlir::CallSiteLoc::get(stdout_, use);
  std::string inlinedText = printed(inlined);
  // And into that, library code inlined into other library code.
  mlir::Location nested =
      mlir::CallSiteLoc::get(mlir::CallSiteLoc::get(fail, division), inlined);
  std::string nestedText = printed(nested);
  Report cases[] = {
      {"library cause",
       chain({{main, "function instantiation failed"},
              {use, "call expansion failed"},
              {division, "function instantiation failed"},
              {fail, "integer division by zero"}}),
       {"error " + text("main.zarn", 5) + ": integer division by zero",
        "note " + text("main.zarn", 4) + ": function instantiation failed",
        "note " + text("main.zarn", 5) + ": call expansion failed",
        "note " + text("/p/lib/zarn/std/builtin/int.zarn", 120) +
            ": function instantiation failed",
        "note " + text("std/builtin/abort.zarn", 30) +
            ": integer division by zero"}},
      {"own cause, said once",
       chain({{main, "function instantiation failed"},
              {use, "constraint failed: n must be positive"}}),
       {"error " + text("main.zarn", 5) +
            ": constraint failed: n must be positive",
        "note " + text("main.zarn", 4) + ": function instantiation failed"}},
      {"operation without a value",
       chain({{main, "function instantiation failed"},
              {inlined, "failed to fold operation pop.extern_ptr_symbol{name: "
                        "\"stdout\" : !brox.string}()"}}),
       {"error " + text("main.zarn", 5) +
            ": this cannot be evaluated at compile time; it reaches an "
            "operation that only a running program can do",
        "note " + text("main.zarn", 4) + ": function instantiation failed",
        "note " + text("main.zarn", 5) + ": call expansion failed",
        "note " + inlinedText +
            ": this cannot be evaluated at compile time; it reaches an "
            "operation that only a running program can do"}},
      {"a lone own error stays",
       ErrorTree(use, Error("constraint failed: never")),
       {"error " + text("main.zarn", 5) + ": constraint failed: never"}},
      {"library inlined into library inlined into the program's line",
       chain({{main, "function instantiation failed"},
              {nested, "integer division by zero"}}),
       {"error " + text("main.zarn", 5) + ": integer division by zero",
        "note " + text("main.zarn", 4) + ": function instantiation failed",
        "note " + text("main.zarn", 5) + ": call expansion failed",
        "note " + text("std/builtin/_libc.zarn", 27) +
            ": call expansion failed",
        "note " + text("/p/lib/zarn/std/builtin/int.zarn", 120) +
            ": call expansion failed",
        "note " + nestedText + ": integer division by zero"}},
      {"no own code",
       chain({{division, "function instantiation failed"},
              {fail, "integer division by zero"}}),
       {"error " + text("/p/lib/zarn/std/builtin/int.zarn", 120) +
            ": integer division by zero",
        "note " + text("/p/lib/zarn/std/builtin/int.zarn", 120) +
            ": function instantiation failed",
        "note " + text("std/builtin/abort.zarn", 30) +
            ": integer division by zero"}},
  };
  // Library frames are expected as notes in this table, so it runs with the prelude included.
  expectReports(cases, /*includePrelude=*/true);
}

// With the prelude left out, a run of library nodes shrinks to one note at the program line that
// called into it, and generic messages such as "function instantiation failed" disappear.
TEST_F(ErrorTreeTest, ShowsUsersOnlyTheirOwnFramesAndOneNotePerLibraryRun) {
  mlir::Location mainDef = loc("main.zarn", 1);
  mlir::Location call = loc("main.zarn", 3);
  mlir::Location use = loc("main.zarn", 5);
  mlir::Location helperDef = loc("main.zarn", 8);
  mlir::Location getItem = loc("/p/lib/zarn/std/collections/list.zarn", 192);
  mlir::Location abort = loc("/p/lib/zarn/std/builtin/abort.zarn", 73);
  // The symbol follows the `@` and carries its parameters in brackets. Those contain `::` too, so
  // a namer has to cut them off before looking for the last part of the name.
  const char *listFrame = "failed to interpret function "
                          "@std::collections::list::List::__getitem__[!brox."
                          "scalar<bool>](::List[$0]%,::Int),T=[typevalue<...>]";
  // The namer is the front end's; here it takes the name before the first
  // bracket and answers which symbol it was asked for.
  auto nameFrame = [](llvm::StringRef symbol, mlir::Location) {
    // From `std::collections::list::List::__getitem__[...` this keeps the text before the bracket
    // and then the part after the last `::`, giving `__getitem__`. In the same way
    // `main::helper()` gives `helper`. A symbol without `::` would give an empty name.
    return symbol.take_until([](char c) { return c == '[' || c == '('; })
        .rsplit("::")
        .second.str();
  };
  Report cases[] = {
      {"library frames become one named note at the call into them",
       chain({{mainDef, "function instantiation failed"},
              {use, "failed to compile-time evaluate function call"},
              {getItem, listFrame},
              {getItem, "call expansion failed"},
              {abort, "list index 5 is out of range"}}),
       {"error " + text("main.zarn", 5) + ": list index 5 is out of range",
        "note " + text("main.zarn", 5) +
            ": in the standard library's '__getitem__'"}},
      {"own calls and functions stay in the program's words",
       chain(
           {{mainDef, "function instantiation failed"},
            {call, "call expansion failed with parameter value(s): (\"n\": 0)"},
            {helperDef, "failed to interpret function @main::helper()"},
            {use, "failed to evaluate call"},
            {getItem, listFrame},
            {abort, "list index 5 is out of range"}}),
       {"error " + text("main.zarn", 5) + ": list index 5 is out of range",
        "note " + text("main.zarn", 3) +
            ": called from here with parameter value(s): (\"n\": 0)",
        "note " + text("main.zarn", 8) + ": in 'helper', run at compile time",
        "note " + text("main.zarn", 5) +
            ": in the standard library's '__getitem__'"}},
      {"what the library says beyond its frames stays",
       chain({{call, "call expansion failed"},
              {getItem, listFrame},
              {getItem, "constraint failed: not 'Hashable'"},
              {abort, "list index 5 is out of range"}}),
       {"error " + text("main.zarn", 3) + ": list index 5 is out of range",
        "note " + text("main.zarn", 3) +
            ": in the standard library's '__getitem__'",
        "note " + text("/p/lib/zarn/std/collections/list.zarn", 192) +
            ": constraint failed: not 'Hashable'"}},
  };
  expectReports(cases, /*includePrelude=*/false, nameFrame);
}

// The callback makes warnings, yet the expected line is an error. This shows that the first
// visible node below a hidden root starts a diagnostic of its own instead of using the callback.
TEST_F(ErrorTreeTest, ANodeBelowAHiddenRootStartsAnError) {
  DiagnosticLog log(context);
  ErrorTree tree(loc("_startup.zarn"), Error("r"),
                 ErrorTree(loc("main.zarn"), Error("cause")));
  // Written out instead of calling the fixture's `emit`, whose callback makes errors and so could
  // not show the difference.
  std::move(tree)
      .emit([](mlir::Location loc) { return mlir::emitWarning(loc); },
            "call expansion failed", /*includePrelude=*/false)
      .report();
  EXPECT_THAT(log.lines, ElementsAre("error " + text("main.zarn") + ": cause"));
}

// Hiding must not swallow a failure completely: when no node is visible, the root is reported
// anyway, without its hidden cause.
TEST_F(ErrorTreeTest, AllHiddenStillGivesTheRootsDiagnostic) {
  ErrorTree tree(loc("_startup.zarn", 1), Error("r"),
                 ErrorTree(loc("_startup.zarn", 2), Error("cause")));
  // The number is joined to the message with no space, so "r" and 42 become "r42".
  EXPECT_THAT(emit(std::move(tree), /*includePrelude=*/false, 42),
              ElementsAre("error " + text("_startup.zarn", 1) + ": r42"));
}

TEST_F(ErrorTreeTest, AppendsTheNumberToThePrimaryMessage) {
  // The message ends in a space because the number is appended directly after it.
  ErrorTree tree(loc("r.zarn"), Error("failed with code "),
                 ErrorTree(loc("c.zarn"), Error("cause")));
  // Only the primary message receives the number; the note for the cause stays as it was.
  EXPECT_THAT(emit(std::move(tree), true, 17),
              ElementsAre("error " + text("r.zarn") + ": failed with code 17",
                          "note " + text("c.zarn") + ": cause"));
}

TEST_F(ErrorTreeTest, CopyIsDeep) {
  // The text is joined at run time from two pieces, so no string literal holds it whole and the
  // error needs storage of its own for it.
  ErrorTree original(loc("r.zarn"), Error(llvm::Twine("owned ") + "text"),
                     ErrorTree(loc("c.zarn"), Error("cause")));
  ErrorTree duplicate = original.copy();
  EXPECT_EQ(duplicate.getMessage(), "owned text");
  // Equal text at different addresses means that the copy has its own buffer and doesn't depend on
  // the original staying alive.
  EXPECT_NE(duplicate.getMessage().data(), original.getMessage().data());
  ASSERT_EQ(duplicate.getChildren().size(), 1u);
  // Children are copied too, not shared, so consuming one tree leaves the other intact.
  EXPECT_NE(&duplicate.getChildren()[0], &original.getChildren()[0]);
  // Both trees are consumed here. The order in which the two calls run doesn't matter, since each
  // has its own tree and its own log.
  EXPECT_EQ(emit(std::move(duplicate)), emit(std::move(original)));
}

TEST(IsLocationInPreludeTest, LooksAtEveryPart) {
  mlir::MLIRContext context;
  auto file = [&](llvm::StringRef name) -> mlir::Location {
    return mlir::FileLineColLoc::get(&context, name, 1, 1);
  };
  // The directory in front doesn't matter, but the file name must match with its underscore, as
  // the next check shows.
  EXPECT_TRUE(isLocationInPrelude(file("/lib/_startup.zarn")));
  EXPECT_FALSE(isLocationInPrelude(file("startup.zarn")));
  // One prelude part is enough, be it the caller of a call site or a member of a fused location.
  // An unknown location has no file and so is not in the prelude.
  EXPECT_TRUE(isLocationInPrelude(
      mlir::CallSiteLoc::get(file("a.zarn"), file("_startup.zarn"))));
  EXPECT_TRUE(isLocationInPrelude(
      mlir::FusedLoc::get(&context, {file("a.zarn"), file("_startup.zarn")})));
  EXPECT_FALSE(isLocationInPrelude(mlir::UnknownLoc::get(&context)));
}

TEST(IsLocationInOwnCodeTest, LeavesOutTheLibrariesThatComeWithTheCompiler) {
  mlir::MLIRContext context;
  auto file = [&](llvm::StringRef name) -> mlir::Location {
    return mlir::FileLineColLoc::get(&context, name, 1, 1);
  };
  struct Case {
    const char *name;
    bool own;
  };
  // Library directories must match as whole path components: `mykelvo/` is the user's own, as is a
  // file merely called `kelvo.zarn`. A name that isn't a path, such as that of a notebook cell,
  // also counts as own code.
  const Case cases[] = {
      {"main.zarn", true},
      {"/home/u/kelvo.zarn", true},
      {"/home/u/mykelvo/__init__.zarn", true},
      {"Zarn cell 3 wrapper", true},
      {"/p/lib/zarn/std/builtin/int.zarn", false},
      {"std/builtin/abort.zarn", false},
      {"/p/lib/_startup.zarn", false},
      {"/p/lib/zarn/kelvo/__init__.zarn", false},
      {"kelvo/__init__.zarn", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isLocationInOwnCode(file(c.name)), c.own) << c.name;
  // An unknown location belongs neither to the prelude nor to the user's code, so a false answer
  // from one of the two checks doesn't imply a true one from the other.
  EXPECT_FALSE(isLocationInOwnCode(mlir::UnknownLoc::get(&context)));
}

TEST(EmitLimitedErrorTest, StopsAtTheLimit) {
  struct Case {
    int32_t limit;
    int offered;
    std::vector<std::string> expected;
  };
  // A limit below 1 means no limit, so 0 and -1 let everything through. With a limit of 3 and five
  // errors offered, three are reported and the last two are dropped.
  const std::vector<Case> cases = {
      {1, 2, {"error 1", "note too many errors emitted, stopping now"}},
      {0, 3, {"error 1", "error 2", "error 3"}},
      {-1, 2, {"error 1", "error 2"}},
      {3,
       5,
       {"error 1", "error 2", "error 3",
        "note too many errors emitted, stopping now"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.limit);
    mlir::MLIRContext context;
    std::vector<std::string> lines;
    // The closing message arrives as a note attached to the last error let through, not as a
    // diagnostic of its own, and it must share that error's location.
    mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
      lines.push_back("error " + d.str());
      for (mlir::Diagnostic &note : d.getNotes()) {
        EXPECT_EQ(note.getLocation(), d.getLocation());
        lines.push_back("note " + note.str());
      }
      return mlir::success();
    });
    // The count starts at 0 and is kept in this object across the calls below, which is how
    // separate errors share one limit.
    ErrorLimit limit{c.limit, 0};
    int produced = 0;
    for (int i = 1; i <= c.offered; ++i)
      emitLimitedError(
          [&] {
            // Counts how often the callback really runs, since an error over the limit should not
            // even be built.
            ++produced;
            return mlir::emitError(mlir::UnknownLoc::get(&context))
                   << static_cast<int64_t>(i);
          },
          limit);
    EXPECT_THAT(lines, ElementsAreArray(c.expected));
    // Dropped errors are counted as well: with a limit of 3 and five offered, `count` ends at 5
    // while `produced` stays at 3.
    EXPECT_EQ(limit.count, c.offered);
    EXPECT_EQ(produced, c.limit < 1 ? c.offered : std::min(c.limit, c.offered));
  }
}

//===----------------------------------------------------------------------===//
// Results that hold a value or an error tree
//===----------------------------------------------------------------------===//

TEST(ErrorTreeOrTest, HoldsAValueOrATree) {
  mlir::MLIRContext context;
  mlir::Location loc = mlir::UnknownLoc::get(&context);

  ErrorTreeOr<std::vector<int>> value = std::vector<int>{1, 2};
  EXPECT_TRUE(bool(value));
  EXPECT_FALSE(value.isError());
  EXPECT_TRUE(mlir::succeeded(mlir::LogicalResult(value)));
  // Asking a result that holds a value for its error is allowed and gives null.
  EXPECT_EQ(value.getError(), nullptr);
  EXPECT_EQ(value->size(), 2u);
  // Taking the value empties the result, so after this it is neither a success nor an error.
  EXPECT_EQ(value.takeValue(), (std::vector<int>{1, 2}));
  // Taken out, the result holds neither.
  EXPECT_FALSE(bool(value));
  EXPECT_FALSE(value.isError());

  ErrorTreeOr<std::vector<int>> error =
      ErrorTree(loc, Error("outer"), ErrorTree(loc, Error("inner")));
  EXPECT_FALSE(bool(error));
  EXPECT_TRUE(error.isError());
  EXPECT_TRUE(mlir::failed(mlir::LogicalResult(error)));
  ASSERT_NE(error.getError(), nullptr);
  EXPECT_EQ(error.getError()->getMessage(), "outer");
  // Moves the whole tree out, causes included. The result no longer counts as an error afterwards,
  // so code that branches on `isError()` must do so before taking it.
  ErrorTree taken = takeError(error);
  EXPECT_EQ(taken.getMessage(), "outer");
  ASSERT_EQ(taken.getChildren().size(), 1u);
  EXPECT_EQ(taken.getChildren()[0].getMessage(), "inner");
  EXPECT_FALSE(error.isError());
  EXPECT_EQ(error.getError(), nullptr);

  // Moving a result moves what it holds.
  ErrorTreeOr<std::vector<int>> moved = ErrorTreeOr<std::vector<int>>(
      ErrorTree(loc, Error(llvm::Twine("n") + "1")));
  // The message was joined at run time, so reading "n1" from the target shows that the text moved
  // along with the tree.
  ErrorTreeOr<std::vector<int>> target = std::move(moved);
  ASSERT_TRUE(target.isError());
  EXPECT_EQ(target.getError()->getMessage(), "n1");
}

TEST(ErrorTreeOrTest, HoldsAReference) {
  mlir::MLIRContext context;
  int target = 1;
  // The result refers to `target` itself and makes no copy, so the write through it below changes
  // the variable, and `takeValue` returns that same object.
  ErrorTreeOr<int &> ref = target;
  ASSERT_TRUE(bool(ref));
  *ref = 2;
  EXPECT_EQ(target, 2);
  EXPECT_EQ(&ref.takeValue(), &target);
  ErrorTreeOr<int &> error =
      ErrorTree(mlir::UnknownLoc::get(&context), Error("no value"));
  EXPECT_TRUE(error.isError());
}

TEST(ErrorTreeOrTest, SuccessOrATree) {
  mlir::MLIRContext context;
  mlir::Location loc = mlir::UnknownLoc::get(&context);
  // The two return statements have different types; the declared return type lets both convert to
  // the same result.
  auto run = [&](bool fail) -> ErrorTreeOrSuccess {
    if (fail)
      return ErrorTree(loc, Error("failed to interpret operation "));
    return SuccessType();
  };
  EXPECT_TRUE(bool(run(false)));
  ErrorTreeOrSuccess failed = run(true);
  ASSERT_TRUE(failed.isError());
  EXPECT_EQ(failed.takeError().getMessage(), "failed to interpret operation ");
  // A default-constructed result counts as success, unlike a result whose value has been taken
  // out.
  EXPECT_TRUE(bool(ErrorTreeOrSuccess()));
}

TEST(SmartVariantTest, NamesAlternativesByType) {
  mlir::MLIRContext context;
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  // The alternative is chosen by the static type of the initializer, and it is later asked for by
  // type rather than by index.
  SmartVariant<mlir::Type, mlir::TypedAttr> type = i32;
  EXPECT_TRUE(type.is<mlir::Type>());
  EXPECT_FALSE(type.is<mlir::TypedAttr>());
  EXPECT_EQ(type.get<mlir::Type>(), i32);
  // Asking for the alternative that isn't held gives null, so `getIf` can serve as check and
  // access in one step.
  EXPECT_EQ(type.getIf<mlir::TypedAttr>(), nullptr);

  mlir::TypedAttr one = mlir::IntegerAttr::get(i32, 1);
  SmartVariant<mlir::Type, mlir::TypedAttr> attr = one;
  EXPECT_TRUE(attr.is<mlir::TypedAttr>());
  ASSERT_NE(attr.getIf<mlir::TypedAttr>(), nullptr);
  EXPECT_EQ(*attr.getIf<mlir::TypedAttr>(), one);
  // Unlike `get`, `take` leaves the variant empty, and after that even `is` for the type it held
  // answers false.
  EXPECT_EQ(attr.take<mlir::TypedAttr>(), one);
  EXPECT_TRUE(attr.empty());
  EXPECT_FALSE(attr.is<mlir::TypedAttr>());
}

} // namespace
