//===- HLCFInterpreterTest.cpp - Compile-time hooks of hlcf
//----------------===//
//
// The hooks run against a state that records where they send control. A
// small driver follows those transfers through whole bodies, as the
// interpreters do, so loops, exits and branches are seen end to end.
//
//===----------------------------------------------------------------------===//

#include "HLCFTestContext.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/InertInterpreterState.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/DenseMap.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::HLCF;

namespace {

/// Records the control transfers the hooks ask for; nothing else happens.
class RecordingState : public Q::Testing::InertInterpreterState {
public:
  using InertInterpreterState::InertInterpreterState;

  // One requested jump. Exactly one of the two pointers is set: `region` means enter that region
  // with `values` as its block arguments, `op` means go on after that operation with `values` as
  // its results.
  struct Transfer {
    Region *region = nullptr;
    Operation *op = nullptr;
    SmallVector<Attribute> values;
  };
  // In the order requested and never cleared here, so callers compare the size before and after a
  // hook to see whether it asked for a jump.
  std::vector<Transfer> transfers;

  // Leaves a construct: `op` is finished and takes `results`, as when a break ends its loop.
  void transferControlFlowTo(Operation *op,
                             ArrayRef<Attribute> results) override {
    // The values are copied because an ArrayRef does not own its storage, and the driver reads the
    // record after the hook has returned.
    transfers.push_back({nullptr, op, SmallVector<Attribute>(results)});
  }
  // Enters a region, as when an if picks a branch or a loop starts another iteration.
  void transferControlFlowTo(Region &region,
                             ArrayRef<Attribute> args) override {
    transfers.push_back({&region, nullptr, SmallVector<Attribute>(args)});
  }
};

/// The outcome of a run: the values returned, or the hook's message.
struct RunResult {
  // Meaningful only while `error` is empty, which is why the tests check the error first.
  SmallVector<Attribute> values;
  std::string error;
  // Operations visited, including constants and the final return; run() uses it as its limit.
  unsigned steps = 0;
};

// The tests either run a whole function body with run(), or call one hook with hand-made operands
// through runHook(). Both go through `state`, whose records show where control would go.
class HLCFInterpreterTest : public Q::Testing::DialectTestFixture {
protected:
  // The dialect must be loaded before a program is parsed. Unregistered dialects are allowed for
  // the "test.unknown" operation, which supplies a condition that is no constant.
  HLCFInterpreterTest() : state(&context, Q::TargetInfoAttr()) {
    Testing::loadTestHLCFDialect(context);
    context.allowUnregisteredDialects();
  }

  // With `verify` false, IR that breaks the operations' rules can still be built, as the test of
  // exits without a loop needs. A parse error is reported here, but the null module is still
  // returned, so callers must check it.
  OwningOpRef<ModuleOp> parse(llvm::StringRef text, bool verify = true) {
    ParserConfig config(&context, verify);
    OwningOpRef<ModuleOp> module;
    std::vector<std::string> errors = Q::Testing::collectErrors(
        context, [&] { module = parseSourceString<ModuleOp>(text, config); });
    EXPECT_TRUE(module) << (errors.empty() ? "" : errors.front());
    return module;
  }

  /// Runs one operation's interpret hook, through the record the
  /// interpreters read.
  Q::ErrorTreeOrSuccess runHook(Operation *op, ArrayRef<Attribute> operands) {
    // The checks below also pin the shape of the record: both interpret hooks exist, while there
    // is no compile hook and the payload size is 0. They are EXPECTs because ASSERT macros need a
    // function returning void.
    Q::OpBytecodeGenerator generator = Q::getBytecodeGenerator(op);
    EXPECT_TRUE(generator.interpret) << op->getName().getStringRef().str();
    EXPECT_TRUE(generator.parametric_interpret);
    EXPECT_FALSE(generator.compile);
    EXPECT_EQ(generator.payloadSize, 0u);
    return generator.interpret(op, operands, nullptr, state);
  }

  /// Runs the body of the first function of `module`: constants fold,
  /// everything else goes through its hook and the transfer it records.
  RunResult run(ModuleOp module) {
    RunResult result;
    // The driver's environment, from each SSA value to the attribute it holds now.
    llvm::DenseMap<Value, Attribute> values;
    // A value without an entry gives a null attribute, so the hook sees an unknown operand and can
    // report it.
    auto lookup = [&](ValueRange operands) {
      SmallVector<Attribute> out;
      for (Value value : operands)
        out.push_back(values.lookup(value));
      return out;
    };
    Block::iterator pc = bodyOf(module).begin();
    // Bounds a loop that never breaks: at most 999 operations are visited before the run ends with
    // "no end" instead of hanging.
    while (++result.steps < 1000) {
      Operation &op = *pc;
      if (auto ret = llvm::dyn_cast<Testing::ReturnOp>(op)) {
        result.values = lookup(ret.getOperands());
        return result;
      }
      Attribute constant;
      // Constants are bound directly and never reach runHook(), so they need no interpret hook.
      if (matchPattern(&op, m_Constant(&constant))) {
        values[op.getResult(0)] = constant;
        ++pc;
        continue;
      }
      // Taken before the hook runs; the difference afterwards tells a jump from plain
      // fall-through.
      size_t before = state.transfers.size();
      Q::ErrorTreeOrSuccess ran = runHook(&op, lookup(op.getOperands()));
      if (!ran) {
        result.error = ran.getError()->getMessage().str();
        // A hook that fails must not have moved control as well.
        EXPECT_EQ(state.transfers.size(), before);
        return result;
      }
      // No jump was requested, so execution goes on with the next operation in the block. Nothing
      // is bound for the results of the operation passed over.
      if (state.transfers.size() == before) {
        ++pc;
        continue;
      }
      // Two jumps from one hook would leave it unclear where to go; only the last would be
      // followed.
      EXPECT_EQ(state.transfers.size(), before + 1);
      // This reference into the vector stays valid because no further hook, and so no push_back,
      // runs before its last use.
      RecordingState::Transfer &transfer = state.transfers.back();
      if (transfer.region) {
        Block &entry = transfer.region->front();
        EXPECT_EQ(entry.getNumArguments(), transfer.values.size());
        // Entering a loop body again overwrites the arguments of the previous iteration. zip stops
        // at the shorter range, so a wrong count is reported above without reading past the end.
        for (auto [arg, value] :
             llvm::zip(entry.getArguments(), transfer.values))
          values[arg] = value;
        pc = entry.begin();
      } else {
        // The results are bound before moving on, since the operations that follow may use them.
        EXPECT_EQ(transfer.op->getNumResults(), transfer.values.size());
        for (auto [res, value] :
             llvm::zip(transfer.op->getResults(), transfer.values))
          values[res] = value;
        // The iterator belongs to the block that holds the operation, so this also steps out of
        // several nested regions at once, as when a break inside an if ends the loop around it.
        pc = std::next(Block::iterator(transfer.op));
      }
    }
    result.error = "no end";
    return result;
  }

  /// The body of the first function of `module`.
  static Block &bodyOf(ModuleOp module) {
    // Needs a module with at least one function, since begin() is dereferenced unchecked.
    Testing::FuncOp func = *module.getOps<Testing::FuncOp>().begin();
    return func.getBody().front();
  }

  Attribute i64(int64_t value) {
    return IntegerAttr::get(IntegerType::get(&context, 64), value);
  }

  // Shared by all hook calls of one test. GoogleTest builds a new fixture per test, so each starts
  // with no transfers.
  RecordingState state;
};

TEST_F(HLCFInterpreterTest, IfTakesTheRegionItsConditionNames) {
  constexpr llvm::StringLiteral program = R"(
    test_hlcf.func {
      %c = test_hlcf.constant #brox<simd COND> : !brox.scalar<bool>
      %r = hlcf.if %c -> i64 {
        %a = test_hlcf.constant 1 : i64
        hlcf.yield %a : i64
      } else {
        %b = test_hlcf.constant 2 : i64
        hlcf.yield %b : i64
      }
      test_hlcf.return %r : i64
    }
  )";
  // std::pair stores the literals as const char *, so both entries have the same type although the
  // strings differ in length, and the list can be iterated.
  for (auto [cond, expected] : {std::pair{"true", 1}, std::pair{"false", 2}}) {
    SCOPED_TRACE(cond);
    std::string text = program.str();
    // Replaces the four characters of the placeholder, which occurs once in the program; the new
    // word may have another length.
    text.replace(text.find("COND"), 4, cond);
    OwningOpRef<ModuleOp> module = parse(text);
    ASSERT_TRUE(module);
    RunResult result = run(*module);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.values, SmallVector<Attribute>{i64(expected)});
  }
}

TEST_F(HLCFInterpreterTest, ConditionsWithoutTruthValuesFail) {
  OwningOpRef<ModuleOp> module = parse(R"(
    test_hlcf.func {
      %c = "test.unknown"() : () -> !brox.scalar<bool>
      hlcf.if %c {
        hlcf.yield
      } else {
        hlcf.yield
      }
      test_hlcf.return
    }
  )");
  ASSERT_TRUE(module);
  // Only the operation is needed here; the conditions are passed to its hook by hand, not taken
  // from %c.
  IfOp ifOp = *bodyOf(*module).getOps<IfOp>().begin();
  // Unknown, not a SIMD constant, a SIMD constant that is no scalar bool:
  // none of them aborts.
  std::vector<Attribute> conds = {
      Attribute(), IntegerAttr::get(IntegerType::get(&context, 1), 1),
      parseAttr("#brox<simd 1> : !brox.scalar<si32>"),
      parseAttr("#brox<simd <true, true>> : !brox.simd<2, bool>")};
  for (Attribute cond : conds) {
    SCOPED_TRACE(Q::Testing::printed(cond));
    Q::ErrorTreeOrSuccess ran = runHook(ifOp, {cond});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.getError()->getMessage().str(), "non-constant condition");
    // The error has to carry the location of the if itself, so that a user is pointed to it.
    EXPECT_EQ(ran.getError()->getLocation(), ifOp.getLoc());
  }
  // None of the four failures may have picked a branch.
  EXPECT_TRUE(state.transfers.empty());
}

TEST_F(HLCFInterpreterTest, LoopsRunUntilTheyBreak) {
  // The first iteration continues through an if with new values; the
  // second breaks with them.
  OwningOpRef<ModuleOp> module = parse(R"(
    test_hlcf.func {
      %t = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      %f = test_hlcf.constant #brox<simd false> : !brox.scalar<bool>
      %a = test_hlcf.constant 1 : i64
      %b = test_hlcf.constant 2 : i64
      %r:2 = hlcf.loop (%go = %t : !brox.scalar<bool>, %v = %a : i64) -> (i64, i64) {
        hlcf.if %go {
          hlcf.continue %f, %b : !brox.scalar<bool>, i64
        } else {
          hlcf.yield
        }
        hlcf.break %v, %a : i64, i64
      }
      test_hlcf.return %r#0, %r#1 : i64, i64
    }
  )");
  ASSERT_TRUE(module);
  RunResult result = run(*module);
  ASSERT_EQ(result.error, "");
  // 2 is the value the continue passed to %v, while 1 is %a, read from outside the loop. Had %v
  // kept its initial value, the first result would be 1.
  EXPECT_EQ(result.values, (SmallVector<Attribute>{i64(2), i64(1)}));
}

TEST_F(HLCFInterpreterTest, BreakingAtOnceGivesTheInitialValues) {
  OwningOpRef<ModuleOp> module = parse(R"(
    test_hlcf.func {
      %a = test_hlcf.constant 5 : i64
      %r = hlcf.loop (%v = %a : i64) -> i64 {
        hlcf.break %v : i64
      }
      test_hlcf.return %r : i64
    }
  )");
  ASSERT_TRUE(module);
  RunResult result = run(*module);
  ASSERT_EQ(result.error, "");
  // The loop's operand becomes %v on entry, and the break returns it without a second iteration.
  EXPECT_EQ(result.values, SmallVector<Attribute>{i64(5)});
}

TEST_F(HLCFInterpreterTest, LabelledExitsReachOuterLoops) {
  // The labelled break leaves both loops with the outer loop's result; the
  // labelled continue restarts the outer loop, not the inner one.
  OwningOpRef<ModuleOp> module = parse(R"(
    test_hlcf.func {
      %t = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      %f = test_hlcf.constant #brox<simd false> : !brox.scalar<bool>
      %a = test_hlcf.constant 1 : i64
      %b = test_hlcf.constant 2 : i64
      %r = hlcf.loop "outer" (%first = %t : !brox.scalar<bool>) -> i64 {
        hlcf.loop {
          hlcf.if %first {
            hlcf.continue "outer" %f : !brox.scalar<bool>
          } else {
            hlcf.yield
          }
          hlcf.break "outer" %b : i64
        }
        hlcf.break %a : i64
      }
      test_hlcf.return %r : i64
    }
  )");
  ASSERT_TRUE(module);
  RunResult result = run(*module);
  ASSERT_EQ(result.error, "");
  // The first outer pass continues with %first false, the second reaches the labelled break with
  // %b = 2. A break that left just the inner loop would go on to `hlcf.break %a` and give 1. A
  // continue that restarted the inner loop would find %first still true and spin until the step
  // limit.
  EXPECT_EQ(result.values, SmallVector<Attribute>{i64(2)});
}

TEST_F(HLCFInterpreterTest, ExitsWithoutTheirLoopFail) {
  // Unverified IR: the hooks report instead of following a null loop.
  OwningOpRef<ModuleOp> module = parse(R"(
    test_hlcf.func {
      %t = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      hlcf.if %t {
        hlcf.break "missing"
      } else {
        hlcf.continue
      }
      hlcf.loop {
        hlcf.break %t : !brox.scalar<bool>
      }
      test_hlcf.return
    }
  )",
                                       /*verify=*/false);
  ASSERT_TRUE(module);
  Block &body = bodyOf(*module);
  auto ifOp = *body.getOps<IfOp>().begin();
  auto loop = *body.getOps<LoopOp>().begin();
  struct Case {
    Operation *op;
    const char *error;
  };
  for (const Case &c :
       {Case{&ifOp.getThenBlock()->back(),
             "'hlcf.break' is not nested in a loop it serves"},
        Case{&ifOp.getElseBlock()->back(),
             "'hlcf.continue' is not nested in a loop it serves"},
        Case{&loop.getBody().front().back(),
             "'hlcf.break' forwards 1 values but its loop takes 0"}}) {
    // Null attributes, one per operand: these errors depend on the nesting and the number of
    // values, not on what the values are.
    SmallVector<Attribute> operands(c.op->getNumOperands());
    Q::ErrorTreeOrSuccess ran = runHook(c.op, operands);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.getError()->getMessage().str(), c.error);
  }
  // A reported exit must not also have sent control anywhere.
  EXPECT_TRUE(state.transfers.empty());
}

} // namespace
