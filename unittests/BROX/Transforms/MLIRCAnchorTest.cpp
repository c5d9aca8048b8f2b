//===- MLIRCAnchorTest.cpp - The link anchor of the MLIR C API ------------===//

#include "BROX/Transforms/MLIRCAnchor.h"

#include "mlir-c/IR.h"

#include "gtest/gtest.h"

using namespace Q::BROX;

namespace {

TEST(MLIRCAnchorTest, PrintsNothingAndKeepsTheAPIUsable) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  forceLinkMLIRC();
  forceLinkMLIRC();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The kept functions are the real ones.
  MlirContext context = mlirContextCreate();
  EXPECT_FALSE(mlirContextIsNull(context));
  EXPECT_TRUE(mlirContextEqual(context, context));
  mlirContextDestroy(context);
}

} // namespace
