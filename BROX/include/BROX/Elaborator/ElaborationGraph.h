//===- ElaborationGraph.h - Nodes of one elaboration ------------*- C++ -*-===//
//
// Elaboration makes one instance per distinct pair of a generator and its
// parameter values. Each pair is a parameter node, found by the identity of
// the uniqued values; it owns the implementation node that holds the
// instance op and the state of its elaboration. Implementation nodes run as
// tasks on the Korvo CPU device and suspend, instead of blocking a worker,
// when they need an instance that is not finished: they hang a continuation
// on that instance's `ready` chain. Failures travel as error trees, wrapped
// at every instance boundary and never flattened.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_ELABORATIONGRAPH_H
#define BROX_ELABORATOR_ELABORATIONGRAPH_H

#include "BROX/TransformUtils/Mangling.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "IR/Diagnostics/ErrorTree.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/Chain.h"

#include "mlir/IR/Location.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Q::Korvo {
class CPUDevice;
} // namespace Q::Korvo

namespace Q::BROX {

class ExpansionGraph;
class IREvaluator;
class ImplNode;
class ParamNode;

/// The result of processing one op, and of specialising a generator.
enum class ElaborationState : uint8_t {
  /// A new frame was pushed; processing goes on with it.
  Skip = 0,
  /// The node waits; processing resumes later at the same op.
  Blocked = 1,
  /// The op is finished (for a specialisation: the instance completed,
  /// possibly with an error).
  Done = 2,
  /// The node holds an error (for a specialisation: the instance was
  /// abandoned); processing of the node ends.
  Interrupted = 3,
};

/// A reference from a node to an instance, with the site that made it.
using InstanceUse = std::pair<mlir::Location, ParamNode *>;

/// How a node waits for instances without blocking a worker, the same for
/// both elaborators. While a task runs the node it holds one count of
/// `suspendCount`; every instance the node waits for holds one more until
/// it is finished. Whoever drops the last count while blockers are recorded
/// runs the node again, so a node never runs in two tasks at once.
template <typename ParamNodeT> class NodeSuspension {
public:
  using Use = std::pair<mlir::Location, ParamNodeT *>;

  /// Runs `runOnce` (one round of processing, completing the node when it
  /// finishes) under the task's count, and again at once while every
  /// blocker of the round finished during it and `mayRunAgain` agrees.
  void runTask(llvm::function_ref<void()> runOnce,
               llvm::function_ref<bool()> mayRunAgain) {
    while (true) {
      suspendCount.fetch_add(1);
      runOnce();
      bool again = suspendCount.fetch_sub(1) == 1 &&
                   (!blockers.empty() || nameWaits != 0) && mayRunAgain();
      if (!again)
        return;
      blockers.clear();
      nameWaits = 0;
    }
  }
  /// Counts `blocker` as awaited. Called before anything can finish it.
  void addBlocker(mlir::Location loc, ParamNodeT *blocker) {
    blockers.emplace_back(loc, blocker);
    suspendCount.fetch_add(1);
  }
  /// Counts a wait for a symbol that names nothing yet; whoever enters the
  /// name, or gives up on it, releases it as a blocker.
  void addNameWait() {
    ++nameWaits;
    suspendCount.fetch_add(1);
  }
  /// Drops the count of a blocker that finished; true when it was the last
  /// count, and the caller must now run the node.
  bool releaseBlocker() {
    if (suspendCount.fetch_sub(1) != 1)
      return false;
    blockers.clear();
    nameWaits = 0;
    return true;
  }

  /// The instances the node is blocked on now.
  llvm::SmallVector<Use, 1> blockers;
  /// The symbols the node waits to see named, counted in `suspendCount`.
  unsigned nameWaits = 0;
  /// The running task plus the blockers not finished yet.
  std::atomic<int64_t> suspendCount{0};
};

/// The nodes that wait for a symbol no node or function has yet: an
/// instance that nothing asked for so far, or a function that compile-time
/// code still has to add. Entering the name resumes them; once no work is
/// left, the names never came and the waits fail.
template <typename ImplNodeT> class NameWaits {
public:
  struct Wait {
    ImplNodeT *node;
    mlir::Location loc;
  };

  /// Makes `node` wait at `loc` for `name` unless `lookup` finds it now;
  /// answers what `lookup` found (null: the node waits). Names are entered
  /// before `take` is called for them, so no wait is missed.
  template <typename LookupT>
  ImplNodeT *waitUnlessFound(ImplNodeT *node, mlir::Location loc,
                             mlir::StringAttr name, LookupT lookup) {
    std::lock_guard<std::mutex> guard(lock);
    if (ImplNodeT *found = lookup())
      return found;
    node->addNameWait();
    waits[name].push_back({node, loc});
    return nullptr;
  }
  /// The waits for `name`, which is entered now.
  llvm::SmallVector<Wait, 1> take(mlir::StringAttr name) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = waits.find(name);
    if (found == waits.end())
      return {};
    llvm::SmallVector<Wait, 1> taken = std::move(found->second);
    waits.erase(found);
    return taken;
  }
  /// Every wait, by name in the order the names were first waited for.
  llvm::MapVector<mlir::StringAttr, llvm::SmallVector<Wait, 1>> takeAll() {
    std::lock_guard<std::mutex> guard(lock);
    return std::exchange(waits, {});
  }

private:
  std::mutex lock;
  llvm::MapVector<mlir::StringAttr, llvm::SmallVector<Wait, 1>> waits;
};

/// The error of a wait for `name` that never came.
ErrorTree unknownFunctionSymbolError(mlir::Location loc, mlir::StringAttr name);

class ImplNodeBase {
public:
  ImplNodeBase() = default;
  ImplNodeBase(const ImplNodeBase &) = delete;
  ImplNodeBase &operator=(const ImplNodeBase &) = delete;
  virtual ~ImplNodeBase();

  /// Gives the node its one error; a second error is a broken invariant.
  virtual void setToError(ErrorTree &&tree) = 0;

  /// Stores the instance op and the use-def graph of its body.
  void initialize(InstantiatedOpInterface instance,
                  ParameterUseDefGraph &&graph);

  InstantiatedOpInterface op;
  ParameterUseDefGraph uses{nullptr};
  std::optional<ErrorTree> error;
  /// Set just before `error` is stored, so that other threads can test for
  /// an error without reading the tree.
  std::atomic<bool> hasError{false};
  /// 1 for the node's own processing, plus one per referenced instance that
  /// must be finished before this node completes.
  std::atomic<int64_t> numDependencies{1};
  std::atomic<bool> completed{false};
  /// Set only while the recursion diagnosis holds the node back.
  std::optional<Korvo::AsyncValueRef<Korvo::Chain>> completionWaiter;
};

class ImplNode : public ImplNodeBase, public NodeSuspension<ParamNode> {
public:
  /// One frame of the node's processing: the ops still to process, taken
  /// from the back, the callback run once they are done (a failure leaves an
  /// error on the node), and the evaluator holding the bindings the frame
  /// sees.
  struct WorkItem {
    WorkItem(llvm::SmallVector<mlir::Operation *> ops,
             llvm::unique_function<mlir::LogicalResult(ImplNode *)> callback,
             std::unique_ptr<IREvaluator> evaluator);
    /// A frame whose evaluator `makeEvaluator` makes when the frame first
    /// needs it: frames made ahead in numbers, one per unrolled iteration,
    /// hold no evaluator while they wait.
    WorkItem(
        llvm::SmallVector<mlir::Operation *> ops,
        llvm::unique_function<mlir::LogicalResult(ImplNode *)> callback,
        llvm::unique_function<std::unique_ptr<IREvaluator>()> makeEvaluator);
    WorkItem(WorkItem &&);
    WorkItem &operator=(WorkItem &&);
    ~WorkItem();

    llvm::SmallVector<mlir::Operation *> ops;
    llvm::unique_function<mlir::LogicalResult(ImplNode *)> callback;
    // The interpreter inside an evaluator cannot move; frames move as the
    // stack grows.
    std::unique_ptr<IREvaluator> evaluator;
    llvm::unique_function<std::unique_ptr<IREvaluator>()> makeEvaluator;
  };

  explicit ImplNode(ParamNode *paramNode);
  ~ImplNode() override;

  void setToError(ErrorTree &&tree) override;

  ParamNode *paramNode;
  /// The frames; the back is the one being processed.
  std::vector<WorkItem> stack;
  /// The instances counted in `numDependencies`.
  std::vector<InstanceUse> pendingInstances;
  /// Instances on a resolved cycle, moved out of `pendingInstances`.
  std::vector<InstanceUse> settledInstances;
  /// While set, instances requested on the node's behalf make it wait for
  /// nothing.
  bool suppressBlockers = false;
};

/// The depth of an instance of a generator with `values` that an instance
/// at `userDepth` asks for. A generator without parameters has one instance
/// only, so a chain through such generators cannot grow without end: only
/// instances with parameter values count towards the depth budget.
inline uint64_t getInstanceDepth(uint64_t userDepth,
                                 ParameterExprArrayAttr values) {
  return values.getValue().empty() ? userDepth : userDepth + 1;
}

class ParamNodeBase {
public:
  /// Bits of `state`.
  static constexpr uint64_t kCompleted = uint64_t(1) << 63;
  static constexpr uint64_t kStarted = uint64_t(1) << 62;
  static constexpr uint64_t kWaiterMask = kStarted - 1;

  /// Values of `completion`.
  enum Completion : uint8_t { Open = 0, Completed = 1, Abandoned = 2 };

  ParamNodeBase(GeneratorOpInterface generator,
                ParameterExprArrayAttr paramValues, uint64_t depth,
                Korvo::CPUDevice *device, SpellingMemo &spellings);
  ParamNodeBase(const ParamNodeBase &) = delete;
  ParamNodeBase &operator=(const ParamNodeBase &) = delete;

  /// The name of the instance, computed once; every thread gets the same
  /// attribute.
  mlir::StringAttr getMangledName();

  /// A new reference to `ready`.
  Korvo::AnyAsyncValueRef copy() const;

  GeneratorOpInterface generator;
  ParameterExprArrayAttr paramValues;
  uint64_t depth;
  /// How the values are spelled in names, shared by the graph's nodes.
  SpellingMemo &spellings;
  /// The instance whose code first asked for this one; null for a root.
  /// Set once, when the node is made.
  ParamNodeBase *requester = nullptr;
  /// The length of the instance's values as the program spells them, each
  /// instance they name spelled once; 0 until asked for.
  std::atomic<size_t> writtenSize{0};
  /// The length of the instance's name with no value shortened and each
  /// instance they name spelled in full; 0 until asked for.
  std::atomic<size_t> spelledSize{0};
  /// `kCompleted`, `kStarted` and the number of registered waiters.
  std::atomic<uint64_t> state{0};
  /// Available once the node completed or was abandoned.
  Korvo::AsyncValueRef<Korvo::Chain> ready;
  std::atomic<uint8_t> completion{Open};

private:
  // The opaque pointer of a `StringAttr`, null until published.
  std::atomic<const void *> mangledName{nullptr};
};

class ParamNode : public ParamNodeBase {
public:
  ParamNode(GeneratorOpInterface generator, ParameterExprArrayAttr paramValues,
            uint64_t depth, ExpansionGraph &graph);

  /// Runs `callback` as a task once `ready` is available; the graph waits
  /// for every such callback before it dies.
  void andThenAsync(llvm::unique_function<void()> &&callback);
  /// Runs `callback` at once when `ready` is available; otherwise the
  /// worker that makes it available runs it itself, after its current task,
  /// waking no other. The graph waits for it as for `andThenAsync`'s.
  void andThenSync(llvm::unique_function<void()> &&callback);

  /// The implementation node, or, when it failed, "function instantiation
  /// failed" at the generator around a copy of its error. Only for nodes
  /// that completed.
  ErrorTreeOr<ImplNode *> getFirstConcreteNode();
  /// The same, for an instance that is a function.
  ErrorTreeOr<FuncOp> getFirstConcreteFunc();
  /// Success, or the same error.
  ErrorTreeOrSuccess collectErrorsOrSuccess();

  ImplNode implNode;
  ExpansionGraph *graph;

private:
  ErrorTree wrapError() const;
};

class ExpansionGraph {
public:
  using Key = std::pair<mlir::Attribute, mlir::Operation *>;

  explicit ExpansionGraph(Korvo::CPUDevice &device);
  ExpansionGraph(const ExpansionGraph &) = delete;
  ExpansionGraph &operator=(const ExpansionGraph &) = delete;
  /// Drains the graph and, when `discardInstances` is set, erases the
  /// instance ops.
  virtual ~ExpansionGraph();

  /// Queues `task` on the device, counted as a callback: whoever drains the
  /// graph waits for it to return.
  void addTask(llvm::unique_function<void()> &&task);
  /// Counts one callback or task that will touch the graph's owner; each
  /// hold is given back by `releaseCallback` as the last thing it does.
  void holdCallback() { numPendingCallbacks.fetch_add(1); }
  void releaseCallback();
  /// Abandons the nodes that never completed and waits until every counted
  /// callback and task has returned. The owner calls it before anything
  /// those tasks touch goes away; later calls do nothing.
  void drain();
  /// Whether `drain` has begun: the work is over, and what runs now only
  /// returns.
  bool isDraining() const { return draining.load(); }

  /// The node of (`generator`, `values`) and whether this call made it; a
  /// new node gets `depth` and `requester`. Safe from any thread.
  std::pair<ParamNode *, bool>
  getOrInsertNode(GeneratorOpInterface generator, ParameterExprArrayAttr values,
                  uint64_t depth, ParamNodeBase *requester = nullptr);

  Korvo::CPUDevice &getDevice() const { return device; }

  /// How the nodes' values are spelled in their names; outlives them.
  SpellingMemo spellings;
  llvm::MapVector<Key, std::unique_ptr<ParamNode>> nodes;
  std::shared_mutex lock;
  /// Work that will still decrement it once; 1 is the driver's hold.
  std::atomic<int64_t> numWorkItems{1};
  Korvo::AsyncValueRef<Korvo::Chain> workDone;
  /// Functions concrete from the start: an op, no parameter node.
  std::vector<std::unique_ptr<ImplNode>> concreteNodes;
  /// Callbacks of `ParamNode::andThenAsync` and tasks of `addTask` not
  /// finished; 1 is the graph's own hold.
  std::atomic<int64_t> numPendingCallbacks{1};
  Korvo::AsyncValueRef<Korvo::Chain> callbacksDone;
  bool discardInstances = false;

private:
  Korvo::CPUDevice &device;
  std::atomic<bool> draining{false};
};

/// Runs bodies of node tasks one at a time, for an MLIR context that cannot
/// unique attributes and types from several threads at once. The first
/// thread to bring a body while none runs runs it and then every body
/// brought meanwhile, in the order they came; other threads only queue
/// theirs and go on. Workers then never queue up for one another's body,
/// which they all would do at once, nor hand it on. Of the bodies the
/// running thread brings itself, a task's, which comes from a wait inside a
/// body, runs at once, as a nested task would; a continuation's runs after
/// the body that made its value available.
class SerialNodeTasks {
public:
  /// Where a body comes from.
  enum class Source {
    /// A task of the device's.
    Task,
    /// A continuation run by the thread that made its value available,
    /// which may be inside a body.
    Continuation,
  };

  /// Each queued body holds `graph`'s drain until it has run.
  explicit SerialNodeTasks(ExpansionGraph &graph) : graph(graph) {}

  /// Runs `body` now or queues it. The caller holds `graph`'s drain until
  /// this returns (it is a counted task or callback), so the queue outlives
  /// the bodies it runs.
  void run(llvm::unique_function<void()> body, Source source);

private:
  ExpansionGraph &graph;
  std::mutex mutex;
  std::deque<llvm::unique_function<void()>> queued;
  /// Whether a thread runs bodies, and which.
  bool running = false;
  std::thread::id runner;
};

/// Makes `chain` available; the caller keeps its reference.
void makeChainAvailable(const Korvo::AsyncValueRef<Korvo::Chain> &chain);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_ELABORATIONGRAPH_H
