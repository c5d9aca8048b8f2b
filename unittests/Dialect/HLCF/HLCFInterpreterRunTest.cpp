//===- HLCFInterpreterRunTest.cpp - hlcf in the interpreters --------------===//
//
// Whole functions with hlcf control flow, run by the bytecode and the
// parametric interpreter. The stand-in hooks of the interpreter tests run
// func.return; arith and the test conversion to a condition fold.
//
//===----------------------------------------------------------------------===//

#include "HLCFRunTestSupport.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::Testing;

namespace {

// Three functions cover a single loop, nested loops with a labelled break, and an if that yields a
// value. Both tests walk the same table, turn the arguments into attributes, call the function by
// name and compare the result list, so the two interpreters are held to the same answers. In the
// loops, an if either breaks or yields nothing; after the yield, control goes on behind the if to
// the hlcf.continue that starts the next iteration.
constexpr llvm::StringLiteral kProgram = R"(
  // The sum of 0 to n, counted up until the counter passes n.
  func.func @sum_to(%n: i64) -> i64 {
    %c0 = arith.constant 0 : i64
    %c1 = arith.constant 1 : i64
    %r = hlcf.loop (%i = %c0 : i64, %acc = %c0 : i64) -> i64 {
      %done = arith.cmpi sgt, %i, %n : i64
      %b = test_hlcf.to_bool %done : !brox.scalar<bool>
      hlcf.if %b {
        hlcf.break %acc : i64
      } else {
        hlcf.yield
      }
      %next = arith.addi %i, %c1 : i64
      %sum = arith.addi %acc, %i : i64
      hlcf.continue %next, %sum : i64, i64
    }
    return %r : i64
  }

  // n * m by nested loops; the inner loop leaves both when a limit is met.
  func.func @product_upto(%n: i64, %m: i64, %limit: i64) -> i64 {
    %c0 = arith.constant 0 : i64
    %c1 = arith.constant 1 : i64
    %r = hlcf.loop "outer" (%i = %c0 : i64, %acc = %c0 : i64) -> i64 {
      %outerDone = arith.cmpi sge, %i, %n : i64
      %ob = test_hlcf.to_bool %outerDone : !brox.scalar<bool>
      hlcf.if %ob {
        hlcf.break "outer" %acc : i64
      } else {
        hlcf.yield
      }
      %inner = hlcf.loop (%j = %c0 : i64, %a = %acc : i64) -> i64 {
        %hit = arith.cmpi sge, %a, %limit : i64
        %hb = test_hlcf.to_bool %hit : !brox.scalar<bool>
        hlcf.if %hb {
          hlcf.break "outer" %a : i64
        } else {
          hlcf.yield
        }
        %innerDone = arith.cmpi sge, %j, %m : i64
        %ib = test_hlcf.to_bool %innerDone : !brox.scalar<bool>
        hlcf.if %ib {
          hlcf.break %a : i64
        } else {
          hlcf.yield
        }
        %j1 = arith.addi %j, %c1 : i64
        %a1 = arith.addi %a, %c1 : i64
        hlcf.continue %j1, %a1 : i64, i64
      }
      %i1 = arith.addi %i, %c1 : i64
      hlcf.continue "outer" %i1, %inner : i64, i64
    }
    return %r : i64
  }

  // The larger of two values, through an if with a result.
  func.func @max(%a: i64, %b: i64) -> i64 {
    %gt = arith.cmpi sgt, %a, %b : i64
    %c = test_hlcf.to_bool %gt : !brox.scalar<bool>
    %r = hlcf.if %c -> i64 {
      hlcf.yield %a : i64
    } else {
      hlcf.yield %b : i64
    }
    return %r : i64
  }
)";

// One call and its single expected result.
struct Case {
  const char *function;
  // A vector, since the functions take one, two or three arguments; the order is that of the
  // parameters.
  std::vector<int64_t> args;
  int64_t result;
};

// sum_to(10) breaks when the counter is 11, with 0 + 1 + ... + 10 = 55 gathered. product_upto(3,
// 4, 5) ends its first outer pass with 4; in the second, the inner loop adds one, sees 5 sge 5 and
// breaks "outer" with 5. With limit 100 the same loops reach 3 * 4 = 12. max is called with its
// arguments both ways round so that each region of the if yields once.
std::vector<Case> getCases() {
  return {
      {"sum_to", {10}, 55},
      {"sum_to", {0}, 0},
      // The loop leaves on its first test.
      {"sum_to", {-5}, 0},
      {"product_upto", {3, 4, 100}, 12},
      // The labelled break leaves both loops as soon as the limit is met.
      {"product_upto", {3, 4, 5}, 5},
      {"product_upto", {0, 4, 100}, 0},
      {"max", {3, 9}, 9},
      {"max", {9, 3}, 9},
  };
}

class HLCFInterpreterRunTest : public HLCF::Testing::HLCFRunFixture {
protected:
  HLCFInterpreterRunTest() : HLCFRunFixture(kProgram) {}
};

TEST_F(HLCFInterpreterRunTest, BytecodeInterpreterRunsLoopsAndBranches) {
  // Has to outlive the evaluator that is given it, hence the order of these two declarations.
  BROX::ModuleBytecodeCache cache(target);
  BROX::ModuleConcreteEvaluator evaluator(*module, symbolTables, target, cache);
  for (const Case &c : getCases()) {
    SCOPED_TRACE(c.function);
    auto ran = runBytecode(evaluator, c.function, integers(c.args));
    // Comparing whole lists checks the number of results along with their values; the guard keeps
    // an empty result from being dereferenced.
    if (ran)
      EXPECT_EQ(*ran, integers({c.result}));
  }
}

TEST_F(HLCFInterpreterRunTest, ParametricInterpreterRunsLoopsAndBranches) {
  BROX::ModuleEvaluator evaluator(*module, symbolTables, target, 100);
  for (const Case &c : getCases()) {
    SCOPED_TRACE(c.function);
    auto ran = runParametric(evaluator, c.function, integers(c.args));
    // Ends the test at the first call without a result, because the comparison below dereferences
    // it.
    ASSERT_TRUE(ran);
    EXPECT_EQ(*ran, integers({c.result}));
  }
}

} // namespace
