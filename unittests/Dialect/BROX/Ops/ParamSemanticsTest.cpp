//===- ParamSemanticsTest.cpp - Parameter operations at compile time ------===//
//
// Generators with compile-time assertions, ifs and loops run through the
// parametric interpreter. The evaluator binds declarations by name, rebinds
// references to them, and runs the iteration generators of a loop as calls
// of their own.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/InterpreterStandIns.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/IR/PatternMatch.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::Testing;

namespace {

// Runs small textual generators through a parametric evaluator and checks their results, error
// texts and scope counts. Tests that execute a function take it from the module parsed from this
// string: make() builds an evaluator that knows the types of the loops' generators, and run()
// opens the call scopes before it executes the body. During a loop the evaluator's hooks run
// has-next and get-next-iter in a nested evaluator, and iterators are bound by name so that
// references in the body resolve. The last two tests skip this path: one calls the ops' concrete
// interpret directly, the other tries canonicalizations on a module of its own.
constexpr llvm::StringLiteral kGenerators = R"(
  func.func @below3(%i: index) -> i1 {
    %c3 = arith.constant 3 : index
    %r = arith.cmpi slt, %i, %c3 : index
    return %r : i1
  }
  func.func @inc(%i: index) -> index {
    %c1 = arith.constant 1 : index
    %r = arith.addi %i, %c1 : index
    return %r : index
  }
  func.func @always(%b: !brox.scalar<bool>) -> !brox.scalar<bool> {
    %t = brox.param.constant: !brox.scalar<bool> = <#brox<simd true>>
    return %t : !brox.scalar<bool>
  }
  func.func @to_false(%b: !brox.scalar<bool>) -> !brox.scalar<bool> {
    %f = brox.param.constant: !brox.scalar<bool> = <#brox<simd false>>
    return %f : !brox.scalar<bool>
  }
  func.func @same(%b: !brox.scalar<bool>) -> !brox.scalar<bool> {
    return %b : !brox.scalar<bool>
  }
  func.func @not_bool(%i: index) -> index {
    return %i : index
  }

  // Three iterations: the loop value counts them from 10.
  func.func @count(%start: index) -> index {
    %z = arith.constant 10 : index
    %r = brox.param.for i in :index 0
     has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@below3> : !brox.generator<(index) -> !brox.scalar<bool>>
     get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@inc> : !brox.generator<(index) -> index> (%acc = %z : index) -> index {
      %c1 = arith.constant 1 : index
      %n = arith.addi %acc, %c1 : index
      brox.param.for.continue %n : index
    } else {
      brox.param.yield %z : index
    }
    return %r : index
  }

  // Has-next is false at once: the results are the loop's operands.
  func.func @never(%start: index) -> index {
    %z = arith.constant 7 : index
    %r = brox.param.for i in :index 5
     has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@below3> : !brox.generator<(index) -> !brox.scalar<bool>>
     get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@inc> : !brox.generator<(index) -> index> (%acc = %z : index) -> index {
      brox.param.for.continue %acc : index
    } else {
      brox.param.yield %z : index
    }
    return %r : index
  }

  // The iterator goes true, false: the first iteration continues, the
  // second breaks from inside a compile-time if.
  func.func @breaks(%start: index) -> index {
    %z = arith.constant 0 : index
    %r = brox.param.for b : !brox.scalar<bool> in :!brox.scalar<bool> #brox<simd true>
     has_next :!brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>> #brox.symbol.constant<@always> : !brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>>
     get_next_iter :!brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>> #brox.symbol.constant<@to_false> : !brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>> (%acc = %z : index) -> index {
      %c1 = arith.constant 1 : index
      %n = arith.addi %acc, %c1 : index
      brox.param.if <#brox.param.decl.ref<"b"> : !brox.scalar<bool>> {
        brox.param.for.continue %n : index
      } else {
        brox.param.for.break %n : index
      }
      brox.param.for.goto.else
    } else {
      brox.param.yield %z : index
    }
    return %r : index
  }

  // Has-next is always true and the iterator never changes.
  func.func @endless(%start: index) -> index {
    %z = arith.constant 0 : index
    %r = brox.param.for b : !brox.scalar<bool> in :!brox.scalar<bool> #brox<simd true>
     has_next :!brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>> #brox.symbol.constant<@always> : !brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>>
     get_next_iter :!brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>> #brox.symbol.constant<@same> : !brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>> (%acc = %z : index) -> index {
      brox.param.for.continue %acc : index
    } else {
      brox.param.yield %z : index
    }
    return %r : index
  }

  func.func @not_bool_loop(%start: index) -> index {
    %z = arith.constant 0 : index
    %r = brox.param.for i in :index 0
     has_next :!brox.generator<(index) -> index> #brox.symbol.constant<@not_bool> : !brox.generator<(index) -> index>
     get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@inc> : !brox.generator<(index) -> index> (%acc = %z : index) -> index {
      brox.param.for.continue %acc : index
    } else {
      brox.param.yield %z : index
    }
    return %r : index
  }

  func.func @pick_then(%a: index) -> index {
    %r = brox.param.if <true> -> index {
      %c = arith.constant 1 : index
      brox.param.yield %c : index
    } else {
      %c = arith.constant 2 : index
      brox.param.yield %c : index
    }
    return %r : index
  }
  func.func @pick_else(%a: index) -> index {
    %r = brox.param.if <false> -> index {
      %c = arith.constant 1 : index
      brox.param.yield %c : index
    } else {
      %s = arith.addi %a, %a : index
      brox.param.yield %s : index
    }
    return %r : index
  }
  func.func @pick_bound(%a: index) -> index {
    %r = brox.param.if <#brox.param.decl.ref<"flag"> : !brox.scalar<bool>> -> index {
      brox.param.yield %a : index
    } else {
      %c = arith.constant 0 : index
      brox.param.yield %c : index
    }
    return %r : index
  }

  func.func @holds(%a: index) -> index {
    brox.param.assert <true>, "always"
    return %a : index
  }
  func.func @fails(%a: index) -> index {
    brox.param.assert <false>, "never"
    return %a : index
  }
  func.func @declares(%a: index) -> index {
    brox.param.declare N = <4>
    %n = brox.param.constant = <#brox.param.decl.ref<"N"> : index>
    %r = arith.addi %a, %n : index
    return %r : index
  }
  func.func @applies(%a: index) -> index {
    brox.param.apply R = [(index) -> index: @inc](41)
    %r = brox.param.constant = <#brox.param.decl.ref<"R"> : index>
    return %r : index
  }
  func.func @declares_unbound(%a: index) -> index {
    brox.param.declare M = <#brox.param.decl.ref<"gone"> : index>
    return %a : index
  }
  // Each run reads and bumps its own copy of the constant's memory.
  func.func @bumps(%a: index) -> i64 {
    %p = brox.param.constant: !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x0500000000000000">, heap, [], [])], []}, 0, 0> : !llvm.ptr>
    %v = llvm.load %p : !llvm.ptr -> i64
    %c1 = arith.constant 1 : i64
    %n = arith.addi %v, %c1 : i64
    llvm.store %n, %p : i64, !llvm.ptr
    %w = llvm.load %p : !llvm.ptr -> i64
    return %w : i64
  }
  func.func @rebinds(%a: index) -> index {
    %r = brox.rebind %a : index to index
    return %r : index
  }
  func.func @mismatch(%a: index) -> index {
    %r = brox.rebind %a : index to i64
    return %a : index
  }
)";

/// Binds declarations by name and runs iteration generators as calls of
/// their own, the way elaboration does for a loop over a range.
class LoopEvaluator : public TestParametricEvaluator {
public:
  // Module and target are kept here as well as passed to the base, because runGenerator builds
  // further evaluators from them.
  LoopEvaluator(ModuleOp module, TargetInfoAttr target)
      : TestParametricEvaluator(module, target, 100), module(module),
        target(target) {}

  /// A reference named "gone" is one the evaluator cannot resolve.
  Attribute getReboundAttribute(Attribute attr) override {
    // A null attribute passes this cast and comes back as null, so callers may hand over an absent
    // value.
    if (auto ref = dyn_cast_if_present<ParamDeclRefAttr>(attr)) {
      // Tested before the bindings, so this name stays unresolvable even if something binds it.
      // The null result is the failure signal that declares_unbound relies on.
      if (ref.getName().getValue() == "gone")
        return {};
      // An unknown name yields a null value here, and the reference is then returned unchanged.
      // That differs from the null for "gone": an unbound "flag" reaches the param if as a
      // reference and is rejected there as a condition.
      if (TypedAttr bound = bindings.lookup(ref.getName().getValue()))
        return bound;
    }
    return attr;
  }
  TypedAttr getReboundAttribute(TypedAttr attr) override {
    // The static_cast selects the Attribute overload; without it this function would call itself
    // without end. The cast back accepts null, so a failed lookup stays a null result instead of
    // an assertion.
    return cast_if_present<TypedAttr>(
        getReboundAttribute(static_cast<Attribute>(attr)));
  }
  TypedAttr getFailableReboundAttribute(TypedAttr attr) override {
    // Failure needs no separate channel, since the ordinary lookup already reports it as null.
    return getReboundAttribute(attr);
  }
  // Returns whether the name was bound before this call. A later binding replaces the earlier one
  // in the map, while the log keeps both.
  bool overwriteDeclBinding(Attribute decl, TypedAttr value) override {
    StringRef name = cast<ParamDeclAttr>(decl).getName().getValue();
    boundInOrder.push_back({name.str(), value});
    // Must be asked before the next line, because indexing the map creates the entry and the
    // answer would then be true for a first binding too.
    bool had = bindings.contains(name);
    bindings[name] = value;
    return had;
  }
  // Answers from the table that make() fills, keyed by the root of the symbol. A generator that no
  // loop in the module mentions is therefore an error, even if a function of that name exists.
  ErrorOr<Type> lookupFuncTypeGenerator(SymbolRefAttr symbol) override {
    auto found = generatorTypes.find(symbol.getRootReference().getValue());
    if (found == generatorTypes.end())
      return Error("no generator '" + symbol.getRootReference().getValue() +
                   "'");
    return found->second;
  }
  ErrorTreeOr<TypedAttr> interpretGenerator(Attribute callee,
                                            ArrayRef<TypedAttr>,
                                            ArrayRef<Attribute> args,
                                            Location loc) override {
    return runGenerator(callee, args, loc);
  }
  /// The stand-in passes the iterator itself, not the pointer to it.
  ErrorTreeOr<TypedAttr>
  interpretGeneratorWithResultSlot(Attribute callee, ArrayRef<TypedAttr>,
                                   ArrayRef<Attribute> args,
                                   Location loc) override {
    // Arguments wrapped as a store to memory are replaced by the value they would store, and
    // others pass unchanged. This lets @inc, which takes a plain index, receive 0 and return 1
    // instead of being handed a pointer.
    SmallVector<Attribute> values;
    for (Attribute arg : args)
      if (auto stored = dyn_cast<StoreToMemAttr>(arg))
        values.push_back(stored.getValue());
      else
        values.push_back(arg);
    return runGenerator(callee, values, loc);
  }

  /// Records how many scopes are open when control leaves a loop: every
  /// scope its body opened must be closed by then.
  using TestParametricEvaluator::transferControlFlowTo;
  // Overriding one overload hides the rest of that name, which is why the using declaration above
  // is needed.
  void transferControlFlowTo(Operation *op,
                             ArrayRef<Attribute> results) override {
    // The target operation may be null, hence the null-tolerant test. The count is taken before
    // the base call so that it shows the state on arrival, not what the transfer does to it.
    if (isa_and_present<ParamForOp>(op))
      scopesAfterLoops.push_back(evalScopes);
    TestParametricEvaluator::transferControlFlowTo(op, results);
  }

  // Holds the latest value for each name. Tests may also fill it before a run to supply a value
  // from outside, as is done for "flag".
  llvm::StringMap<TypedAttr> bindings;
  // Keeps each binding in order, overwritten ones included: after "count" it holds 0, 1 and 2 for
  // "i", while the map holds only 2.
  std::vector<std::pair<std::string, TypedAttr>> boundInOrder;
  // Stays empty for functions without a loop, so a check over its entries passes there without
  // testing anything.
  std::vector<unsigned long> scopesAfterLoops;
  llvm::StringMap<Type> generatorTypes;

private:
  // Executes the callee's body in a fresh evaluator, leaving the scopes and frames of the running
  // loop untouched. The callee sees none of this evaluator's bindings, and a step budget set on
  // this evaluator is not passed on. The callee must be a symbol constant, or the cast asserts.
  ErrorTreeOr<TypedAttr> runGenerator(Attribute callee,
                                      ArrayRef<Attribute> args, Location loc) {
    auto symbol = cast<SymbolConstantAttr>(callee).getSymbol();
    ErrorOr<Region &> body = lookupFuncBody(module, symbol);
    if (!body)
      return ErrorTree(loc, body.takeError());
    TestParametricEvaluator nested(module, target, 100);
    // The scopes have to be open before the region runs, the same order that run() follows.
    nested.openCallScopes();
    auto ran = nested.executeRegion(*body, args);
    if (!ran)
      return ran.takeError();
    // Only the first result is used, so a generator must return at least one value, and that value
    // must be a typed attribute.
    return cast<TypedAttr>(ran->front());
  }

  // A non-owning handle: the fixture's module has to outlive the evaluator.
  ModuleOp module;
  TargetInfoAttr target;
};

class ParamSemanticsTest : public InterpreterTestBase {
protected:
  // GoogleTest constructs a new fixture for each test, so each one starts from a newly parsed
  // module.
  ParamSemanticsTest() { parse(kGenerators); }

  // Returns an evaluator with no bindings and an empty log. The generator types come from the
  // loops' attributes, not from the functions: @below3 is registered as returning a BROX bool
  // although its function returns i1.
  std::unique_ptr<LoopEvaluator> make() {
    auto evaluator = std::make_unique<LoopEvaluator>(*module, target);
    module->walk([&](ParamForOp loop) {
      for (TypedAttr callee : {loop.getHasNext(), loop.getGetNextIter()}) {
        // Requires has-next and get-next-iter to be symbol constants. A generator shared by
        // several loops, such as @inc, is written repeatedly with the same type, which does no
        // harm.
        auto symbol = cast<SymbolConstantAttr>(callee);
        evaluator
            ->generatorTypes[symbol.getSymbol().getRootReference().getValue()] =
            symbol.getType();
      }
    });
    return evaluator;
  }

  /// Runs `name` as a compile-time call; whether it succeeds or fails, the
  /// scopes it opened are closed again.
  ErrorTreeOr<SmallVector<Attribute, 6>> run(LoopEvaluator &evaluator,
                                             StringRef name, int64_t arg) {
    evaluator.openCallScopes();
    // One index argument is passed, so only functions with exactly that parameter can be run this
    // way; the ones taking a bool serve as loop generators.
    auto ran = evaluator.executeRegion(
        lookupFunc(name).getBody(),
        {IntegerAttr::get(IndexType::get(&context), arg)});
    // Checked on failure too, since an error must not leave a frame behind. EXPECT is used because
    // ASSERT returns without a value and cannot stand in a function that returns one.
    EXPECT_EQ(evaluator.getNumActiveFrames(), 0u);
    // The finer counts are compared only after success, when control has left the region in the
    // regular way and just the outermost scope should remain.
    if (ran) {
      EXPECT_EQ(evaluator.evalScopes, 1u);
      EXPECT_EQ(evaluator.paramFrames, 0u);
    }
    return ran;
  }

  // Serves i64 results as well as index ones, as in "bumps". An attribute of another kind makes
  // the cast assert.
  static int64_t indexOf(Attribute value) {
    return cast<IntegerAttr>(value).getInt();
  }
  // Joins the whole trace into one string, so a test can search for a cause without knowing at
  // which level of the error it sits.
  static std::string messages(const ErrorTree &tree) {
    return llvm::join(traceMessages(tree), " / ");
  }
};

TEST_F(ParamSemanticsTest, GeneratorsComputeTheirResults) {
  struct Case {
    const char *function;
    int64_t arg;
    int64_t result;
  };
  // "count" goes 10, 11, 12, 13 for iterators 0, 1 and 2, and stops when 3 < 3 is false; the 10
  // yielded by its else block would show up as a different result. "breaks" continues with 1 and
  // then breaks with 2.
  const Case cases[] = {
      {"count", 0, 13},     // three iterations
      {"never", 0, 7},      // has-next false at once: the operands
      {"breaks", 0, 2},     // the break in the second iteration
      {"pick_then", 5, 1},  // the then branch
      {"pick_else", 5, 10}, // the else branch, with the function's values
      {"holds", 4, 4},      {"declares", 1, 5}, {"rebinds", 9, 9},
      {"applies", 0, 42}, // the generator's result, bound and read back
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    // A new evaluator for each case keeps bindings and recorded scope counts from reaching the
    // next one.
    auto evaluator = make();
    auto ran = run(*evaluator, c.function, c.arg);
    ASSERT_TRUE(ran) << messages(*ran.getError());
    ASSERT_EQ(ran->size(), 1u);
    EXPECT_EQ(indexOf(ran->front()), c.result);
    // The caller's scope and the call's own are all that remain open.
    for (unsigned long open : evaluator->scopesAfterLoops)
      EXPECT_EQ(open, 2u);
  }
}

TEST_F(ParamSemanticsTest, ConstantsWithMemoryLoadAFreshCopyEachRun) {
  // One evaluator serves all three rounds on purpose: if the store in "bumps" survived a run, the
  // results would be 6, 7 and 8 instead of 6 each time.
  auto evaluator = make();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto ran = run(*evaluator, "bumps", 0);
    ASSERT_TRUE(ran) << messages(*ran.getError());
    EXPECT_EQ(indexOf(ran->front()), 6);
  }
}

TEST_F(ParamSemanticsTest, LoopsBindEachIteratorAndLeaveNoEntry) {
  auto evaluator = make();
  auto ran = run(*evaluator, "count", 0);
  ASSERT_TRUE(ran) << messages(*ran.getError());
  std::vector<int64_t> iterators;
  for (auto &[name, value] : evaluator->boundInOrder) {
    EXPECT_EQ(name, "i");
    iterators.push_back(indexOf(value));
  }
  // The value 3 is computed but must not appear: has-next rejects it, and an iterator is bound
  // only once its iteration is certain to run.
  EXPECT_EQ(iterators, (std::vector<int64_t>{0, 1, 2}));

  // A loop that finds nothing to do binds nothing.
  auto idle = make();
  // "never" starts at 5, so the first has-next check already fails and the log has to stay empty.
  ASSERT_TRUE(run(*idle, "never", 0));
  EXPECT_TRUE(idle->boundInOrder.empty());
}

TEST_F(ParamSemanticsTest, ALoopAfterABreakStartsAgainFromItsInitialValue) {
  auto evaluator = make();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Clearing only the test's own records leaves any loop state inside the evaluator in place,
    // which is what the second round examines. If it resumed with the false iterator left by the
    // break, the first iteration would break at once and return 1, not 2.
    evaluator->bindings.clear();
    evaluator->boundInOrder.clear();
    auto ran = run(*evaluator, "breaks", 0);
    ASSERT_TRUE(ran) << messages(*ran.getError());
    EXPECT_EQ(indexOf(ran->front()), 2);
    ASSERT_EQ(evaluator->boundInOrder.size(), 2u);
    // The first iterator is the loop's initial true, the second the result of @to_false. The break
    // prevents a third binding.
    EXPECT_TRUE(cast<SIMDAttr>(evaluator->boundInOrder[0].second).getAsBool());
    EXPECT_FALSE(cast<SIMDAttr>(evaluator->boundInOrder[1].second).getAsBool());
  }
}

TEST_F(ParamSemanticsTest, ConditionsComeFromBindings) {
  for (bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    auto evaluator = make();
    // Has to be in place before the run, as the condition is looked up while the function
    // executes. The argument 6 differs from the else branch's 0, so the result shows which branch
    // was taken.
    evaluator->bindings["flag"] = SIMDAttr::getScalarBool(&context, flag);
    auto ran = run(*evaluator, "pick_bound", 6);
    ASSERT_TRUE(ran) << messages(*ran.getError());
    EXPECT_EQ(indexOf(ran->front()), flag ? 6 : 0);
  }
  // A condition that is still a reference has no truth value.
  auto unbound = make();
  auto ran = run(*unbound, "pick_bound", 6);
  ASSERT_FALSE(ran);
  EXPECT_NE(messages(*ran.getError()).find("wrong param if condition"),
            std::string::npos)
      << messages(*ran.getError());
}

TEST_F(ParamSemanticsTest, FailuresNameTheirCause) {
  struct Case {
    const char *function;
    const char *message;
  };
  // Each text is a fragment searched for in the joined trace. "fails" must carry the assertion's
  // own message, and "declares_unbound" fails because its value rebinds to null.
  const Case cases[] = {
      {"fails", "constraint failed: never"},
      {"not_bool_loop", "did not produce a bool"},
      {"mismatch", "type mismatch"},
      {"declares_unbound", "cannot interpret brox.param.declare"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    auto evaluator = make();
    auto ran = run(*evaluator, c.function, 1);
    ASSERT_FALSE(ran);
    EXPECT_NE(messages(*ran.getError()).find(c.message), std::string::npos)
        << messages(*ran.getError());
  }
}

TEST_F(ParamSemanticsTest, ALoopThatNeverEndsIsStopped) {
  auto evaluator = make();
  // Nothing in "endless" can end the loop, since @always keeps has-next true and @same returns the
  // iterator unchanged. The budget is what brings the run back, and the number reappears in the
  // expected message.
  evaluator->setStepBudget(500);
  auto ran = run(*evaluator, "endless", 0);
  ASSERT_FALSE(ran);
  EXPECT_NE(messages(*ran.getError()).find("ran more than 500 operations"),
            std::string::npos)
      << messages(*ran.getError());
}

TEST_F(ParamSemanticsTest, ParametricOnlyOpsRefuseConcreteRuns) {
  auto evaluator = make();
  SmallVector<Operation *> ops;
  module->walk([&](Operation *op) {
    // This list and the one in the type switch below must name the same ops. The walk also reaches
    // ops nested in the regions of ifs and loops.
    if (isa<ParamIfOp, ParamForOp, ParamForContinueOp, ParamForBreakOp,
            ParamYieldOp, ParamAssertOp, ParamDeclareOp>(op))
      ops.push_back(op);
  });
  ASSERT_FALSE(ops.empty());
  for (Operation *op : ops) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    ErrorTreeOrSuccess ran =
        TypeSwitch<Operation *, ErrorTreeOrSuccess>(op)
            .Case<ParamIfOp, ParamForOp, ParamForContinueOp, ParamForBreakOp,
                  ParamYieldOp, ParamAssertOp, ParamDeclareOp>(
                [&](auto typed) { return typed.interpret({}, *evaluator); })
            .Default([](Operation *) -> ErrorTreeOrSuccess {
              // An op collected above but absent from the cases would land here, and its success
              // would trip the assertion below instead of going unnoticed.
              return SuccessType();
            });
    ASSERT_FALSE(ran);
    // Compares the complete message, not a fragment, so the op's own name has to appear in it.
    EXPECT_EQ(ran.getError()->getMessage(),
              "cannot interpret " + op->getName().getStringRef().str() +
                  " in concrete code");
  }
}

/// Keeps the notes of the patterns that did not apply.
struct NoteCollector : public RewriterBase::Listener {
  // The reason callback only fills in a diagnostic. It is turned into text at once because the
  // diagnostic is local to this call.
  void notifyMatchFailure(Location loc,
                          function_ref<void(Diagnostic &)> reason) override {
    Diagnostic diagnostic(loc, DiagnosticSeverity::Remark);
    reason(diagnostic);
    notes.push_back(diagnostic.str());
  }
  std::vector<std::string> notes;
};

TEST_F(ParamSemanticsTest, CanonicalizationsSayWhyTheyDoNotApply) {
  // Each of the four ops has its own obstacle: a materialized reference, a constant with memory,
  // an if on an unresolved reference, and an if on true whose else block holds nothing but
  // brox.unreachable.
  OwningOpRef<ModuleOp> parsed = parseSourceString<ModuleOp>(R"mlir(
    func.func @f() {
      %d = brox.param.materialize: !brox.scalar<bool> = <#brox.param.decl.ref<"c"> : !brox.scalar<bool>>
      %h = brox.param.materialize: !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x00">, heap, [], [])], []}, 0, 0> : !llvm.ptr>
      brox.param.if <#brox.param.decl.ref<"x"> : !brox.scalar<bool>> {
        %one = arith.constant 1 : index
        brox.param.yield
      } else {
        brox.param.yield
      }
      brox.param.if <true> {
        brox.param.declare N = <4>
        brox.param.yield
      } else {
        brox.unreachable
      }
      return
    }
  )mlir",
                                                             &context);
  ASSERT_TRUE(parsed);
  // The walk visits these ops in textual order, and the expected notes at the end depend on that
  // order.
  SmallVector<Operation *> ops;
  parsed->walk([&](Operation *op) {
    if (isa<ParamMaterializeOp, ParamIfOp>(op))
      ops.push_back(op);
  });
  ASSERT_EQ(ops.size(), 4u);
  NoteCollector collector;
  PatternRewriter rewriter(&context);
  // The listener is how match failure reasons get out of the rewriter; without it the notes would
  // stay empty.
  rewriter.setListener(&collector);
  for (Operation *op : ops) {
    rewriter.setInsertionPoint(op);
    // Calling canonicalize directly, without a rewrite driver, tries each op exactly once and so
    // gives one note per op.
    LogicalResult applied =
        isa<ParamIfOp>(op)
            ? ParamIfOp::canonicalize(cast<ParamIfOp>(op), rewriter)
            : ParamMaterializeOp::canonicalize(cast<ParamMaterializeOp>(op),
                                               rewriter);
    EXPECT_TRUE(failed(applied));
  }
  // Comparing the whole vector also catches a missing, repeated or additional note, not just a
  // wrong text.
  EXPECT_EQ(collector.notes,
            (std::vector<std::string>{
                "value is not a simple constant", "value has memory references",
                "condition is not a constant", "dead block already purged"}));
}

} // namespace
