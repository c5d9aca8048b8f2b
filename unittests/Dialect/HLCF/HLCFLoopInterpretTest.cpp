//===- HLCFLoopInterpretTest.cpp - Loops and branches run at compile time -===//

#include "HLCFLoopTestSupport.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

using namespace mlir;
using namespace Q::HLCF;
using namespace Q::HLCF::Testing;

namespace {

using HLCFInterpretTest = HLCFTest;

int64_t asInt(Attribute value) {
  auto integer = llvm::dyn_cast_if_present<IntegerAttr>(value);
  EXPECT_TRUE(integer);
  return integer ? integer.getInt() : -1;
}

// The sum of 0 to 3: the body runs four times, and the yield's test ends
// the loop with the returned value.
TEST_F(HLCFInterpretTest, CountedLoopRunsItsTripCount) {
  parse(R"mlir(
    test_hlcf.func {
      %c0 = test_hlcf.constant 0 : index
      %c1 = test_hlcf.constant 1 : index
      %c4 = test_hlcf.constant 4 : index
      %r = hlcf.for [%c0 to %c4 step %c1 slt add] (%i = %c0 : index, %acc = %c0 : index) -> index {
        %sum = index.add %acc, %i
        %next = index.add %i, %c1
        hlcf.for.yield [induction_var (%next : index)] [retvals (%sum : index)] [iterargs ()]
      }
      test_hlcf.return %r : index
    }
  )mlir");
  RecordingState state(&context);
  auto results = state.run(body());
  ASSERT_TRUE(results) << state.error;
  EXPECT_EQ(asInt((*results)[0]), 6);
  EXPECT_EQ(llvm::count(state.trace, "region #0 of 'hlcf.for'"), 4);
  EXPECT_EQ(state.trace.back(), "after 'hlcf.for'");
  EXPECT_EQ(first<ForOp>().getTripCount(), 4);
}

// A loop whose condition fails on entry never enters its body; its result
// is the initial returned value. The same holds downward and inclusive.
TEST_F(HLCFInterpretTest, ZeroTripLoopNeverEntersItsBody) {
  struct Case {
    const char *bounds;
    int64_t expected;
  } cases[] = {
      {"%c5 to %c5 step %c1 slt add", 0},
      {"%c5 to %c7 step %c1 sgt sub", 0},
      {"%c5 to %c5 step %c1 sle add", 1},
      {"%c5 to %c3 step %c1 sge sub", 3},
  };
  for (const Case &c : cases) {
    std::string text =
        R"mlir(
      test_hlcf.func {
        %c1 = test_hlcf.constant 1 : index
        %c3 = test_hlcf.constant 3 : index
        %c5 = test_hlcf.constant 5 : index
        %c7 = test_hlcf.constant 7 : index
        %zero = test_hlcf.constant 0 : index
        %r = hlcf.for [)mlir" +
        std::string(c.bounds) +
        R"mlir(] (%i = %c5 : index, %n = %zero : index) -> index {
          %count = index.add %n, %c1
          %next = index.add %i, %c1
          %down = index.sub %i, %c1
          "test.pick"() : () -> ()
          hlcf.for.yield [induction_var (NEXT : index)] [retvals (%count : index)] [iterargs ()]
        }
        test_hlcf.return %r : index
      }
    )mlir";
    bool downward = llvm::StringRef(c.bounds).ends_with("sub");
    text.replace(text.find("NEXT"), 4, downward ? "%down" : "%next");
    parse(text);
    RecordingState state(&context);
    auto results = state.run(body());
    ASSERT_TRUE(results) << c.bounds << ": " << state.error;
    EXPECT_EQ(asInt((*results)[0]), c.expected) << c.bounds;
    EXPECT_EQ(llvm::count(state.trace, "region #0 of 'hlcf.for'"), c.expected)
        << c.bounds;
  }
}

// The bound is read from its constant; a loop whose bound has no value
// fails with a message, never enters the body and never aborts.
TEST_F(HLCFInterpretTest, UnknownBoundFails) {
  parse(R"mlir(
    test_hlcf.func {
      %c0 = test_hlcf.constant 0 : index
      %c1 = test_hlcf.constant 1 : index
      %ub = "test.unknown"() : () -> index
      hlcf.for [%c0 to %ub step %c1 slt add] (%i = %c0 : index) {
        hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
      }
      test_hlcf.return
    }
  )mlir");
  RecordingState state(&context);
  EXPECT_FALSE(state.run(body()));
  EXPECT_EQ(state.error, "non-constant loop bound");
  EXPECT_TRUE(state.trace.empty());
}

// A loop left by break and restarted by continue through a switch on the
// counter: it counts to 3.
TEST_F(HLCFInterpretTest, BreakAndContinueThroughSwitch) {
  parse(R"mlir(
    test_hlcf.func {
      %c0 = test_hlcf.constant 0 : index
      %c1 = test_hlcf.constant 1 : index
      %r = hlcf.loop (%i = %c0 : index) -> index {
        %n = index.add %i, %c1
        hlcf.switch %n default {
          hlcf.continue %n : index
        } case 3 {
          hlcf.break %n : index
        }
        hlcf.break %n : index
      }
      test_hlcf.return %r : index
    }
  )mlir");
  RecordingState state(&context);
  auto results = state.run(body());
  ASSERT_TRUE(results) << state.error;
  EXPECT_EQ(asInt((*results)[0]), 3);
  EXPECT_EQ(llvm::count(state.trace, "region #0 of 'hlcf.switch'"), 2);
  EXPECT_EQ(llvm::count(state.trace, "region #1 of 'hlcf.switch'"), 1);
  EXPECT_EQ(state.trace.back(), "after 'hlcf.loop'");
}

// A selector equal to a case value only in its low 32 bits takes the
// default region; a selector without a value fails.
TEST_F(HLCFInterpretTest, SwitchSelectsByTheWholeValue) {
  struct Case {
    const char *selector;
    const char *region;
  } cases[] = {
      {"5", "region #2 of 'hlcf.switch'"},
      {"7", "region #0 of 'hlcf.switch'"},
      {"4294967301", "region #0 of 'hlcf.switch'"},
      {"-2147483648", "region #1 of 'hlcf.switch'"},
  };
  for (const Case &c : cases) {
    parse(std::string(R"mlir(
      test_hlcf.func {
        %s = test_hlcf.constant )mlir") +
          c.selector + R"mlir( : index
        hlcf.switch %s default {
          hlcf.yield
        } case -2147483648 {
          hlcf.yield
        } case 5 {
          hlcf.yield
        } case 9 {
          hlcf.yield
        }
        test_hlcf.return
      }
    )mlir");
    RecordingState state(&context);
    ASSERT_TRUE(state.run(body())) << state.error;
    ASSERT_EQ(state.trace.size(), 2u);
    EXPECT_EQ(state.trace[0], c.region) << c.selector;
  }

  parse(R"mlir(
    test_hlcf.func {
      %s = "test.unknown"() : () -> index
      hlcf.switch %s default {
        hlcf.yield
      }
      test_hlcf.return
    }
  )mlir");
  RecordingState state(&context);
  EXPECT_FALSE(state.run(body()));
  EXPECT_EQ(state.error, "non-constant switch index");
}

// First condition false, second true: regions 1, 3 and 4 run and the
// results are those of region 4's yield. Values the first condition
// forwards reach the next condition.
TEST_F(HLCFInterpretTest, ElifChainRunsConditionsInOrder) {
  parse(R"mlir(
    test_hlcf.func {
      %f = test_hlcf.constant #brox<simd false> : !brox.scalar<bool>
      %t = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      %r = hlcf.elif -> index {
        %v = test_hlcf.constant 40 : index
        hlcf.elif.yield %f, %v : index
      } then (%a: index) {
        hlcf.yield %a : index
      } (%b: index) {
        hlcf.elif.yield %t, %b : index
      } then (%c: index) {
        %two = test_hlcf.constant 2 : index
        %sum = index.add %c, %two
        hlcf.yield %sum : index
      } else (%d: index) {
        hlcf.yield %d : index
      }
      test_hlcf.return %r : index
    }
  )mlir");
  RecordingState state(&context);
  auto results = state.run(body());
  ASSERT_TRUE(results) << state.error;
  EXPECT_EQ(asInt((*results)[0]), 42);
  std::vector<std::string> expected = {
      "region #1 of 'hlcf.elif'", "region #3 of 'hlcf.elif'",
      "region #4 of 'hlcf.elif'", "after 'hlcf.elif'"};
  EXPECT_EQ(state.trace, expected);
}

// Every condition false: the else region runs after the last condition.
TEST_F(HLCFInterpretTest, ElifChainFallsToElse) {
  parse(R"mlir(
    test_hlcf.func {
      %f = test_hlcf.constant #brox<simd false> : !brox.scalar<bool>
      %x = test_hlcf.constant 1 : index
      %y = test_hlcf.constant 2 : index
      %r = hlcf.elif -> index {
        hlcf.elif.yield %f
      } then {
        hlcf.yield %x : index
      } else {
        hlcf.yield %y : index
      }
      test_hlcf.return %r : index
    }
  )mlir");
  RecordingState state(&context);
  auto results = state.run(body());
  ASSERT_TRUE(results) << state.error;
  EXPECT_EQ(asInt((*results)[0]), 2);
  EXPECT_EQ(state.trace[1], "region #0 of 'hlcf.elif'");
}

// A condition whose value is no bool constant, or has none, is a
// non-constant condition: an error, never an abort.
TEST_F(HLCFInterpretTest, NonBoolConditionIsNotConstant) {
  parse(R"mlir(
    test_hlcf.func {
      %u = test_hlcf.constant #brox.unknown : !brox.scalar<bool>
      hlcf.elif {
        hlcf.elif.yield %u
      } then {
        hlcf.yield
      } else {
        hlcf.yield
      }
      test_hlcf.return
    }
  )mlir");
  RecordingState state(&context);
  EXPECT_FALSE(state.run(body()));
  EXPECT_EQ(state.error, "non-constant condition in elif chain.");

  // An integer scalar handed to the hook directly.
  auto yield = first<ElifYieldOp>();
  auto si32 =
      Q::BROX::SIMDType::get(&context, 1, Q::BROX::BROXDType(Q::DType::SI32));
  Attribute notBool = Q::BROX::SIMDAttr::get(
      Q::BROX::DTypeValue(llvm::APInt(32, 1),
                          Q::BROX::BROXDType(Q::DType::SI32)),
      si32);
  ASSERT_TRUE(notBool);
  RecordingState direct(&context);
  Q::ErrorTreeOrSuccess ran = yield.interpret({notBool}, direct);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.takeError().getMessage(),
            "non-constant condition in elif chain.");
  SmallVector<ControlFlowTarget> targets;
  yield.getBranchTargets({notBool}, targets);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].target, 2u);
  EXPECT_EQ(targets[1].target, 0u);
}

} // namespace
