//===- LegalizePOPOperationsTest.cpp --------------------------------------===//

#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/POP/IR/POPOps.h"

#include "TargetFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/PassManager.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

class LegalizePOPOperationsTest : public Q::Testing::TargetFixture {};

/// Converts f16 to bf16 directly, but only on AArch64.
class AArch64HalfLowering : public TargetLowering {
public:
  bool isBaseTarget() const override { return true; }
  void populateLegalConversions(
      TargetInfoAttr target,
      llvm::function_ref<void(BROXDType, BROXDType)> add) const override {
    if (target.getTriple().isAArch64())
      add(DType::F16, DType::BF16);
  }
};

std::string castModule(llvm::StringRef triple) {
  return (R"mlir(
module attributes {Q.target_info = #Q.target<triple = ")mlir" +
          triple +
          R"mlir(", arch = "", data_layout = "e-m:e-i64:64-n32:64-S128">} {
brox.func @f(%a: !brox.simd<4, f16>) -> !brox.simd<4, bf16> {
  %0 = pop.cast %a : !brox.simd<4, f16> to !brox.simd<4, bf16>
  brox.return %0 : !brox.simd<4, bf16>
}
}
)mlir")
      .str();
}

unsigned countCasts(mlir::ModuleOp module) {
  unsigned casts = 0;
  module.walk([&](POP::CastOp) { ++casts; });
  return casts;
}

// One pass instance runs on an AArch64 module, whose lowering converts f16
// to bf16 directly, then on an x86-64 module: the second run must not keep
// the first target's conversions.
TEST_F(LegalizePOPOperationsTest, EachRunBuildsItsOwnTable) {
  AArch64HalfLowering lowering;
  mlir::PassManager pm(&context);
  pm.addPass(createLegalizePOPOperations(&lowering));

  mlir::OwningOpRef<mlir::ModuleOp> aarch64 =
      parseModule(castModule("aarch64-unknown-linux-gnu"));
  ASSERT_TRUE(aarch64);
  ASSERT_TRUE(mlir::succeeded(pm.run(*aarch64)));
  EXPECT_EQ(countCasts(*aarch64), 1u);

  mlir::OwningOpRef<mlir::ModuleOp> x86 =
      parseModule(castModule("x86_64-unknown-linux-gnu"));
  ASSERT_TRUE(x86);
  ASSERT_TRUE(mlir::succeeded(pm.run(*x86)));
  EXPECT_EQ(countCasts(*x86), 2u);
}

// Without a lowering of its own (this program registers none for these
// triples), a target gets the host's behaviour.
TEST_F(LegalizePOPOperationsTest, UnregisteredTargetsHaveNoLowering) {
  EXPECT_EQ(lookupTargetLowering(llvm::Triple("x86_64-unknown-linux-gnu")),
            nullptr);
  EXPECT_EQ(lookupTargetLowering(llvm::Triple("aarch64-unknown-linux-gnu")),
            nullptr);
}

} // namespace
