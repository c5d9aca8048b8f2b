//===- CFGAnalysisTest.cpp ------------------------------------------------===//

#include "Dialect/HLCF/Analysis/CFGAnalysis.h"

#include "../HLCFTestContext.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/AnalysisManager.h"

#include "gtest/gtest.h"

using namespace Q::HLCF;

namespace {

// The lit test prints the edges of nodes inside functions; here the root
// itself is a node, which a pass can never be anchored on.
TEST(CFGAnalysisTest, ARootThatIsANodeHasItsOwnPoints) {
  mlir::MLIRContext context(mlir::MLIRContext::Threading::DISABLED);
  Testing::setUpTestHLCFContext(context);
  auto module = mlir::parseSourceString<mlir::ModuleOp>(R"mlir(
    test_hlcf.func {
      %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      hlcf.loop {
        hlcf.if %c {
          hlcf.break
        } else {
          hlcf.yield
        }
        hlcf.continue
      }
      test_hlcf.return
    })mlir",
                                                        &context);
  ASSERT_TRUE(module);
  mlir::Operation &func = module->getBody()->front();
  auto loop = llvm::cast<ControlFlowNode>(
      &*std::next(func.getRegion(0).front().begin()));
  mlir::Operation *ifOp = &loop->getRegion(0).front().front();
  mlir::Operation *breakOp = &ifOp->getRegion(0).front().back();
  mlir::Operation *continueOp = &loop->getRegion(0).front().back();

  CFGAnalysis cfg(loop);
  using Ops = llvm::SmallVector<mlir::Operation *, 6>;
  EXPECT_EQ(cfg.predecessors.at(CFGNode{loop, std::nullopt}), Ops{breakOp});
  EXPECT_EQ(cfg.predecessors.at(CFGNode{loop, 0}),
            (Ops{continueOp, loop.getOperation()}));
  ASSERT_TRUE(cfg.successors.contains(loop));
  ASSERT_EQ(cfg.successors.at(loop).size(), 1u);
  EXPECT_EQ(cfg.successors.at(loop).front(), (CFGNode{loop, 0}));
  // The if's points: its regions entered by it, its exit by one yield.
  auto ifNode = llvm::cast<ControlFlowNode>(ifOp);
  EXPECT_EQ(cfg.predecessors.at(CFGNode{ifNode, std::nullopt}).size(), 1u);
  EXPECT_EQ(cfg.predecessors.at(CFGNode{ifNode, 1}), Ops{ifOp});
  EXPECT_EQ(cfg.predecessors.size(), 5u);

  // The analysis manager builds it for the op it is asked for.
  // The manager refers into the module manager, which must outlive it.
  mlir::ModuleAnalysisManager moduleManager(loop, nullptr);
  mlir::AnalysisManager manager = moduleManager;
  EXPECT_EQ(manager.getAnalysis<CFGAnalysis>().successors.size(),
            cfg.successors.size());
}

} // namespace
