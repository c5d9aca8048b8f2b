//===- Instantiation.cpp - Instances of generators and lookups ------------===//
//
// A generator with concrete parameter values becomes a detached instance op
// owned by its parameter node: exactly one caller creates it, the others
// wait for it or find it done. The lookups through which node processing
// and compile-time code reach concrete functions and struct instances live
// here too.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/Elaborator.h"

#include "BROX/Elaborator/Concretization.h"
#include "BROX/Elaborator/IREvaluator.h"
#include "BROX/Elaborator/InstanceSteps.h"
#include "BodyOpHandlers.h"
#include "OpEvaluation.h"

#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/IRMapping.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Makes the instance of a generator for one list of parameter values and answers the lookups that
// depend on it. All of them meet in specializeGenerator: the first caller to set the started flag
// builds the op, binds the parameters and schedules the node, and later callers learn whether it
// is finished. The function and struct instance lookups return a null op, not an error, while the
// instance is unfinished, so callers must tell the two apart. getConcreteStructTypeReference needs
// only the instance's name and therefore records a pending dependency instead of blocking. Use-def
// graphs are computed once for each generator and shared by its instances.
const ParameterUseDefGraph *
Elaborator::getGeneratorUseDefGraph(GeneratorOpInterface generator) {
  return useDefGraphs.modify([&](auto &graphs) -> const ParameterUseDefGraph * {
    auto [position, inserted] =
        graphs.try_emplace(generator.getOperation(), nullptr);
    // A calculation that fails leaves the null entry in place, so later calls return null without
    // trying again.
    if (inserted) {
      auto graph =
          std::make_unique<ParameterUseDefGraph>(&generator.getBodyRegion());
      if (succeeded(graph->calculate(getThreadAnalysis())))
        position->second = std::move(graph);
    }
    return position->second.get();
  });
}

ElaborationState Elaborator::specializeGenerator(ImplNode *user,
                                                 ParamNode *node, Location loc,
                                                 bool addDependency) {
  // One atomic word holds the started and completed flags and the count of waiters. Setting the
  // flag and reading the old word in one step picks a single creator among concurrent callers.
  uint64_t old = node->state.fetch_or(ParamNode::kStarted);
  // A user that suppresses blockers still gets `Blocked` as an answer, but it is not registered
  // and nothing will wake it.
  bool wait = addDependency && !user->suppressBlockers;
  if (old & ParamNode::kStarted) {
    // `Done` means only that the node has finished. A node that finished with an error gives it
    // too, so callers still have to look at its result.
    if (old & ParamNode::kCompleted)
      return node->completion.load() == ParamNode::Abandoned
                 ? ElaborationState::Interrupted
                 : ElaborationState::Done;
    if (!wait)
      return ElaborationState::Blocked;
    // Counts this user as a waiter and checks for completion in one step. If the node completed
    // since the first read, its waiters have already been counted and this user must not wait.
    if (node->state.fetch_add(1) & ParamNode::kCompleted)
      return ElaborationState::Done;
    registerBlocker(user, loc, node);
    return ElaborationState::Blocked;
  }

  // This call set `Started`: it alone creates the instance.
  ImplNode &impl = node->implNode;
  InstantiatedOpInterface instance =
      createInstanceOp(node->generator, node->getMangledName());
  Region &body = instance.getBodyRegion();
  SmallVector<Operation *> ops;
  ParameterUseDefGraph uses(&body);
  bool graphFailed = false;
  if (auto func = dyn_cast<FuncOp>(instance.getOperation())) {
    const ParameterUseDefGraph *generatorUses =
        getGeneratorUseDefGraph(node->generator);
    cloneGeneratorBody(node->generator, func, generatorUses, uses, ops);
    // Without a graph the instance is still initialised and scheduled, with the error on its node,
    // so that it completes and its waiters are woken.
    graphFailed = !generatorUses;
  } else {
    ops.push_back(instance.getOperation());
  }
  addRegion(body);
  impl.initialize(instance, std::move(uses));
  if (graphFailed)
    impl.setToError(ErrorTree(node->generator.getLoc(),
                              Error("the parameters of '" +
                                    node->getMangledName().getValue() +
                                    "' do not form a valid use-def graph")));
  else if (std::optional<ErrorTree> error = findMultiBlockRegion(instance))
    impl.setToError(std::move(*error));

  if (auto func = dyn_cast<FuncOp>(instance.getOperation()))
    updateInstanceSubprogram(func, node->paramValues.getValue());

  auto evaluator = std::make_unique<IREvaluator>(*this, &impl);
  ArrayRef<ParamDeclAttr> inputs = node->generator.getInputParams();
  ArrayRef<TypedAttr> values = node->paramValues.getValue();
  // Binds pairs up to the shorter list: with three inputs and two values, the first two inputs are
  // bound.
  for (size_t i = 0, e = std::min(inputs.size(), values.size()); i < e; ++i)
    evaluator->getParamEvaluator().setDeclBinding(inputs[i], values[i], false);
  llvm::unique_function<LogicalResult(ImplNode *)> callback = [](ImplNode *) {
    return success();
  };
  if (passOptions.elaborateDebugInfo)
    callback = [](ImplNode *node) { return concretizeInstanceLocs(node); };
  // The frame takes over the op list, the callback and the evaluator. It has to be on the stack
  // before the node is scheduled, as a task may then start on it at once.
  impl.stack.emplace_back(std::move(ops), std::move(callback),
                          std::move(evaluator));

  if (wait) {
    // The waiter is counted before the node is scheduled, so the node cannot have completed yet; a
    // completed flag here is a broken invariant.
    if (node->state.fetch_add(1) & ParamNode::kCompleted)
      llvm::report_fatal_error("added");
    registerBlocker(user, loc, node);
  }
  // From here on another thread may be running the instance, so nothing below touches it.
  scheduleImplNode(&impl);
  return ElaborationState::Blocked;
}

ErrorTreeOr<FuncOp>
Elaborator::concretizeCallee(ImplNode *user, ParamNode *node, Location loc) {
  switch (specializeGenerator(user, node, loc, true)) {
  case ElaborationState::Blocked:
    // The null function tells the caller to try again once the node has finished.
    return FuncOp();
  case ElaborationState::Done:
    return node->getFirstConcreteFunc();
  default:
    // An abandoned node with an error answers through getFirstConcreteFunc, as a finished one
    // does. The general message is for a node without one.
    if (node->implNode.hasError.load())
      return node->getFirstConcreteFunc();
    return ErrorTree(loc, Error("failed to elaborate callee function"));
  }
}

ErrorTreeOr<FuncOp> Elaborator::getConcreteFunction(ImplNode *user,
                                                    Location loc,
                                                    SymbolConstantAttr callee) {
  StringAttr name = callee.getSymbol().getRootReference();
  // Function generators of the module come first. A name that is not one of them may still belong
  // to an instance, which is looked up among the nodes below.
  if (auto generator =
          dyn_cast_or_null<GeneratorOpInterface>(symbolTable.lookup(name));
      generator && isa<GeneratorOp>(generator.getOperation())) {
    auto values = ParameterExprArrayAttr::get(callee.getContext(),
                                              callee.getParamValues());
    ErrorTreeOr<ParamNode *> node = getOrCreateNode(
        values, generator, 0, /*use=*/{}, user ? user->paramNode : nullptr);
    if (!node)
      return takeError(node);
    return concretizeCallee(user, *node, loc);
  }
  ImplNode *found = findImplNodeOrNull(name);
  if (!found)
    return unknownFunctionSymbolError(loc, name);
  // An instance made from a generator has to be finished before its function is handed out. A node
  // without a parameter node has nothing to wait for.
  if (found->paramNode)
    return concretizeCallee(user, found->paramNode, loc);
  auto func = dyn_cast_or_null<FuncOp>(found->op.getOperation());
  if (!func)
    return ErrorTree(loc, Error("'" + name.getValue() + "' names no function"));
  return func;
}

ErrorTreeOr<StructInstanceOp> Elaborator::getConcreteStructTypeInstance(
    ImplNode *user, Location loc, TypeInstanceRefAttr ref, bool addDependency) {
  StringAttr name = ref.getSymbol().getRootReference();
  // The reference carries the mangled name of an instance, as getConcreteStructTypeReference
  // builds it, so it is searched among the nodes and not in the module's symbol table.
  ImplNode *found = findImplNodeOrNull(name);
  if (!found || !found->paramNode ||
      !isa<StructGeneratorOp>(found->paramNode->generator.getOperation()))
    return ErrorTree(
        loc, Error("unknown struct instance '" + name.getValue() + "'"));
  switch (specializeGenerator(user, found->paramNode, loc, addDependency)) {
  case ElaborationState::Blocked:
    return StructInstanceOp();
  case ElaborationState::Done:
    return cast<StructInstanceOp>(found->op.getOperation());
  default:
    return ErrorTree(loc, Error("failed to concretize struct type"));
  }
}

void Elaborator::addPendingInstance(ImplNode *user, Location loc,
                                    ParamNode *instance) {
  // The user must still hold a dependency of its own; otherwise it could complete while this one
  // is being added.
  if (user->numDependencies.load() < 1)
    llvm::report_fatal_error("impossible for impl to be done");
  user->pendingInstances.emplace_back(loc, instance);
  expansionEdges.modify([&](ExpansionEdges &edges) {
    edges[instance][user->paramNode].push_back(loc);
  });
  // If the instance is already complete, its entry in `pendingInstances` is enough: its result is
  // checked when the user completes.
  if (instance->state.fetch_add(1) & ParamNode::kCompleted)
    return;
  // The count goes up before the callback is set, because the callback takes it down again. A user
  // at 1 goes to 2 and then needs two calls of completeImplNodeProcessing: one for the instance
  // and one for its own ops.
  user->numDependencies.fetch_add(1);
  whenReady(instance, [this, user] { completeImplNodeProcessing(user); });
}

ErrorTreeOr<TypeInstanceRefAttr>
Elaborator::getConcreteStructTypeReference(ImplNode *parent, Location loc,
                                           TypeGeneratorRefAttr ref) {
  auto generator = dyn_cast_or_null<StructGeneratorOp>(
      symbolTable.lookup(ref.getSymbol().getRootReference()));
  if (!generator)
    return ErrorTree(loc, Error("unknown struct generator '" +
                                ref.getSymbol().getRootReference().getValue() +
                                "'"));
  auto values =
      ParameterExprArrayAttr::get(ref.getContext(), ref.getParamValues());
  uint64_t depth = getInstanceDepth(
      parent->paramNode ? parent->paramNode->depth : 0, values);
  ErrorTreeOr<ParamNode *> created = getOrCreateNode(
      values, cast<GeneratorOpInterface>(generator.getOperation()), depth,
      /*use=*/{}, parent->paramNode);
  if (!created)
    return takeError(created);
  ParamNode *node = *created;
  // Asks without a dependency, so the parent is never blocked here; an unfinished instance delays
  // only the parent's completion.
  switch (specializeGenerator(parent, node, loc, false)) {
  case ElaborationState::Interrupted:
    return ErrorTree(generator.getLoc(),
                     Error("struct type instantiation failed"));
  case ElaborationState::Blocked:
    addPendingInstance(parent, loc, node);
    break;
  default:
    break;
  }
  // The mangled name belongs to the node and is what createInstanceOp gives the instance, so the
  // reference can be built before the instance is finished.
  return TypeInstanceRefAttr::get(
      FlatSymbolRefAttr::get(node->getMangledName()), ref.getType());
}

// Has three outcomes: an error, a null attribute when some function is not ready yet, or the
// attribute with its function symbols replaced.
ErrorTreeOr<Attribute>
Q::BROX::replaceConcreteFunctionSymbols(Attribute attr,
                                        ConcreteFunctionFn concreteFunction) {
  std::optional<ErrorTree> error;
  bool interrupted = false;
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](SymbolConstantAttr symbol)
          -> std::optional<std::pair<Attribute, WalkResult>> {
        // Once a lookup has stopped, later symbols are passed over without being looked up; the
        // partly replaced attribute is dropped at the end.
        if (interrupted)
          return std::make_pair(symbol, WalkResult::skip());
        // A symbol that still takes parameters has no concrete function, so it keeps its name.
        if (!symbol.getType().getInputParamTypes().empty())
          return std::nullopt;
        ErrorTreeOr<FuncOp> func = concreteFunction(symbol);
        if (!func) {
          error.emplace(takeError(func));
          interrupted = true;
          return std::make_pair(symbol, WalkResult::skip());
        }
        if (!*func) {
          interrupted = true;
          return std::make_pair(symbol, WalkResult::skip());
        }
        // The new constant has no parameter values, since the concrete function's name already
        // stands for them. Skipping keeps the replacer from going into it.
        return std::make_pair(
            SymbolConstantAttr::get(
                FlatSymbolRefAttr::get(func->getSymNameAttr()),
                symbol.getType(), {}),
            WalkResult::skip());
      });
  Attribute replaced = replacer.replace(attr);
  // The error is tested first because a failed lookup sets `interrupted` as well.
  if (error)
    return std::move(*error);
  if (interrupted)
    return Attribute();
  return replaced;
}

ErrorTreeOr<Attribute> Elaborator::concretizeSymbolsWithin(Attribute attr,
                                                           ImplNode *node,
                                                           Location loc) {
  return replaceConcreteFunctionSymbols(attr, [&](SymbolConstantAttr symbol) {
    return getConcreteFunction(node, loc, symbol);
  });
}
