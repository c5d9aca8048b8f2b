//===- ModuleEvaluatorTest.cpp - Evaluating the functions of a module -----===//
//
// Both evaluators of a module run the same functions: callees are found in
// the module, and a callee that is not there fails the run with the same
// message in either.
//
//===----------------------------------------------------------------------===//

#include "BROX/Evaluation/ModuleEvaluator.h"
#include "BROX/Evaluation/ModuleBytecodeCache.h"
#include "BROX/Evaluation/ModuleConcreteEvaluator.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

constexpr StringLiteral kProgram = R"mlir(
  brox.func @add(%a: index, %b: index) -> index {
    %s = index.add %a, %b
    brox.return %s : index
  }
  brox.func @twice(%a: index) -> index {
    %r = brox.call @add(%a, %a) : (index, index) -> index
    brox.return %r : index
  }
  brox.func @twice_the_sum(%a: index, %b: index) -> index {
    %s = brox.call @add(%a, %b) : (index, index) -> index
    %r = brox.call @twice(%s) : (index) -> index
    brox.return %r : index
  }
  brox.func @calls_ghost(%a: index) -> index {
    %r = brox.call @ghost(%a) : (index) -> index loc("ghost.zarn":3:4)
    brox.return %r : index
  }
  brox.func @fib(%n: index) -> index {
    %c1 = index.constant 1
    %c2 = index.constant 2
    %small = index.cmp slt(%n, %c2)
    %b = pop.cast_from_builtin %small : i1 to !brox.scalar<bool>
    %r = hlcf.if %b -> index {
      hlcf.yield %n : index
    } else {
      %m1 = index.sub %n, %c1
      %f1 = brox.call @fib(%m1) : (index) -> index loc("fib.zarn":7:5)
      %m2 = index.sub %n, %c2
      %f2 = brox.call @fib(%m2) : (index) -> index loc("fib.zarn":9:5)
      %s = index.add %f1, %f2
      hlcf.yield %s : index
    }
    brox.return %r : index
  }
)mlir";

int64_t referenceFib(int64_t n) {
  return n < 2 ? n : referenceFib(n - 1) + referenceFib(n - 2);
}

struct Case {
  const char *function;
  std::vector<int64_t> args;
  /// The one result of a run that succeeds.
  std::optional<int64_t> result;
  /// The innermost message of a run that fails.
  const char *message;
};

const Case kCases[] = {
    {"twice", {21}, 42, nullptr},
    // Calls two deep, the second fed by the first.
    {"twice_the_sum", {3, 4}, 14, nullptr},
    {"calls_ghost", {1}, std::nullopt, "no function body for 'ghost'"},
};

class ModuleEvaluatorTest : public Testing::DialectTestFixture {
protected:
  ModuleEvaluatorTest() {
    target = cast<TargetInfoAttr>(
        parseAttr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
                  "\"\", data_layout = \"e-m:e-i64:64\">"));
    module = parseSourceString<ModuleOp>(kProgram, &context);
    EXPECT_TRUE(module);
  }

  Region &bodyOf(StringRef name) {
    return SymbolTable::lookupSymbolIn(*module, name)->getRegion(0);
  }
  SmallVector<Attribute> indices(ArrayRef<int64_t> values) {
    SmallVector<Attribute> attrs;
    for (int64_t value : values)
      attrs.push_back(IntegerAttr::get(IndexType::get(&context), value));
    return attrs;
  }

  /// Holds a run of `c` to the case's result or message.
  void expectOutcome(const Case &c,
                     ErrorTreeOr<SmallVector<Attribute, 6>> ran) {
    if (c.result) {
      ASSERT_TRUE(ran) << ran.getError()->getMessage().str();
      EXPECT_EQ(llvm::ArrayRef<Attribute>(*ran),
                llvm::ArrayRef<Attribute>(indices({*c.result})));
      return;
    }
    ASSERT_FALSE(ran);
    const ErrorTree *node = &*ran.getError();
    while (!node->getChildren().empty())
      node = &node->getChildren().front();
    EXPECT_EQ(node->getMessage(), c.message);
    // The error is the call's, not the function's.
    EXPECT_EQ(node->getLocation(),
              FileLineColLoc::get(&context, "ghost.zarn", 3, 4));
  }

  TargetInfoAttr target;
  OwningOpRef<ModuleOp> module;
  SymbolTableCollection symbolTables;
};

TEST_F(ModuleEvaluatorTest, ConcreteRunsFindCalleesInTheModule) {
  ASSERT_TRUE(module);
  ModuleBytecodeCache cache(target);
  ModuleConcreteEvaluator evaluator(*module, symbolTables, target, cache);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.function);
    expectOutcome(c,
                  evaluator.executeRegion(bodyOf(c.function), indices(c.args)));
  }
  // Every body was translated once and is kept.
  SmartVariant<ErrorTree, FunctionIRBytecode *> first =
      cache.compileBytecode(bodyOf("add"));
  SmartVariant<ErrorTree, FunctionIRBytecode *> again =
      cache.compileBytecode(bodyOf("add"));
  ASSERT_TRUE(first.is<FunctionIRBytecode *>());
  ASSERT_TRUE(again.is<FunctionIRBytecode *>());
  EXPECT_EQ(first.get<FunctionIRBytecode *>(),
            again.get<FunctionIRBytecode *>());
}

TEST_F(ModuleEvaluatorTest, ParametricRunsFindCalleesInTheModule) {
  ASSERT_TRUE(module);
  ModuleEvaluator evaluator(*module, symbolTables, target, /*maxDepth=*/16);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.function);
    Operation *function = SymbolTable::lookupSymbolIn(*module, c.function);
    evaluator.openCallScopes(function, {});
    expectOutcome(c,
                  evaluator.executeRegion(bodyOf(c.function), indices(c.args)));
    if (c.result) {
      // The function's return closed what the call opened.
      EXPECT_EQ(evaluator.getNumScopes(), 1u);
      EXPECT_EQ(evaluator.getNumParamFrames(), 0u);
    }
  }
}

} // namespace

namespace {

// A compile-time loop pushes its iterator into the enclosing frame on every
// iteration, and the branches inside the body push sets of their own; the
// loop's exit pops everything down to its own set, so no iteration leaves a
// value behind.
TEST_F(ModuleEvaluatorTest, LoopIterationsLeaveNoParameterValues) {
  ASSERT_TRUE(module);
  ModuleEvaluator evaluator(*module, symbolTables, target, /*maxDepth=*/16);
  Operation *function = SymbolTable::lookupSymbolIn(*module, "twice");
  Operation *loop = &bodyOf("twice").front().front();
  evaluator.openCallScopes(function, {});
  TypedAttr value = cast<TypedAttr>(indices({7})[0]);
  size_t before = evaluator.getNumParamValues();
  for (int iteration = 0; iteration < 1000; ++iteration) {
    evaluator.pushParamValues({value}, /*newFrame=*/false, loop);
    // A branch entered and left by its own yield.
    evaluator.pushParamValues({}, /*newFrame=*/false, nullptr);
    evaluator.appendParamValues({value}, 1, nullptr);
    evaluator.popParamValues(/*popFrame=*/false, nullptr, nullptr);
    // A branch left by the loop's continue.
    evaluator.pushParamValues({}, /*newFrame=*/false, nullptr);
    evaluator.popParamValues(/*popFrame=*/false, nullptr, loop);
  }
  EXPECT_EQ(evaluator.getNumParamValues(), before);
  EXPECT_EQ(evaluator.getNumParamFrames(), 1u);
  // The call's frame goes with every set pushed into it.
  evaluator.pushParamValues({value}, /*newFrame=*/false, loop);
  evaluator.popParamValues(/*popFrame=*/true, nullptr, nullptr);
  EXPECT_EQ(evaluator.getNumParamFrames(), 0u);
  evaluator.pushParamValues({value}, /*newFrame=*/true, nullptr);
  evaluator.popParamValues(/*popFrame=*/false, nullptr, nullptr);
  EXPECT_EQ(evaluator.getNumParamValues(), 1u);
}

} // namespace

namespace {

// Recursion on the system's own operations: index constants the calls place
// with their frames, comparisons whose truth values are converted and
// branched on, calls and returns from slot to slot. Both evaluators give the
// reference's values; a budget that ends anywhere in the recursion stops the
// run at the operation where it ends, after as many operations as it
// allows; the depth limit refuses the call beyond it.
TEST_F(ModuleEvaluatorTest, RecursionRunsAlikeInBothEvaluators) {
  ASSERT_TRUE(module);
  ModuleBytecodeCache cache(target);
  ModuleConcreteEvaluator concrete(*module, symbolTables, target, cache);
  ModuleEvaluator parametric(*module, symbolTables, target, /*maxDepth=*/64);
  Operation *function = SymbolTable::lookupSymbolIn(*module, "fib");
  for (int64_t n : {0, 1, 2, 7, 15}) {
    SCOPED_TRACE(n);
    auto ran = concrete.executeRegion(bodyOf("fib"), indices({n}));
    ASSERT_TRUE(ran) << ran.getError()->getMessage().str();
    EXPECT_EQ(llvm::ArrayRef<Attribute>(*ran),
              llvm::ArrayRef<Attribute>(indices({referenceFib(n)})));
    parametric.openCallScopes(function, {});
    auto again = parametric.executeRegion(bodyOf("fib"), indices({n}));
    ASSERT_TRUE(again) << again.getError()->getMessage().str();
    EXPECT_EQ(llvm::ArrayRef<Attribute>(*again),
              llvm::ArrayRef<Attribute>(*ran));
  }

  ASSERT_TRUE(concrete.executeRegion(bodyOf("fib"), indices({6})));
  uint64_t total = concrete.getNumSteps();
  for (uint64_t budget = 1; budget < total; ++budget) {
    SCOPED_TRACE(budget);
    concrete.setStepBudget(budget);
    auto ran = concrete.executeRegion(bodyOf("fib"), indices({6}));
    ASSERT_FALSE(ran);
    EXPECT_EQ(concrete.getNumSteps(), budget + 1);
    const ErrorTree *node = &*ran.getError();
    while (!node->getChildren().empty())
      node = &node->getChildren().front();
    EXPECT_EQ(node->getMessage(),
              "compile-time evaluation ran more than " +
                  std::to_string(budget) +
                  " operations; check for a loop that never ends, or raise "
                  "the interpreter's step budget");
    // The report is located at one of the function's operations.
    bool inFib = false;
    bodyOf("fib").walk(
        [&](Operation *op) { inFib |= op->getLoc() == node->getLocation(); });
    EXPECT_TRUE(inFib);
  }
  concrete.setStepBudget(total);
  ASSERT_TRUE(concrete.executeRegion(bodyOf("fib"), indices({6})));
  EXPECT_EQ(concrete.getNumSteps(), total);

  // fib(6) recurses six calls deep: one more than the depth limit.
  for (uint32_t maxDepth : {2u, 4u}) {
    SCOPED_TRACE(maxDepth);
    concrete.setStepBudget(0);
    concrete.setMaxDepth(maxDepth);
    auto ran = concrete.executeRegion(bodyOf("fib"), indices({6}));
    ASSERT_FALSE(ran);
    const ErrorTree *node = &*ran.getError();
    while (!node->getChildren().empty())
      node = &node->getChildren().front();
    EXPECT_EQ(node->getMessage(), "interpreter is " +
                                      std::to_string(maxDepth + 1) +
                                      " levels deep - infinite recursion?");
  }
  concrete.setMaxDepth(5);
  EXPECT_TRUE(concrete.executeRegion(bodyOf("fib"), indices({6})));
}

} // namespace
