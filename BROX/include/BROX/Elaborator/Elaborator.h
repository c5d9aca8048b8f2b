//===- Elaborator.h - Generators to concrete instances ----------*- C++ -*-===//
//
// One elaborator serves one run of the elaborate-generators pass on one
// module: it owns the node graph, the shared maps through which node tasks
// on the Korvo workers find concrete functions, instances and the results
// of compile-time calls, and it is the interpreter's bytecode cache. Every
// shared map is written only by insertion, so the per-thread mirrors in
// front of them never go stale.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_ELABORATOR_H
#define BROX_ELABORATOR_ELABORATOR_H

#include "BROX/Elaborator/ElaborateGeneratorsOptions.h"
#include "BROX/Elaborator/ElaborationCaches.h"
#include "BROX/Elaborator/ElaborationGraph.h"
#include "BROX/Elaborator/IREvaluatorContext.h"
#include "BROX/Elaborator/OffloadInfo.h"
#include "BROX/Elaborator/StructuralValues.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/ADT/Shared.h"
#include "Support/ADT/ThreadLocalCache.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Support/ThreadLocalCache.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <memory>
#include <mutex>

#include <utility>

namespace Q::Korvo {
class CPUDevice;
} // namespace Q::Korvo

namespace Q::BROX {

/// The driver's compilation of one function instance for another device.
using CrossDeviceFunctionCallback = ErrorOr<CrossDeviceFunction> (*)(
    GeneratorOp generator, SymbolConstantAttr symbol, mlir::StringAttr name,
    const mlir::SymbolTable &symbols, TargetInfoAttr target, EmitAs emitAs,
    llvm::ArrayRef<llvm::StringRef> options,
    CompilationOptions compilationOptions,
    ElaborateGeneratorsOptions elaborationOptions);

/// `callback`'s compilation of the instance `symbol` of `generator` for
/// `target`; an error naming `name` when the elaboration has no callback.
ErrorOr<CrossDeviceFunction>
compileCrossDeviceWith(CrossDeviceFunctionCallback callback,
                       GeneratorOp generator, SymbolConstantAttr symbol,
                       mlir::StringAttr name, const mlir::SymbolTable &symbols,
                       TargetInfoAttr target, EmitAs emitAs,
                       llvm::ArrayRef<llvm::StringRef> options,
                       const CompilationOptions &compilationOptions,
                       const ElaborateGeneratorsOptions &elaborationOptions);

/// The CPU device of the process context attached to `target`'s MLIR
/// context, whose workers run an elaboration's nodes; a context without one
/// is a broken set-up.
Korvo::CPUDevice &getElaborationDevice(TargetInfoAttr target);

class Elaborator : public ElaborationBytecodeCache {
public:
  /// The process context of `target`'s MLIR context must hold a CPU device.
  Elaborator(mlir::SymbolTable &symbolTable,
             ParameterCollector::Analysis &analysis, TargetInfoAttr target,
             const CompilationOptions &options,
             CrossDeviceFunctionCallback crossDeviceFunctionCallback,
             OffloadCompileCallback offloadCompileCallback,
             const ElaborateGeneratorsOptions &passOptions);
  ~Elaborator() override;

  /// Elaborates `module` from `roots`: every generator instance they reach
  /// becomes a concrete op, and the module body is rebuilt in an order that
  /// does not depend on threads. Errors are reported; failure then.
  mlir::LogicalResult
  run(mlir::ModuleOp module,
      llvm::ArrayRef<std::pair<GeneratorOp, ParameterExprArrayAttr>> roots,
      mlir::SymbolTableAnalysis &analysis);

  /// The body the rebuilt module replaced, the generators in it, handed to
  /// the caller to erase; empty when `run` did not get as far as the
  /// rebuild, and once taken. Nothing in the rebuilt module uses a value of
  /// it, and this elaborator no longer reads it.
  mlir::OwningOpRef<mlir::ModuleOp> takeReplacedBody() {
    return std::move(replacedBody);
  }

  /// Resolves one stall of the work: a compile-time recursion gets its
  /// error, instances that only refer to each other complete together.
  /// False when no cycle explains the stall.
  bool diagnoseAndBreakRecursion(llvm::ArrayRef<ParamNode *> roots);

  //===--------------------------------------------------------------------===//
  // Concrete functions and instances by name
  //===--------------------------------------------------------------------===//

  /// Gives `func` an implementation node of its own, with no parameter
  /// node, and enters it under `name` in `map` unless the name is there;
  /// answers whether it was entered. The caller holds the map's lock, or no
  /// task runs yet.
  bool addConcreteFunc(FuncOp func, mlir::StringAttr name,
                       llvm::DenseMap<mlir::StringAttr, ImplNode *> &map);

  /// Adopts a function made by compile-time code: the first function of a
  /// name joins the concrete functions and the interpreter's bodies, a
  /// later one of the same name is erased. The handle is emptied.
  void addDeferredFunction(mlir::OwningOpRef<FuncOp> function);

  /// The parameter node of (`generator`, `values`), made with `depth` when
  /// absent, whose implementation node is entered under the instance's name
  /// unless the name is taken. A name taken by another node is the error
  /// "instance name collision" at the generator: two instances never share
  /// a symbol. Values too long for an instance that grows out of an
  /// instance of the same generator asking for it, directly or through
  /// others (`requester`), are refused at `use`, the code that asks for the
  /// instance, when given.
  ErrorTreeOr<ParamNode *> getOrCreateNode(ParameterExprArrayAttr values,
                                           GeneratorOpInterface generator,
                                           uint64_t depth,
                                           mlir::LocationAttr use = {},
                                           ParamNodeBase *requester = nullptr);

  /// The node entered under the symbol's root name; null for a name that
  /// is not known.
  ImplNode *lookupImplNode(mlir::SymbolRefAttr symbol);
  /// The instance op of that node; null while it is not made yet and for a
  /// name that is not known.
  InstantiatedOpInterface lookupInstantiatedOp(mlir::SymbolRefAttr symbol);
  /// The body of the function instance named `symbol`, for compile-time
  /// calls. A name that denotes no function, or an instance not made yet,
  /// is an error: compile-time code calls only what was elaborated before.
  ErrorOr<mlir::Region &> lookupFunctionBody(mlir::SymbolRefAttr symbol);
  /// The parameter node of that node; null for a function concrete from the
  /// start and for a name that is not known.
  ParamNode *lookupParamNode(mlir::SymbolRefAttr symbol);
  /// The `brox.generator` the module names `symbol`, or null.
  GeneratorOp getGenerator(mlir::SymbolRefAttr symbol);

  /// Hands the instance `symbol` of `generator` to the driver's compilation
  /// for another device, with copies of the module's symbol table and of
  /// the options, so the compilation cannot disturb this run's. Without a
  /// driver callback it is an error.
  ErrorOr<CrossDeviceFunction>
  compileCrossDevice(GeneratorOp generator, SymbolConstantAttr symbol,
                     mlir::StringAttr name, TargetInfoAttr target,
                     EmitAs emitAs, llvm::ArrayRef<llvm::StringRef> options);

  //===--------------------------------------------------------------------===//
  // Specialisation
  //===--------------------------------------------------------------------===//

  /// Makes sure the instance of `node` exists and is being elaborated, on
  /// behalf of `user` at `loc`. `Blocked`: it is not finished (with
  /// `addDependency`, and unless `user` suppresses blockers, `user` now
  /// waits for it); `Done`: it completed, maybe with an error;
  /// `Interrupted`: it was abandoned.
  ElaborationState specializeGenerator(ImplNode *user, ParamNode *node,
                                       mlir::Location loc, bool addDependency);
  /// The function instance of `node` for `user`: null while it is not
  /// finished (`user` then waits), else the function or the error of the
  /// failed instance.
  ErrorTreeOr<FuncOp> concretizeCallee(ImplNode *user, ParamNode *node,
                                       mlir::Location loc);
  /// The concrete function a function value names: the instance of its
  /// generator for its values, or a function concrete from the start. A
  /// name that is neither is an error.
  ErrorTreeOr<FuncOp> getConcreteFunction(ImplNode *user, mlir::Location loc,
                                          SymbolConstantAttr callee);
  /// The struct instance a type-instance reference names; null while it is
  /// not finished.
  ErrorTreeOr<StructInstanceOp>
  getConcreteStructTypeInstance(ImplNode *user, mlir::Location loc,
                                TypeInstanceRefAttr ref, bool addDependency);
  /// The reference to the instance of a struct generator reference, usable
  /// at once; `parent` never waits for it but completes only after it.
  ErrorTreeOr<TypeInstanceRefAttr>
  getConcreteStructTypeReference(ImplNode *parent, mlir::Location loc,
                                 TypeGeneratorRefAttr ref);
  /// `attr` with every non-parametric function value inside it naming its
  /// concrete function; null while one of them is not finished.
  ErrorTreeOr<mlir::Attribute> concretizeSymbolsWithin(mlir::Attribute attr,
                                                       ImplNode *node,
                                                       mlir::Location loc);

  //===--------------------------------------------------------------------===//
  // Node processing
  //===--------------------------------------------------------------------===//

  /// Queues a task that processes `node`, counted in the graph's work.
  void scheduleImplNode(ImplNode *node);
  /// Makes `node` wait for `blocker`, whose waiter count the caller raised
  /// while it was not completed; the last blocker to finish resumes it.
  void registerBlocker(ImplNode *node, mlir::Location loc, ParamNode *blocker);
  /// The body of a node task.
  void processImplNodeTask(ImplNode *node);
  /// Success when the node's own work is over (all frames finished, or an
  /// error set); failure when it waits.
  mlir::LogicalResult processImplNode(ImplNode *node);
  ElaborationState processOp(ImplNode *node, mlir::Operation *op);
  /// One release of the node's dependencies; the last completes it.
  void completeImplNodeProcessing(ImplNode *node);
  /// Leaves every region of the instance with its entry block only.
  void finalizeInstance(ImplNode *node);

  /// The concrete node of the instance `callee` that `user` refers to at
  /// `loc`, or null after setting the user's "call expansion failed" error.
  ImplNode *collectConcreteImplementations(mlir::Location loc, ImplNode *user,
                                           ParamNode *callee);

  /// The node of `name` for `user` at `loc`; null when no node has the
  /// name yet, and `user` now waits for it (it is an error once the work is
  /// over and it never came).
  ImplNode *findOrWaitForName(ImplNode *user, mlir::Location loc,
                              mlir::StringAttr name);
  /// Gives every node still waiting for a name the error that the name is
  /// unknown and runs it again; false when none waited. For the driver,
  /// once no work is left.
  bool failNameWaits();

  /// The sites at which each waiting node met each instance it waited for
  /// or referred to unfinished.
  using ExpansionEdges = llvm::DenseMap<
      ParamNode *,
      llvm::MapVector<ParamNode *, llvm::SmallVector<mlir::Location, 1>>>;
  Shared<ExpansionEdges> &getExpansionEdges() { return expansionEdges; }

  //===--------------------------------------------------------------------===//
  // Offload requests
  //===--------------------------------------------------------------------===//

  /// Enters `op`, named `name`, in its target's group and gives it its
  /// kernel id; an error when its function cannot be resolved.
  ErrorTreeOrSuccess bundleCompileOffloadOp(CompileOffloadOp op,
                                            mlir::StringAttr name);
  /// Groups every gathered `brox.compile_offload` op, in an order that does
  /// not depend on the order elaboration met them.
  ErrorTreeOrSuccess bundleOffloadModules();
  /// Reports every `brox.codegen.reachable` with a false condition in the
  /// functions the module uses, from the outermost sites that asked for its
  /// function; true when none was reported.
  bool checkCodeGenUnreachable(mlir::ModuleOp module, ErrorLimit &limit,
                               mlir::SymbolTable &symbols);

  //===--------------------------------------------------------------------===//
  // Results of compile-time calls
  //===--------------------------------------------------------------------===//

  /// The result recorded for (`callee`, `arguments`) as seen by this
  /// thread, or null.
  mlir::TypedAttr lookupCachedInterpretation(FuncOp callee,
                                             ParameterExprArrayAttr arguments);
  /// Records `value` unless a result is recorded for the key already, and
  /// returns the recorded result. A recorded result that differs means the
  /// call is not deterministic: an error at `loc`, the recorded one kept.
  /// Records `value` for the key in this thread's view only (null: the
  /// call failed here and is tried again).
  void mirrorInterpretation(FuncOp callee, ParameterExprArrayAttr arguments,
                            mlir::TypedAttr value);
  ErrorTreeOr<mlir::TypedAttr>
  writeGlobalCachedInterpretation(FuncOp callee,
                                  ParameterExprArrayAttr arguments,
                                  mlir::TypedAttr value, mlir::Location loc);

  /// The calling thread's copy of the module's parameter-collector
  /// analysis.
  ParameterCollector::Analysis &getThreadAnalysis() {
    return analysisCopies.getThreadLocalCache();
  }

  TargetInfoAttr getTarget() const { return target; }
  const CompilationOptions &getOptions() const { return options; }
  const ElaborateGeneratorsOptions &getPassOptions() const {
    return passOptions;
  }
  mlir::SymbolTable &getSymbolTable() const { return symbolTable; }
  EnvAttr getEnv() const { return env; }
  Korvo::CPUDevice &getDevice() const { return device; }
  CrossDeviceFunctionCallback getCrossDeviceFunctionCallback() const {
    return crossDeviceFunctionCallback;
  }
  OffloadCompileCallback getOffloadCompileCallback() const {
    return offloadCompileCallback;
  }
  ExpansionGraph &getGraph() { return graph; }
  llvm::ArrayRef<FuncOp> getDeferredFuncs() const { return deferredFuncs; }
  /// The witnesses found in this elaboration, shared by the evaluators of
  /// every node: a nest of instances asks each level's witnesses once per
  /// level above it.
  SharedValueMemo<mlir::TypedAttr> &getWitnessMemo() { return witnesses; }
  /// The answers about values that the evaluators running on the calling
  /// thread share for this elaboration.
  ThreadValueAnswers &getThreadValueAnswers() { return valueAnswers.get(); }

protected:
  /// A function concrete from the start, or an instance whose node has
  /// completed without error, that is always inlined.
  mlir::Operation *findInlinableCallee(mlir::SymbolRefAttr symbol) override;

private:
  SharedValueMemo<mlir::TypedAttr> witnesses;
  mlir::ThreadLocalCache<ThreadValueAnswers> valueAnswers;

  using FuncMap = llvm::DenseMap<mlir::StringAttr, ImplNode *>;
  using InstanceMap = llvm::DenseMap<mlir::StringAttr, InstantiatedOpInterface>;
  using InterpretationKey = std::pair<mlir::Operation *, mlir::Attribute>;

  ImplNode *findImplNodeOrNull(mlir::StringAttr name);
  /// The length of `node`'s parameter values as the program spells them
  /// (`ParamNodeBase::writtenSize`), computed once.
  size_t getWrittenSize(ParamNodeBase &node);
  /// The length of `node`'s name spelled in full
  /// (`ParamNodeBase::spelledSize`), computed once.
  size_t getSpelledSize(ParamNodeBase &node);
  /// The length of the instance `symbol` names spelled in full, or 0 when
  /// no node of this elaboration has that name.
  size_t getSpelledSizeOf(mlir::MLIRContext *context, llvm::StringRef symbol);
  /// Resumes the nodes that waited for `name`, just entered.
  void resumeNameWaits(mlir::StringAttr name);
  /// Queues the run of `node` that a finished wait of it owes.
  void resumeNode(ImplNode *node);
  /// Gives back one wait of `node`: the last one runs it again.
  void releaseWait(ImplNode *node);
  /// Runs `task`, the body of a node task or of a continuation of one: one
  /// at a time (`SerialNodeTasks`) when the MLIR context cannot unique
  /// attributes and types from several threads at once, otherwise at once.
  void
  runNodeTask(llvm::unique_function<void()> task,
              SerialNodeTasks::Source source = SerialNodeTasks::Source::Task);
  /// Queues `body`, a small callable, as a node task on the graph's device.
  template <typename BodyT> void addNodeTask(BodyT body) {
    graph.addTask([this, body] { runNodeTask(body); });
  }
  /// Runs `body` as a node task's once `node` is ready. When bodies run one
  /// at a time, the worker that makes `node` ready brings `body` itself
  /// (`ParamNode::andThenSync`): a node that many call sites wait for then
  /// wakes no worker per call site, and none queues up for the bodies.
  void whenReady(ParamNode *node, llvm::unique_function<void()> body);
  /// The use-def graph of a generator's body, built on first use; null
  /// when it cannot be built.
  const ParameterUseDefGraph *
  getGeneratorUseDefGraph(GeneratorOpInterface generator);
  /// Makes `user` complete only after `instance`, without waiting for it.
  void addPendingInstance(ImplNode *user, mlir::Location loc,
                          ParamNode *instance);

  // Handlers of the ops of an instance body.
  template <typename OpT>
  ElaborationState processParamConstantOp(ImplNode *node, OpT op);
  ElaborationState processParamDeclareOp(ImplNode *node, ParamDeclareOp op);
  ElaborationState processParamIfOp(ImplNode *node, ParamIfOp op);
  ElaborationState processParamForOp(ImplNode *node, ParamForOp op);
  ElaborationState processCallOp(ImplNode *node, GeneratorUserOpInterface op);
  ElaborationState processGeneratorUser(mlir::Operation *op,
                                        SymbolConstantAttr callee,
                                        ImplNode *node);
  ElaborationState processParamApplyOp(ImplNode *node, ParamApplyOp op,
                                       FuncOp callee);
  ElaborationState processDeferredOp(ImplNode *node, DeferredOp op);
  ElaborationState processCompileOffload(ImplNode *node, CompileOffloadOp op);

  TargetInfoAttr target;
  const CompilationOptions &options;
  ElaborateGeneratorsOptions passOptions;
  Shared<FuncMap> concreteFuncs;
  mlir::ThreadLocalCache<InstanceMap> concreteFuncCache;
  InterpretationResults<InterpretationKey> interpretations;
  ConcreteCalleeReferences calleeReferences;
  mlir::SymbolTable &symbolTable;
  EnvAttr env;
  Korvo::CPUDevice &device;
  ExpansionGraph graph;
  /// Parameter values as the name budget counts them.
  StructuralValues structuralValues;
  WrittenValues writtenValues;
  ThreadLocalCache<ParameterCollector::Analysis> analysisCopies;
  CrossDeviceFunctionCallback crossDeviceFunctionCallback;
  OffloadCompileCallback offloadCompileCallback;
  llvm::SmallVector<FuncOp, 6> deferredFuncs;
  mlir::OwningOpRef<mlir::ModuleOp> replacedBody;
  Shared<
      llvm::DenseMap<mlir::Operation *, std::unique_ptr<ParameterUseDefGraph>>>
      useDefGraphs;
  Shared<ExpansionEdges> expansionEdges;
  /// The `brox.compile_offload` ops whose processing finished, in first
  /// insertion order.
  Shared<llvm::SetVector<CompileOffloadOp>> compileOffloadOps;
  /// Filled by the grouping of those ops after elaboration.
  Shared<OffloadInfoMap> offloadInfos;
  NameWaits<ImplNode> nameWaits;
  /// Set when the MLIR context is single-threaded.
  std::unique_ptr<SerialNodeTasks> serialTasks;
};

} // namespace Q::BROX

#endif // BROX_ELABORATOR_ELABORATOR_H
