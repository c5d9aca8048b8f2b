//===- HLCFForSwitchRunTest.cpp - Counted loops and multi-way branches run
//-===//
//
// Whole functions with counted loops, elif chains and switches, run by the
// bytecode and the parametric interpreter through the operations' hooks.
//
//===----------------------------------------------------------------------===//

#include "HLCFRunTestSupport.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::Testing;

namespace {

// Each function takes one index and returns one index, so a single table of argument and result
// drives both tests, one per interpreter, and both must give the same answers. In the two loops
// the body computes the next induction value itself and passes it to hlcf.for.yield, so its
// arithmetic has to agree with the step and the add or sub in the loop header.
constexpr llvm::StringLiteral kProgram = R"(
  // The sum of lb to 9, counted up; no iteration when lb is 10 or more.
  func.func @sum_from(%lb: index) -> index {
    %c0 = arith.constant 0 : index
    %c1 = arith.constant 1 : index
    %c10 = arith.constant 10 : index
    %r = hlcf.for [%lb to %c10 step %c1 slt add] (%i = %lb : index, %acc = %c0 : index) -> index {
      %sum = arith.addi %acc, %i : index
      %next = arith.addi %i, %c1 : index
      hlcf.for.yield [induction_var (%next : index)] [retvals (%sum : index)] [iterargs ()]
    }
    return %r : index
  }

  // Counts down from ub to 0 inclusive by 2, carrying a value it does not
  // return.
  func.func @count_down(%ub: index) -> index {
    %c0 = arith.constant 0 : index
    %c2 = arith.constant 2 : index
    %r = hlcf.for [%ub to %c0 step %c2 sge sub] (%i = %ub : index, %n = %c0 : index, %x = %c0 : index) -> index {
      %c1 = arith.constant 1 : index
      %n1 = arith.addi %n, %c1 : index
      %next = arith.subi %i, %c2 : index
      hlcf.for.yield [induction_var (%next : index)] [retvals (%n1 : index)] [iterargs (%x : index)]
    }
    return %r : index
  }

  // -1, 0 or 1 by the sign of x, through an elif chain.
  func.func @sign(%x: index) -> index {
    %c0 = arith.constant 0 : index
    %r = hlcf.elif -> index {
      %neg = arith.cmpi slt, %x, %c0 : index
      %b = test_hlcf.to_bool %neg : !brox.scalar<bool>
      hlcf.elif.yield %b
    } then {
      %m1 = arith.constant -1 : index
      hlcf.yield %m1 : index
    } {
      %zero = arith.cmpi eq, %x, %c0 : index
      %b = test_hlcf.to_bool %zero : !brox.scalar<bool>
      hlcf.elif.yield %b
    } then {
      %z = arith.constant 0 : index
      hlcf.yield %z : index
    } else {
      %p1 = arith.constant 1 : index
      hlcf.yield %p1 : index
    }
    return %r : index
  }

  // Ten times the case taken, or 0 for the default.
  func.func @pick(%s: index) -> index {
    %r = hlcf.switch %s -> index
    default {
      %d = arith.constant 0 : index
      hlcf.yield %d : index
    }
    case 1 {
      %a = arith.constant 10 : index
      hlcf.yield %a : index
    }
    case 5 {
      %b = arith.constant 50 : index
      hlcf.yield %b : index
    }
    return %r : index
  }
)";

// One row of the table; a single argument and result are enough because the functions in kProgram
// all have the type index -> index.
struct Case {
  const char *function;
  int64_t arg;
  int64_t result;
};

// The expected values follow from the program: sum_from(7) adds 7 + 8 + 9 = 24. count_down(6)
// visits 6, 4, 2 and 0, so it counts 4; from 0 it runs once, since 0 sge 0 holds and the next
// value, -2, does not. sign(0) fails the first condition and takes the second. pick(3) matches
// neither case and gets the default's 0.
std::vector<Case> getCases() {
  return {
      {"sum_from", 0, 45},
      {"sum_from", 7, 24},
      // Zero-trip loops: the body never runs.
      {"sum_from", 10, 0},
      {"sum_from", 12, 0},
      {"count_down", 6, 4},
      {"count_down", 0, 1},
      {"count_down", -1, 0},
      {"sign", -3, -1},
      {"sign", 0, 0},
      {"sign", 8, 1},
      {"pick", 1, 10},
      {"pick", 5, 50},
      {"pick", 3, 0},
  };
}

class HLCFForSwitchRunTest : public HLCF::Testing::HLCFRunFixture {
protected:
  HLCFForSwitchRunTest() : HLCFRunFixture(kProgram) {}

  // The type is part of an attribute's identity, so an i64 attribute with the same number would
  // not equal an index result.
  mlir::Attribute index(int64_t value) {
    return mlir::IntegerAttr::get(mlir::IndexType::get(&context), value);
  }
};

TEST_F(HLCFForSwitchRunTest, BytecodeInterpreter) {
  // The cache is declared before the evaluator that receives it, so it is destroyed after it.
  BROX::ModuleBytecodeCache cache(target);
  // One evaluator serves the whole table, so later rows also check that earlier calls left nothing
  // behind that changes a result.
  BROX::ModuleConcreteEvaluator evaluator(*module, symbolTables, target, cache);
  for (const Case &c : getCases()) {
    // The argument is part of the trace because several rows call the same function.
    SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.arg));
    auto ran = runBytecode(evaluator, c.function, {index(c.arg)});
    // Without a result there is nothing to dereference; this row ends and the next one still runs.
    if (!ran)
      continue;
    // Must come before element 0 is read, as an empty result list has none.
    ASSERT_EQ(ran->size(), 1u);
    EXPECT_EQ((*ran)[0], index(c.result));
  }
}

TEST_F(HLCFForSwitchRunTest, ParametricInterpreter) {
  BROX::ModuleEvaluator evaluator(*module, symbolTables, target, 100);
  for (const Case &c : getCases()) {
    SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.arg));
    auto ran = runParametric(evaluator, c.function, {index(c.arg)});
    // Unlike the bytecode test, a call without a result ends the whole test here, not just its
    // row.
    ASSERT_TRUE(ran);
    ASSERT_EQ(ran->size(), 1u);
    EXPECT_EQ((*ran)[0], index(c.result));
  }
}

} // namespace
