//===- POPToLLVMLegalityTest.cpp ------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/POP/IR/POPOps.h"

#include "TargetFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Transforms/DialectConversion.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

class POPToLLVMLegalityTest : public Q::Testing::TargetFixture {};

/// Claims the maxima and the casts for the module-level lowering.
class ClaimingLowering : public TargetLowering {
public:
  bool isBaseTarget() const override { return true; }
  bool isLoweredInGlobalPOPPass(mlir::Operation *op) const override {
    return mlir::isa<POP::MaxOp, POP::CastOp>(op);
  }
};

constexpr const char *kModule = R"mlir(
module {
brox.func @f(%a: !brox.scalar<si32>, %b: !brox.scalar<si32>) -> !brox.scalar<si64> {
  %0 = pop.max %a, %b : !brox.scalar<si32>
  %1 = pop.min %a, %b : !brox.scalar<si32>
  %2 = pop.cast %1 : !brox.scalar<si32> to !brox.scalar<si64>
  brox.return %2 : !brox.scalar<si64>
}
}
)mlir";

// Each of the six operations a target may claim is legal in exactly one of
// the two pop lowerings; without a target lowering the function-level one
// lowers all of them.
TEST_F(POPToLLVMLegalityTest, EachOperationBelongsToOnePass) {
  mlir::OwningOpRef<mlir::ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  llvm::SmallVector<mlir::Operation *> ops;
  module->walk([&](mlir::Operation *op) {
    if (mlir::isa<POP::MaxOp, POP::MinOp, POP::CastOp>(op))
      ops.push_back(op);
  });
  ASSERT_EQ(ops.size(), 3u);

  ClaimingLowering claiming;
  struct Case {
    const TargetLowering *lowering;
    bool globalPass;
    bool legal[3];
  } cases[] = {
      {nullptr, false, {false, false, false}},
      {nullptr, true, {true, true, true}},
      {&claiming, false, {true, false, true}},
      {&claiming, true, {false, true, false}},
  };
  for (const Case &c : cases) {
    mlir::ConversionTarget target(context);
    addTargetClaimedPOPLegality(target, c.lowering, c.globalPass);
    for (auto [op, legal] : llvm::zip_equal(ops, c.legal))
      EXPECT_EQ(target.isLegal(op).has_value(), legal)
          << op->getName().getStringRef().str() << " global " << c.globalPass
          << " lowering " << (c.lowering != nullptr);
  }
}

} // namespace
