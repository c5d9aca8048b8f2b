//===- BytecodeInterpreterTest.cpp - Running bytecode at compile time -----===//

#include "InterpreterStandIns.h"

#include "Dialect/Interp/IR/OpFolding.h"

#include "mlir/IR/Builders.h"

#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <functional>
#include <string>

using namespace Q;
using namespace Q::Testing;

namespace {

/// Every run goes once through the stand-in hooks alone and once with the
/// interpreter running calls, returns, branches and yields itself, as the
/// hooks say they run: the two must not differ in anything a test sees.
class BytecodeInterpreterTest : public InterpreterTestBase,
                                public ::testing::WithParamInterface<bool> {
protected:
  BytecodeInterpreterTest() {
    if (GetParam())
      attachStandInControl(context);
    parse(kProgram);
    evaluator = std::make_unique<TestBytecodeEvaluator>(*module, target, cache);
  }

  /// Runs `name` and ends the run as the region entry points do.
  ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
  run(llvm::StringRef name, llvm::ArrayRef<int64_t> args) {
    auto ran = evaluator->interpretFunction(lookupFunc(name).getBody(),
                                            integers(args));
    if (!ran) {
      ErrorTree trace = evaluator->addStackTrace(ran.takeError());
      evaluator->resetExecutor();
      return trace;
    }
    EXPECT_EQ(evaluator->getNumActiveFrames(), 0u);
    evaluator->resetExecutor();
    return ran;
  }

  StubBytecodeCache cache;
  std::unique_ptr<TestBytecodeEvaluator> evaluator;
};

TEST_P(BytecodeInterpreterTest, CallsReturnsAndRegionTransfers) {
  for (const RunCase &c : getRunCases()) {
    SCOPED_TRACE(c.function);
    auto ran = run(c.function, c.args);
    ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
    EXPECT_EQ(toIntegers(*ran), c.results);
    EXPECT_EQ(evaluator->getPc(), BytecodeInterpreter::kNoPc);
    EXPECT_EQ(evaluator->getCurrentBytecode(), nullptr);
  }
}

TEST_P(BytecodeInterpreterTest, EachFunctionIsTranslatedOnce) {
  // fib(15) makes hundreds of calls of one function, at depths visited over
  // and over: one translation, and reused frames give the right sums.
  auto ran = run("fib", {15});
  ASSERT_TRUE(ran);
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{610});
  EXPECT_EQ(cache.numTranslations, 1u);
  ran = run("fib", {12});
  ASSERT_TRUE(ran);
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{144});
  EXPECT_EQ(cache.numTranslations, 1u);
}

TEST_P(BytecodeInterpreterTest, EndedInterpretersHandOnTheirMarkers) {
  // The elaborator makes an interpreter for every iteration it unrolls:
  // each used to make a distinct attribute of its own, which the context
  // keeps for good. Those alive at once keep markers of their own.
  mlir::Attribute outer = evaluator->unboxedMarker;
  llvm::SmallPtrSet<mlir::Attribute, 4> made = {outer};
  for (int i = 0; i < 100; ++i) {
    TestBytecodeEvaluator bytecode(*module, target, cache);
    TestParametricEvaluator parametric(*module, target,
                                       BytecodeInterpreter::kDefaultMaxDepth);
    EXPECT_TRUE(bytecode.unboxedMarker && parametric.unboxedMarker);
    EXPECT_NE(bytecode.unboxedMarker, outer);
    EXPECT_NE(parametric.unboxedMarker, outer);
    EXPECT_NE(parametric.unboxedMarker, bytecode.unboxedMarker);
    made.insert(bytecode.unboxedMarker);
    made.insert(parametric.unboxedMarker);
  }
  EXPECT_EQ(made.size(), 3u);
  // An interpreter with a marker handed on computes as a new one does.
  evaluator = std::make_unique<TestBytecodeEvaluator>(*module, target, cache);
  EXPECT_TRUE(made.contains(evaluator->unboxedMarker));
  auto ran = run("fib", {15});
  ASSERT_TRUE(ran);
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{610});
}

TEST_P(BytecodeInterpreterTest, FailuresCarryOneEntryPerFrame) {
  std::vector<TraceCase> cases = getTraceCases();
  // Only bytecode needs single-block bodies: the callee that cannot be
  // translated keeps its frame, so the trace names it.
  cases.push_back(
      {"calls_branchy",
       {"failed to interpret function @calls_branchy",
        "failed to evaluate call", "failed to interpret function @branchy",
        "failed to interpret operation func.call{callee: @branchy}(10 : i64)",
        "cannot translate a region with 2 blocks to bytecode; compile-time "
        "code must use structured control flow with single-block regions"}});
  for (const TraceCase &c : cases) {
    SCOPED_TRACE(c.function);
    auto ran = run(c.function, {10});
    ASSERT_FALSE(ran);
    EXPECT_EQ(traceMessages(*ran.getError()), c.messages);
    // The state serves the next run.
    EXPECT_EQ(evaluator->getNumActiveFrames(), 0u);
    auto again = run("twice", {4});
    ASSERT_TRUE(again);
    EXPECT_EQ(toIntegers(*again), std::vector<int64_t>{8});
  }

  // Too few arguments for the body's block.
  auto missing = run("add", {1});
  ASSERT_FALSE(missing);
  EXPECT_EQ(traceMessages(*missing.getError()),
            (std::vector<std::string>{
                "failed to interpret function @add",
                "function takes 2 arguments but was called with 1; pass one "
                "value per argument"}));

  // The call-site entries sit at the call operations.
  auto ran = run("outer", {10});
  ASSERT_FALSE(ran);
  const ErrorTree &callSite = ran.getError()->getChildren().front();
  auto loc = llvm::dyn_cast<mlir::FileLineColLoc>(callSite.getLocation());
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc.getFilename(), "outer.zarn");
}

TEST_P(BytecodeInterpreterTest, DepthLimitStopsEndlessRecursion) {
  EXPECT_EQ(evaluator->getMaxDepth(), BytecodeInterpreter::kDefaultMaxDepth);
  struct Case {
    uint32_t maxDepth;
    const char *message;
  } cases[] = {
      {0, "interpreter is 1 levels deep - infinite recursion?"},
      {1, "interpreter is 2 levels deep - infinite recursion?"},
      {100, "interpreter is 101 levels deep - infinite recursion?"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.maxDepth);
    evaluator->setMaxDepth(c.maxDepth);
    auto ran = run("recurse", {1});
    ASSERT_FALSE(ran);
    std::vector<std::string> messages = traceMessages(*ran.getError());
    EXPECT_EQ(messages.back(), c.message);
    // maxDepth + 1 frames were active: one function entry each and a call
    // entry for all but the outermost, then the refused call.
    size_t frames = c.maxDepth + 1;
    ASSERT_EQ(messages.size(), 2 * frames - 1 + 2);
    EXPECT_EQ(messages[messages.size() - 2],
              "failed to interpret operation func.call{callee: @recurse}(1 : "
              "i64)");
  }
  // Finite recursion below the limit runs.
  evaluator->setMaxDepth(20);
  auto ran = run("fib", {15});
  ASSERT_TRUE(ran);
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{610});
}

TEST_P(BytecodeInterpreterTest, StepBudgetEndsALoopThatNeverEnds) {
  EXPECT_EQ(evaluator->getStepBudget(),
            BytecodeInterpreter::kDefaultStepBudget);
  evaluator->setStepBudget(10000);
  auto ran = run("forever", {});
  ASSERT_FALSE(ran);
  std::vector<std::string> messages = traceMessages(*ran.getError());
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "failed to interpret function @forever",
                "compile-time evaluation ran more than 10000 operations; "
                "check for a loop that never ends, or raise the interpreter's "
                "step budget"}));
  // A loop that ends within the budget is not affected; the budget is per
  // run.
  for (int i = 0; i < 3; ++i) {
    auto summed = run("sum_to", {100});
    ASSERT_TRUE(summed);
    EXPECT_EQ(toIntegers(*summed), std::vector<int64_t>{5050});
  }
  evaluator->setStepBudget(100);
  EXPECT_FALSE(run("sum_to", {100}));
}

/// Records where it was called from, then yields its value attribute.
struct OriginProbe
    : BytecodeInterpreterOpInterface::ExternalModel<OriginProbe,
                                                    mlir::arith::ConstantOp> {
  static inline std::vector<mlir::Operation *> origins;
  static inline std::vector<size_t> stackBlobs;

  OpBytecodeGenerator getBytecodeGenerator(mlir::Operation *) const {
    OpBytecodeGenerator generator;
    generator.interpret = [](mlir::Operation *op,
                             llvm::ArrayRef<mlir::Attribute>, const void *,
                             InterpreterState &state) -> ErrorTreeOrSuccess {
      origins.push_back(state.getOrigin(0));
      origins.push_back(state.getOrigin(1));
      origins.push_back(state.getOrigin(7));
      state.mapResults(
          {llvm::cast<mlir::arith::ConstantOp>(op).getValueAttr()});
      return SuccessType();
    };
    return generator;
  }
};

TEST_P(BytecodeInterpreterTest, OriginsAreTheCallOperations) {
  mlir::arith::ConstantOp::attachInterface<OriginProbe>(context);
  OriginProbe::origins.clear();
  auto ran = run("outer", {10});
  ASSERT_FALSE(ran);
  // Only @inner has a constant: called from @middle, called from @outer.
  ASSERT_EQ(OriginProbe::origins.size(), 3u);
  auto middleCall =
      *lookupFunc("middle").getBody().getOps<mlir::func::CallOp>().begin();
  auto outerCall =
      *lookupFunc("outer").getBody().getOps<mlir::func::CallOp>().begin();
  EXPECT_EQ(OriginProbe::origins[0], middleCall.getOperation());
  EXPECT_EQ(OriginProbe::origins[1], outerCall.getOperation());
  EXPECT_EQ(OriginProbe::origins[2], nullptr);

  // In the outermost function the origin is null.
  OriginProbe::origins.clear();
  ASSERT_TRUE(run("plus_zero", {1}));
  ASSERT_EQ(OriginProbe::origins.size(), 3u);
  EXPECT_EQ(OriginProbe::origins[0], nullptr);
}

TEST_P(BytecodeInterpreterTest, ReturnsReleaseTheirFramesStackMemory) {
  mlir::arith::ConstantOp::attachInterface<StackProbe>(context);
  parse(kStackProgram);
  // A cache of its own: the fixture's holds bodies of the module replaced.
  StubBytecodeCache stackCache;
  TestBytecodeEvaluator stackEvaluator(*module, target, stackCache);
  auto ran = stackEvaluator.executeRegion(lookupFunc("caller").getBody(), {});
  ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
  EXPECT_EQ(toIntegers(*ran), (std::vector<int64_t>{1, 3, 2}));
  // The run's end leaves no memory behind.
  EXPECT_TRUE(stackEvaluator.stackTable.blobs.empty());
}

TEST_P(BytecodeInterpreterTest, ReusedFramesStartWithoutValues) {
  mlir::arith::ConstantOp::attachInterface<OnceProbe>(context);
  OnceProbe::executions = 0;
  parse(kReuseProgram);
  StubBytecodeCache reuseCache;
  TestBytecodeEvaluator reuseEvaluator(*module, target, reuseCache);
  auto ran = reuseEvaluator.executeRegion(lookupFunc("user").getBody(), {});
  ASSERT_FALSE(ran);
  EXPECT_EQ(traceMessages(*ran.getError()), getReuseTrace());
  EXPECT_EQ(OnceProbe::executions, 2u);
}

/// On arith.constant: counts its runs and maps its value; offers the value
/// as an entry constant while `offered` is set when a body is translated.
struct EntryConstantProbe
    : BytecodeInterpreterOpInterface::ExternalModel<EntryConstantProbe,
                                                    mlir::arith::ConstantOp> {
  static inline bool offered = true;
  static inline unsigned executions = 0;
  static ErrorTreeOrSuccess run(mlir::Operation *op,
                                llvm::ArrayRef<mlir::Attribute>,
                                InterpreterState &state) {
    ++executions;
    state.mapResults({llvm::cast<mlir::arith::ConstantOp>(op).getValue()});
    return SuccessType();
  }
  OpBytecodeGenerator getBytecodeGenerator(mlir::Operation *) const {
    OpBytecodeGenerator generator = makeGenerator<run>();
    if (offered)
      generator.constant = [](mlir::Operation *op,
                              const void *) -> mlir::Attribute {
        return llvm::cast<mlir::arith::ConstantOp>(op).getValue();
      };
    return generator;
  }
};

/// @weigh begins with two constants; its third comes after an addition.
constexpr llvm::StringLiteral kEntryConstantProgram = R"(
  func.func @weigh(%n: i64) -> i64 {
    %a = arith.constant 3 : i64 loc("weigh.zarn":1:1)
    %b = arith.constant 4 : i64 loc("weigh.zarn":2:1)
    %s = arith.addi %a, %b : i64 loc("weigh.zarn":3:1)
    %c = arith.constant 5 : i64 loc("weigh.zarn":4:1)
    %t = arith.addi %s, %n : i64 loc("weigh.zarn":5:1)
    %u = arith.addi %t, %c : i64 loc("weigh.zarn":6:1)
    return %u : i64 loc("weigh.zarn":7:1)
  }
  func.func @twice(%n: i64) -> i64 {
    %w = func.call @weigh(%n) : (i64) -> i64 loc("twice.zarn":1:1)
    %x = func.call @weigh(%w) : (i64) -> i64 loc("twice.zarn":2:1)
    return %x : i64 loc("twice.zarn":3:1)
  }
  func.func @only() -> i64 {
    %a = arith.constant 9 : i64 loc("only.zarn":1:1)
    return %a : i64 loc("only.zarn":2:1)
  }
)";

TEST_P(BytecodeInterpreterTest, EntryConstantsComeWithTheFrame) {
  mlir::arith::ConstantOp::attachInterface<EntryConstantProbe>(context);
  parse(kEntryConstantProgram);
  EntryConstantProbe::offered = true;
  StubBytecodeCache probeCache;
  // Only the constants the body begins with, and never its last operation.
  struct Layout {
    const char *function;
    uint32_t numConstants;
    const char *firstRun;
  } layouts[] = {{"weigh", 2, "arith.addi"},
                 {"only", 1, "func.return"},
                 {"twice", 0, "func.call"}};
  for (const Layout &layout : layouts) {
    SCOPED_TRACE(layout.function);
    mlir::Region &body = lookupFunc(layout.function).getBody();
    auto compiled = probeCache.compileBytecode(body);
    ASSERT_TRUE(compiled.is<FunctionIRBytecode *>());
    const FunctionIRBytecode &code = *compiled.get<FunctionIRBytecode *>();
    EXPECT_EQ(code.getNumEntryConstants(), layout.numConstants);
    EXPECT_EQ(code.getOpAt(code.getAfterEntryConstants())
                  .op->getName()
                  .getStringRef(),
              layout.firstRun);
    // The slots hold the constants' values and nothing else.
    unsigned placed = 0;
    for (uint32_t slot = 0; slot < code.getNumSlots(); ++slot)
      placed += bool(code.getInitialSlots()[slot]);
    EXPECT_EQ(placed, layout.numConstants);
    uint32_t offset = code.getBody().firstOpOffset;
    for (uint32_t i = 0; i < layout.numConstants; ++i) {
      const BytecodeOp &record = code.getOpAt(offset);
      EXPECT_EQ(code.getInitialSlots()[record.resultSlots()[0]],
                llvm::cast<mlir::arith::ConstantOp>(record.op).getValue());
      offset = record.nextOffset;
    }
    EXPECT_EQ(offset, code.getAfterEntryConstants());
  }

  // Runs with the constants placed give what runs that execute them give,
  // under every budget: the same values or report and the same count of
  // operations run; a budget that ends among the constants stops at the
  // one where it ends.
  auto runOnce = [&](bool offered, llvm::StringRef function, uint64_t budget,
                     uint64_t &steps, unsigned &executions) {
    EntryConstantProbe::offered = offered;
    EntryConstantProbe::executions = 0;
    StubBytecodeCache runCache;
    TestBytecodeEvaluator runner(*module, target, runCache);
    runner.setStepBudget(budget);
    llvm::SmallVector<mlir::Attribute, 6> args = integers({10});
    if (function == "only")
      args.clear();
    auto ran = runner.executeRegion(lookupFunc(function).getBody(), args);
    steps = runner.getNumSteps();
    executions = EntryConstantProbe::executions;
    return describe(ran);
  };
  for (llvm::StringRef function : {"weigh", "twice", "only"}) {
    uint64_t total = 0;
    unsigned plainRuns = 0;
    std::string whole = runOnce(false, function, 0, total, plainRuns);
    ASSERT_NE(whole.find(": i64"), std::string::npos) << whole;
    for (uint64_t budget = 0; budget <= total + 1; ++budget) {
      SCOPED_TRACE(function.str() + " within " + std::to_string(budget));
      uint64_t plainSteps = 0, placedSteps = 0;
      unsigned placedRuns = 0;
      std::string plain =
          runOnce(false, function, budget, plainSteps, plainRuns);
      std::string placed =
          runOnce(true, function, budget, placedSteps, placedRuns);
      EXPECT_EQ(placed, plain);
      EXPECT_EQ(placedSteps, plainSteps);
      EXPECT_LE(placedRuns, plainRuns);
    }
    // With room for the whole run, only @weigh's third constant runs, once
    // per call.
    uint64_t steps = 0;
    unsigned runs = 0;
    runOnce(true, function, 0, steps, runs);
    EXPECT_EQ(steps, total);
    EXPECT_EQ(runs, function == "twice" ? 2u : function == "weigh" ? 1u : 0u);
  }
}

TEST_P(BytecodeInterpreterTest, FoldErrorsDescribeTheOperation) {
  context.allowUnregisteredDialects();
  mlir::OpBuilder builder(&context);
  mlir::Location loc = mlir::UnknownLoc::get(&context);
  auto make = [&](llvm::StringRef name,
                  llvm::ArrayRef<mlir::NamedAttribute> attrs) {
    mlir::OperationState state(loc, name);
    state.addAttributes(attrs);
    return mlir::Operation::create(state);
  };
  auto index = [&](int64_t value) {
    return mlir::IntegerAttr::get(mlir::IndexType::get(&context), value);
  };
  mlir::NamedAttribute mode = builder.getNamedAttr("mode", i64(3));
  mlir::NamedAttribute text =
      builder.getNamedAttr("asm", builder.getStringAttr("nop"));
  struct Case {
    mlir::Operation *op;
    std::vector<mlir::Attribute> operands;
    const char *suffix;
    const char *message;
  } cases[] = {
      {make("test.plain", {}), {}, "", "failed to fold operation test.plain()"},
      {make("test.moded", {mode}),
       {i64(1), mlir::Attribute()},
       " at the end",
       "failed to fold operation test.moded{mode: 3 : i64}(1 : i64, "
       "<<unknown>>) at the end"},
      {make("pop.inline_asm", {text}),
       {i64(2)},
       " at the end",
       "failed to fold operation pop.inline_asm{asm: \"nop\"}(2 : i64) at "
       "the end\n\nNote: Inline assembly cannot be evaluated at compile "
       "time. Inline assembly contains hardware-specific instructions that "
       "can only execute at runtime on the target hardware."},
      {make("index.divs", {}),
       {index(7), index(0)},
       "",
       "failed to fold operation index.divs(7 : index, 0 : index)"},
  };
  for (Case &c : cases) {
    ErrorTree error = reportFoldError(c.op, c.operands,
                                      "failed to fold operation ", c.suffix);
    EXPECT_EQ(error.getMessage(), c.message);
    EXPECT_EQ(error.getLocation(), loc);
    EXPECT_TRUE(error.getChildren().empty());
    c.op->destroy();
  }
}

TEST_P(BytecodeInterpreterTest, ControlIsTheInterpretersWhereItFits) {
  using Kind = BytecodeControl::Kind;
  // Each function's records by control: calls, returns, branches, yields.
  struct Case {
    const char *function;
    unsigned calls, returns, branches, yields;
  } cases[] = {
      {"fib", 2, 1, 1, 2},
      // An if without else continues after itself through its hook; the
      // yield ending its then region still hands its parent nothing.
      {"clamp_negative", 0, 1, 0, 1},
      // The yields of a loop are not a branch's.
      {"sum_to", 0, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    mlir::Region &body = lookupFunc(c.function).getBody();
    auto compiled = cache.compileBytecode(body);
    ASSERT_TRUE(compiled.is<FunctionIRBytecode *>());
    const FunctionIRBytecode &code = *compiled.get<FunctionIRBytecode *>();
    unsigned counts[6] = {0, 0, 0, 0, 0, 0};
    // The records of a block follow one another; those of nested regions
    // begin at their headers.
    std::function<void(uint32_t)> visit = [&](uint32_t first) {
      for (uint32_t at = first; at != BytecodeRegion::kNoOffset;) {
        const BytecodeOp &record = code.getOpAt(at);
        ++counts[static_cast<unsigned>(record.control)];
        for (mlir::Region &region : record.op->getRegions()) {
          std::optional<uint32_t> header = code.lookupOffset(&region);
          ASSERT_TRUE(header);
          visit(code.getRegionAt(*header).firstOpOffset);
        }
        at = record.op->getNextNode() ? record.nextOffset
                                      : BytecodeRegion::kNoOffset;
      }
    };
    visit(code.getBody().firstOpOffset);
    unsigned records = 0, visited = 0;
    body.walk([&](mlir::Operation *) { ++records; });
    for (unsigned count : counts)
      visited += count;
    EXPECT_EQ(visited, records);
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

struct ControlSide : ControlSideBase {
  using ControlSideBase::ControlSideBase;

  /// The values or the whole report of one run, and the operations it ran.
  std::string run(llvm::StringRef function, llvm::ArrayRef<int64_t> args,
                  uint64_t budget, uint32_t maxDepth, uint64_t &steps) {
    StubBytecodeCache runCache;
    TestBytecodeEvaluator evaluator(*module, target, runCache, maxDepth);
    evaluator.setStepBudget(budget);
    auto ran = evaluator.executeRegion(body(function), integers(args));
    steps = evaluator.getNumSteps();
    EXPECT_EQ(evaluator.getNumActiveFrames(), 0u);
    return describe(ran);
  }
};

TEST(BytecodeControlTest, RunsAsTheHooksRunUnderEveryBudget) {
  ControlSide hooks(false), own(true);
  ASSERT_TRUE(hooks.module && own.module);
  // Recursion, an if without else, a failure three calls deep, a callee
  // without a body or without bytecode, and recursion stopped by the depth
  // limit: under every budget up to the whole run, the same values or the
  // same report at the same locations, after the same count of operations.
  const ControlCase cases[] = {
      {"fib", {7}, 100, true},
      {"clamp_negative", {-4}, 100, true},
      {"twice", {3}, 100, true},
      {"outer", {10}, 100, false},
      {"calls_external", {1}, 100, false},
      {"calls_branchy", {1}, 100, false},
      {"recurse", {1}, 5, false},
  };
  expectOwnControlRunsAsTheHooks(hooks, own, cases);
}

/// Functions with entry constants called in turn at one depth, so that a
/// frame is taken over by another function and back.
constexpr llvm::StringLiteral kAlternatingProgram = R"(
  func.func @three(%n: i64) -> i64 {
    %a = arith.constant 3 : i64 loc("three.zarn":1:1)
    %s = arith.addi %n, %a : i64 loc("three.zarn":2:1)
    return %s : i64 loc("three.zarn":3:1)
  }
  func.func @five_times_seven(%n: i64) -> i64 {
    %b = arith.constant 5 : i64 loc("five.zarn":1:1)
    %c = arith.constant 7 : i64 loc("five.zarn":2:1)
    %s = arith.addi %n, %b : i64 loc("five.zarn":3:1)
    %t = arith.muli %s, %c : i64 loc("five.zarn":4:1)
    return %t : i64 loc("five.zarn":5:1)
  }
  func.func @alternate(%n: i64) -> i64 {
    %x = func.call @three(%n) : (i64) -> i64 loc("alternate.zarn":1:1)
    %y = func.call @five_times_seven(%x) : (i64) -> i64 loc("alternate.zarn":2:1)
    %z = func.call @three(%y) : (i64) -> i64 loc("alternate.zarn":3:1)
    return %z : i64 loc("alternate.zarn":4:1)
  }
)";

/// Values left empty by a constant that maps its value only the first time
/// it runs, reaching a return, a call's argument and a yield.
constexpr llvm::StringLiteral kEmptyValueProgram = R"(
  func.func @give() -> i64 {
    %c = arith.constant 4 : i64 loc("give.zarn":1:1)
    return %c : i64 loc("give.zarn":2:1)
  }
  func.func @pass(%v: i64) -> i64 {
    return %v : i64 loc("pass.zarn":1:1)
  }
  func.func @empty_return() -> i64 {
    %a = func.call @give() : () -> i64 loc("return.zarn":1:1)
    %b = func.call @give() : () -> i64 loc("return.zarn":2:1)
    %s = arith.addi %a, %b : i64 loc("return.zarn":3:1)
    return %s : i64 loc("return.zarn":4:1)
  }
  func.func @empty_argument() -> i64 {
    %c = arith.constant 4 : i64 loc("argument.zarn":1:1)
    %d = arith.constant 5 : i64 loc("argument.zarn":2:1)
    %r = func.call @pass(%d) : (i64) -> i64 loc("argument.zarn":3:1)
    return %r : i64 loc("argument.zarn":4:1)
  }
  func.func @empty_yield(%n: i64) -> i64 {
    %c = arith.constant 4 : i64 loc("yield.zarn":1:1)
    %d = arith.constant 5 : i64 loc("yield.zarn":2:1)
    %t = arith.cmpi slt, %n, %c : i64 loc("yield.zarn":3:1)
    %r = scf.if %t -> (i64) {
      scf.yield %d : i64 loc("yield.zarn":4:1)
    } else {
      scf.yield %c : i64 loc("yield.zarn":5:1)
    } loc("yield.zarn":6:1)
    return %r : i64 loc("yield.zarn":7:1)
  }
)";

/// One side of a comparison over a program of its own, with `Probe` as the
/// hooks of arith.constant.
template <typename Probe> struct ProbedControlSide {
  ProbedControlSide(llvm::StringRef program, bool ownControl)
      : context(getStandInRegistry(), mlir::MLIRContext::Threading::DISABLED) {
    context.loadAllAvailableDialects();
    if (ownControl)
      attachStandInControl(context);
    mlir::arith::ConstantOp::attachInterface<Probe>(context);
    target = parseTestTarget(context);
    module = mlir::parseSourceString<mlir::ModuleOp>(program, &context);
  }

  std::string run(llvm::StringRef function, llvm::ArrayRef<int64_t> args,
                  uint64_t budget, uint32_t maxDepth, uint64_t &steps) {
    Probe::executions = 0;
    StubBytecodeCache runCache;
    TestBytecodeEvaluator evaluator(*module, target, runCache, maxDepth);
    evaluator.setStepBudget(budget);
    llvm::SmallVector<mlir::Attribute, 6> values;
    for (int64_t value : args)
      values.push_back(
          mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), value));
    auto ran = evaluator.executeRegion(
        module->lookupSymbol<mlir::func::FuncOp>(function).getBody(), values);
    steps = evaluator.getNumSteps();
    EXPECT_EQ(evaluator.getNumActiveFrames(), 0u);
    return describe(ran);
  }

  mlir::MLIRContext context;
  TargetInfoAttr target;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

TEST(BytecodeControlTest, FramesTakenOverKeepTheirFunctionsConstants) {
  EntryConstantProbe::offered = true;
  ProbedControlSide<EntryConstantProbe> hooks(kAlternatingProgram, false),
      own(kAlternatingProgram, true);
  ASSERT_TRUE(hooks.module && own.module);
  // The three calls take one frame in turn; under every budget, also one
  // that ends among a callee's constants, the same values or report, after
  // the same count of operations.
  const ControlCase cases[] = {
      {"alternate", {1}, 100, true},
      {"alternate", {-9}, 100, true},
      // Too shallow for any call: the depth limit refuses the first.
      {"alternate", {1}, 0, false},
  };
  expectOwnControlRunsAsTheHooks(hooks, own, cases);
  for (int64_t n : {1, -9}) {
    uint64_t steps = 0;
    EXPECT_EQ(own.run("alternate", {n}, 0, 100, steps),
              std::to_string(((n + 3) + 5) * 7 + 3) + " : i64\n");
  }
}

TEST(BytecodeControlTest, EmptyValuesAreReportedWhereverTheyGo) {
  ProbedControlSide<OnceProbe> hooks(kEmptyValueProgram, false),
      own(kEmptyValueProgram, true);
  ASSERT_TRUE(hooks.module && own.module);
  const ControlCase cases[] = {
      {"empty_return", {}, 100, false},
      {"empty_argument", {}, 100, false},
      {"empty_yield", {1}, 100, false},
      // The else branch yields the value that was made.
      {"empty_yield", {9}, 100, true},
  };
  expectOwnControlRunsAsTheHooks(hooks, own, cases);
  // Each report names the operation the empty value reached, at its line.
  struct Where {
    const char *function;
    std::vector<int64_t> args;
    const char *reached;
  } wheres[] = {
      {"empty_return", {}, "give.zarn\":2:1): operand #0 of 'func.return'"},
      {"empty_argument", {}, "argument.zarn\":3:1): operand #0 of 'func.call'"},
      {"empty_yield", {1}, "yield.zarn\":4:1): operand #0 of 'scf.yield'"},
  };
  for (const Where &where : wheres) {
    SCOPED_TRACE(where.function);
    uint64_t steps = 0;
    std::string report = own.run(where.function, where.args, 0, 100, steps);
    EXPECT_NE(report.find(where.reached), std::string::npos) << report;
    EXPECT_NE(report.find("has no compile-time value"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(HooksOrOwnControl, BytecodeInterpreterTest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "OwnControl" : "Hooks";
                         });

class BytecodeRegionExecutionTest : public InterpreterTestBase {
protected:
  BytecodeRegionExecutionTest() {
    parse(kMemoryProgram);
    evaluator = std::make_unique<TestBytecodeEvaluator>(*module, target, cache);
  }

  /// Nothing of a run survives it.
  void expectIdle(BytecodeInterpreter &state) {
    EXPECT_EQ(state.getNumActiveFrames(), 0u);
    EXPECT_EQ(state.getPc(), BytecodeInterpreter::kNoPc);
    EXPECT_TRUE(state.stackTable.blobs.empty());
    EXPECT_TRUE(state.heapTable.blobs.empty());
    EXPECT_TRUE(state.symbolTable.empty());
  }

  mlir::Type i64Type() { return mlir::IntegerType::get(&context, 64); }
  mlir::Type ptrType() { return mlir::LLVM::LLVMPointerType::get(&context); }

  StubBytecodeCache cache;
  std::unique_ptr<TestBytecodeEvaluator> evaluator;
};

TEST_F(BytecodeRegionExecutionTest, ResultSlotRuns) {
  auto ran = evaluator->executeRegionWithResultSlot(
      lookupFunc("fill").getBody(), {i64(21)}, i64Type());
  ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
  EXPECT_EQ(*ran, i64(42));
  expectIdle(*evaluator);

  // A slot that starts with a value.
  ran = evaluator->executeRegionWithResultSlot(lookupFunc("bump").getBody(), {},
                                               mlir::TypedAttr(i64(41)));
  ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
  EXPECT_EQ(*ran, i64(42));
  expectIdle(*evaluator);

  ran = evaluator->executeRegionWithResultSlot(lookupFunc("no_args").getBody(),
                                               {}, i64Type());
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.getError()->getMessage(),
            "internal error: region has no arguments");

  ran = evaluator->executeRegionWithResultSlot(
      lookupFunc("fail_after_store").getBody(), {i64(7)}, i64Type());
  ASSERT_FALSE(ran);
  EXPECT_EQ(traceMessages(*ran.getError()),
            (std::vector<std::string>{
                "failed to interpret function @fail_after_store",
                "failed to fold operation arith.divsi(7 : i64, 0 : i64)"}));
  expectIdle(*evaluator);

  TestBytecodeEvaluator withoutTarget(*module, TargetInfoAttr(), cache);
  ran = withoutTarget.executeRegionWithResultSlot(lookupFunc("fill").getBody(),
                                                  {i64(1)}, i64Type());
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.getError()->getMessage(),
            "call into memory requires a target model");
}

TEST_F(BytecodeRegionExecutionTest, ArgumentsCarryTheirMemory) {
  mlir::Attribute stored = StoreToMemAttr::get(i64(5), ptrType());
  auto ran = evaluator->executeRegion(lookupFunc("deref").getBody(), {stored});
  ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{5});
  expectIdle(*evaluator);

  // A memory image travels with its pointer into the run.
  mlir::Attribute image = mlir::parseAttribute(kImagePointer, &context);
  ASSERT_TRUE(image);
  ran = evaluator->executeRegion(lookupFunc("deref").getBody(), {image});
  ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{42});
  expectIdle(*evaluator);

  // Reading through an externalized pointer outside a run ends with the
  // end-of-run reset.
  ErrorOr<mlir::TypedAttr> loaded = evaluator->loadAttributeFromMemRef(
      llvm::cast<MemRefAttr>(image), i64Type());
  ASSERT_TRUE(loaded) << loaded.getError();
  EXPECT_EQ(*loaded, i64(42));
  expectIdle(*evaluator);

  // A failed internalization ends the run too.
  TestBytecodeEvaluator withoutTarget(*module, TargetInfoAttr(), cache);
  ran = withoutTarget.executeRegion(lookupFunc("deref").getBody(), {stored});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.getError()->getMessage(),
            "store to memory requires a target model");
  EXPECT_EQ(ran.getError()->getLocation(),
            lookupFunc("deref").getBody().getLoc());
  expectIdle(withoutTarget);
}

} // namespace
