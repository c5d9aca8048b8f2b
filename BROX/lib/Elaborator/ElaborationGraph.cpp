//===- ElaborationGraph.cpp - Nodes of one elaboration --------------------===//

#include "BROX/Elaborator/ElaborationGraph.h"

#include "BROX/Elaborator/IREvaluator.h"
#include "BROX/TransformUtils/Mangling.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CompactCPUDevicePtr.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "llvm/Support/ErrorHandling.h"

#include <mutex>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Keeps the nodes of one elaboration, one for each pair of generator and parameter values, and
// accounts for the work attached to them. A node's ImplNode holds its instance or error, and its
// ready chain releases those waiting for it. Tasks and continuations are counted by holdCallback
// and releaseCallback, so drain can abandon the nodes still open and then wait for the last
// callback. The graph's destructor drains before it frees a node. SerialNodeTasks runs bodies one
// after another where they must not overlap.
void Q::BROX::makeChainAvailable(
    const Korvo::AsyncValueRef<Korvo::Chain> &chain) {
  // The copy adds a reference that emplaceAndDecRef gives back, so the caller's own reference is
  // left as it was.
  chain.copy().releasePointer()->emplaceAndDecRef<Korvo::Chain>();
}

ErrorTree Q::BROX::unknownFunctionSymbolError(Location loc, StringAttr name) {
  return ErrorTree(loc,
                   Error("unknown function symbol '" + name.getValue() + "'"));
}

//===----------------------------------------------------------------------===//
// Implementation nodes
//===----------------------------------------------------------------------===//

ImplNodeBase::~ImplNodeBase() = default;

void ImplNodeBase::initialize(InstantiatedOpInterface instance,
                              ParameterUseDefGraph &&graph) {
  op = instance;
  uses = std::move(graph);
}

ImplNode::WorkItem::WorkItem(
    SmallVector<Operation *> ops,
    llvm::unique_function<LogicalResult(ImplNode *)> callback,
    std::unique_ptr<IREvaluator> evaluator)
    : ops(std::move(ops)), callback(std::move(callback)),
      evaluator(std::move(evaluator)) {}
ImplNode::WorkItem::WorkItem(
    SmallVector<Operation *> ops,
    llvm::unique_function<LogicalResult(ImplNode *)> callback,
    llvm::unique_function<std::unique_ptr<IREvaluator>()> makeEvaluator)
    : ops(std::move(ops)), callback(std::move(callback)),
      makeEvaluator(std::move(makeEvaluator)) {}
ImplNode::WorkItem::WorkItem(WorkItem &&) = default;
ImplNode::WorkItem &ImplNode::WorkItem::operator=(WorkItem &&) = default;
ImplNode::WorkItem::~WorkItem() = default;

ImplNode::ImplNode(ParamNode *paramNode) : paramNode(paramNode) {}
ImplNode::~ImplNode() = default;

void ImplNode::setToError(ErrorTree &&tree) {
  // An error is set at most once. The exchange makes a second call fatal even when two threads
  // race, so a caller that may meet a failed node checks hasError first, as failNameWaits does.
  if (hasError.exchange(true))
    llvm::report_fatal_error("impl node already has an error");
  error.emplace(std::move(tree));
}

//===----------------------------------------------------------------------===//
// Parameter nodes
//===----------------------------------------------------------------------===//

ParamNodeBase::ParamNodeBase(GeneratorOpInterface generator,
                             ParameterExprArrayAttr paramValues, uint64_t depth,
                             Korvo::CPUDevice *device, SpellingMemo &spellings)
    : generator(generator), paramValues(paramValues), depth(depth),
      spellings(spellings), ready(Korvo::AsyncValueRef<Korvo::Chain>::allocate(
                                Korvo::CompactCPUDevicePtr(device))) {}

StringAttr ParamNodeBase::getMangledName() {
  if (const void *cached = mangledName.load(std::memory_order_acquire))
    return StringAttr::getFromOpaquePointer(cached);
  ArrayRef<TypedAttr> values = paramValues.getValue();
  // Elaborator::getOrCreateNode reports a wrong count as the program's error before it asks for
  // the name, so a mismatch here is a bug in the caller.
  if (values.size() != generator.getInputParams().size())
    llvm::report_fatal_error("incorrect # input parameter values");
  StringAttr name =
      StringAttr::get(generator->getContext(),
                      mangleParameterValues(generator, values, &spellings));
  const void *expected = nullptr;
  // Two threads may mangle the same node at once. The first to store wins; for the other, the
  // failed exchange puts the stored name into expected, and that one is returned.
  if (!mangledName.compare_exchange_strong(expected, name.getAsOpaquePointer(),
                                           std::memory_order_acq_rel))
    return StringAttr::getFromOpaquePointer(expected);
  return name;
}

Korvo::AnyAsyncValueRef ParamNodeBase::copy() const { return ready.copy(); }

ParamNode::ParamNode(GeneratorOpInterface generator,
                     ParameterExprArrayAttr paramValues, uint64_t depth,
                     ExpansionGraph &graph)
    : ParamNodeBase(generator, paramValues, depth, &graph.getDevice(),
                    graph.spellings),
      implNode(this), graph(&graph) {}

/// `callback` counted among `owner`'s callbacks until it has run and let go
/// of what it held.
static auto countedCallback(ExpansionGraph *owner,
                            llvm::unique_function<void()> &&callback) {
  // Counted when registered, not when run, so a drain that starts in between still waits for it.
  owner->holdCallback();
  return [owner, callback = std::move(callback)]() mutable {
    callback();
    // What the callback captured must go before the count does: after the release a drain may end
    // and the graph may be destroyed.
    callback = nullptr;
    owner->releaseCallback();
  };
}

void ParamNode::andThenAsync(llvm::unique_function<void()> &&callback) {
  ready.andThenAsync(countedCallback(graph, std::move(callback)));
}

void ParamNode::andThenSync(llvm::unique_function<void()> &&callback) {
  ready.getPointer()->andThenSync(countedCallback(graph, std::move(callback)));
}

// Callers check hasError first, since the stored error is read unconditionally. It is copied, not
// moved, because several users of one failed node may each wrap it.
ErrorTree ParamNode::wrapError() const {
  return ErrorTree(generator->getLoc(), Error("function instantiation failed"),
                   implNode.error->copy());
}

ErrorTreeOr<ImplNode *> ParamNode::getFirstConcreteNode() {
  if (!implNode.hasError.load())
    return &implNode;
  return wrapError();
}

ErrorTreeOr<FuncOp> ParamNode::getFirstConcreteFunc() {
  if (implNode.hasError.load())
    return wrapError();
  // The null-tolerant cast lets a node without an instance reach the fatal error below instead of
  // failing inside the cast.
  auto func = dyn_cast_or_null<FuncOp>(implNode.op.getOperation());
  if (!func)
    llvm::report_fatal_error("concrete instance not a FuncOp");
  return func;
}

ErrorTreeOrSuccess ParamNode::collectErrorsOrSuccess() {
  if (!implNode.hasError.load())
    return ErrorTreeOrSuccess();
  return wrapError();
}

//===----------------------------------------------------------------------===//
// The graph
//===----------------------------------------------------------------------===//

ExpansionGraph::ExpansionGraph(Korvo::CPUDevice &device)
    : workDone(Korvo::AsyncValueRef<Korvo::Chain>::allocate(
          Korvo::CompactCPUDevicePtr(&device))),
      callbacksDone(Korvo::AsyncValueRef<Korvo::Chain>::allocate(
          Korvo::CompactCPUDevicePtr(&device))),
      device(device) {}

void ExpansionGraph::releaseCallback() {
  // fetch_sub returns the count before the subtraction: going from 3 to 2 does nothing, while a
  // result of 1 means this was the last callback.
  if (numPendingCallbacks.fetch_sub(1) == 1)
    makeChainAvailable(callbacksDone);
}

std::pair<ParamNode *, bool>
ExpansionGraph::getOrInsertNode(GeneratorOpInterface generator,
                                ParameterExprArrayAttr values, uint64_t depth,
                                ParamNodeBase *requester) {
  Key key(values, generator.getOperation());
  std::unique_lock<std::shared_mutex> guard(lock);
  // The null placeholder avoids building a node for a key already present, and the exclusive lock
  // hides it until it is filled. A repeated request gets the first node unchanged: asked for at
  // depth 3 and later at depth 7, it keeps depth 3.
  auto [position, inserted] = nodes.try_emplace(key, nullptr);
  if (inserted) {
    position->second =
        std::make_unique<ParamNode>(generator, values, depth, *this);
    // Set only at creation, so later requesters of the same node are not recorded.
    // growsOutOfItsGenerator follows these links until it meets null.
    position->second->requester = requester;
  }
  return {position->second.get(), inserted};
}

void ExpansionGraph::addTask(llvm::unique_function<void()> &&task) {
  // Counted before the task is queued; otherwise a drain could end while the task still waits to
  // run.
  holdCallback();
  device.getWorkQueue().addTask(
      Korvo::WorkItem([this, task = std::move(task)]() mutable {
        task();
        // Whatever the task held (a lock of its owner, say) is let go by
        // now: only then may a drain end.
        task = nullptr;
        releaseCallback();
      }),
      Korvo::kDefaultTaskId);
}

void ExpansionGraph::drain() {
  // Set before any chain is made available: the continuations it runs find
  // the work over, whichever node they belong to, and neither complete a
  // node nor count work that nobody waits for any more.
  if (draining.exchange(true))
    return;
  // A node that never completed is abandoned even when nothing waits on it,
  // so that its chain is never left pending. Callbacks that run meanwhile
  // may still add nodes, so every entry is read under the lock.
  for (size_t i = 0;; ++i) {
    ParamNode *node;
    {
      // The lock covers only the read, because continuations run below may call getOrInsertNode,
      // which takes it exclusively. The size is read anew each round: if a callback adds a fifth
      // node while index 3 is handled, index 4 is still visited.
      std::shared_lock<std::shared_mutex> guard(lock);
      if (i >= nodes.size())
        break;
      node = (nodes.begin() + i)->second.get();
    }
    uint8_t open = ParamNode::Open;
    // Only the thread that moves a node out of Open may complete it, which keeps its chain from
    // being made available twice.
    if (!node->completion.compare_exchange_strong(open, ParamNode::Abandoned))
      continue;
    // Marked before the chain is made available, so the continuations it starts already see the
    // node as completed.
    node->state.fetch_or(ParamNode::kCompleted);
    makeChainAvailable(node->ready);
  }
  // Gives up the graph's own share of the count, held until now so that callbacksDone could not
  // become available in a lull between two callbacks.
  releaseCallback();
  Korvo::AnyAsyncValueRef waited = callbacksDone.copy();
  device.getWorkQueue().await(llvm::ArrayRef(&waited, 1));
}

ExpansionGraph::~ExpansionGraph() {
  // Callbacks still running may use the nodes and their instances, so nothing is erased before
  // they have returned.
  drain();
  if (discardInstances) {
    for (auto &entry : nodes)
      if (Operation *instance = entry.second->implNode.op.getOperation())
        instance->erase();
  }
  concreteNodes.clear();
  nodes.clear();
}

// Starts the body at once when none is running, otherwise queues it for the thread that is. If B
// and C arrive from elsewhere while A runs, A's thread runs B and then C before its own call
// returns.
void SerialNodeTasks::run(llvm::unique_function<void()> body, Source source) {
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The runner is compared only while running is set, since the id of an earlier run stays
    // behind.
    bool ownThread = running && runner == std::this_thread::get_id();
    // The outer body may be waiting for this very task, so queueing it behind that body could
    // block both. A continuation on the same thread is queued instead and does not cut into the
    // current body.
    if (ownThread && source == Source::Task) {
      // Brought from a wait inside the body this thread runs.
      lock.unlock();
      body();
      return;
    }
    if (running) {
      // A queued body counts as pending until it has run and dropped its captures, so a drain
      // waits for it too.
      graph.holdCallback();
      queued.push_back(std::move(body));
      return;
    }
    running = true;
    runner = std::this_thread::get_id();
  }
  body();
  body = nullptr;
  while (true) {
    llvm::unique_function<void()> next;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The empty check and the clearing of running share one lock; otherwise a body queued
      // between them would have no thread left to run it.
      if (queued.empty()) {
        running = false;
        return;
      }
      next = std::move(queued.front());
      queued.pop_front();
    }
    // Runs without the lock, since the body may itself call run.
    next();
    next = nullptr;
    graph.releaseCallback();
  }
}
