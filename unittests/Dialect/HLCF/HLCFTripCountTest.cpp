//===- HLCFTripCountTest.cpp - Counted-loop arithmetic
//---------------------===//

#include "Dialect/HLCF/IR/HLCFTripCount.h"

#include "gtest/gtest.h"

#include <limits>
#include <optional>

using namespace Q::HLCF;
using Pred = ForLoopBoundCmpPredicate;
using Update = ForLoopIndVarCompute;

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct TripCase {
  int64_t lower, upper, step;
  Pred predicate;
  Update update;
  std::optional<int64_t> expected;
};

const char *name(Pred predicate) {
  switch (predicate) {
  case Pred::sgt:
    return "sgt";
  case Pred::slt:
    return "slt";
  case Pred::sge:
    return "sge";
  case Pred::sle:
    return "sle";
  }
  return "?";
}

std::string describe(const TripCase &c) {
  return std::to_string(c.lower) + " to " + std::to_string(c.upper) + " step " +
         std::to_string(c.step) + " " + name(c.predicate) +
         (c.update == Update::add ? " add" : " sub");
}

TEST(HLCFTripCountTest, CountsTable) {
  const TripCase cases[] = {
      // Upward loops.
      {0, 10, 3, Pred::slt, Update::add, 4},
      {0, 10, 3, Pred::sle, Update::add, 4},
      {0, 9, 3, Pred::slt, Update::add, 3},
      {0, 9, 3, Pred::sle, Update::add, 4},
      {5, 5, 1, Pred::slt, Update::add, 0},
      {5, 5, 1, Pred::sle, Update::add, 1},
      {10, 0, 1, Pred::slt, Update::add, 0},
      {0, 10, -1, Pred::slt, Update::sub, 10},
      {0, 10, -1, Pred::sle, Update::sub, 11},
      // Downward loops.
      {10, 0, -2, Pred::sgt, Update::add, 5},
      {10, 0, 1, Pred::sgt, Update::sub, 10},
      {10, 0, 1, Pred::sge, Update::sub, 11},
      {0, 10, 1, Pred::sgt, Update::sub, 0},
      {5, 5, 1, Pred::sgt, Update::sub, 0},
      {5, 5, 1, Pred::sge, Update::sub, 1},
      // A step that moves away from the bound while the condition holds:
      // the loop never ends.
      {0, 10, -1, Pred::slt, Update::add, std::nullopt},
      {0, 10, 1, Pred::slt, Update::sub, std::nullopt},
      {10, 0, 1, Pred::sgt, Update::add, std::nullopt},
      {5, 5, 1, Pred::sge, Update::add, std::nullopt},
      {5, 5, 1, Pred::sle, Update::sub, std::nullopt},
      // Step 0, entered or not.
      {0, 10, 0, Pred::slt, Update::add, std::nullopt},
      {10, 0, 0, Pred::slt, Update::add, std::nullopt},
      {5, 5, 0, Pred::sle, Update::sub, std::nullopt},
      // The limits of int64: counts beyond the range.
      {kMin, kMax, 1, Pred::slt, Update::add, std::nullopt},
      {kMax, kMin, 1, Pred::sgt, Update::sub, std::nullopt},
      {0, kMax, 1, Pred::sle, Update::add, std::nullopt},
      {-1, kMin, -1, Pred::sge, Update::add, std::nullopt},
      // The largest count, upward and downward.
      {0, kMax, 1, Pred::slt, Update::add, kMax},
      {-1, kMin + 1, -1, Pred::sge, Update::add, kMax},
      {-1, kMin, 1, Pred::sgt, Update::sub, kMax},
      // The induction value would wrap before the condition fails.
      {1, kMax, 1, Pred::sle, Update::add, std::nullopt},
      {0, kMax, 2, Pred::slt, Update::add, std::nullopt},
      {kMin, kMax, kMax, Pred::slt, Update::add, std::nullopt},
      {kMin + 1, kMin, 2, Pred::sge, Update::sub, std::nullopt},
      // Ends exactly on the last value of the range.
      {0, kMax - 1, 2, Pred::slt, Update::add, (kMax - 1) / 2},
      {kMax - 1, kMax, 1, Pred::sle, Update::add, std::nullopt},
      // Steps whose magnitude does not fit int64 when negated.
      {kMin, 0, kMin, Pred::slt, Update::sub, 1},
      {kMax, -1, kMin, Pred::sgt, Update::add, 1},
      {kMin, -1, kMin, Pred::sle, Update::sub, 1},
      {kMin, kMax, kMin, Pred::slt, Update::sub, std::nullopt},
      {kMax, kMin, kMin, Pred::sge, Update::add, std::nullopt},
  };
  for (const TripCase &c : cases)
    EXPECT_EQ(computeTripCount(c.lower, c.upper, c.step, c.predicate, c.update),
              c.expected)
        << describe(c);
}

/// Runs the loop as the lowering builds it, in 64-bit values: test, body,
/// next value. None when the value would wrap or the loop outlives `limit`.
std::optional<int64_t> simulate(int64_t lower, int64_t upper, int64_t step,
                                Pred predicate, Update update, int limit) {
  int64_t value = lower;
  for (int64_t count = 0; count <= limit; ++count) {
    if (!isLoopConditionMet(value, upper, predicate))
      return count;
    int64_t next;
    bool wrapped = update == Update::add
                       ? __builtin_add_overflow(value, step, &next)
                       : __builtin_sub_overflow(value, step, &next);
    if (wrapped)
      return std::nullopt;
    value = next;
  }
  return std::nullopt;
}

// Every small loop, counted and run: the two must agree except that a loop
// with step 0 has no count even when it never runs.
TEST(HLCFTripCountTest, AgreesWithRunningTheLoop) {
  for (Pred predicate : {Pred::sgt, Pred::slt, Pred::sge, Pred::sle})
    for (Update update : {Update::add, Update::sub})
      for (int64_t lower = -7; lower <= 7; ++lower)
        for (int64_t upper = -7; upper <= 7; ++upper)
          for (int64_t step = -4; step <= 4; ++step) {
            TripCase c{lower, upper, step, predicate, update, std::nullopt};
            std::optional<int64_t> expected =
                step == 0
                    ? std::nullopt
                    : simulate(lower, upper, step, predicate, update, 100);
            EXPECT_EQ(computeTripCount(lower, upper, step, predicate, update),
                      expected)
                << describe(c);
          }
}

// The same agreement next to both ends of the 64-bit range, where a value
// past the bound wraps.
TEST(HLCFTripCountTest, AgreesWithRunningTheLoopAtTheLimits) {
  for (Pred predicate : {Pred::sgt, Pred::slt, Pred::sge, Pred::sle})
    for (Update update : {Update::add, Update::sub})
      for (int64_t base : {kMin, kMax - 6})
        for (int64_t lowerOffset = 0; lowerOffset <= 6; ++lowerOffset)
          for (int64_t upperOffset = 0; upperOffset <= 6; ++upperOffset)
            for (int64_t step : {-3, -2, -1, 1, 2, 3}) {
              int64_t lower = base + lowerOffset, upper = base + upperOffset;
              TripCase c{lower, upper, step, predicate, update, std::nullopt};
              EXPECT_EQ(computeTripCount(lower, upper, step, predicate, update),
                        simulate(lower, upper, step, predicate, update, 100))
                  << describe(c);
            }
}

TEST(HLCFTripCountTest, ConditionFollowsThePredicate) {
  struct Case {
    int64_t value, bound;
    Pred predicate;
    bool expected;
  } cases[] = {
      {4, 10, Pred::slt, true},      {10, 10, Pred::slt, false},
      {10, 10, Pred::sle, true},     {11, 10, Pred::sle, false},
      {3, 0, Pred::sgt, true},       {0, 0, Pred::sgt, false},
      {0, 0, Pred::sge, true},       {-1, 0, Pred::sge, false},
      {kMin, kMax, Pred::slt, true}, {kMax, kMin, Pred::sgt, true},
      {kMin, kMin, Pred::sle, true}, {kMax, kMax, Pred::slt, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isLoopConditionMet(c.value, c.bound, c.predicate), c.expected)
        << c.value << " " << name(c.predicate) << " " << c.bound;
}

} // namespace
