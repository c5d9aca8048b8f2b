//===- FreeableCodeTest.cpp - Code the JIT may free, and code it shares ---===//
//
// Objects compiled as the session compiles its cells, linked into one
// library under trackers of their own: which the engine lets go, which it
// keeps, and that what their code handed out stays good once the code that
// may go went.
//
//===----------------------------------------------------------------------===//

#include "BROX/ExecutionEngine/StaticArchiveLayer.h"

#include "JITTestSupport.h"

#include "gtest/gtest.h"

#include <cstring>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::JITTesting;

namespace {

constexpr llvm::StringLiteral kLibrary = "cells";

class FreeableCodeTest : public JITTest {
protected:
  void SetUp() override {
    JITTest::SetUp();
    if (HasFatalFailure())
      return;
    jit = engine();
    ASSERT_TRUE(jit);
  }

  /// Adds the fixture `name` to the library, under a tracker of its own
  /// unless `kept`, and links it by looking `symbol` up.
  template <typename T>
  T *link(llvm::StringRef name, llvm::StringRef symbol, bool kept = false) {
    tracker = nullptr;
    if (!kept) {
      ErrorOr<llvm::orc::ResourceTrackerSP> made =
          jit->createResourceTracker(kLibrary);
      EXPECT_TRUE(made) << made.getError();
      if (!made)
        return nullptr;
      tracker = made.takeValue();
    }
    ErrorOrSuccess added =
        jit->add<StaticArchiveLayer>(kLibrary, fixture(name), tracker);
    EXPECT_TRUE(added) << added.getError();
    if (!added)
      return nullptr;
    ErrorOr<CompiledFunc> found = jit->lookup(kLibrary, symbol);
    EXPECT_TRUE(found) << found.getError();
    return found ? found->toPtr<T>() : nullptr;
  }

  /// Frees what the last tracker holds.
  void free() {
    ASSERT_TRUE(tracker);
    if (llvm::Error error = tracker->remove())
      FAIL() << llvm::toString(std::move(error));
    tracker = nullptr;
  }

  std::unique_ptr<ExecutionEngine> jit;
  llvm::orc::ResourceTrackerSP tracker;
};

/// A helper that a kept object already holds is not linked again: the
/// second object holds its own function alone, may go, and its helper's
/// result is the kept helper's, which stays good after it went.
TEST_F(FreeableCodeTest, AFunctionAKeptObjectHoldsIsShared) {
  using Greeting = const char *(long);
  Greeting *first = link<Greeting>("shares-first.o", "first", /*kept=*/true);
  ASSERT_TRUE(first);
  EXPECT_EQ(jit->getSharedFunctionCount(), 0u);
  Greeting *second = link<Greeting>("shares-second.o", "second");
  ASSERT_TRUE(second);
  EXPECT_EQ(jit->getSharedFunctionCount(), 1u);
  EXPECT_TRUE(jit->keepUnlessFreeable(tracker));
  const char *text = second(1);
  EXPECT_EQ(text, first(1));
  ASSERT_NO_FATAL_FAILURE(free());
  EXPECT_STREQ(text, "a greeting the helper returns");
  EXPECT_STREQ(first(0), "none");
}

/// A constant the function reads goes where it outlives the code: the
/// address the function returned still reads the constant once the code's
/// memory went and holds another object's code.
TEST_F(FreeableCodeTest, AConstantOutlivesTheCode) {
  using Keeps = const char *();
  ASSERT_TRUE(link<const char *(long)>("shares-first.o", "first", true));
  Keeps *keeps = link<Keeps>("keeps-constant.o", "keeps");
  ASSERT_TRUE(keeps);
  EXPECT_TRUE(jit->keepUnlessFreeable(tracker));
  const char *text = keeps();
  ASSERT_NO_FATAL_FAILURE(free());
  ASSERT_TRUE(link<const char *(long)>("shares-second.o", "second"));
  EXPECT_STREQ(text, "a constant whose address outlives the code");
}

/// An object that holds a local function no kept one holds, or a variable,
/// stays, and goes to the library's default tracker: removing its own
/// tracker frees nothing, and its code still runs. A later object with the
/// same local function shares it, so the address its function hands out is
/// the kept one's and outlives it.
TEST_F(FreeableCodeTest, CodeAValueMayReachStays) {
  using Pick = long (*())(long);
  ASSERT_TRUE(link<const char *(long)>("shares-first.o", "first", true));
  Pick *first = link<Pick>("picks-first.o", "pick_first");
  ASSERT_TRUE(first);
  EXPECT_FALSE(jit->keepUnlessFreeable(tracker));
  ASSERT_NO_FATAL_FAILURE(free());
  EXPECT_EQ(first()(21), 42);

  Pick *second = link<Pick>("picks-second.o", "pick_second");
  ASSERT_TRUE(second);
  EXPECT_TRUE(jit->keepUnlessFreeable(tracker));
  long (*twice)(long) = second();
  EXPECT_EQ(twice, first());
  ASSERT_NO_FATAL_FAILURE(free());
  EXPECT_EQ(twice(4), 8);

  using Bump = long();
  Bump *bump = link<Bump>("bumps.o", "bump");
  ASSERT_TRUE(bump);
  EXPECT_FALSE(jit->keepUnlessFreeable(tracker));
  ASSERT_NO_FATAL_FAILURE(free());
  EXPECT_EQ(bump(), 1);
  EXPECT_EQ(bump(), 2);
}

} // namespace
