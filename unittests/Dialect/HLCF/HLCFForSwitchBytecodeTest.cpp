//===- HLCFForSwitchBytecodeTest.cpp - Loop and switch properties stored --===//
//
// The properties of counted loops, their yields and switches travel in
// MLIR's property encoding; a damaged or cut-off file gives an error, never
// a crash.
//
//===----------------------------------------------------------------------===//

#include "HLCFBytecodeTestSupport.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::HLCF;

namespace {

// One module with a counted loop, its yield and a switch is parsed, written to bytecode once per
// fixture and kept as a string. The tests then read that string back and compare properties, cut
// it short, or damage its bytes. Nothing here executes the program, so the loop may use %i for
// both bounds and the step.
constexpr llvm::StringLiteral kProgram = R"(
  test_hlcf.func {
    %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
    %i = test_hlcf.constant 3 : index
    %a = test_hlcf.constant 1 : i64
    %r = hlcf.for [%i to %i step %i sge sub] (%j = %i : index, %x = %a : i64, %y = %a : i64) -> i64 {
      hlcf.for.yield [induction_var (%j : index)] [retvals (%x : i64)] [iterargs (%y : i64)]
    } {unrollLevel = #hlcf<unroll_level 8>}
    %s = hlcf.switch %i -> i64
    default {
      hlcf.yield %a : i64
    }
    case -7 {
      hlcf.yield %r : i64
    }
    case 2147483647 {
      hlcf.yield %a : i64
    }
    hlcf.elif {
      hlcf.elif.yield %c, %a : i64
    } then (%p: i64) {
      hlcf.yield
    } else (%q: i64) {
      hlcf.yield
    }
    test_hlcf.return %s : i64
  }
)";

class HLCFForSwitchBytecodeTest : public Testing::HLCFBytecodeFixture {
protected:
  HLCFForSwitchBytecodeTest() {
    module = parseSourceString<ModuleOp>(kProgram, &context);
    EXPECT_TRUE(module);
    // Parsing may leave the module null, and a constructor cannot use ASSERT macros, so this check
    // keeps the dereference from running; `file` then stays empty.
    if (module)
      file = bytecodeOf(*module);
  }

  // Declared in the derived class, so it is destroyed before the inherited context that its
  // operations live in.
  OwningOpRef<ModuleOp> module;
  std::string file;
};

TEST_F(HLCFForSwitchBytecodeTest, PropertiesReadBack) {
  std::vector<std::string> errors;
  OwningOpRef<Operation *> back = read(file, errors);
  // The message is chosen with a test for emptiness because front() on an empty vector is
  // undefined.
  ASSERT_TRUE(back) << (errors.empty() ? "" : errors.front());
  ForOp loop;
  ForYieldOp yield;
  SwitchOp select;
  (*back)->walk([&](Operation *op) {
    // The walk also reaches nested operations. kProgram holds one operation of each of the three
    // kinds, so the last match is the only one.
    if (auto found = llvm::dyn_cast<ForOp>(op))
      loop = found;
    if (auto found = llvm::dyn_cast<ForYieldOp>(op))
      yield = found;
    if (auto found = llvm::dyn_cast<SwitchOp>(op))
      select = found;
  });
  // The handles start out null; an operation the walk did not meet stops the test here, before an
  // accessor would use a null handle.
  ASSERT_TRUE(loop && yield && select);
  EXPECT_EQ(loop.getCmpPredicateType(), ForLoopBoundCmpPredicate::sge);
  EXPECT_EQ(loop.getIndVarComputeType(), ForLoopIndVarCompute::sub);
  EXPECT_EQ(loop.getUnrollFactorN(), 8);
  // The yield keeps %x under retvals and %y under iterargs. Sizes of 1 and 1 show that the split
  // between the groups came back; 2 and 0 would hold the same operands but fail.
  EXPECT_EQ(yield.getReturnValues().size(), 1u);
  EXPECT_EQ(yield.getOtherIterValues().size(), 1u);
  // Copied into a vector so that elements and order are compared. -7 checks the sign and
  // 2147483647 is the largest int32_t; the default region adds no entry.
  EXPECT_EQ(SmallVector<int32_t>(select.getCaseValues()),
            (SmallVector<int32_t>{-7, 2147483647}));
}

TEST_F(HLCFForSwitchBytecodeTest, EveryTruncationFails) {
  expectEveryTruncationFails(file);
}

TEST_F(HLCFForSwitchBytecodeTest, DamagedBytesNeverCrash) {
  expectDamagedBytesNeverCrash(file);
}

} // namespace
