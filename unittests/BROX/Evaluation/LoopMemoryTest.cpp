//===- LoopMemoryTest.cpp - What a long compile-time loop keeps -----------===//
//
// A loop of many iterations may make the context hold its distinct values,
// and nothing else: no frame, scope, blob, mark or cache entry per iteration.
// The first run makes the values; running the same loop again makes no new
// value, so the interpreter's own tables and the process's resident set must
// stay where the first run left them.
//
//===----------------------------------------------------------------------===//

#include "BROX/Evaluation/ModuleBytecodeCache.h"
#include "BROX/Evaluation/ModuleConcreteEvaluator.h"
#include "BROX/Evaluation/ModuleEvaluator.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <fstream>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

constexpr int64_t kIterations = 100000;

// acc = (acc + i*3) ^ i, with a call in the body so that frames are pushed
// and popped on every iteration too.
constexpr StringLiteral kProgram = R"mlir(
  brox.func @step(%acc: index, %i: index) -> index {
    %c3 = index.constant 3
    %t = index.mul %i, %c3
    %u = index.add %acc, %t
    %v = index.xor %u, %i
    brox.return %v : index
  }
  brox.func @main() -> index {
    %c0 = index.constant 0
    %c1 = index.constant 1
    %n = index.constant 100000
    %r = hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index, %acc = %c0 : index) -> index {
      %v = brox.call @step(%acc, %i) : (index, index) -> index
      %next = index.add %i, %c1
      hlcf.for.yield [induction_var (%next : index)] [retvals (%v : index)] [iterargs ()]
    }
    brox.return %r : index
  }
)mlir";

// Each iteration takes stack memory for a scratch value, in the loop's body
// and in the function it calls, and ends its lifetime before the next.
constexpr StringLiteral kScratchProgram = R"mlir(
  brox.func @cell(%v: index) -> index {
    %p = pop.stack_allocation 1 x index align 8 marked
    pop.stack_alloc.lifetime.start(%p) : !brox.pointer<index>
    pop.store %v, %p : !brox.pointer<index>
    %r = pop.load %p : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%p) : !brox.pointer<index>
    brox.return %r : index
  }
  brox.func @scratch(%n: index) -> index {
    %c0 = index.constant 0
    %c1 = index.constant 1
    %r = hlcf.loop (%i = %c0 : index, %acc = %c0 : index) -> index {
      %lt = index.cmp slt(%i, %n)
      %b = pop.cast_from_builtin %lt : i1 to !brox.scalar<bool>
      hlcf.if %b {
        hlcf.yield
      } else {
        hlcf.break %acc : index
      }
      %p = pop.stack_allocation 1 x index align 8 marked
      pop.stack_alloc.lifetime.start(%p) : !brox.pointer<index>
      pop.store %i, %p : !brox.pointer<index>
      %v = pop.load %p : !brox.pointer<index>
      %w = brox.call @cell(%v) : (index) -> index
      pop.stack_alloc.lifetime.end(%p) : !brox.pointer<index>
      %sum = index.add %acc, %w
      %next = index.add %i, %c1
      hlcf.continue %next, %sum : index, index
    }
    brox.return %r : index
  }
)mlir";

int64_t expectedResult() {
  int64_t acc = 0;
  for (int64_t i = 0; i < kIterations; ++i)
    acc = (acc + i * 3) ^ i;
  return acc;
}

/// The process's resident set in bytes.
uint64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

/// What the interpreter itself holds after a run.
struct Tables {
  size_t blobs;
  size_t symbols;
  size_t arenaBytes;
  bool operator==(const Tables &) const = default;
};

Tables tablesOf(const InterpreterState &state) {
  return {state.heapTable.blobs.size() + state.stackTable.blobs.size() +
              state.constGlobalTable.blobs.size() +
              state.persistentTable.blobs.size(),
          state.symbolTable.size(), state.arena.getTotalMemory()};
}

class LoopMemoryTest : public Testing::DialectTestFixture {
protected:
  LoopMemoryTest() {
    target = cast<TargetInfoAttr>(
        parseAttr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
                  "\"\", data_layout = \"e-m:e-i64:64\">"));
    module = parseSourceString<ModuleOp>(kProgram, &context);
    EXPECT_TRUE(module);
  }

  Region &mainBody() {
    return SymbolTable::lookupSymbolIn(*module, "main")->getRegion(0);
  }

  /// Runs the loop once to make its values, then three times more, and
  /// holds the later runs to what the first one left.
  template <typename Run> void expectFlat(InterpreterState &state, Run run) {
    auto once = [&] {
      ErrorTreeOr<SmallVector<Attribute, 6>> ran = run();
      ASSERT_TRUE(ran) << ran.getError()->getMessage().str();
      ASSERT_EQ(ran->size(), 1u);
      EXPECT_EQ(cast<IntegerAttr>((*ran)[0]).getInt(), expectedResult());
    };
    once();
    Tables tables = tablesOf(state);
    uint64_t resident = residentBytes();
    for (int i = 0; i < 3; ++i)
      once();
    EXPECT_EQ(tablesOf(state), tables);
    // Growth per iteration would show as megabytes: even 16 bytes per
    // iteration of the three runs is more than 4 MiB.
    uint64_t now = residentBytes();
    uint64_t grown = now - std::min(now, resident);
    EXPECT_LT(grown, uint64_t(3 * kIterations * 16))
        << "the resident set grew by " << grown << " bytes over "
        << 3 * kIterations << " iterations that made no new value";
  }

  TargetInfoAttr target;
  OwningOpRef<ModuleOp> module;
  SymbolTableCollection symbolTables;
};

TEST_F(LoopMemoryTest, BytecodeInterpreterKeepsNothingPerIteration) {
  ASSERT_TRUE(module);
  ModuleBytecodeCache cache(target);
  ModuleConcreteEvaluator evaluator(*module, symbolTables, target, cache);
  expectFlat(evaluator, [&] {
    auto ran = evaluator.executeRegion(mainBody(), {});
    EXPECT_EQ(evaluator.getNumActiveFrames(), 0u);
    return ran;
  });
  // Every iteration ran its call, add and yield and the callee its five.
  EXPECT_GE(evaluator.getNumSteps(), uint64_t(8 * kIterations));
}

TEST_F(LoopMemoryTest, ParametricInterpreterKeepsNothingPerIteration) {
  ASSERT_TRUE(module);
  ModuleEvaluator evaluator(*module, symbolTables, target, /*maxDepth=*/16);
  expectFlat(evaluator, [&] {
    evaluator.openCallScopes(mainBody().getParentOp(), {});
    auto ran = evaluator.executeRegion(mainBody(), {});
    // The calls closed every scope and parameter frame they opened.
    EXPECT_EQ(evaluator.getNumScopes(), 1u);
    EXPECT_EQ(evaluator.getNumParamFrames(), 0u);
    EXPECT_EQ(evaluator.getNumActiveFrames(), 0u);
    return ran;
  });
  EXPECT_GE(evaluator.getNumSteps(), uint64_t(8 * kIterations));
}

/// The bytes a run of @scratch over `n` iterations took for interpreter
/// memory, read before the end-of-run reset gives them back.
template <typename State, typename Open>
uint64_t scratchBytes(State &state, Region &body, int64_t n, Open open) {
  open();
  Attribute count = IntegerAttr::get(IndexType::get(body.getContext()), n);
  ErrorTreeOr<SmallVector<Attribute, 6>> ran =
      state.interpretFunction(body, {count});
  uint64_t bytes = state.arena.getBytesAllocated();
  state.resetAfterRun();
  EXPECT_TRUE(ran) << (ran ? "" : ran.getError()->getMessage().str());
  if (ran)
    EXPECT_EQ(cast<IntegerAttr>((*ran)[0]).getInt(), n * (n - 1) / 2);
  return bytes;
}

TEST_F(LoopMemoryTest, AllocationsWhoseLifetimeEndedAreTakenAgain) {
  OwningOpRef<ModuleOp> scratch =
      parseSourceString<ModuleOp>(kScratchProgram, &context);
  ASSERT_TRUE(scratch);
  Region &body = SymbolTable::lookupSymbolIn(*scratch, "scratch")->getRegion(0);
  ModuleBytecodeCache cache(target);
  ModuleConcreteEvaluator concrete(*scratch, symbolTables, target, cache);
  ModuleEvaluator parametric(*scratch, symbolTables, target, /*maxDepth=*/16);
  auto none = [] {};
  auto open = [&] { parametric.openCallScopes(body.getParentOp(), {}); };
  // Ten iterations or ten thousand: the same blobs, the same bytes.
  EXPECT_EQ(scratchBytes(concrete, body, 10, none),
            scratchBytes(concrete, body, 10000, none));
  EXPECT_EQ(scratchBytes(parametric, body, 10, open),
            scratchBytes(parametric, body, 10000, open));
}

} // namespace
