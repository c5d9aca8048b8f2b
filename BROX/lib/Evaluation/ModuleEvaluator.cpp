//===- ModuleEvaluator.cpp - Parametric code of a module ------------------===//

#include "BROX/Evaluation/ModuleEvaluator.h"

#include "BROX/Evaluation/CallableLookup.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

ParamDeclRefAttr Q::BROX::findUnboundParam(Attribute value) {
  ParamDeclRefAttr found;
  if (!value)
    return found;
  if ((found = dyn_cast<ParamDeclRefAttr>(value)))
    return found;
  value.walk([&](ParamDeclRefAttr ref) {
    if (!found)
      found = ref;
  });
  return found;
}

ModuleEvaluator::ModuleEvaluator(ModuleOp module,
                                 SymbolTableCollection &symbolTables,
                                 TargetInfoAttr target, uint32_t maxDepth,
                                 uint32_t outerDepth)
    : ParametricIRInterpreter(maxDepth, module->getContext(), target,
                              outerDepth),
      module(module), symbolTables(symbolTables),
      context(module, symbolTables) {
  // The outermost scope binds nothing.
  pushScope(nullptr, {});
}

ModuleEvaluator::~ModuleEvaluator() = default;

void ModuleEvaluator::openCallScopes(Operation *callable,
                                     ArrayRef<TypedAttr> params) {
  pushParamValues(params, /*newFrame=*/true, nullptr);
  pushEvalFrame(callable, callable ? &callable->getRegion(0) : nullptr, params,
                /*kind=*/0);
}

ErrorOr<Region &> ModuleEvaluator::lookupFunctionBody(SymbolRefAttr symbol) {
  ErrorOr<std::pair<Region *, Operation *>> found =
      lookupParametricFunctionBody(symbol);
  if (!found)
    return found.takeError();
  return *found->first;
}

ErrorOr<std::pair<Region *, Operation *>>
ModuleEvaluator::lookupParametricFunctionBody(SymbolRefAttr symbol) {
  // Recursions and loops call the same callee over and over.
  if (symbol && symbol == lastCallee.first)
    return lastCallee.second;
  if (auto known = callees.find(symbol); known != callees.end()) {
    lastCallee = *known;
    return known->second;
  }
  ErrorOr<std::pair<Region *, Operation *>> found =
      findCallable(module, symbolTables, symbol);
  if (found)
    callees.try_emplace(symbol, *found);
  return found;
}

ErrorOr<Type> ModuleEvaluator::lookupFuncTypeGenerator(SymbolRefAttr symbol) {
  Operation *found = symbolTables.lookupSymbolIn(module, symbol);
  if (auto callable = dyn_cast_or_null<FuncInterface>(found))
    return Type(callable.getFuncTypeGenerator());
  return Error("no function or generator named '" +
               symbol.getRootReference().getValue() +
               "'; the callee must be defined in the module");
}

Type ModuleEvaluator::getReboundType(Type type) {
  return isCurrOpParam ? getReboundTypeAlways(type) : type;
}

bool ModuleEvaluator::isInert(
    const void *key, llvm::function_ref<void(bool &, uint64_t &)> collect) {
  const ParameterCollector::ParameterlessInfo *info = inertItems.lookup(key);
  if (!info) {
    // The collection records every parameterless item it walks, this one
    // among them when it is parameterless.
    bool contextual = false;
    uint64_t reach = 0;
    collectedUses.clear();
    collect(contextual, reach);
    info = inertItems.lookup(key);
  }
  return info && !info->contextual && info->reach == 0;
}

bool ModuleEvaluator::isInert(Attribute attr) {
  // Scalars and strings hold nothing to rebind; they are most of the values
  // of a run and are not worth a cache entry each.
  if (isa<IntegerAttr, FloatAttr, StringAttr, UnitAttr>(attr))
    return true;
  // A call asks about its callee on every execution; what an item is does
  // not change.
  if (attr == lastInertAttr)
    return true;
  bool inert = isInert(
      attr.getAsOpaquePointer(), [&](bool &contextual, uint64_t &reach) {
        collector.collectUsesFromAttr(attr, collectedUses, contextual, reach);
      });
  if (inert)
    lastInertAttr = attr;
  return inert;
}

bool ModuleEvaluator::isInert(Type type) {
  return isInert(
      type.getAsOpaquePointer(), [&](bool &contextual, uint64_t &reach) {
        collector.collectUsesFromType(type, collectedUses, contextual, reach);
      });
}

Type ModuleEvaluator::getReboundTypeAlways(Type type) {
  if (!type || isInert(type))
    return type;
  Type rebound = currentEvaluator()->replace(type);
  return rebound ? rebound : type;
}

Attribute ModuleEvaluator::getReboundAttribute(Attribute attr) {
  if (!isCurrOpParam || !attr || isInert(attr))
    return attr;
  Attribute rebound = currentEvaluator()->replace(attr);
  return rebound ? rebound : attr;
}

TypedAttr ModuleEvaluator::getReboundAttribute(TypedAttr attr) {
  if (!isCurrOpParam || !attr || isInert(attr))
    return attr;
  TypedAttr rebound = currentEvaluator()->replace(attr);
  return rebound ? rebound : attr;
}

TypedAttr ModuleEvaluator::getFailableReboundAttribute(TypedAttr attr) {
  if (!isCurrOpParam || !attr || isInert(attr))
    return attr;
  return currentEvaluator()->replace(attr);
}

void ModuleEvaluator::setDeclBinding(Attribute decl, TypedAttr value,
                                     bool overwrite) {
  if (auto paramDecl = dyn_cast<ParamDeclAttr>(decl))
    currentEvaluator()->setDeclBinding(paramDecl, value, overwrite);
}

bool ModuleEvaluator::overwriteDeclBinding(Attribute decl, TypedAttr value) {
  auto paramDecl = dyn_cast<ParamDeclAttr>(decl);
  return paramDecl &&
         currentEvaluator()->overwriteDeclBinding(paramDecl, value);
}

void ModuleEvaluator::setDeclBindings(
    const llvm::DenseMap<StringAttr, TypedAttr> &bindings) {
  for (auto [name, value] : bindings)
    currentEvaluator()->setDeclBinding(name, value, /*overwrite=*/true);
}

void ModuleEvaluator::setDeclBindings(Operation *op,
                                      ArrayRef<TypedAttr> values) {
  // Calls of plain functions bind nothing.
  if (values.empty())
    return;
  auto generator = dyn_cast_or_null<GeneratorOp>(op);
  if (!generator)
    return;
  for (auto [decl, value] : llvm::zip(generator.getInputParams(), values))
    currentEvaluator()->overwriteDeclBinding(decl, value);
}

ErrorTreeOr<TypedAttr>
ModuleEvaluator::interpretGenerator(Attribute callee,
                                    ArrayRef<TypedAttr> params,
                                    ArrayRef<Attribute> args, Location loc) {
  return runGenerator(callee, params, args, loc, /*withResultSlot=*/false);
}

ErrorTreeOr<TypedAttr> ModuleEvaluator::interpretGeneratorWithResultSlot(
    Attribute callee, ArrayRef<TypedAttr> params, ArrayRef<Attribute> args,
    Location loc) {
  return runGenerator(callee, params, args, loc, /*withResultSlot=*/true);
}

void ModuleEvaluator::pushEvalFrame(Operation *op, Region *,
                                    ArrayRef<TypedAttr> values, int) {
  pushScope(op, values);
}

void ModuleEvaluator::popEvalFrame() {
  // The outermost scope stays for the evaluator's life.
  if (numScopes > 1)
    --numScopes;
}

void ModuleEvaluator::popEvalFrame(unsigned long count) {
  if (count >= 1 && count <= numScopes)
    numScopes = count - 1;
  if (numScopes == 0)
    pushScope(nullptr, {});
}

void ModuleEvaluator::pushParamValues(ArrayRef<TypedAttr> values, bool newFrame,
                                      Operation *scope) {
  if (newFrame || paramValues.empty())
    paramValues.emplace_back();
  else
    // A set pushed into the innermost frame (a branch's, a loop body's on
    // each iteration) is popped again without the frame; remember where it
    // began, or the frame grows by one set per iteration.
    pushedSets.push_back(
        {paramValues.size() - 1, paramValues.back().size(), scope});
  if (!values.empty())
    paramValues.back().append(values.begin(), values.end());
}

void ModuleEvaluator::appendParamValues(ArrayRef<TypedAttr> values, int,
                                        Operation *) {
  if (paramValues.empty())
    paramValues.emplace_back();
  paramValues.back().append(values.begin(), values.end());
}

void ModuleEvaluator::popParamValues(bool popFrame, Operation *,
                                     Operation *until) {
  if (popFrame) {
    if (!paramValues.empty())
      paramValues.pop_back();
    // Sets pushed into the frame just popped went with it.
    while (!pushedSets.empty() && pushedSets.back().frame >= paramValues.size())
      pushedSets.pop_back();
    return;
  }
  // Without `until`, the innermost set; with it, every set down to the one
  // `until` pushed (a loop left from inside branches closes theirs too).
  while (!pushedSets.empty()) {
    PushedSet set = pushedSets.pop_back_val();
    if (set.frame < paramValues.size() &&
        set.start <= paramValues[set.frame].size())
      paramValues[set.frame].truncate(set.start);
    if (!until || set.scope == until)
      return;
  }
}

size_t ModuleEvaluator::getNumParamValues() const {
  size_t count = 0;
  for (const auto &frame : paramValues)
    count += frame.size();
  return count;
}

void ModuleEvaluator::dumpParams() {
  for (auto [index, frame] : llvm::enumerate(paramValues)) {
    llvm::errs() << "parameter frame " << index << ":";
    for (TypedAttr value : frame)
      llvm::errs() << " " << value;
    llvm::errs() << "\n";
  }
}

/// A callee whose entry block takes no argument beyond those given returns
/// its value directly: an iteration generator that cannot write memory
/// returns the next value instead of storing it.
static ErrorTreeOr<TypedAttr> runPlain(ModuleEvaluator &nested, Region &body,
                                       StringRef name, ArrayRef<Attribute> args,
                                       Location loc) {
  auto ran = nested.executeRegion(body, args);
  if (!ran)
    return ran.takeError();
  if (ran->size() != 1 || !isa<TypedAttr>(ran->front()))
    return ErrorTree(
        loc, Error("'" + name + "' must return exactly one typed value"));
  return cast<TypedAttr>(ran->front());
}

/// The slot is the entry block's last argument, typed as the callee's
/// parameters bind it.
static ErrorTreeOr<TypedAttr> runWithSlot(ModuleEvaluator &nested, Region &body,
                                          Operation *op,
                                          ArrayRef<Attribute> args) {
  Type slotPointerType =
      nested.getReboundType(body.front().getArguments().back().getType());
  auto pointer = dyn_cast<PointerType>(slotPointerType);
  if (!pointer)
    return ErrorTree(op ? op->getLoc() : body.getLoc(),
                     Error("result argument is not a pointer"));
  return nested.executeRegionWithResultSlot(
      body, args, nested.getReboundType(pointer.getElementType()),
      slotPointerType);
}

/// Runs the callee in an evaluator of its own, nested below this one's
/// frames: the callee sees only its own parameters, and this run's scopes
/// and memory stay as they are.
ErrorTreeOr<TypedAttr> ModuleEvaluator::runGenerator(Attribute callee,
                                                     ArrayRef<TypedAttr> params,
                                                     ArrayRef<Attribute> args,
                                                     Location loc,
                                                     bool withResultSlot) {
  auto symbol = dyn_cast_if_present<SymbolConstantAttr>(callee);
  if (!symbol)
    return ErrorTree(loc, Error("the callee of a compile-time generator "
                                "call is not a symbol constant"));
  ErrorOr<std::pair<Region *, Operation *>> found =
      findCallable(module, symbolTables, symbol.getSymbol());
  if (!found)
    return ErrorTree(loc, found.takeError());
  auto [body, op] = *found;
  StringRef name = symbol.getSymbol().getRootReference().getValue();
  size_t numParams =
      op ? cast<GeneratorOp>(op).getInputParams().size() : size_t(0);
  if (params.size() != numParams)
    return ErrorTree(loc,
                     Error("'" + name + "' takes " + std::to_string(numParams) +
                           " parameters but the call gives " +
                           std::to_string(params.size())));

  ModuleEvaluator nested(module, symbolTables, getTargetInfo(), maxDepth,
                         outerDepth + frames.size());
  nested.pushParamValues(params, /*newFrame=*/true, nullptr);
  nested.pushEvalFrame(op, body, params, /*kind=*/0);
  ErrorTreeOr<TypedAttr> value =
      withResultSlot && body->front().getNumArguments() != args.size()
          ? runWithSlot(nested, *body, op, args)
          : runPlain(nested, *body, name, args, loc);
  if (!value)
    return value;
  if (ParamDeclRefAttr unbound = findUnboundParam(*value))
    return ErrorTree(loc, Error("the result of '" + name +
                                "' still names the unbound parameter '" +
                                unbound.getName().getValue() +
                                "'; declare or bind it before the call "
                                "returns"));
  return value;
}

/// A called function or generator sees only its own parameters, bound to
/// `values`; any other scope (a branch, a loop body) sees the bindings around
/// it, and what it binds goes with it.
void ModuleEvaluator::pushScope(Operation *op, ArrayRef<TypedAttr> values) {
  // Every call opens a scope and its return closes it: the evaluator of a
  // closed scope is filled anew rather than allocated again.
  if (numScopes == scopes.size())
    scopes.push_back(
        std::make_unique<ParameterEvaluator>(ArrayRef<TypedAttr>{}));
  ParameterEvaluator &evaluator = *scopes[numScopes];
  auto generator = dyn_cast_or_null<GeneratorOp>(op);
  if (!op || numScopes == 0 || generator || isa<FuncOp>(op)) {
    ArrayRef<ParamDeclAttr> decls;
    if (generator)
      decls = generator.getInputParams();
    evaluator.reset(decls, values);
  } else {
    evaluator = *scopes[numScopes - 1];
  }
  evaluator.setContext(&context);
  ++numScopes;
}
