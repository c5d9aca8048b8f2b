//===- CheckLifetimesBench.cpp - The lifetime check over nested loops -----===//
//
// `check-lifetimes` over one function whose body is a nest of N loops
// (N = 1 to 12). Every level puts a new struct into its own variable, may
// leave its loop, runs the next level and moves the struct out again on the
// way back to its head, so that the state at every loop head changes once
// before it settles: the common case of the loop fixpoint in clean code. The
// counter "perLevel" is the time divided by the depth; a scan that rescanned
// inner loops once per round of every outer one would double it with each
// level. The second benchmark gives the struct a destructor, so that
// destructor insertion, which walks the nest backwards, emits a destructor
// call per level as well. There is no peer: no other checker reads this
// IR.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/Passes.h"

#include "BROX/ToolCommon/InitAllDialects.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include "benchmark/benchmark.h"

#include <string>

namespace {

constexpr const char *kTake = "!brox.generator<<>!lit.fn<(!lit.struct<@S> "
                              "owned) -> ()> metadata #brox.pog_list<[]>>";
constexpr const char *kMake = "!brox.generator<<>!lit.fn<() -> "
                              "!lit.struct<@S>> metadata #brox.pog_list<[]>>";

std::string makeLevel(int level, int depth) {
  std::string k = std::to_string(level);
  std::string x = "%x" + k;
  std::string ref = "!lit.ref<!lit.struct<@S>, mut x" + k + "_o>";
  std::string store = " : <!lit.struct<@S>, mut x" + k + "_o>\n";
  std::string loop = "\"_loop_" + k + "\"";
  std::string text;
  text += x + " = lit.var.decl \"x" + k + "\" var : " + ref + "\n";
  text += "%m" + k + " = lit.call @make() : " + kMake + "\n";
  text += "lit.ref.store %m" + k + ", " + x + store;
  text += "hlcf.loop " + loop + " {\n";
  text += "%n" + k + " = lit.call @make() : " + kMake + "\n";
  text += "lit.ref.store %n" + k + ", " + x + store;
  text += "hlcf.if %c {\nhlcf.break " + loop + "\n} else {\nhlcf.yield\n}\n";
  if (level + 1 < depth)
    text += makeLevel(level + 1, depth);
  // Moved out on the way back to the head: the head loses it once.
  text += "%v" + k + " = lit.load.consume " + x + " : " + ref + "\n";
  text += "lit.call @take(%v" + k + ") : " + kTake + "\n";
  text += "hlcf.continue " + loop + "\n}\n";
  text += "%w" + k + " = lit.load.consume " + x + " : " + ref + "\n";
  text += "lit.call @take(%w" + k + ") : " + kTake + "\n";
  return text;
}

/// `S` conforms to the standard library's Deinitable through `S.del`.
constexpr const char *kDestroyedStruct = R"mlir(
!del = !brox.generator<<>!lit.fn<[1](!lit.ref<!lit.struct<@S>, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>
lit.package @std {
  lit.file_module @prelude {
    lit.trait.decl @Deinitable<Self: !lit.trait<@std::@prelude::@Deinitable>>(!lit.trait<@std::@prelude::@Deinitable>) memory_only {
    }
  }
}
lit.struct.decl @Bool {
  lit.struct.field value : !brox.scalar<bool>
}
lit.struct.decl @S(trait<@std::@prelude::@Deinitable>) {
  lit.struct.field a : i32
  brox.conformance @std::@prelude::@Deinitable {
    brox.witness "__del__is_trivial" : !lit.struct<@Bool> = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !lit.struct<@Bool>
    brox.witness "__deinit__(S)" : !del = #brox.symbol.constant<@S::@del> : !del
  }
}
)mlir";

std::string makeModule(int depth, bool withDestructor) {
  std::string decls = withDestructor
                          ? kDestroyedStruct
                          : "lit.struct.decl @S {\n  lit.struct.field a : "
                            "i32\n}\n";
  return decls + "lit.fn @nest(%c: !brox.scalar<bool>) {\n" +
         makeLevel(0, depth) + "brox.return\n}\n";
}

void runNestedLoops(benchmark::State &state, bool withDestructor) {
  int depth = static_cast<int>(state.range(0));
  mlir::DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  mlir::MLIRContext context(registry, mlir::MLIRContext::Threading::DISABLED);
  context.loadAllAvailableDialects();
  std::string text = makeModule(depth, withDestructor);
  mlir::OwningOpRef<mlir::ModuleOp> original =
      mlir::parseSourceString<mlir::ModuleOp>(text, &context);
  if (!original) {
    state.SkipWithError("the generated module does not parse");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    mlir::OwningOpRef<mlir::ModuleOp> module = original->clone();
    mlir::PassManager pm(&context);
    pm.addPass(Q::BROX::createCheckLifetimes({}));
    state.ResumeTiming();
    if (mlir::failed(pm.run(*module))) {
      state.SkipWithError("the check reported errors");
      return;
    }
  }
  state.counters["perLevel"] =
      benchmark::Counter(depth, benchmark::Counter::kIsIterationInvariantRate |
                                    benchmark::Counter::kInvert);
}

void BM_CheckLifetimesNestedLoops(benchmark::State &state) {
  runNestedLoops(state, /*withDestructor=*/false);
}

void BM_DestructorInsertionNestedLoops(benchmark::State &state) {
  runNestedLoops(state, /*withDestructor=*/true);
}

} // namespace

BENCHMARK(BM_CheckLifetimesNestedLoops)
    ->DenseRange(1, 12)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DestructorInsertionNestedLoops)
    ->DenseRange(1, 12)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
