//===- SCCUtilsTest.cpp - Bottom-up work over call-graph components -------===//

#include "BROX/TransformUtils/SCCUtils.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CPUDeviceCreation.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// Builds call graphs from small modules and checks the order and repetition of work over their
// strongly connected components. TestGraph supplies the two hooks that SCCGraph calls: doAnalysis
// computes a node's mark from its callees, and doRewrite runs on the analysed node. Both may run
// on several workers, so the graph records what happened in a locked list and an atomic error
// count, which the tests read after run returns. Each test calls build, formSCCs and run in that
// order.
struct TestNode : SCCNode<TestNode, FuncOp, BROXCallOpInterface> {
  explicit TestNode(FuncOp op) : SCCNode(op) {}
  /// The summary: the function, or one it calls, carries "test.mark".
  bool marked = false;
  // Not atomic, like marked: this relies on the graph never analysing one node on two workers at
  // once.
  unsigned analyses = 0;
  std::atomic<bool> analysed{false};
  std::atomic<unsigned> rewrites{0};
};

class TestGraph : public SCCGraph<TestGraph, TestNode, false> {
public:
  // Returns whether the mark was newly set, which makes a component with a cycle run again. A mark
  // is never taken back, so the repetition ends.
  bool doAnalysis(TestNode &node) {
    ++node.analyses;
    {
      std::lock_guard<std::mutex> guard(lock);
      order.push_back(node.op.getSymName().str());
    }
    // Callees of other components are final by now.
    for (auto &edge : node.callees)
      if (edge.callee->scc.load() != node.scc.load() &&
          !edge.callee->analysed.load())
        early.fetch_add(1);
    bool marked = node.op->hasAttr("test.mark");
    for (auto &edge : node.callees)
      marked |= edge.callee->marked;
    node.analysed.store(true);
    // Has to be worked out before the next line updates node.marked, or it would be false each
    // time.
    bool changed = marked && !node.marked;
    node.marked |= marked;
    return changed;
  }

  void doRewrite(const TestNode &node) {
    if (!node.analysed.load())
      early.fetch_add(1);
    const_cast<TestNode &>(node).rewrites.fetch_add(1);
  }

  TestNode &node(ModuleOp module, StringRef name) {
    return *lookupNode(SymbolTable::lookupSymbolIn(module, name));
  }

  std::mutex lock;
  std::vector<std::string> order;
  // Counts visits that came too soon: an analysis before that of a callee in another component, or
  // a rewrite before the node's own analysis.
  std::atomic<unsigned> early{0};
};

class SCCUtilsTest : public Q::Testing::DialectTestFixture {
protected:
  SCCUtilsTest() { context.allowUnregisteredDialects(); }

  OwningOpRef<ModuleOp> parse(StringRef text) {
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module);
    return module;
  }
};

TEST_F(SCCUtilsTest, ChainIsAnalysedCalleesFirstAndCallSitesAreCounted) {
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    brox.func @f() {
      brox.call @g() : () -> ()
      brox.call @g() : () -> ()
      brox.return
    }
    brox.func @g() {
      brox.call @h() : () -> ()
      brox.return
    }
    brox.func @h() {
      brox.return
    }
  )mlir");
  SymbolTable symbols(*module);
  TestGraph graph;
  graph.build(*module, symbols);
  graph.formSCCs();
  TestNode &f = graph.node(*module, "f"), &g = graph.node(*module, "g");
  // Two call sites: two edges and two caller entries, but one dependency.
  EXPECT_EQ(f.callees.size(), 2u);
  EXPECT_EQ(g.callers.size(), 2u);
  // Dependencies are kept between components, so the two calls from f to g collapse into one.
  EXPECT_EQ(g.scc.load()->dependents.size(), 1u);
  EXPECT_EQ(f.scc.load()->numDependencies.load(), 1u);
  EXPECT_FALSE(f.scc.load()->hasCycle);
  // Three components and the entry node's, which comes last.
  ASSERT_EQ(graph.getSCCs().size(), 4u);
  EXPECT_FALSE(graph.getSCCs().back().nodes.front()->op);

  graph.run(nullptr);
  EXPECT_EQ(graph.order, (std::vector<std::string>{"h", "g", "f"}));
  for (TestNode &node : graph.getNodes())
    EXPECT_EQ(node.rewrites.load(), 1u);
  EXPECT_EQ(graph.early.load(), 0u);
}

TEST_F(SCCUtilsTest, CyclesIterateUntilNothingChanges) {
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    brox.func @f() {
      brox.call @g() : () -> ()
      brox.return
    }
    brox.func @g() {
      brox.call @f() : () -> ()
      brox.call @m() : () -> ()
      brox.return
    }
    brox.func @m() attributes {test.mark} {
      brox.return
    }
    brox.func @self() {
      brox.call @self() : () -> ()
      brox.call @m() : () -> ()
      brox.return
    }
    brox.func @plain() {
      brox.call @plain() : () -> ()
      brox.return
    }
    brox.func @gen_caller() {
      "test.use"() {callee = @m} : () -> ()
      brox.return
    }
  )mlir");
  SymbolTable symbols(*module);
  TestGraph graph;
  graph.build(*module, symbols);
  graph.formSCCs();
  TestNode &f = graph.node(*module, "f"), &g = graph.node(*module, "g");
  TestNode &self = graph.node(*module, "self");
  TestNode &plain = graph.node(*module, "plain");
  EXPECT_EQ(f.scc.load(), g.scc.load());
  EXPECT_TRUE(f.scc.load()->hasCycle);
  EXPECT_TRUE(self.scc.load()->hasCycle);
  // Naming @m in an attribute makes no edge; a call operation is needed.
  EXPECT_TRUE(graph.node(*module, "gen_caller").callees.empty());

  graph.run(nullptr);
  EXPECT_TRUE(f.marked);
  EXPECT_TRUE(g.marked);
  EXPECT_TRUE(self.marked);
  EXPECT_FALSE(plain.marked);
  EXPECT_FALSE(graph.node(*module, "gen_caller").marked);
  // The self-recursive member runs again only after a change.
  EXPECT_EQ(self.analyses, 2u);
  EXPECT_EQ(plain.analyses, 1u);
}

TEST_F(SCCUtilsTest, ModuleWithoutFunctionsRuns) {
  OwningOpRef<ModuleOp> module = parse("module {}");
  SymbolTable symbols(*module);
  TestGraph graph;
  graph.build(*module, symbols);
  graph.formSCCs();
  EXPECT_EQ(graph.getSCCs().size(), 1u);
  graph.run(nullptr);
  // doAnalysis reads the function's name, so it must not be called for the entry node.
  EXPECT_TRUE(graph.order.empty());
}

TEST_F(SCCUtilsTest, ParallelRunOnSeveralWorkersKeepsTheOrder) {
  // Every function calls up to three later ones, the next among them, and
  // each fiftieth from @f25 on is marked: a function is marked when it
  // comes no later than @f375.
  constexpr unsigned kFunctions = 400;
  std::string text;
  for (unsigned i = 0; i < kFunctions; ++i) {
    text += "brox.func @f" + std::to_string(i) + "()";
    // Marks 25, 75 and so on up to 375. Marks travel from callee to caller, hence to lower
    // numbers, and the step of 1 leaves no gaps.
    if (i % 50 == 25)
      text += " attributes {test.mark}";
    text += " {\n";
    // Calls past the end are skipped: f395 calls f396 but not f402.
    for (unsigned step : {1u, 7u, 31u})
      if (i + step < kFunctions)
        text += "  brox.call @f" + std::to_string(i + step) + "() : () -> ()\n";
    text += "  brox.return\n}\n";
  }
  OwningOpRef<ModuleOp> module = parse(text);
  // MLIR drops its own locking while multithreading is off, so this comes before any worker
  // touches the context.
  context.enableMultithreading(true);
  Korvo::CPUDeviceOptions options;
  options.numThreads = 8;
  options.threadBusyWaitTime = 0;
  options.mainWillDonate = false;
  Korvo::CPUDeviceRef device =
      Korvo::getOrCreateCPUDevice(Korvo::CPUDeviceSource::Test, options, true);

  for (int round = 0; round < 5; ++round) {
    SymbolTable symbols(*module);
    // A new graph per round, so marks, counters and order start empty.
    TestGraph graph;
    graph.build(*module, symbols);
    graph.formSCCs();
    graph.run(device.getPointer());
    EXPECT_EQ(graph.early.load(), 0u);
    EXPECT_EQ(graph.order.size(), kFunctions);
    unsigned index = 0;
    for (TestNode &node : graph.getNodes()) {
      EXPECT_EQ(node.rewrites.load(), 1u);
      EXPECT_EQ(node.marked, index <= 375) << index;
      ++index;
    }
  }
  context.enableMultithreading(false);
}

} // namespace
