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

#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <cstring>
#include <string>
#include <vector>

using namespace kelvo;
using namespace kelvo::Testing;
using ::testing::HasSubstr;
using ::testing::Not;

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

TEST_F(ExecuteCellTest, ARunAsksTheGPUCompilerWithTheSessionsSource) {
  std::unique_ptr<InteractiveSession> made = session();
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();

  // A standalone compiler that keeps the file it was given and fails.
  Q::Testing::ScopedTempDir dir("gpu-compiler");
  std::string kept = dir.path().str() + "/kept.zarn";
  std::string script = dir.path().str() + "/zarn";
  {
    std::error_code error;
    llvm::raw_fd_ostream out(script, error);
    ASSERT_FALSE(error);
    out << "#!/bin/sh\n"
           "a=; b=; c=\n"
           "for x in \"$@\"; do a=$b; b=$c; c=$x; done\n"
           "cp \"$a\" '"
        << kept << "'\n"
        << "exit 1\n";
  }
  ASSERT_FALSE(llvm::sys::fs::setPermissions(script, llvm::sys::fs::all_all));
  impl.gpuCompiler = std::make_unique<OfficialGPUCompiler>(
      script, "", std::vector<std::string>(), "sm_90",
      dir.path().str() + "/cache");
  impl.sessionSource = "def kernel():\n    pass\n";

  Q::ErrorOr<ExecutionResult> result =
      impl.run(cellDeclaring({}), &askForKernel, {});
  ASSERT_TRUE(result) << result.getError();
  EXPECT_TRUE(result->success);
  EXPECT_EQ(gpuResult, 1);
  EXPECT_FALSE(gpuError.empty());

  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> source =
      llvm::MemoryBuffer::getFile(kept);
  ASSERT_TRUE(source) << "the compiler was not run";
  EXPECT_TRUE((*source)->getBuffer().starts_with(impl.sessionSource));
  EXPECT_THAT((*source)->getBuffer().str(), HasSubstr("kernel"));

  // Outside a run the hook has no compiler to ask.
  askForKernel(nullptr);
  EXPECT_EQ(gpuResult, 1);
  EXPECT_EQ(gpuError, "GPU compilation is unavailable outside cell execution");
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

TEST_F(ExecuteCellTest, CellsKeepTheirVariablesAndDisplayValues) {
  Captured captured;
  std::unique_ptr<InteractiveSession> made = session(capturing(captured));
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();

  Q::ErrorOr<ExecutionResult> declared = made->execute("var x = 41\n");
  ASSERT_TRUE(declared) << declared.getError();
  ASSERT_TRUE(declared->success) << messages(*declared);
  ASSERT_EQ(impl.variables.size(), 1u);
  EXPECT_EQ(impl.variables[0].name, "x");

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

  Q::ErrorOr<ExecutionResult> redeclared = made->execute("var x = 3\n");
  ASSERT_TRUE(redeclared) << redeclared.getError();
  EXPECT_FALSE(redeclared->success);
  EXPECT_THAT(messages(*redeclared),
              HasSubstr("persistent variable 'x' is already declared; assign "
                        "to it without 'var'"));
}

TEST_F(ExecuteCellTest, RejectedCellsLeaveNothingAndCommittedOnesLink) {
  std::unique_ptr<InteractiveSession> made = session();
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();

  // Rejected by the parser: the number is used up, nothing else changes.
  struct Case {
    const char *cell;
    const char *diagnostic;
  } rejected[] = {
      {"1 + )\n", "Zarn cell 1:1:5: error: unexpected token in expression"},
      {"var y = 1\nvar z = nowhere\n",
       "Zarn cell 2:2:9: error: use of unknown declaration 'nowhere'"},
  };
  for (const Case &c : rejected) {
    Q::ErrorOr<ExecutionResult> result = made->execute(c.cell);
    ASSERT_TRUE(result) << result.getError();
    EXPECT_FALSE(result->success) << c.cell;
    EXPECT_FALSE(result->runtimeError) << c.cell;
    EXPECT_THAT(messages(*result), HasSubstr(c.diagnostic));
  }
  EXPECT_EQ(impl.nextCellNumber, 3u);
  EXPECT_FALSE(impl.runtimeSymbolsDefined);

  // Parsed, refused by the pipeline: one more error, the compiler's text.
  Q::ErrorOr<ExecutionResult> uncompiled =
      made->execute("def f() -> Int:\n    var a: Int\n    return a\n");
  ASSERT_TRUE(uncompiled) << uncompiled.getError();
  EXPECT_FALSE(uncompiled->success);
  ASSERT_FALSE(uncompiled->diagnostics.empty());
  const Diagnostic &compiler = uncompiled->diagnostics.back();
  EXPECT_EQ(compiler.severity, 2);
  // In the cell's coordinates, without the warnings about the wrapper's
  // generated 'except' block.
  EXPECT_THAT(compiler.message,
              HasSubstr("Zarn cell 3:3:12: error: use of uninitialized value "
                        "'a'\n    return a\n"));
  EXPECT_THAT(compiler.message, Not(HasSubstr("warning:")));
  EXPECT_THAT(compiler.message, Not(HasSubstr("wrapper")));
  EXPECT_TRUE(impl.sessionSource.empty());
  EXPECT_TRUE(impl.usable);

  // The failed cell left no `f`; a committed cell's function is called by a
  // later cell through the session library.
  Q::ErrorOr<ExecutionResult> defined = made->execute("def f():\n    pass\n");
  ASSERT_TRUE(defined) << defined.getError();
  EXPECT_TRUE(defined->success) << messages(*defined);
  EXPECT_TRUE(impl.runtimeSymbolsDefined);
  EXPECT_THAT(impl.sessionSource, HasSubstr("def f():\n    pass\n"));
  Q::ErrorOr<ExecutionResult> called = made->execute("f()\n");
  ASSERT_TRUE(called) << called.getError();
  EXPECT_TRUE(called->success) << messages(*called);
  EXPECT_EQ(impl.nextCellNumber, 6u);

  Q::ErrorOr<ExecutionResult> unknown = made->execute("g()\n");
  ASSERT_TRUE(unknown) << unknown.getError();
  EXPECT_FALSE(unknown->success);
  EXPECT_THAT(messages(*unknown),
              HasSubstr("Zarn cell 6:1:1: error: use of unknown declaration "
                        "'g'"));
}

TEST_F(ExecuteCellTest, ACrashingCellIsCommittedAndEndsTheSession) {
  std::unique_ptr<InteractiveSession> made = session();
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();
  Q::ErrorOr<ExecutionResult> crashed = made->execute(
      "def boom():\n"
      "    _ = __mlir_op.`pop.external_call`[func=__mlir_attr.`\"abort\" : "
      "!brox.string`, _type=__mlir_type.i64]()\n"
      "boom()\n");
  ASSERT_FALSE(crashed);
  EXPECT_STREQ(crashed.getError(),
               "Zarn cell execution crashed; restart the interactive session");
  EXPECT_FALSE(impl.usable);
  EXPECT_THAT(impl.sessionSource, HasSubstr("def boom():"));

  Q::ErrorOr<ExecutionResult> next = made->execute("pass\n");
  ASSERT_FALSE(next);
  EXPECT_STREQ(next.getError(), "interactive session is unusable after a "
                                "native JIT failure; restart it");
  EXPECT_EQ(impl.nextCellNumber, 2u);
}

} // namespace
