//===- LITLoopOpsTest.cpp -------------------------------------------------===//
//
// What the builders of the loop operations make, and which traits carry
// where each may stand.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Builds loop operations and their terminators with the op builders, then checks their regions,
// verifier messages and traits. The fixture owns a fresh module and a builder that starts at the
// end of its body, so a new loop lands in the module. Calling createBlock on a region moves the
// insertion point into the new block, so a terminator created next ends up in the region that was
// filled last. The order of those calls therefore decides what goes where. verifyError runs the
// verifier with diagnostics captured and hands back the message to compare.
class LITLoopOpsTest : public DialectTestFixture {
protected:
  LITLoopOpsTest() : builder(&context), loc(UnknownLoc::get(&context)) {
    module = ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module->getBody());
  }

  /// The one error verifying `op` reports.
  std::string verifyError(Operation *op) {
    // The result of verify is dropped because the captured diagnostics already say whether it
    // failed.
    std::vector<std::string> errors =
        collectErrors(context, [&] { (void)mlir::verify(op); });
    // A fatal assertion cannot be used in a function that returns a value. The empty string
    // returned below keeps front() off an empty vector and makes the caller's comparison fail as
    // well.
    EXPECT_EQ(errors.size(), 1u);
    return errors.empty() ? std::string() : errors.front();
  }

  OpBuilder builder;
  Location loc;
  OwningOpRef<ModuleOp> module;
};

TEST_F(LITLoopOpsTest, BuilderAddsTwoEmptyRegions) {
  auto loop = LIT::LoopOp::create(builder, loc);
  ASSERT_EQ(loop->getNumRegions(), 2u);
  EXPECT_EQ(&loop.getBodyRegion(), &loop->getRegion(0));
  EXPECT_EQ(&loop.getElseRegion(), &loop->getRegion(1));
  EXPECT_TRUE(loop.getBodyRegion().empty());
  EXPECT_TRUE(loop.getElseRegion().empty());
  // Both regions are empty here, yet one error is expected: the verifier stops at region #0 before
  // it reports region #1.
  EXPECT_EQ(verifyError(loop), "'lit.loop' op region #0 ('bodyRegion') failed "
                               "to verify constraint: region with 1 blocks");

  // With both blocks filled as the statement parser fills them it verifies.
  builder.createBlock(&loop.getBodyRegion());
  LIT::LoopContinueOp::create(builder, loc);
  builder.createBlock(&loop.getElseRegion());
  LIT::LoopYieldOp::create(builder, loc);
  EXPECT_TRUE(succeeded(mlir::verify(loop)));
}

TEST_F(LITLoopOpsTest, BreakElseNeedsTheBodyOfALoop) {
  auto loop = LIT::LoopOp::create(builder, loc);
  builder.createBlock(&loop.getBodyRegion());
  auto breakElse = LIT::LoopBreakElseOp::create(builder, loc);
  builder.createBlock(&loop.getElseRegion());
  LIT::LoopYieldOp::create(builder, loc);
  EXPECT_TRUE(succeeded(mlir::verify(loop)));

  // Moves the terminator behind the loop, directly into the module body. That leaves the loop's
  // body block without a terminator, so from here on the moved operation is verified by itself.
  breakElse->moveBefore(module->getBody(), module->getBody()->end());
  EXPECT_EQ(verifyError(breakElse), "'lit.loop.break.else' op expects to be "
                                    "inside the body of a 'lit.loop'");
}

TEST_F(LITLoopOpsTest, TraitsSayWhereEachStands) {
  auto loop = LIT::LoopOp::create(builder, loc);
  builder.createBlock(&loop.getBodyRegion());
  // Three terminators in a row in one block would not verify. This test reads traits alone and
  // never calls the verifier, so a single block is enough for them.
  auto yield = LIT::LoopYieldOp::create(builder, loc);
  auto cont = LIT::LoopContinueOp::create(builder, loc);
  auto breakElse = LIT::LoopBreakElseOp::create(builder, loc);

  EXPECT_TRUE(yield->hasTrait<OpTrait::HasParent<LIT::LoopOp>::Impl>());
  EXPECT_TRUE(cont->hasTrait<OpTrait::HasParent<LIT::LoopOp>::Impl>());
  // Without the parent trait, the placement of this terminator rests on the check whose message
  // the previous test expects.
  EXPECT_FALSE(breakElse->hasTrait<OpTrait::HasParent<LIT::LoopOp>::Impl>());
  for (Operation *op :
       {yield.getOperation(), cont.getOperation(), breakElse.getOperation()})
    EXPECT_TRUE(op->hasTrait<OpTrait::IsTerminator>())
        << op->getName().getStringRef().str();
  EXPECT_FALSE(loop->hasTrait<OpTrait::IsTerminator>());
  EXPECT_FALSE(loop->hasTrait<OpTrait::NoTerminator>());
  EXPECT_FALSE(loop->hasTrait<OpTrait::SingleBlock>());

  // None has properties or interfaces, and none folds.
  for (Operation *op : {loop.getOperation(), yield.getOperation(),
                        cont.getOperation(), breakElse.getOperation()}) {
    // A size of zero converts to false, so the check passes when no property storage is allocated.
    EXPECT_FALSE(op->getPropertiesStorageSize())
        << op->getName().getStringRef().str();
    EXPECT_FALSE(isa<BytecodeOpInterface>(op))
        << op->getName().getStringRef().str();
    EXPECT_FALSE(isa<MemoryEffectOpInterface>(op))
        << op->getName().getStringRef().str();
    EXPECT_FALSE(isa<RegionBranchOpInterface>(op))
        << op->getName().getStringRef().str();
    EXPECT_FALSE(isa<Q::HLCF::ControlFlowTerminator>(op))
        << op->getName().getStringRef().str();
    SmallVector<OpFoldResult> folded;
    // A failed fold means the operation was neither simplified in place nor replaced by values.
    EXPECT_TRUE(failed(op->fold(folded))) << op->getName().getStringRef().str();
  }
}

} // namespace
