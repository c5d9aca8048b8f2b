//===- ParametricElaboratorTest.cpp - Nodes of parametric elaboration -----===//
//
// One parameter node per generator and values, whoever asks; its life from
// creation through specialisation and processing on the Korvo workers to
// completion, with or without an error; names that are taken; nodes left
// suspended when the work is over; and the driver's treatment of ops it
// leaves alone.
//
//===----------------------------------------------------------------------===//

#include "ParametricTestFixture.h"

#include "BROX/Elaborator/InstanceSteps.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

#include <barrier>
#include <thread>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::BROX::Testing::ParametricTestFixture;

namespace {

// Follows a parameter node through its life against the module the fixture provides. A test
// usually asks getOrCreateNode for a node, hands it to specializeGenerator, which gives it a
// FuncOp to fill, and calls drain before it reads the result, because the body is processed on
// other threads. Where a test needs a node halfway through, it sets the state bits or initialises
// implNode by hand, so that drain has nothing to finish for it. Failures are compared as text
// through messageAndCauses, which shows both the wrapping message and the cause below it.
class ParametricElaboratorTest : public ParametricTestFixture {
protected:
  // Only the line varies, so comparing two locations tells which request set fromLoc or raised an
  // error.
  Location loc(unsigned line) {
    return FileLineColLoc::get(&context, "use.zarn", line, 1);
  }
  // Flattens the tree depth first: a root "function instantiation failed 2" with the one child
  // "broken" gives "function instantiation failed 2 / broken". Nesting and siblings use the same
  // separator, so the text does not tell them apart.
  static std::string messageAndCauses(const ErrorTree &tree) {
    std::string text = tree.getMessage().str();
    for (const ErrorTree &cause : tree.getChildren())
      text += " / " + messageAndCauses(cause);
    return text;
  }
};

TEST_F(ParametricElaboratorTest, ManyAskersMakeOneNode) {
  GeneratorOpInterface pick = generator("pick");
  ParameterExprArrayAttr four = values({index(4)});
  constexpr int kThreads = 8;
  std::vector<PParamNode *> seen(kThreads);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Holds every thread until the eighth arrives, so that the calls overlap. Without it the
      // first thread could be done before the last one starts, and the race would not be
      // exercised.
      start.arrive_and_wait();
      // Each thread writes its own slot of a vector sized beforehand, so no lock is needed. The
      // slots are read only after the joins.
      seen[i] = elaborator->getOrCreateNode(four, pick, /*depth=*/2);
    });
  for (std::thread &thread : threads)
    thread.join();
  for (PParamNode *node : seen)
    EXPECT_EQ(node, seen.front());
  ASSERT_EQ(elaborator->getGraph().nodes.size(), 1u);

  PParamNode *node = seen.front();
  EXPECT_EQ(node->depth, 2u);
  EXPECT_EQ(node->state.load(), 0u);
  EXPECT_EQ(node->completion.load(), ParamNodeBase::Open);
  EXPECT_FALSE(node->ready.isReady());
  EXPECT_FALSE(node->implNode.op);
  EXPECT_EQ(node->implNode.paramNode, node);
  // A new node already counts one dependency. The count reads 0 only once the instance is
  // complete, as the next test checks after drain.
  EXPECT_EQ(node->implNode.numDependencies.load(), 1);
  EXPECT_FALSE(node->implNode.completed.load());
  EXPECT_FALSE(node->implNode.fromLoc);
  // The instance can be found by its mangled name from creation on, before it has an op.
  EXPECT_EQ(elaborator->lookupImplNode(
                FlatSymbolRefAttr::get(node->getMangledName())),
            &node->implNode);
  // An existing node keeps its depth.
  EXPECT_EQ(elaborator->getOrCreateNode(four, pick, 0)->depth, 2u);
}

TEST_F(ParametricElaboratorTest, ANodeIsSpecialisedOnceAndCompletes) {
  PParamNode *node =
      elaborator->getOrCreateNode(values({index(4)}), generator("pick"), 0);
  // The null first argument means that no other node is asking. Done here says that the request is
  // settled, not that the body is finished, so the completion checks wait for drain.
  EXPECT_EQ(elaborator->specializeGenerator(nullptr, node, loc(1), false),
            ElaborationState::Done);
  EXPECT_TRUE(node->state.load() & ParamNodeBase::kStarted);
  auto func = dyn_cast_or_null<FuncOp>(node->implNode.op.getOperation());
  ASSERT_TRUE(func);
  // The instance's name is the generator's name followed by each binding: `pick` with N bound to 4
  // becomes "pick,N=4".
  EXPECT_EQ(func.getSymName(), "pick,N=4");
  // The function is in no block, so a symbol lookup in the module cannot find it. It is reached
  // through its node.
  EXPECT_FALSE(func->getBlock());
  EXPECT_EQ(node->implNode.fromLoc, std::optional<Location>(loc(1)));

  drain();
  EXPECT_TRUE(node->state.load() & ParamNodeBase::kCompleted);
  EXPECT_EQ(node->completion.load(), ParamNodeBase::Completed);
  EXPECT_TRUE(node->ready.isReady());
  EXPECT_TRUE(node->implNode.completed.load());
  EXPECT_EQ(node->implNode.numDependencies.load(), 0);
  // The streamed text is evaluated only when the assertion fails, which is when there is an error
  // to dereference.
  ASSERT_FALSE(node->implNode.error) << messageAndCauses(*node->implNode.error);
  EXPECT_TRUE(node->implNode.stack.empty());
  // The body's constant holds the parameter's value.
  SmallVector<ParamConstantOp> constants(func.getOps<ParamConstantOp>());
  ASSERT_EQ(constants.size(), 1u);
  EXPECT_EQ(constants.front().getValue(), index(4));
  ErrorTreeOr<FuncOp> first = node->getFirstConcreteFunc();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, func);
  EXPECT_TRUE(node->collectErrorsOrSuccess());

  // Asked again: nothing happens.
  EXPECT_EQ(elaborator->specializeGenerator(nullptr, node, loc(2), false),
            ElaborationState::Done);
  EXPECT_EQ(node->implNode.op.getOperation(), func.getOperation());
  EXPECT_EQ(node->implNode.fromLoc, std::optional<Location>(loc(1)));
}

TEST_F(ParametricElaboratorTest, AStartedNodeIsNotSpecialisedAgain) {
  PParamNode *node =
      elaborator->getOrCreateNode(values({index(5)}), generator("pick"), 0);
  // Setting the bit by hand imitates another asker that has claimed the node and not finished. The
  // call below must then answer Blocked and leave op and fromLoc unset, or two askers would both
  // build the instance.
  node->state.fetch_or(ParamNodeBase::kStarted);
  EXPECT_EQ(elaborator->specializeGenerator(nullptr, node, loc(1), false),
            ElaborationState::Blocked);
  EXPECT_FALSE(node->implNode.op);
  EXPECT_FALSE(node->implNode.fromLoc);
}

TEST_F(ParametricElaboratorTest, DeclarationsBindForTheRestOfTheBody) {
  PParamNode *node =
      elaborator->getOrCreateNode(values({}), generator("declares"), 0);
  (void)elaborator->specializeGenerator(nullptr, node, loc(1), false);
  drain();
  ASSERT_FALSE(node->implNode.error) << messageAndCauses(*node->implNode.error);
  auto func = cast<FuncOp>(node->implNode.op.getOperation());
  // The declaration itself is gone from the instance. Its value lives on in the constant that used
  // it, which now holds 3.
  EXPECT_TRUE(func.getOps<ParamDeclareOp>().empty());
  SmallVector<ParamConstantOp> constants(func.getOps<ParamConstantOp>());
  ASSERT_EQ(constants.size(), 1u);
  EXPECT_EQ(constants.front().getValue(), index(3));
}

TEST_F(ParametricElaboratorTest, AFailedNodeStillCompletes) {
  PParamNode *node =
      elaborator->getOrCreateNode(values({index(5)}), generator("checked"), 0);
  (void)elaborator->specializeGenerator(nullptr, node, loc(1), false);
  drain();
  ASSERT_TRUE(node->implNode.error);
  EXPECT_EQ(messageAndCauses(*node->implNode.error),
            "constraint failed: N must be below 3");
  // A failed node must still become ready and completed, otherwise whoever waits for it would wait
  // forever.
  EXPECT_TRUE(node->ready.isReady());
  EXPECT_TRUE(node->implNode.completed.load());

  // The two queries wrap the same cause differently: this one says "failed 2",
  // collectErrorsOrSuccess below says "failed 1".
  ErrorTreeOr<FuncOp> func = node->getFirstConcreteFunc();
  ASSERT_FALSE(func);
  EXPECT_EQ(messageAndCauses(takeError(func)),
            "function instantiation failed 2 / constraint failed: N must be "
            "below 3");
  // The cause is still found after takeError was called on the first result, so a query hands out
  // a tree of its own and the node keeps its error.
  ErrorTreeOrSuccess collected = node->collectErrorsOrSuccess();
  ASSERT_FALSE(collected);
  EXPECT_EQ(messageAndCauses(takeError(collected)),
            "function instantiation failed 1 / constraint failed: N must be "
            "below 3");

  // An error is set at most once per node. The statement runs in a child process, so the node in
  // this process is untouched by the attempt.
  EXPECT_DEATH(node->implNode.setToError(ErrorTree(loc(2), Error("again"))),
               "impl node already has an error");
}

TEST_F(ParametricElaboratorTest, ACompileTimeIfLeavesItsTakenRegion) {
  PParamNode *node =
      elaborator->getOrCreateNode(values({index(1)}), generator("branches"), 0);
  (void)elaborator->specializeGenerator(nullptr, node, loc(1), false);
  drain();
  ASSERT_FALSE(node->implNode.error) << messageAndCauses(*node->implNode.error);
  auto func = cast<FuncOp>(node->implNode.op.getOperation());
  EXPECT_TRUE(func.getOps<ParamIfOp>().empty());
  EXPECT_TRUE(func.getOps<ParamYieldOp>().empty());
  // The content of the taken region ends up in the function's only block, with neither the if nor
  // its yield left behind.
  EXPECT_EQ(func.getBodyRegion().getBlocks().size(), 1u);
  // The use scopes opened for the regions of the if must go with it, or they would describe ops
  // that no longer exist.
  EXPECT_TRUE(node->implNode.uses.getNestedScopes().empty());
}

TEST_F(ParametricElaboratorTest, CallsNameTheirInstanceAtOnce) {
  PParamNode *node =
      elaborator->getOrCreateNode(values({}), generator("calls"), 3);
  (void)elaborator->specializeGenerator(nullptr, node, loc(1), false);
  drain();
  ASSERT_FALSE(node->implNode.error) << messageAndCauses(*node->implNode.error);
  auto func = cast<FuncOp>(node->implNode.op.getOperation());
  SmallVector<CallOp> calls(func.getOps<CallOp>());
  ASSERT_EQ(calls.size(), 1u);
  // The callee's node, specialised and finished; a callee without
  // parameters has one instance only and stays at its caller's depth.
  PParamNode *callee =
      elaborator->getOrCreateNode(values({}), generator("plain"), 0);
  // The lookup above asks with depth 0. Reading 3 shows that the node was already there, created
  // at its caller's depth while `calls` was processed.
  EXPECT_EQ(callee->depth, 3u);
  EXPECT_TRUE(callee->ready.isReady());
  EXPECT_EQ(calls.front().getCallee().getSymbol().getRootReference(),
            callee->getMangledName());
}

TEST_F(ParametricElaboratorTest, ExpansionStopsAtTheDepthLimit) {
  passOptions.maxDepth = 2;
  // The limit reaches the elaborator through the options given at construction, so a changed limit
  // needs a new elaborator. That one knows no generator yet, which is why the loop below registers
  // each again.
  elaborator = std::make_unique<ParametricElaborator>(
      *symbols, collector, target, options, nullptr, nullptr, passOptions);
  for (auto gen : module->getOps<GeneratorOp>())
    ASSERT_TRUE(succeeded(elaborator->addUseDefGraph(
        cast<GeneratorOpInterface>(gen.getOperation()))));
  PParamNode *node =
      elaborator->getOrCreateNode(values({}), generator("calls"), 3);
  (void)elaborator->specializeGenerator(nullptr, node, loc(1), false);
  drain();
  ASSERT_TRUE(node->implNode.error);
  EXPECT_EQ(messageAndCauses(*node->implNode.error),
            "elaborator expansion is 3 levels deep - infinite recursion?");
  // The node starts at depth 3, over the limit of 2, so the error reports 3 levels and no node is
  // added for the callee. The only node is the one created above.
  EXPECT_EQ(elaborator->getGraph().nodes.size(), 1u);
}

TEST_F(ParametricElaboratorTest, ATakenNameIsAnErrorNeverTheOtherSymbol) {
  // A function already answers for the instance's name.
  auto concrete = cast<FuncOp>(module->lookupSymbol("concrete"));
  StringAttr taken = StringAttr::get(&context, "pick,N=4");
  PImplNode *owner = nullptr;
  // The map of instances is changed inside the modify callback, and addConcreteFunc takes the map
  // it hands out. The owner is read in the same callback, right after the insertion.
  elaborator->getImplNodes().modify([&](auto &map) {
    EXPECT_TRUE(elaborator->addConcreteFunc(concrete, taken, map));
    owner = map.lookup(taken);
  });

  PParamNode *node =
      elaborator->getOrCreateNode(values({index(4)}), generator("pick"), 0);
  // The collision is found when the node is created, before anybody asks for its specialisation.
  // The node is ready at once, so no asker waits for an instance that will not come.
  ASSERT_TRUE(node->implNode.error);
  EXPECT_EQ(messageAndCauses(*node->implNode.error),
            "instance name collision / 'pick,N=4' already names another "
            "instance");
  EXPECT_TRUE(node->ready.isReady());
  // The name still leads to its first owner. The refused node is known only to those who hold the
  // pointer or ask for the same generator and values.
  EXPECT_EQ(elaborator->lookupImplNode(FlatSymbolRefAttr::get(taken)), owner);
  // With the error already set the request counts as settled, and no op is created for the node.
  EXPECT_EQ(elaborator->specializeGenerator(nullptr, node, loc(1), false),
            ElaborationState::Done);
  EXPECT_FALSE(node->implNode.op);

  // Asks for the same instance as a caller would, through a constant. The answer must be the
  // collision error, not the function that happens to carry the name.
  auto constant = cast<SymbolConstantAttr>(
      cast<TypedAttr>(parseAttr("#brox.symbol.constant<@pick<4>> : "
                                "!brox.generator<(index) -> index>")));
  ErrorTreeOr<FuncOp> callee =
      elaborator->getConcreteFunction(nullptr, loc(2), constant);
  ASSERT_FALSE(callee);
  EXPECT_EQ(messageAndCauses(takeError(callee)),
            "function instantiation failed 2 / instance name collision / "
            "'pick,N=4' already names another instance");
  drain();
}

TEST_F(ParametricElaboratorTest, ConcreteFunctionsByName) {
  auto concrete = cast<FuncOp>(module->lookupSymbol("concrete"));
  elaborator->getImplNodes().modify([&](auto &map) {
    EXPECT_TRUE(
        elaborator->addConcreteFunc(concrete, concrete.getSymNameAttr(), map));
    // The first entry of a name stays.
    EXPECT_FALSE(
        elaborator->addConcreteFunc(concrete, concrete.getSymNameAttr(), map));
  });
  EXPECT_EQ(elaborator->getGraph().concreteNodes.size(), 2u);
  auto constantOf = [&](StringRef text) {
    return cast<SymbolConstantAttr>(cast<TypedAttr>(parseAttr(text)));
  };
  ErrorTreeOr<FuncOp> found = elaborator->getConcreteFunction(
      nullptr, loc(1),
      constantOf("#brox.symbol.constant<@concrete> : "
                 "!brox.generator<(index) -> index>"));
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, concrete);
  ErrorTreeOr<FuncOp> ghost = elaborator->getConcreteFunction(
      nullptr, loc(1),
      constantOf("#brox.symbol.constant<@ghost> : !brox.generator<() -> ()>"));
  ASSERT_TRUE(ghost);
  // An unknown name is neither an error nor a function: the result succeeds and holds a null
  // FuncOp. Callers have to test both the result and the function in it.
  EXPECT_FALSE(*ghost);
  EXPECT_TRUE(elaborator->getGraph().nodes.empty());
  drain();
}

TEST_F(ParametricElaboratorTest, SuspendedNodesFailWhenTheWorkIsOver) {
  // A node specialised but never completed, as a handler's wait leaves it.
  PParamNode *suspended =
      elaborator->getOrCreateNode(values({}), generator("plain"), 0);
  // The node has the started bit and an op but was never handed to a worker, so drain leaves it as
  // it is.
  suspended->state.fetch_or(ParamNodeBase::kStarted);
  suspended->implNode.fromLoc = loc(7);
  suspended->implNode.initialize(
      createInstanceOp(suspended->generator, suspended->getMangledName()),
      ParameterUseDefGraph(nullptr));
  // One never asked for, one that completed.
  PParamNode *unused =
      elaborator->getOrCreateNode(values({index(9)}), generator("pick"), 0);
  PParamNode *done =
      elaborator->getOrCreateNode(values({index(1)}), generator("pick"), 0);
  (void)elaborator->specializeGenerator(nullptr, done, loc(1), false);
  drain();

  // Must come after drain: before that, a node still being processed is also started and not
  // completed, and would be failed too.
  elaborator->failSuspendedNodes();
  ASSERT_TRUE(suspended->implNode.error);
  // The error is placed where the instance was first asked for, which is the fromLoc set above.
  EXPECT_EQ(suspended->implNode.error->getLocation(), loc(7));
  ErrorTreeOrSuccess collected = suspended->collectErrorsOrSuccess();
  ASSERT_FALSE(collected);
  EXPECT_EQ(messageAndCauses(takeError(collected)),
            "function instantiation failed 1 / instance could not be "
            "elaborated: a compile-time value never became available");
  EXPECT_FALSE(unused->implNode.error);
  EXPECT_FALSE(done->implNode.error);
}

TEST_F(ParametricElaboratorTest, InterpretingAnUnfinishedInstanceWaitsForIt) {
  // An instance under way, and a node that wants to interpret it.
  PParamNode *instance =
      elaborator->getOrCreateNode(values({index(2)}), generator("pick"), 0);
  instance->state.fetch_or(ParamNodeBase::kStarted);
  instance->implNode.initialize(
      createInstanceOp(instance->generator, instance->getMangledName()),
      ParameterUseDefGraph(nullptr));
  // The requester is only used as somebody who waits. It is itself never specialised here.
  PImplNode &requester =
      elaborator->getOrCreateNode(values({index(1)}), generator("pick"), 0)
          ->implNode;
  auto constant = cast<SymbolConstantAttr>(
      cast<TypedAttr>(parseAttr("#brox.symbol.constant<@\"pick,N=2\"> : "
                                "!brox.generator<(index) -> index>")));

  ErrorTreeOr<FuncOp> waiting =
      elaborator->getInterpretableFunction(&requester, loc(3), constant);
  ASSERT_TRUE(waiting);
  // Success with a null function means that the requester has been suspended: the instance is
  // recorded among its blockers and its suspendCount goes from 0 to 1.
  EXPECT_FALSE(*waiting);
  ASSERT_EQ(requester.blockers.size(), 1u);
  EXPECT_EQ(requester.blockers.front().second, instance);
  EXPECT_EQ(requester.suspendCount.load(), 1);
  // Waiting for itself could never end.
  ErrorTreeOr<FuncOp> itself = elaborator->getInterpretableFunction(
      &instance->implNode, loc(4), constant);
  ASSERT_FALSE(itself);
  EXPECT_EQ(messageAndCauses(takeError(itself)),
            "function recursively calls itself in the parameter domain");

  // Finishing hands the waiter back once; its count drops to none.
  std::vector<PImplNode *> resumed = instance->finish();
  // finish returns the waiters and forgets them. A second call returns none, so a waiter cannot be
  // resumed twice.
  EXPECT_EQ(resumed, std::vector<PImplNode *>{&requester});
  EXPECT_TRUE(instance->finish().empty());
  EXPECT_TRUE(requester.releaseBlocker());
  EXPECT_TRUE(requester.blockers.empty());
  // Once the instance has finished, addWaiter refuses and leaves the count at 0. Otherwise the
  // requester would wait for a wake-up that has already been given.
  EXPECT_FALSE(instance->addWaiter(&requester, loc(5)));
  EXPECT_EQ(requester.suspendCount.load(), 0);

  ErrorTreeOr<FuncOp> ready =
      elaborator->getInterpretableFunction(&requester, loc(6), constant);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->getOperation(), instance->implNode.op.getOperation());
  // A finished instance that failed is its callers' error.
  instance->implNode.setToError(ErrorTree(loc(7), Error("broken")));
  ErrorTreeOr<FuncOp> failed =
      elaborator->getInterpretableFunction(&requester, loc(8), constant);
  ASSERT_FALSE(failed);
  EXPECT_EQ(messageAndCauses(takeError(failed)),
            "function instantiation failed 2 / broken");
  // Without a requester nobody can wait: the function as it stands.
  instance->state.fetch_and(~ParamNodeBase::kCompleted);
  // With the completed bit cleared the instance counts as unfinished again, so its function is
  // returned without the error set above.
  ErrorTreeOr<FuncOp> asItStands =
      elaborator->getInterpretableFunction(nullptr, loc(9), constant);
  ASSERT_TRUE(asItStands);
  EXPECT_EQ(asItStands->getOperation(), instance->implNode.op.getOperation());
}

TEST_F(ParametricElaboratorTest, OpsAfterTheEntryBlockAreLeftAndErased) {
  auto concrete = cast<FuncOp>(module->lookupSymbol("concrete"));
  PImplNode *node = nullptr;
  elaborator->getImplNodes().modify([&](auto &map) {
    elaborator->addConcreteFunc(concrete, concrete.getSymNameAttr(), map);
    node = map.lookup(concrete.getSymNameAttr());
  });
  Region &body = concrete.getBodyRegion();
  // The region takes ownership of the block when it is pushed, so the test does not delete it.
  Block *extra = new Block();
  body.push_back(extra);
  OpBuilder builder = OpBuilder::atBlockEnd(extra);
  Operation *unreachable =
      ParamConstantOp::create(builder, loc(3), index(1)).getOperation();
  EXPECT_EQ(elaborator->processOp(node, unreachable), ElaborationState::Done);
  EXPECT_EQ(unreachable->getBlock(), extra);
  EXPECT_FALSE(node->error);
  // Erases the blocks after the entry block together with their ops. `extra` and `unreachable`
  // dangle from here on, which is why the checks on them come first.
  elaborator->finalizeInstance(node);
  EXPECT_EQ(body.getBlocks().size(), 1u);
  drain();
}

} // namespace
