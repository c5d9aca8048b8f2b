//===- ParamForUnrollingTest.cpp - The compile-time for protocol ----------===//
//
// `runParamForIterator` alone, with has-next and next given as plain
// callbacks over integer attributes: the values it collects, the errors of
// an iterator that misbehaves, the budget that ends one that never stops,
// and when the warning about many iterations comes.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParamForUnrolling.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

class ParamForUnrollingTest : public ::testing::Test {
protected:
  MLIRContext context;
  Builder builder{&context};
  Location loc = FileLineColLoc::get(&context, "loop.zarn", 3, 5);

  TypedAttr number(int64_t value) { return builder.getI64IntegerAttr(value); }
  TypedAttr flag(bool value) { return builder.getBoolAttr(value); }

  /// The error's text, or "" on success.
  static std::string message(ErrorTreeOrSuccess &result) {
    if (result)
      return "";
    return takeError(result).getMessage().str();
  }
};

TEST_F(ParamForUnrollingTest, CollectsEveryAcceptedValueAndTheFirstRefused) {
  SmallVector<TypedAttr> values;
  ErrorTreeOrSuccess result = runParamForIterator(
      loc, number(0), /*warnThreshold=*/0,
      [&](TypedAttr value) -> ErrorTreeOr<TypedAttr> {
        return flag(cast<IntegerAttr>(value).getInt() < 3);
      },
      [&](TypedAttr value) -> ErrorTreeOr<TypedAttr> {
        return number(cast<IntegerAttr>(value).getInt() + 1);
      },
      values);
  ASSERT_TRUE(result) << message(result);
  ASSERT_EQ(values.size(), 4u);
  for (int64_t i = 0; i < 4; ++i)
    EXPECT_EQ(values[i], number(i));
}

TEST_F(ParamForUnrollingTest, MisbehavingIteratorsAreErrorsAtTheLoop) {
  struct Case {
    const char *name;
    TypedAttr answer;
    TypedAttr following;
    const char *message;
  } cases[] = {
      {"no boolean", number(1), number(1),
       "'brox.param.for' has_next answered no boolean"},
      {"another type", flag(true), flag(false),
       "an iterator value of 'brox.param.for' changed its type"},
  };
  for (const Case &c : cases) {
    SmallVector<TypedAttr> values;
    ErrorTreeOrSuccess result = runParamForIterator(
        loc, number(0), 0,
        [&](TypedAttr) -> ErrorTreeOr<TypedAttr> { return c.answer; },
        [&](TypedAttr) -> ErrorTreeOr<TypedAttr> { return c.following; },
        values);
    EXPECT_EQ(message(result), c.message) << c.name;
  }
}

// An iterator that never ends stops at its 2^24th has-next call, with an
// error instead of unrolling until memory runs out.
TEST_F(ParamForUnrollingTest, AnEndlessIteratorStopsAtTheBudget) {
  uint64_t hasNextCalls = 0;
  SmallVector<TypedAttr> values;
  TypedAttr always = flag(true);
  ErrorTreeOrSuccess result = runParamForIterator(
      loc, number(7), 0,
      [&](TypedAttr) -> ErrorTreeOr<TypedAttr> {
        ++hasNextCalls;
        return always;
      },
      [&](TypedAttr value) -> ErrorTreeOr<TypedAttr> { return value; }, values);
  EXPECT_EQ(message(result), "comptime for exceeded 16777216 iterations");
  EXPECT_EQ(hasNextCalls, kParamForMaxHasNextCalls);
}

TEST_F(ParamForUnrollingTest, WarnsOnlyBeyondTheThreshold) {
  for (uint32_t threshold : {2u, 3u}) {
    std::string warnings;
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      warnings += diag.str();
      return success();
    });
    SmallVector<TypedAttr> values;
    ErrorTreeOrSuccess result = runParamForIterator(
        loc, number(0), threshold,
        [&](TypedAttr value) -> ErrorTreeOr<TypedAttr> {
          return flag(cast<IntegerAttr>(value).getInt() < 3);
        },
        [&](TypedAttr value) -> ErrorTreeOr<TypedAttr> {
          return number(cast<IntegerAttr>(value).getInt() + 1);
        },
        values);
    ASSERT_TRUE(result) << message(result);
    if (threshold == 2)
      EXPECT_NE(warnings.find("comptime for unrolling loop more than 2 times"),
                std::string::npos);
    else
      EXPECT_EQ(warnings, "");
  }
}

// The warning comes when the count crosses the threshold, before the loop
// has finished: a loop whose next call then fails has warned already, one
// that fails before the crossing has not.
TEST_F(ParamForUnrollingTest, WarnsWhenTheCountCrossesTheThreshold) {
  struct Case {
    const char *name;
    int64_t failingNext;
    bool warns;
  } cases[] = {
      {"fails after the crossing", 5, true},
      {"fails at the crossing", 2, true},
      {"fails before the crossing", 1, false},
  };
  for (const Case &c : cases) {
    std::string warnings;
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      warnings += diag.str();
      return success();
    });
    SmallVector<TypedAttr> values;
    ErrorTreeOrSuccess result = runParamForIterator(
        loc, number(0), /*warnThreshold=*/2,
        [&](TypedAttr) -> ErrorTreeOr<TypedAttr> { return flag(true); },
        [&](TypedAttr value) -> ErrorTreeOr<TypedAttr> {
          int64_t current = cast<IntegerAttr>(value).getInt();
          if (current == c.failingNext)
            return ErrorTree(loc, Error("next failed"));
          return number(current + 1);
        },
        values);
    EXPECT_EQ(message(result), "next failed") << c.name;
    EXPECT_EQ(warnings.find("comptime for unrolling loop more than 2 times") !=
                  std::string::npos,
              c.warns)
        << c.name;
  }
}

} // namespace
