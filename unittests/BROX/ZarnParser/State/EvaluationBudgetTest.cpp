//===- EvaluationBudgetTest.cpp - The size of compile-time values ---------===//
//
// Values are measured as written out: a part shared by two uses counts
// twice, but a type once however often it is named; the count stops past
// the limit, and a value nested far deeper than any stack allows is
// measured all the same.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/State/EvaluationBudget.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

using namespace Q::BROX::LIT;

namespace {

TEST(EvaluationBudgetTest, ASharedPartCountsAtEachUseATypeOnce) {
  mlir::MLIRContext context;
  mlir::Builder builder(&context);
  // The integer and its type.
  mlir::Attribute one = builder.getI64IntegerAttr(1);
  mlir::Attribute inner = builder.getArrayAttr({one});
  mlir::Attribute outer = builder.getArrayAttr({inner, inner});
  struct Row {
    mlir::Attribute value;
    uint64_t limit;
    uint64_t size;
  } rows[] = {
      {{}, 0, 0},    {one, 100, 2}, {inner, 100, 3}, {outer, 100, 6},
      {outer, 6, 6}, {outer, 5, 6}, {outer, 3, 4},
  };
  for (const Row &row : rows)
    EXPECT_EQ(measureComptimeValueSize(row.value, row.limit), row.size)
        << "limit " << row.limit;
}

/// A type naming its element type twice, nested 40 deep, as a list of lists
/// names it in several parameters: counted as written out it would be
/// 2^40; each type counts once.
TEST(EvaluationBudgetTest, ATypeNestedDeepCountsEachLevelOnce) {
  mlir::MLIRContext context;
  mlir::Builder builder(&context);
  mlir::Type type = builder.getI64Type();
  for (unsigned i = 0; i != 40; ++i)
    type = mlir::FunctionType::get(&context, {type, type}, {type});
  mlir::Attribute value = mlir::TypeAttr::get(type);
  EXPECT_EQ(measureComptimeValueSize(value, 1000), 42u);
}

TEST(EvaluationBudgetTest, AValueDeeperThanTheStackIsMeasured) {
  mlir::MLIRContext context;
  mlir::Builder builder(&context);
  mlir::Attribute value = builder.getUnitAttr();
  for (unsigned i = 0; i != 100000; ++i)
    value = builder.getArrayAttr({value});
  EXPECT_EQ(measureComptimeValueSize(value, 200000), 100001u);
  EXPECT_EQ(measureComptimeValueSize(value, kMaxComptimeValueSize),
            kMaxComptimeValueSize + 1);
}

} // namespace
