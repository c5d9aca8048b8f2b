//===- ParametricInterpreterTest.cpp - Walking IR at compile time ---------===//

#include "InterpreterStandIns.h"

#include "llvm/ADT/StringExtras.h"

using namespace Q;
using namespace Q::Testing;

namespace {

/// Every run goes once through the stand-in hooks alone and once with the
/// interpreter running returns, branches and yields itself, as the hooks
/// say they run: the two must not differ in anything a test sees.
class ParametricInterpreterTest : public InterpreterTestBase,
                                  public ::testing::WithParamInterface<bool> {
protected:
  ParametricInterpreterTest() {
    if (GetParam())
      attachStandInControl(context);
    parse(kProgram);
  }

  std::unique_ptr<TestParametricEvaluator> make(uint32_t maxDepth,
                                                uint32_t outerDepth = 0) {
    return std::make_unique<TestParametricEvaluator>(*module, target, maxDepth,
                                                     outerDepth);
  }

  /// Runs `name` as a compile-time call: the caller opens the callee's
  /// scopes, the run closes them, whether it succeeds or fails.
  ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
  run(TestParametricEvaluator &evaluator, llvm::StringRef name,
      llvm::ArrayRef<int64_t> args) {
    evaluator.openCallScopes();
    auto ran =
        evaluator.executeRegion(lookupFunc(name).getBody(), integers(args));
    EXPECT_EQ(evaluator.getNumActiveFrames(), 0u);
    EXPECT_EQ(evaluator.evalScopes, 1u);
    EXPECT_EQ(evaluator.paramFrames, 0u);
    return ran;
  }
};

TEST_P(ParametricInterpreterTest, CallsReturnsAndRegionTransfers) {
  auto evaluator = make(100);
  for (const RunCase &c : getRunCases()) {
    SCOPED_TRACE(c.function);
    auto ran = run(*evaluator, c.function, c.args);
    ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
    EXPECT_EQ(toIntegers(*ran), c.results);
  }
}

TEST_P(ParametricInterpreterTest, FailuresCarryOneEntryPerFrame) {
  auto evaluator = make(100);
  for (const TraceCase &c : getTraceCases()) {
    SCOPED_TRACE(c.function);
    auto ran = run(*evaluator, c.function, {10});
    ASSERT_FALSE(ran);
    EXPECT_EQ(traceMessages(*ran.getError()), c.messages);
    auto again = run(*evaluator, "twice", {4});
    ASSERT_TRUE(again);
    EXPECT_EQ(toIntegers(*again), std::vector<int64_t>{8});
  }
  // An argument without a value is found where it is used.
  auto missing = run(*evaluator, "add", {1});
  ASSERT_FALSE(missing);
  EXPECT_EQ(traceMessages(*missing.getError()),
            (std::vector<std::string>{
                "failed to interpret function @add",
                "operand #1 of 'arith.addi' has no compile-time value; it is "
                "defined outside the running function or its defining "
                "operation produced none"}));

  // A block that is not left by its terminator is an error, not a walk off
  // its end.
  auto ran = run(*evaluator, "branchy", {1});
  ASSERT_FALSE(ran);
  EXPECT_EQ(traceMessages(*ran.getError()),
            (std::vector<std::string>{"failed to interpret function @branchy",
                                      "failed to fold operation cf.br()"}));
}

TEST_P(ParametricInterpreterTest, DepthLimitCountsEnclosingInterpreters) {
  struct Case {
    uint32_t maxDepth;
    uint32_t outerDepth;
    /// Frames of this interpreter active when the call was refused.
    size_t frames;
    const char *message;
  } cases[] = {
      {0, 0, 1, "interpreter is 1 levels deep - infinite recursion?"},
      {100, 0, 101, "interpreter is 101 levels deep - infinite recursion?"},
      {100, 40, 61, "interpreter is 101 levels deep - infinite recursion?"},
      {3, 2, 2, "interpreter is 4 levels deep - infinite recursion?"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.maxDepth) + "/" +
                 std::to_string(c.outerDepth));
    auto evaluator = make(c.maxDepth, c.outerDepth);
    EXPECT_EQ(evaluator->getOuterDepth(), c.outerDepth);
    auto ran = run(*evaluator, "recurse", {1});
    ASSERT_FALSE(ran);
    std::vector<std::string> messages = traceMessages(*ran.getError());
    EXPECT_EQ(messages.back(), c.message);
    EXPECT_EQ(llvm::count(messages, "failed to interpret function @recurse"),
              static_cast<std::ptrdiff_t>(c.frames));
  }
}

TEST_P(ParametricInterpreterTest, StepBudgetEndsALoopThatNeverEnds) {
  auto evaluator = make(100);
  EXPECT_EQ(evaluator->getStepBudget(),
            ParametricIRInterpreter::kDefaultStepBudget);
  evaluator->setStepBudget(5000);
  auto ran = run(*evaluator, "forever", {});
  ASSERT_FALSE(ran);
  EXPECT_EQ(traceMessages(*ran.getError()),
            (std::vector<std::string>{
                "failed to interpret function @forever",
                "compile-time evaluation ran more than 5000 operations; "
                "check for a loop that never ends, or raise the interpreter's "
                "step budget"}));
  auto summed = run(*evaluator, "sum_to", {100});
  ASSERT_TRUE(summed);
  EXPECT_EQ(toIntegers(*summed), std::vector<int64_t>{5050});
}

/// On arith.constant: records the call operation and how many values the
/// frame already holds, then yields its value. With a `rerun` count it runs
/// itself again that many times, keeping its progress in the frame's
/// per-operation state.
struct FrameProbe
    : BytecodeInterpreterOpInterface::ExternalModel<FrameProbe,
                                                    mlir::arith::ConstantOp> {
  static inline std::vector<mlir::Operation *> origins;
  static inline std::vector<size_t> valuesSeen;

  static ErrorTreeOrSuccess run(mlir::Operation *op,
                                llvm::ArrayRef<mlir::Attribute>, const void *,
                                ParametricInterpreterState &state) {
    origins.push_back(state.getOrigin(0));
    valuesSeen.push_back(state.currentFrame().getNumValues());
    auto constant = llvm::cast<mlir::arith::ConstantOp>(op);
    if (auto rerun = op->getAttrOfType<mlir::IntegerAttr>("rerun")) {
      auto &progress = state.currOpSideEffectState()[op];
      int64_t done =
          progress.currentIter
              ? llvm::cast<mlir::IntegerAttr>(progress.currentIter).getInt()
              : 0;
      auto count = mlir::IntegerAttr::get(constant.getType(), done + 1);
      progress.currentIter = count;
      if (done + 1 < rerun.getInt())
        state.transferControlFlowToParent(op, {count});
      else
        state.mapResults({count});
      return SuccessType();
    }
    state.mapResults({constant.getValueAttr()});
    return SuccessType();
  }

  OpBytecodeGenerator getBytecodeGenerator(mlir::Operation *) const {
    OpBytecodeGenerator generator;
    generator.parametric_interpret = run;
    return generator;
  }
};

TEST_P(ParametricInterpreterTest, OriginsAndReusedFrames) {
  mlir::arith::ConstantOp::attachInterface<FrameProbe>(context);
  auto evaluator = make(100);
  FrameProbe::origins.clear();
  FrameProbe::valuesSeen.clear();
  auto ran = run(*evaluator, "fib", {6});
  ASSERT_TRUE(ran);
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{8});
  // The first constant of every call of @fib runs when only %n is known:
  // frames reused at the same depth start empty.
  auto fib = lookupFunc("fib");
  size_t firstRuns = 0;
  for (size_t i = 0; i < FrameProbe::origins.size(); ++i) {
    if (FrameProbe::valuesSeen[i] == 1)
      ++firstRuns;
    // Every constant runs in @fib; the outermost call has no origin, the
    // others were made by a call in @fib.
    mlir::Operation *origin = FrameProbe::origins[i];
    EXPECT_TRUE(!origin ||
                (llvm::isa<mlir::func::CallOp>(origin) &&
                 origin->getParentOfType<mlir::func::FuncOp>() == fib));
  }
  EXPECT_EQ(FrameProbe::origins.front(), nullptr);
  // fib(6) makes 25 calls.
  EXPECT_EQ(firstRuns, 25u);
}

TEST_P(ParametricInterpreterTest, ReusedFramesStartWithoutValues) {
  mlir::arith::ConstantOp::attachInterface<OnceProbe>(context);
  OnceProbe::executions = 0;
  parse(kReuseProgram);
  auto evaluator = make(10);
  auto ran = run(*evaluator, "user", {});
  ASSERT_FALSE(ran);
  EXPECT_EQ(traceMessages(*ran.getError()), getReuseTrace());
  EXPECT_EQ(OnceProbe::executions, 2u);
}

TEST_P(ParametricInterpreterTest, ParentTransferRunsTheOperationAgain) {
  mlir::arith::ConstantOp::attachInterface<FrameProbe>(context);
  parse(R"(
    func.func @count() -> i64 {
      %c = arith.constant {rerun = 4 : i64} 0 : i64
      return %c : i64
    })");
  auto evaluator = make(10);
  FrameProbe::origins.clear();
  auto ran = run(*evaluator, "count", {});
  ASSERT_TRUE(ran);
  // The first operation of its block ran four times.
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{4});
  EXPECT_EQ(FrameProbe::origins.size(), 4u);
}

TEST_P(ParametricInterpreterTest, ReturnsReleaseTheirFramesStackMemory) {
  mlir::arith::ConstantOp::attachInterface<StackProbe>(context);
  parse(kStackProgram);
  auto evaluator = make(10);
  auto ran = run(*evaluator, "caller", {});
  ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
  EXPECT_EQ(toIntegers(*ran), (std::vector<int64_t>{1, 3, 2}));
  EXPECT_TRUE(evaluator->stackTable.blobs.empty());
}

TEST_P(ParametricInterpreterTest, ResultSlotRunsCheckTheirPreconditions) {
  auto evaluator = make(10);
  mlir::Type i64Type = mlir::IntegerType::get(&context, 64);
  auto ran = evaluator->executeRegionWithResultSlot(
      lookupFunc("forever").getBody(), {}, i64Type);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.getError()->getMessage(),
            "internal error: region has no arguments");

  TestParametricEvaluator withoutTarget(*module, TargetInfoAttr(), 10);
  ran = withoutTarget.executeRegionWithResultSlot(lookupFunc("id").getBody(),
                                                  {}, i64Type);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.getError()->getMessage(),
            "call into memory requires a target model");
  ran = withoutTarget.executeRegionWithResultSlot(
      lookupFunc("id").getBody(), {}, i64Type,
      mlir::LLVM::LLVMPointerType::get(&context));
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.getError()->getMessage(),
            "call into memory requires a target model");
}

TEST_P(ParametricInterpreterTest, MemRefReadsKeepTheRunningMemory) {
  auto evaluator = make(10);
  auto image =
      llvm::cast<MemRefAttr>(mlir::parseAttribute(kImagePointer, &context));
  mlir::Type i64Type = mlir::IntegerType::get(&context, 64);
  ErrorOr<mlir::TypedAttr> loaded =
      evaluator->loadAttributeFromMemRef(image, i64Type);
  ASSERT_TRUE(loaded) << loaded.getError();
  EXPECT_EQ(*loaded, i64(42));
  // The image's blob stays placed: the parametric evaluation that asked is
  // still running.
  EXPECT_EQ(evaluator->heapTable.blobs.size(), 1u);
  // A read of a type the blob cannot hold fails with the reader's message.
  ErrorOr<mlir::TypedAttr> tooWide = evaluator->loadAttributeFromMemRef(
      image, mlir::IntegerType::get(&context, 128));
  ASSERT_FALSE(tooWide);
  EXPECT_STREQ(tooWide.getError(), "memory access size 16 is out-of-bounds");
}

TEST_P(ParametricInterpreterTest, ResultSlotRunsTakeThePointerType) {
  parse(kMemoryProgram);
  auto evaluator = make(10);
  mlir::Type i64Type = mlir::IntegerType::get(&context, 64);
  mlir::Type ptrType = mlir::LLVM::LLVMPointerType::get(&context);
  evaluator->openCallScopes();
  auto ran = evaluator->executeRegionWithResultSlot(
      lookupFunc("fill").getBody(), {i64(21)}, i64Type, ptrType);
  ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
  EXPECT_EQ(*ran, i64(42));

  evaluator->openCallScopes();
  ran = evaluator->executeRegionWithResultSlot(
      lookupFunc("bump").getBody(), {}, mlir::TypedAttr(i64(41)), ptrType);
  ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
  EXPECT_EQ(*ran, i64(42));

  evaluator->openCallScopes();
  ran = evaluator->executeRegionWithResultSlot(
      lookupFunc("fail_after_store").getBody(), {i64(7)}, i64Type, ptrType);
  ASSERT_FALSE(ran);
  EXPECT_EQ(traceMessages(*ran.getError()).back(),
            "failed to fold operation arith.divsi(7 : i64, 0 : i64)");
  // Scopes, frames and memory are as before each run.
  EXPECT_EQ(evaluator->evalScopes, 1u);
  EXPECT_EQ(evaluator->paramFrames, 0u);
  EXPECT_EQ(evaluator->getNumActiveFrames(), 0u);
  EXPECT_TRUE(evaluator->stackTable.blobs.empty());
}

/// Each run numbers the values afresh: an operation added or removed
/// between runs is seen, even when a new operation takes the address of one
/// erased before.
TEST_P(ParametricInterpreterTest, RunsSeeTheIRAsItIsNow) {
  auto evaluator = make(10);
  auto add = lookupFunc("add");
  auto ran = run(*evaluator, "add", {3, 4});
  ASSERT_TRUE(ran);
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{7});

  mlir::Operation *ret = add.getBody().front().getTerminator();
  mlir::OpBuilder builder(ret);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    mlir::Value a = add.getArgument(0), b = add.getArgument(1);
    auto product = mlir::arith::MulIOp::create(builder, add.getLoc(), a, b);
    auto sum = mlir::arith::AddIOp::create(builder, add.getLoc(), product, a);
    mlir::Value old = ret->getOperand(0);
    ret->setOperand(0, sum);
    ran = run(*evaluator, "add", {3, 4});
    ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
    EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{15});

    ret->setOperand(0, old);
    sum->erase();
    product->erase();
    ran = run(*evaluator, "add", {3, 4});
    ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
    EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{7});
  }
}

/// A layout numbers a region's values when the region is first entered;
/// regions around it within the function come first, values from outside
/// the function have no slot.
TEST_P(ParametricInterpreterTest, LayoutsNumberRegionsAsTheyAreEntered) {
  auto fib = lookupFunc("fib");
  detail::ParametricSlotLayout layout(fib);
  mlir::Region &body = fib.getBody();
  auto ifOp = llvm::cast<mlir::scf::IfOp>(
      *llvm::find_if(body.front(), [](mlir::Operation &op) {
        return llvm::isa<mlir::scf::IfOp>(op);
      }));
  mlir::Region &elseRegion = ifOp.getElseRegion();
  mlir::Value n = body.front().getArgument(0);
  mlir::Value sum = elseRegion.front().getTerminator()->getOperand(0);

  // A nested region entered first lays out the body around it.
  std::optional<detail::ParametricRegionEntry> entry =
      layout.enterRegion(elseRegion);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->numArgs, 0u);
  size_t bodyOps = body.front().getOperations().size();
  size_t elseOps = elseRegion.front().getOperations().size();
  EXPECT_EQ(layout.getNumRecords(), bodyOps + elseOps);
  EXPECT_EQ(layout.lookupSlot(n), 0u);
  ASSERT_NE(layout.lookupSlot(sum), detail::ParametricSlotLayout::kNoSlot);
  EXPECT_LT(layout.lookupSlot(sum), layout.getNumSlots());
  // The then region is not laid out until it is asked for.
  mlir::Value yielded =
      ifOp.getThenRegion().front().getTerminator()->getOperand(0);
  EXPECT_EQ(yielded, n);
  uint32_t thenYield =
      layout.getRecordIndex(ifOp.getThenRegion().front().getTerminator());
  ASSERT_NE(thenYield, detail::ParametricSlotLayout::kNoSlot);
  EXPECT_EQ(layout.getNumRecords(), bodyOps + elseOps + 1);
  // Entering again changes nothing.
  uint32_t slots = layout.getNumSlots();
  EXPECT_EQ(layout.enterRegion(body)->blockStart, 0u);
  EXPECT_EQ(layout.getNumSlots(), slots);
  EXPECT_EQ(layout.getNumRecords(), bodyOps + elseOps + 1);

  // Every record reads its operands from the slots of their definitions,
  // and an operation's records follow its block.
  for (uint32_t index = 0; index < layout.getNumRecords(); ++index) {
    const detail::ParametricOpRecord &record = layout.getRecord(index);
    EXPECT_EQ(layout.getRecordIndex(record.op), index);
    ASSERT_EQ(record.numOperands, record.op->getNumOperands());
    for (auto [i, operand] : llvm::enumerate(record.op->getOperands()))
      EXPECT_EQ(layout.getOperandSlots(record)[i], layout.lookupSlot(operand));
    EXPECT_EQ(layout.getRecord(record.blockStart).op,
              &record.op->getBlock()->front());
  }
  // The yield's parent is the if.
  EXPECT_EQ(layout.getRecord(layout.getRecord(thenYield).parentRecord).op,
            ifOp.getOperation());

  // Values of another function have no slot here.
  auto add = lookupFunc("add");
  EXPECT_EQ(layout.lookupSlot(add.getArgument(0)),
            detail::ParametricSlotLayout::kNoSlot);
  EXPECT_EQ(layout.lookupSlot(mlir::Value()),
            detail::ParametricSlotLayout::kNoSlot);
}

TEST_P(ParametricInterpreterTest, ControlIsTheInterpretersWhereItFits) {
  using Kind = BytecodeControl::Kind;
  // Each function's records by control once every region is laid out:
  // returns, branches, yields and calls. A call whose hook says how it
  // opens its callee's scopes is the interpreter's too; whether it passes
  // parameter values is seen when it runs.
  struct Case {
    const char *function;
    unsigned returns, branches, yields, calls;
  } cases[] = {
      {"fib", 1, 1, 2, 2},
      {"twice", 1, 0, 0, 1},
      {"bound_twice", 1, 0, 0, 1},
      // An if without else is still a branch: its empty region is the
      // hook's to continue after.
      {"clamp_negative", 1, 1, 1, 0},
      // The yields of a loop are not a branch's.
      {"sum_to", 1, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    auto function = lookupFunc(c.function);
    detail::ParametricSlotLayout layout(function);
    function.walk([&](mlir::Operation *op) {
      if (op != function.getOperation())
        EXPECT_NE(layout.getRecordIndex(op),
                  detail::ParametricSlotLayout::kNoSlot);
    });
    unsigned counts[6] = {0, 0, 0, 0, 0, 0};
    for (uint32_t index = 0; index < layout.getNumRecords(); ++index)
      ++counts[static_cast<unsigned>(layout.getRecord(index).control)];
    bool own = GetParam();
    EXPECT_EQ(counts[static_cast<unsigned>(Kind::DirectCall)],
              own ? c.calls : 0);
    EXPECT_EQ(counts[static_cast<unsigned>(Kind::Return)], own ? c.returns : 0);
    EXPECT_EQ(counts[static_cast<unsigned>(Kind::Branch)],
              own ? c.branches : 0);
    EXPECT_EQ(counts[static_cast<unsigned>(Kind::YieldToParent)],
              own ? c.yields : 0);
  }
}

/// The calls `fib(n)` makes through its call operations.
static unsigned countFibCalls(int64_t n) {
  return n < 2 ? 0 : 2 + countFibCalls(n - 1) + countFibCalls(n - 2);
}

/// The calls of `mixed_fib(n)` that pass parameter values, and those that
/// do not.
static std::pair<unsigned, unsigned> countMixedFibCalls(int64_t n) {
  if (n < 2)
    return {0, 0};
  auto [bound1, unbound1] = countMixedFibCalls(n - 1);
  auto [bound2, unbound2] = countMixedFibCalls(n - 2);
  return {1 + bound1 + bound2, 1 + unbound1 + unbound2};
}

TEST_P(ParametricInterpreterTest, CallSitesFindTheirCalleeOncePerRun) {
  bool own = GetParam();
  auto evaluator = make(100);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    evaluator->numLookups = 0;
    auto ran = run(*evaluator, "fib", {8});
    ASSERT_TRUE(ran);
    EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{21});
    // The interpreter's own calls look each of the two call sites' callee
    // up once a run; the hook looks it up on every call.
    EXPECT_EQ(evaluator->numLookups, own ? 2u : countFibCalls(8));
  }
  // A call that passes parameter values runs its hook every time, beside
  // calls the interpreter makes itself.
  evaluator->numLookups = 0;
  auto ran = run(*evaluator, "mixed_fib", {8});
  ASSERT_TRUE(ran);
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{21});
  auto [bound, unbound] = countMixedFibCalls(8);
  EXPECT_EQ(evaluator->numLookups, own ? bound + 1 : bound + unbound);
}

INSTANTIATE_TEST_SUITE_P(HooksOrOwnControl, ParametricInterpreterTest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "OwnControl" : "Hooks";
                         });

struct ParametricSide : ControlSideBase {
  using ControlSideBase::ControlSideBase;

  /// The values or the whole report of one run, then the scopes, parameter
  /// values and frames it asked the evaluator for, and the operations it
  /// ran.
  std::string run(llvm::StringRef function, llvm::ArrayRef<int64_t> args,
                  uint64_t budget, uint32_t maxDepth, uint64_t &steps) {
    TestParametricEvaluator evaluator(*module, target, maxDepth);
    evaluator.setStepBudget(budget);
    evaluator.openCallScopes();
    evaluator.logging = true;
    auto ran = evaluator.executeRegion(body(function), integers(args));
    steps = evaluator.getNumSteps();
    // Failed or not, the run closed every scope it opened.
    EXPECT_EQ(evaluator.getNumActiveFrames(), 0u);
    EXPECT_EQ(evaluator.evalScopes, 1u);
    EXPECT_EQ(evaluator.paramFrames, 0u);
    return describe(ran) + evaluator.events;
  }
};

TEST(ParametricControlTest, RunsAsTheHooksRunUnderEveryBudget) {
  ParametricSide hooks(false), own(true);
  ASSERT_TRUE(hooks.module && own.module);
  // Recursion, an if without else, calls that pass parameter values (alone
  // and within recursion), a failure three calls deep, a callee without a
  // body, a block left without its terminator, and recursion stopped by the
  // depth limit: under every budget up to the whole run, the same values or
  // the same report at the same locations, after the same count of
  // operations and the same scopes opened and closed in the same order.
  const ControlCase cases[] = {
      {"fib", {7}, 100, true},
      {"mixed_fib", {6}, 100, true},
      {"bound_twice", {3}, 100, true},
      {"clamp_negative", {-4}, 100, true},
      {"clamp_negative", {4}, 100, true},
      {"twice", {3}, 100, true},
      {"swap", {1, 2}, 100, true},
      {"call_swap", {1, 2}, 100, true},
      {"order", {5, 3}, 100, true},
      {"outer", {10}, 100, false},
      {"calls_external", {1}, 100, false},
      {"calls_branchy", {1}, 100, false},
      {"recurse", {1}, 5, false},
  };
  expectOwnControlRunsAsTheHooks(hooks, own, cases);
}

} // namespace
