//===- OptimizedInterpretationTest.cpp - Runs of optimised copies ---------===//
//
// With "optimize-interpret", compile-time calls run a private copy of each
// body with its always-inline calls inlined and simplified. A run must give
// what the body as written gives: the same values, and on failure the same
// report; only a run out of its step budget reports from the optimised code,
// at the line of the function being run.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ElaborationCaches.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Interp/IR/BytecodeInterpreter.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// `sum` adds 1..n through stack slots and always-inline library calls, as
// the front end emits a loop at level 0; `spin` never ends; `quotient`
// divides through a library call, `discard` too but drops the quotient.
constexpr StringLiteral kProgram = R"mlir(
  brox.func @add(%a: index, %b: index) -> index always_inline {
    %s = index.add %a, %b loc("lib.zarn":2:5)
    %p = pop.stack_allocation 1 x index align 1 marked loc("lib.zarn":3:5)
    pop.store %s, %p : !brox.pointer<index> loc("lib.zarn":4:5)
    %r = pop.load %p : !brox.pointer<index> loc("lib.zarn":5:5)
    pop.stack_alloc.lifetime.end(%p) : !brox.pointer<index> loc("lib.zarn":6:5)
    brox.return %r : index loc("lib.zarn":7:5)
  }
  brox.func @le(%a: index, %b: index) -> !brox.scalar<bool> always_inline {
    %c = index.cmp sle(%a, %b) loc("lib.zarn":10:5)
    %b0 = pop.cast_from_builtin %c : i1 to !brox.scalar<bool> loc("lib.zarn":11:5)
    brox.return %b0 : !brox.scalar<bool> loc("lib.zarn":12:5)
  }
  brox.func @div(%a: index, %b: index) -> index always_inline {
    %q = index.divs %a, %b loc("lib.zarn":15:5)
    brox.return %q : index loc("lib.zarn":16:5)
  }
  brox.func @sum(%n: index) -> index {
    %s = pop.stack_allocation 1 x index align 1 marked loc("user.zarn":1:1)
    %i = pop.stack_allocation 1 x index align 1 marked loc("user.zarn":2:1)
    %zero = index.constant 0 loc("user.zarn":3:1)
    %one = index.constant 1 loc("user.zarn":4:1)
    pop.store %zero, %s : !brox.pointer<index> loc("user.zarn":5:1)
    pop.store %one, %i : !brox.pointer<index> loc("user.zarn":6:1)
    hlcf.loop "l" {
      %iv = pop.load %i : !brox.pointer<index> loc("user.zarn":7:1)
      %c = brox.call @le(%iv, %n) : (index, index) -> !brox.scalar<bool> loc("user.zarn":8:1)
      hlcf.if %c {
        hlcf.yield
      } else {
        hlcf.break "l"
      } loc("user.zarn":9:1)
      %sv = pop.load %s : !brox.pointer<index> loc("user.zarn":10:1)
      %sn = brox.call @add(%sv, %iv) : (index, index) -> index loc("user.zarn":11:1)
      pop.store %sn, %s : !brox.pointer<index> loc("user.zarn":12:1)
      %in = brox.call @add(%iv, %one) : (index, index) -> index loc("user.zarn":13:1)
      pop.store %in, %i : !brox.pointer<index> loc("user.zarn":14:1)
      hlcf.continue "l" loc("user.zarn":15:1)
    } loc("user.zarn":7:1)
    %r = pop.load %s : !brox.pointer<index> loc("user.zarn":16:1)
    brox.return %r : index loc("user.zarn":17:1)
  }
  brox.func @spin(%n: index) -> index {
    %one = index.constant 1 loc("user.zarn":20:1)
    %r = hlcf.loop (%x = %n : index) -> index {
      %y = brox.call @add(%x, %one) : (index, index) -> index loc("user.zarn":21:1)
      hlcf.continue %y : index loc("user.zarn":22:1)
    } loc("user.zarn":19:1)
    brox.return %r : index loc("user.zarn":23:1)
  }
  brox.func @quotient(%a: index, %b: index) -> index {
    %q = brox.call @div(%a, %b) : (index, index) -> index loc("user.zarn":30:1)
    %r = brox.call @add(%q, %a) : (index, index) -> index loc("user.zarn":31:1)
    brox.return %r : index loc("user.zarn":32:1)
  }
  brox.func @discard(%a: index, %b: index) -> index {
    %q = brox.call @div(%a, %b) : (index, index) -> index loc("user.zarn":40:1)
    brox.return %a : index loc("user.zarn":41:1)
  }
)mlir";

/// The bodies of one module, every function final, as an elaboration's
/// concrete functions are.
class ModuleBytecodeCache : public ElaborationBytecodeCache {
public:
  ModuleBytecodeCache(TargetInfoAttr target, bool optimize, ModuleOp module)
      : ElaborationBytecodeCache(target, optimize), module(module) {
    for (FuncOp func : module.getOps<FuncOp>())
      addRegion(func.getBodyRegion());
  }

protected:
  Operation *findInlinableCallee(SymbolRefAttr symbol) override {
    return SymbolTable::lookupSymbolIn(module, symbol.getRootReference());
  }

private:
  ModuleOp module;
};

class ModuleInterpreter : public BytecodeInterpreter {
public:
  ModuleInterpreter(TargetInfoAttr target, InterpreterCache &cache,
                    ModuleOp module)
      : BytecodeInterpreter(target, cache), module(module) {}

  ErrorOr<Region &> lookupFunctionBody(SymbolRefAttr symbol) override {
    auto func = dyn_cast_or_null<FuncOp>(
        SymbolTable::lookupSymbolIn(module, symbol.getRootReference()));
    if (!func)
      return Error("no function");
    return func.getBodyRegion();
  }

private:
  ModuleOp module;
};

/// What one run gives: its value, or its whole report with every location.
struct Outcome {
  std::string text;
  uint64_t steps = 0;
};

class OptimizedInterpretationTest : public Testing::DialectTestFixture {
protected:
  OptimizedInterpretationTest() {
    target = cast<TargetInfoAttr>(
        parseAttr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
                  "\"\", data_layout = \"e-m:e-i64:64\">"));
    module = parseSourceString<ModuleOp>(kProgram, &context);
    EXPECT_TRUE(module);
  }

  FuncOp func(StringRef name) { return module->lookupSymbol<FuncOp>(name); }

  Outcome run(bool optimize, StringRef name, ArrayRef<int64_t> args,
              uint64_t budget = BytecodeInterpreter::kDefaultStepBudget) {
    ModuleBytecodeCache cache(target, optimize, *module);
    ModuleInterpreter interpreter(target, cache, *module);
    interpreter.setStepBudget(budget);
    SmallVector<Attribute, 6> values;
    for (int64_t arg : args)
      values.push_back(IntegerAttr::get(IndexType::get(&context), arg));
    auto ran = interpreter.executeRegion(func(name).getBodyRegion(), values);
    Outcome outcome;
    outcome.steps = interpreter.getNumSteps();
    llvm::raw_string_ostream os(outcome.text);
    if (ran) {
      for (Attribute value : *ran)
        os << value << "\n";
      return outcome;
    }
    printTree(os, ran.takeError(), 0);
    return outcome;
  }

  static void printTree(llvm::raw_ostream &os, const ErrorTree &tree,
                        unsigned depth) {
    os.indent(depth * 2) << tree.getLocation() << ": " << tree.getMessage()
                         << "\n";
    for (const ErrorTree &child : tree.getChildren())
      printTree(os, child, depth + 1);
  }

  TargetInfoAttr target;
  OwningOpRef<ModuleOp> module;
};

TEST_F(OptimizedInterpretationTest, CopyInlinesAlwaysInlineCallsOnly) {
  ModuleBytecodeCache cache(target, /*optimize=*/true, *module);
  Region &body = func("sum").getBodyRegion();
  auto compiled = cache.compileBytecode(body);
  ASSERT_TRUE(compiled.is<FunctionIRBytecode *>());

  // The function keeps its calls and its slots; the copy has neither.
  auto count = [](Operation *root, StringRef name) {
    unsigned n = 0;
    root->walk(
        [&](Operation *op) { n += op->getName().getStringRef() == name; });
    return n;
  };
  EXPECT_EQ(count(func("sum"), "brox.call"), 3u);
  EXPECT_EQ(count(func("sum"), "pop.stack_allocation"), 2u);
  ConcreteFunction::CompiledRegion probe;
  auto again = probe.compileIfNecessary(
      body, target, /*optimize=*/true,
      [&](SymbolRefAttr symbol) -> Operation * {
        return SymbolTable::lookupSymbolIn(*module, symbol.getRootReference());
      });
  ASSERT_TRUE(again.is<FunctionIRBytecode *>());
  Operation *copy = probe.getOptimizedFunc();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getParentOp(), nullptr);
  EXPECT_EQ(count(copy, "brox.call"), 0u);
  EXPECT_EQ(count(copy, "pop.stack_allocation"), 0u);
  EXPECT_EQ(count(copy, "pop.load"), 0u);
  // Inlined operations stand at the line of the call they replaced.
  copy->walk([&](Operation *op) {
    std::string loc;
    llvm::raw_string_ostream(loc) << op->getLoc();
    EXPECT_EQ(loc.find("lib.zarn"), std::string::npos)
        << op->getName().getStringRef().str() << " at " << loc;
  });

  // Without a callee to take, the copy keeps the calls.
  ConcreteFunction::CompiledRegion alone;
  ASSERT_TRUE((
      alone.compileIfNecessary(body, target, true).is<FunctionIRBytecode *>()));
  EXPECT_EQ(count(alone.getOptimizedFunc(), "brox.call"), 3u);
}

TEST_F(OptimizedInterpretationTest, RunsGiveWhatThePlainBodiesGive) {
  struct Case {
    StringRef function;
    SmallVector<int64_t> args;
  };
  // Values, and failures inside an inlined library call: the failed run is
  // repeated on the plain bodies, so its report is theirs.
  Case cases[] = {
      {"sum", {0}},
      {"sum", {1}},
      {"sum", {1000}},
      {"quotient", {84, 2}},
      {"quotient", {7, 0}},
      {"quotient", {-9, 4}},
      {"discard", {7, 2}},
      // A division whose quotient nobody uses still fails.
      {"discard", {7, 0}},
  };
  for (const Case &c : cases) {
    Outcome plain = run(false, c.function, c.args);
    Outcome optimized = run(true, c.function, c.args);
    EXPECT_FALSE(plain.text.empty());
    EXPECT_EQ(optimized.text, plain.text) << c.function.str();
  }
  // The division by zero fails in '@div', a frame that only the plain
  // bodies have: the report comes from them.
  EXPECT_NE(run(true, "quotient", {7, 0}).text.find("@div"), std::string::npos);
  // The loop really ran the optimised copy: far fewer operations.
  Outcome plain = run(false, "sum", {1000});
  Outcome optimized = run(true, "sum", {1000});
  EXPECT_EQ(optimized.text, std::to_string(1000 * 1001 / 2) + " : index\n");
  EXPECT_LT(optimized.steps * 2, plain.steps);
}

TEST_F(OptimizedInterpretationTest, BudgetStopsAtTheUsersLine) {
  constexpr uint64_t kBudget = 1000;
  Outcome plain = run(false, "spin", {0}, kBudget);
  Outcome optimized = run(true, "spin", {0}, kBudget);
  std::string message = "compile-time evaluation ran more than 1000 "
                        "operations; check for a loop that never ends, or "
                        "raise the interpreter's step budget";
  EXPECT_NE(plain.text.find(message), std::string::npos) << plain.text;
  EXPECT_NE(optimized.text.find(message), std::string::npos) << optimized.text;
  // The budget counts the operations that ran.
  EXPECT_EQ(optimized.steps, kBudget + 1);
  // The optimised run names no line of the library: the operation it
  // stopped at, the addition, was inlined at the call in 'spin', whose line
  // is neither the loop's nor its continuation's.
  EXPECT_EQ(optimized.text.find("lib.zarn"), std::string::npos)
      << optimized.text;
  EXPECT_NE(optimized.text.find("loc(\"user.zarn\":21:1): " + message),
            std::string::npos)
      << optimized.text;
}

} // namespace
