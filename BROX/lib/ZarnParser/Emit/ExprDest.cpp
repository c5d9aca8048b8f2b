//===- ExprDest.cpp - Where an expression's value goes --------------------===//

#include "BROX/ZarnParser/Emit/ExprDest.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;

// Holds where an expression's value should go and turns that wish into a concrete place on demand.
// One variant carries the state: an expected type, an undefined variable, a target expression or a
// place. Resolving a variable or target replaces it with the resulting place, so later queries see
// the place and don't emit the target twice. Callers either take a place for the result or read
// the implied type and store the value themselves. A destination has to be consumed, cleared or
// reset for an error before it is destroyed. The context supplies the suffix for diagnostics.
const char *Q::BROX::LIT::getContextMessage(ExprContext context) {
  switch (context) {
  case EC_InvalidContext:
    llvm_unreachable("cannot emit an invalid context");
  case EC_VarInitializer:
    return " in 'var' initializer";
  case EC_Assignment:
    return " in assignment";
  case EC_TypeSpecification:
    return " in type specification";
  case EC_AttributeBase:
    return " in attribute base value";
  case EC_ComptimeInitializer:
    return " in comptime initializer";
  case EC_CallArgument:
    return " in call argument";
  case EC_DefaultCallArgument:
    return " in default call argument";
  case EC_RefArgument:
    return " in 'ref' argument";
  case EC_Callee:
    return " in callee";
  case EC_TypeParameter:
    return " in type parameter";
  case EC_CallParameter:
    return " in call parameter";
  case EC_OperatorArgument:
    return " in operator argument";
  case EC_InPlaceOperatorDest:
    return " for in-place operator destination";
  case EC_TypePattern:
    return " in type pattern";
  case EC_FieldInitializer:
    return " in field initializer";
  case EC_DefaultArgument:
    return " in default argument";
  case EC_VarargArgument:
    return " in vararg argument compiler implementation internals";
  case EC_VariadicPackArgument:
    return " in variadic pack argument compiler implementation internals";
  case EC_KwargsDict:
    return " in keyword arguments dict compiler implementation internals";
  case EC_DefaultParameter:
    return " in default parameter";
  case EC_BooleanCondition:
    return " in boolean condition";
  case EC_IfExprValue:
    return " in 'if' expression value";
  case EC_ComptimeIfCondition:
    return " in 'comptime if' condition";
  case EC_ComptimeForSequence:
    return " in 'comptime for' sequence initializer";
  case EC_ForIterator:
    return " in 'for' iterator expression";
  case EC_WithContextManager:
    return " in 'with' context manager";
  case EC_WithExitCall:
    return " in 'with' call to '__exit__' on context manager";
  case EC_ComptimeAssert:
    return " in 'comptime assert' expression";
  case EC_RaisedValue:
    return " in raised value";
  case EC_ReturnValue:
    return " in return value";
  case EC_RequiresClause:
    return " in 'requires' clause";
  case EC_MLIRMagic:
    return " in MLIR magic";
  case EC_ExprStatement:
    return " in expression statement";
  case EC_CollectionLiteral:
    return " in collection literal";
  case EC_Comprehension:
    return " in comprehension expression";
  case EC_TupleElement:
    return " in tuple element";
  case EC_SubscriptBase:
    return " in subscript base";
  case EC_Subscript:
    return " in subscript";
  case EC_SliceIndex:
    return " in slice index";
  case EC_ParameterList:
    return " in parameter list";
  case EC_DelResolution:
    return " in '__del__' resolution";
  case EC_Capture:
    return " in capture";
  case EC_Decorator:
    return " in decorator";
  case EC_TraitConformance:
    return " in trait conformance checking";
  case EC_ClosureFormation:
    return " in internal closure formation";
  case EC_OriginSpecifier:
    return " in origin specifier";
  case EC_TypeOf:
    return " in type_of";
  case EC_ConformsTo:
    return " in conforms_to";
  case EC_FunctionsInModule:
    return " in __functions_in_module";
  case EC_PythonBinding:
    return " in Python binding generation";
  case EC_MergeWith:
    return " in implicit '__merge_with__' call";
  case EC_RefBinding:
    return " in 'ref' binding";
  case EC_SynthesizedMethod:
    return " in synthesized method";
  case EC_ConversionThunkCall:
    return " in synthesized conversion thunk call";
  case EC_OverloadResolution:
    return " in overload resolution (INTERNAL ERROR)";
  }
  // The switch has no default label, so a compiler that checks enum switches can point out an
  // enumerator without a case. Control arrives here only with a value that matched none of them.
  llvm_unreachable("invalid expr context");
}

//===----------------------------------------------------------------------===//
// Construction and life cycle
//===----------------------------------------------------------------------===//

ExprDest::ExprDest(ExprContext context, PatternDeclKind patternKind)
    : context(context), patternKind(patternKind) {}

// A null type or the type-check error type is not stored, so the destination expects nothing and
// an earlier type error isn't carried on as a type to convert to.
ExprDest::ExprDest(ASTType expected, ExprContext context) : context(context) {
  if (expected && !expected.isTypeCheckErrorType())
    representation = expected;
}

// The variable is stored as a plain operation pointer. getPendingVar casts it back, so that
// alternative may hold nothing but a VarDeclOp.
ExprDest::ExprDest(VarDeclOp var, ExprContext context)
    : representation(var.getOperation()), context(context) {}

ExprDest::ExprDest(const ExprNode *target, ExprContext context)
    : representation(target), context(context) {
  // getTargetExpr uses null to say that there is no target, so a stored null could not be told
  // apart from that.
  assert(target && "Cannot init with null ExprNode*");
}

ExprDest::ExprDest(LValueContextualType target, ExprContext context)
    : representation(target), context(context) {}

// Carries a type but no expression. It is meant for the emission of a target, which has to consume
// it; resolveImpliedType treats meeting it as unreachable.
ExprDest::ExprDest(LValueInitializerType type, ExprContext context)
    : representation(type), context(context) {}

ExprDest::ExprDest(LValue place, ExprContext context) : context(context) {
  if (place)
    representation = std::move(place);
}

ExprDest::ExprDest(ExprDest &&other)
    : representation(std::move(other.representation)), context(other.context),
      patternKind(other.patternKind), advisesVarInBody(other.advisesVarInBody) {
  // A moved-from variant still holds the same alternative, so without this the source would still
  // count as specified and trip the assertion in its destructor.
  other.clear();
}

ExprDest &ExprDest::operator=(ExprDest &&other) {
  // Without this check a self-assignment would run clear() on the object and lose its destination.
  if (this == &other)
    return *this;
  representation = std::move(other.representation);
  context = other.context;
  patternKind = other.patternKind;
  advisesVarInBody = other.advisesVarInBody;
  other.clear();
  return *this;
}

ExprDest::~ExprDest() {
  // Catches a value that was dropped on the way. A path that gives up on emission has to call
  // clear() or resetForError() first.
  assert(!isSpecified() && "ExprDest destroyed without being emitted into");
}

// The context survives, so a cleared destination can still be named in a diagnostic.
void ExprDest::clear() {
  representation = NullRepresentation();
  patternKind = PatternDeclKind::kNone;
  advisesVarInBody = false;
}

VarDeclOp ExprDest::getPendingVar() const {
  if (auto *const *op = getIf<mlir::Operation *>())
    return llvm::cast<VarDeclOp>(*op);
  return {};
}

// Both forms of unemitted target answer here, with and without a declared type. Once
// emitTargetAsPlace has run, the representation no longer holds the expression and the result is
// null.
const ExprNode *ExprDest::getTargetExpr() const {
  if (auto *const *expr = getIf<const ExprNode *>())
    return *expr;
  if (const auto *contextual = getIf<LValueContextualType>())
    return contextual->expr;
  return nullptr;
}

//===----------------------------------------------------------------------===//
// Queries and places
//===----------------------------------------------------------------------===//

/// The type values of `type` are made of: a type that cannot be
/// materialised stands for another one.
static ASTType materialize(ASTType type, SharedState &state) {
  if (!type)
    return type;
  if (mlir::Type target = type.getNonmaterializableTarget(state))
    return target;
  return type;
}

/// Gives a variable whose element type is still unresolved the element
/// type `type`, keeping its origin and address space.
static void retypeVar(VarDeclOp var, ASTType type) {
  // A variable gets its type once. definePendingVar swaps the pending variable for a place, so a
  // second request doesn't come back here.
  assert(llvm::isa<UnresolvedType>(var.getType().getElementType()) &&
         "Cannot resolve an already-resolved vardecl");
  var.changeElementType(type.getMlirType());
}

/// The `bind` variable that made `place`, a reference-to-reference place.
static VarDeclOp getBindVarOf(const LValue &place) {
  RLValue slot = place.getIfRLValue();
  if (!slot)
    return {};
  // A value that is a block argument has no defining operation and gives a null variable. A
  // variable that rebindBindPlace has already turned to `bound` doesn't match either, so it is
  // rebound at most once.
  auto var = slot.get().getDefiningOp<VarDeclOp>();
  return var && var.getKind() == VarDeclKind::bind ? var : VarDeclOp();
}

// Emits nothing. A pending variable or a target without a declared type gives null, since its type
// depends on the value; a contextual type may still have unbound parameters.
ASTType ExprDest::getExpectedTypeIfSpecified() const {
  if (const auto *type = getIf<ASTType>())
    return *type;
  if (const auto *initializer = getIf<LValueInitializerType>())
    return initializer->type;
  if (const auto *contextual = getIf<LValueContextualType>())
    return contextual->type;
  if (const auto *place = getIf<LValue>())
    return place->getRValueType();
  return {};
}

// Replaces the target with the place it denotes, or with the null representation if emission
// fails. Callers therefore test for an LValue afterwards to detect failure.
void ExprDest::emitTargetAsPlace(ASTType type, IREmitter &emitter) {
  const ExprNode *target = getTargetExpr();
  ExprDest placeDest(LValueInitializerType{type}, context);
  // The nested destination does the declaring, so it needs the same pattern kind and advice flag
  // as this one.
  placeDest.setPatternDeclKind(patternKind);
  placeDest.setAdvisesVarInBody(advisesVarInBody);
  LValue place = emitter.emitExprLValue(target, placeDest);
  if (!place) {
    // The failed emission may have left placeDest specified, which its destructor would reject.
    placeDest.resetForError(emitter);
    representation = NullRepresentation();
    return;
  }
  assert(!placeDest.isSpecified() &&
         "the place's destination is consumed by its emission");
  representation = std::move(place);
}

// Gives the type a value should be converted to, or null if the destination implies none. With a
// value type this also emits a pending target, so the call can generate code and change the
// representation.
ASTType ExprDest::resolveImpliedType(SMLoc, mlir::Type valueType,
                                     IREmitter &emitter) {
  switch (getIndex()) {
  case kNull:
  case kBufferTaken:
  case kPendingVar:
    return {};
  case kExpectedType:
    return std::get<ASTType>(representation);
  case kInitializerType:
    llvm_unreachable("LValueInitializerType should be resolved before this");
  case kTargetExpr:
  case kContextualType: {
    const auto *contextual = getIf<LValueContextualType>();
    // Without a value type there is nothing to infer from, so the target stays unemitted and only
    // a declared type can be reported, unbound parameters included.
    if (!valueType)
      return contextual ? contextual->type : ASTType();
    SharedState &state = emitter.getSharedState();
    ASTType materialized = materialize(valueType, state);
    ASTType placeType = materialized;
    // A fully bound declared type wins. Otherwise the materialised value type is used: if a value
    // of type A materialises as B, an undeclared target is emitted with B, and so is one whose
    // declared type has unbound parameters that B fits.
    if (contextual && !contextual->type.hasUnboundParameters()) {
      placeType = contextual->type;
    } else if (contextual &&
               !contextual->type.isEqualAllowingUnbound(materialized, state)) {
      // A declared type that cannot take this value is reported by the
      // store; the value keeps its own type.
      return valueType;
    }
    emitTargetAsPlace(placeType, emitter);
    if (!holds<LValue>())
      return {};
    break;
  }
  case kLValue:
    break;
  }
  const LValue &place = std::get<LValue>(representation);
  // The variable's element type is itself a reference here. For a slot holding a reference to T,
  // the value should have type T, not the reference type, so one more level is peeled off.
  if (VarDeclOp bindVar = getBindVarOf(place)) {
    auto slotElement = llvm::cast<RefType>(bindVar.getType().getElementType());
    return slotElement.getElementType();
  }
  return place.getRValueType();
}

// Requires a pending variable. The element type is the materialised one, so the place can differ
// in type from `type`; a caller that needs an exact fit has to compare them.
MLValue ExprDest::definePendingVar(ASTType type, IREmitter &emitter) {
  VarDeclOp var = getPendingVar();
  retypeVar(var, materialize(type, emitter.getSharedState()));
  MLValue place(var.getResult());
  representation = LValue(place);
  return place;
}

// Turns a `bind` variable from a slot for a reference into storage for the value itself, and
// returns null for other destinations. The place is rebuilt from the variable because the old one
// described a reference slot.
MLValue ExprDest::rebindBindPlace(ASTType type, IREmitter &) {
  VarDeclOp bindVar = holds<LValue>()
                          ? getBindVarOf(std::get<LValue>(representation))
                          : VarDeclOp();
  if (!bindVar)
    return {};
  bindVar.setKind(VarDeclKind::bound);
  bindVar.changeElementType(type.getMlirType());
  MLValue place(bindVar.getResult());
  representation = LValue(place);
  return place;
}

// Finds existing memory in which a value of `type` can be built directly. Null means the caller
// must produce the value elsewhere and store it; the target may have been emitted by then, leaving
// its place in the representation.
MLValue ExprDest::getDefinedMLValueIfExists(ASTType type, IREmitter &emitter) {
  if (holds<mlir::Operation *>())
    return definePendingVar(type, emitter);
  if (const ExprNode *target = getTargetExpr()) {
    (void)target;
    ASTType placeType = type;
    if (const auto *contextual = getIf<LValueContextualType>()) {
      // A declared type with unbound parameters that `type` doesn't fit returns before emission,
      // so the target is still pending for the later store.
      if (!contextual->type.hasUnboundParameters())
        placeType = contextual->type;
      else if (!contextual->type.isEqualAllowingUnbound(
                   type, emitter.getSharedState()))
        return {};
    }
    emitTargetAsPlace(placeType, emitter);
  }
  if (!holds<LValue>())
    return {};
  const LValue &place = std::get<LValue>(representation);
  if (MLValue memory = place.getIfMLValue()) {
    // Only a definite yes counts. An undecided answer is treated as no, because building the value
    // in place leaves no later step for a conversion.
    if (IREmitter::canZeroCostConvert(place.getRValueType(), type,
                                      emitter.getSharedState(),
                                      emitter.getDecl()) == TriState::Yes)
      return memory;
    return {};
  }
  return rebindBindPlace(type, emitter);
}

// Looks without emitting or retyping. A pending variable gives its address even while its element
// type is unresolved, and an unemitted target gives null.
MLValue ExprDest::getDirectMLValueIfPresent() const {
  if (const auto *place = getIf<LValue>())
    return place->getIfMLValue();
  if (VarDeclOp var = getPendingVar())
    return MLValue(var.getResult());
  return {};
}

// Returns the destination's own place if it suits, otherwise a fresh temporary. `ownTypeWins`
// accepts a place whose type differs from `type`, and `memoryOnly` rejects places that are not in
// memory.
LValue ExprDest::getLValueForResult(SMLoc loc, ASTType type, bool ownTypeWins,
                                    bool memoryOnly, IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  if (holds<mlir::Operation *>()) {
    definePendingVar(type, emitter);
  } else if (getTargetExpr()) {
    // Called for its effect of emitting the target; the type is read from the place below. If a
    // declared type doesn't fit, the target stays pending and a temporary is used.
    resolveImpliedType(loc, type.getMlirType(), emitter);
    rebindBindPlace(type, emitter);
  }

  if (const auto *place = getIf<LValue>()) {
    if (*place &&
        (ownTypeWins ||
         IREmitter::canZeroCostConvert(place->getRValueType(), type, state,
                                       emitter.getDecl()) == TriState::Yes) &&
        (!memoryOnly || place->getIfMLValue())) {
      // Copied out first, because `place` points into the representation that is about to be
      // marked as taken.
      LValue result = *place;
      markBufferTaken();
      return result;
    }
  }

  if (emitter.hasBuilder()) {
    ASTType tempType = type;
    // For a value of type A and an expected type B, the temporary has type B if `ownTypeWins` is
    // set and A otherwise. If the two are canonically equal, the expected spelling is kept.
    if (const auto *expected = getIf<ASTType>()) {
      if (ownTypeWins || expected->isEqualCanon(type))
        tempType = *expected;
    }
    VarDeclOp temp =
        emitter.emitVarDecl("anonymous*", tempType,
                            state.translateLocation(loc), VarDeclKind::synth);
    if (!temp)
      return {};
    // The temporary is not recorded in the representation, so an unused destination stays
    // specified and the caller still has to deliver the value to it.
    return LValue(MLValue(temp.getResult()));
  }

  // With no builder a variable can't be created. Dropping the destination keeps the destructor's
  // assertion from firing after the error.
  representation = NullRepresentation();
  auto diag = state.emitError(loc, "cannot synthesize lvalue of ");
  diag << (type.isRegisterPassable(loc, state) ? "register-passable "
                                               : "non-register-passable ")
       << "type " << type << getContextMessage(emitter.getParamContext());
  return {};
}

MLValue ExprDest::getMLValueForResult(SMLoc loc, ASTType type,
                                      IREmitter &emitter) {
  LValue place = getLValueForResult(loc, type, /*ownTypeWins=*/false,
                                    /*memoryOnly=*/true, emitter);
  if (!place)
    return {};
  MLValue memory = place.getIfMLValue();
  // Holds because `memoryOnly` filters the destination's place and a temporary is always made as
  // an MLValue.
  assert(memory && "lv.getIfMLValue()");
  return memory;
}

bool ExprDest::isNonDefaultAddressSpace() const {
  MLValue place = getDirectMLValueIfPresent();
  if (!place)
    return false;
  // The sugar is stripped first, since a sugared reference type would fail the cast and look like
  // the default address space.
  auto ref = llvm::dyn_cast<RefType>(SugarAttr::strip(place.get().getType()));
  return ref && !ref.isDefaultAddrSpace();
}

// Ends a failed emission and leaves the destination unspecified. A pending variable gets the error
// type, so it doesn't stay unresolved.
void ExprDest::resetForError(IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  if (VarDeclOp var = getPendingVar()) {
    retypeVar(var, state.getTypeCheckErrorType());
  } else if (const ExprNode *target = getTargetExpr()) {
    // Declares an implicitly declared target with the error type, so that
    // its later uses report nothing more.
    ExprDest errorDest(LValueInitializerType{state.getTypeCheckErrorType()},
                       context);
    representation = NullRepresentation();
    (void)emitter.emitExprLValue(target, errorDest);
    // The emission's result is ignored, and it may not have consumed errorDest, so it is cleared
    // before its destructor runs.
    errorDest.clear();
  }
  clear();
}
