//===- ExecuteCellTest.cpp - Running cells and keeping their variables ----===//
//
// The run of a compiled cell is driven with C functions standing in for
// compiled cells, so that every outcome (clean, reported error, crash,
// variables left half made) is reached exactly; whole cells go through the
// cell parser and the compiler road.
//
//===----------------------------------------------------------------------===//

#include "InteractiveTestSupport.h"

#include "BROX/Session/RuntimeHooks.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <cstring>
#include <string>
#include <vector>

using namespace kelvo;
using namespace kelvo::Testing;
using ::testing::HasSubstr;

namespace {

using ExecuteCellTest = SessionTest;
using Impl = InteractiveSession::Impl;

/// The storage the stand-in cells hand out, and what their destroy
/// functions saw.
long storage[4];
std::vector<long> destroyed;
void *seenSlot = nullptr;

void destroyLong(void *slot) {
  destroyed.push_back(*static_cast<long *>(slot));
}

InteractiveParser::Cell cellDeclaring(std::vector<std::string> names) {
  InteractiveParser::Cell cell;
  for (std::string &name : names)
    cell.newVars.push_back({std::move(name), mlir::Type()});
  return cell;
}

/// Declares two variables in slots 0 and 1, both complete.
void declareTwo(void **slots) {
  storage[0] = 41;
  storage[1] = 7;
  slots[0] = &storage[0];
  slots[1] = &storage[1];
  kelvo_register_persistent(0, &destroyLong);
  kelvo_register_persistent(1, &destroyLong);
}

/// Reads slot 0 of an earlier cell, declares one more in slot 2.
void readAndDeclare(void **slots) {
  seenSlot = slots[0];
  storage[2] = *static_cast<long *>(slots[0]) + 1;
  slots[2] = &storage[2];
  kelvo_register_persistent(2, &destroyLong);
}

void reportError(void **slots) {
  slots[0] = &storage[0];
  kelvo_register_persistent(0, &destroyLong);
  kelvo_emit_error("first", 5, "", 0);
  kelvo_emit_error("boom", 4, "at line 1\n", 10);
}

void crash(void **) {
  volatile int *nowhere = nullptr;
  *nowhere = 1;
}

void forgetStorage(void **slots) { kelvo_register_persistent(0, &destroyLong); }

void forgetSecondDestructor(void **slots) {
  storage[0] = 1;
  storage[1] = 2;
  slots[0] = &storage[0];
  slots[1] = &storage[1];
  kelvo_register_persistent(0, &destroyLong);
}

int gpuResult = -1;
std::string gpuError;
void askForKernel(void **) {
  gpuResult = kelvo_compile_gpu("kernel", 6);
  size_t length = 0;
  const char *text = kelvo_gpu_error(&length);
  gpuError.assign(text, length);
}

TEST_F(ExecuteCellTest, CleanRunsKeepTheirVariablesForLaterCells) {
  destroyed.clear();
  {
    std::unique_ptr<InteractiveSession> made = session();
    ASSERT_TRUE(made);
    Impl &impl = made->getImpl();

    Q::ErrorOr<ExecutionResult> first =
        impl.run(cellDeclaring({"x", "y"}), &declareTwo, {});
    ASSERT_TRUE(first) << first.getError();
    EXPECT_TRUE(first->success);
    EXPECT_FALSE(first->runtimeError);
    ASSERT_EQ(impl.variables.size(), 2u);
    EXPECT_EQ(impl.variables[0].name, "x");
    EXPECT_EQ(impl.variables[0].storage, &storage[0]);
    EXPECT_EQ(impl.variables[1].destroy, &destroyLong);

    Q::ErrorOr<ExecutionResult> second =
        impl.run(cellDeclaring({"z"}), &readAndDeclare, {});
    ASSERT_TRUE(second) << second.getError();
    EXPECT_TRUE(second->success);
    EXPECT_EQ(seenSlot, &storage[0]);
    ASSERT_EQ(impl.variables.size(), 3u);
    EXPECT_EQ(impl.variables[2].name, "z");
    EXPECT_TRUE(destroyed.empty());
  }
  // Last first, at teardown.
  EXPECT_THAT(destroyed, ::testing::ElementsAre(42, 7, 41));
}

TEST_F(ExecuteCellTest, AReportedErrorKeepsNoVariableAndTheSessionUsable) {
  std::unique_ptr<InteractiveSession> made = session();
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  Q::ErrorOr<ExecutionResult> result =
      impl.run(cellDeclaring({"x"}), &reportError, {});
  ASSERT_TRUE(result) << result.getError();
  EXPECT_FALSE(result->success);
  ASSERT_TRUE(result->runtimeError);
  EXPECT_EQ(result->runtimeError->message, "boom");
  EXPECT_EQ(result->runtimeError->detail, "at line 1\n");
  EXPECT_TRUE(impl.variables.empty());
  EXPECT_TRUE(impl.usable);
  // Nothing the run left pending survives it.
  EXPECT_FALSE(takePendingRuntimeError());
}

TEST_F(ExecuteCellTest, FailuresThatLeaveTheSessionUnusable) {
  struct Case {
    const char *what;
    CellFunction function;
    std::vector<std::string> names;
    const char *error;
    size_t kept;
  } cases[] = {
      {"crash",
       &crash,
       {},
       "Zarn cell execution crashed; restart the "
       "interactive session",
       0},
      {"storage",
       &forgetStorage,
       {"x"},
       "persistent variable 'x' did not initialize its storage; restart the "
       "interactive session",
       0},
      {"destructor",
       &forgetSecondDestructor,
       {"a", "b"},
       "persistent variable 'b' did not initialize its destructor; restart "
       "the interactive session",
       1},
  };
  for (const Case &c : cases) {
    destroyed.clear();
    {
      std::unique_ptr<InteractiveSession> made = session();
      ASSERT_TRUE(made);
      Impl &impl = made->getImpl();
      Q::ErrorOr<ExecutionResult> result =
          impl.run(cellDeclaring(c.names), c.function, {});
      ASSERT_FALSE(result) << c.what;
      EXPECT_STREQ(result.getError(), c.error) << c.what;
      EXPECT_FALSE(impl.usable) << c.what;
      EXPECT_EQ(impl.variables.size(), c.kept) << c.what;

      uint64_t number = impl.nextCellNumber;
      Q::ErrorOr<ExecutionResult> next = made->execute("1");
      ASSERT_FALSE(next) << c.what;
      EXPECT_STREQ(next.getError(), "interactive session is unusable after a "
                                    "native JIT failure; restart it");
      EXPECT_EQ(impl.nextCellNumber, number) << c.what;
    }
    // A variable kept before the failing one is still destroyed.
    EXPECT_EQ(destroyed.size(), c.kept) << c.what;
  }
}

TEST_F(ExecuteCellTest, ARunReachesTheSessionsGPUCompiler) {
  std::unique_ptr<InteractiveSession> made = session();
  ASSERT_TRUE(made);
  Q::ErrorOr<ExecutionResult> result =
      made->getImpl().run(cellDeclaring({}), &askForKernel, {});
  ASSERT_TRUE(result) << result.getError();
  EXPECT_TRUE(result->success);
  // A CPU session's compiler has no accelerator to build for, but it was
  // asked, not the fallback outside a run.
  EXPECT_EQ(gpuResult, 1);
  EXPECT_FALSE(gpuError.empty());
  EXPECT_NE(gpuError, "GPU compilation is unavailable outside cell execution");
}

TEST_F(ExecuteCellTest, CompilerDiagnosticIsTheCollectedTextElseTheError) {
  struct Case {
    const char *collected;
    const char *error;
    std::vector<std::string> expected;
  } cases[] = {
      {"a:1:1: error: x\nnote: y\n", "failed", {"a:1:1: error: x\nnote: y\n"}},
      {"", "failed", {"failed"}},
      {"", "", {}},
  };
  for (const Case &c : cases) {
    ExecutionResult result;
    std::string text;
    llvm::raw_string_ostream stream(text);
    stream << c.collected;
    Impl::appendCompilerDiagnostic(result, stream, c.error);
    std::vector<std::string> messages;
    for (const Diagnostic &diagnostic : result.diagnostics) {
      EXPECT_EQ(diagnostic.severity, 2);
      messages.push_back(diagnostic.message);
    }
    EXPECT_EQ(messages, c.expected) << c.collected << c.error;
  }
}

/// What whole cells print, through the output callback.
struct Captured {
  std::string out;
};

SessionOptions capturing(Captured &captured) {
  SessionOptions options;
  options.outputCallback = [&captured](OutputStream, llvm::StringRef text) {
    captured.out += text.str();
  };
  return options;
}

std::string messages(const ExecutionResult &result) {
  std::string text;
  for (const Diagnostic &diagnostic : result.diagnostics)
    text += diagnostic.message + "\n";
  return text;
}

TEST_F(ExecuteCellTest, CellsCompileRunAndKeepTheirVariables) {
  Captured captured;
  std::unique_ptr<InteractiveSession> made = session(capturing(captured));
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();

  Q::ErrorOr<ExecutionResult> declared = made->execute("var x = 41\n");
  ASSERT_TRUE(declared) << declared.getError();
  ASSERT_TRUE(declared->success) << messages(*declared);
  ASSERT_EQ(impl.variables.size(), 1u);
  EXPECT_EQ(impl.variables[0].name, "x");
  EXPECT_TRUE(impl.runtimeSymbolsDefined);

  Q::ErrorOr<ExecutionResult> used = made->execute("x + 1\n");
  ASSERT_TRUE(used) << used.getError();
  ASSERT_TRUE(used->success) << messages(*used);
  EXPECT_EQ(captured.out, "42\n");

  // Assigned without `var`, through the bound reference.
  ASSERT_TRUE(made->execute("x = 1\n"));
  captured.out.clear();
  ASSERT_TRUE(made->execute("x\n"));
  EXPECT_EQ(captured.out, "1\n");
  EXPECT_EQ(impl.variables.size(), 1u);
}

TEST_F(ExecuteCellTest, ParseAndCompileErrorsLeaveNothingBehind) {
  std::unique_ptr<InteractiveSession> made = session();
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();

  Q::ErrorOr<ExecutionResult> syntax = made->execute("1 +\n");
  ASSERT_TRUE(syntax) << syntax.getError();
  EXPECT_FALSE(syntax->success);
  ASSERT_FALSE(syntax->diagnostics.empty());
  EXPECT_THAT(syntax->diagnostics[0].message, HasSubstr("Zarn cell 1:1:"));
  EXPECT_EQ(impl.nextCellNumber, 2u);
  EXPECT_TRUE(impl.usable);

  Q::ErrorOr<ExecutionResult> unknown = made->execute("var y = nowhere\n");
  ASSERT_TRUE(unknown) << unknown.getError();
  EXPECT_FALSE(unknown->success);
  EXPECT_THAT(messages(*unknown), HasSubstr("Zarn cell 2:1:"));
  EXPECT_TRUE(impl.variables.empty());
  EXPECT_TRUE(impl.sessionSource.empty());

  // The failed cell declared nothing: its name is free again.
  Q::ErrorOr<ExecutionResult> again = made->execute("var y = 2\n");
  ASSERT_TRUE(again) << again.getError();
  EXPECT_TRUE(again->success) << messages(*again);

  Q::ErrorOr<ExecutionResult> redeclared = made->execute("var y = 3\n");
  ASSERT_TRUE(redeclared) << redeclared.getError();
  EXPECT_FALSE(redeclared->success);
  EXPECT_THAT(messages(*redeclared),
              HasSubstr("persistent variable 'y' is already declared; assign "
                        "to it without 'var'"));
  EXPECT_TRUE(impl.usable);
}

} // namespace
