//===- SROALeafReplacerTest.cpp -------------------------------------------===//

#include "BROX/Transforms/SROALeafReplacer.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinTypes.h"

#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::DebugInfo;

namespace {

// The three types are parsed by member initializers, which run after the base fixture is built, so
// its MLIR context already exists when the first one is parsed. Each test gets its own fixture and
// therefore its own types.
class SROALeafReplacerTest : public Q::Testing::DialectTestFixture {
protected:
  Type s = parseType("!brox.struct<(i32, i64)>");
  Type array = parseType("!pop.array<4, i16>");
  Type pointerToS = parseType("!brox.pointer<!brox.struct<(i32, i64)>>");

  // Maps success to the empty string, so a table can compare the outcome of a conversion with one
  // expected text.
  static std::string errorOf(ErrorOr<DIExprAttr> result) {
    return result ? "" : result.getError();
  }
};

TEST_F(SROALeafReplacerTest, DirectLeavesBecomeOneFieldOfTheAggregate) {
  DIExprParameterizedLeafReplacer<unsigned> direct(
      &SROALeafReplacer::directLeafConversion);
  // The aggregate as a field of an outer tuple: only the leaf changes.
  Type outer = TupleType::get(&context, {s});
  DIExprAttr expr =
      DIAggregatesIntoExprAttr::get(DIIRValueExprAttr::get(s), 0, outer);
  // Index 1 selects the i64 of `s`: the leaf becomes an i64 value placed at position 1 of `s`, and
  // the surrounding insertion at position 0 of the tuple is carried over as it was.
  ErrorOr<DIExprAttr> field1 = direct.apply(expr, 1);
  ASSERT_TRUE(bool(field1)) << field1.getError();
  EXPECT_EQ(*field1, DIAggregatesIntoExprAttr::get(
                         DIAggregatesIntoExprAttr::get(
                             DIIRValueExprAttr::get(parseType("i64")), 1, s),
                         0, outer));
  // Index 3 is the last element of an array of four, so this also covers the upper end of the
  // range.
  ErrorOr<DIExprAttr> element = direct.apply(DIIRValueExprAttr::get(array), 3);
  ASSERT_TRUE(bool(element)) << element.getError();
  EXPECT_EQ(*element, DIAggregatesIntoExprAttr::get(
                          DIIRValueExprAttr::get(parseType("i16")), 3, array));
}

TEST_F(SROALeafReplacerTest, IndirectLeavesPointIntoOneField) {
  DIExprParameterizedLeafReplacer<unsigned> indirect(
      &SROALeafReplacer::indirectLeafConversion);
  DIExprAttr slot = DIIRValueExprAttr::get(pointerToS);
  ErrorOr<DIExprAttr> result = indirect.apply(slot, 0);
  ASSERT_TRUE(bool(result)) << result.getError();
  Type i32 = parseType("i32");
  Type elementPointer = parseType("!brox.pointer<i32>");
  // Read from the inside out: a pointer to i32 is dereferenced, the i32 is placed in field 0 of
  // `s`, and a reference to that aggregate is taken, typed as a pointer to the whole struct.
  EXPECT_EQ(
      *result,
      DIRefOfExprAttr::get(
          DIAggregatesIntoExprAttr::get(
              DIDerefExprAttr::get(DIIRValueExprAttr::get(elementPointer), i32),
              0, s),
          pointerToS));
  EXPECT_EQ(result->getType(), pointerToS);
}

TEST_F(SROALeafReplacerTest, LeavesThatCannotSplitAreErrors) {
  DIExprParameterizedLeafReplacer<unsigned> direct(
      &SROALeafReplacer::directLeafConversion);
  DIExprParameterizedLeafReplacer<unsigned> indirect(
      &SROALeafReplacer::indirectLeafConversion);
  struct Case {
    DIExprParameterizedLeafReplacer<unsigned> *replacer;
    const char *type;
    unsigned index;
    const char *error;
  } cases[] = {
      {&indirect, "!brox.struct<(i32, i64)>", 0,
       "expected ir type to be a pointer type"},
      {&indirect, "!brox.pointer<i32>", 0,
       "expected ir type to be a struct or array type"},
      {&direct, "i32", 0, "expected ir type to be a struct or array type"},
      {&direct, "!brox.struct<#brox.unknown : !brox.param_list<!brox.type>>", 0,
       "expected struct type to have resolved element types"},
      {&direct, "!brox.struct<(i32, i64)>", 2,
       "element index 2 is out of range of a struct of 2 element(s)"},
  };
  // The last three rows fail on the same `direct` object that the follow-up call uses, so a
  // failure that left state behind in the replacer would show there.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Type type = parseType(c.type);
    ASSERT_TRUE(type);
    EXPECT_EQ(errorOf(c.replacer->apply(DIIRValueExprAttr::get(type), c.index)),
              c.error);
    // The next application starts from a clean slate.
    EXPECT_EQ(errorOf(direct.apply(DIIRValueExprAttr::get(s), 1)), "");
  }
}

} // namespace
