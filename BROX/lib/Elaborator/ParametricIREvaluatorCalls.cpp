//===- ParametricIREvaluatorCalls.cpp - Compile-time calls, interpreted ---===//
//
// A compile-time call of a generator is answered by interpreting the
// generator's body with its parameter values bound, in a nested evaluator
// that lives for the call only; a call of a concrete function interprets its
// body. Results are shared between nodes and threads through the
// elaborator's interpretation cache, so a (callee, arguments) pair runs once
// per elaboration.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricIREvaluator.h"

#include "BROX/Elaborator/CompileTimeCalls.h"

#include "BROX/Elaborator/ParametricElaborator.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/ProgramStack.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Given when beginInterpretation refuses a key, both by interpretCallee and by evaluateApplyLike.
static constexpr llvm::StringLiteral kSelfRecursion =
    "function recursively calls itself in the parameter domain";

/// The name a callee lookup uses; the elaborator's symbols are all flat.
static StringAttr flatName(SymbolRefAttr symbol) {
  if (!isa_and_nonnull<FlatSymbolRefAttr>(symbol))
    llvm::report_fatal_error("parametric callee lookup of a nested symbol");
  return symbol.getRootReference();
}

/// The function instance made under `name`: this thread's mirror first,
/// then the elaborator's node map. Null while it is not made.
static ErrorOr<FuncOp> findInstance(ParametricElaborator &elaborator,
                                    StringAttr name) {
  // The subscript inserts a null entry for a name not seen before. The entry stays null on the
  // failing paths and while the node has no op, so the next call asks the node map again.
  InstantiatedOpInterface &mirror = elaborator.getInstantiatedOpCache()[name];
  if (!mirror) {
    PImplNode *node = elaborator.findImplNode(name);
    if (!node)
      return Error("no function or generator named '" + name.getValue() + "'");
    // A node's op is set once: what this thread saw stays true.
    mirror = node->op;
  }
  if (!mirror)
    return Error("'" + name.getValue() +
                 "' is called at compile time before its instance exists");
  auto func = dyn_cast<FuncOp>(mirror.getOperation());
  if (!func)
    return Error("'" + name.getValue() + "' is no function");
  return func;
}

// Finds the body to interpret, with the generator operation beside it. For a function instance the
// operation is null, which later tells setDeclBindings that there are no parameters to bind.
ErrorOr<std::pair<Region *, Operation *>>
ParametricIREvaluator::lookupParametricFunctionBody(SymbolRefAttr symbol) {
  StringAttr name = flatName(symbol);
  Operation *found = elaborator->getSymbolTable().lookup(name);
  if (auto generator = dyn_cast_or_null<GeneratorOpInterface>(found))
    return std::make_pair(&generator.getBodyRegion(), found);
  ErrorOr<FuncOp> func = findInstance(*elaborator, name);
  if (!func)
    return func.takeError();
  return std::make_pair(&func->getBodyRegion(),
                        static_cast<Operation *>(nullptr));
}

ErrorOr<Region &>
ParametricIREvaluator::lookupFunctionBody(SymbolRefAttr symbol) {
  ErrorOr<std::pair<Region *, Operation *>> found =
      lookupParametricFunctionBody(symbol);
  if (!found)
    return found.takeError();
  return *found->first;
}

ErrorOr<Type>
ParametricIREvaluator::lookupFuncTypeGenerator(SymbolRefAttr symbol) {
  StringAttr name = flatName(symbol);
  Operation *found = elaborator->getSymbolTable().lookup(name);
  if (isa_and_nonnull<GeneratorOpInterface>(found)) {
    // Other operations that implement the generator interface end in an error here, although
    // lookupParametricFunctionBody accepts them.
    auto generator = dyn_cast<GeneratorOp>(found);
    if (!generator)
      return Error("cannot find FuncTypeGeneratorType");
    return Type(generator.getFuncTypeGenerator());
  }
  ErrorOr<FuncOp> func = findInstance(*elaborator, name);
  if (!func)
    return func.takeError();
  return Type(cast<FuncInterface>(func->getOperation()).getFuncTypeGenerator());
}

namespace {
/// Where the chain of nested calls on this thread's current stack began,
/// and how much of that stack it may use; 0 outside a chain.
thread_local uintptr_t chainStart = 0;
// Bytes that may lie between chainStart and the current stack pointer before runNested moves to a
// new stack.
thread_local uintptr_t chainBudget = 0;
// A node task's worker stack keeps room for a few hundred kilobytes of
// nesting; a new stack takes the chain much further.
constexpr uintptr_t kWorkerBudget = 256 << 10;
constexpr unsigned kNewStackSize = 64 << 20;
// Of the 64 MiB, 63 may be used before the next switch. Depth is measured just on entry to
// runNested, so the frames of one more level can go past the mark, and the last mebibyte leaves
// room for them.
constexpr uintptr_t kNewStackBudget = kNewStackSize - (1 << 20);
} // namespace

// Runs the call on the current stack while the chain is within its budget, else on a new one. A
// call 300 KiB below the chain's start on a worker stack exceeds 256 KiB and moves to a 64 MiB
// stack, where the measuring begins anew.
ErrorTreeOr<TypedAttr>
ParametricIREvaluator::runNested(function_ref<ErrorTreeOr<TypedAttr>()> call) {
  uintptr_t here = llvm::getStackPointer();
  if (!chainStart) {
    chainStart = here;
    chainBudget = kWorkerBudget;
    // Ends the chain after its outermost call has returned, so that the next task on this thread
    // measures from its own starting point.
    llvm::scope_exit end([] { chainStart = chainBudget = 0; });
    return call();
  }
  // The distance is taken without a sign, so the direction in which the stack grows does not
  // matter.
  uintptr_t used = chainStart > here ? chainStart - here : here - chainStart;
  if (used < chainBudget)
    return call();
  // Addresses on two stacks cannot be compared, so start and budget are replaced for the new stack
  // and put back afterwards for further calls made from this one.
  uintptr_t savedStart = chainStart, savedBudget = chainBudget;
  // The result is built inside the callback and has to outlive the new stack, hence the optional
  // out here.
  std::optional<ErrorTreeOr<TypedAttr>> result;
  llvm::runOnNewStack(kNewStackSize, [&] {
    chainStart = llvm::getStackPointer();
    chainBudget = kNewStackBudget;
    result.emplace(call());
  });
  chainStart = savedStart;
  chainBudget = savedBudget;
  return std::move(*result);
}

ErrorTreeOr<TypedAttr> ParametricIREvaluator::interpretGenerator(
    Attribute callee, ArrayRef<TypedAttr> params, ArrayRef<Attribute> args,
    Location loc) {
  // Both entry points go through runNested because an interpreted body can call further
  // generators, each level taking more native stack.
  return runNested([&] {
    return interpretCallee(callee, params, args, loc, /*withResultSlot=*/false);
  });
}

ErrorTreeOr<TypedAttr> ParametricIREvaluator::interpretGeneratorWithResultSlot(
    Attribute callee, ArrayRef<TypedAttr> params, ArrayRef<Attribute> args,
    Location loc) {
  return runNested([&] {
    return interpretCallee(callee, params, args, loc, /*withResultSlot=*/true);
  });
}

// Answers one call: finds the body, asks the cache, marks the call as active, binds the
// parameters, interprets the body and records the value. Problems in the interpreted program come
// back as error trees, while untyped callees or arguments abort.
ErrorTreeOr<TypedAttr> ParametricIREvaluator::interpretCallee(
    Attribute callee, ArrayRef<TypedAttr> params, ArrayRef<Attribute> args,
    Location loc, bool withResultSlot) {
  // The run's frames, bindings and memory never reach this evaluator.
  ParametricIREvaluator nested(*this);
  nested.setErrorLoc(loc);

  auto typedCallee = dyn_cast_if_present<TypedAttr>(callee);
  if (!typedCallee)
    llvm::report_fatal_error("the callee of a compile-time call is not a "
                             "typed attribute");
  SymbolConstantAttr constant = extractSymbolConstantAttr(typedCallee);
  if (!constant)
    return ErrorTree(loc, Error("the callee of a compile-time call is not a "
                                "function constant"));
  ErrorOr<std::pair<Region *, Operation *>> found =
      nested.lookupParametricFunctionBody(constant.getSymbol());
  if (!found)
    return ErrorTree(loc, found.takeError());
  auto [body, op] = *found;

  SmallVector<TypedAttr, 6> typedArgs;
  for (Attribute arg : args) {
    auto typed = dyn_cast_if_present<TypedAttr>(arg);
    if (!typed)
      llvm::report_fatal_error("an argument of a compile-time call is not a "
                               "typed attribute");
    typedArgs.push_back(typed);
  }
  // The parameter values are not a separate part of the key; the callee constant carries its own.
  // The same generator with the same arguments but other parameter values thus has a different
  // constant and a different entry.
  ParametricElaborator::InterpretationKey key(
      op, ParameterExprArrayAttr::get(loc->getContext(), typedArgs), constant);
  // Asked before the call is marked active, so a known answer needs no mark.
  if (TypedAttr cached = elaborator->lookupCachedInterpretation(key))
    return cached;

  if (!elaborator->beginInterpretation(key))
    return ErrorTree(loc, Error(kSelfRecursion));
  // Created after the mark was obtained, so a refused call does not remove the mark of the one
  // still running. It also covers each early return below.
  llvm::scope_exit active([&] { elaborator->endInterpretation(key); });
  // The values are needed twice, by position in the parameter-value frame and by name in the
  // evaluator frame, where they replace bindings copied from the caller.
  nested.pushParamValues(params, /*newFrame=*/true, nullptr);
  nested.setDeclBindings(op, params);
  StringRef name = constant.getSymbol().getRootReference().getValue();
  TypedAttr result;
  if (withResultSlot) {
    Operation *owner = body->getParentOp();
    if (body->empty() || body->front().getNumArguments() == 0)
      return ErrorTree(owner->getLoc(),
                       Error("result argument is not a pointer"));
    // The slot is the last block argument. Its type may mention the generator's parameters, so it
    // is rebound after they have been bound and before its element type is read.
    Type slotType =
        nested.getReboundType(body->front().getArguments().back().getType());
    auto pointer = dyn_cast<PointerType>(slotType);
    if (!pointer)
      return ErrorTree(owner->getLoc(),
                       Error("result argument is not a pointer"));
    ErrorTreeOr<TypedAttr> ran = nested.executeRegionWithResultSlot(
        *body, args, pointer.getElementType(), slotType);
    if (!ran)
      return ran;
    result = *ran;
  } else {
    auto ran = nested.executeRegion(*body, args);
    if (!ran)
      return takeError(ran);
    // Just the first result is used. A body that yields nothing, or an attribute without a type,
    // cannot stand in for the call and is an error.
    if (ran->empty() || !isa<TypedAttr>(ran->front()))
      return ErrorTree(loc, Error("'" + name +
                                  "' must return a typed value at compile "
                                  "time"));
    result = cast<TypedAttr>(ran->front());
  }
  // The caller gets what the cache returns, not the local result. The write happens before the
  // scope exit above runs, so the call is still marked active while its value is being recorded.
  return elaborator->writeGlobalCachedInterpretation(key, result, loc);
}

//===----------------------------------------------------------------------===//
// Evaluation entry points of the handlers
//===----------------------------------------------------------------------===//

static constexpr llvm::StringLiteral kFunctionCallFailed =
    "failed to compile-time evaluate function call";

// Runs an evaluation so that an error sent to the handler is not lost. If a handler is already
// installed it keeps receiving the errors; otherwise a temporary one collects them and the
// evaluation fails with the given message on top.
ErrorTreeOr<TypedAttr> ParametricIREvaluator::runReportingErrors(
    StringRef failure, function_ref<ErrorTreeOr<TypedAttr>()> run) {
  std::optional<ErrorTree> received;
  bool installed = !errorHandler;
  // The handler refers to a local variable, so it must be removed before this method returns. Of
  // several reported errors the last one is kept.
  if (installed)
    errorHandler = [&](ErrorTree error) { received.emplace(std::move(error)); };
  ErrorTreeOr<TypedAttr> result = run();
  if (installed)
    errorHandler = nullptr;
  // An error returned by the evaluation goes before one that was merely reported.
  if (!result)
    return ErrorTree(getRequiredErrorLoc(failure), Error(failure),
                     takeError(result));
  // A value does not count as success if an error was reported on the way to it.
  if (received)
    return ErrorTree(getRequiredErrorLoc(failure), Error(failure),
                     std::move(*received));
  return result;
}

// Interprets a concrete function in this evaluator and wraps a failure at the current error
// location. callInCopy calls it on a nested copy, so the run does not touch the frames of the
// waiting one.
ErrorTreeOr<TypedAttr>
ParametricIREvaluator::evaluateFunction(FuncOp func, ArrayRef<TypedAttr> args) {
  SmallVector<Attribute, 6> operands(args.begin(), args.end());
  ErrorTreeOr<TypedAttr> result =
      firstCallResult(executeRegion(func.getBodyRegion(), operands));
  if (!result)
    return ErrorTree(getRequiredErrorLoc(kFunctionCallFailed),
                     Error(kFunctionCallFailed), takeError(result));
  return result;
}

ErrorTreeOr<TypedAttr> ParametricIREvaluator::evaluateFunctionWithResultSlot(
    FuncOp func, ArrayRef<TypedAttr> args) {
  static constexpr llvm::StringLiteral kFailed =
      "failed to compile-time evaluate function with resultslot call";
  Region &body = func.getBodyRegion();
  if (body.empty() || body.front().getNumArguments() == 0)
    llvm::report_fatal_error("result-slot function without arguments");
  // The types of a concrete function are used as they stand; evaluateGeneratorWithResultSlot has
  // to rebind them first.
  Type slotType = body.front().getArguments().back().getType();
  auto slot = dyn_cast<PointerType>(slotType);
  if (!slot)
    return ErrorTree(func.getLoc(), Error("result argument is not a pointer"));
  SmallVector<Attribute, 6> operands(args.begin(), args.end());
  ErrorTreeOr<TypedAttr> value = executeRegionWithResultSlot(
      body, operands, slot.getElementType(), slotType);
  if (!value)
    return ErrorTree(getRequiredErrorLoc(kFailed), Error(kFailed),
                     takeError(value));
  return value;
}

// Expects the generator's parameters to be bound in the innermost frame already, which callInCopy
// does before it calls this.
ErrorTreeOr<TypedAttr>
ParametricIREvaluator::evaluateGenerator(GeneratorOp gen,
                                         ArrayRef<TypedAttr> args) {
  SmallVector<Attribute, 6> operands(args.begin(), args.end());
  return runReportingErrors(kFunctionCallFailed, [&] {
    return firstCallResult(executeRegion(gen.getBodyRegion(), operands));
  });
}

ErrorTreeOr<TypedAttr> ParametricIREvaluator::evaluateGeneratorWithResultSlot(
    GeneratorOp gen, ArrayRef<TypedAttr> args) {
  static constexpr llvm::StringLiteral kFailed =
      "failed to compile-time evaluate generator with resultslot call";
  Region &body = gen.getBodyRegion();
  if (body.empty() || body.front().getNumArguments() == 0)
    llvm::report_fatal_error("result-slot generator without arguments");
  auto slot =
      dyn_cast<PointerType>(body.front().getArguments().back().getType());
  if (!slot)
    return ErrorTree(gen.getLoc(), Error("result argument is not a pointer"));
  // Element and pointer type are rebound separately, both under the bindings of the frame that
  // callInCopy pushed.
  Type element = getReboundType(slot.getElementType());
  Type slotType = getReboundType(Type(slot));
  SmallVector<Attribute, 6> operands(args.begin(), args.end());
  return runReportingErrors(kFailed, [&] {
    return executeRegionWithResultSlot(body, operands, element, slotType);
  });
}

// Evaluates a call in a copy of this evaluator, which is discarded at the end. A non-null
// generator decides the path; otherwise the function is interpreted and the parameter values are
// ignored.
ErrorTreeOr<TypedAttr> ParametricIREvaluator::callInCopy(
    Location loc, GeneratorOp generator, ArrayRef<TypedAttr> params,
    FuncOp function, bool withResultSlot,
    function_ref<SmallVector<TypedAttr, 4>(ParametricIREvaluator &)>
        makeArguments) const {
  ParametricIREvaluator nested(*this);
  nested.setErrorLoc(loc);
  if (generator) {
    // Comes before the evaluator frame because pushEvalFrame reads these values into the key under
    // which rewrites are stored.
    nested.pushParamValues(params, /*newFrame=*/true, nullptr);
    nested.pushEvalFrame(generator, &generator.getBodyRegion(), {}, 0);
    // Binding after the push puts the values into the new frame. Overwriting matters when a
    // generator calls itself with another value: the copy still holds the caller's binding of the
    // same declaration.
    for (auto [decl, param] : llvm::zip(generator.getInputParams(), params))
      nested.overwriteDeclBinding(decl, param);
    // The arguments are made after the parameters are bound, so a callback that uses the nested
    // evaluator sees the callee's bindings.
    SmallVector<TypedAttr, 4> args = makeArguments(nested);
    return withResultSlot
               ? nested.evaluateGeneratorWithResultSlot(generator, args)
               : nested.evaluateGenerator(generator, args);
  }
  nested.pushEvalFrame(function, &function.getBodyRegion(), {}, 0);
  SmallVector<TypedAttr, 4> args = makeArguments(nested);
  return withResultSlot ? nested.evaluateFunctionWithResultSlot(function, args)
                        : nested.evaluateFunction(function, args);
}

// Evaluates an apply expression, whose first operand is the callee and the rest its arguments.
// There are three outcomes: a value; failure, after the error has been reported; or success with a
// null value and the pending flag set, which concretizeOrWait turns into a request to wait.
FailureOr<TypedAttr>
ParametricIREvaluator::evaluateApplyLike(ParamOperatorAttr op,
                                         bool withResultSlot) {
  Location loc = getRequiredErrorLoc("apply");
  ArrayRef<TypedAttr> operands = op.getOperands();
  if (operands.empty())
    llvm::report_fatal_error("an apply without a callee");
  SymbolConstantAttr constant =
      extractSymbolConstantAttr(getReboundAttribute(operands.front()));
  if (!constant) {
    report("'apply' callee is not a function value");
    return failure();
  }
  StringAttr name = flatName(constant.getSymbol());
  // The arguments are rebound together as one list attribute, which then serves both as part of
  // the cache key and as the source of the call's operands. For an apply of f to 3 and 4 the list
  // is 3, 4.
  auto rebound = dyn_cast_or_null<ParameterExprArrayAttr>(
      getReboundAttribute(Attribute(ParameterExprArrayAttr::get(
          op.getContext(), operands.drop_front()))));
  if (!rebound)
    llvm::report_fatal_error("apply arguments rebound to no list");

  auto generator =
      dyn_cast_or_null<GeneratorOp>(elaborator->getSymbolTable().lookup(name));
  FuncOp function;
  if (!generator) {
    // A callee that is no generator in the symbol table is requested from the elaborator for this
    // node. The answer can be an error, a function, or null for one that is not ready.
    ErrorTreeOr<FuncOp> found =
        elaborator->getInterpretableFunction(parentNode, loc, constant);
    if (!found) {
      report(takeError(found));
      return failure();
    }
    if (!*found) {
      pending = true;
      return TypedAttr();
    }
    function = *found;
  }
  Operation *callee =
      generator ? generator.getOperation() : function.getOperation();
  // The key uses the operation that will be interpreted, be it the generator or the function
  // instance.
  ParametricElaborator::InterpretationKey key(callee, rebound, constant);
  if (TypedAttr cached = elaborator->lookupCachedInterpretation(key))
    return cached;

  ErrorTreeOr<TypedAttr> value = runNested([&]() -> ErrorTreeOr<TypedAttr> {
    // Marked inside the nested call, so that the mark and its removal enclose the interpretation
    // itself, on whichever stack it runs.
    if (!elaborator->beginInterpretation(key))
      return ErrorTree(loc, Error(kSelfRecursion));
    llvm::scope_exit active([&] { elaborator->endInterpretation(key); });
    return callInCopy(loc, generator, constant.getParamValues(), function,
                      withResultSlot, [&](ParametricIREvaluator &) {
                        // The arguments were already rebound in the caller's frame, so the nested
                        // evaluator is not consulted and the callee's bindings cannot affect them.
                        return SmallVector<TypedAttr, 4>(rebound.getValue());
                      });
  });
  // A failure reaches the node through the handler: it is never a
  // diagnostic of a worker thread while the node waits.
  if (!value) {
    report(ErrorTree(loc, Error("interpreter failed."), takeError(value)));
    return failure();
  }
  if (!*value)
    llvm::report_fatal_error("a compile-time call succeeded without a value");
  // Recording can fail too, and that error takes the same way to the handler as one from the
  // interpretation.
  ErrorTreeOr<TypedAttr> recorded =
      elaborator->writeGlobalCachedInterpretation(key, *value, loc);
  if (!recorded) {
    report(takeError(recorded));
    return failure();
  }
  // As in interpretCallee, the recorded value is returned rather than the one computed here.
  return *recorded;
}
