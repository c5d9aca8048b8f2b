//===- EvaluationBudgetTest.cpp - The size of compile-time values ---------===//
//
// Values are measured as written out: a part shared by two uses counts
// twice, the count stops past the limit, and a value nested far deeper than
// any stack allows is measured all the same.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/State/EvaluationBudget.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

using namespace Q::BROX::LIT;

namespace {

TEST(EvaluationBudgetTest, ASharedPartCountsAtEachUse) {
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
      {{}, 0, 0},    {one, 100, 2}, {inner, 100, 3}, {outer, 100, 7},
      {outer, 7, 7}, {outer, 6, 7}, {outer, 3, 4},
  };
  for (const Row &row : rows)
    EXPECT_EQ(measureComptimeValueSize(row.value, row.limit), row.size)
        << "limit " << row.limit;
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
