//===- TestCanonicalizerNotesPass.cpp - Why the own patterns decline -----===//
//
// Applies only the canonicalizer's own patterns, to the operations marked
// "test.notes", and turns every reason a pattern gives for not applying
// into a remark at the operation, so that the lit tests see the declines.
//
//===----------------------------------------------------------------------===//

#include "TestPasses.h"

#include "BROX/Transforms/Passes.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Rewrite/FrozenRewritePatternSet.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"

using namespace mlir;

namespace {

struct NoteListener : RewriterBase::Listener {
  void
  notifyMatchFailure(Location loc,
                     function_ref<void(Diagnostic &)> reasonCallback) override {
    Diagnostic reason(loc, DiagnosticSeverity::Remark);
    reasonCallback(reason);
    emitRemark(loc) << reason.str();
  }
};

struct TestCanonicalizerNotesPass
    : PassWrapper<TestCanonicalizerNotesPass, OperationPass<>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestCanonicalizerNotesPass)

  StringRef getArgument() const final { return "test-canonicalizer-notes"; }
  StringRef getDescription() const final {
    return "Apply the canonicalizer's own patterns, remarking why they "
           "decline";
  }

  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<Q::BROX::BROXDialect, index::IndexDialect>();
  }

  void runOnOperation() override {
    RewritePatternSet set(&getContext());
    Q::BROX::populateCanonicalizerPatterns(set);
    FrozenRewritePatternSet patterns(std::move(set));
    // Only the operations a test marks, so that each reason is one it asks
    // for.
    llvm::SmallVector<Operation *> marked;
    getOperation()->walk([&](Operation *op) {
      if (op->hasAttr("test.notes"))
        marked.push_back(op);
    });
    NoteListener listener;
    GreedyRewriteConfig config;
    config.setListener(&listener)
        .setStrictness(GreedyRewriteStrictness::ExistingOps)
        .enableFolding(false);
    (void)applyOpPatternsGreedily(marked, patterns, config);
  }
};

} // namespace

void Q::BROX::Testing::registerTestCanonicalizerNotesPass() {
  PassRegistration<TestCanonicalizerNotesPass>();
}
