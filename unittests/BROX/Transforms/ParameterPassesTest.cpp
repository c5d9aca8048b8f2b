//===- ParameterPassesTest.cpp - The parameter passes on several threads --===//

#include "BROX/Transforms/Passes.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameters.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ThreadPool.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// Generators that declare a chain of parameters, use an apply twice and
/// assert before what they test; those in `broken` use an undeclared name
/// "M<i>".
std::string makeModule(int count, const std::vector<int> &broken = {}) {
  std::string text;
  auto ref = [](const std::string &name) {
    return "#brox.param.decl.ref<\"" + name + "\"> : index";
  };
  // Both uses of this expression in a generator are textually identical, applying the parameter f
  // to N, so the lift can serve them with a single definition.
  std::string apply = "#brox.param.expr<apply, #brox.param.decl.ref<\"f\"> : "
                      "!brox.generator<(index) -> index>, " +
                      ref("N") + "> : index";
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    // Every name is used ahead of its definition: the assert reads B, B reads A, and A comes last.
    // For i = 2 the assert compares B with 2, and B resolves through A to 2, so it holds.
    text += "brox.generator @g" + n +
            "<N, f: !brox.generator<(index) -> index>>() {\n"
            "  brox.param.assert <#brox.param.identical<" +
            ref("B") + ", " + n +
            " : index> : !brox.scalar<bool>>, \"b\"\n"
            "  brox.param.declare B = <A>\n"
            "  brox.param.declare A = <" +
            n + ">\n  \"test.use\"() {a = " + apply + ", b = " + ref("B") +
            "} : () -> ()\n  \"test.use\"() {a = " + apply + "} : () -> ()\n";
    // The index is part of the undeclared name, so an error message tells which generator it came
    // from: generator 12 uses M12.
    if (llvm::is_contained(broken, i))
      text += "  \"test.use\"() {m = " + ref("M" + n) + "} : () -> ()\n";
    text += "  brox.return\n}\n";
  }
  return text;
}

// One context with its optional thread pool and the diagnostics it emitted. Messages accumulate
// over successive runs, so a check on them covers all runs so far.
struct Fixture {
  // The context starts with threading disabled even in the threaded case, because MLIR accepts an
  // external pool only while multithreading is off; setting the pool then turns it on.
  explicit Fixture(bool threaded) : context(MLIRContext::Threading::DISABLED) {
    DialectRegistry registry;
    registerAllBROXDialects(registry);
    context.appendDialectRegistry(registry);
    context.allowUnregisteredDialects();
    if (threaded) {
      pool = std::make_unique<llvm::DefaultThreadPool>(
          llvm::hardware_concurrency(6));
      context.setThreadPool(*pool);
    }
    // Returning success marks a diagnostic as handled, so it goes to no other handler. The lock
    // guards the list against appends from different pool threads.
    handler = std::make_unique<ScopedDiagnosticHandler>(
        &context, [this](Diagnostic &diag) {
          std::lock_guard<std::mutex> lock(mutex);
          messages.push_back(diag.str());
          return success();
        });
  }
  ~Fixture() {
    // The handler's lambda uses the mutex and the messages, which are declared after it and would
    // be destroyed before it; resetting it here ends its use of them first.
    handler.reset();
    // The context only borrows the pool, so it stops using it before either is destroyed.
    if (pool)
      context.disableMultithreading();
  }

  /// Runs `passes` over `text`; the printed module, or "failed".
  std::string run(const std::string &text,
                  const std::function<void(PassManager &)> &passes) {
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module);
    PassManager pm(&context);
    passes(pm);
    LogicalResult result = pm.run(*module);
    std::string printed;
    llvm::raw_string_ostream os(printed);
    module->print(os);
    // The module is printed on failure as well, after the prefix, so that a test can check what a
    // failed pass left behind.
    return failed(result) ? "failed\n" + printed : printed;
  }

  // Declared before the context so that it is destroyed after it.
  std::unique_ptr<llvm::DefaultThreadPool> pool;
  MLIRContext context;
  std::unique_ptr<ScopedDiagnosticHandler> handler;
  std::mutex mutex;
  std::vector<std::string> messages;
};

// Simplification is off in the first pass so that the declarations are still there for the lift
// and the reorder to work on.
void addAll(PassManager &pm) {
  VerifyParametersOptions options;
  options.simplify = false;
  pm.addPass(createVerifyParameters(options));
  pm.addPass(createLiftAndFoldApply());
  pm.addPass(createReorderParamOps(true));
}

TEST(ParameterPassesTest, ThreadsGiveWhatOneThreadGives) {
  std::string text = makeModule(40);
  Fixture serial(false), threaded(true);
  std::string one = serial.run(text, addAll);
  std::string many = threaded.run(text, addAll);
  EXPECT_EQ(one, many);
  EXPECT_TRUE(serial.messages.empty());
  EXPECT_TRUE(threaded.messages.empty());
  // Each generator got one definition for its two applies, reordered with
  // the other definitions to the front.
  size_t lifts = 0;
  // The closing quote and equals sign restrict the match to definitions; uses of the lifted name
  // are not counted.
  for (size_t at = many.find("(lifted)apply_0\" ="); at != std::string::npos;
       at = many.find("(lifted)apply_0\" =", at + 1))
    ++lifts;
  EXPECT_EQ(lifts, 40u);
  // A second lifted name would mean that the two equal applies of some generator did not share a
  // definition.
  EXPECT_EQ(many.find("(lifted)apply_1"), std::string::npos);

  VerifyParametersOptions simplify;
  simplify.simplify = true;
  auto addSimplify = [&](PassManager &pm) {
    pm.addPass(createVerifyParameters(simplify));
  };
  std::string simplifiedOne = serial.run(text, addSimplify);
  std::string simplifiedMany = threaded.run(text, addSimplify);
  EXPECT_EQ(simplifiedOne, simplifiedMany);
  EXPECT_EQ(simplifiedMany.find("brox.param.declare"), std::string::npos);
}

/// With several failing generators on several threads, the pass fails,
/// nothing is simplified anywhere, and the errors that were reported come
/// out in work-list order, the first failing generator's first. On one
/// thread only the first is reported.
TEST(ParameterPassesTest, FailuresStopSimplificationAndReportInOrder) {
  std::vector<int> broken{3, 11, 12, 27};
  std::string text = makeModule(40, broken);
  VerifyParametersOptions simplify;
  simplify.simplify = true;
  auto add = [&](PassManager &pm) {
    pm.addPass(createVerifyParameters(simplify));
  };
  // A new fixture for each mode starts with no messages from the other one.
  for (bool isThreaded : {false, true}) {
    Fixture fixture(isThreaded);
    std::string printed = fixture.run(text, add);
    ASSERT_EQ(printed.rfind("failed\n", 0), 0u);
    size_t declares = 0;
    for (size_t at = printed.find("brox.param.declare");
         at != std::string::npos;
         at = printed.find("brox.param.declare", at + 1))
      ++declares;
    // 40 generators with two declarations each, A and B, all still in place.
    EXPECT_EQ(declares, 80u);
    ASSERT_FALSE(fixture.messages.empty());
    std::vector<size_t> order;
    for (const std::string &message : fixture.messages) {
      size_t at = message.find("declaration M");
      ASSERT_NE(at, std::string::npos) << message;
      // "declaration M" has 13 characters, so the number starts right after it: "declaration M12"
      // gives 12.
      order.push_back(std::stoul(message.substr(at + 13)));
    }
    EXPECT_EQ(order.front(), 3u);
    // Gaps are accepted: 3, 12 passes as well as 3, 11, 12, 27, since which later failures get
    // reported can vary with thread timing.
    EXPECT_TRUE(llvm::is_sorted(order));
    for (size_t index : order)
      EXPECT_TRUE(llvm::is_contained(broken, static_cast<int>(index)));
    if (!isThreaded)
      EXPECT_EQ(order.size(), 1u);
  }
}

// An analysis that holds nothing and stands for any that a pass does not preserve by name: it
// survives only a pass that preserves everything.
struct MarkerAnalysis {
  explicit MarkerAnalysis(Operation *) {}
};

/// Computes the analyses whose survival the next pass reads.
struct ComputeAnalyses : PassWrapper<ComputeAnalyses, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(ComputeAnalyses)
  void runOnOperation() override {
    (void)getAnalysis<ParameterCollector::Analysis>();
    (void)getAnalysis<SymbolTableAnalysis>();
    (void)getAnalysis<MarkerAnalysis>();
    // Without this the pass manager would drop the analyses after this pass, and the pass under
    // test would have nothing to keep.
    markAllAnalysesPreserved();
  }
};

struct Survivors {
  bool collector = false, symbols = false, marker = false;
  bool operator==(const Survivors &) const = default;
};

struct ReadAnalyses : PassWrapper<ReadAnalyses, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(ReadAnalyses)
  explicit ReadAnalyses(Survivors &out) : out(out) {}
  void runOnOperation() override {
    // The cached lookup never computes an analysis; getAnalysis would build a missing one and so
    // hide that it was invalidated.
    out.collector =
        getCachedAnalysis<ParameterCollector::Analysis>().has_value();
    out.symbols = getCachedAnalysis<SymbolTableAnalysis>().has_value();
    out.marker = getCachedAnalysis<MarkerAnalysis>().has_value();
  }
  // Refers to the caller's object, which must outlive the pipeline run.
  Survivors &out;
};

/// Which analyses survive each pass: the apply lift and the reorder (when
/// asked to preserve) keep only the parameter cache and the symbol tables.
/// MLIR's symbol-table analysis is never invalidated (passes keep it up to
/// date), so it survives every case.
TEST(ParameterPassesTest, PreservedAnalyses) {
  struct Case {
    const char *name;
    // A factory, because the pass manager takes ownership of the pass it is given.
    std::function<std::unique_ptr<Pass>()> create;
    Survivors expected;
  };
  VerifyParametersOptions plain, simplify;
  simplify.simplify = true;
  std::vector<Case> cases{
      {"verify",
       [&] { return createVerifyParameters(plain); },
       {true, true, true}},
      {"verify-simplify",
       [&] { return createVerifyParameters(simplify); },
       {false, true, false}},
      {"lift", [] { return createLiftAndFoldApply(); }, {true, true, false}},
      {"reorder-preserve",
       [] { return createReorderParamOps(true); },
       {true, true, false}},
      {"reorder",
       [] { return createReorderParamOps(false); },
       {false, true, false}},
  };
  for (Case &c : cases) {
    Fixture fixture(false);
    Survivors seen;
    // Nothing is broken in these generators. Should a pass fail anyway, the reader would not run
    // and all flags would stay false, which matches no case, as each expects the symbol tables to
    // survive.
    fixture.run(makeModule(3), [&](PassManager &pm) {
      pm.addPass(std::make_unique<ComputeAnalyses>());
      pm.addPass(c.create());
      pm.addPass(std::make_unique<ReadAnalyses>(seen));
    });
    EXPECT_EQ(seen, c.expected) << c.name;
  }
}

} // namespace
