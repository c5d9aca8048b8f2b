//===- SetFastMathTest.cpp ------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/POP/IR/POPOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

class SetFastMathTest : public Q::Testing::DialectTestFixture {
protected:
  /// The flags of the addition, the multiplication and the fused
  /// multiply-add of the module, in that order, after running `pass` on it.
  std::vector<POP::FastmathFlags> run(std::unique_ptr<mlir::Pass> pass) {
    mlir::OwningOpRef<mlir::ModuleOp> module = parseModule(R"mlir(
brox.func @f(%a: !brox.scalar<f32>) -> !brox.scalar<f32> {
  %0 = pop.add %a, %a {fastmathFlags = #pop<fmf fast>} : !brox.scalar<f32>
  %1 = pop.mul %0, %a : !brox.scalar<f32>
  %2 = pop.fma %1, %a, %a {fastmathFlags = #pop<fmf contract|nsz>} : !brox.scalar<f32>
  brox.return %2 : !brox.scalar<f32>
}
)mlir");
    EXPECT_TRUE(module);
    if (!module)
      return {};
    mlir::PassManager pm(&context);
    pm.addPass(std::move(pass));
    EXPECT_TRUE(mlir::succeeded(pm.run(*module)));
    std::vector<POP::FastmathFlags> flags;
    module->walk([&](mlir::Operation *op) {
      if (auto add = mlir::dyn_cast<POP::AddOp>(op))
        flags.push_back(add.getFastmathFlags());
      else if (auto mul = mlir::dyn_cast<POP::MulOp>(op))
        flags.push_back(mul.getFastmathFlags());
      else if (auto fma = mlir::dyn_cast<POP::FMAOp>(op))
        flags.push_back(fma.getFastmathFlags());
    });
    return flags;
  }
};

using F = POP::FastmathFlags;

// The creator the post-elaboration pipeline calls takes the policy from its
// options record; without contraction every flag but `contract` stays.
TEST_F(SetFastMathTest, CreatorTakesThePolicyFromItsOptions) {
  SetFastMathFlagsOptions off;
  off.contract = false;
  std::vector<F> flags = run(createSetFastMathFlags(off));
  F fastWithoutContract =
      F::nnan | F::ninf | F::nsz | F::arcp | F::afn | F::reassoc;
  EXPECT_EQ(flags, (std::vector<F>{fastWithoutContract, F::none,
                                   F::contract | F::nsz}));

  std::vector<F> kept = run(createSetFastMathFlags());
  EXPECT_EQ(kept, (std::vector<F>{F::fast, F::contract, F::contract | F::nsz}));
}

// The pass names its option, so that a pipeline holding it prints back.
TEST_F(SetFastMathTest, PrintsItsOption) {
  SetFastMathFlagsOptions off;
  off.contract = false;
  std::string text;
  llvm::raw_string_ostream os(text);
  createSetFastMathFlags(off)->printAsTextualPipeline(os);
  EXPECT_EQ(text, "set-fastmath{contract=false}");
}

} // namespace
