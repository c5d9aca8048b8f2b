//===- LowerPOPToLLVMTest.cpp ---------------------------------------------===//

#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/POP/IR/POPOps.h"

#include "TargetFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/PassManager.h"

#include "gtest/gtest.h"

#include <atomic>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

/// How often the function-level lowering has asked for the patterns of
/// 64-bit RISC-V, a triple no other test of this program uses.
std::atomic<unsigned> patternSetsBuilt{0};

class CountingLowering : public TargetLowering {
public:
  bool matches(const llvm::Triple &triple) const override {
    return triple.getArch() == llvm::Triple::riscv64;
  }
  bool isBaseTarget() const override { return true; }
  void populateLowerPOPToLLVMPatterns(mlir::RewritePatternSet &,
                                      const POPToLLVMTypeConverter &,
                                      TargetInfoAttr) const override {
    ++patternSetsBuilt;
  }
};

// Registered at load time, as every lowering is.
struct RegisterCountingLowering {
  RegisterCountingLowering() {
    TargetLoweringRegistry::get().add(std::make_unique<CountingLowering>());
  }
} registerCountingLowering;

constexpr const char *kLayout = "e-m:e-p:64:64-i64:64-i128:128-n32:64-S128";

/// A module of `count` functions that each store an integer, whose LLVM
/// data layout is the target's when `stamped`, else one that aligns i64 to
/// 4.
std::string storingModule(unsigned count, bool stamped) {
  std::string text =
      std::string("module attributes {llvm.data_layout = \"") +
      (stamped ? kLayout : "e-m:e-p:64:64-i64:32-i128:128-n32:64-S128") +
      "\", Q.target_info = #Q.target<triple = \"riscv64-unknown-linux-gnu\", "
      "arch = \"\", data_layout = \"" +
      kLayout + "\">} {\n";
  for (unsigned i = 0; i < count; ++i)
    text += "llvm.func @f" + std::to_string(i) +
            "(%pp: !llvm.ptr, %ww: i64) {\n"
            "  %w = builtin.unrealized_conversion_cast %ww : i64 to "
            "!brox.scalar<si64>\n"
            "  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to "
            "!brox.pointer<!brox.scalar<si64>>\n"
            "  pop.store %w, %p : !brox.pointer<!brox.scalar<si64>>\n"
            "  llvm.return\n}\n";
  return text + "}\n";
}

class LowerPOPToLLVMTest : public Q::Testing::TargetFixture {};

// One pass instance builds the patterns of a target once, for all the
// functions of every module it lowers, yet each module's layout decides
// whether its stores state their alignment.
TEST_F(LowerPOPToLLVMTest, PatternsAreBuiltOncePerTarget) {
  mlir::PassManager pm(&context);
  pm.nest<mlir::LLVM::LLVMFuncOp>().addPass(createLowerPOPToLLVM());
  unsigned before = patternSetsBuilt;
  for (bool stamped : {true, false, true}) {
    SCOPED_TRACE(stamped ? "stamped" : "another layout");
    mlir::OwningOpRef<mlir::ModuleOp> module =
        parseModule(storingModule(50, stamped));
    ASSERT_TRUE(module);
    ASSERT_TRUE(mlir::succeeded(pm.run(*module)));
    unsigned stores = 0;
    module->walk([&](mlir::Operation *op) {
      EXPECT_FALSE(mlir::isa<POP::StoreOp>(op));
      auto store = mlir::dyn_cast<mlir::LLVM::StoreOp>(op);
      if (!store)
        return;
      ++stores;
      // At the ABI alignment, which only a module of the target's layout
      // leaves to the translation.
      EXPECT_EQ(store.getAlignment(),
                stamped ? std::nullopt : std::optional<uint64_t>(8));
    });
    EXPECT_EQ(stores, 50u);
  }
  EXPECT_EQ(patternSetsBuilt - before, 1u);
}

} // namespace
