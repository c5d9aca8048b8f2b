//===- CallSemanticsTest.cpp - Calls and closures at compile time ---------===//
//
// Calls, closures and returns of the core dialect run through both
// interpreters: the module's bytecode evaluator over functions, its
// parametric evaluator over generators, recording the scopes and bindings a
// call opens.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/InterpreterStandIns.h"

#include "BROX/Evaluation/ModuleBytecodeCache.h"
#include "BROX/Evaluation/ModuleConcreteEvaluator.h"
#include "BROX/Evaluation/ModuleEvaluator.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSet.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::Testing;

namespace {

/// What the parametric hooks asked of the evaluator, in order, with the
/// number of interpreter frames at that moment.
struct Event {
  std::string what;
  Operation *op;
  std::vector<TypedAttr> values;
  int tag;
  size_t frames;
};

/// The module's parametric evaluator, recording what the hooks ask of it;
/// `refused` names symbols whose bodies it does not give out.
class RecordingEvaluator : public ModuleEvaluator {
public:
  RecordingEvaluator(ModuleOp module, SymbolTableCollection &symbolTables,
                     TargetInfoAttr target)
      : ModuleEvaluator(module, symbolTables, target, /*maxDepth=*/50) {}

  ErrorOr<Region &> lookupFunctionBody(SymbolRefAttr symbol) override {
    if (isRefused(symbol))
      return refusal(symbol);
    return ModuleEvaluator::lookupFunctionBody(symbol);
  }
  ErrorOr<std::pair<Region *, Operation *>>
  lookupParametricFunctionBody(SymbolRefAttr symbol) override {
    if (isRefused(symbol))
      return refusal(symbol);
    return ModuleEvaluator::lookupParametricFunctionBody(symbol);
  }
  TypedAttr getReboundAttribute(TypedAttr attr) override {
    auto found = rebound.find(attr);
    return found == rebound.end() ? attr : found->second;
  }
  using ModuleEvaluator::getReboundAttribute;

  void pushParamValues(ArrayRef<TypedAttr> values, bool newFrame,
                       Operation *scope) override {
    events.push_back({newFrame ? "values+frame" : "values", scope, values.vec(),
                      0, getNumActiveFrames()});
    ModuleEvaluator::pushParamValues(values, newFrame, scope);
  }
  void pushEvalFrame(Operation *op, Region *region, ArrayRef<TypedAttr> values,
                     int tag) override {
    EXPECT_EQ(region, op ? &op->getRegion(0) : nullptr);
    events.push_back({"eval", op, values.vec(), tag, getNumActiveFrames()});
    ModuleEvaluator::pushEvalFrame(op, region, values, tag);
  }
  void setDeclBindings(Operation *op, ArrayRef<TypedAttr> values) override {
    events.push_back({"bind", op, values.vec(), 0, getNumActiveFrames()});
    ModuleEvaluator::setDeclBindings(op, values);
  }
  // The evaluator keeps its outermost scope whatever is popped: a pop
  // without its push shows only here.
  void popEvalFrame() override {
    EXPECT_GT(getNumScopes(), 1u);
    ModuleEvaluator::popEvalFrame();
  }
  void popEvalFrame(unsigned long count) override {
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, getNumScopes());
    ModuleEvaluator::popEvalFrame(count);
  }
  void popParamValues(bool popFrame, Operation *op, Operation *until) override {
    if (popFrame)
      EXPECT_GT(getNumParamFrames(), 0u);
    ModuleEvaluator::popParamValues(popFrame, op, until);
  }

  llvm::DenseMap<TypedAttr, TypedAttr> rebound;
  llvm::StringSet<> refused;
  std::vector<Event> events;

private:
  bool isRefused(SymbolRefAttr symbol) const {
    return refused.contains(symbol.getRootReference().getValue());
  }
  static Error refusal(SymbolRefAttr symbol) {
    return Error("no function body for '" +
                 symbol.getRootReference().getValue() + "'");
  }
};

constexpr StringLiteral kCalls = R"(
  brox.func @add(%a: i64, %b: i64) -> i64 {
    %s = arith.addi %a, %b : i64
    brox.return %s : i64
  }
  brox.func @twice(%a: i64) -> i64 {
    %r = brox.call tail @add(%a, %a) : (i64, i64) -> i64
    brox.return %r : i64
  }
  brox.func @swap(%a: i64, %b: i64) -> (i64, i64) {
    brox.return %b, %a : i64, i64
  }
  brox.func @swap_twice(%a: i64, %b: i64) -> (i64, i64) {
    %r:2 = brox.call @swap(%a, %b) : (i64, i64) -> (i64, i64)
    %s:2 = brox.call @swap(%r#0, %r#1) : (i64, i64) -> (i64, i64)
    brox.return %s#0, %s#1 : i64, i64
  }
  brox.func @through_closure(%a: i64, %b: i64) -> i64 {
    %k = brox.create_closure[(i64, i64) -> i64: @add]()
    %r = brox.call_indirect %k(%a, %b) : (i64, i64) -> i64
    brox.return %r : i64
  }
  brox.func @capturing(%a: i64, %b: i64) -> i64 {
    %k = brox.create_closure[(i64, i64) -> i64: @add](%a) loc("c.zarn":4:7)
    %r = brox.call_indirect %k(%b) : (i64) capturing -> i64
    brox.return %r : i64
  }
  brox.func @nowhere(%a: i64) -> i64 {
    %r = brox.call @ghost(%a) : (i64) -> i64 loc("n.zarn":2:3)
    brox.return %r : i64
  }
  brox.func @ghost(%a: i64) -> i64 {
    brox.return %a : i64
  }

  brox.generator @gen<N: i64, M: i64>(%a: i64) -> i64 {
    brox.return %a : i64
  }
  brox.generator @by_call(%a: i64) -> i64 {
    %r = brox.call @gen<4, 5>(%a) : (i64) -> i64
    brox.return %r : i64
  }
  brox.generator @by_param<F: !brox.generator<(i64) -> i64>>(%a: i64) -> i64 {
    %r = brox.call_param[(i64) -> i64: F](%a) loc("p.zarn":6:1)
    brox.return %r : i64
  }
  brox.generator @by_closure<G: !brox.generator<(i64) -> i64>>(%a: i64) -> i64 {
    %k = brox.create_closure[(i64) -> i64: G]()
    %r = brox.call_indirect %k(%a) : (i64) -> i64
    brox.return %r : i64
  }
  brox.generator @by_capture<F: !brox.generator<(i64, i64) -> i64>>(%a: i64) -> i64 {
    %k = brox.create_closure[(i64, i64) -> i64: F](%a) loc("k.zarn":8:2)
    %r = brox.call_indirect %k(%a) : (i64) capturing -> i64
    brox.return %r : i64
  }
  brox.generator @to_instance(%a: i64, %b: i64) -> i64 {
    %r = brox.call @add(%a, %b) : (i64, i64) -> i64
    brox.return %r : i64
  }
  brox.generator @to_refused(%a: i64) -> i64 {
    %r = brox.call @ghost(%a) : (i64) -> i64 loc("g.zarn":9:9)
    brox.return %r : i64
  }
)";

class CallSemanticsTest : public InterpreterTestBase {
protected:
  CallSemanticsTest() {
    parse(kCalls);
    concrete = std::make_unique<ModuleConcreteEvaluator>(*module, symbolTables,
                                                         target, cache);
  }

  Region &bodyOf(StringRef name) {
    return SymbolTable::lookupSymbolIn(*module, name)->getRegion(0);
  }
  template <typename OpT> OpT firstIn(StringRef name) {
    OpT found;
    bodyOf(name).walk([&](OpT op) {
      if (!found)
        found = op;
    });
    EXPECT_TRUE(found);
    return found;
  }

  /// A symbol constant of @gen with `values` as its parameter values.
  TypedAttr genWith(ArrayRef<int64_t> values) {
    auto call = firstIn<CallOp>("by_call");
    SmallVector<TypedAttr> params;
    for (int64_t value : values)
      params.push_back(i64(value));
    return SymbolConstantAttr::get(
        &context, call.getCallee().getSymbol(), params,
        cast<FuncTypeGeneratorType>(call.getCallee().getType()));
  }

  /// Runs `name` concretely and ends the run.
  ErrorTreeOr<SmallVector<Attribute, 6>> runConcrete(StringRef name,
                                                     ArrayRef<int64_t> args) {
    auto ran = concrete->interpretFunction(bodyOf(name), integers(args));
    if (!ran) {
      ErrorTree trace = concrete->addStackTrace(ran.takeError());
      concrete->resetExecutor();
      return trace;
    }
    EXPECT_EQ(concrete->getNumActiveFrames(), 0u);
    concrete->resetExecutor();
    return ran;
  }

  /// Runs `name` parametrically as a compile-time call.
  ErrorTreeOr<SmallVector<Attribute, 6>>
  runParametric(RecordingEvaluator &evaluator, StringRef name,
                ArrayRef<int64_t> args) {
    evaluator.openCallScopes(nullptr, {});
    evaluator.events.clear();
    return evaluator.executeRegion(bodyOf(name), integers(args));
  }

  SymbolTableCollection symbolTables;
  ModuleBytecodeCache cache{target};
  std::unique_ptr<ModuleConcreteEvaluator> concrete;
};

/// `values` as text, to compare attributes readably.
std::vector<std::string> printed(ArrayRef<TypedAttr> values) {
  std::vector<std::string> texts;
  for (TypedAttr value : values) {
    std::string text;
    llvm::raw_string_ostream os(text);
    value.print(os);
    texts.push_back(text);
  }
  return texts;
}

std::string describe(const ErrorTree &error) {
  return llvm::join(traceMessages(error), " / ");
}

/// The innermost error of a trace, where the hook's own node sits.
const ErrorTree &innermost(const ErrorTree &error) {
  const ErrorTree *node = &error;
  while (!node->getChildren().empty())
    node = &node->getChildren().front();
  return *node;
}

/// A function run with integer arguments and the results it gives.
struct RunCase {
  const char *function;
  std::vector<int64_t> args, results;
};

/// The runs that concrete and parametric code answer alike.
std::vector<RunCase> runsOfBothKinds() {
  return {
      {"add", {3, 4}, {7}},
      {"twice", {21}, {42}},
      {"swap", {1, 2}, {2, 1}},
      {"swap_twice", {1, 2}, {1, 2}},
      // A closure without captured values is its callee.
      {"through_closure", {5, 6}, {11}},
      // A generator's parameter values play no part in concrete code.
      {"by_call", {9}, {9}},
  };
}

TEST_F(CallSemanticsTest, ConcreteCallsClosuresAndReturns) {
  for (const RunCase &c : runsOfBothKinds()) {
    SCOPED_TRACE(c.function);
    auto ran = runConcrete(c.function, c.args);
    ASSERT_TRUE(ran) << describe(*ran.getError());
    EXPECT_EQ(toIntegers(*ran), c.results);
  }
}

TEST_F(CallSemanticsTest, ParametricCallsClosuresAndReturns) {
  RecordingEvaluator evaluator(*module, symbolTables, target);
  evaluator.rebound[firstIn<CallParamOp>("by_param").getCallee()] =
      genWith({1});
  evaluator.rebound[firstIn<CreateClosureOp>("by_closure").getCallee()] =
      genWith({2, 3});
  std::vector<RunCase> cases = runsOfBothKinds();
  cases.insert(cases.end(), {
                                {"by_param", {8}, {8}},
                                {"by_closure", {7}, {7}},
                                {"to_instance", {2, 3}, {5}},
                            });
  for (const RunCase &c : cases) {
    SCOPED_TRACE(c.function);
    auto ran = runParametric(evaluator, c.function, c.args);
    ASSERT_TRUE(ran) << describe(*ran.getError());
    EXPECT_EQ(toIntegers(*ran), c.results);
    // Every callee's return closed the scopes its call opened.
    EXPECT_EQ(evaluator.getNumActiveFrames(), 0u);
    EXPECT_EQ(evaluator.getNumScopes(), 1u);
    EXPECT_EQ(evaluator.getNumParamFrames(), 0u);
  }
}

/// Each parametric call opens a parameter-value frame, then a tagged
/// evaluation frame owned by the generator, enters the body, and binds the
/// generator's declarations once the callee's frame is there.
TEST_F(CallSemanticsTest, ParametricCallsOpenTaggedScopesAndBind) {
  RecordingEvaluator evaluator(*module, symbolTables, target);
  evaluator.rebound[firstIn<CallParamOp>("by_param").getCallee()] =
      genWith({1});
  evaluator.rebound[firstIn<CreateClosureOp>("by_closure").getCallee()] =
      genWith({2, 3});
  Operation *gen = SymbolTable::lookupSymbolIn(*module, "gen");
  // A function that is already an instance has no generator: its body's
  // own op owns the frame and takes no declarations.
  Operation *add = SymbolTable::lookupSymbolIn(*module, "add");
  struct Case {
    const char *function;
    std::vector<int64_t> args;
    Operation *owner;
    std::vector<std::string> values;
    int tag;
  } cases[] = {
      // Untyped literals in the text are indices.
      {"by_call", {9}, gen, {"4 : index", "5 : index"}, 7},
      {"by_param", {8}, gen, {"1 : i64"}, 8},
      {"by_closure", {7}, gen, {"2 : i64", "3 : i64"}, 9},
      {"to_instance", {2, 3}, add, {}, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    auto ran = runParametric(evaluator, c.function, c.args);
    ASSERT_TRUE(ran) << describe(*ran.getError());
    ASSERT_EQ(evaluator.events.size(), 3u);
    const Event &pushed = evaluator.events[0], &frame = evaluator.events[1],
                &bound = evaluator.events[2];
    EXPECT_EQ(pushed.what, "values+frame");
    EXPECT_EQ(pushed.op, nullptr);
    EXPECT_EQ(printed(pushed.values), c.values);
    EXPECT_EQ(frame.what, "eval");
    EXPECT_EQ(frame.op, c.owner);
    EXPECT_EQ(printed(frame.values), c.values);
    EXPECT_EQ(frame.tag, c.tag);
    // Both scopes exist before control enters the callee, the bindings
    // only once its frame is pushed.
    EXPECT_EQ(pushed.frames, 1u);
    EXPECT_EQ(frame.frames, 1u);
    EXPECT_EQ(bound.what, "bind");
    EXPECT_EQ(bound.op, c.owner);
    EXPECT_EQ(printed(bound.values), c.values);
    EXPECT_EQ(bound.frames, 2u);
  }
}

/// Failures are one node at the op's location with the op's own message; a
/// failed lookup opens no scope.
TEST_F(CallSemanticsTest, FailuresNameTheOperation) {
  RecordingEvaluator parametric(*module, symbolTables, target);
  parametric.refused.insert("ghost");
  struct Case {
    const char *function;
    bool isParametric;
    const char *message;
    const char *file;
  } cases[] = {
      {"capturing", false, "TODO: cannot form a closure at compile time",
       "c.zarn"},
      {"capturing", true, "TODO: cannot form a closure at compile time",
       "c.zarn"},
      {"by_capture", true, "TODO: cannot form a closure at compile time",
       "k.zarn"},
      // A parameter callee that the bindings do not resolve.
      {"by_param", true, "cannot find callee", "p.zarn"},
      {"to_refused", true, "no function body for 'ghost'", "g.zarn"},
      {"nowhere", true, "no function body for 'ghost'", "n.zarn"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.function) +
                 (c.isParametric ? " parametric" : " concrete"));
    ErrorTreeOr<SmallVector<Attribute, 6>> ran =
        c.isParametric ? runParametric(parametric, c.function, {1, 2})
                       : runConcrete(c.function, {1, 2});
    ASSERT_FALSE(ran);
    const ErrorTree &node = innermost(*ran.getError());
    EXPECT_EQ(node.getMessage(), c.message) << describe(*ran.getError());
    auto loc = dyn_cast<FileLineColLoc>(node.getLocation());
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc.getFilename().getValue(), c.file);
    if (c.isParametric) {
      EXPECT_TRUE(parametric.events.empty());
      parametric.resetExecutor();
    }
  }
}

/// Hooks met with operand values that no well-formed run produces, and
/// the concrete hook of an op that exists only in generators, answer with
/// an error, never a process stop.
TEST_F(CallSemanticsTest, OddOperandsAndParametricOnlyOpsAreErrors) {
  RecordingEvaluator parametric(*module, symbolTables, target);
  auto indirect = firstIn<CallIndirectOp>("through_closure");
  SmallVector<Attribute> notCallable{i64(3), i64(1), i64(2)};
  SmallVector<Attribute> missing{Attribute(), i64(1), i64(2)};
  for (ArrayRef<Attribute> operands :
       {ArrayRef<Attribute>(notCallable), ArrayRef<Attribute>(missing),
        ArrayRef<Attribute>()}) {
    auto ran = indirect.interpret(operands, *concrete);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.getError()->getMessage(),
              "couldn't resolve brox.call_indirect callee");
    auto walked = indirect.parametric_interpret(operands, parametric);
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.getError()->getMessage(),
              "couldn't resolve brox.call_indirect callee");
    EXPECT_EQ(walked.getError()->getLocation(), indirect.getLoc());
  }
  EXPECT_TRUE(parametric.events.empty());

  auto callParam = firstIn<CallParamOp>("by_param");
  auto ran = callParam.interpret({i64(1)}, *concrete);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.getError()->getMessage(),
            "cannot interpret brox.call_param in concrete code");
  EXPECT_EQ(ran.getError()->getLocation(), callParam.getLoc());
  EXPECT_TRUE(ran.getError()->getChildren().empty());
}

} // namespace
