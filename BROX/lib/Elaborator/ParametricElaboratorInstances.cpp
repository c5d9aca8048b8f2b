//===- ParametricElaboratorInstances.cpp - Instances of generators --------===//
//
// A parameter node becomes concrete in one step: the generator's body is
// cloned into a detached op named by the node's mangled name, its
// implementation gets the op, the copied function graph and a first work
// item whose evaluator binds the parameter values, and is queued. Whoever
// asks first does it, under the node's lock; later requests see the state
// word.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "BROX/Elaborator/Concretization.h"
#include "BROX/Elaborator/InstanceSteps.h"
#include "OpEvaluation.h"

#include "mlir/IR/IRMapping.h"
#include "llvm/Support/ErrorHandling.h"

#include <mutex>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

ElaborationState ParametricElaborator::specializeGenerator(PImplNode *,
                                                           PParamNode *node,
                                                           Location loc, bool) {
  std::unique_lock<std::shared_mutex> guard(node->lock);
  uint64_t old = node->state.fetch_or(ParamNodeBase::kStarted);
  if (old & ParamNodeBase::kStarted)
    return (old & ParamNodeBase::kCompleted) ? ElaborationState::Done
                                             : ElaborationState::Blocked;

  PImplNode &impl = node->implNode;
  InstantiatedOpInterface instance =
      createInstanceOp(node->generator, node->getMangledName());
  Region &body = instance.getBodyRegion();
  SmallVector<Operation *> ops;
  ParameterUseDefGraph uses(&body);
  std::optional<ErrorTree> graphError;
  if (auto func = dyn_cast<FuncOp>(instance.getOperation())) {
    if (failed(addUseDefGraph(node->generator)))
      graphError.emplace(node->generator.getLoc(),
                         Error("the parameters of '" +
                               node->getMangledName().getValue() +
                               "' do not form a valid use-def graph"));
    cloneGeneratorBody(node->generator, func,
                       lookupUseDefGraph(node->generator.getOperation()), uses,
                       ops);
  } else {
    ops.push_back(instance.getOperation());
  }
  addRegion(body);
  if (impl.fromLoc)
    llvm::report_fatal_error(
        "!newFuncNode->fromLoc && \"from location is already set.\"");
  impl.fromLoc = loc;
  impl.initialize(instance, std::move(uses));
  if (auto func = dyn_cast<FuncOp>(instance.getOperation()))
    updateInstanceSubprogram(func, node->paramValues.getValue());

  auto evaluator = std::make_unique<ParametricIREvaluator>(*this, &impl);
  ArrayRef<ParamDeclAttr> inputs = node->generator.getInputParams();
  ArrayRef<TypedAttr> values = node->paramValues.getValue();
  for (auto [decl, value] : llvm::zip(inputs, values))
    evaluator->overwriteDeclBinding(decl, value);
  evaluator->pushParamValues(values, /*newFrame=*/true, nullptr);

  if (!graphError)
    graphError = findMultiBlockRegion(instance);
  if (graphError) {
    // Nothing of the body can be processed; the node completes with it.
    impl.setToError(std::move(*graphError));
  } else {
    // The evaluator itself, not a copy: a copy would not see the frame of
    // parameter values just pushed.
    llvm::unique_function<LogicalResult(PImplNode *)> callback =
        [](PImplNode *) { return success(); };
    if (options.elaborateDebugInfo)
      callback = [](PImplNode *node) { return concretizeInstanceLocs(node); };
    impl.stack.emplace_back(std::move(ops), std::move(callback),
                            std::move(evaluator));
  }
  scheduleImplNode(&impl);
  return ElaborationState::Done;
}

ErrorTreeOr<TypeInstanceRefAttr>
ParametricElaborator::getConcreteStructTypeReference(PImplNode *node,
                                                     Location loc,
                                                     TypeGeneratorRefAttr ref) {
  SymbolRefAttr symbol = ref.getSymbol();
  if (!isa<FlatSymbolRefAttr>(symbol))
    llvm::report_fatal_error("a struct reference to a nested symbol");
  auto generator = dyn_cast_or_null<GeneratorOpInterface>(
      symbolTable.lookup(symbol.getRootReference()));
  if (!generator)
    llvm::report_fatal_error("gen && \"expected a valid generator reference\"");
  auto values =
      ParameterExprArrayAttr::get(loc->getContext(), ref.getParamValues());
  if (std::optional<ErrorTree> error = checkParamCount(values, generator))
    return std::move(*error);
  uint64_t depth = getInstanceDepth(
      node && node->paramNode ? node->paramNode->depth : 0, values);
  PParamNode *instance = getOrCreateNode(values, generator, depth);
  (void)specializeGenerator(nullptr, instance, loc, false);
  uint8_t open = ParamNodeBase::Open;
  if (instance->completion.compare_exchange_strong(open,
                                                   ParamNodeBase::Completed))
    makeChainAvailable(instance->ready);
  return TypeInstanceRefAttr::get(
      FlatSymbolRefAttr::get(instance->getMangledName()), ref.getType());
}
