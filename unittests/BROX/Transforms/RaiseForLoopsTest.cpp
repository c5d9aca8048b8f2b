//===- RaiseForLoopsTest.cpp - Why loops are not raised -------------------===//
//
// The refusals of the for-loop raising are reported only under its debug
// type, which the tools of a release build of LLVM cannot switch on from the
// command line; here the switch is set directly.
//
//===----------------------------------------------------------------------===//

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/Transforms/Passes.h"

#include "BROX/ToolCommon/InitAllDialects.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/Debug.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// Turns the compiler's debug output of `type` on for the test's lifetime.
class ScopedDebugType {
public:
  // Only the flag is remembered here, not the type list that was in force before, so two of these
  // must not be alive at once: the inner one's end would leave the outer one without its type.
  explicit ScopedDebugType(const char *type) : saved(debugFlag) {
    debugFlag = true;
    // A constructor cannot use the fatal ASSERT macros, which return from the function, so a
    // refused list is recorded as a failure and the test goes on.
    if (!setCurrentDebugTypes(type))
      ADD_FAILURE() << "the debug type list was refused";
  }
  ~ScopedDebugType() {
    debugFlag = saved;
    (void)setCurrentDebugTypes("");
  }

private:
  bool saved;
};

// A diagnostic copied into plain strings. The handler sees the original only during its call, and
// the context behind it is gone once `raise` returns.
struct Report {
  DiagnosticSeverity severity;
  std::string message;
  std::vector<std::string> notes;
};

/// Runs the pass on a function whose body is `body` (with `%n: index` and
/// `%c: !brox.scalar<bool>` arguments, `%c0` and `%c1` defined) and returns
/// the diagnostics, and whether a loop was raised.
std::vector<Report> raise(const std::string &body, bool &raised) {
  DialectRegistry registry;
  registerAllBROXDialects(registry);
  // Each call has a context of its own, so cases cannot affect one another. Without threads, the
  // diagnostics arrive one by one in the order they are emitted.
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  // Lets the bodies use made-up operations such as `test.work`, which no dialect registers.
  context.allowUnregisteredDialects();
  // Otherwise MLIR adds a note showing the operation to a diagnostic emitted on it, and the exact
  // comparison of notes would fail.
  context.printOpOnDiagnostic(false);
  std::vector<Report> reports;
  // Installed before parsing, so a parse error becomes a report too and cannot pass for silence.
  // Returning success marks the diagnostic as handled, which keeps it from being passed on to
  // other handlers.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    Report report{diag.getSeverity(), diag.str(), {}};
    for (Diagnostic &note : diag.getNotes())
      report.notes.push_back(note.str());
    reports.push_back(std::move(report));
    return success();
  });
  std::string text = R"(
!b = !brox.scalar<bool>
brox.func @f(%n: index, %c: !b, %x: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
)" + body + R"(
  brox.return
}
)";
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
  EXPECT_TRUE(module) << text;
  // Set before the early return, so the caller's initial value never survives, even when the text
  // does not parse.
  raised = false;
  if (!module)
    return reports;
  PassManager pm(&context);
  pm.addNestedPass<FuncOp>(createRaiseForLoops());
  // A refusal is a warning and not a pass failure: the pipeline must succeed whether or not the
  // loop is raised.
  EXPECT_TRUE(succeeded(pm.run(*module)));
  module->walk([&](Operation *op) {
    raised |= op->getName().getStringRef() == "hlcf.for";
  });
  return reports;
}

/// A counted loop whose test, update and exit come from the case.
std::string countedLoop(const std::string &beforeTest, const std::string &test,
                        const std::string &thenBranch,
                        const std::string &elseBranch,
                        const std::string &update,
                        const std::string &results = "",
                        const std::string &resultName = "%r") {
  // `test` must define `%b`, and `update` must end the loop's body with its terminator. `results`
  // brings its own leading space and arrow: " -> (index, index)" with "%r:2" gives `%r:2 =
  // hlcf.loop (...) -> (index, index) {`. When it is empty, `resultName` is ignored and the loop
  // has no results.
  return std::string("  ") + (results.empty() ? "" : resultName + " = ") +
         "hlcf.loop (%i = %c0 : index, %j = %c0 : index)" + results + " {\n" +
         beforeTest + test + "    hlcf.if %b {\n" + thenBranch +
         "    } else {\n" + elseBranch + "    }\n" + update + "  }\n";
}

// Any test used in place of this one has to keep the name `%b`, which the conditional of
// `countedLoop` reads.
const std::string kTest = "    %t = index.cmp slt(%i, %n)\n"
                          "    %b = pop.cast_from_builtin %t : i1 to !b\n";
// Leaves only the conditional, so control goes on to the update after it.
const std::string kYield = "      hlcf.yield\n";
// Carries no values, so it fits only loops without results; the cases with results spell out their
// own break.
const std::string kBreak = "      hlcf.break\n";
// Steps `%i` by one and hands `%j` on unchanged. The values follow the order of the loop's
// arguments.
const std::string kUpdate = "    %i1 = index.add %i, %c1\n"
                            "    hlcf.continue %i1, %j : index, index\n";

// `notes` holds the full text of every note in the order attached; an empty list means a warning
// without notes.
struct RefusalCase {
  const char *name;
  std::string body;
  std::vector<std::string> notes;
};

const std::string kComplex = "loop has complex exit logic";
// Expected where the loop keeps the shape that is raised and only its comparison or the values it
// continues with differ.
const std::string kNoBounds =
    "cannot infer loop bounds and steps as constants for fully unroll";

// The quiet test picks its case by position: index 1, "continue alone". A case inserted before it
// changes what that test runs. Where jumps are counted, a summary note comes first, then one note
// per exit, then one per branch back: "two of each" has two breaks and two continues, hence 1 + 2
// + 2 = 5 notes.
std::vector<RefusalCase> getRefusalCases() {
  return {
      {"no jump",
       "  hlcf.loop (%i = %c0 : index) {\n    brox.return\n  }\n",
       {}},
      {"continue alone",
       "  hlcf.loop (%i = %c0 : index) {\n"
       "    hlcf.continue %i : index\n  }\n",
       {"loop has no exit"}},
      {"two continues",
       "  hlcf.loop (%i = %c0 : index) {\n"
       "    hlcf.if %c {\n      hlcf.continue %i : index\n    } else {\n" +
           kYield + "    }\n    hlcf.continue %i : index\n  }\n",
       {"loop has no exit"}},
      {"two breaks",
       "  hlcf.loop (%i = %c0 : index) {\n    hlcf.if %c {\n" + kBreak +
           "    } else {\n" + kYield + "    }\n" + kBreak + "  }\n",
       {"cannot infer loop bounds and steps"}},
      {"two breaks, one continue",
       countedLoop("", kTest, kYield, kBreak,
                   "    hlcf.if %c {\n" + kBreak + "    } else {\n" + kYield +
                       "    }\n" + kUpdate),
       {"loop has multiple exits", "loop exits", "loop exits"}},
      {"one break, two continues",
       countedLoop("", kTest, kYield, kBreak,
                   "    %i1 = index.add %i, %c1\n    hlcf.if %c {\n"
                   "      hlcf.continue %i1, %j : index, index\n"
                   "    } else {\n" +
                       kYield + "    }\n" +
                       "    hlcf.continue %i1, %j : index, index\n"),
       {"loop has multiple branches back to the beginning.",
        "loop branches back to the beginning",
        "loop branches back to the beginning"}},
      {"two of each",
       countedLoop("", kTest, kYield, kBreak,
                   "    %i1 = index.add %i, %c1\n    hlcf.if %c {\n" + kBreak +
                       "    } else {\n"
                       "      hlcf.continue %i1, %j : index, index\n"
                       "    }\n"
                       "    hlcf.continue %i1, %j : index, index\n"),
       {"loop has multiple exits and multiple branches back to the "
        "beginning.",
        "loop exits", "loop exits", "loop branches back to the beginning",
        "loop branches back to the beginning"}},
      {"break in a switch",
       "  hlcf.loop (%i = %c0 : index) {\n"
       "    hlcf.switch %i default {\n" +
           kYield + "    } case 1 {\n" + kBreak + "    }\n" +
           "    hlcf.continue %i : index\n  }\n",
       {"cannot infer loop bounds and steps"}},
      {"work in the continuing branch",
       countedLoop("", kTest, "      \"test.work\"() : () -> ()\n" + kYield,
                   kBreak, kUpdate),
       {kComplex}},
      {"exit value from the induction argument",
       countedLoop("", kTest, kYield,
                   "      %d = index.add %i, %i\n"
                   "      \"test.exit\"(%d) : (index) -> ()\n" +
                       kBreak,
                   kUpdate),
       {kComplex}},
      {"effects before the test",
       countedLoop("    \"test.effect\"() : () -> ()\n", kTest, kYield, kBreak,
                   kUpdate),
       {kComplex}},
      {"eq comparison",
       countedLoop("",
                   "    %t = index.cmp eq(%i, %n)\n"
                   "    %b = pop.cast_from_builtin %t : i1 to !b\n",
                   kYield, kBreak, kUpdate),
       {kNoBounds}},
      {"changing bound",
       countedLoop("",
                   "    %t = index.cmp slt(%i, %j)\n"
                   "    %b = pop.cast_from_builtin %t : i1 to !b\n",
                   kYield, kBreak,
                   "    %i1 = index.add %i, %c1\n    %j1 = index.add %j, %c1\n"
                   "    hlcf.continue %i1, %j1 : index, index\n"),
       {kNoBounds}},
      {"update of another argument",
       countedLoop("", kTest, kYield, kBreak,
                   "    %i1 = index.add %j, %c1\n"
                   "    hlcf.continue %i1, %j : index, index\n"),
       {kNoBounds}},
      {"results out of order",
       countedLoop("", kTest, kYield,
                   "      hlcf.break %j, %i : index, index\n", kUpdate,
                   " -> (index, index)", "%r:2"),
       {"complex loop structure, cannot infer loop bounds and steps"}},
      {"result from outside",
       countedLoop("", kTest, kYield, "      hlcf.break %x : index\n", kUpdate,
                   " -> index"),
       {"complex loop structure, cannot infer loop bounds and steps"}},
  };
}

TEST(RaiseForLoopsTest, RefusalsExplainThemselves) {
  ScopedDebugType debug("raise-for-loops");
  for (const RefusalCase &refusal : getRefusalCases()) {
    SCOPED_TRACE(refusal.name);
    // Starts as the opposite of what is expected, so the check passes only if `raise` wrote to it.
    bool raised = true;
    std::vector<Report> reports = raise(refusal.body, raised);
    EXPECT_FALSE(raised);
    // Fatal, because the lines below read `reports[0]`; the cases after a failing one are then not
    // run.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].severity, DiagnosticSeverity::Warning);
    EXPECT_EQ(reports[0].message, "failed to raise loop");
    EXPECT_EQ(reports[0].notes, refusal.notes);
  }
}

// Silence is checked twice: with debug output on for another type, and after that scope has ended.
// The loop must still be refused both times, or the silence would prove nothing.
TEST(RaiseForLoopsTest, RefusalsAreQuietWithoutTheDebugType) {
  {
    ScopedDebugType other("some-other-pass");
    bool raised = true;
    EXPECT_TRUE(raise(getRefusalCases()[1].body, raised).empty());
    EXPECT_FALSE(raised);
  }
  bool raised = true;
  EXPECT_TRUE(raise(getRefusalCases()[1].body, raised).empty());
  EXPECT_FALSE(raised);
}

// The baseline of the refusals: the same pieces, unaltered, are raised. A case that swaps one
// piece is therefore refused because of that piece. The debug type is on, so a report would show.
TEST(RaiseForLoopsTest, RaisedLoopsReportNothing) {
  ScopedDebugType debug("raise-for-loops");
  bool raised = false;
  EXPECT_TRUE(
      raise(countedLoop("", kTest, kYield, kBreak, kUpdate), raised).empty());
  EXPECT_TRUE(raised);
}

} // namespace
