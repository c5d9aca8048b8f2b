//===- IREvaluator.cpp - The evaluator of one elaboration frame -----------===//

#include "BROX/Elaborator/IREvaluator.h"

#include "BROX/Elaborator/CompileTimeCalls.h"
#include "BROX/Elaborator/Elaborator.h"
#include "BROX/Elaborator/EscapingReferences.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Evaluates the compile-time expressions of an elaboration node, acting both as the context that
// parameter folding calls back into and as the interpreter that runs compile-time calls. A request
// enters through concretizeParameterExpr, which names the asking node and lets paramEvaluator
// rewrite the expression. During the rewrite, struct types, callees, cached results and defines
// are asked of the elaborator, and the errors are gathered by the shared concretizeWith. When
// something needed is not finished, the pending flag is raised and the request ends with a null
// value instead of an error, so that the same request can be made again later.
IREvaluator::IREvaluator(Elaborator &elaborator, ImplNode *node)
    : IREvaluatorContext(elaborator.getEnv(),
                         elaborator.getTarget().getContext(), nullptr),
      BytecodeInterpreter(elaborator.getTarget(), elaborator),
      paramEvaluator(ArrayRef<ParamDeclAttr>(), ArrayRef<TypedAttr>()),
      elaborator(&elaborator), parentNode(node) {
  // The context base was constructed with a null state because the interpreter is another base of
  // this same object. Operators such as load_from_mem read through this pointer, so it must be set
  // before the first evaluation.
  interpState = static_cast<InterpreterState *>(this);
  paramEvaluator.setContext(this);
  setErrorHandler(makeNodeErrorHandler(node));
}

IREvaluator::IREvaluator(const IREvaluator &other)
    : IREvaluatorContext(other.elaborator->getEnv(),
                         other.BytecodeInterpreter::getContext(), nullptr),
      BytecodeInterpreter(other.BytecodeInterpreter::getTargetInfo(),
                          *other.elaborator),
      paramEvaluator(other.paramEvaluator), elaborator(other.elaborator),
      parentNode(other.parentNode) {
  // Points at the copy's own interpreter memory, so that what the copy maps or resets leaves the
  // other evaluator alone.
  interpState = static_cast<InterpreterState *>(this);
  // concretizeWith asserts that the folder's context is the object it is called on, so the copied
  // folder has to be bound to the copy.
  paramEvaluator.setContext(this);
  // The location travels; the handler never does: the copy's default one
  // reports into its own node.
  setErrorLoc(other.getErrorLoc());
  setErrorHandler(makeNodeErrorHandler(parentNode));
}

IREvaluator::~IREvaluator() = default;

//===----------------------------------------------------------------------===//
// The parameter folder's context
//===----------------------------------------------------------------------===//

std::optional<ResolvedStructHandle>
IREvaluator::resolveStructOp(TypedAttr typeValue, bool flag) {
  // There are three outcomes: nullopt when the value names no struct or an error was reported, an
  // empty handle when the caller has to wait, and a filled handle otherwise. Only the reference to
  // an instance can wait.
  TypedAttr ref = getTypeRefForTypeValueIfResolved(typeValue);
  if (!ref)
    return std::nullopt;
  if (auto instance = dyn_cast<TypeInstanceRefAttr>(ref)) {
    ParamNode *node = elaborator->lookupParamNode(instance.getSymbol());
    auto generator =
        node ? dyn_cast<StructGeneratorOp>(node->generator.getOperation())
             : StructGeneratorOp();
    // A symbol without a node and a node whose generator is no struct end here alike.
    if (!generator) {
      report("unknown struct instance '" +
             instance.getSymbol().getRootReference().getValue() + "'");
      return std::nullopt;
    }
    Location loc = getRequiredErrorLoc("struct resolution");
    ErrorTreeOr<StructInstanceOp> resolved =
        elaborator->getConcreteStructTypeInstance(parentNode, loc, instance,
                                                  flag);
    if (!resolved) {
      report(takeError(resolved));
      return std::nullopt;
    }
    ResolvedStructHandle handle;
    // An instance not finished yet is asked for again, and the asker may
    // now wait for it: what it answers is not for others to reuse.
    if (!*resolved)
      noteEffect();
    // With the flag set, an unfinished instance gives an empty handle and marks the request as
    // pending. Without it the declaration and the parameter values are handed out at once, and
    // instanceOp stays null until the instance exists.
    if (!*resolved && flag) {
      notePending();
      return handle;
    }
    handle.structDecl = cast<StructDeclInterface>(generator.getOperation());
    handle.paramValues = node->paramValues.getValue();
    handle.instanceOp = resolved->getOperation();
    return handle;
  }
  // A generator reference has no instance yet, so its declaration is looked up by symbol and the
  // parameter values come from the reference itself.
  if (auto generatorRef = dyn_cast<TypeGeneratorRefAttr>(ref))
    return resolveStructGeneratorRef(elaborator->getSymbolTable(),
                                     generatorRef);
  return std::nullopt;
}

std::optional<TypedAttr> IREvaluator::getRememberedWitness(Attribute query) {
  return elaborator->getWitnessMemo().lookup(query);
}

void IREvaluator::rememberWitness(Attribute query, TypedAttr witness) {
  elaborator->getWitnessMemo().remember(query, witness);
}

// Never null here, so the base class uses the elaborator's tables and not its own members.
ThreadValueAnswers *IREvaluator::getThreadValueAnswers() {
  return &elaborator->getThreadValueAnswers();
}

void IREvaluator::emitMaterializationError(const llvm::Twine &message) {
  report(message);
}

TargetInfoAttr IREvaluator::getTargetInfo() const {
  return elaborator->getTarget();
}

//===----------------------------------------------------------------------===//
// What the evaluation context asks of the elaborator
//===----------------------------------------------------------------------===//

ParamNodeBase *IREvaluator::lookupParamNodeBase(SymbolRefAttr symbol) {
  return elaborator->lookupParamNode(symbol);
}

Operation *IREvaluator::getGenerator(SymbolRefAttr symbol) {
  return elaborator->getGenerator(symbol);
}

void IREvaluator::addDeferredFunction(OwningOpRef<FuncOp> function) {
  noteEffect();
  elaborator->addDeferredFunction(std::move(function));
}

ErrorOr<CrossDeviceFunction>
IREvaluator::compileAsm(MLIRContext *, GeneratorOp gen, SymbolConstantAttr sym,
                        StringAttr name, TargetInfoAttr target, EmitAs emitAs,
                        ArrayRef<StringRef> options) {
  noteEffect();
  return elaborator->compileCrossDevice(gen, sym, name, target, emitAs,
                                        options);
}

ImplNodeBase *IREvaluator::getParentNode() { return parentNode; }

ErrorOr<Region &> IREvaluator::lookupFunctionBody(SymbolRefAttr symbol) {
  return elaborator->lookupFunctionBody(symbol);
}

//===----------------------------------------------------------------------===//
// Evaluation
//===----------------------------------------------------------------------===//

template <typename T>
ErrorTreeOr<T> IREvaluator::concretizeOrWait(ImplNode *node, Location loc,
                                             T value) {
  // Each request sets the asking node and clears the flag first, since both are left over from the
  // request before. Callees and struct instances are then requested in the name of this node.
  parentNode = node;
  pending = false;
  // Errors raised while folding come back in the result. The handler installed by the constructor
  // is set aside for the duration of this call.
  ErrorTreeOr<T> result = concretizeWith(paramEvaluator, loc, value);
  if (!pending)
    return result;
  // What was folded while a value was missing kept its expression: the
  // retry must fold it again, not find it remembered.
  paramEvaluator.forgetRewrites();
  // An error wins over waiting: a request that is both pending and failed returns its error and is
  // not presented as one to retry.
  if (!result)
    return result;
  // The null value without an error is what tells the caller to ask again.
  return T();
}

ErrorTreeOr<Attribute> IREvaluator::concretizeParameterExpr(ImplNode *node,
                                                            Location loc,
                                                            Attribute expr) {
  return concretizeOrWait(node, loc, expr);
}

ErrorTreeOr<Type>
IREvaluator::concretizeParameterExpr(ImplNode *node, Location loc, Type type) {
  return concretizeOrWait(node, loc, type);
}

ErrorTreeOr<TypedAttr> IREvaluator::evaluateFunction(FuncOp func,
                                                     ArrayRef<TypedAttr> args) {
  // The qualified name selects the free function; an unqualified call would find this member
  // again. A location must be in force, or the program aborts before the call starts.
  return Q::BROX::evaluateFunction(
      *this, func, args, getRequiredErrorLoc("compile-time call failed"));
}

ErrorTreeOr<TypedAttr>
IREvaluator::evaluateFunctionWithResultSlot(FuncOp func,
                                            ArrayRef<TypedAttr> args) {
  return Q::BROX::evaluateFunctionWithResultSlot(
      *this, func, args, getRequiredErrorLoc("compile-time call failed"));
}

// Compiles the callee, looks for a remembered result, makes the arguments concrete and only then
// interprets the call. A failure means that an error was reported. A null value leaves the
// operator in place, either because something is still missing or because the reported error came
// from the run or from recording its result.
FailureOr<TypedAttr> IREvaluator::evaluateApplyLike(ParamOperatorAttr op,
                                                    bool withResultSlot) {
  // The callee becomes a dependency of the node asking.
  noteEffect();
  Location loc = getRequiredErrorLoc("apply");
  ArrayRef<TypedAttr> operands = op.getOperands();
  if (operands.empty())
    llvm::report_fatal_error("an apply without a callee");
  // The first operand is the callee and the rest are its arguments: operands (f, 3, 4) call f with
  // (3, 4).
  SymbolConstantAttr callee = extractSymbolConstantAttr(operands.front());
  if (!callee) {
    report("'apply' callee is not a function value");
    return failure();
  }
  ErrorTreeOr<FuncOp> function =
      elaborator->getConcreteFunction(parentNode, loc, callee);
  if (!function) {
    report(takeError(function));
    return failure();
  }
  if (!*function) {
    notePending();
    return TypedAttr();
  }
  auto arguments =
      ParameterExprArrayAttr::get(op.getContext(), operands.drop_front());
  // Looked up with the arguments as written, before their symbols are made concrete, which spares
  // that work on a hit.
  if (TypedAttr cached =
          elaborator->lookupCachedInterpretation(*function, arguments))
    return cached;

  ErrorTreeOr<Attribute> concrete =
      elaborator->concretizeSymbolsWithin(arguments, parentNode, loc);
  if (!concrete) {
    report(takeError(concrete));
    return failure();
  }
  auto concreteArguments = dyn_cast_or_null<ParameterExprArrayAttr>(*concrete);
  if (!concreteArguments) {
    notePending();
    return TypedAttr();
  }
  // An argument that waits for a callee not compiled yet is still its
  // expression; the call runs on the retry, once the argument is a value.
  if (pending)
    return TypedAttr();
  // Both forms take the same concrete arguments; the flag only selects the calling convention for
  // the result.
  ErrorTreeOr<TypedAttr> value =
      withResultSlot
          ? evaluateFunctionWithResultSlot(*function,
                                           concreteArguments.getValue())
          : evaluateFunction(*function, concreteArguments.getValue());
  if (!value) {
    // The failed run is mirrored as a null value, which the lookup above does not take for an
    // answer.
    elaborator->mirrorInterpretation(*function, arguments, TypedAttr());
    report(takeError(value));
    return TypedAttr();
  }
  // The global entry is keyed by the concrete arguments, while the mirror below uses the arguments
  // as written, the key of the lookup above.
  ErrorTreeOr<TypedAttr> recorded = elaborator->writeGlobalCachedInterpretation(
      *function, concreteArguments, *value, loc);
  if (!recorded) {
    report(takeError(recorded));
    return TypedAttr();
  }
  // The recorded value is mirrored and returned in place of the freshly computed one, so this call
  // and later hits agree.
  elaborator->mirrorInterpretation(*function, arguments, *recorded);
  return *recorded;
}

// Gives the name of the generator behind a type reference, or null when the value is neither kind
// of reference. Sugar is stripped first, as it would hide the reference from the casts.
StringAttr IREvaluator::getGeneratorSymbolName(TypedAttr typeRef) {
  TypedAttr stripped = SugarAttr::strip(typeRef);
  auto rootName = [](SymbolRefAttr symbol) {
    if (!isa<FlatSymbolRefAttr>(symbol))
      llvm::report_fatal_error("a type reference to a nested symbol");
    return symbol.getRootReference();
  };
  if (auto instance = dyn_cast_or_null<TypeInstanceRefAttr>(stripped)) {
    // The symbol of an instance names that instance, so the generator's name is taken from its
    // node. The instance's own symbol serves only when no named generator is found.
    if (ParamNodeBase *node = lookupParamNodeBase(instance.getSymbol()))
      if (Operation *generator = node->generator.getOperation()) {
        if (auto structGenerator = dyn_cast<StructGeneratorOp>(generator))
          return structGenerator.getSymNameAttr();
        if (auto symbol = dyn_cast<SymbolOpInterface>(generator))
          return symbol.getNameAttr();
      }
    return rootName(instance.getSymbol());
  }
  if (auto generator = dyn_cast_or_null<TypeGeneratorRefAttr>(stripped))
    return rootName(generator.getSymbol());
  return {};
}

FailureOr<TypedAttr>
IREvaluator::evaluateGetBaseTypeNameAttr(GetBaseTypeNameAttr attr) {
  // The name stays null when the type value is not resolved or has no generator name, and the
  // placeholder text below is then the answer; no error is reported.
  StringAttr name;
  if (TypedAttr ref = getTypeRefForTypeValueIfResolved(attr.getTypeValue()))
    name = getGeneratorSymbolName(ref);
  StringRef text = "<unknown>";
  if (name) {
    text = name.getValue();
    // Only what follows the last separator is kept: in "a::b::C" it is found at 4, and dropping 6
    // characters leaves "C". A name without a separator is kept whole.
    size_t separator = text.rfind("::");
    if (separator != StringRef::npos)
      text = text.drop_front(separator + 2);
  }
  return TypedAttr(StringAttr::get(text, attr.getType()));
}

FailureOr<TypedAttr> IREvaluator::evaluateStringAddress(ParamOperatorAttr op) {
  // No interpreter memory outlives the call, whatever its outcome.
  llvm::scope_exit reset([&] { resetAfterRun(); });
  return evaluateStringAddressIn(*this, op);
}

std::optional<TypedAttr>
IREvaluator::evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) {
  // Answered with this evaluator as the context; all other attributes go to the answers shared
  // with the base class.
  if (auto conforms = dyn_cast<TypeConformsToTraitAttr>(attr))
    return conforms.evaluateWithContext(*this);
  return evaluateCommonContextSpecific(attr);
}

ErrorTreeOr<TypeInstanceRefAttr>
IREvaluator::resolveTypeGeneratorRef(TypeGeneratorRefAttr ref) {
  // The instance made or found is one the asking node completes after.
  noteEffect();
  Location loc = getRequiredErrorLoc("struct type reference");
  return elaborator->getConcreteStructTypeReference(parentNode, loc, ref);
}

const CompilationOptions &IREvaluator::getCompilationOptions() const {
  return elaborator->getOptions();
}
