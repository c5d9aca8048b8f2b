//===- Elaborator.cpp - Generators to concrete instances ------------------===//

#include "BROX/Elaborator/Elaborator.h"

#include "BROX/Elaborator/CompileTimeCalls.h"
#include "BROX/Elaborator/StructuralValues.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/TransformUtils/Mangling.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/WorkQueue.h"
#include "Support/Context.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <mutex>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// The reference to the process context is dropped at once.
Korvo::CPUDevice &Q::BROX::getElaborationDevice(TargetInfoAttr target) {
  RCRef<Context> process = loadContext(*target.getContext());
  Korvo::CPUDevice *device =
      process ? process->get<Korvo::CPUDevice>() : nullptr;
  if (!device)
    llvm::report_fatal_error("elaboration needs a process context with a CPU "
                             "device attached to the MLIR context");
  return *device;
}

Elaborator::Elaborator(SymbolTable &symbolTable,
                       ParameterCollector::Analysis &analysis,
                       TargetInfoAttr target, const CompilationOptions &options,
                       CrossDeviceFunctionCallback crossDeviceFunctionCallback,
                       OffloadCompileCallback offloadCompileCallback,
                       const ElaborateGeneratorsOptions &passOptions)
    : ElaborationBytecodeCache(target, passOptions.optimizeInterpret),
      target(target), options(options), passOptions(passOptions),
      symbolTable(symbolTable),
      env(symbolTable.getOp()->getAttrOfType<EnvAttr>("brox.env")),
      device(getElaborationDevice(target)), graph(device),
      analysisCopies(analysis, device.getWorkQueue().getParallelismLevel()),
      crossDeviceFunctionCallback(crossDeviceFunctionCallback),
      offloadCompileCallback(offloadCompileCallback) {
  if (!target.getContext()->isMultithreadingEnabled())
    serialTasks = std::make_unique<SerialNodeTasks>(graph);
}

void Elaborator::runNodeTask(llvm::unique_function<void()> task,
                             SerialNodeTasks::Source source) {
  if (!serialTasks) {
    task();
    return;
  }
  serialTasks->run(std::move(task), source);
}

void Elaborator::whenReady(ParamNode *node,
                           llvm::unique_function<void()> body) {
  if (!serialTasks) {
    node->andThenAsync(std::move(body));
    return;
  }
  node->andThenSync([this, body = std::move(body)]() mutable {
    runNodeTask(std::move(body), SerialNodeTasks::Source::Continuation);
  });
}

Elaborator::~Elaborator() {
  // Node tasks and continuations may still be on their way out of this
  // object (releasing its task lock, say) after the work they accounted
  // for is done; nothing goes before the last has returned.
  graph.drain();
  // Deferred functions the driver never placed are still this object's.
  for (FuncOp func : deferredFuncs)
    if (!func->getBlock())
      func->erase();
}

bool Elaborator::addConcreteFunc(FuncOp func, StringAttr name, FuncMap &map) {
  auto node = std::make_unique<ImplNode>(/*paramNode=*/nullptr);
  node->initialize(cast<InstantiatedOpInterface>(func.getOperation()),
                   ParameterUseDefGraph(&func.getBodyRegion()));
  ImplNode *added = node.get();
  graph.concreteNodes.push_back(std::move(node));
  return map.try_emplace(name, added).second;
}

void Elaborator::addDeferredFunction(OwningOpRef<FuncOp> function) {
  FuncOp func = function.release();
  // The name outlives a function that loses to an earlier one of its name.
  StringAttr name = func.getSymNameAttr();
  bool entered = concreteFuncs.modify([&](FuncMap &map) {
    // The first function of a name wins; a later one gets no node.
    if (map.count(name)) {
      func->erase();
      return false;
    }
    addConcreteFunc(func, name, map);
    deferredFuncs.push_back(func);
    addRegion(func.getBodyRegion());
    return true;
  });
  if (entered)
    resumeNameWaits(name);
}

/// The length of the instance name of `values` with every string value and
/// the memory of every compile-time value in them taken as empty: a long
/// string literal, or a list or dictionary that compile-time code built, is
/// one value of a size fixed by the program, not a type that grows with each
/// instance, so only the rest counts toward the name budget.
static size_t
getStructuralNameSize(GeneratorOpInterface generator,
                      ParameterExprArrayAttr values,
                      llvm::function_ref<size_t(StringRef)> spelledSizeOf,
                      SpellingMemo &spellings, StructuralValues &structural) {
  llvm::SmallVector<TypedAttr> stripped;
  stripped.reserve(values.getValue().size());
  for (TypedAttr value : values.getValue())
    stripped.push_back(structural.strip(value));
  return getSpelledNameSize(generator, stripped, spelledSizeOf, &spellings);
}

size_t Elaborator::getWrittenSize(ParamNodeBase &node) {
  if (size_t known = node.writtenSize.load(std::memory_order_relaxed))
    return known;
  // An instance name spells the name of each instance its values name, and
  // a type value the representation of its type as well: a type nested N
  // deep spells N levels at each of its N levels. Each is counted once
  // here, so the size grows with what the program wrote.
  llvm::SetVector<Attribute> named;
  llvm::SmallVector<TypedAttr> spelled;
  for (TypedAttr value : node.paramValues.getValue())
    spelled.push_back(writtenValues.write(value, named));
  size_t size =
      getSpelledNameSize(node.generator, spelled, {}, &node.spellings);
  for (Attribute ref : named)
    if (ImplNode *inner = findImplNodeOrNull(
            cast<TypeInstanceRefAttr>(ref).getSymbol().getRootReference());
        inner && inner->paramNode && inner->paramNode != &node)
      size += getWrittenSize(*inner->paramNode);
  // Never 0, which stands for not known yet.
  size = std::max<size_t>(size, 1);
  node.writtenSize.store(size, std::memory_order_relaxed);
  return size;
}

size_t Elaborator::getSpelledSizeOf(MLIRContext *context, StringRef symbol) {
  ImplNode *inner = findImplNodeOrNull(StringAttr::get(context, symbol));
  return inner && inner->paramNode ? getSpelledSize(*inner->paramNode) : 0;
}

size_t Elaborator::getSpelledSize(ParamNodeBase &node) {
  if (size_t known = node.spelledSize.load(std::memory_order_relaxed))
    return known;
  size_t size = getSpelledNameSize(
      node.generator, node.paramValues.getValue(),
      [&](StringRef symbol) {
        return getSpelledSizeOf(node.generator->getContext(), symbol);
      },
      &node.spellings);
  // Never 0, which stands for not known yet.
  size = std::max<size_t>(size, 1);
  node.spelledSize.store(size, std::memory_order_relaxed);
  return size;
}

/// Whether `node`, whose name spelled in full is `size` characters long,
/// grows out of a shorter instance of its own generator that asked for it,
/// directly or through other instances. A type written in the program,
/// however deeply nested, is asked for by code outside it, and each
/// instance it asks for in turn is a part of it, no longer than itself.
static bool
growsOutOfItsGenerator(ParamNodeBase &node, size_t size,
                       llvm::function_ref<size_t(ParamNodeBase &)> spelled) {
  for (ParamNodeBase *at = node.requester; at; at = at->requester)
    if (at->generator == node.generator && spelled(*at) < size)
      return true;
  return false;
}

ErrorTreeOr<ParamNode *>
Elaborator::getOrCreateNode(ParameterExprArrayAttr values,
                            GeneratorOpInterface generator, uint64_t depth,
                            LocationAttr use, ParamNodeBase *requester) {
  // Values come from the program: a wrong count is its error.
  size_t expected = generator.getInputParams().size();
  if (values.getValue().size() != expected)
    return ErrorTree(
        generator.getLoc(),
        Error("'" + SymbolTable::getSymbolName(generator).getValue() +
              "' takes " + llvm::Twine(expected) + " parameter values, got " +
              llvm::Twine(values.getValue().size())));
  ParamNode *node =
      graph.getOrInsertNode(generator, values, depth, requester).first;
  // Mangling runs outside both locks; the graph's lock is never held while
  // the name map's is taken.
  StringAttr name = node->getMangledName();
  // Too many values, or a type that grows with each instance its own
  // instances ask for; not a type the program spells out, however deep. A
  // name spells a list of values about four times (the values, their type
  // list, the pack holding them and its origin), so the list as written
  // has a quarter of the budget.
  uint32_t budget = passOptions.maxInstanceNameSize;
  size_t spelled = getSpelledSize(*node);
  if (spelled > budget &&
      getStructuralNameSize(
          generator, values,
          [&](StringRef symbol) {
            return getSpelledSizeOf(generator->getContext(), symbol);
          },
          graph.spellings, structuralValues) > budget &&
      (getWrittenSize(*node) > budget / 4 ||
       growsOutOfItsGenerator(*node, spelled, [&](ParamNodeBase &at) {
         return getSpelledSize(at);
       })))
    // At the call that asks for it: a generator of the standard library
    // has no line of the program's own.
    return ErrorTree(
        use ? Location(use) : generator.getLoc(),
        Error("the parameter values of this instance are longer than " +
              llvm::Twine(passOptions.maxInstanceNameSize) +
              " characters; give fewer values to one call, or keep a type "
              "from growing with each instance"));
  bool inserted = false;
  ImplNode *entered = concreteFuncs.modify([&](FuncMap &map) {
    auto [position, added] = map.try_emplace(name, &node->implNode);
    inserted = added;
    return position->second;
  });
  if (inserted)
    resumeNameWaits(name);
  if (entered == &node->implNode)
    return node;
  return ErrorTree(generator.getLoc(), Error("instance name collision"))
      .addCause(ErrorTree(
          generator.getLoc(),
          Error("'" + name.getValue() + "' already names another instance")));
}

ImplNode *Elaborator::findImplNodeOrNull(StringAttr name) {
  return concreteFuncs.read([&](const FuncMap &map) -> ImplNode * {
    auto found = map.find(name);
    return found == map.end() ? nullptr : found->second;
  });
}

ImplNode *Elaborator::findOrWaitForName(ImplNode *user, Location loc,
                                        StringAttr name) {
  return nameWaits.waitUnlessFound(user, loc, name,
                                   [&] { return findImplNodeOrNull(name); });
}

void Elaborator::resumeNameWaits(StringAttr name) {
  for (NameWaits<ImplNode>::Wait &wait : nameWaits.take(name))
    resumeNode(wait.node);
}

bool Elaborator::failNameWaits() {
  auto waits = nameWaits.takeAll();
  for (auto &[name, list] : waits)
    for (NameWaits<ImplNode>::Wait &wait : list) {
      if (!wait.node->hasError.load())
        wait.node->setToError(unknownFunctionSymbolError(wait.loc, name));
      resumeNode(wait.node);
    }
  return !waits.empty();
}

/// The root name of a symbol the elaborator looks up; its symbols are all
/// flat.
static StringAttr rootName(SymbolRefAttr symbol) {
  if (!isa<FlatSymbolRefAttr>(symbol))
    llvm::report_fatal_error("elaborator lookup of a nested symbol");
  return symbol.getRootReference();
}

ImplNode *Elaborator::lookupImplNode(SymbolRefAttr symbol) {
  return findImplNodeOrNull(rootName(symbol));
}

InstantiatedOpInterface Elaborator::lookupInstantiatedOp(SymbolRefAttr symbol) {
  StringAttr name = rootName(symbol);
  InstantiatedOpInterface &mirror = concreteFuncCache.get()[name];
  if (mirror)
    return mirror;
  ImplNode *node = findImplNodeOrNull(name);
  if (!node)
    return {};
  // An instance op, once made, is never replaced, so it can be mirrored;
  // an instance not made yet is asked for again.
  mirror = node->op;
  return mirror;
}

ErrorOr<Region &> Elaborator::lookupFunctionBody(SymbolRefAttr symbol) {
  StringAttr name = rootName(symbol);
  InstantiatedOpInterface &mirror = concreteFuncCache.get()[name];
  if (!mirror) {
    ImplNode *node = findImplNodeOrNull(name);
    if (!node)
      return Error("unknown function symbol '" + name.getValue() + "'");
    mirror = node->op;
    if (!mirror)
      return Error("function '" + name.getValue() +
                   "' is called at compile time before its instance exists");
  }
  auto func = dyn_cast<FuncOp>(mirror.getOperation());
  if (!func || func.getBodyRegion().empty())
    return Error("'" + name.getValue() +
                 "' is called at compile time but is no function with a body");
  return func.getBodyRegion();
}

Operation *Elaborator::findInlinableCallee(SymbolRefAttr symbol) {
  if (!isa<FlatSymbolRefAttr>(symbol))
    return nullptr;
  ImplNode *node = findImplNodeOrNull(symbol.getRootReference());
  if (!node || node->hasError.load())
    return nullptr;
  // A function concrete from the start is never processed; an instance's
  // body is final once its node completed, and is read only after that.
  if (node->paramNode && !node->completed.load())
    return nullptr;
  auto func = dyn_cast_or_null<FuncOp>(node->op.getOperation());
  if (!func || func.getBodyRegion().empty())
    return nullptr;
  return func;
}

ParamNode *Elaborator::lookupParamNode(SymbolRefAttr symbol) {
  ImplNode *node = lookupImplNode(symbol);
  return node ? node->paramNode : nullptr;
}

GeneratorOp Elaborator::getGenerator(SymbolRefAttr symbol) {
  return dyn_cast_or_null<GeneratorOp>(symbolTable.lookup(rootName(symbol)));
}

ErrorOr<CrossDeviceFunction> Q::BROX::compileCrossDeviceWith(
    CrossDeviceFunctionCallback callback, GeneratorOp generator,
    SymbolConstantAttr symbol, StringAttr name, const SymbolTable &symbols,
    TargetInfoAttr target, EmitAs emitAs, ArrayRef<StringRef> options,
    const CompilationOptions &compilationOptions,
    const ElaborateGeneratorsOptions &elaborationOptions) {
  if (!callback)
    return Error("'" + name.getValue() +
                 "' cannot be compiled for another device: this elaboration "
                 "has no cross-device compiler");
  // The callback gets copies of the run's state, never the run's own.
  SymbolTable copiedSymbols = symbols;
  return callback(generator, symbol, name, copiedSymbols, target, emitAs,
                  options, compilationOptions, elaborationOptions);
}

ErrorOr<CrossDeviceFunction>
Elaborator::compileCrossDevice(GeneratorOp generator, SymbolConstantAttr symbol,
                               StringAttr name, TargetInfoAttr deviceTarget,
                               EmitAs emitAs,
                               ArrayRef<StringRef> deviceOptions) {
  return compileCrossDeviceWith(crossDeviceFunctionCallback, generator, symbol,
                                name, symbolTable, deviceTarget, emitAs,
                                deviceOptions, options, passOptions);
}

TypedAttr
Elaborator::lookupCachedInterpretation(FuncOp callee,
                                       ParameterExprArrayAttr arguments) {
  return interpretations.lookup(
      InterpretationKey(callee.getOperation(), arguments));
}

void Elaborator::mirrorInterpretation(FuncOp callee,
                                      ParameterExprArrayAttr arguments,
                                      TypedAttr value) {
  interpretations.mirrorOnly(
      InterpretationKey(callee.getOperation(), arguments), value);
}

ErrorTreeOr<TypedAttr>
Elaborator::writeGlobalCachedInterpretation(FuncOp callee,
                                            ParameterExprArrayAttr arguments,
                                            TypedAttr value, Location loc) {
  TypedAttr recorded = interpretations.record(
      InterpretationKey(callee.getOperation(), arguments), value);
  if (recorded == value)
    return recorded;
  return nonDeterministicResultError(loc, callee.getSymName(), recorded, value,
                                     arguments);
}
