//===- LITMagicMethodsTest.cpp --------------------------------------------===//
//
// The special-method table and the lookup of a kind by a declared name.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITMagicMethods.h"

#include "gtest/gtest.h"

#include <cstring>

using namespace Q::BROX::LIT;
using Info = SpecialFunctionInfo;
using K = SpecialFunctionKind;

namespace {

// Checks the special-function table in both directions: lookupKind from a name to a kind, and get
// from a kind to its row. Kinds are compared as plain numbers, so the tests fix the numeric value
// of the enumerators along with the order of the rows. A kind inserted in the middle shifts the
// expected numbers after it. Kind 0 is the answer for a name that is not found, and its row has a
// null name.
TEST(LITMagicMethodsTest, LooksUpKindsByName) {
  struct Case {
    const char *name;
    unsigned kind;
  };
  // Two spellings lead to kind 5, but matching is exact: a change of case or one extra letter
  // gives 0. "__init__" gives 2, while the same name with an argument list attached gives 0.
  const Case cases[] = {
      {"__del__", 5},
      {"__deinit__", 5},
      {"__DEL__", 0},
      {"__dell__", 0},
      {"____", 0},
      {"__init__", 2},
      {"__init", 0},
      {"init__", 0},
      {"__init__(*, copy)", 0},
      {"__init__(*, deinit move)", 0},
      {"__new__", 1},
      {"__bool__", 6},
      {"__mlir_i1__", 7},
      {"__getitem__", 9},
      {"__contains__", 22},
      {"__pow__", 30},
      {"__xor__", 35},
      {"__radd__", 36},
      {"__rxor__", 48},
      {"__iadd__", 49},
      {"__iand__", 59},
      {"__ixor__", 60},
      {"__ior__", 61},
      {"__unknown__", 0},
      {"plain", 0},
      {"", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(static_cast<unsigned>(Info::lookupKind(c.name)), c.kind)
        << c.name;
}

TEST(LITMagicMethodsTest, EveryRowHoldsItsKindAndItsNameFindsIt) {
  for (unsigned i = 0; i < kNumSpecialFunctionKinds; ++i) {
    const Info &info = Info::get(static_cast<K>(i));
    EXPECT_EQ(static_cast<unsigned>(info.kind), i);
    // Row 0 has no name to look up, so the loop moves on before the null pointer could reach
    // lookupKind.
    if (i == 0) {
      EXPECT_EQ(info.name, nullptr);
      continue;
    }
    // Fatal, because the lookup below would otherwise build a string from a null pointer.
    ASSERT_NE(info.name, nullptr);
    // Only the display spellings of the copy and move constructors escape
    // the lookup.
    unsigned expected = (i == 3 || i == 4) ? 0 : i;
    EXPECT_EQ(static_cast<unsigned>(Info::lookupKind(info.name)), expected)
        << info.name;
  }
}

TEST(LITMagicMethodsTest, RowsCarryTheirCountsAndFlags) {
  struct Case {
    unsigned kind;
    const char *name;
    uint32_t minArgs;
    int32_t maxArgs;
    uint32_t flags;
  };
  // The flags are compared as a whole word, so an extra bit fails just like a missing one. Rows 30
  // and 56 accept two or three arguments, while row 43, the reversed form, accepts exactly two.
  const Case cases[] = {
      {0, nullptr, 0, -1, 0x00},
      {1, "__new__", 0, -1, 0x11},
      {2, "__init__", 0, -1, 0x31},
      {3, "__init__(*, copy)", 1, 1, 0x71},
      {4, "__init__(*, deinit move)", 1, 1, 0x71},
      {5, "__deinit__", 1, 1, 0x4a},
      {8, "__await__", 1, 1, 0x00},
      {10, "__setitem__", 0, -1, 0x00},
      {13, "__invert__", 1, 1, 0x02},
      {30, "__pow__", 2, 3, 0x02},
      {33, "__and__", 2, 2, 0x02},
      {34, "__or__", 2, 2, 0x02},
      {43, "__rpow__", 2, 2, 0x06},
      {47, "__ror__", 2, 2, 0x06},
      {56, "__ipow__", 2, 3, 0x08},
      {61, "__ior__", 2, 2, 0x08},
  };
  for (const Case &c : cases) {
    const Info &info = Info::get(static_cast<K>(c.kind));
    // The null name of row 0 is already covered by the test above.
    if (c.name)
      EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(info.minArgs, c.minArgs) << c.kind;
    EXPECT_EQ(info.maxArgs, c.maxArgs) << c.kind;
    EXPECT_EQ(info.flags, c.flags) << c.kind;
  }
  // These read single flags through named enumerators, which ties the names to the numbers in the
  // table above.
  EXPECT_TRUE(Info::get(K::kDeinit).hasFlag(Info::cannotRaise));
  EXPECT_FALSE(Info::get(K::kIAdd).hasFlag(Info::mustBeMethod));
  EXPECT_TRUE(Info::get(K::kRSub).hasFlag(Info::isReversed));
}

TEST(LITMagicMethodsTest, CanonicalSpellingReplacesOnlyTheOldDestructor) {
  EXPECT_EQ(Info::getCanonicalSpelling("__del__"), "__deinit__");
  // The trailing space shows that the whole string must match; other text comes back unchanged.
  EXPECT_EQ(Info::getCanonicalSpelling("__del__ "), "__del__ ");
  EXPECT_EQ(Info::getCanonicalSpelling("__init__"), "__init__");
}

#ifndef NDEBUG
// The check is an assert, which NDEBUG removes, so the test is compiled with assertions enabled.
// Kind 62 is the first value past the last row, 61.
TEST(LITMagicMethodsTest, AKindOutsideTheTableIsAnInternalError) {
  EXPECT_DEATH(Info::get(static_cast<K>(62)), "unsigned\\(kind\\) < sizeof");
}
#endif

} // namespace
