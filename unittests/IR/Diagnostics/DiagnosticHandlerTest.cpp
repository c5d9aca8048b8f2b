//===- DiagnosticHandlerTest.cpp - Capturing and warning handlers ---------===//

#include "IR/Diagnostics/DiagnosticHandler.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <thread>
#include <vector>

using namespace Q;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks the capturing handler and the warning handler against a real MLIR context. MLIR offers a
// diagnostic to the newest handler first and stops at the first one that accepts it. The fixture
// therefore registers a log before anything else, and whatever the handler under test lets through
// ends up there. Tests compare that log with what was captured; the handlers unregister at the end
// of their scope, so braces in the tests decide which ones are active.
const char *severityName(mlir::DiagnosticSeverity severity) {
  switch (severity) {
  case mlir::DiagnosticSeverity::Error:
    return "error";
  case mlir::DiagnosticSeverity::Warning:
    return "warning";
  case mlir::DiagnosticSeverity::Note:
    return "note";
  case mlir::DiagnosticSeverity::Remark:
    return "remark";
  }
  return "?";
}

/// Records what reaches the context's oldest handler, as "severity: text" and
/// one "  note: text" line per note.
class OuterLog {
public:
  explicit OuterLog(mlir::MLIRContext &context) {
    // The lambda returns nothing, which MLIR counts as accepting the diagnostic, so it is not
    // printed by default as well. It refers to this object, which must therefore stay at its
    // address while diagnostics are emitted.
    context.getDiagEngine().registerHandler([this](mlir::Diagnostic &diag) {
      lines.push_back(std::string(severityName(diag.getSeverity())) + ": " +
                      diag.str());
      for (mlir::Diagnostic &note : diag.getNotes())
        lines.push_back("  note: " + note.str());
    });
  }
  std::vector<std::string> lines;
};

class DiagnosticHandlerTest : public ::testing::Test {
protected:
  mlir::Location unknown() { return mlir::UnknownLoc::get(&context); }

  mlir::MLIRContext context;
  // Declared after the context because its constructor registers with it. Being registered first
  // also makes it the oldest handler, which all tests rely on.
  OuterLog outer{context};
};

TEST_F(DiagnosticHandlerTest, CapturesAndReEmitsInOrder) {
  {
    DiagnosticHandler handler(&context, /*onlyCurrentThread=*/false);
    mlir::emitError(unknown()) << "first";
    mlir::emitWarning(unknown()) << "second";
    EXPECT_THAT(outer.lines, IsEmpty());
    ASSERT_EQ(handler.diagnostics.size(), 2u);

    // Without releasing first, the handler would still be registered and would capture again what
    // is being re-emitted.
    handler.release();
    handler.emitDiagnostics([&](mlir::Diagnostic &diag) {
      context.getDiagEngine().emit(std::move(diag));
    });
  }
  // Checked after the scope has ended, so a second emission by the destructor would show up here.
  EXPECT_THAT(outer.lines, ElementsAre("error: first", "warning: second"));
}

TEST_F(DiagnosticHandlerTest, ReleaseStopsCapturingButKeepsWhatWasCaptured) {
  DiagnosticHandler handler(&context, /*onlyCurrentThread=*/false);
  mlir::emitError(unknown()) << "before";
  handler.release();
  mlir::emitError(unknown()) << "after";
  // Only the later error gets through; the captured one is not passed on by releasing.
  EXPECT_THAT(outer.lines, ElementsAre("error: after"));

  std::vector<std::string> captured;
  handler.emitDiagnostics(
      [&](mlir::Diagnostic &diag) { captured.push_back(diag.str()); });
  EXPECT_THAT(captured, ElementsAre("before"));
}

TEST_F(DiagnosticHandlerTest, DestructionDropsTheCapturedDiagnostics) {
  {
    DiagnosticHandler handler(&context, /*onlyCurrentThread=*/false);
    mlir::emitError(unknown()) << "lost";
  }
  mlir::emitError(unknown()) << "seen";
  EXPECT_THAT(outer.lines, ElementsAre("error: seen"));
}

TEST_F(DiagnosticHandlerTest, OnlyCurrentThreadLeavesOtherThreadsAlone) {
  for (bool onlyCurrentThread : {true, false}) {
    SCOPED_TRACE(onlyCurrentThread);
    // The log belongs to the fixture and outlives the iteration, unlike the handler, which is
    // created anew for each setting.
    outer.lines.clear();
    DiagnosticHandler handler(&context, onlyCurrentThread);
    std::thread other(
        [&] { mlir::emitError(unknown()) << "from another thread"; });
    // Joining before the next emission fixes the order of the two errors and keeps the threads
    // from touching the vectors at once.
    other.join();
    mlir::emitError(unknown()) << "from this thread";

    std::vector<std::string> captured;
    handler.emitDiagnostics(
        [&](mlir::Diagnostic &diag) { captured.push_back(diag.str()); });
    if (onlyCurrentThread) {
      // Restricted to its own thread, the handler declines the foreign error, and that error goes
      // on to the log.
      EXPECT_THAT(captured, ElementsAre("from this thread"));
      EXPECT_THAT(outer.lines, ElementsAre("error: from another thread"));
    } else {
      EXPECT_THAT(captured,
                  ElementsAre("from another thread", "from this thread"));
      EXPECT_THAT(outer.lines, IsEmpty());
    }
  }
}

TEST_F(DiagnosticHandlerTest, TheNewestHandlerSeesADiagnosticFirst) {
  DiagnosticHandler older(&context, /*onlyCurrentThread=*/false);
  {
    DiagnosticHandler newer(&context, /*onlyCurrentThread=*/false);
    mlir::emitError(unknown()) << "inner";
    // The older handler must not have seen this one; its count of one, checked after the scope,
    // proves it.
    EXPECT_EQ(newer.diagnostics.size(), 1u);
  }
  mlir::emitError(unknown()) << "outer";
  ASSERT_EQ(older.diagnostics.size(), 1u);
  EXPECT_EQ(older.diagnostics.front().str(), "outer");
}

TEST_F(DiagnosticHandlerTest, WarningSwitches) {
  struct Case {
    bool suppressWarnings;
    bool warningsAsErrors;
    std::vector<std::string> expected;
    bool emittedError;
  };
  // When both switches are set, turning into an error wins over suppressing: the last row still
  // expects "error: w". The first two rows expect false for the flag although "e" is emitted,
  // because the flag records converted warnings and not ordinary errors.
  const std::vector<Case> cases = {
      {false,
       false,
       {"warning: w", "  note: w-note", "error: e", "remark: r"},
       false},
      {true, false, {"error: e", "remark: r"}, false},
      // Turned into an error without its notes.
      {false, true, {"error: w", "error: e", "remark: r"}, true},
      {true, true, {"error: w", "error: e", "remark: r"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "suppress " << c.suppressWarnings
                                    << " as errors " << c.warningsAsErrors);
    outer.lines.clear();
    ScopedMLIRWarningHandler handler(&context, c.suppressWarnings,
                                     c.warningsAsErrors);
    {
      // An in-flight diagnostic is reported when it is destroyed. Naming it and closing the block
      // lets the note be attached first and still reports it ahead of the error below.
      mlir::InFlightDiagnostic warning = mlir::emitWarning(unknown()) << "w";
      warning.attachNote() << "w-note";
    }
    mlir::emitError(unknown()) << "e";
    mlir::emitRemark(unknown()) << "r";
    EXPECT_THAT(outer.lines, testing::ElementsAreArray(c.expected));
    EXPECT_EQ(handler.getEmittedError(), c.emittedError);
  }
}

TEST_F(DiagnosticHandlerTest, TheWarningHandlerEndsWithItsScope) {
  {
    ScopedMLIRWarningHandler handler(&context, /*suppressWarnings=*/true,
                                     /*warningsAsErrors=*/false);
    mlir::emitWarning(unknown()) << "dropped";
  }
  mlir::emitWarning(unknown()) << "shown";
  EXPECT_THAT(outer.lines, ElementsAre("warning: shown"));
}

TEST_F(DiagnosticHandlerTest, ANewerCapturingHandlerTakesWarningsFirst) {
  ScopedMLIRWarningHandler warnings(&context, /*suppressWarnings=*/false,
                                    /*warningsAsErrors=*/true);
  DiagnosticHandler capture(&context, /*onlyCurrentThread=*/true);
  mlir::emitWarning(unknown()) << "w";
  // The capturing handler is newer and takes the warning before the warning
  // handler can see it.
  ASSERT_EQ(capture.diagnostics.size(), 1u);
  EXPECT_EQ(capture.diagnostics.front().getSeverity(),
            mlir::DiagnosticSeverity::Warning);
  // A warning that was captured earlier is not converted, so the flag stays unset even with
  // warnings as errors.
  EXPECT_FALSE(warnings.getEmittedError());
}

} // namespace
