//===- ElaborationGraphTest.cpp - Nodes of one elaboration ----------------===//
//
// Parameter nodes are found by the identity of their uniqued values, named
// once whoever asks, report failures wrapped for each user, and are
// abandoned, with every continuation hung on them run, when the graph dies
// before they complete.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ElaborationGraph.h"

#include "BROX/Elaborator/ParametricElaborator.h"

#include "BROX/TransformUtils/Mangling.h"
#include "Korvo/Runtime/ThreadPoolTestSupport.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <atomic>
#include <barrier>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Korvo::RuntimeTesting::PoolDevice;

namespace {

constexpr StringLiteral kProgram = R"mlir(
  brox.generator @foo<T: !brox.type, n>() {
    brox.return
  } loc("gen.zarn":1:1)
  brox.generator @bar() {
    brox.return
  }
)mlir";

class ElaborationGraphTest : public Testing::DialectTestFixture {
protected:
  ElaborationGraphTest() : pool(4) {
    module = parseSourceString<ModuleOp>(kProgram, &context);
    EXPECT_TRUE(module);
    foo = cast<GeneratorOpInterface>(&module->getBody()->front());
    bar = cast<GeneratorOpInterface>(&*std::next(module->getBody()->begin()));
  }

  ParameterExprArrayAttr values(ArrayRef<std::string> texts) {
    std::vector<TypedAttr> typed;
    for (const std::string &text : texts)
      typed.push_back(cast<TypedAttr>(parseAttr(text)));
    return ParameterExprArrayAttr::get(&context, typed);
  }

  ParameterExprArrayAttr fooValues(int n) {
    return values(
        {"#brox.type<i32> : !brox.type", std::to_string(n) + " : index"});
  }

  PoolDevice pool;
  OwningOpRef<ModuleOp> module;
  GeneratorOpInterface foo, bar;
};

TEST_F(ElaborationGraphTest, OneNodePerGeneratorAndValues) {
  ExpansionGraph graph(*pool.device);
  ParameterExprArrayAttr three = fooValues(3), four = fooValues(4);
  ParameterExprArrayAttr none = values({});

  constexpr int kThreads = 8;
  std::vector<ParamNode *> found(kThreads);
  std::atomic<int> inserted{0};
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      auto [node, isNew] = graph.getOrInsertNode(foo, three, t + 1);
      found[t] = node;
      inserted.fetch_add(isNew);
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(inserted.load(), 1);
  for (ParamNode *node : found)
    EXPECT_EQ(node, found[0]);

  ParamNode *node = found[0];
  EXPECT_EQ(node->generator, foo);
  EXPECT_EQ(node->paramValues, three);
  EXPECT_GE(node->depth, 1u);
  EXPECT_EQ(node->state.load(), 0u);
  EXPECT_EQ(node->completion.load(), ParamNode::Open);
  EXPECT_EQ(node->graph, &graph);
  EXPECT_EQ(node->implNode.paramNode, node);
  EXPECT_EQ(node->implNode.numDependencies.load(), 1);
  EXPECT_EQ(node->implNode.suspendCount.load(), 0);
  EXPECT_FALSE(node->implNode.op);
  EXPECT_FALSE(node->ready.isReady());

  auto [otherValues, newValues] = graph.getOrInsertNode(foo, four, 0);
  auto [otherGenerator, newGenerator] = graph.getOrInsertNode(bar, none, 0);
  EXPECT_TRUE(newValues);
  EXPECT_TRUE(newGenerator);
  EXPECT_NE(otherValues, node);
  EXPECT_EQ(otherValues->depth, 0u);
  // Insertion order is kept.
  ASSERT_EQ(graph.nodes.size(), 3u);
  EXPECT_EQ(graph.nodes.begin()->second.get(), node);
  EXPECT_EQ(std::prev(graph.nodes.end())->second.get(), otherGenerator);
}

TEST_F(ElaborationGraphTest, MangledNameIsComputedOnceForEveryThread) {
  context.enableMultithreading(true);
  ExpansionGraph graph(*pool.device);
  ParamNode *node = graph.getOrInsertNode(foo, fooValues(3), 0).first;

  constexpr int kThreads = 8;
  std::vector<StringAttr> names(kThreads);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      names[t] = node->getMangledName();
    });
  for (std::thread &thread : threads)
    thread.join();
  for (StringAttr name : names)
    EXPECT_EQ(name, names[0]);
  EXPECT_EQ(names[0].getValue(), "foo,T=i32,n=3");
  EXPECT_EQ(node->getMangledName(), names[0]);

  ParamNode *plain = graph.getOrInsertNode(bar, values({}), 0).first;
  EXPECT_EQ(plain->getMangledName().getValue(), "bar");
}

TEST_F(ElaborationGraphTest, FailuresAreWrappedForEachUser) {
  ExpansionGraph graph(*pool.device);
  ParamNode *node = graph.getOrInsertNode(bar, values({}), 0).first;
  ErrorTreeOr<ImplNode *> healthy = node->getFirstConcreteNode();
  ASSERT_TRUE(healthy);
  EXPECT_EQ(*healthy, &node->implNode);
  EXPECT_TRUE(node->collectErrorsOrSuccess());

  Location inner = FileLineColLoc::get(&context, "body.zarn", 4, 2);
  node->implNode.setToError(ErrorTree(inner, Error("assertion failed")));
  EXPECT_TRUE(node->implNode.hasError.load());

  // Two users each get their own copy, wrapped at the generator.
  for (int user = 0; user < 2; ++user) {
    ErrorTreeOr<ImplNode *> failed = node->getFirstConcreteNode();
    ASSERT_TRUE(failed.isError());
    ErrorTree tree = failed.takeError();
    EXPECT_EQ(tree.getMessage(), "function instantiation failed");
    EXPECT_EQ(tree.getLocation(), bar->getLoc());
    ASSERT_EQ(tree.getChildren().size(), 1u);
    EXPECT_EQ(tree.getChildren()[0].getMessage(), "assertion failed");
    EXPECT_EQ(tree.getChildren()[0].getLocation(), inner);
    EXPECT_TRUE(tree.getChildren()[0].getChildren().empty());
  }
  ErrorTreeOrSuccess collected = node->collectErrorsOrSuccess();
  ASSERT_TRUE(collected.isError());
  EXPECT_EQ(collected.takeError().getMessage(),
            "function instantiation failed");
  ErrorTreeOr<FuncOp> func = node->getFirstConcreteFunc();
  ASSERT_TRUE(func.isError());
  // The node keeps its own error.
  EXPECT_EQ(node->implNode.error->getMessage(), "assertion failed");
}

TEST_F(ElaborationGraphTest, ConcreteFuncOfAFunctionInstance) {
  ExpansionGraph graph(*pool.device);
  ParamNode *node = graph.getOrInsertNode(bar, values({}), 0).first;
  OwningOpRef<ModuleOp> funcs = parseSourceString<ModuleOp>(
      "brox.func @bar() {\n brox.return\n}", &context);
  ASSERT_TRUE(funcs);
  auto func = cast<FuncOp>(&funcs->getBody()->front());
  node->implNode.initialize(cast<InstantiatedOpInterface>(func.getOperation()),
                            ParameterUseDefGraph(&func.getBodyRegion()));
  EXPECT_EQ(node->implNode.uses.getRegion(), &func.getBodyRegion());
  ErrorTreeOr<FuncOp> found = node->getFirstConcreteFunc();
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, func);
}

TEST_F(ElaborationGraphTest, DyingGraphAbandonsOpenNodesAndRunsTheirWaiters) {
  std::atomic<int> ran{0};
  std::atomic<int> sawAbandoned{0};
  ParamNode *open = nullptr;
  {
    ExpansionGraph graph(*pool.device);
    open = graph.getOrInsertNode(foo, fooValues(1), 0).first;
    ParamNode *done = graph.getOrInsertNode(foo, fooValues(2), 0).first;
    for (int i = 0; i < 16; ++i)
      open->andThenAsync([&, open] {
        ran.fetch_add(1);
        if (open->completion.load() == ParamNode::Abandoned &&
            (open->state.load() & ParamNode::kCompleted))
          sawAbandoned.fetch_add(1);
      });
    // A node that completed keeps its completion.
    done->state.fetch_or(ParamNode::kCompleted);
    done->completion.store(ParamNode::Completed);
    makeChainAvailable(done->ready);
    done->andThenAsync([&] { ran.fetch_add(100); });
    // Nothing waited on the open node runs before the graph dies.
    EXPECT_EQ(ran.load() % 100, 0);
    EXPECT_EQ(open->completion.load(), ParamNode::Open);
  }
  // The destructor returned only after every continuation finished.
  EXPECT_EQ(ran.load(), 116);
  EXPECT_EQ(sawAbandoned.load(), 16);
}

// The continuations a dying graph runs find it draining, whichever node
// they hang on, so that none completes a node or counts work once the work
// is over; a node that completed keeps its completion.
TEST_F(ElaborationGraphTest, ContinuationsOfTheDrainFindItDraining) {
  std::atomic<int> ran{0}, sawDraining{0}, sawCompleted{0};
  {
    ExpansionGraph graph(*pool.device);
    ParamNode *done = graph.getOrInsertNode(foo, fooValues(1), 0).first;
    ParamNode *first = graph.getOrInsertNode(foo, fooValues(2), 0).first;
    ParamNode *second = graph.getOrInsertNode(foo, fooValues(3), 0).first;
    done->completion.store(ParamNode::Completed);
    done->state.fetch_or(ParamNode::kCompleted);
    makeChainAvailable(done->ready);
    EXPECT_FALSE(graph.isDraining());
    // Each runs once the drain abandons its node; the drain waits for it.
    for (ParamNode *node : {first, second})
      node->andThenSync([&, done] {
        ran.fetch_add(1);
        sawDraining.fetch_add(graph.isDraining());
        sawCompleted.fetch_add(done->completion.load() == ParamNode::Completed);
      });
    graph.drain();
    EXPECT_EQ(first->completion.load(), ParamNode::Abandoned);
    EXPECT_EQ(second->completion.load(), ParamNode::Abandoned);
  }
  EXPECT_EQ(ran.load(), 2);
  EXPECT_EQ(sawDraining.load(), 2);
  EXPECT_EQ(sawCompleted.load(), 2);
}

TEST_F(ElaborationGraphTest, EveryContinuationRunsOnceUnderContention) {
  context.enableMultithreading(true);
  constexpr int kNodes = 64, kRegistrars = 6, kPerRegistrar = 400;
  std::atomic<int> ran{0};
  {
    ExpansionGraph graph(*pool.device);
    std::vector<ParamNode *> nodes;
    for (int i = 0; i < kNodes; ++i)
      nodes.push_back(graph.getOrInsertNode(foo, fooValues(i), 0).first);

    // Registrars hang continuations on nodes while a completer finishes
    // half of them; the rest are abandoned when the graph dies.
    std::barrier start(kRegistrars + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kRegistrars; ++t)
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        for (int i = 0; i < kPerRegistrar; ++i)
          nodes[(i * 7 + t) % kNodes]->andThenAsync([&] { ran.fetch_add(1); });
      });
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kNodes; i += 2) {
        ParamNode &node = *nodes[i];
        if (node.completion.exchange(ParamNode::Completed) != ParamNode::Open)
          continue;
        node.state.fetch_or(ParamNode::kCompleted);
        makeChainAvailable(node.ready);
      }
    });
    for (std::thread &thread : threads)
      thread.join();
  }
  EXPECT_EQ(ran.load(), kRegistrars * kPerRegistrar);
}

// A continuation hung with `andThenSync` runs at once on a node that is
// ready; otherwise the worker that makes the node ready runs it itself,
// after its task, and the graph's drain waits for it.
TEST_F(ElaborationGraphTest, SyncContinuationsStayOnTheThreadThatReadies) {
  std::thread::id completedOn, ranOn;
  bool ranAtOnce = false;
  {
    ExpansionGraph graph(*pool.device);
    ParamNode *node = graph.getOrInsertNode(foo, fooValues(1), 0).first;
    node->andThenSync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::thread::id());
    // The node completes before the graph's death could abandon it.
    std::latch completed(1);
    graph.addTask([&, node] {
      completedOn = std::this_thread::get_id();
      node->completion.store(ParamNode::Completed);
      node->state.fetch_or(ParamNode::kCompleted);
      makeChainAvailable(node->ready);
      node->andThenSync([&] { ranAtOnce = true; });
      completed.count_down();
    });
    completed.wait();
  }
  EXPECT_TRUE(ranAtOnce);
  EXPECT_NE(completedOn, std::thread::id());
  EXPECT_EQ(ranOn, completedOn);
}

// Bodies run one at a time. Of those the running thread brings, a task's
// runs at once and a continuation's after the body that brought it.
TEST_F(ElaborationGraphTest, SerialBodiesNestTasksAndQueueContinuations) {
  using Source = SerialNodeTasks::Source;
  ExpansionGraph graph(*pool.device);
  SerialNodeTasks serial(graph);
  std::vector<std::string> order;
  serial.run(
      [&] {
        order.push_back("outer");
        serial.run([&] { order.push_back("continuation"); },
                   Source::Continuation);
        serial.run([&] { order.push_back("task"); }, Source::Task);
        order.push_back("outer done");
      },
      Source::Task);
  EXPECT_EQ(order, (std::vector<std::string>{"outer", "task", "outer done",
                                             "continuation"}));
  // Nothing stays queued: the next body runs at once.
  serial.run([&] { order.push_back("next"); }, Source::Continuation);
  EXPECT_EQ(order.back(), "next");
}

// A body that another thread brings while one runs is queued: that thread
// goes on at once, and the running thread runs the body after its own.
TEST_F(ElaborationGraphTest, SerialBodiesOfOtherThreadsRunOnTheRunningOne) {
  using Source = SerialNodeTasks::Source;
  std::thread::id runner = std::this_thread::get_id(), ranOn;
  std::atomic<bool> outerDone{false}, ranAfterOuter{false}, ranEarly{false};
  {
    ExpansionGraph graph(*pool.device);
    SerialNodeTasks serial(graph);
    std::latch entered(1), queued(1);
    std::thread other([&] {
      entered.wait();
      serial.run(
          [&] {
            ranOn = std::this_thread::get_id();
            ranAfterOuter = outerDone.load();
          },
          Source::Task);
      // The body is queued, not run, while the outer one waits for this.
      ranEarly = ranOn != std::thread::id();
      queued.count_down();
    });
    serial.run(
        [&] {
          entered.count_down();
          queued.wait();
          outerDone = true;
        },
        Source::Task);
    other.join();
  }
  EXPECT_FALSE(ranEarly.load());
  EXPECT_EQ(ranOn, runner);
  EXPECT_TRUE(ranAfterOuter.load());
}

TEST_F(ElaborationGraphTest, DiscardedInstancesAreErased) {
  OwningOpRef<ModuleOp> funcs = parseSourceString<ModuleOp>(
      "brox.func @kept(%a: index) -> index {\n brox.return %a : index\n}\n"
      "brox.func @instance() {\n brox.return\n}",
      &context);
  ASSERT_TRUE(funcs);
  auto kept = cast<FuncOp>(&funcs->getBody()->front());
  BlockArgument argument = kept.getBodyRegion().getArgument(0);
  for (bool discard : {false, true}) {
    // Instances are detached while their nodes own them. This one uses a
    // value of the module, so its erasure shows in that value's uses.
    auto instance =
        cast<FuncOp>(cast<FuncOp>(&funcs->getBody()->back())->clone());
    OpBuilder builder(&instance.getBodyRegion().front(),
                      instance.getBodyRegion().front().begin());
    index::AddOp::create(builder, instance.getLoc(), argument, argument);
    ASSERT_EQ(std::distance(argument.use_begin(), argument.use_end()), 3);
    {
      ExpansionGraph graph(*pool.device);
      ParamNode *node = graph.getOrInsertNode(bar, values({}), 0).first;
      node->implNode.initialize(
          cast<InstantiatedOpInterface>(instance.getOperation()),
          ParameterUseDefGraph(&instance.getBodyRegion()));
      graph.discardInstances = discard;
    }
    EXPECT_EQ(std::distance(argument.use_begin(), argument.use_end()),
              discard ? 1 : 3);
    if (!discard)
      instance->erase();
  }
}

using ElaborationGraphDeathTest = ElaborationGraphTest;

TEST_F(ElaborationGraphDeathTest, BrokenInvariantsStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ExpansionGraph graph(*pool.device);
  ParamNode *node = graph.getOrInsertNode(bar, values({}), 0).first;
  Location loc = UnknownLoc::get(&context);
  node->implNode.setToError(ErrorTree(loc, Error("first")));
  EXPECT_DEATH(node->implNode.setToError(ErrorTree(loc, Error("second"))),
               "impl node already has an error");

  ParamNode *wrongCount =
      graph.getOrInsertNode(foo, values({"1 : index"}), 0).first;
  EXPECT_DEATH((void)wrongCount->getMangledName(),
               "incorrect # input parameter values");

  ParamNode *noFunc = graph.getOrInsertNode(foo, fooValues(9), 0).first;
  EXPECT_DEATH((void)noFunc->getFirstConcreteFunc(),
               "concrete instance not a FuncOp");
}

/// Tasks of `graph` give back their work (the last one makes `signalled`
/// available, as the last unit of an elaboration wakes its driver) and go
/// on touching what their owner holds until the owner begins to drain.
template <typename GraphT> void expectDrainOutlivesTasks(PoolDevice &pool) {
  constexpr int kTasks = 2;
  std::atomic<int> gaveBack{0}, returned{0};
  std::atomic<bool> draining{false};
  GraphT graph(*pool.device);
  auto signalled = Korvo::AsyncValueRef<Korvo::Chain>::allocate(
      pool.device->getCompactPtr());
  for (int i = 0; i < kTasks; ++i)
    graph.addTask([&] {
      if (gaveBack.fetch_add(1) + 1 == kTasks)
        makeChainAvailable(signalled);
      while (!draining.load())
        std::this_thread::yield();
      returned.fetch_add(1);
    });
  // A waiter would sit behind the spinning task on its worker; the driver
  // only needs to see the chain ready.
  while (!signalled.isReady())
    std::this_thread::yield();
  draining.store(true);
  graph.drain();
  EXPECT_EQ(returned.load(), kTasks);
  // A second drain, and the destructor's, find nothing left.
  graph.drain();
}

TEST_F(ElaborationGraphTest, DrainWaitsForTasksPastTheWorkTheyGaveBack) {
  expectDrainOutlivesTasks<ExpansionGraph>(pool);
  expectDrainOutlivesTasks<ParametricExpansionGraph>(pool);
}

} // namespace
