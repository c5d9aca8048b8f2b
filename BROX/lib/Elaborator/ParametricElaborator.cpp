//===- ParametricElaborator.cpp - State and nodes of parametric elaboration
//===//
//
// The parametric elaborator's nodes and graph, the maps through which node
// tasks find instances, concrete functions, function graphs, results of
// compile-time calls and saved replacement caches, and the adoption of
// functions that compile-time code makes.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "BROX/Elaborator/CompileTimeCalls.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CompactCPUDevicePtr.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <mutex>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Nodes
//===----------------------------------------------------------------------===//

PImplNode::WorkItem::WorkItem(
    SmallVector<Operation *> ops,
    llvm::unique_function<LogicalResult(PImplNode *)> callback,
    std::unique_ptr<ParametricIREvaluator> evaluator)
    : ops(std::move(ops)), callback(std::move(callback)),
      evaluator(std::move(evaluator)) {}
PImplNode::WorkItem::WorkItem(
    SmallVector<Operation *> ops,
    llvm::unique_function<LogicalResult(PImplNode *)> callback,
    llvm::unique_function<std::unique_ptr<ParametricIREvaluator>()>
        makeEvaluator)
    : ops(std::move(ops)), callback(std::move(callback)),
      makeEvaluator(std::move(makeEvaluator)) {}
PImplNode::WorkItem::WorkItem(WorkItem &&) = default;
PImplNode::WorkItem &PImplNode::WorkItem::operator=(WorkItem &&) = default;
PImplNode::WorkItem::~WorkItem() {
  evaluator.reset();
  makeEvaluator = nullptr;
  callback = nullptr;
}

PImplNode::PImplNode(PParamNode *paramNode) : paramNode(paramNode) {}
PImplNode::~PImplNode() = default;

void PImplNode::setToError(ErrorTree &&tree) {
  if (error)
    llvm::report_fatal_error("impl node already has an error");
  hasError.store(true);
  error.emplace(std::move(tree));
}

PParamNode::PParamNode(GeneratorOpInterface generator,
                       ParameterExprArrayAttr paramValues, uint64_t depth,
                       ParametricExpansionGraph &graph)
    : ParamNodeBase(generator, paramValues, depth, &graph.getDevice(),
                    graph.spellings),
      implNode(this), graph(&graph) {}

ErrorTreeOr<PImplNode *> PParamNode::getFirstConcreteNode() {
  if (!implNode.hasError.load())
    return &implNode;
  return ErrorTree(generator->getLoc(),
                   Error("function instantiation failed 2"),
                   implNode.error->copy());
}

ErrorTreeOr<FuncOp> PParamNode::getFirstConcreteFunc() {
  ErrorTreeOr<PImplNode *> node = getFirstConcreteNode();
  if (!node)
    return takeError(node);
  auto func = dyn_cast_or_null<FuncOp>((*node)->op.getOperation());
  if (!func)
    llvm::report_fatal_error("func && \"concrete instance not a FuncOp\"");
  return func;
}

ErrorTreeOrSuccess PParamNode::collectErrorsOrSuccess() {
  if (!implNode.hasError.load())
    return ErrorTreeOrSuccess();
  return ErrorTree(generator->getLoc(),
                   Error("function instantiation failed 1"),
                   implNode.error->copy());
}

std::vector<PImplNode *> PParamNode::finish() {
  std::vector<PImplNode *> resumed;
  {
    std::lock_guard<std::mutex> guard(waitLock);
    state.fetch_or(kCompleted);
    resumed.swap(waiting);
  }
  uint8_t open = Open;
  if (completion.compare_exchange_strong(open, Completed))
    makeChainAvailable(ready);
  return resumed;
}

bool PParamNode::addWaiter(PImplNode *waiter, Location loc) {
  std::lock_guard<std::mutex> guard(waitLock);
  if (isFinished())
    return false;
  // Counted before `finish` can see it, so its resumption never runs the
  // waiter beside the task that registers it.
  waiter->addBlocker(loc, this);
  waiting.push_back(waiter);
  return true;
}

//===----------------------------------------------------------------------===//
// The graph
//===----------------------------------------------------------------------===//

ParametricExpansionGraph::ParametricExpansionGraph(Korvo::CPUDevice &device)
    : workDone(Korvo::AsyncValueRef<Korvo::Chain>::allocate(
          Korvo::CompactCPUDevicePtr(&device))),
      tasksDone(Korvo::AsyncValueRef<Korvo::Chain>::allocate(
          Korvo::CompactCPUDevicePtr(&device))),
      device(device) {}

void ParametricExpansionGraph::releaseTask() {
  if (numPendingTasks.fetch_sub(1) == 1)
    makeChainAvailable(tasksDone);
}

void ParametricExpansionGraph::addTask(llvm::unique_function<void()> &&task) {
  numPendingTasks.fetch_add(1);
  device.getWorkQueue().addTask(
      Korvo::WorkItem([this, task = std::move(task)]() mutable {
        task();
        task = nullptr;
        releaseTask();
      }),
      Korvo::kDefaultTaskId);
}

void ParametricExpansionGraph::drain() {
  if (drained)
    return;
  drained = true;
  releaseTask();
  Korvo::AnyAsyncValueRef waited = tasksDone.copy();
  device.getWorkQueue().await(llvm::ArrayRef(&waited, 1));
}

ParametricExpansionGraph::~ParametricExpansionGraph() {
  drain();
  if (!workDone.isReady())
    makeChainAvailable(workDone);
  for (auto &entry : nodes) {
    PParamNode &node = *entry.second;
    // Nothing runs any more: whoever still waits stays suspended.
    (void)node.finish();
    // An instance no module took is still the node's.
    Operation *instance = node.implNode.op.getOperation();
    if (instance && !instance->getBlock())
      instance->erase();
  }
  concreteNodes.clear();
  nodes.clear();
}

//===----------------------------------------------------------------------===//
// The elaborator
//===----------------------------------------------------------------------===//

ParametricElaborator::ParametricElaborator(
    SymbolTable &symbolTable, ParameterCollector::Analysis &analysis,
    TargetInfoAttr target, const CompilationOptions &compilationOptions,
    CrossDeviceFunctionCallback offloadFunctionFn,
    OffloadCompileCallback compileOffloadFn,
    const ElaborateGeneratorsOptions &options)
    : ElaborationBytecodeCache(target, options.optimizeInterpret),
      targetInfo(target), compilationOptions(compilationOptions),
      options(options), symbolTable(symbolTable),
      env(symbolTable.getOp()->getAttrOfType<EnvAttr>("brox.env")),
      cpuDevice(&getElaborationDevice(target)), graph(*cpuDevice),
      analysis(analysis),
      threadAnalyses(analysis, cpuDevice->getWorkQueue().getParallelismLevel()),
      offloadFunctionFn(offloadFunctionFn), compileOffloadFn(compileOffloadFn) {
}

ParametricElaborator::~ParametricElaborator() {
  // The task that gave back the last unit of work may still be returning
  // through this object.
  graph.drain();
  for (FuncOp func : deferredFunctions)
    if (!func->getBlock())
      func->erase();
}

PParamNode *
ParametricElaborator::getOrCreateNode(ParameterExprArrayAttr values,
                                      GeneratorOpInterface generator,
                                      uint64_t depth) {
  ParametricExpansionGraph::Key key(values, generator.getOperation());
  PParamNode *node;
  std::unique_lock<std::shared_mutex> nodeLock;
  {
    std::unique_lock<std::shared_mutex> guard(graph.lock);
    auto [position, inserted] = graph.nodes.try_emplace(key, nullptr);
    if (!inserted)
      return position->second.get();
    position->second =
        std::make_unique<PParamNode>(generator, values, depth, graph);
    node = position->second.get();
    node->implNode.uses = ParameterUseDefGraph(&generator.getBodyRegion());
    // Nobody specialises the node before its name is known to be its own.
    nodeLock = std::unique_lock<std::shared_mutex>(node->lock);
  }
  StringAttr name = node->getMangledName();
  bool inserted = false;
  PImplNode *entered = implNodes.modify([&](ImplNodeMap &map) {
    auto [position, added] = map.try_emplace(name, &node->implNode);
    inserted = added;
    return position->second;
  });
  if (inserted) {
    nodeLock.unlock();
    resumeNameWaits(name);
  }
  if (entered != &node->implNode) {
    // The first entry of a name answers for it; an instance that cannot
    // have its symbol is finished at once with the error.
    node->implNode.setToError(
        ErrorTree(generator.getLoc(), Error("instance name collision"))
            .addCause(ErrorTree(generator.getLoc(),
                                Error("'" + name.getValue() +
                                      "' already names another instance"))));
    node->state.fetch_or(ParamNodeBase::kStarted);
    node->implNode.completed.store(true);
    // A node nobody could see yet has no waiters.
    (void)node->finish();
  }
  return node;
}

std::optional<ErrorTree>
ParametricElaborator::checkParamCount(ParameterExprArrayAttr values,
                                      GeneratorOpInterface generator) {
  size_t expected = generator.getInputParams().size();
  if (values.getValue().size() == expected)
    return std::nullopt;
  return ErrorTree(
      generator.getLoc(),
      Error("'" + SymbolTable::getSymbolName(generator).getValue() +
            "' takes " + llvm::Twine(expected) + " parameter values, got " +
            llvm::Twine(values.getValue().size())));
}

PImplNode *ParametricElaborator::findImplNode(StringAttr name) {
  return implNodes.read([&](const ImplNodeMap &map) -> PImplNode * {
    auto found = map.find(name);
    return found == map.end() ? nullptr : found->second;
  });
}

PImplNode *ParametricElaborator::lookupImplNode(SymbolRefAttr symbol) {
  if (!isa<FlatSymbolRefAttr>(symbol))
    llvm::report_fatal_error("elaborator lookup of a nested symbol");
  PImplNode *node = findImplNode(symbol.getRootReference());
  if (!node)
    llvm::report_fatal_error("DenseMap::at failed due to a missing key");
  return node;
}

bool ParametricElaborator::addConcreteFunc(FuncOp function, StringAttr name,
                                           ImplNodeMap &map) {
  auto node = std::make_unique<PImplNode>(/*paramNode=*/nullptr);
  node->initialize(cast<InstantiatedOpInterface>(function.getOperation()),
                   ParameterUseDefGraph(&function.getBodyRegion()));
  PImplNode *added = node.get();
  graph.concreteNodes.push_back(std::move(node));
  return map.try_emplace(name, added).second;
}

ErrorTreeOr<FuncOp>
ParametricElaborator::getConcreteFunction(PImplNode *requester, Location loc,
                                          SymbolConstantAttr constant) {
  SymbolRefAttr symbol = constant.getSymbol();
  if (!isa<FlatSymbolRefAttr>(symbol))
    llvm::report_fatal_error("a function constant of a nested symbol");
  StringAttr name = symbol.getRootReference();
  if (auto generator =
          dyn_cast_or_null<GeneratorOpInterface>(symbolTable.lookup(name))) {
    auto values = ParameterExprArrayAttr::get(loc->getContext(),
                                              constant.getParamValues());
    if (std::optional<ErrorTree> error = checkParamCount(values, generator))
      return std::move(*error);
    PParamNode *node = getOrCreateNode(values, generator, /*depth=*/0);
    (void)specializeGenerator(nullptr, node, loc, false);
    return node->getFirstConcreteFunc();
  }
  PImplNode *node = findImplNode(name);
  // The name may still come; until then the requester waits for it.
  if (!node &&
      (!requester || !(node = findOrWaitForName(requester, loc, name))))
    return FuncOp();
  // An instance whose node exists but whose op is not made yet.
  if (PParamNode *param = node->paramNode; param && !node->op) {
    (void)specializeGenerator(nullptr, param, loc, false);
    return param->getFirstConcreteFunc();
  }
  auto func = dyn_cast_or_null<FuncOp>(node->op.getOperation());
  if (!func)
    llvm::report_fatal_error("a concrete function that is no brox.func");
  return func;
}

ErrorTreeOr<FuncOp> ParametricElaborator::getInterpretableFunction(
    PImplNode *requester, Location loc, SymbolConstantAttr constant) {
  ErrorTreeOr<FuncOp> found = getConcreteFunction(requester, loc, constant);
  if (!found || !*found || !requester)
    return found;
  PImplNode *instance = findImplNode(found->getSymNameAttr());
  PParamNode *param = instance ? instance->paramNode : nullptr;
  if (!param)
    return found;
  if (!param->isFinished()) {
    if (instance == requester)
      return ErrorTree(loc, Error("function recursively calls itself in the "
                                  "parameter domain"));
    if (param->addWaiter(requester, loc))
      return FuncOp();
  }
  return param->getFirstConcreteFunc();
}

void ParametricElaborator::failSuspendedNodes() {
  for (auto &entry : graph.nodes) {
    PImplNode &impl = entry.second->implNode;
    if (impl.completed.load() || impl.hasError.load() || !impl.op)
      continue;
    Location loc =
        impl.fromLoc ? *impl.fromLoc : entry.second->generator.getLoc();
    impl.setToError(ErrorTree(loc, Error("instance could not be elaborated: a "
                                         "compile-time value never became "
                                         "available")));
  }
}

void ParametricElaborator::addDeferredFunction(OwningOpRef<FuncOp> function) {
  FuncOp func = function.release();
  // The name outlives a function that loses to an earlier one of its name.
  StringAttr name = func.getSymNameAttr();
  bool entered = implNodes.modify([&](ImplNodeMap &map) {
    if (!addConcreteFunc(func, name, map)) {
      func->erase();
      return false;
    }
    deferredFunctions.push_back(func);
    addRegion(func.getBodyRegion());
    return true;
  });
  if (entered)
    resumeNameWaits(name);
}

PImplNode *ParametricElaborator::findOrWaitForName(PImplNode *user,
                                                   Location loc,
                                                   StringAttr name) {
  return nameWaits.waitUnlessFound(user, loc, name,
                                   [&] { return findImplNode(name); });
}

void ParametricElaborator::resumeNameWaits(StringAttr name) {
  std::vector<PImplNode *> waiters;
  for (NameWaits<PImplNode>::Wait &wait : nameWaits.take(name))
    waiters.push_back(wait.node);
  resumeWaiters(std::move(waiters));
}

bool ParametricElaborator::failNameWaits() {
  auto waits = nameWaits.takeAll();
  std::vector<PImplNode *> waiters;
  for (auto &[name, list] : waits)
    for (NameWaits<PImplNode>::Wait &wait : list) {
      if (!wait.node->hasError.load())
        wait.node->setToError(unknownFunctionSymbolError(wait.loc, name));
      waiters.push_back(wait.node);
    }
  resumeWaiters(std::move(waiters));
  return !waits.empty();
}

ErrorOr<CrossDeviceFunction> ParametricElaborator::compileCrossDevice(
    GeneratorOp generator, SymbolConstantAttr symbol, StringAttr name,
    TargetInfoAttr deviceTarget, EmitAs emitAs,
    ArrayRef<StringRef> deviceOptions) {
  return compileCrossDeviceWith(offloadFunctionFn, generator, symbol, name,
                                symbolTable, deviceTarget, emitAs,
                                deviceOptions, compilationOptions, options);
}

//===----------------------------------------------------------------------===//
// Results of compile-time calls
//===----------------------------------------------------------------------===//

TypedAttr
ParametricElaborator::lookupCachedInterpretation(const InterpretationKey &key) {
  return interpretations.lookup(key);
}

ErrorTreeOr<TypedAttr> ParametricElaborator::writeGlobalCachedInterpretation(
    const InterpretationKey &key, TypedAttr value, Location loc) {
  TypedAttr recorded = interpretations.record(key, value);
  if (recorded == value)
    return recorded;
  auto constant = cast<SymbolConstantAttr>(std::get<2>(key));
  return nonDeterministicResultError(
      loc, constant.getSymbol().getRootReference().getValue(), recorded, value,
      std::get<1>(key));
}

bool ParametricElaborator::beginInterpretation(const InterpretationKey &key) {
  return activeInterpretations.get().insert(key).second;
}

void ParametricElaborator::endInterpretation(const InterpretationKey &key) {
  activeInterpretations.get().erase(key);
}

//===----------------------------------------------------------------------===//
// The replacement-cache store
//===----------------------------------------------------------------------===//

const ParametricIREvaluator::RewrittenMap *
ParametricElaborator::lookupReplacements(const ReplacementKey &key) {
  ReplacementMap &local = localReplacements.get();
  if (auto found = local.find(key); found != local.end())
    return &found->second;
  std::optional<ParametricIREvaluator::RewrittenMap> shared = replacements.read(
      [&](const ReplacementMap &map)
          -> std::optional<ParametricIREvaluator::RewrittenMap> {
        auto found = map.find(key);
        if (found == map.end())
          return std::nullopt;
        return found->second;
      });
  if (!shared)
    return nullptr;
  // Kept in the thread's map: the next lookup takes no lock.
  return &(local[key] = std::move(*shared));
}

void ParametricElaborator::saveReplacements(
    const ReplacementKey &key,
    const ParametricIREvaluator::RewrittenMap &rewritten) {
  localReplacements.get()[key] = rewritten;
  replacements.modify(
      [&](ReplacementMap &map) { map.try_emplace(key, rewritten); });
}

//===----------------------------------------------------------------------===//
// Function graphs
//===----------------------------------------------------------------------===//

LogicalResult
ParametricElaborator::addUseDefGraph(GeneratorOpInterface generator) {
  if (!isa<GeneratorOp>(generator.getOperation()))
    return success();
  if (lookupUseDefGraph(generator.getOperation()))
    return success();
  auto computed = std::make_unique<FunctionParameterUseDefGraph>(
      &generator.getBodyRegion());
  if (failed(computed->calculate(getThreadAnalysis())))
    return failure();
  useDefGraphs.modify([&](UseDefGraphMap &map) {
    map.try_emplace(generator.getOperation(), std::move(computed));
  });
  return success();
}

const FunctionParameterUseDefGraph *
ParametricElaborator::lookupUseDefGraph(Operation *generator) {
  return useDefGraphs.read(
      [&](const UseDefGraphMap &map) -> const FunctionParameterUseDefGraph * {
        auto found = map.find(generator);
        return found == map.end() ? nullptr : found->second.get();
      });
}
