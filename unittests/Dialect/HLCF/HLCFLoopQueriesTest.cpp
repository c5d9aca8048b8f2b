//===- HLCFLoopQueriesTest.cpp - Control-flow queries and rewrites --------===//

#include "HLCFLoopTestSupport.h"

#include "Dialect/HLCF/IR/HLCFElifRewrite.h"

#include "mlir/IR/Verifier.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"

using namespace mlir;
using namespace Q::HLCF;
using namespace Q::HLCF::Testing;

namespace {

using HLCFQueriesTest = HLCFTest;

// Shared by three tests. The loop runs from 0 to 10 by 1 and has three iteration values: %i is the
// induction variable, %acc is returned because the loop has one result, and %o is carried only.
// The loop's operands are lower bound, upper bound, step, then the three initial values, so index
// 1 is the bound and index 3 the first induction value. Those tests address operands by these
// positions, so a change to the header moves them.
constexpr const char *kCountedLoop = R"mlir(
  test_hlcf.func {
    %c0 = test_hlcf.constant 0 : index
    %c1 = test_hlcf.constant 1 : index
    %c10 = test_hlcf.constant 10 : index
    %x = test_hlcf.constant 3 : i64
    %r = hlcf.for [%c0 to %c10 step %c1 slt add] (%i = %c0 : index, %acc = %x : i64, %o = %x : i64) -> i64 {
      %next = index.add %i, %c1
      hlcf.for.yield [induction_var (%next : index)] [retvals (%acc : i64)] [iterargs (%o : i64)]
    }
    test_hlcf.return
  }
)mlir";

// The attribute has index type, like the bounds and selectors it stands for, and holds a full
// 64-bit value, which the switch test needs for a selector above 32 bits.
Attribute index(MLIRContext &context, int64_t value) {
  return IntegerAttr::get(IndexType::get(&context), value);
}

// With no constants the loop reports its body, then its exit with its own
// results; with the induction value and the bound known, only the way the
// head test opens, the exit carrying the initial returned values.
TEST_F(HLCFQueriesTest, CountedLoopEntryTargets) {
  parse(kCountedLoop);
  ForOp loop = first<ForOp>();
  // Default-constructed attributes are null, and a null entry means the operand has no known
  // constant, so this first query knows nothing about the loop.
  SmallVector<Attribute> operands(loop->getNumOperands());
  SmallVector<ControlFlowTarget> targets;
  loop.getEntryTargets(operands, targets);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].target, 0u);
  EXPECT_EQ(ValueRange(targets[0].forwardedValues),
            ValueRange(loop.getInitValues()));
  EXPECT_TRUE(targets[1].isExit());
  EXPECT_EQ(ValueRange(targets[1].forwardedValues),
            ValueRange(loop.getResults()));

  // The predicate is slt: 0 < 10 enters the body, while 10 < 10 and 11 < 10 do not. The lower
  // bound and the step stay null throughout, so the single target also shows that the head test
  // needs just the initial induction value and the upper bound.
  for (auto [entry, upper, inBody] :
       {std::tuple{0, 10, true}, {10, 10, false}, {11, 10, false}}) {
    operands[1] = index(context, upper);
    operands[3] = index(context, entry);
    // The vector is reused, so it is emptied to make the size check count this query's targets
    // alone.
    targets.clear();
    loop.getEntryTargets(operands, targets);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].isExit(), !inBody) << entry;
    // Initial value 0 is the induction variable, which is no result of the loop; the returned
    // values start at index 1, here %x for %acc. On a loop that never runs, that value takes the
    // place of the loop's own result.
    if (!inBody)
      EXPECT_EQ(targets[0].forwardedValues.front(), loop.getInitValues()[1]);
  }
}

// The continue test follows the predicate: 4 < 10 goes on with every
// operand, 10 leaves with the returned values, unknown reports both.
TEST_F(HLCFQueriesTest, CountedLoopYieldTargets) {
  parse(kCountedLoop);
  auto yield = first<ForYieldOp>();
  // The yield has three operands: the next induction value, one returned value and one carried
  // value. The bound is not among them, so the queries below can settle on one target only by
  // finding the constant 10 through the enclosing loop.
  SmallVector<Attribute> operands(yield->getNumOperands());
  SmallVector<ControlFlowTarget> targets;
  yield.getBranchTargets(operands, targets);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].target, 0u);
  EXPECT_EQ(targets[0].forwardedValues.size(), 3u);
  EXPECT_TRUE(targets[1].isExit());
  // Leaving forwards the returned group alone, one value to match the loop's one result, whereas
  // going on forwards all three to the body's arguments.
  EXPECT_EQ(ValueRange(targets[1].forwardedValues),
            ValueRange(yield.getReturnValues()));

  // The case -1 pins the signed comparison: -1 < 10 goes on, while an unsigned reading would make
  // -1 the largest value and leave the loop.
  for (auto [next, again] : {std::pair{4, true}, {10, false}, {-1, true}}) {
    operands[0] = index(context, next);
    targets.clear();
    yield.getBranchTargets(operands, targets);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].isExit(), !again) << next;
  }
}

// Covers the integer getters on constant bounds, where (10 - 0) / 1 gives a trip count of 10, then
// the unroll settings, then loops for which no count exists.
TEST_F(HLCFQueriesTest, CountedLoopConstantsAndUnrollLevels) {
  parse(kCountedLoop);
  ForOp loop = first<ForOp>();
  EXPECT_EQ(loop.getLowerBoundAsInt(), 0);
  EXPECT_EQ(loop.getStepAsInt(), 1);
  EXPECT_EQ(loop.getTripCount(), 10);
  EXPECT_EQ(loop.getUnrollLevel(), 0);
  EXPECT_FALSE(loop.isFullUnroll());
  EXPECT_EQ(loop.getUnrollFactorN(), std::nullopt);
  // Level 1 gives a factor of 1, but level 0 and kFull both give no factor. A caller that sees an
  // empty factor must therefore ask isFullUnroll to tell the two apart.
  loop.setUnrollLevel(1);
  EXPECT_EQ(loop.getUnrollFactorN(), 1);
  loop.setUnrollLevel(UnrollLevelAttr::kFull);
  EXPECT_TRUE(loop.isFullUnroll());
  EXPECT_EQ(loop.getUnrollFactorN(), std::nullopt);

  // A bound without a constant, and a step of 0, give no count.
  parse(R"mlir(
    test_hlcf.func {
      %c0 = test_hlcf.constant 0 : index
      %ub = "test.unknown"() : () -> index
      hlcf.for [%c0 to %ub step %c0 slt add] (%i = %c0 : index) {
        hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
      }
      hlcf.for [%c0 to %c0 step %c0 sle add] (%i = %c0 : index) {
        hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
      }
      test_hlcf.return
    }
  )mlir");
  // The second parse replaced the module that the fixture owns and destroyed the first one, so
  // `loop` must not be used from here on and the loops are collected anew.
  SmallVector<ForOp> loops;
  module->walk([&](ForOp op) { loops.push_back(op); });
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0].getTripCount(), std::nullopt);
  // Both bounds are known here and 0 <= 0 holds on entry, but adding 0 never makes the test fail,
  // so there is no finite count to report. The step has to be checked before any division by it.
  EXPECT_EQ(loops[1].getTripCount(), std::nullopt);
}

// A counted loop whose body leaves the function is no no-op, even without
// results and with nothing else in it; the verifier rejects such a body,
// and the pattern does not rely on that.
TEST_F(HLCFQueriesTest, LoopThatOnlyExitsIsKept) {
  parse(R"mlir(
    test_hlcf.func {
      %c0 = test_hlcf.constant 0 : index
      hlcf.for [%c0 to %c0 step %c0 slt add] (%i = %c0 : index) {
        test_hlcf.return
      }
      hlcf.for [%c0 to %c0 step %c0 slt add] (%i = %c0 : index) {
        hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
      }
      test_hlcf.return
    }
  )mlir",
        /*verify=*/false);
  RewritePatternSet patterns(&context);
  // Only the loop's own patterns are loaded, so the removal checked below comes from them or from
  // the driver's own folding and dead code removal, not from patterns of other operations.
  ForOp::getCanonicalizationPatterns(patterns, &context);
  (void)applyPatternsGreedily(first<FuncOp>(), std::move(patterns));
  SmallVector<ForOp> loops;
  module->walk([&](ForOp op) { loops.push_back(op); });
  // The second loop just yields its own arguments and has no results, so it is the one that goes.
  // The count alone does not say which loop survived, hence the look at the terminator.
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_TRUE(llvm::isa<ReturnOp>(loops[0].getBody().front().back()));
}

// Two variants p and q of a loop with iteration values [i, r0, o0] and
// one result: each becomes a returned and a carried value.
TEST_F(HLCFQueriesTest, CountedLoopVariants) {
  parse(R"mlir(
    test_hlcf.func {
      %c0 = test_hlcf.constant 0 : index
      %r0 = "test.r0"() : () -> i64
      %o0 = "test.o0"() : () -> i32
      %p = "test.p"() : () -> f32
      %q = "test.q"() : () -> f64
      %r = hlcf.for [%c0 to %c0 step %c0 slt add] (%i = %c0 : index, %a = %r0 : i64, %b = %o0 : i32) -> i64 {
        hlcf.for.yield [induction_var (%i : index)] [retvals (%a : i64)] [iterargs (%b : i32)]
      }
      test_hlcf.return
    }
  )mlir");
  ForOp loop = first<ForOp>();
  auto yield = first<ForYieldOp>();
  Block &block = loop.getBody().front();
  SmallVector<Value> variants;
  module->walk([&](Operation *op) {
    StringRef name = op->getName().getStringRef();
    if (name == "test.p" || name == "test.q")
      variants.push_back(op->getResult(0));
  });
  ASSERT_EQ(variants.size(), 2u);
  Location loc = loop.getLoc();
  // The edits go through the control-flow interfaces rather than ForOp and ForYieldOp, the way
  // code that does not know the kind of loop would make them.
  auto node = llvm::cast<ControlFlowNode>(loop.getOperation());
  SmallVector<Value> seen;
  // The body's arguments come first because the yield needs them as operands. Each call adds a
  // returned and a carried argument and gives back the carried one. Until both insertVariants
  // calls below have run, the body has seven arguments but three initial values, so the IR must
  // not be verified in between.
  for (auto [index, value] : llvm::enumerate(variants))
    seen.push_back(node.insertArgumentToRegion(loc, value.getType(), index,
                                               loop.getBody()));
  node.insertVariants(variants);
  llvm::cast<ControlFlowTerminator>(yield.getOperation()).insertVariants(seen);

  SmallVector<Type> argTypes(block.getArgumentTypes());
  Builder b(&context);
  // The order is i, r0, p, q, o0, p, q: the returned copies follow the old returned value and the
  // carried copies follow the old carried value, so each group stays contiguous. The initial
  // values must line up with the arguments one to one.
  SmallVector<Type> expected = {
      b.getIndexType(), b.getI64Type(), b.getF32Type(), b.getF64Type(),
      b.getI32Type(),   b.getF32Type(), b.getF64Type()};
  EXPECT_EQ(argTypes, expected);
  SmallVector<Type> initTypes(loop.getInitValues().getTypes());
  EXPECT_EQ(initTypes, expected);
  // Adding p alone gives i, r0, p, o0, p, with its carried argument at index 4. Adding q puts
  // another returned argument in front and moves it to 5. The Value saved in `seen` still names
  // the same argument, which a saved index would not.
  EXPECT_EQ(seen[0], block.getArgument(5));
  EXPECT_EQ(seen[1], block.getArgument(6));
  // The segment sizes tell the yield where each operand group begins: one induction value, then %a
  // with two variants, then %b with two variants. Operands added without updating them would be
  // read as part of the wrong group.
  ArrayRef<int32_t> segments = yield.getProperties().operandSegmentSizes;
  EXPECT_EQ(SmallVector<int32_t>(segments), (SmallVector<int32_t>{1, 3, 3}));
}

// Conditions c1 and c2: the branch query of c1 reports region 2 then 3, of
// c2 region 4 then 0; a known condition picks one.
TEST_F(HLCFQueriesTest, ElifYieldTargets) {
  parse(R"mlir(
    test_hlcf.func {
      %c = "test.cond"() : () -> !brox.scalar<bool>
      hlcf.elif {
        hlcf.elif.yield %c
      } then {
        hlcf.yield
      } {
        hlcf.elif.yield %c
      } then {
        hlcf.yield
      } else {
        hlcf.yield
      }
      test_hlcf.return
    }
  )mlir");
  SmallVector<ElifYieldOp> yields;
  module->walk([&](ElifYieldOp op) { yields.push_back(op); });
  ASSERT_EQ(yields.size(), 2u);
  auto targetsOf = [&](ElifYieldOp yield, Attribute cond) {
    SmallVector<ControlFlowTarget> targets;
    yield.getBranchTargets({cond}, targets);
    SmallVector<unsigned> regions;
    // An exit target has no region number; it maps to the largest unsigned value, which matches no
    // region here, so an unexpected exit shows up as a failed comparison instead of a read of an
    // empty optional.
    for (const ControlFlowTarget &target : targets)
      regions.push_back(target.target.value_or(~0u));
    return regions;
  };
  Attribute yes = Q::BROX::SIMDAttr::getScalarBool(&context, true);
  Attribute no = Q::BROX::SIMDAttr::getScalarBool(&context, false);
  // Region 0 is the else region. Each condition sits at an odd number with its then region right
  // after it, so a false condition moves on by two, from 1 to 3. The last condition, region 3, has
  // no successor at 5 and goes to region 0 instead.
  EXPECT_EQ(targetsOf(yields[0], {}), (SmallVector<unsigned>{2, 3}));
  EXPECT_EQ(targetsOf(yields[1], {}), (SmallVector<unsigned>{4, 0}));
  EXPECT_EQ(targetsOf(yields[0], yes), (SmallVector<unsigned>{2}));
  EXPECT_EQ(targetsOf(yields[0], no), (SmallVector<unsigned>{3}));
  EXPECT_EQ(targetsOf(yields[1], no), (SmallVector<unsigned>{0}));

  auto chain = first<ElifOp>();
  SmallVector<ControlFlowTarget> entry;
  // The chain has no operands to decide on, so its entry is the first condition, region 1, and not
  // region 0.
  chain.getEntryTargets({}, entry);
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(entry[0].target, 1u);
}

// Checks which regions a switch may enter for a known and an unknown selector. Region 0 is the
// default and the cases follow from region 1 in the order written, so case 5, the second, is
// region 2.
TEST_F(HLCFQueriesTest, SwitchEntryTargets) {
  parse(R"mlir(
    test_hlcf.func {
      %s = "test.s"() : () -> index
      hlcf.switch %s default {
        hlcf.yield
      } case 1 {
        hlcf.yield
      } case 5 {
        hlcf.yield
      } case 9 {
        hlcf.yield
      }
      test_hlcf.return
    }
  )mlir");
  auto op = first<SwitchOp>();
  auto regionsFor = [&](Attribute selector) {
    SmallVector<ControlFlowTarget> targets;
    op.getEntryTargets({selector}, targets);
    SmallVector<unsigned> regions;
    // The optional is read without a check because a switch has a default region to fall back on,
    // so its entry never goes straight to the exit.
    for (const ControlFlowTarget &target : targets)
      regions.push_back(*target.target);
    return regions;
  };
  EXPECT_EQ(regionsFor(index(context, 5)), (SmallVector<unsigned>{2}));
  EXPECT_EQ(regionsFor(index(context, 7)), (SmallVector<unsigned>{0}));
  // This selector is 2^32 + 5. Cut down to 32 bits it would equal 5 and pick region 2, so the
  // comparison has to use the whole value.
  EXPECT_EQ(regionsFor(index(context, 4294967301)), (SmallVector<unsigned>{0}));
  EXPECT_EQ(regionsFor({}), (SmallVector<unsigned>{0, 1, 2, 3}));
}

// Forwarded values replace the arguments of the regions they reach: no
// argument is left behind and the result verifies.
TEST_F(HLCFQueriesTest, ElifRewriteForwardsValues) {
  parse(R"mlir(
    test_hlcf.func {
      %c1 = "test.c1"() : () -> !brox.scalar<bool>
      %r = hlcf.elif -> i64 {
        %v = "test.v"() : () -> i64
        hlcf.elif.yield %c1, %v : i64
      } then (%a: i64) {
        "test.use_a"(%a) : (i64) -> ()
        hlcf.yield %a : i64
      } (%b: i64) {
        %c2 = "test.c2"(%b) : (i64) -> !brox.scalar<bool>
        hlcf.elif.yield %c2, %b : i64
      } then (%c: i64) {
        hlcf.yield %c : i64
      } else (%d: i64) {
        "test.use_d"(%d) : (i64) -> ()
        hlcf.yield %d : i64
      }
      "test.use"(%r) : (i64) -> ()
      test_hlcf.return
    }
  )mlir");
  // The returned operation is the outermost if of the nest that replaces the chain; the later
  // condition and its if belong in its else block.
  IfOp outer = replaceElifWithIfOps(first<ElifOp>());
  ASSERT_TRUE(outer);
  EXPECT_TRUE(succeeded(verify(*module)));
  bool anyElif = false;
  module->walk([&](Operation *op) {
    if (llvm::isa<ElifOp, ElifYieldOp>(op))
      anyElif = true;
    for (Region &region : op->getRegions())
      for (Block &block : region)
        if (!llvm::isa<FuncOp>(op))
          EXPECT_EQ(block.getNumArguments(), 0u)
              << op->getName().getStringRef().str();
  });
  EXPECT_FALSE(anyElif);
  // Every use of a former argument is the value the first condition made.
  Value v;
  module->walk([&](Operation *op) {
    if (op->getName().getStringRef() == "test.v")
      v = op->getResult(0);
  });
  // %v reaches %a and %b from the first condition, and %d from the second condition passing %b on.
  // All three uses must therefore end at the same value, with no copy in between.
  for (StringRef name : {"test.use_a", "test.c2", "test.use_d"})
    module->walk([&](Operation *op) {
      if (op->getName().getStringRef() == name)
        EXPECT_EQ(op->getOperand(0), v) << name.str();
    });
  // The first condition runs whichever branch is taken, so its operations move in front of the
  // outer if, into the function's block. There %v dominates both branches, which is what lets
  // their operations use it directly.
  EXPECT_EQ(outer->getBlock(), &first<FuncOp>().getBody().front());
  EXPECT_EQ(outer->getPrevNode()->getName().getStringRef(), "test.v");
}

// A dead arm, a condition region ending in brox.unreachable, passes the
// chain's verifier and ends the rewritten chain there; a chain whose first
// condition is dead goes with what follows it.
TEST_F(HLCFQueriesTest, ElifDeadArms) {
  parse(R"mlir(
    test_hlcf.func {
      %c = "test.c"() : () -> !brox.scalar<bool>
      hlcf.elif {
        hlcf.elif.yield %c
      } then {
        hlcf.yield
      } {
        "test.dead_condition"() : () -> ()
        "brox.unreachable"() : () -> ()
      } then {
        "test.never"() : () -> ()
        hlcf.yield
      } else {
        "test.never"() : () -> ()
        hlcf.yield
      }
      test_hlcf.return
    }
  )mlir",
        /*verify=*/false);
  auto chain = first<ElifOp>();
  // Parsing skipped verification, so the chain's own verifier is called here, before the rewrite
  // replaces the chain.
  EXPECT_TRUE(succeeded(chain.verify()));
  IfOp outer = replaceElifWithIfOps(chain);
  ASSERT_TRUE(outer);
  // The second condition would have been computed in the else block. Since it ends in
  // brox.unreachable, that terminator closes the block, no inner if follows, and the regions that
  // only the dead condition could reach are dropped.
  EXPECT_EQ(outer.getElseBlock()->back().getName().getStringRef(),
            "brox.unreachable");
  bool never = false;
  module->walk([&](Operation *op) {
    never |= op->getName().getStringRef() == "test.never";
  });
  EXPECT_FALSE(never);

  parse(R"mlir(
    test_hlcf.func {
      hlcf.elif {
        "test.first"() : () -> ()
        "brox.unreachable"() : () -> ()
      } then {
        hlcf.yield
      } else {
        hlcf.yield
      }
      "test.after"() : () -> ()
      test_hlcf.return
    }
  )mlir",
        /*verify=*/false);
  // With a dead first condition there is no if to build, so the result is null even though the
  // rewrite did change the IR.
  EXPECT_FALSE(replaceElifWithIfOps(first<ElifOp>()));
  Block &block = first<FuncOp>().getBody().front();
  // The two operations left room for are test.first and the terminator. Nothing may follow a
  // terminator in a block, so test.after and the function's return have to go.
  ASSERT_EQ(block.getOperations().size(), 2u);
  EXPECT_EQ(block.back().getName().getStringRef(), "brox.unreachable");
}

// A chain its verifier rejects is left as it is.
TEST_F(HLCFQueriesTest, ElifRewriteLeavesBadChainsAlone) {
  parse(R"mlir(
    test_hlcf.func {
      %c = "test.c"() : () -> !brox.scalar<bool>
      "hlcf.elif"() ({
        hlcf.yield
      }, {
        hlcf.yield
      }, {
        hlcf.yield
      }) : () -> ()
      test_hlcf.return
    }
  )mlir",
        /*verify=*/false);
  auto chain = first<ElifOp>();
  // The handler consumes the expected diagnostics so they are not printed. It stays in place to
  // the end of the test and so covers the rewrite call as well.
  ScopedDiagnosticHandler quiet(&context, [](Diagnostic &) {});
  EXPECT_TRUE(failed(chain.verify()));
  EXPECT_FALSE(replaceElifWithIfOps(chain));
  // Null is also the answer for a chain whose first condition is dead, so the return value alone
  // does not prove that nothing changed; the chain must still be found in the module.
  EXPECT_TRUE(first<ElifOp>());
}

} // namespace
