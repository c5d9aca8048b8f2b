//===- UncheckedCallEmission.cpp - Calls of a chosen callee ---------------===//
//
// The call of a callee that overload resolution has chosen: the callee's
// normal form, the error-type adaptation, the choice between a run-time
// call and a compile-time application, the call operation and the shaping
// of its result.
//
//===----------------------------------------------------------------------===//

#include "Overloads/UncheckedCallEmission.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/AsyncCalls.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

CValue IREmitter::emitCallUnchecked(RValue callee, CallOperands &&operands) {
  CallEmitter call(std::move(callee), operands.getExpr(), *this,
                   operands.getDest());
  return call.emit(std::move(operands));
}

//===----------------------------------------------------------------------===//
// The callee
//===----------------------------------------------------------------------===//

CallEmitter::CallEmitter(RValue calleeValue, const ExprNode *callExpr,
                         IREmitter &emitter, ExprDest &dest)
    : emitter(emitter), callee(std::move(calleeValue)), callExpr(callExpr),
      loc(emitter.getSharedState().translateLocation(callExpr->getLoc())),
      dest(dest) {
  if (!callee)
    return;
  mlir::Type type = SugarAttr::strip(callee.getRValueType().getMlirType());
  if (auto generator = llvm::dyn_cast<FnTypeGeneratorType>(type)) {
    calleeSig = generator;
  } else {
    // A function literal without inputs names one function: call it
    // directly.
    auto literal = llvm::cast<FnLiteralTypeGeneratorType>(type);
    assert(literal.getInputParamTypes().empty() &&
           "a function literal callee has no inputs left");
    SymbolConstantAttr symbol =
        emitter.getSharedState().getLiteralSymbolConstant(literal);
    callee = PValue(symbol);
    calleeSig = llvm::cast<FnTypeGeneratorType>(symbol.getType());
  }
  if (callee.getRValueType().getMlirType() != calleeSig) {
    callee = emitter.emitRValue({callee, callExpr}, EC_Callee, calleeSig);
    assert((!callee || callee.getRValueType().getMlirType() == calleeSig) &&
           "a sugared callee takes its signature's spelling");
  }
}

CallEmitter::~CallEmitter() {
  if (dest.isSpecified())
    dest.resetForError(emitter);
  while (!writeBacks.empty()) {
    ExprDest &pending = writeBacks.back().first;
    if (pending.isSpecified())
      pending.resetForError(emitter);
    writeBacks.pop_back();
  }
}

bool CallEmitter::hasEffect(FnEffects effect) const {
  return bitEnumContainsAny(getCalleeType().getFnEffects(), effect);
}

SymbolConstantAttr Q::BROX::LIT::getCalleeSymbol(mlir::TypedAttr callee) {
  return llvm::dyn_cast_if_present<SymbolConstantAttr>(
      SugarAttr::strip(ParamOperatorAttr::stripRebind(callee)));
}

FnOp Q::BROX::LIT::getEnclosingFn(mlir::Block *block) {
  mlir::Operation *parent = block ? block->getParentOp() : nullptr;
  if (!parent)
    return {};
  if (auto fn = llvm::dyn_cast<FnOp>(parent))
    return fn;
  return parent->getParentOfType<FnOp>();
}

/// The `lit.fn` a function symbol names, or null.
static FnOp getCalleeFn(SharedState &state, mlir::TypedAttr callee) {
  SymbolConstantAttr symbol = getCalleeSymbol(callee);
  if (!symbol)
    return {};
  ASTDecl *decl = state.getDeclResolver().getDeclForFuncSymbol(
      llvm::cast<mlir::SymbolRefAttr>(symbol.getSymbol()));
  return decl ? decl->getOpAs<FnOp>() : FnOp();
}

/// `fnType`'s argument and result types with `origins` for its implicit
/// origins. Each call of a callee asks this again, mostly with the origins
/// of the calls before it; the answer is kept under the uniqued values.
static mlir::FunctionType substituteImplicitOrigins(
    SharedState &state, FuncType fnType,
    llvm::ArrayRef<mlir::TypedAttr> origins,
    llvm::function_ref<mlir::InFlightDiagnostic()> error) {
  llvm::SmallVector<uintptr_t, 6> key{
      reinterpret_cast<uintptr_t>(fnType.getAsOpaquePointer())};
  for (mlir::TypedAttr origin : origins)
    key.push_back(reinterpret_cast<uintptr_t>(origin.getAsOpaquePointer()));
  if (mlir::Type kept = state.lookupOriginsSubstitution(key))
    return llvm::cast<mlir::FunctionType>(kept);
  mlir::FunctionType substituted =
      fnType.substituteImplicitOriginsIntoValues(origins, error);
  if (substituted)
    state.rememberOriginsSubstitution(key, substituted);
  return substituted;
}

//===----------------------------------------------------------------------===//
// The call
//===----------------------------------------------------------------------===//

CValue CallEmitter::emit(CallOperands &&operands) {
  if (!callee)
    return {};
  if (std::optional<CValue> adapted = tryEmitWithErrorAdaptation(operands))
    return *adapted;

  for (const OperandValue &operand : operands.getOperands())
    if (ASTType type = operand.value.ir.getRValueTypeIfResolvable();
        type && SugarAttr::hasTopLevelSugar(type))
      sugaredOperandTypes.push_back(type);

  ArgValues args;
  if (mlir::failed(emitArgValues(operands, args)))
    return {};

  if (!emitter.hasBuilder() || isFoldableBuiltinCall(args.values)) {
    ExprContext context = operands.getDest().getContext();
    if (context == EC_InvalidContext)
      context = emitter.getParamContext();
    mlir::TypedAttr result = emitCallInParamContext(args.values, context);
    return emitter.emitCResult(result ? CValue(PValue(result)) : CValue(),
                               callExpr, dest);
  }
  return emitDynamicCall(operands, args);
}

std::optional<CValue>
CallEmitter::tryEmitWithErrorAdaptation(CallOperands &operands) {
  if (!hasEffect(FnEffects::throws) || !emitter.hasBuilder())
    return std::nullopt;
  MLValue slot = emitter.findNearestErrorSlot();
  if (!slot)
    return std::nullopt;
  ASTType slotError =
      llvm::cast<RefType>(slot.get().getType()).getElementType();
  ASTType thrown = getCalleeType().getUserThrownType();
  if (!thrown || thrown.isEqualCanon(slotError) ||
      llvm::isa<UnresolvedType>(SugarAttr::strip(slotError.getMlirType())) ||
      llvm::isa<NeverType>(SugarAttr::strip(thrown.getMlirType())))
    return std::nullopt;
  bool mentionsImplicitOrigin = false;
  thrown.getMlirType().walk([&](mlir::Attribute attr) {
    if (llvm::isa<ImplicitOriginRefAttr>(attr))
      mentionsImplicitOrigin = true;
  });
  if (mentionsImplicitOrigin)
    return std::nullopt;
  PValue placeholder(UnboundAttr::get(thrown.getMlirType()));
  if (!IREmitter::canImplicitlyConvertToType({placeholder, callExpr}, slotError,
                                             emitter.getDecl(), {}))
    return std::nullopt;

  // The error the callee raises is caught, converted into the outer slot
  // and raised again.
  IREmitter &body = emitter;
  const ExprNode *expr = callExpr;
  mlir::Location at = loc;
  auto onError = [&body, expr, at, slot](VarDeclOp caught) {
    ExprDest outer(LValue(slot), EC_RaisedValue);
    body.emitResult(MRValue(caught.getResult()), expr, outer);
    if (outer.isSpecified())
      outer.resetForError(body);
    RaiseOp::create(body.getBuilder(), at);
    TryYieldOp::create(body.getBuilder(), at);
    body.checkInferredErrorType(caught.getType().getElementType(),
                                expr->getLoc());
  };
  return emitter.emitIndirectCallInTryBlock(CValue(callee), std::move(operands),
                                            onError);
}

bool CallEmitter::isFoldableBuiltinCall(
    llvm::ArrayRef<ASTExprAnd<AnyValue>> args) const {
  // The cheap tests first: most calls pass a run-time value or name a
  // function that is no builtin.
  FuncType fnType = getCalleeType();
  PValue constant = callee.getIfPValue();
  if (!constant)
    return false;
  size_t count = args.size();
  if (fnType.hasMemoryOnlyResult() && count == fnType.getArguments().size())
    --count;
  for (const ASTExprAnd<AnyValue> &arg : args.take_front(count))
    if (!arg.ir.getIfPValue())
      return false;
  FnOp fn = getCalleeFn(emitter.getSharedState(), constant.get());
  if (!fn || fn.getInlineLevel() != InlineLevel::AlwaysInlineBuiltin)
    return false;
  ASTType resultType = fnType.getUserResultType();
  return resultType &&
         !resultType.containsUnmaterializableOrigins(emitter.getSharedState());
}

/// `value` retyped to `type`; a memory value keeps its reference and takes
/// `type` as its element.
static CValue rebindResult(IREmitter &emitter, CValue value, mlir::Type type,
                           const ExprNode *expr) {
  if (value.isMValue())
    type = value.getMValueType().getWithElement(type);
  return emitter.rebindValue({value, expr}, type);
}

// A call's result whose type the scope's assumptions refine is rebound to
// the refined type, a compile-time result too, which the rebind of names
// leaves alone.
static CValue rebindRefinedResult(ASTExprAnd<CValue> value,
                                  IREmitter &emitter) {
  ASTType type = value.ir.getRValueType();
  mlir::Type refined =
      maybeRefineTypeWithAssumptions(type.getMlirType(), emitter.getDecl());
  if (!refined || refined == type.getMlirType())
    return value.ir;
  return rebindResult(emitter, value.ir, refined, value.expr);
}

CValue CallEmitter::shapeResult(CValue value) {
  if (!value)
    return value;
  ASTType type = value.getRValueType();
  if (!SugarAttr::hasTopLevelSugar(type))
    for (mlir::Type sugared : sugaredOperandTypes)
      if (isEqualCanon(sugared, type.getMlirType())) {
        value = rebindResult(emitter, value, sugared, callExpr);
        break;
      }
  type = value.getRValueType();
  mlir::Type named = externClosureCapturesInType(type, emitter.getDecl());
  if (named != type.getMlirType())
    value = rebindResult(emitter, value, named, callExpr);
  return rebindRefinedResult({value, callExpr}, emitter);
}

/// The origin of the argument that a result declared under `origin` refers
/// into: an argument's implicit origin, or the origin of an argument passed
/// as `ref` that the signature names; null for any other origin. An origin
/// parameter of the function being emitted that is not known to be mutable
/// is left as it is: its types may be built from the result and must keep
/// it, and nothing here can change the argument it stands for.
static mlir::TypedAttr
getArgumentOrigin(mlir::TypedAttr origin,
                  llvm::ArrayRef<mlir::TypedAttr> implicitOrigins,
                  llvm::ArrayRef<mlir::Type> argTypes, const ASTDecl &decl) {
  if (auto implicit = llvm::dyn_cast_if_present<ImplicitOriginRefAttr>(origin))
    return implicit.getDepth() == 0 &&
                   implicit.getIndex() < implicitOrigins.size()
               ? implicitOrigins[implicit.getIndex()]
               : mlir::TypedAttr();
  // An argument may itself be a field of a value (`o.box`).
  mlir::TypedAttr root = origin;
  while (auto field = llvm::dyn_cast_if_present<OriginFieldAttr>(root))
    root = SugarAttr::strip(field.getBase());
  auto named = llvm::dyn_cast_if_present<ParamDeclRefAttr>(root);
  if (!named || (!OriginType::isMutableKnown(named, true) &&
                 decl.lookupParamReference(named).index >= 0))
    return {};
  for (mlir::Type type : argTypes)
    if (auto ref = llvm::dyn_cast<RefType>(type))
      if (SugarAttr::strip(ref.getOrigin()) == origin)
        return origin;
  return {};
}

/// The origin, inside an argument, that a result declared as `declared`
/// refers into: the argument's origin, or for a result declared under one of
/// its fields (`ref [self.items]`, the argument itself maybe a field of
/// another value) that field of the argument's origin; null for any other
/// result.
static mlir::TypedAttr getArgumentOriginOfResult(
    mlir::TypedAttr declared, llvm::ArrayRef<mlir::TypedAttr> implicitOrigins,
    llvm::ArrayRef<mlir::Type> argTypes, const ASTDecl &decl) {
  mlir::TypedAttr origin = SugarAttr::strip(declared);
  llvm::SmallVector<mlir::StringAttr, 2> fields;
  while (true) {
    if (mlir::TypedAttr argument =
            getArgumentOrigin(origin, implicitOrigins, argTypes, decl)) {
      for (mlir::StringAttr field : llvm::reverse(fields))
        argument = OriginFieldAttr::get(argument, field);
      return argument;
    }
    auto field = llvm::dyn_cast_if_present<OriginFieldAttr>(origin);
    if (!field)
      return {};
    fields.push_back(field.getField());
    origin = SugarAttr::strip(field.getBase());
  }
}

/// The interior-widened form of `member`, one origin a call's result refers
/// into, when it is one of the argument origins `arguments`; null otherwise.
/// An argument borrowed read-only is widened under its read-only view.
static mlir::TypedAttr
widenArgumentOrigin(mlir::TypedAttr member,
                    llvm::ArrayRef<mlir::TypedAttr> arguments) {
  mlir::TypedAttr base = SugarAttr::strip(member);
  auto readOnly = llvm::dyn_cast_if_present<OriginMutCastAttr>(base);
  if (readOnly)
    base = SugarAttr::strip(OriginMutCastAttr::strip(base));
  bool named = llvm::any_of(arguments, [&](mlir::TypedAttr argument) {
    mlir::TypedAttr stripped = SugarAttr::strip(argument);
    if (readOnly)
      stripped = SugarAttr::strip(OriginMutCastAttr::strip(stripped));
    return base == stripped;
  });
  if (!base || !named ||
      llvm::isa<AnyOriginAttr, OriginUnionAttr, OriginMutCastAttr>(base) ||
      !llvm::isa<OriginType>(base.getType()) || reachesOriginSubtree(base))
    return {};
  mlir::TypedAttr widened =
      OriginUnionAttr::get({base, InteriorOriginAttr::get(base, "*")},
                           llvm::cast<OriginType>(base.getType()));
  if (readOnly)
    widened = OriginMutCastAttr::get(widened, false);
  return widened;
}

/// A reference whose origin is a whole argument, or a field of one, may
/// point anywhere inside it, such as into a list's elements or a field, so
/// it is made an interior of it: a change of the argument (or of that field)
/// that moves its insides then ends the reference, as it ends one taken by
/// element access. A result declared into several arguments (`ref [a, b]`)
/// is widened into each of them.
static mlir::Value widenIntoArgumentInterior(
    mlir::OpBuilder &builder, mlir::Value result, mlir::Type declared,
    llvm::ArrayRef<mlir::TypedAttr> implicitOrigins,
    llvm::ArrayRef<mlir::Type> argTypes, const ASTDecl &decl) {
  auto declaredRef = llvm::dyn_cast_if_present<RefType>(declared);
  auto resultRef = llvm::dyn_cast<RefType>(result.getType());
  if (!declaredRef || !resultRef)
    return result;
  mlir::TypedAttr declaredOrigin = SugarAttr::strip(declaredRef.getOrigin());
  llvm::SmallVector<mlir::TypedAttr, 2> arguments;
  auto addArgumentOf = [&](mlir::TypedAttr origin) {
    if (mlir::TypedAttr argument =
            getArgumentOriginOfResult(origin, implicitOrigins, argTypes, decl))
      arguments.push_back(argument);
  };
  if (auto named = llvm::dyn_cast_if_present<OriginUnionAttr>(declaredOrigin))
    for (mlir::TypedAttr member : named.getOperands())
      addArgumentOf(member);
  else
    addArgumentOf(declaredOrigin);
  if (arguments.empty())
    return result;

  mlir::TypedAttr origin = resultRef.getOrigin();
  mlir::TypedAttr widened;
  auto resultUnion =
      llvm::dyn_cast_if_present<OriginUnionAttr>(SugarAttr::strip(origin));
  if (!resultUnion) {
    widened = widenArgumentOrigin(origin, arguments);
  } else if (auto type = llvm::dyn_cast<OriginType>(resultUnion.getType())) {
    llvm::SmallVector<mlir::TypedAttr, 4> members;
    bool changed = false;
    for (mlir::TypedAttr member : resultUnion.getOperands()) {
      mlir::TypedAttr wide = widenArgumentOrigin(member, arguments);
      // A member keeps its place in the union only with the union's type.
      if (wide && wide.getType() != member.getType())
        wide = {};
      changed |= bool(wide);
      members.push_back(wide ? wide : member);
    }
    if (changed)
      widened = OriginUnionAttr::get(members, type);
  }
  if (!widened)
    return result;
  return RefUpcastOp::create(builder, result.getLoc(),
                             resultRef.getWithOrigin(widened), result);
}

/// Whether `var` is the slot through which a call hands its result back.
static bool isResultSlotOfCall(VarDeclOp var) {
  for (mlir::OpOperand &use : var->getUses()) {
    auto call = llvm::dyn_cast<LIT::CallOp>(use.getOwner());
    auto generator = call ? llvm::dyn_cast<FnTypeGeneratorType>(
                                SugarAttr::strip(call.getCallee().getType()))
                          : FnTypeGeneratorType();
    if (!generator)
      continue;
    llvm::ArrayRef<ArgConvention> conventions =
        generator.getBody().getArgConventions();
    unsigned index = use.getOperandNumber();
    if (index < conventions.size() &&
        conventions[index] == ArgConvention::byref_result)
      return true;
  }
  return false;
}

/// Whether the reference `ref` is one that a call handed back: directly,
/// through the result slot of a call that may raise, or through the `ref`
/// variable bound to it.
static bool isHandedBackByCall(mlir::Value ref) {
  // Each step goes back one binding, of which there are few.
  for (unsigned depth = 0; depth != 8; ++depth) {
    ref = RefImmutOp::stripRebinds(ref);
    mlir::Operation *def = ref.getDefiningOp();
    if (llvm::isa_and_present<LIT::CallOp, LIT::CallIndirectOp>(def))
      return true;
    if (!llvm::isa_and_present<RefLoadOp, LoadConsumeOp>(def))
      return false;
    auto var = def->getOperand(0).getDefiningOp<VarDeclOp>();
    if (var && var.getKind() == VarDeclKind::synth)
      return isResultSlotOfCall(var);
    if (!var || var.getKind() != VarDeclKind::ref)
      return false;
    RefStoreOp bound;
    for (mlir::Operation *user : var->getUsers()) {
      auto store = llvm::dyn_cast<RefStoreOp>(user);
      if (!store || store.getDest() != var.getResult())
        continue;
      if (bound)
        return false;
      bound = store;
    }
    if (!bound)
      return false;
    ref = bound.getValue();
  }
  return false;
}

mlir::Value CallEmitter::emitCopyOfAliasedArgument(
    const ASTExprAnd<AnyValue> &arg, ArgConvention convention,
    mlir::Type argType, llvm::ArrayRef<mlir::Value> callArgsSoFar,
    mlir::Value passed, bool implicitOnly) {
  SharedState &state = emitter.getSharedState();
  auto ref =
      llvm::dyn_cast<RefType>(RefImmutOp::stripRebinds(passed).getType());
  ASTType type(ref ? ref.getElementType() : passed.getType());
  // What cannot be copied, here, keeps its aliasing report.
  llvm::SMLoc at = arg.expr->getLoc();
  if (implicitOnly ? !type.isImplicitlyCopyable(at, state, &emitter.getDecl())
                   : !type.isExplicitlyCopyable(at, state, &emitter.getDecl()))
    return passed;
  CallOperands copy(CallSyntax::kImplicitCopy, arg.expr,
                    ExprDest(EC_CallArgument));
  copy.add(mlir::StringAttr::get(state.getContext(), "copy"),
           {AnyValue(CValue::getMValueForRef(RefImmutOp::stripRebinds(passed))),
            arg.expr},
           ArgUnpackStyle::kKeyword);
  CValue owned = emitter.emitConstructorCall(type, std::move(copy));
  if (!owned)
    return {};
  return emitPreemittedArgumentAsDynamicValue({AnyValue(owned), arg.expr},
                                              /*isDefault=*/false, convention,
                                              argType, callArgsSoFar);
}

CValue CallEmitter::emitDynamicCall(CallOperands &operands, ArgValues &args) {
  SharedState &state = emitter.getSharedState();
  mlir::MLIRContext *context = state.getContext();
  FuncType fnType = getCalleeType();
  ASTDecl &decl = emitter.getDecl();

  // Compile-time arguments of a run-time call must become run-time values.
  bool allComptime =
      !args.values.empty() &&
      llvm::all_of(args.values, [](const ASTExprAnd<AnyValue> &arg) {
        return static_cast<bool>(arg.ir.getIfPValue());
      });
  ASTType userResult = fnType.getUserResultType();
  if (allComptime && userResult && !userResult.isNoneType())
    for (auto [index, arg] : llvm::enumerate(args.values)) {
      ASTType type = arg.ir.getIfPValue().getType();
      if (args.fromDefault.test(index) ||
          type.isImplicitlyCopyable(arg.expr->getLoc(), state, &decl))
        continue;
      Q::SourceRange range = callExpr->getRange();
      ZarnInflightDiag diag = state.emitError(
          arg.expr->getLoc(), "cannot materialize comptime value of type ");
      diag << type << " to runtime because it is not 'ImplicitlyCopyable'"
           << arg.expr->getRange();
      diag.attachNote(callExpr->getLoc())
          << "use 'comptime' to evaluate the entire call at 'comptime' and "
             "materialize its result"
          << Q::FixIt::insertBeforeToken(range.getStart(), "comptime(")
          << Q::FixIt::insertAfterToken(range.getEnd(), ")", state);
      return {};
    }

  mlir::OpBuilder &builder = emitter.getBuilder();
  bool nestedReadOnly = fnType.getIsNestedOriginsReadOnly();
  ExclusivityChecker checker(state, CValue(callee), callExpr,
                             operands.getSyntax(), args.values,
                             builder.getBlock(), decl, nestedReadOnly);
  CachedOriginFinder &finder = state.getOriginFinder();
  for (mlir::TypedAttr origin :
       finder.findOriginsIn({}, {fnType.getCaptureOrigins()}))
    checker.checkOriginAccess(
        {}, std::nullopt,
        nestedReadOnly ? OriginMutCastAttr::get(origin, false) : origin);

  llvm::ArrayRef<ArgConvention> conventions = fnType.getArgConventions();
  llvm::ArrayRef<mlir::Type> argTypes = fnType.getArguments();
  assert(conventions.size() == argTypes.size() &&
         argTypes.size() == args.values.size() &&
         "one value per signature argument");
  auto internalError = [&] { return mlir::emitError(loc); };
  bool isAsync = hasEffect(FnEffects::async);
  uint64_t numImplicitOrigins = fnType.getNumImplicitOriginDecls();
  llvm::SmallVector<mlir::Value, 6> irArgs;
  // The signature input each IR argument is passed for: an async callee's
  // result and error slots are not passed.
  llvm::SmallVector<unsigned, 6> inputOf;
  // The implicit origins by their position among the callee's declarations:
  // the argument whose type names one supplies it. Signatures made from
  // source declare them in argument order; a synthesized receiver (a
  // closure trait's `__call__`) declares its own after the others.
  llvm::SmallVector<mlir::TypedAttr, 4> implicitOrigins;
  auto supplyOrigin = [&](mlir::Type type, mlir::TypedAttr origin) {
    size_t at = implicitOrigins.size();
    if (auto ref = llvm::dyn_cast<RefType>(type))
      if (auto implicit = llvm::dyn_cast<ImplicitOriginRefAttr>(
              SugarAttr::strip(ref.getOrigin()));
          implicit && implicit.getDepth() == 0)
        at = implicit.getIndex();
    if (at >= implicitOrigins.size())
      implicitOrigins.resize(at + 1);
    implicitOrigins[at] = origin;
  };
  // The list with every origin no argument has supplied (yet) taken as a
  // mutable "any" origin, up to `size` entries.
  auto completedOrigins = [&](size_t size) {
    llvm::SmallVector<mlir::TypedAttr, 4> completed(implicitOrigins);
    if (completed.size() < size)
      completed.resize(size);
    for (mlir::TypedAttr &origin : completed)
      if (!origin)
        origin = AnyOriginAttr::get(context, true);
    return completed;
  };
  for (unsigned i = 0, e = argTypes.size(); i != e; ++i) {
    ArgConvention convention = conventions[i];
    mlir::Type type = argTypes[i];
    bool suppliesOrigin = false;
    if (isMemoryConvention(convention))
      if (auto ref = llvm::dyn_cast<RefType>(type))
        suppliesOrigin =
            llvm::isa<ImplicitOriginRefAttr>(SugarAttr::strip(ref.getOrigin()));
    if (isResultSlotConvention(convention)) {
      if (isAsync) {
        // The coroutine holds an async callee's result and error.
        supplyOrigin(type, OriginUnionAttr::get(context, {}));
        continue;
      }
      mlir::FunctionType trial = substituteImplicitOrigins(
          emitter.getSharedState(), fnType,
          completedOrigins(numImplicitOrigins), internalError);
      assert(trial && "the implicit origins of a signature substitute");
      type = trial.getInput(i);
    }
    mlir::Value value = emitPreemittedArgumentAsDynamicValue(
        args.values[i], args.fromDefault.test(i), convention, type, irArgs);
    if (!value)
      return {};
    // An element read while its container is changed by the same call
    // (`d[k] = d[j]`) is passed as a copy taken before the call: the change
    // may move or free the element.
    std::optional<unsigned> around;
    if (convention == ArgConvention::read ||
        convention == ArgConvention::read_mem)
      around = checker.getMutableArgumentAround(value);
    if (around) {
      // A reference a call handed back (`pick(xs)`) to a value of the
      // element's own type is another element of the container it reaches,
      // as `xs[0]` is: beside it, an element is copied only as an implicit
      // copy would copy it, and one of a type copied only explicitly keeps
      // the report that `xs[0]` gets.
      const auto *holder = llvm::find(inputOf, *around);
      bool besideElement = false;
      if (holder != inputOf.end()) {
        mlir::Value held = irArgs[holder - inputOf.begin()];
        auto heldRef =
            llvm::dyn_cast<RefType>(RefImmutOp::stripRebinds(held).getType());
        auto readRef =
            llvm::dyn_cast<RefType>(RefImmutOp::stripRebinds(value).getType());
        besideElement = heldRef && readRef &&
                        ASTType(heldRef.getElementType())
                            .isEqualCanon(readRef.getElementType()) &&
                        isHandedBackByCall(held);
      }
      value = emitCopyOfAliasedArgument(args.values[i], convention, type,
                                        irArgs, value, besideElement);
      if (!value)
        return {};
    }
    if (suppliesOrigin)
      supplyOrigin(argTypes[i],
                   llvm::cast<RefType>(value.getType()).getOrigin());
    if (isResultSlotConvention(convention)) {
      mlir::Value slot = RebindOp::strip(value);
      checker.checkOriginAccess(
          slot, i, llvm::cast<RefType>(slot.getType()).getOrigin());
    } else {
      checker.checkArgument(value, i, calleeSig);
    }
    irArgs.push_back(value);
    inputOf.push_back(i);
  }

  // What the closures passed as parameters captured, and whether they only
  // read it: a closure that may change it, and an argument reaching the
  // same variable, alias for the whole call.
  llvm::SmallVector<mlir::TypedAttr, 3> parameterCaptures;
  bool parameterClosuresReadOnly = false;
  if (PValue constant = callee.getIfPValue()) {
    parameterCaptures = finder.findClosureParameterCaptures(constant.get());
    parameterClosuresReadOnly =
        !parameterCaptures.empty() &&
        state.areParameterClosuresReadOnly(constant.get());
    if (!parameterCaptures.empty() && !parameterClosuresReadOnly) {
      llvm::SmallVector<std::pair<mlir::Value, unsigned>, 4> passed;
      for (auto [value, input] : llvm::zip(irArgs, inputOf))
        if (!isResultSlotConvention(conventions[input]))
          passed.emplace_back(value, input);
      checker.checkParameterCaptures(parameterCaptures, passed);
    }
  }

  if (llvm::is_contained(implicitOrigins, mlir::TypedAttr()))
    implicitOrigins = completedOrigins(implicitOrigins.size());
  mlir::FunctionType expected = substituteImplicitOrigins(
      emitter.getSharedState(), fnType, implicitOrigins, internalError);
  assert(expected && "the implicit origins of a signature substitute");
  for (auto [value, input] : llvm::zip(irArgs, inputOf))
    if (value.getType() != expected.getInput(input))
      value =
          emitter
              .rebindValue({SRValue(value), callExpr}, expected.getInput(input))
              .getMlirValue();
  // A signature gives one result; one without any (built by hand) yields
  // None.
  mlir::TypeRange resultTypes = expected.getResults().take_front(1);
  auto resultOf = [&](mlir::Operation *call) -> CValue {
    if (call->getNumResults() == 0)
      return PValue(NoneAttr::get(context));
    return SRValue(call->getResult(0));
  };

  CValue value;
  if (PValue constant = callee.getIfPValue()) {
    // The lifetime check takes a closure passed as a parameter to change
    // what it captured, unless it is known to read it only.
    auto markReadOnlyClosures = [&](mlir::Operation *call) {
      if (parameterClosuresReadOnly)
        call->setAttr(kParameterCapturesReadOnlyAttrName,
                      mlir::UnitAttr::get(context));
    };
    if (isAsync) {
      auto call = AsyncCallOp::create(builder, loc, constant.get(),
                                      implicitOrigins, irArgs);
      markReadOnlyClosures(call);
      value = materializeAsyncCallAsCoroutine(emitter, call, callExpr,
                                              calleeSig, dest);
      if (!value)
        return {};
    } else {
      auto call = CallOp::create(builder, loc, resultTypes, constant.get(),
                                 implicitOrigins, irArgs, TailKind::none);
      markReadOnlyClosures(call);
      // A closure passed as a parameter reaches what it captured, the
      // caller's variables among them, whenever the callee calls it: such a
      // call is no tail call. Its captures are no accesses of the call's
      // own, which would clash with a value whose type holds the same
      // closure.
      if (!checker.mayAccessCallerStack() && parameterCaptures.empty())
        call.setTailKind(TailKind::tail);
      value = resultOf(call);
      if (call->getNumResults() == 1)
        value = SRValue(widenIntoArgumentInterior(
            builder, call->getResult(0),
            fnType.getResults().empty() ? mlir::Type() : fnType.getResults()[0],
            implicitOrigins, argTypes, decl));
      FnOp fn = getCalleeFn(state, constant.get());
      if (mlir::Attribute changes =
              fn ? fn->getAttr(kChangesInteriorAttrName) : nullptr)
        call->setAttr(kChangesInteriorAttrName, changes);
      if (fn && fn.getSpecialFunctionKind() == SpecialFunctionKind::kDeinit &&
          operands.size() == 1 &&
          !operands.getOperands().front().value.ir.getIfRValue())
        state.emitWarning(callExpr->getLoc(),
                          "explicit call to '__deinit__' destroys a copy of "
                          "the value; consider removing this call")
            << operands.getOperands().front().value.expr->getRange();
    }
  } else {
    if (isAsync) {
      state.emitError(callExpr->getLoc(),
                      "TODO: indirect calls to async functions not yet "
                      "supported; call the 'async def' by its own name")
          << callExpr->getRange();
      return {};
    }
    SRValue function = emitter.emitSRValue({callee, callExpr}, EC_Callee);
    if (!function)
      return {};
    auto call =
        CallIndirectOp::create(builder, loc, resultTypes, function.get(),
                               implicitOrigins, irArgs, TailKind::none);
    if (!checker.mayAccessCallerStack())
      call.setTailKind(TailKind::tail);
    value = resultOf(call);
  }

  // A coroutine keeps borrowing its arguments after the call: resolution
  // moved a place given up to one into a temporary, which the coroutine
  // names.
  if (!isAsync)
    for (const TransferredPlace &given : endedAfterCall)
      OwnershipDiscardOp::create(builder, given.loc, given.place);
  endedAfterCall.clear();
  while (!writeBacks.empty()) {
    auto [place, temporary] = std::move(writeBacks.back());
    writeBacks.pop_back();
    emitter.emitResult(MRValue(temporary.get()), callExpr, place);
    if (place.isSpecified())
      place.resetForError(emitter);
  }
  if (fnType.hasMemoryOnlyResult() && !isAsync)
    value = MRValue(irArgs.back());
  if (hasEffect(FnEffects::refresult)) {
    SRValue ref = emitter.emitSRValue({value, callExpr}, EC_Callee);
    if (!ref)
      return {};
    mlir::Value held = ref.get();
    // A result handed back through its slot was declared as the slot's
    // element.
    if (fnType.hasMemoryOnlyResult() && !isAsync && !argTypes.empty())
      if (auto slot = llvm::dyn_cast<RefType>(argTypes.back()))
        held = widenIntoArgumentInterior(builder, held, slot.getElementType(),
                                         implicitOrigins, argTypes, decl);
    value = CValue::getMValueForRef(held);
  }
  return emitter.emitCResult(shapeResult(value), callExpr, dest);
}

//===----------------------------------------------------------------------===//
// Compile-time form
//===----------------------------------------------------------------------===//

mlir::TypedAttr
CallEmitter::emitCallInParamContext(llvm::ArrayRef<ASTExprAnd<AnyValue>> args,
                                    ExprContext context) {
  assert(context != EC_InvalidContext &&
         "a compile-time call has an expression context");
  SharedState &state = emitter.getSharedState();
  mlir::MLIRContext *mlirContext = state.getContext();
  // The emitter of the application: no builder, the call's context.
  IREmitter paramEmitter(emitter.getDecl(), context,
                         emitter.getDeferredTypingContext());
  FuncType fnType = getCalleeType();
  bool memoryOnlyResult = fnType.hasMemoryOnlyResult();
  if (memoryOnlyResult && args.size() == fnType.getArguments().size())
    args = args.drop_back();

  if (hasEffect(FnEffects::throws)) {
    paramEmitter.emitErrorForDynamicValueInParameter(
        callExpr, "cannot call raising function");
    return {};
  }
  if (hasEffect(FnEffects::async)) {
    paramEmitter.emitErrorForDynamicValueInParameter(
        callExpr, "cannot call async function");
    return {};
  }
  PValue constant = callee.getIfPValue();
  if (!constant) {
    paramEmitter.emitErrorForDynamicValueInParameter(callExpr);
    return {};
  }

  llvm::SmallVector<mlir::TypedAttr, 6> list{constant.get()};
  FnTypeGeneratorType signature = calleeSig;
  if (fnType.getNumImplicitOriginDecls() != 0) {
    llvm::SmallVector<mlir::TypedAttr, 4> origins;
    for (auto [type, convention] :
         llvm::zip(fnType.getArguments(), fnType.getArgConventions()))
      if (isMemoryConvention(convention))
        origins.push_back(
            ComptimeOriginAttr::get(llvm::cast<RefType>(type).getOriginType()));
    mlir::FunctionType substituted = fnType.substituteImplicitOriginsIntoValues(
        origins, [&] { return mlir::emitError(loc); });
    assert(substituted && "the implicit origins of a signature substitute");
    signature = FnTypeGeneratorType(
        calleeSig.getWithBody(fnType.getWithValuesReplaced(substituted)));
    if (list.front().getType() != signature)
      list.front() =
          ParamOperatorAttr::get(POC::rebind, {list.front()}, signature);
  }

  FuncType specialized = signature.getBody();
  llvm::ArrayRef<mlir::Type> types = specialized.getArguments();
  llvm::ArrayRef<ArgConvention> conventions = specialized.getArgConventions();
  if (memoryOnlyResult) {
    types = types.drop_back();
    conventions = conventions.drop_back();
  }
  size_t count = std::min({args.size(), types.size(), conventions.size()});
  for (size_t i = 0; i != count; ++i) {
    const AnyValue &arg = args[i].ir;
    bool byAddress = isAddressConvention(conventions[i]);
    mlir::TypedAttr attr;
    // Compile-time memory passes its value, owned or borrowed.
    if (PMBValue memory = arg.getIfPMBValue()) {
      assert(byAddress && "compile-time memory goes by address");
      attr = memory.get();
    } else if (PMRValue memory = arg.getIfPMRValue()) {
      attr = memory.get();
    } else if (PValue value = arg.getIfPValue()) {
      attr = value.get();
      if (byAddress)
        attr = Q::StoreToMemAttr::get(attr, types[i]);
    } else {
      paramEmitter.emitErrorForDynamicValueInParameter(args[i].expr);
      return {};
    }
    if (attr.getType() != types[i])
      attr = ParamOperatorAttr::get(POC::rebind, {attr}, types[i]);
    list.push_back(attr);
  }

  mlir::Type resultType = specialized.getUserResultType();
  mlir::TypedAttr result;
  mlir::TypedAttr folded = state.foldInlineBuiltinFunction(list, loc, false);
  if (folded && folded.getType() == resultType) {
    // The folded value keeps the written application as its spelling.
    result =
        SugarAttr::get(mlirContext, SugarKind::aibuiltin, mlir::StringAttr(),
                       ParamOperatorAttr::get(POC::apply, list, resultType),
                       folded, mlir::TypedAttr());
  } else {
    result = ParamOperatorAttr::get(memoryOnlyResult ? POC::apply_result_slot
                                                     : POC::apply,
                                    list, resultType);
    if (hasEffect(FnEffects::refresult))
      if (auto ref = llvm::dyn_cast<RefType>(resultType))
        result = ParamOperatorAttr::get(POC::load_from_mem, {result},
                                        ref.getElementType());
  }
  if (!result)
    return {};

  if (!SugarAttr::hasTopLevelSugar(result.getType()))
    for (mlir::Type sugared : sugaredOperandTypes)
      if (isEqualCanon(sugared, result.getType())) {
        if (sugared != result.getType())
          result = ParamOperatorAttr::get(POC::rebind, {result}, sugared);
        break;
      }
  mlir::Type named =
      externClosureCapturesInType(result.getType(), emitter.getDecl());
  if (named != result.getType())
    result = ParamOperatorAttr::get(POC::rebind, {result}, named);
  return result;
}

//===----------------------------------------------------------------------===//
// Captured closure witnesses
//===----------------------------------------------------------------------===//

mlir::Type Q::BROX::LIT::externClosureCapturesInType(mlir::Type type,
                                                     ASTDecl &decl) {
  mlir::Operation *op = nullptr;
  for (ASTDecl *scope = &decl; scope && !op; scope = scope->getParent())
    op = scope->getOp();
  if (!op || !type)
    return type;
  SharedState &state = decl.getState();
  // Most types hold no witness lookup: nothing to rebuild.
  if (!state.holdsWitnessLookup(type))
    return type;
  llvm::DenseMap<mlir::StringAttr,
                 llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::Type>>>
      captures;
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](GetWitnessAttr witness) -> std::optional<mlir::Attribute> {
        auto param = llvm::dyn_cast<ParamDeclRefAttr>(
            SugarAttr::strip(witness.getTypeValue()));
        if (!param)
          return std::nullopt;
        auto [entry, inserted] = captures.try_emplace(param.getName());
        if (inserted)
          entry->second = state.lookupClosureCaptureFromOp(op, param.getName());
        for (const auto &[name, captureType] : entry->second) {
          (void)captureType;
          if (name == witness.getWitnessName())
            return ParamDeclRefAttr::get(witness.getWitnessName(),
                                         witness.getType());
        }
        return std::nullopt;
      });
  return replacer.replace(type);
}
