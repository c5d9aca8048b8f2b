//===- QuerySemanticsTest.cpp - Compile-time queries about the program ----===//
//
// The interpreter hooks of brox.cost_of, brox.source_loc and
// brox.is_run_in_comptime_interpreter, called as the interpreters call
// them and run through the bytecode and parametric interpreters. The fold
// of brox.source_loc and the canonicalisation of brox.codegen.reachable are
// tested by test/Dialect/BROX/Ops/query-canonicalize.mlir.
//
//===----------------------------------------------------------------------===//

#include "BROX/Evaluation/ModuleBytecodeCache.h"
#include "BROX/Evaluation/ModuleConcreteEvaluator.h"
#include "BROX/Evaluation/ModuleEvaluator.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/InertInterpreterState.h"
#include "Dialect/Interp/InterpreterStandIns.h"

#include "llvm/ADT/StringExtras.h"

#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::Testing;

namespace {

/// The body of any function-like symbol of `module`.
ErrorOr<Region &> lookupAnyBody(ModuleOp module, SymbolRefAttr symbol) {
  Operation *found = SymbolTable::lookupSymbolIn(module, symbol);
  if (!found || found->getNumRegions() == 0 || found->getRegion(0).empty())
    return Error("no function body for '" +
                 symbol.getRootReference().getValue() + "'");
  return found->getRegion(0);
}

/// A concrete state that finds functions in a module, keeps the results
/// handed to it and answers `getOrigin` from a list, innermost first.
class RecordingState : public InertInterpreterState {
public:
  RecordingState(ModuleOp module)
      : InertInterpreterState(module->getContext(), TargetInfoAttr()),
        module(module) {}

  ErrorOr<Region &> lookupFunctionBody(SymbolRefAttr symbol) override {
    return lookupAnyBody(module, symbol);
  }
  Operation *getOrigin(uint64_t depth) override {
    return depth < origins.size() ? origins[depth] : nullptr;
  }
  void mapResults(ArrayRef<Attribute> values) override {
    results.assign(values.begin(), values.end());
  }

  std::vector<Operation *> origins;
  std::vector<Attribute> results;

private:
  ModuleOp module;
};

/// The module's parametric evaluator, rebinding named parameters from a
/// table and keeping the results handed to it.
class RebindingEvaluator : public ModuleEvaluator {
public:
  RebindingEvaluator(ModuleOp module, SymbolTableCollection &symbolTables,
                     TargetInfoAttr target)
      : ModuleEvaluator(module, symbolTables, target, 100) {}

  TypedAttr getReboundAttribute(TypedAttr attr) override {
    auto found = bindings.find(attr);
    return found == bindings.end() ? attr : found->second;
  }
  using ModuleEvaluator::getReboundAttribute;
  void mapResults(ArrayRef<Attribute> values) override {
    results.assign(values.begin(), values.end());
  }

  llvm::DenseMap<Attribute, TypedAttr> bindings;
  std::vector<Attribute> results;
};

class QuerySemanticsTest : public InterpreterTestBase {
protected:
  /// Runs the concrete hook of `op` as the bytecode interpreter does.
  static ErrorTreeOrSuccess interpret(Operation *op, InterpreterState &state) {
    OpBytecodeGenerator hooks =
        cast<BytecodeInterpreterOpInterface>(op).getBytecodeGenerator();
    EXPECT_TRUE(hooks.interpret);
    return hooks.interpret(op, {}, nullptr, state);
  }
  /// Runs the parametric hook of `op` as the parametric interpreter does.
  static ErrorTreeOrSuccess
  interpretParametric(Operation *op, ParametricInterpreterState &state) {
    OpBytecodeGenerator hooks =
        cast<BytecodeInterpreterOpInterface>(op).getBytecodeGenerator();
    EXPECT_TRUE(hooks.parametric_interpret);
    return hooks.parametric_interpret(op, {}, nullptr, state);
  }

  template <typename OpT> OpT opIn(StringRef function) {
    OpT found;
    module->lookupSymbol(function)->walk([&](OpT op) { found = op; });
    EXPECT_TRUE(found) << function.str();
    return found;
  }

  static std::vector<uint64_t> indices(ArrayRef<Attribute> values) {
    std::vector<uint64_t> numbers;
    for (Attribute value : values)
      numbers.push_back(cast<IntegerAttr>(value).getValue().getZExtValue());
    return numbers;
  }

  /// Line, column and file name of a source_loc's results.
  static std::string position(ArrayRef<Attribute> values) {
    if (values.size() != 3)
      return "<" + std::to_string(values.size()) + " results>";
    auto name = cast<StringAttr>(values[2]);
    EXPECT_TRUE(isa<StringType>(name.getType()));
    return std::to_string(cast<IntegerAttr>(values[0]).getInt()) + ":" +
           std::to_string(cast<IntegerAttr>(values[1]).getInt()) + " " +
           name.getValue().str();
  }

  SymbolTableCollection symbolTables;
};

//===----------------------------------------------------------------------===//
// brox.cost_of
//===----------------------------------------------------------------------===//

constexpr llvm::StringLiteral kCosts = R"mlir(
brox.func @body(%p: !llvm.ptr, %x: index) {
  %a = llvm.load %p : !llvm.ptr -> i64
  %b = llvm.load %p : !llvm.ptr -> i64
  llvm.store %a, %p : i64, !llvm.ptr
  %s = index.add %x, %x
  %t = index.sub %s, %x
  %u = index.add %t, %x
  %c = index.cmp slt(%u, %x)
  %k = index.constant 4
  debuginfo.line_table_loc
  brox.return
}
brox.func @f(%x: index) {
  %m = index.mul %x, %x
  brox.call @g(%x) : (index) -> ()
  brox.return
}
brox.func @g(%x: index) {
  %d = index.divs %x, %x
  brox.call @h(%x) : (index) -> ()
  brox.return
}
brox.func @h(%x: index) {
  %q = index.remu %x, %x
  brox.call @k(%x) : (index) -> ()
  brox.return
}
brox.func @k(%x: index) {
  %m1 = index.mul %x, %x
  %m2 = index.mul %x, %x
  brox.return
}
brox.func @self(%x: index) {
  %m = index.mul %x, %x
  brox.call @self(%x) : (index) -> ()
  brox.return
}
brox.func @lost(%x: index) {
  %m = index.mul %x, %x
  brox.call @missing(%x) : (index) -> () loc("lost.zarn":4:5)
  brox.return
}
brox.func @count_body() {
  %0:8 = brox.cost_of[(!llvm.ptr, index) -> (): @body]
  brox.return
}
brox.func @count_f() {
  %0:8 = brox.cost_of[(index) -> (): @f]
  brox.return
}
brox.func @count_self() {
  %0:8 = brox.cost_of[(index) -> (): @self]
  brox.return
}
brox.func @count_lost() {
  %0:8 = brox.cost_of[(index) -> (): @lost]
  brox.return
}
brox.func @count_missing() {
  %0:8 = brox.cost_of[(index) -> (): @missing] loc("count.zarn":2:3)
  brox.return
}
func.func @count_param() {
  %0:8 = brox.cost_of[(index) -> (): F]
  return
}
)mlir";

TEST_F(QuerySemanticsTest, CostOfCountsEachKindOverTheCallChain) {
  parse(kCosts);
  ASSERT_TRUE(module);
  // loads, stores, additions, comparisons, divisions, multiplications,
  // multiply-adds, other.
  struct Case {
    const char *function;
    std::vector<uint64_t> counts;
  } cases[] = {
      // Constants, debug-info operations and terminators are not counted.
      {"count_body", {2, 1, 3, 1, 0, 0, 0, 0}},
      // f, g and h are walked; the call to k is counted as another
      // operation and k's body is not walked.
      {"count_f", {0, 0, 0, 0, 2, 1, 0, 1}},
      // A function that calls itself is walked three times.
      {"count_self", {0, 0, 0, 0, 0, 3, 0, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    RecordingState state(*module);
    ErrorTreeOrSuccess ran = interpret(opIn<CostOfOp>(c.function), state);
    ASSERT_TRUE(ran) << ran.getError()->getMessage().str();
    EXPECT_EQ(indices(state.results), c.counts);
    for (Attribute value : state.results)
      EXPECT_TRUE(cast<IntegerAttr>(value).getType().isIndex());
  }
}

TEST_F(QuerySemanticsTest, CostOfFailsWhereTheBodyIsMissing) {
  parse(kCosts);
  ASSERT_TRUE(module);
  struct Case {
    const char *function;
    Location location;
    std::string message;
  } cases[] = {
      {"count_missing", FileLineColLoc::get(&context, "count.zarn", 2, 3),
       "no function body for 'missing'"},
      // Only a function reached through a call is missing: the error is at
      // that call.
      {"count_lost", FileLineColLoc::get(&context, "lost.zarn", 4, 5),
       "no function body for 'missing'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    RecordingState state(*module);
    ErrorTreeOrSuccess ran = interpret(opIn<CostOfOp>(c.function), state);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.getError()->getMessage(), c.message);
    EXPECT_EQ(ran.getError()->getLocation(), c.location);
    EXPECT_TRUE(ran.getError()->getChildren().empty());
    // The counts of a failed walk are dropped.
    EXPECT_TRUE(state.results.empty());
  }
}

TEST_F(QuerySemanticsTest, CostOfRebindsItsCalleeOnlyInParametricCode) {
  parse(kCosts);
  ASSERT_TRUE(module);
  CostOfOp op = opIn<CostOfOp>("count_param");
  RecordingState concrete(*module);
  ErrorTreeOrSuccess refused = interpret(op, concrete);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.getError()->getMessage(), "callee is not concrete");
  EXPECT_EQ(refused.getError()->getLocation(), op.getLoc());

  RebindingEvaluator evaluator(*module, symbolTables, target);
  ErrorTreeOrSuccess unbound = interpretParametric(op, evaluator);
  ASSERT_FALSE(unbound);
  EXPECT_EQ(unbound.getError()->getMessage(), "callee is not found");
  EXPECT_EQ(unbound.getError()->getLocation(), op.getLoc());

  // Bound to @f, the parametric count is f's.
  CostOfOp ofF = opIn<CostOfOp>("count_f");
  evaluator.bindings[op.getCallee()] = ofF.getCallee();
  ErrorTreeOrSuccess counted = interpretParametric(op, evaluator);
  ASSERT_TRUE(counted) << counted.getError()->getMessage().str();
  EXPECT_EQ(indices(evaluator.results),
            (std::vector<uint64_t>{0, 0, 0, 0, 2, 1, 0, 1}));
}

//===----------------------------------------------------------------------===//
// brox.source_loc
//===----------------------------------------------------------------------===//

constexpr llvm::StringLiteral kFrames = R"mlir(
func.func @inner() -> (index, index, !brox.string) {
  %l, %c, %f = brox.source_loc[0] loc("inner.zarn":1:1)
  return %l, %c, %f : index, index, !brox.string
}
func.func @inner1() -> (index, index, !brox.string) {
  %l, %c, %f = brox.source_loc[1] loc("inner.zarn":2:1)
  return %l, %c, %f : index, index, !brox.string
}
func.func @inner9() -> (index, index, !brox.string) {
  %l, %c, %f = brox.source_loc[9] loc("inner.zarn":3:1)
  return %l, %c, %f : index, index, !brox.string
}
func.func @middle() -> (index, index, !brox.string) {
  %l, %c, %f = call @inner1() : () -> (index, index, !brox.string) loc("middle.zarn":7:8)
  return %l, %c, %f : index, index, !brox.string
}
func.func @outer() -> (index, index, !brox.string) {
  %l, %c, %f = call @inner() : () -> (index, index, !brox.string) loc(callsite("callee.zarn":5:6 at "caller.zarn":3:4))
  return %l, %c, %f : index, index, !brox.string
}
func.func @outer1() -> (index, index, !brox.string) {
  %l, %c, %f = call @middle() : () -> (index, index, !brox.string) loc("outer.zarn":9:10)
  return %l, %c, %f : index, index, !brox.string
}
func.func @outer9() -> (index, index, !brox.string) {
  %l, %c, %f = call @inner9() : () -> (index, index, !brox.string) loc("outer.zarn":11:12)
  return %l, %c, %f : index, index, !brox.string
}
func.func @unknown() -> (index, index, !brox.string) {
  %l, %c, %f = call @inner() : () -> (index, index, !brox.string) loc(unknown)
  return %l, %c, %f : index, index, !brox.string
}
)mlir";

struct FrameCase {
  const char *function;
  const char *position;
};

/// What source_loc answers when run in `function` through the call stack.
const FrameCase kFrameCases[] = {
    // The call of the current function; a call-site location gives its
    // callee's position first.
    {"outer", "5:6 callee.zarn"},
    // One frame further out: the call of the caller.
    {"outer1", "9:10 outer.zarn"},
    // The outermost function was not entered through a call.
    {"inner", "0:0 <unknown location in parameter context>"},
    // More frames than exist.
    {"outer9", "0:0 <unknown location in parameter context>"},
    // A call whose location carries no position.
    {"unknown", "0:0 <unknown location in parameter context>"},
};

// The frames of these two tests come from func.call between func.func,
// which only the stand-in evaluators of the interpreter tests resolve.
TEST_F(QuerySemanticsTest, SourceLocReadsTheBytecodeInterpretersFrames) {
  parse(kFrames);
  ASSERT_TRUE(module);
  StubBytecodeCache cache;
  TestBytecodeEvaluator evaluator(*module, target, cache);
  for (const FrameCase &c : kFrameCases) {
    SCOPED_TRACE(c.function);
    auto ran =
        evaluator.interpretFunction(lookupFunc(c.function).getBody(), {});
    ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
    EXPECT_EQ(position(*ran), c.position);
    evaluator.resetExecutor();
  }
}

TEST_F(QuerySemanticsTest, SourceLocReadsTheParametricInterpretersFrames) {
  parse(kFrames);
  ASSERT_TRUE(module);
  TestParametricEvaluator evaluator(*module, target, 100);
  for (const FrameCase &c : kFrameCases) {
    SCOPED_TRACE(c.function);
    evaluator.openCallScopes();
    auto ran = evaluator.executeRegion(lookupFunc(c.function).getBody(), {});
    ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
    EXPECT_EQ(position(*ran), c.position);
  }
}

constexpr llvm::StringLiteral kCounts = R"mlir(
func.func @counted() {
  %l, %c, %f = brox.source_loc[#brox.param.decl.ref<"n"> : index] loc(callsite(callsite("l.zarn":1:2 at "c1.zarn":3:4) at "c2.zarn":5:6))
  return
}
)mlir";

TEST_F(QuerySemanticsTest, SourceLocCountsOfAnyWidthAfterRebinding) {
  parse(kCounts);
  ASSERT_TRUE(module);
  auto op = opIn<SourceLocOp>("counted");
  auto integer = [&](unsigned width, const APInt &value,
                     IntegerType::SignednessSemantics signedness =
                         IntegerType::Signless) -> TypedAttr {
    return IntegerAttr::get(IntegerType::get(&context, width, signedness),
                            value);
  };
  auto index = [&](int64_t value) -> TypedAttr {
    return IntegerAttr::get(IndexType::get(&context), value);
  };
  struct Case {
    const char *what;
    TypedAttr count;
    const char *position;
  } cases[] = {
      {"-1: outermost caller", index(-1), "5:6 c2.zarn"},
      {"-2", integer(8, APInt(8, -2, true)), "3:4 c1.zarn"},
      {"-3: the innermost callee", integer(32, APInt(32, -3, true)),
       "1:2 l.zarn"},
      {"-4: past the last frame", index(-4), "0:0 <unknown inlined location>"},
      // The most negative values have a magnitude one bit wider.
      {"i8 min", integer(8, APInt::getSignedMinValue(8)),
       "0:0 <unknown inlined location>"},
      {"i64 min", index(INT64_MIN), "0:0 <unknown inlined location>"},
      {"i128 min", integer(128, APInt::getSignedMinValue(128)),
       "0:0 <unknown inlined location>"},
      // A count wider than 64 bits that names the first frame.
      {"i128 -1", integer(128, APInt::getAllOnes(128)), "5:6 c2.zarn"},
      // Unsigned counts are frames of the call stack, never inlined ones.
      {"ui8 255", integer(8, APInt(8, 255), IntegerType::Unsigned),
       "0:0 <unknown location in parameter context>"},
      {"i128 max", integer(128, APInt::getSignedMaxValue(128)),
       "0:0 <unknown location in parameter context>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RebindingEvaluator evaluator(*module, symbolTables, target);
    evaluator.bindings[op.getInlineCount()] = c.count;
    ErrorTreeOrSuccess ran = interpretParametric(op, evaluator);
    ASSERT_TRUE(ran) << ran.getError()->getMessage().str();
    EXPECT_EQ(position(evaluator.results), c.position);
  }
}

TEST_F(QuerySemanticsTest, SourceLocNeedsAnIntegerCount) {
  parse(kCounts);
  ASSERT_TRUE(module);
  auto op = opIn<SourceLocOp>("counted");
  // Not yet bound in concrete code, or bound to something else.
  RecordingState concrete(*module);
  ErrorTreeOrSuccess refused = interpret(op, concrete);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.getError()->getMessage(),
            "inlineCount must be an integer immediate");
  EXPECT_EQ(refused.getError()->getLocation(), op.getLoc());
  EXPECT_TRUE(concrete.results.empty());

  RebindingEvaluator evaluator(*module, symbolTables, target);
  evaluator.bindings[op.getInlineCount()] =
      FloatAttr::get(Float64Type::get(&context), 1.0);
  ErrorTreeOrSuccess rebound = interpretParametric(op, evaluator);
  ASSERT_FALSE(rebound);
  EXPECT_EQ(rebound.getError()->getMessage(),
            "inlineCount must be an integer immediate");
  EXPECT_TRUE(evaluator.results.empty());
}

TEST_F(QuerySemanticsTest, SourceLocFrameOfAGivenOrigin) {
  // The concrete hook asks the state for the origin of the frame its count
  // names, innermost first.
  parse(kFrames);
  ASSERT_TRUE(module);
  auto op = opIn<SourceLocOp>("inner1");
  RecordingState state(*module);
  Operation *first = opIn<func::CallOp>("outer");
  Operation *second = opIn<func::CallOp>("outer1");
  state.origins = {first, second};
  ASSERT_TRUE(interpret(op, state));
  EXPECT_EQ(position(state.results), "9:10 outer.zarn");
}

//===----------------------------------------------------------------------===//
// brox.is_run_in_comptime_interpreter and brox.codegen.reachable
//===----------------------------------------------------------------------===//

constexpr llvm::StringLiteral kMarkers = R"mlir(
func.func @run() -> !brox.scalar<bool> {
  brox.codegen.reachable <c>, "only when c"
  %r = brox.is_run_in_comptime_interpreter : !brox.scalar<bool>
  return %r : !brox.scalar<bool>
}
)mlir";

TEST_F(QuerySemanticsTest, BothInterpretersSayTheyRun) {
  parse(kMarkers);
  ASSERT_TRUE(module);
  Attribute yes = SIMDAttr::getScalarBool(&context, true);
  // The marker is passed over, whatever its condition.
  ModuleBytecodeCache cache(target);
  ModuleConcreteEvaluator concrete(*module, symbolTables, target, cache);
  auto ran = concrete.interpretFunction(lookupFunc("run").getBody(), {});
  ASSERT_TRUE(ran) << llvm::join(traceMessages(*ran.getError()), " / ");
  ASSERT_EQ(ran->size(), 1u);
  EXPECT_EQ((*ran)[0], yes);

  ModuleEvaluator parametric(*module, symbolTables, target, 100);
  parametric.openCallScopes(nullptr, {});
  auto walked = parametric.executeRegion(lookupFunc("run").getBody(), {});
  ASSERT_TRUE(walked) << llvm::join(traceMessages(*walked.getError()), " / ");
  ASSERT_EQ(walked->size(), 1u);
  EXPECT_EQ((*walked)[0], yes);
}

} // namespace
