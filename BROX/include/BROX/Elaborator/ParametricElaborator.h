//===- ParametricElaborator.h - Elaboration by interpretation ---*- C++ -*-===//
//
// The variant of elaboration that interprets generators over frames of
// parameter values instead of compiling concrete callees first. It shares
// the node bases, the bytecode cache and the evaluation context with the
// elaborator; its own nodes carry work items whose evaluators are
// parametric. Every node is processed by one task at a time on the Korvo
// CPU device; shared maps sit behind reader/writer locks, with per-thread
// mirrors in front where workers read them often.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_PARAMETRICELABORATOR_H
#define BROX_ELABORATOR_PARAMETRICELABORATOR_H

#include "BROX/Elaborator/ElaborateGeneratorsOptions.h"
#include "BROX/Elaborator/ElaborationCaches.h"
#include "BROX/Elaborator/ElaborationGraph.h"
#include "BROX/Elaborator/Elaborator.h"
#include "BROX/Elaborator/OffloadInfo.h"
#include "BROX/Elaborator/ParametricIREvaluator.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/ADT/Shared.h"
#include "Support/ADT/ThreadLocalCache.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Support/ThreadLocalCache.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <tuple>
#include <vector>

namespace Q::Korvo {
class CPUDevice;
} // namespace Q::Korvo

namespace Q::BROX {

class ParametricExpansionGraph;
class PParamNode;

class PImplNode : public ImplNodeBase, public NodeSuspension<PParamNode> {
public:
  /// One unit of the node's work: the ops still to handle, taken from the
  /// back; the callback run once they are done (a failure leaves an error
  /// on the node); the evaluator holding the bindings the ops see.
  struct WorkItem {
    WorkItem(llvm::SmallVector<mlir::Operation *> ops,
             llvm::unique_function<mlir::LogicalResult(PImplNode *)> callback,
             std::unique_ptr<ParametricIREvaluator> evaluator);
    /// A frame whose evaluator `makeEvaluator` makes when the frame first
    /// needs it.
    WorkItem(llvm::SmallVector<mlir::Operation *> ops,
             llvm::unique_function<mlir::LogicalResult(PImplNode *)> callback,
             llvm::unique_function<std::unique_ptr<ParametricIREvaluator>()>
                 makeEvaluator);
    WorkItem(WorkItem &&);
    WorkItem &operator=(WorkItem &&);
    /// Destroys the evaluator, then the callback, then the ops.
    ~WorkItem();

    llvm::SmallVector<mlir::Operation *> ops;
    llvm::unique_function<mlir::LogicalResult(PImplNode *)> callback;
    // The interpreter inside an evaluator cannot move; items move as the
    // stack grows.
    std::unique_ptr<ParametricIREvaluator> evaluator;
    llvm::unique_function<std::unique_ptr<ParametricIREvaluator>()>
        makeEvaluator;
  };

  explicit PImplNode(PParamNode *paramNode);
  ~PImplNode() override;

  /// Gives the node its one error; a second is a broken invariant.
  void setToError(ErrorTree &&tree) override;

  /// Null for functions that were concrete before elaboration.
  PParamNode *paramNode;
  /// The work items; the back is the one being processed.
  std::vector<WorkItem> stack;
  /// Where the specialisation of `paramNode` was first asked for.
  std::optional<mlir::Location> fromLoc;
};

class PParamNode : public ParamNodeBase {
public:
  PParamNode(GeneratorOpInterface generator, ParameterExprArrayAttr paramValues,
             uint64_t depth, ParametricExpansionGraph &graph);

  /// `implNode`, or, when it holds an error, "function instantiation
  /// failed 2" at the generator around a copy of it.
  ErrorTreeOr<PImplNode *> getFirstConcreteNode();
  /// The same for a function instance.
  ErrorTreeOr<FuncOp> getFirstConcreteFunc();
  /// Success, or "function instantiation failed 1" around the error.
  ErrorTreeOrSuccess collectErrorsOrSuccess();

  /// Sets `kCompleted` and makes `ready` available, once; answers the
  /// nodes that waited for it, each to be resumed once.
  [[nodiscard]] std::vector<PImplNode *> finish();
  /// Whether `kCompleted` is set: the instance is final.
  bool isFinished() const { return state.load() & kCompleted; }
  /// Makes `waiter` wait for this node (`waiter` counts it as a blocker);
  /// false when the node is finished already.
  bool addWaiter(PImplNode *waiter, mlir::Location loc);

  PImplNode implNode;
  ParametricExpansionGraph *graph;
  /// Held exclusively while the node is specialised.
  std::shared_mutex lock;

private:
  std::mutex waitLock;
  /// The nodes to resume once this one is finished.
  std::vector<PImplNode *> waiting;
};

class ParametricExpansionGraph {
public:
  using Key = std::pair<mlir::Attribute, mlir::Operation *>;

  explicit ParametricExpansionGraph(Korvo::CPUDevice &device);
  ParametricExpansionGraph(const ParametricExpansionGraph &) = delete;
  ParametricExpansionGraph &
  operator=(const ParametricExpansionGraph &) = delete;
  /// Drains the graph, makes every chain still pending available and erases
  /// the instances that no module took.
  virtual ~ParametricExpansionGraph();

  Korvo::CPUDevice &getDevice() const { return device; }

  /// Queues `task` on the device, counted: whoever drains the graph waits
  /// for it to return.
  void addTask(llvm::unique_function<void()> &&task);
  /// Waits until every task of `addTask` has returned. The owner calls it
  /// before anything those tasks touch goes away; later calls do nothing.
  void drain();

  /// How the nodes' values are spelled in their names; outlives them.
  SpellingMemo spellings;
  /// In creation order.
  llvm::MapVector<Key, std::unique_ptr<PParamNode>> nodes;
  std::shared_mutex lock;
  /// Outstanding node tasks and completions, plus the hold of the run.
  std::atomic<int64_t> numWorkItems{1};
  Korvo::AsyncValueRef<Korvo::Chain> workDone;
  /// Functions that were concrete before elaboration.
  std::vector<std::unique_ptr<PImplNode>> concreteNodes;
  /// Tasks of `addTask` not returned yet; 1 is the graph's own hold.
  std::atomic<int64_t> numPendingTasks{1};
  Korvo::AsyncValueRef<Korvo::Chain> tasksDone;

private:
  void releaseTask();

  Korvo::CPUDevice &device;
  bool drained = false;
};

class ParametricElaborator : public ElaborationBytecodeCache {
public:
  using ImplNodeMap = llvm::DenseMap<mlir::StringAttr, PImplNode *>;
  using InstanceMap = llvm::DenseMap<mlir::StringAttr, InstantiatedOpInterface>;
  /// Callee (null for a concrete function), arguments, function constant.
  using InterpretationKey =
      std::tuple<mlir::Operation *, mlir::Attribute, mlir::Attribute>;
  using ReplacementKey = ParametricIREvaluator::ReplacementKey;
  using ReplacementMap =
      llvm::DenseMap<ReplacementKey, ParametricIREvaluator::RewrittenMap>;
  using UseDefGraphMap =
      llvm::DenseMap<mlir::Operation *,
                     std::unique_ptr<FunctionParameterUseDefGraph>>;

  /// The process context of `target`'s MLIR context must hold a CPU device.
  ParametricElaborator(mlir::SymbolTable &symbolTable,
                       ParameterCollector::Analysis &analysis,
                       TargetInfoAttr target,
                       const CompilationOptions &compilationOptions,
                       CrossDeviceFunctionCallback offloadFunctionFn,
                       OffloadCompileCallback compileOffloadFn,
                       const ElaborateGeneratorsOptions &options);
  ~ParametricElaborator() override;

  /// Elaborates `module` from `roots`: every generator instance they reach
  /// becomes a concrete op, and the module body is rebuilt in an order that
  /// does not depend on the workers. Errors are reported; failure then.
  mlir::LogicalResult
  run(mlir::ModuleOp module,
      llvm::ArrayRef<std::pair<GeneratorOp, ParameterExprArrayAttr>> roots,
      mlir::SymbolTableAnalysis &analysis);

  //===--------------------------------------------------------------------===//
  // Nodes
  //===--------------------------------------------------------------------===//

  /// The one node of (`values`, `generator`), made with `depth` when absent;
  /// never null. A new node whose mangled name is already taken (by a
  /// concrete function or another instance) is finished at once with the
  /// error "instance name collision": it never answers for the symbol.
  PParamNode *getOrCreateNode(ParameterExprArrayAttr values,
                              GeneratorOpInterface generator, uint64_t depth);
  /// The error of `values` given to `generator` in a number other than its
  /// inputs' (values come from the program); none when they fit.
  std::optional<ErrorTree> checkParamCount(ParameterExprArrayAttr values,
                                           GeneratorOpInterface generator);
  /// The node entered under the reference's root name; a name that is not
  /// known is a broken invariant.
  PImplNode *lookupImplNode(mlir::SymbolRefAttr symbol);
  /// The same, null for a name that is not known.
  PImplNode *findImplNode(mlir::StringAttr name);
  /// The node of `name` for `user` at `loc`; null when no node has the
  /// name yet, and `user` now waits for it (it is an error once the work is
  /// over and it never came).
  PImplNode *findOrWaitForName(PImplNode *user, mlir::Location loc,
                               mlir::StringAttr name);
  /// Gives every node still waiting for a name the error that the name is
  /// unknown and runs it again; false when none waited.
  bool failNameWaits();
  /// Gives `function` a node of its own, no parameter node, and enters it
  /// under `name` in `map` unless the name is there; answers whether it was
  /// entered. The caller holds the map's lock, or no task runs yet.
  bool addConcreteFunc(FuncOp function, mlir::StringAttr name,
                       ImplNodeMap &map);
  /// The concrete function a function constant names: its generator's
  /// instance for its values (specialised now), else a function known
  /// under the name, else a null function.
  ErrorTreeOr<FuncOp> getConcreteFunction(PImplNode *requester,
                                          mlir::Location loc,
                                          SymbolConstantAttr constant);
  /// The same, for a body to be interpreted: an instance still being
  /// elaborated makes `requester` wait for it (a null function; the
  /// requester runs again once the instance is finished), a failed one is
  /// its "function instantiation failed 2".
  ErrorTreeOr<FuncOp> getInterpretableFunction(PImplNode *requester,
                                               mlir::Location loc,
                                               SymbolConstantAttr constant);
  /// Stores the error "instance could not be elaborated: a compile-time
  /// value never became available" on every node that was specialised but
  /// never completed. Called once all work is over, on one thread: a
  /// suspended node is never assembled as a finished instance.
  void failSuspendedNodes();

  //===--------------------------------------------------------------------===//
  // Specialisation
  //===--------------------------------------------------------------------===//

  /// Makes the instance of `node` and schedules its processing, once.
  /// `Done` when this call or an earlier one started it and it finished,
  /// or when this call started it; `Blocked` while another's start is not
  /// finished. `requester` and the flag are not used.
  ElaborationState specializeGenerator(PImplNode *requester, PParamNode *node,
                                       mlir::Location loc, bool flag);
  /// The reference to the instance of a struct generator reference,
  /// specialised now and ready at once: nobody waits for a struct's body.
  ErrorTreeOr<TypeInstanceRefAttr>
  getConcreteStructTypeReference(PImplNode *node, mlir::Location loc,
                                 TypeGeneratorRefAttr ref);
  /// Adopts a function made by compile-time code: the first of a name
  /// joins the concrete functions, a later one is erased.
  void addDeferredFunction(mlir::OwningOpRef<FuncOp> function);
  /// Hands the instance `symbol` of `generator` to the driver's
  /// compilation for another device.
  ErrorOr<CrossDeviceFunction>
  compileCrossDevice(GeneratorOp generator, SymbolConstantAttr symbol,
                     mlir::StringAttr name, TargetInfoAttr target,
                     EmitAs emitAs, llvm::ArrayRef<llvm::StringRef> options);

  //===--------------------------------------------------------------------===//
  // Node processing
  //===--------------------------------------------------------------------===//

  /// Queues a task that processes `node`, counted in the work.
  void scheduleImplNode(PImplNode *node);
  /// The body of a node task.
  void processImplNodeTask(PImplNode *node);
  /// Queues, for each node that waited for a finished one, the step that
  /// drops its count and runs it when that was the last.
  void resumeWaiters(std::vector<PImplNode *> waiters);
  /// Resumes the nodes that waited for `name`, just entered.
  void resumeNameWaits(mlir::StringAttr name);
  /// Success when the node's work is over (with or without an error);
  /// failure when it is suspended.
  mlir::LogicalResult processImplNode(PImplNode *node);
  ElaborationState processOp(PImplNode *node, mlir::Operation *op);
  /// One release of the node's dependencies; the last completes it.
  void completeImplNodeProcessing(PImplNode *node);
  /// Leaves every region of the instance with its entry block only.
  void finalizeInstance(PImplNode *node);

  //===--------------------------------------------------------------------===//
  // Compile-time calls
  //===--------------------------------------------------------------------===//

  /// The result recorded for the key as this thread sees it, or null; a
  /// result the shared map holds is mirrored into the thread's map.
  mlir::TypedAttr lookupCachedInterpretation(const InterpretationKey &key);
  /// Records `value` for the key unless a result is recorded already, and
  /// returns the recorded result. A recorded result that differs keeps the
  /// first and is the error "compile-time call of '<callee>' is not
  /// deterministic" at `loc`.
  ErrorTreeOr<mlir::TypedAttr>
  writeGlobalCachedInterpretation(const InterpretationKey &key,
                                  mlir::TypedAttr value, mlir::Location loc);

  /// Marks `key` as being interpreted on this thread; false when it is
  /// already: the call would need its own result, and interpreting it again
  /// would never end.
  bool beginInterpretation(const InterpretationKey &key);
  void endInterpretation(const InterpretationKey &key);

  //===--------------------------------------------------------------------===//
  // The replacement-cache store
  //===--------------------------------------------------------------------===//

  /// The cache saved for `key`: this thread's first, then the shared one.
  const ParametricIREvaluator::RewrittenMap *
  lookupReplacements(const ReplacementKey &key);
  /// Saves `rewritten` for `key`: in this thread's map in any case, in the
  /// shared one unless a cache is there already.
  void saveReplacements(const ReplacementKey &key,
                        const ParametricIREvaluator::RewrittenMap &rewritten);

  //===--------------------------------------------------------------------===//
  // Function graphs
  //===--------------------------------------------------------------------===//

  /// Computes and enters the graph of `generator`'s body unless it has one;
  /// failure when the body's parameters form no valid graph.
  mlir::LogicalResult addUseDefGraph(GeneratorOpInterface generator);
  /// The graph of a function generator; null when it has none.
  const FunctionParameterUseDefGraph *
  lookupUseDefGraph(mlir::Operation *generator);

  /// The calling thread's copy of the parameter-collector analysis.
  ParameterCollector::Analysis &getThreadAnalysis() {
    return threadAnalyses.getThreadLocalCache();
  }

  TargetInfoAttr getTargetInfo() const { return targetInfo; }
  const CompilationOptions &getCompilationOptions() const {
    return compilationOptions;
  }
  const ElaborateGeneratorsOptions &getOptions() const { return options; }
  mlir::SymbolTable &getSymbolTable() const { return symbolTable; }
  EnvAttr getEnv() const { return env; }
  Korvo::CPUDevice &getDevice() const { return *cpuDevice; }
  ParametricExpansionGraph &getGraph() { return graph; }
  Shared<ImplNodeMap> &getImplNodes() { return implNodes; }
  InstanceMap &getInstantiatedOpCache() { return instantiatedOpCache.get(); }
  llvm::ArrayRef<FuncOp> getDeferredFunctions() const {
    return deferredFunctions;
  }

  /// Every function constant without pending inputs inside `attr` naming
  /// its concrete function; null while one is not available.
  ErrorTreeOr<mlir::Attribute> concretizeSymbolsWithin(mlir::Attribute attr,
                                                       PImplNode *node,
                                                       mlir::Location loc);

  //===--------------------------------------------------------------------===//
  // Deferred ops and offload requests
  //===--------------------------------------------------------------------===//

  /// Builds the op a `brox.deferred` stands for in its place once its
  /// attributes, properties and result types are concrete.
  ElaborationState processDeferredOp(PImplNode *node, DeferredOp op);
  /// Makes a `brox.compile_offload` concrete and records it in `offloadOps`
  /// for the bundling after elaboration; the op stays.
  ElaborationState processCompileOffload(PImplNode *node, CompileOffloadOp op);
  /// Files one recorded request, named `groupName` by the bundling order,
  /// into `offloadRequests` and gives it its kernel id.
  ErrorTreeOrSuccess bundleCompileOffloadOp(CompileOffloadOp op,
                                            mlir::StringAttr groupName);
  /// Every recorded request, filed in an order that does not depend on the
  /// workers.
  ErrorTreeOrSuccess bundleOffloadOps();
  /// The requests recorded so far, in the order they were met.
  llvm::SetVector<CompileOffloadOp> getOffloadOps() const {
    return offloadOps.read(
        [](const llvm::SetVector<CompileOffloadOp> &ops) { return ops; });
  }
  /// The filed requests: kept per target and group until the driver's
  /// offload compilation takes them.
  Shared<OffloadInfoMap> &getOffloadRequests() { return offloadRequests; }

private:
  // Handlers of the ops of an instance body; rebinds, compile-time checks
  // and generic ops go to the handlers both elaborators share.
  ElaborationState processParamDeclareOp(PImplNode *node, ParamDeclareOp op);
  template <typename OpT>
  ElaborationState processParamConstantOp(PImplNode *node, OpT op);
  ElaborationState processCallOp(PImplNode *node,
                                 GeneratorUserOpInterface user);
  /// Rewrites `user` to name the concrete function of `callee`, made now
  /// when it is an instance; the caller never waits for it.
  ElaborationState processGeneratorUser(GeneratorUserOpInterface user,
                                        SymbolConstantAttr callee,
                                        PImplNode *node);
  /// The implementation `callee` names for `node`'s `op`: a generator's
  /// instance, specialised now, whose values and generator are returned in
  /// `params` and `generator` and whose parameter node goes to `onNewNode`;
  /// or a function known by name. `Interrupted` with the node's error past
  /// the depth limit or for an unknown name.
  std::pair<ElaborationState, PImplNode *> instantiateGeneratorReference(
      PImplNode *node, mlir::Operation *op, SymbolConstantAttr callee,
      ParameterExprArrayAttr &params, GeneratorOpInterface &generator,
      llvm::function_ref<bool(PParamNode *)> onNewNode);
  ElaborationState processParamApplyOp(PImplNode *node, ParamApplyOp op);
  /// Elaborates the taken region of a compile-time if in a work item of its
  /// own, then puts its ops in place of the if.
  ElaborationState processParamIfOp(PImplNode *node, ParamIfOp op);
  /// The ops whose handlers belong to the later stages of the parametric
  /// road: the node gets an error naming the op.
  ElaborationState refuseOp(PImplNode *node, mlir::Operation *op);

  // Compile-time loops.
  /// Runs the loop's iterator now, interpreting iterator generators
  /// without instances, and unrolls the loop: one work item per iterator
  /// value, with the loop variable bound, and one that flattens the nest.
  ElaborationState processParamForOp(PImplNode *node, ParamForOp op);

  TargetInfoAttr targetInfo;
  const CompilationOptions &compilationOptions;
  ElaborateGeneratorsOptions options;
  Shared<ImplNodeMap> implNodes;
  NameWaits<PImplNode> nameWaits;
  mlir::ThreadLocalCache<InstanceMap> instantiatedOpCache;
  InterpretationResults<InterpretationKey> interpretations;
  mlir::ThreadLocalCache<llvm::DenseSet<InterpretationKey>>
      activeInterpretations;
  Shared<ReplacementMap> replacements;
  mlir::ThreadLocalCache<ReplacementMap> localReplacements;
  mlir::SymbolTable &symbolTable;
  EnvAttr env;
  Shared<UseDefGraphMap> useDefGraphs;
  Korvo::CPUDevice *cpuDevice;
  ParametricExpansionGraph graph;
  ParameterCollector::Analysis &analysis;
  ThreadLocalCache<ParameterCollector::Analysis> threadAnalyses;
  CrossDeviceFunctionCallback offloadFunctionFn;
  OffloadCompileCallback compileOffloadFn;
  llvm::SmallVector<FuncOp, 6> deferredFunctions;
  /// Filled by the offload handlers and grouped after elaboration.
  Shared<OffloadInfoMap> offloadRequests;
  Shared<llvm::SetVector<CompileOffloadOp>> offloadOps;
};

} // namespace Q::BROX

#endif // BROX_ELABORATOR_PARAMETRICELABORATOR_H
