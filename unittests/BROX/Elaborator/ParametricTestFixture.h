//===- ParametricTestFixture.h - A parametric elaborator to test -*- C++
//-*-===//
//
// A context with the system's dialects on a process context whose CPU device
// has four workers, a small module of generators, and a parametric
// elaborator over it whose function graphs are built, as a run builds them
// before any node is processed.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_ELABORATOR_PARAMETRICTESTFIXTURE_H
#define UNITTESTS_BROX_ELABORATOR_PARAMETRICTESTFIXTURE_H

#include "BROX/Elaborator/ParametricElaborator.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/KorvoBridge/MLIRBridgeTestSupport.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/ThreadPoolTestSupport.h"
#include "Korvo/Runtime/WorkQueue.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"

#include "gtest/gtest.h"

#include <memory>

namespace Q::BROX::Testing {

// Parsed only once the dialects are loaded. Its triple matches the one passed in the compilation
// options below.
inline constexpr llvm::StringLiteral kParametricTarget =
    "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\", "
    "data_layout = \"e-m:e-i64:64\", index_bit_width = 64>";

// The generators cover value parameters, declared parameters, assertions, calls and compile-time
// branches. @pick adds its parameter to its argument, so N = 2 with an argument of 5 gives 7.
// @checked and @branches both test N < 3: 2 satisfies it and 3 does not. @boom calls @concrete,
// which is a function and not a generator.
inline constexpr llvm::StringLiteral kParametricProgram = R"mlir(
  module attributes {brox.env = #brox.env<{}>} {
    brox.generator @pick<N: index>(%a: index) -> index {
      %c = brox.param.constant = <N>
      %s = index.add %a, %c
      brox.return %s : index
    }
    brox.generator @three<A: index, B: index, C: index>() {
      brox.return
    }
    brox.generator @plain() {
      brox.return
    }
    brox.generator @declares() -> index {
      brox.param.declare K = <3>
      %c = brox.param.constant = <K>
      brox.return %c : index
    }
    brox.generator @checked<N: index>() {
      brox.param.assert <#brox.param.expr<lt, #brox.param.decl.ref<"N"> : index, 3 : index> : !brox.scalar<bool>>, "N must be below 3"
      brox.return
    }
    brox.generator @calls() {
      brox.call @plain() : () -> ()
      brox.return
    }
    brox.generator @boom() -> index {
      %a = index.constant 1
      %r = brox.call @concrete(%a) : (index) -> index
      brox.return %r : index
    }
    brox.generator @branches<N: index>() {
      brox.param.if <#brox.param.expr<lt, #brox.param.decl.ref<"N"> : index, 3 : index> : !brox.scalar<bool>> {
        brox.param.yield
      } else {
        brox.param.yield
      }
      brox.return
    }
    brox.struct.generator @S<N: index> = !brox.struct_inst<"S"> {
    }
    brox.func @concrete(%a: index) -> index {
      brox.return %a : index
    }
  }
)mlir";

// The arguments are positional, so their order must follow the CompilationOptions constructor.
// Debug info and sanitizers are off.
inline CompilationOptions parametricTestOptions() {
  return CompilationOptions(
      0, CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 20, false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams, 1024,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
}

// The constructor works in dependency order: worker pool, process context, dialects, parsed
// module, symbol table, elaborator, and last the function graphs. A derived fixture can therefore
// use the context and the elaborator in its own constructor.
class ParametricTestFixture : public Q::Testing::DialectTestFixture {
protected:
  /// `program` replaces the small module of generators.
  explicit ParametricTestFixture(llvm::StringRef program = kParametricProgram)
      : pool(4), process(Korvo::MLIRBridgeTesting::makeProcessContext(
                     pool.device.getPointer())) {
    // MLIR's parallel work runs on the pool's workers, as in the system.
    registerContext(context, process, /*installThreadPool=*/true);
    // Everything parsed below uses the system's dialects, so loading them comes before the target
    // and the module.
    loadContext(context);
    // Checks that installing the pool left MLIR's multithreading switched on.
    EXPECT_TRUE(context.isMultithreadingEnabled());
    target = llvm::cast<TargetInfoAttr>(parseAttr(kParametricTarget));
    module = parseModule(program);
    // The program has to parse, because the module is dereferenced here.
    symbols = std::make_unique<mlir::SymbolTable>(*module);
    // Takes the symbol table, collector, target and options from members of this fixture, which is
    // why they are set up before it.
    elaborator = std::make_unique<ParametricElaborator>(
        *symbols, collector, target, options, nullptr, nullptr, passOptions);
    // Visits only generators directly in the module body and builds the graph of each. A failure
    // is recorded without ending the loop.
    for (auto generator : module->getOps<GeneratorOp>())
      EXPECT_TRUE(mlir::succeeded(elaborator->addUseDefGraph(
          llvm::cast<GeneratorOpInterface>(generator.getOperation()))));
  }

  // Drops the elaborator while the module, symbol table, options and pool still exist. Members of
  // a derived fixture are already destroyed at this point.
  ~ParametricTestFixture() override { elaborator.reset(); }

  // The name must belong to a generator of the program: the cast accepts neither a failed lookup
  // nor an operation without this interface.
  GeneratorOpInterface generator(llvm::StringRef name) {
    return llvm::cast<GeneratorOpInterface>(symbols->lookup(name));
  }
  // Packs parameter values into one attribute, so values({index(2)}) makes a list holding the
  // single value 2.
  ParameterExprArrayAttr values(llvm::ArrayRef<mlir::TypedAttr> list) {
    return ParameterExprArrayAttr::get(&context, list);
  }
  mlir::TypedAttr index(int64_t value) {
    return mlir::IntegerAttr::get(mlir::IndexType::get(&context), value);
  }

  /// Gives back the hold a run has on the work and waits until every node
  /// task is over.
  void drain() {
    // Call this at most once per test, since it gives back a single hold and a second call would
    // subtract one that nobody has.
    ParametricExpansionGraph &graph = elaborator->getGraph();
    // fetch_sub returns the count before the subtraction, so 1 means this was the last hold and
    // the chain is completed here. With 3 it leaves 2, and the wait below lasts until the chain is
    // completed elsewhere.
    if (graph.numWorkItems.fetch_sub(1) == 1)
      makeChainAvailable(graph.workDone);
    // A local reference keeps the chain alive during the wait and serves as the one-element array
    // that await takes.
    Korvo::AnyAsyncValueRef done = graph.workDone.copy();
    elaborator->getDevice().getWorkQueue().await(llvm::ArrayRef(&done, 1));
  }

  // Members are initialised in declaration order, and the process context is built from the pool's
  // device, so the pool must stay declared first.
  Korvo::RuntimeTesting::PoolDevice pool;
  RCRef<Context> process;
  TargetInfoAttr target;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::unique_ptr<mlir::SymbolTable> symbols;
  ParameterCollector::Analysis collector;
  CompilationOptions options = parametricTestOptions();
  ElaborateGeneratorsOptions passOptions;
  // Declared last because it is built from the members above; the destructor resets it before they
  // go.
  std::unique_ptr<ParametricElaborator> elaborator;
};

} // namespace Q::BROX::Testing

#endif // UNITTESTS_BROX_ELABORATOR_PARAMETRICTESTFIXTURE_H
