//===- LITControlOpsTest.cpp ----------------------------------------------===//
//
// The structured control flow of `lit.try` and its terminators, the error
// exit of a function, whether the finally region is trivial, and which
// exits are terminators.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::HLCF::ControlFlowTarget;

namespace {

// Checks where control goes from the terminators of `lit.try` and from the error exit of a
// function. Each test parses a small module, finds an operation in it, and asks two things: which
// parent it serves, through isParentNode, and which targets it branches to, through
// getBranchTargets. A target is either a region index of the try, with 0 for the body, 1 for
// except and 2 for else, or no index when control leaves the try. The values forwarded to a target
// are counted against what the terminator carries.
class LITControlOpsTest : public DialectTestFixture {
protected:
  /// The targets of `term`, asked with no constant operands.
  static SmallVector<ControlFlowTarget>
  targetsOf(Q::HLCF::ControlFlowTerminator term) {
    // One null attribute per operand, so the list has the length of the operand list and each null
    // says that the value is not a known constant.
    SmallVector<Attribute> constants(term->getNumOperands());
    SmallVector<ControlFlowTarget> targets;
    term.getBranchTargets(constants, targets);
    return targets;
  }

  /// The outermost `lit.try` of `module`.
  static LIT::TryOp outerTry(ModuleOp module) {
    LIT::TryOp found;
    // Pre-order visits a try before those nested in it, and the first hit is kept. The default
    // post-order walk would reach "inner" first.
    module->walk<WalkOrder::PreOrder>([&](LIT::TryOp op) {
      if (!found)
        found = op;
    });
    return found;
  }
};

// The raise sits in the inner try but names the outer one, so it has to pass over a closer
// candidate. The operand counts differ by region: except takes one value, while else and finally
// take none.
constexpr llvm::StringLiteral kFourRegions = R"(
  brox.func @f(%a: index) -> index {
    %r = lit.try "outer" -> index {
      %i = lit.try "inner" -> index {
        lit.try.raise "outer" %a : index
      } except {
        lit.try.yield %a : index
      } else {
        lit.try.yield %a : index
      }
      lit.try.yield
    } except (%e: index) {
      lit.try.yield %e : index
    } else {
      lit.try.yield %a : index
    } finally {
      lit.try.yield
    }
    brox.return %r : index
  })";

TEST_F(LITControlOpsTest, YieldsTargetByTheirRegion) {
  OwningOpRef<ModuleOp> module = parseModule(kFourRegions);
  ASSERT_TRUE(module);
  LIT::TryOp outer = outerTry(*module);
  struct Case {
    Region *region;
    std::optional<unsigned> target;
    // Needed besides the optional index, since an empty index still means one target, outside the
    // try, whereas finally has no target at all.
    bool none;
  };
  // The body continues in else, region 2, and not behind the try. Except and else leave with the
  // result.
  const Case cases[] = {
      {&outer.getTryRegion(), 2u, false},
      {&outer.getExceptRegion(), std::nullopt, false},
      {&outer.getElseRegion(), std::nullopt, false},
      {&outer.getFinallyRegion(), std::nullopt, true},
  };
  for (const Case &c : cases) {
    auto yield = cast<LIT::TryYieldOp>(c.region->front().getTerminator());
    EXPECT_TRUE(yield.isParentNode(outer));
    SmallVector<ControlFlowTarget> targets = targetsOf(yield);
    if (c.none) {
      EXPECT_TRUE(targets.empty());
      continue;
    }
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets.front().target, c.target);
    // The body's yield forwards nothing and the other two forward one value each, so both counts
    // are covered.
    EXPECT_EQ(targets.front().forwardedValues.size(), yield.getNumOperands());
  }
}

TEST_F(LITControlOpsTest, ARaiseServesTheTryWithItsLabel) {
  OwningOpRef<ModuleOp> module = parseModule(kFourRegions);
  ASSERT_TRUE(module);
  auto raise = cast<LIT::TryRaiseOp>(findOp(*module, "lit.try.raise"));
  auto inner = cast<LIT::TryOp>(raise->getParentOp());
  auto outer = cast<LIT::TryOp>(inner->getParentOp());
  EXPECT_FALSE(raise.isParentNode(inner));
  EXPECT_TRUE(raise.isParentNode(outer));
  SmallVector<ControlFlowTarget> targets = targetsOf(raise);
  ASSERT_EQ(targets.size(), 1u);
  // Region 1 is the except region of the outer try, and the one forwarded value fills its argument
  // %e.
  EXPECT_EQ(targets.front().target, 1u);
  EXPECT_EQ(targets.front().forwardedValues.size(), 1u);
  // An unlabelled try serves no raise.
  inner.removeLabelAttr();
  raise.setLabel("missing");
  EXPECT_FALSE(raise.isParentNode(inner));
}

TEST_F(LITControlOpsTest, TheTryIsEnteredAtItsBody) {
  OwningOpRef<ModuleOp> module = parseModule(kFourRegions);
  ASSERT_TRUE(module);
  LIT::TryOp outer = outerTry(*module);
  SmallVector<ControlFlowTarget> targets;
  outer.getEntryTargets({}, targets);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets.front().target, 0u);
  // Except receives the raised value, the exit from the try receives its single result, and else
  // receives nothing.
  EXPECT_EQ(outer.getEntryArguments(1u).size(), 1u);
  EXPECT_EQ(outer.getEntryArguments(std::nullopt).size(), 1u);
  EXPECT_TRUE(outer.getEntryArguments(2u).empty());
}

TEST_F(LITControlOpsTest, AFinallyThatOnlyYieldsIsTrivial) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @f() {
      lit.try {
        lit.try.yield
      } except {
        lit.try.yield
      } else {
        lit.try.yield
      } finally {
        lit.try.yield
      }
      lit.try {
        lit.try.yield
      } except {
        lit.try.yield
      } else {
        lit.try.yield
      } finally {
        lit.break
        lit.try.yield
      }
      lit.try {
        lit.try.yield
      } except {
        lit.try.yield
      } else {
        lit.try.yield
      }
      lit.end_fn
    })");
  ASSERT_TRUE(module);
  SmallVector<LIT::TryOp> tries;
  module->walk([&](LIT::TryOp op) { tries.push_back(op); });
  // The three are siblings, so the walk returns them in textual order: a finally with a lone
  // yield, one with a break before the yield, and none at all, which also counts as trivial.
  ASSERT_EQ(tries.size(), 3u);
  EXPECT_TRUE(tries[0].hasTrivialFinally());
  EXPECT_FALSE(tries[1].hasTrivialFinally());
  EXPECT_TRUE(tries[2].hasTrivialFinally());
}

TEST_F(LITControlOpsTest, TheErrorExitLeavesTheFunction) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @f(%e: index) -> index {
      lit.try {
        lit.try.yield
      } except {
        lit.try.yield
      } else {
        lit.error_return %e : index
      }
      lit.end_fn
    })");
  ASSERT_TRUE(module);
  auto exit = cast<LIT::ErrorReturnOp>(findOp(*module, "lit.error_return"));
  // The nearest enclosing operation is the try, but the error exit passes over it and belongs to
  // the function.
  EXPECT_FALSE(exit.isParentNode(findOp(*module, "lit.try")));
  EXPECT_TRUE(exit.isParentNode(findOp(*module, "lit.fn")));
  SmallVector<ControlFlowTarget> targets = targetsOf(exit);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_TRUE(targets.front().isExit());
  EXPECT_EQ(targets.front().forwardedValues.size(), 1u);
}

TEST_F(LITControlOpsTest, OnlyTheErrorExitOfTheStatementsIsATerminator) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @f(%e: index) throws -> index {
      lit.break
      lit.continue
      lit.raise
      lit.return %e : index
      lit.error_return %e : index
    })");
  ASSERT_TRUE(module);
  // These four stand in the middle of a block with more operations after them, which a terminator
  // could not do. The error exit comes last in the text for the same reason.
  for (llvm::StringRef name :
       {"lit.break", "lit.continue", "lit.raise", "lit.return"}) {
    Operation *op = findOp(*module, name);
    EXPECT_FALSE(op->hasTrait<OpTrait::IsTerminator>()) << name.str();
    EXPECT_FALSE(op->hasTrait<OpTrait::ReturnLike>()) << name.str();
  }
  Operation *exit = findOp(*module, "lit.error_return");
  EXPECT_TRUE(exit->hasTrait<OpTrait::IsTerminator>());
  EXPECT_TRUE(exit->hasTrait<OpTrait::ReturnLike>());
  EXPECT_FALSE(findOp(*module, "lit.break")->hasTrait<OpTrait::ReturnLike>());
}

} // namespace
