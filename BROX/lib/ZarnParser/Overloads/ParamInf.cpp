//===- ParamInf.cpp - Inferring a callee's compile-time parameters --------===//
//
// The phases every inference shares: the explicit bindings, the equalities
// among the callee's constraints, the declared defaults and what stays
// unbound; and the matching of one operand's type against the type the
// callee declares for it. The phases of a call are in CallParamInf.cpp.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Overloads/ParamInf.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprConversions.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/OverloadFitness.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Overloads/ParamMatcher.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/CrashReporter.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallSet.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using mlir::failure;
using mlir::FailureOr;
using mlir::LogicalResult;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;

//===----------------------------------------------------------------------===//
// Construction and shared helpers
//===----------------------------------------------------------------------===//

ParamInf::ParamInf(const ParamBindings &bindings,
                   llvm::ArrayRef<mlir::Type> paramTypes, PogListAttr pogList,
                   bool allowImplicitConversions, ASTDecl *calleeDecl,
                   bool discardDiags,
                   DeferredTypingContext *deferredTypingContext)
    : InferenceState(bindings.getDecl(), paramTypes, pogList,
                     bindings.getExprLoc(), discardDiags,
                     deferredTypingContext),
      bindings(bindings), calleeDecl(calleeDecl),
      deferredBindings(paramTypes.size()), explicitlyUnbound(paramTypes.size()),
      allowImplicitConversions(allowImplicitConversions),
      discardDiags(discardDiags) {}

ParamInf::~ParamInf() = default;

bool ParamInf::isExplicitlyUnbound(uint64_t index) const {
  // The bit set is sized to the parameter list at construction, so an index past the list is a
  // caller's error and not a "no".
  assert(index < explicitlyUnbound.size() && "no such parameter");
  return explicitlyUnbound.test(index);
}

// Replaces references to parameters by the values bound so far. The result depends on when it is
// called, so callers substitute again after a step that may have bound something. Null stays null,
// and a replacement that yields null falls back to the input.
Type ParamInf::substitute(Type type) {
  if (!type)
    return type;
  // Without any value bound, most declared types come back as they are;
  // those known to do so are not walked again.
  if (evaluator.getIndexBindings().empty() &&
      evaluator.getDeclBindings().empty() &&
      getSharedState().getImpl().isLeftAloneWithoutBindings(type))
    return type;
  Type replaced = evaluator.replace(type);
  return replaced ? replaced : type;
}

TypedAttr ParamInf::substitute(TypedAttr value) {
  if (!value)
    return value;
  TypedAttr replaced = evaluator.replace(value);
  return replaced ? replaced : value;
}

bool ParamInf::hasFreeReferences(Type type) {
  // The substitution comes first, so a reference to an already bound parameter does not count as
  // free. The answer can turn from true to false as inference goes on.
  return type && refFinder.findOneReference(substitute(type)).has_value();
}

bool ParamInf::hasFreeReferences(TypedAttr value) {
  return value && refFinder.findOneReference(substitute(value)).has_value();
}

ZarnInflightDiag &ParamInf::startError(std::optional<llvm::SMLoc> loc) {
  // The pointer lets `finishInference` attach its note after the error was written. It follows the
  // latest call, so the note goes to the last error started.
  heldError = &diag.getDiag()(loc);
  return *heldError;
}

const ExprNode *ParamInf::getBindingsExpr() const {
  return bindings.getOperands().getExpr();
}

mlir::MLIRContext *ParamInf::getMLIRContext() const {
  // A callee without a parameter list has a null `pogList`, which cannot supply a context; the
  // declaration's operation does so instead.
  return pogList ? pogList.getContext() : decl.getOp()->getContext();
}

ZarnInflightDiag &
ParamInf::emitWrongType(ASTExprAnd<AnyValue> operand, size_t argIdx,
                        ASTType expected, PogListAttr pogs, CallSyntax syntax,
                        llvm::function_ref<void(ZarnInflightDiag &)> explain) {
  ZarnInflightDiag &started = startError(operand.expr->getLoc());
  // The expected type is shown with the values inferred so far, so the message names the concrete
  // type where one is known.
  ASTType target(substitute(Type(expected)));
  std::string calleeName =
      calleeDecl ? calleeDecl->getUserNameIfOperation().value_or("") : "";
  // A closure refused only for what it captures says more than a candidate
  // whose arguments do not fit at all.
  if (syntax != CallSyntax::kImplicitConvert &&
      emitCapturesForThinDiag(started, operand.ir, target, argIdx, pogs,
                              calleeName, shared)) {
    diag.markRefutedConstraint();
    return started;
  }
  emitWrongTypeDiag(started, operand, target, argIdx, pogs, syntax, shared,
                    bindings.getDecl(), explain);
  return started;
}

void ParamInf::holdFailure() {
  // Whatever failed reported its reason elsewhere (a refuted constraint, an
  // operand that was already an error); the candidate still carries an
  // error, which says nothing more.
  if (!diag.hasErrorEmitted())
    startError().abandon();
}

// Builds a reference by name for use in messages. Its type is substituted, so it prints with the
// parameters already settled.
TypedAttr ParamInf::paramRef(uint64_t index) {
  return ParamDeclRefAttr::get(pogList.getName(index),
                               substitute(paramTypes[index]));
}

/// The parameter list `type` describes, with its element bound; nulls when
/// `type` is no builtin parameter list.
static ASTType::ParameterListInfo getListInfo(Type type, SharedState &shared) {
  if (!type)
    return {};
  return ASTType(type).getParameterListInfo(&shared);
}

/// A spilled implicit-constructor operand stands for the one real operand
/// converted through argument 0.
static void
assertLegalForwardedOperandOrigins(const OperandsNeedingOriginsList &list) {
  assert(list.size() == 1 && list.front().argIdx == 0 &&
         list.front().operandIdx != OperandNeedingOrigin::kExprDestOperandIdx &&
         "a converted operand is spilled through its constructor's argument "
         "0 only");
  (void)list;
}

/// `value` seen in compile-time memory the way `needing`'s argument takes
/// it: owned for `owned_in_mem`, borrowed otherwise.
static AnyValue inMemoryFor(const OperandNeedingOrigin &needing, PValue value) {
  if (needing.getArgConvention() == ArgConvention::owned_in_mem)
    return PMRValue::getFromPValue(value);
  return PMBValue::getFromPValue(value);
}

//===----------------------------------------------------------------------===//
// Struct inference
//===----------------------------------------------------------------------===//

ASTType ParamInf::inferStructType(StructDeclOp op,
                                  const ParamBindings &bindings, ASTDecl *decl,
                                  DeferredTypingContext *deferred) {
  // Runs a complete inference for the struct's own parameter list and applies the verified values
  // to the struct. A null type means inference failed and has dealt with its error, so a caller
  // need not report again.
  TypeSignatureType signature = op.getSignature();
  ParamInf inference(bindings, signature.getParamTypes(),
                     signature.getParamListAttrs(),
                     /*allowImplicitConversions=*/true, decl,
                     /*discardDiags=*/false, deferred);
  VerifiedParamBindings verified = inference.inferForStruct();
  if (!verified)
    return {};
  return ASTType(verified.specializeStructType(op));
}

// The phases run from the strongest source to the weakest: written values, equalities among
// constraints, defaults, then unbound markers. Each fills what the earlier ones left open, and the
// first failure stops the chain. With an ellipsis the defaults are skipped, so that parameters
// left open become unbound and do not take their default. The constraints are checked last, once
// every parameter has a value or a marker.
VerifiedParamBindings ParamInf::inferForStruct() {
  CrashReporter frame(bindings.getExprLoc(), "ParamInf::inferForStruct",
                      shared);
  isStructInference = true;
  bool ok = succeeded(inferFromParamList()) &&
            succeeded(inferFromBodyConstraints()) &&
            (bindings.getBindingKind() == ParamBindings::kWithEllipsis ||
             succeeded(inferFromDefaults())) &&
            succeeded(finalizeWithUnbound()) && checkBodyConstraints({});
  VerifiedParamBindings result;
  // The result is copied out of the state on success alone. A failed inference returns the empty
  // result, which tests false, and `holdFailure` makes sure an error is recorded with it.
  if (ok)
    result = VerifiedParamBindings::fromState(*this);
  else
    holdFailure();
  finishInference();
  return result;
}

// Closes an inference, whether it succeeded or not. An error gains a note at the callee's
// declaration; constraints that could be neither proved nor refuted are deferred if the
// surrounding context collects them, and reported otherwise. With `discardDiags` set they are
// dropped.
void ParamInf::finishInference() {
  if (diag.hasErrorEmitted() && heldError && calleeDecl) {
    ZarnInflightDiag &held = *heldError;
    if (calleeDecl->getOpAs<FnOp>())
      held.attachNote(*calleeDecl) << "function declared here";
    else
      held.attachNote(*calleeDecl)
          << "'" << calleeDecl->getUserNameIfOperation().value_or("")
          << "' declared here";
  }
  if (discardDiags || unprovableConstraints.empty())
    return;
  if (DeferredTypingContext *deferred = getDeferredTypingContext()) {
    for (ConstraintAttr constraint : unprovableConstraints)
      deferred->defer(constraint, bindings.getExprLoc());
    return;
  }
  emitUnprovableConstraintsFromFitness(unprovableConstraints, shared,
                                       bindings.getExprLoc(), calleeDecl);
}

//===----------------------------------------------------------------------===//
// Explicit bindings
//===----------------------------------------------------------------------===//

LogicalResult ParamInf::inferFromParamList() {
  PogAssignment assignment;
  // Assignment decides which operand goes to which parameter before any type is looked at. Errors
  // such as it finds are started through the callback, so that `heldError` is set for the closing
  // note.
  const CallOperands &operands = bindings.getOperands();
  if (!operands.assignToPogs(pogList, /*isParamBinding=*/true, assignment,
                             [this](llvm::SMLoc loc) -> ZarnInflightDiag & {
                               return startError(loc);
                             }))
    return failure();

  size_t count = std::min(assignment.slots.size(), paramTypes.size());
  // The expected type is substituted anew on each turn, so a value bound early shapes the types
  // after it. If parameter 1 is typed by parameter 0 and parameter 0 was just bound to a type,
  // that type is what the value for parameter 1 is checked against.
  for (size_t i = 0; i != count; ++i) {
    ASTType expected(substitute(paramTypes[i]));
    int64_t slot = assignment.slots[i];
    if (slot == PogAssignment::kVariadic) {
      if (failed(inferVariadicBinding(i, expected, assignment)))
        return failure();
      continue;
    }
    // A negative slot means nothing was written for this parameter, which is left to the
    // constraints and defaults. The variadic marker must be tested before this.
    if (slot < 0)
      continue;
    const OperandValue &operand = operands.getOperands()[slot];
    FailureOr<TypedAttr> value =
        inferAndEmitOneParam(operand.value, expected, i);
    if (failed(value))
      return failure();
    // A null value is no failure: it stands for an underscore or for a value whose type still
    // depends on open parameters. Neither is bound here.
    if (*value && failed(bindExplicitValue(i, *value, operand.value.expr)))
      return failure();
  }
  return success();
}

LogicalResult ParamInf::bindExplicitValue(uint64_t index, TypedAttr value,
                                          const ExprNode *expr) {
  // The parameter may already have a value by the time its written one is ready. A second value
  // that is equal in canonical form is accepted, while a different one is a conflict and is
  // reported with both values.
  TypedAttr held = getBindings()[index];
  if (!held)
    return setInferredValue(index, value, /*suppressMaterialization=*/false);
  if (isEqualCanon(held, value))
    return success();
  // An operand bound the parameter while its explicit value waited for the
  // parameters its type depends on.
  ParamMatcher matcher(expr, *this, /*allowImplicitConversions=*/false);
  (void)matcher.error(MatchFailure::ValueConflict{index, held, value});
  ZarnInflightDiag &error = startError(expr->getLoc());
  error << "cannot bind parameter " << paramRef(index);
  matcher.getFailureReason()->addExplanation(error);
  return failure();
}

LogicalResult ParamInf::inferVariadicBinding(uint64_t index, ASTType expected,
                                             const PogAssignment &assignment) {
  // The operands are gathered into one list for a positional variadic. A keyword variadic is
  // refused even when nothing was passed to it, since this test precedes the one for an empty
  // list.
  if (!pogList.isPosVarArg(index)) {
    startError() << "Keyword variadics are not supported for parameters";
    return failure();
  }
  // No operands means nothing to bind yet. `inferFromDefaults` later gives the parameter an empty
  // list.
  if (assignment.positionalVariadic.empty())
    return success();
  llvm::ArrayRef<OperandValue> operands = bindings.getOperands().getOperands();
  ASTType::ParameterListInfo info = getListInfo(expected, shared);
  if (!info.elementType || !info.paramList)
    return failure();

  // A lone unpacked list is passed on whole: its inner value is matched against the variadic's own
  // type and not against the element type. This shortcut needs exactly one operand, because an
  // unpack next to others is no complete list.
  if (assignment.positionalVariadic.size() == 1) {
    const OperandValue &only = operands[assignment.positionalVariadic.front()];
    if (auto unpacked = llvm::dyn_cast_if_present<UnpackedAttr>(
            only.value.ir.getIfPValue().get())) {
      FailureOr<TypedAttr> value = inferAndEmitOneParam(
          {AnyValue(PValue(unpacked.getValue())), only.value.expr}, expected,
          index);
      if (failed(value))
        return failure();
      if (*value)
        return bindExplicitValue(index, *value, only.value.expr);
      return success();
    }
  }

  // Type values bound to a trait-bounded element share the merged bound.
  Type bound;
  // While the element type is open, each type value would otherwise bring its own metatype, and
  // the second could clash with what the first had inferred. Merging the bounds first gives them
  // one type in common.
  if (hasFreeReferences(info.elementType) &&
      llvm::isa_and_nonnull<MetaTypeOf<TraitType>>(
          SugarAttr::strip(ASTType(info.elementType).extractMetaType()))) {
    for (size_t k : assignment.positionalVariadic) {
      PValue value = operands[k].value.ir.getIfPValue();
      // One operand that is no plain type expression makes the merge pointless for the whole list,
      // so the bound is cleared and the operands are used as they stand.
      if (!value || !isFirstLevelTypeExpr(value.get())) {
        bound = {};
        break;
      }
      bound = bound ? mergeTwoMetaTypeBounds(shared, ASTType(bound),
                                             ASTType(value.get().getType()))
                    : value.get().getType();
      if (!bound)
        break;
    }
  }

  llvm::SmallVector<TypedAttr, 6> elements;
  // A waiting element does not end the loop. Those after it are still looked at, so they can bind
  // further parameters or report errors, but no list is built from a partial set.
  bool ready = true;
  for (size_t k : assignment.positionalVariadic) {
    ASTExprAnd<AnyValue> operand = operands[k].value;
    PValue value = operand.ir.getIfPValue();
    // The underscore is refused before `inferAndEmitOneParam` sees it. That method would mark the
    // whole variadic as unbound, not the one element.
    if (value && llvm::isa<UnboundAttr>(value.get())) {
      startError(operand.expr->getLoc())
          << "unbound syntax (i.e. `_`) cannot be passed as a variadic "
             "parameter"
          << operand.expr->getRange();
      return failure();
    }
    // The upcast gives the operand the merged bound as its type, so that each element infers the
    // same element type.
    if (bound && value)
      operand.ir = PValue(UpcastAttr::get(bound, value.get()));
    FailureOr<TypedAttr> element =
        inferAndEmitOneParam(operand, ASTType(info.elementType), index);
    if (failed(element))
      return failure();
    if (!*element) {
      ready = false;
      continue;
    }
    // The element type may have been settled by this very element, so it is substituted again. The
    // rebind then gives the element exactly the type the list declares.
    elements.push_back(getRebind(*element, substitute(info.elementType)));
  }
  if (!ready)
    return success();

  // By now the elements may have settled the list's type. With three operands, the list built from
  // it holds three elements in the order they were written.
  auto listType = llvm::dyn_cast_if_present<ParamListType>(
      SugarAttr::strip(substitute(info.paramList.getType())));
  if (!listType)
    return failure();
  TypedAttr list = ParamListAttr::get(getMLIRContext(), elements, listType);
  ParamMatcher matcher(getBindingsExpr(), *this,
                       /*allowImplicitConversions=*/false);
  // Binds the parameter that stands for the list inside the variadic's type. This has to precede
  // the last step, which substitutes that type and expects the list to be in it.
  if (failed(matcher.matchParams(list, info.paramList))) {
    ZarnInflightDiag &error = startError();
    error << "could not infer variadic parameter " << pogList.getName(index);
    if (matcher.getFailureReason())
      matcher.getFailureReason()->addExplanation(error);
    return failure();
  }
  // The variadic parameter itself holds no elements. Its type names the whole list by now, so the
  // single value of that type is all there is to bind.
  return setInferredValue(index, SingletonAttr::get(substitute(expected)),
                          /*suppressMaterialization=*/false);
}

/// The type and traits a fix-it for `given` lacking `traits` names. An
/// instance that has them only where one of its parameters has some traits
/// (a library's `Copyable where conforms_to(T, Copyable)`) is mended in
/// that parameter's type, followed inward; a type that lacks them outright
/// is mended itself. None when no single type's traits would mend it.
static std::optional<std::pair<ASTType, TraitType>>
findTypeToExtend(ASTType given, TraitType traits, SharedState &state) {
  while (true) {
    ASTDecl *decl = given.getDecl(state);
    auto structOp = decl ? decl->getOpAs<StructDeclOp>() : StructDeclOp();
    // Something that is no struct has no parameters to follow, so the search ends with the type at
    // hand.
    if (!structOp)
      return std::make_pair(given, traits);
    llvm::ArrayRef<ParamDeclAttr> params = structOp.getParams();
    llvm::ArrayRef<TypedAttr> bindings = given.getParamBindings();
    TypedAttr parameter;
    llvm::SmallVector<TraitSymbolAttr, 4> needed;
    bool outright = false;
    for (TraitSymbolAttr symbol : traits.getSymbols()) {
      ConstraintFailure failure;
      if (given.doesConformTo(TraitType::get(symbol), state, {}, &failure) ==
          TriState::Yes)
        continue;
      // With neither failed nor unproven conditions, the type lacks the trait whatever its
      // parameters are. This is noted and the other traits are still looked at, since a mixture of
      // both cases has no single answer.
      if (failure.failed.empty() && failure.unproven.empty()) {
        outright = true;
        continue;
      }
      // Only a condition that asks one parameter for traits names a type.
      for (llvm::ArrayRef<ConstraintAttr> list :
           {llvm::ArrayRef(failure.failed), llvm::ArrayRef(failure.unproven)})
        for (ConstraintAttr constraint : list) {
          auto query = llvm::dyn_cast<TypeConformsToTraitAttr>(
              constraint.getProposition());
          ParamDeclRefAttr ref =
              query ? extractParamDeclRef(query.getTypeValue()) : nullptr;
          std::optional<llvm::ArrayRef<TraitSymbolAttr>> asked =
              query ? query.getTraitSymbols() : std::nullopt;
          if (!ref || !asked)
            return std::nullopt;
          const auto *param = llvm::find_if(params, [&](auto declared) {
            return declared.getName() == ref.getName();
          });
          size_t index = param - params.begin();
          // Every condition must lead to the same bound value. If one trait asks something of the
          // first parameter and another asks it of the second, and their values differ, no single
          // type can be named.
          if (param == params.end() || index >= bindings.size() ||
              (parameter && parameter != bindings[index]))
            return std::nullopt;
          parameter = bindings[index];
          needed.append(asked->begin(), asked->end());
        }
    }
    // No condition pointed at a parameter, so the traits are lacking outright and the type itself
    // is the one to extend.
    if (!parameter)
      return std::make_pair(given, traits);
    if (outright || !Q::BROX::LIT::isTypeExpr(parameter))
      return std::nullopt;
    ASTType inner(parameter);
    sortAndDeduplicateTraitSymbols(needed);
    // Traits the inner type already has, or might have, are not asked for again. The search then
    // goes on with the inner type: for a struct that is copyable only where its parameter is,
    // bound to a type that is not, the next round looks at that type.
    llvm::erase_if(needed, [&](TraitSymbolAttr symbol) {
      return inner.doesConformTo(TraitType::get(symbol), state, {}, nullptr) !=
             TriState::No;
    });
    if (needed.empty())
      return std::nullopt;
    given = inner;
    traits = TraitType::get(traits.getContext(), needed);
  }
}

// The result has three states. `nullopt` means the value does not fit and nothing was reported, a
// null attribute means the conversion was tried and has reported its error, and anything else is
// the value in the expected type. Callers must test the optional before the attribute.
std::optional<TypedAttr> ParamInf::fitExplicitValue(TypedAttr value,
                                                    ASTType expected,
                                                    const ExprNode *expr,
                                                    IREmitter &emitter) {
  TypedAttr aligned = ParamMatcher::preAlignParam(value);
  // Equal canonical types need no conversion, just a rebind to the expected spelling.
  if (ASTType(expected).isEqualCanon(ASTType(aligned.getType())))
    return getRebind(aligned, expected);
  ASTExprAnd<CValue> candidate{CValue(PValue(aligned)), expr};
  // Asking first keeps the emitter from reporting an error for a value that simply does not fit,
  // so the caller can try a refined type or explain the mismatch itself.
  if (!IREmitter::canImplicitlyConvertToType(candidate, expected, decl, {},
                                             getDeferredTypingContext()))
    return std::nullopt;
  // Null after the conversion reported why it could not be emitted.
  return emitter
      .emitPValue({AnyValue(PValue(aligned)), expr}, EC_ParameterList, expected)
      .get();
}

// Turns one operand into a constant of the parameter's type, inferring other parameters from it on
// the way. It returns failure after an error, a null attribute when there is nothing to bind yet,
// and otherwise the converted value. It does not bind `paramIdx` itself; that is left to the
// caller. Written values, variadic elements and defaults all pass through here.
FailureOr<TypedAttr> ParamInf::inferAndEmitOneParam(ASTExprAnd<AnyValue> value,
                                                    ASTType expected,
                                                    uint64_t paramIdx) {
  IREmitter emitter(bindings.getDecl(), EC_ParameterList,
                    getDeferredTypingContext());
  PValue constant = value.ir.getIfPValue();
  if (constant && llvm::isa<UnboundAttr>(constant.get())) {
    // In a call the underscore leaves the parameter to the operands.
    if (isStructInference)
      explicitlyUnbound.set(paramIdx);
    return TypedAttr();
  }

  if (!constant) {
    // An operand without a constant may be a literal or overload set still waiting for a type. The
    // answer is either a type to emit the operand as, or a value, which must then be a constant
    // because a parameter list is evaluated at compile time.
    FailureOr<Q::SmartVariant<CValue, ASTType>> resolved =
        inferCValue(value, paramIdx, pogList, CallSyntax::kParamBindings,
                    expected, nullptr);
    if (failed(resolved))
      return failure();
    if (const ASTType *type = resolved->getIf<ASTType>()) {
      constant = emitter.emitPValue(value, EC_ParameterList, *type);
    } else {
      const CValue &concrete = resolved->get<CValue>();
      if (!concrete)
        return failure();
      constant = concrete.getIfPValue();
      if (!constant) {
        startError(value.expr->getLoc())
            << "cannot use a dynamic value in a parameter list"
            << value.expr->getRange();
        return failure();
      }
    }
    if (!constant)
      return failure();
    // The steps below read `value`, so it has to carry the constant from here on and not the
    // unresolved operand.
    value.ir = constant;
  }

  expected = ASTType(substitute(Type(expected)));
  // Open references in the expected type are matched against the value's own type first, which may
  // bind the parameters they name. The type is then substituted again to take up the result.
  if (hasFreeReferences(Type(expected))) {
    OperandsNeedingOriginsList spilled;
    if (failed(inferFromRVType(value, paramIdx, expected, pogList,
                               CallSyntax::kParamBindings, &spilled)))
      return failure();
    expected = ASTType(substitute(Type(expected)));
    // A non-empty list says that the type was found through a constructor that takes its operand
    // in memory. The value is therefore emitted from a compile-time memory form and returned at
    // once, without the fitting step below.
    if (!spilled.empty()) {
      assertLegalForwardedOperandOrigins(spilled);
      assert(!hasFreeReferences(Type(expected)) &&
             "a constructor conversion binds the whole type");
      PValue converted = emitter.emitPValue(
          {inMemoryFor(spilled.front(), constant), value.expr},
          EC_ParameterList, expected);
      if (!converted)
        return failure();
      return converted.get();
    }
  }
  // The type still depends on a parameter nobody has bound. The value waits, and the deferred bit
  // keeps `applyDefault` from filling the parameter with its default in the meantime.
  if (hasFreeReferences(Type(expected))) {
    deferredBindings.set(paramIdx);
    return TypedAttr();
  }
  if (llvm::isa<UnpackedAttr>(constant.get())) {
    startError(value.expr->getLoc())
        << "invalid unpack in non-variadic parameter binding"
        << value.expr->getRange();
    return failure();
  }

  std::optional<TypedAttr> fitted =
      fitExplicitValue(constant.get(), expected, value.expr, emitter);
  // A type can conform to more traits under the assumptions that hold at this place than its
  // declaration says. It is refined with them and tried a second time, but only if refining really
  // changed it; otherwise the same test would be repeated.
  if (!fitted && isTypeExpr(constant.get())) {
    Type denoted = ASTType(constant.get()).getMlirType();
    Type refined = maybeRefineTypeWithAssumptions(denoted, emitter.getDecl());
    if (refined && refined != denoted)
      fitted = fitExplicitValue(PValue(refined).get(), expected, value.expr,
                                emitter);
  }
  if (fitted) {
    if (!*fitted)
      return failure();
    return *fitted;
  }

  DeclResolver::DiagnosticDeclContextChanger context(&bindings.getDecl());
  // A struct given for a parameter bounded by traits: the traits it lacks,
  // in the user's words rather than the type of the type value. A closure
  // trait's mismatch is explained below.
  auto traits = llvm::dyn_cast<TraitType>(SugarAttr::strip(expected));
  if (traits && !ClosureEmitter::isClosureType(shared, expected)) {
    if (auto structMeta = llvm::dyn_cast<StructMetaType>(
            SugarAttr::strip(constant.get().getType()))) {
      ASTType given(structMeta.getType());
      llvm::SmallVector<TraitSymbolAttr, 2> missing;
      // Just the traits that are definitely missing are collected. If the answer for them is
      // merely unknown, the list stays empty and the general type mismatch below is reported.
      for (TraitSymbolAttr symbol : traits.getSymbols())
        if (given.doesConformTo(TraitType::get(symbol), shared, {}, nullptr) ==
            TriState::No)
          missing.push_back(symbol);
      if (!missing.empty()) {
        TraitType lackingTraits = TraitType::get(traits.getContext(), missing);
        ASTType lacking(lackingTraits);
        ZarnInflightDiag &error = startError(value.expr->getLoc());
        error << "type " << given << " does not conform to " << lacking
              << ", which ";
        if (calleeDecl)
          error << "'" << calleeDecl->getUserNameIfOperation().value_or("")
                << "' ";
        error << "parameter " << paramRef(paramIdx) << " requires";
        // Three outcomes follow: the given type is to be extended, a type inside its parameters
        // is, or no single type would do. In the last case the conditions are attached as notes
        // instead.
        std::optional<std::pair<ASTType, TraitType>> mend =
            findTypeToExtend(given, lackingTraits, shared);
        if (mend && mend->first == given) {
          error << "; add " << lacking << " to the traits of " << given;
        } else if (mend) {
          error << "; add " << ASTType(mend->second) << " to the traits of "
                << mend->first << ", which " << given << " needs for it";
        }
        error << value.expr->getRange();
        // Conditions no one type's traits meet are shown as they are written.
        if (!mend)
          for (TraitSymbolAttr symbol : missing) {
            // The conformance query is repeated because the first one was asked without a place to
            // store its reasons.
            ConstraintFailure reasons;
            given.doesConformTo(TraitType::get(symbol), shared, {}, &reasons);
            reasons.attachNotes(error);
          }
        return failure();
      }
    }
  }
  ZarnInflightDiag &error = startError(value.expr->getLoc());
  if (calleeDecl)
    error << "'" << calleeDecl->getUserNameIfOperation().value_or("") << "' ";
  error << "parameter " << paramRef(paramIdx) << " has " << expected
        << " type, but value has type " << ASTType(constant.get().getType())
        << value.expr->getRange();
  // A trait named where a type bounded by traits is asked for: the parameter
  // takes a type, which the trait is not.
  if (auto trait = llvm::dyn_cast<AnyTraitType>(
          SugarAttr::strip(constant.get().getType()));
      trait && traits && !ClosureEmitter::isClosureType(shared, expected))
    error.attachNote(value.expr->getLoc())
        << ASTType(trait.getType())
        << " is a trait, not a type; name a type that conforms to it: a "
           "struct that declares it, or a compile-time parameter bounded by "
           "it ('[T: "
        << ASTType(trait.getType())
               .getAsString(ASTTypePrinterContext{&shared, {}, false})
        << "]')";
  if (ClosureEmitter::isClosureType(shared, expected) &&
      llvm::isa<FnLiteralTypeGeneratorType>(
          SugarAttr::strip(constant.get().getType()))) {
    Q::SourceRange range = value.expr->getRange();
    llvm::SMLoc end = range.getEnd();
    // A range that is not byte-level may end at a token's start, so the adjuster gets to move the
    // end before the text is cut out. Otherwise the quoted expression could lose its last token.
    if (end.isValid() && !range.isByteLevel() && shared.getTokenEndAdjuster())
      shared.getTokenEndAdjuster()(end);
    llvm::StringRef text;
    // Both ends must be valid and in order before the pointers are subtracted, as a reversed range
    // would give a huge length.
    if (range.getStart().isValid() && end.isValid() &&
        end.getPointer() >= range.getStart().getPointer())
      text = llvm::StringRef(range.getStart().getPointer(),
                             end.getPointer() - range.getStart().getPointer());
    error.attachNote(value.expr->getLoc())
        << "a thin function cannot bind to a closure trait; use 'type_of("
        << text << ")' to pass its type instead";
  }
  shared.getClosureEmitter().noteIncompatibility(error, value.expr->getLoc(),
                                                 constant.get().getType(),
                                                 expected, emitter.getDecl());
  return failure();
}

//===----------------------------------------------------------------------===//
// Operands
//===----------------------------------------------------------------------===//

/// The result type of the constructor `constructor`, the callee constant of
/// a function or function-literal generator; null for anything else.
static ASTType getConstructorResultType(TypedAttr constructor) {
  if (!constructor)
    return {};
  Type type = SugarAttr::strip(constructor.getType());
  // A function literal's type wraps a symbol constant, and the generator is found in that
  // constant's type. Both forms then go the same way: generator, function type, declared result.
  if (auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(type))
    type = literal.getSymbolConstantAttr().getType();
  auto generator = llvm::dyn_cast_if_present<GeneratorType>(type);
  auto function = llvm::dyn_cast_if_present<FuncType>(
      generator ? SugarAttr::strip(generator.getBody()) : Type());
  return function ? ASTType(function.getUserResultType()) : ASTType();
}

// Finds the type an initializer literal would build by asking which constructor of `candidate`
// accepts its operands. Parameters not yet known are replaced by placeholders first, so the
// constructor's result can supply them. `nullopt` means no candidate or no usable constructor.
static std::optional<ASTType>
inferInitializerType(ASTDecl &scope, const InitializerUValue &literal,
                     ASTType candidate) {
  if (!candidate)
    return std::nullopt;
  SharedState &shared = scope.getState();
  IREmitter emitter(scope, EC_CallArgument);
  ASTType target = candidate.getWithUnknownParametersReplaced(shared);
  ExprDest dest(EC_CallArgument);
  CallOperands operands =
      literal.getOperandsForInferredType(target, dest, emitter);
  auto [constructor, answered] =
      OverloadSet::canConstructType(target, operands, scope);
  (void)answered;
  if (ASTType result = getConstructorResultType(constructor))
    return result;
  return std::nullopt;
}

// The expected type is tried first, so the context wins over the literal's own default type. The
// default is the fallback when the expected type is null or has no constructor for these operands.
std::optional<ASTType> ParamInf::tryInferInitializerType(
    ASTDecl &scope, const InitializerUValue &literal, ASTType expected) {
  if (std::optional<ASTType> type =
          inferInitializerType(scope, literal, expected))
    return type;
  return inferInitializerType(scope, literal,
                              literal.getDefaultType(scope.getState()));
}

// Settles an operand that may not have a type yet. A concrete operand comes back as it is, a null
// one as a null value, a literal as the type to build it with, and an overload set as the one
// function chosen from it. Callers must check which alternative they hold, and whether a value is
// null.
FailureOr<Q::SmartVariant<CValue, ASTType>>
ParamInf::inferCValue(ASTExprAnd<AnyValue> operand, size_t argIdx,
                      PogListAttr pogs, CallSyntax syntax, ASTType expected,
                      OperandsNeedingOriginsList *needingOrigins) {
  using Result = Q::SmartVariant<CValue, ASTType>;
  if (CValue concrete = operand.ir.getIfCValue())
    return Result(concrete);
  if (operand.ir.isNull())
    return Result(CValue());

  if (InitializerUValue literal = operand.ir.getIfInitializerUValue()) {
    std::optional<ASTType> type =
        tryInferInitializerType(bindings.getDecl(), literal, expected);
    // A literal that builds no type of its own (an empty list) may still
    // become the argument of an implicit constructor of the expected type.
    if (!type &&
        (!allowImplicitConversions || syntax == CallSyntax::kParamBindings)) {
      emitWrongType(operand, argIdx, expected, pogs, syntax);
      return failure();
    }
    // A missing type was turned away above for parameter bindings, so `type` can be read here. The
    // literal is emitted at once since a binding needs a constant, whereas a call argument goes on
    // with just its type.
    if (syntax == CallSyntax::kParamBindings) {
      IREmitter emitter(bindings.getDecl(), EC_ParameterList,
                        getDeferredTypingContext());
      PValue value = emitter.emitPValue(operand, EC_ParameterList, *type);
      if (!value)
        return failure();
      return Result(CValue(value));
    }
    ParamMatcher matcher(operand.expr, *this, allowImplicitConversions);
    if (type && succeeded(matcher.matchTypes(*type, expected)))
      return Result(*type);
    if (allowImplicitConversions) {
      CallOperands conversion(CallSyntax::kImplicitConvert, operand.expr,
                              ExprDest(EC_CallArgument), {operand});
      // The whole literal becomes the argument of an implicit constructor of the expected type.
      // This differs from the attempt above, where its elements were the constructor's arguments.
      auto [constructor, answered] = OverloadSet::canConstructType(
          expected.getWithUnknownParametersReplaced(shared), conversion, decl,
          needingOrigins);
      (void)answered;
      ASTType result = getConstructorResultType(constructor);
      if (result) {
        ParamMatcher::FailableScope scope(matcher);
        if (succeeded(matcher.matchTypes(result, expected))) {
          // Counted when the match holds, so a candidate reached by this conversion scores one
          // more than one that takes the literal directly.
          ++numConversions;
          return Result(result);
        }
        if (!matcher.getFailureReason())
          (void)matcher.error(MatchFailure::Unclassified{});
        // Reverting undoes what the failed match had bound but would lose its reason too. Saving
        // before and restoring after keeps the reason for the error below.
        ParamMatcher::FailableScope::SavedStateTy saved = scope.save();
        scope.revert();
        ParamMatcher::FailableScope::restore(std::move(saved), matcher);
      }
    }
    emitWrongType(operand, argIdx, expected, pogs, syntax,
                  [&](ZarnInflightDiag &error) {
                    if (matcher.getFailureReason())
                      matcher.getFailureReason()->addExplanation(error);
                  });
    return failure();
  }

  OverloadSetUValue setValue = operand.ir.getIfOverloadSetUValue();
  assert(setValue && "an operand is concrete, null or unresolved");
  const OverloadSet &set = setValue.getOverloadSet();
  // A set that carries a self value is a method already tied to an object, and it is not accepted
  // as a plain function value here.
  if (set.selfValue.ir) {
    emitWrongType(operand, argIdx, expected, pogs, syntax);
    return failure();
  }
  if (PValue single = set.getIfPValue())
    return Result(CValue(single));
  expected = ASTType(substitute(Type(expected)));
  // A fully known expected type can pick the overload by its signature. While it is still open
  // that is impossible, so the set is narrowed by its written parameters alone and must come down
  // to one function.
  if (!hasFreeReferences(Type(expected))) {
    PValue filtered = set.filterOverloadSetForValueType(
                             expected,
                             [this](llvm::SMLoc loc) -> ZarnInflightDiag & {
                               return startError(loc);
                             })
                          .first;
    if (!filtered) {
      // A set that names no fitting function without saying why.
      if (!diag.hasErrorEmitted())
        emitWrongType(operand, argIdx, expected, pogs, syntax);
      return failure();
    }
    return Result(CValue(filtered));
  }
  if (PValue filtered = set.filterOverloadSetForParamBindings(nullptr))
    return Result(CValue(filtered));
  emitWrongType(operand, argIdx, expected, pogs, syntax);
  return failure();
}

// Binds open parameters by matching an operand's type against the declared one. The attempts go
// from cheap to costly: equal types, direct match, the type it materializes to, an implicit
// conversion, and finally the default of the parameter that blocked the match. Success can also
// mean that the value fits without anything to infer, or that it was put off.
LogicalResult
ParamInf::inferFromRVType(ASTExprAnd<AnyValue> operand, size_t argIdx,
                          ASTType expectedType, PogListAttr pogs,
                          CallSyntax syntax,
                          OperandsNeedingOriginsList *needingOrigins) {
  DeclResolver::DiagnosticDeclContextChanger context(calleeDecl);
  ASTType expected(substitute(Type(expectedType)));
  FailureOr<Q::SmartVariant<CValue, ASTType>> resolved =
      inferCValue(operand, argIdx, pogs, syntax, expected, needingOrigins);
  if (failed(resolved))
    return failure();
  // When a type comes back, `inferCValue` has already matched it against the expected one. A null
  // value offers nothing to infer from. Both count as success.
  if (resolved->is<ASTType>() || !resolved->get<CValue>())
    return success();

  CValue concrete = resolved->get<CValue>();
  ASTType actual = concrete.getRValueType();
  if (actual.isEqualCanon(expected))
    return success();
  // A wildcard argument is accepted where the declared type is fully known. With open references
  // it goes on, as it must still be matched.
  if (llvm::isa_and_nonnull<NameLookupArgWildcardType>(Type(actual)) &&
      !hasFreeReferences(Type(expected)))
    return success();

  ParamMatcher matcher(operand.expr, *this, allowImplicitConversions);
  std::optional<ParamMatcher::FailableScope::SavedStateTy> saved;
  {
    ParamMatcher::FailableScope scope(matcher);
    if (succeeded(matcher.matchTypes(actual, expected)))
      return success();
    if (!matcher.getFailureReason())
      (void)matcher.error(MatchFailure::Unclassified{});
    // The reason of this first, direct match is the one shown to the user at the end, since it
    // speaks of the types as written. It is saved before the revert, because the later attempts
    // record reasons of their own.
    saved = scope.save();
    scope.revert();
  }

  // A value that exists at compile time only is matched again by the type it takes at run time.
  // This adds one to the conversion count, against two for an implicit conversion, so it ranks
  // between that and an exact match.
  if (Type target = actual.getNonmaterializableTarget(shared)) {
    ParamMatcher::FailableScope scope(matcher);
    if (succeeded(matcher.matchTypes(target, expected))) {
      ++numConversions;
      return success();
    }
    if (!matcher.getFailureReason())
      (void)matcher.error(MatchFailure::Unclassified{});
    scope.revert();
  }

  auto report = [&]() -> LogicalResult {
    ParamMatcher::FailableScope::restore(*saved, matcher);
    auto explain = [&](ZarnInflightDiag &error) {
      matcher.getFailureReason()->addExplanation(error);
    };
    // This kind of failure is no clash of types: the parameter could have been inferred but was
    // not. It therefore gets its own wording and not the one for a wrong type.
    if (saved->failure.getKind() == MatchFailure::kUnboundButInferrable) {
      ZarnInflightDiag &error = startError(operand.expr->getLoc());
      error << "failed to infer from type " << actual;
      explain(error);
    } else {
      emitWrongType(operand, argIdx, expected, pogs, syntax, explain);
    }
    return failure();
  };

  if (!allowImplicitConversions)
    return report();

  // The two are added before the conversion is tried. A candidate that comes this far and still
  // succeeds carries them, even when the default below is what makes it fit.
  numConversions += 2;
  // An open struct type can be learned from the result of one of its constructors. A closed type
  // leaves nothing to infer, so it is enough to ask whether a conversion exists, and a "no" is
  // final.
  if (hasFreeReferences(Type(expected))) {
    if (llvm::isa<StructType>(SugarAttr::strip(Type(expected)))) {
      if (succeeded(inferByImplicitConstruction(
              operand, concrete, expected, syntax, needingOrigins, matcher)))
        return success();
    }
  } else {
    ConversionFailure conversionFailure;
    if (IREmitter::canImplicitlyConvertToType(
            {concrete, operand.expr}, expected, bindings.getDecl(), {},
            getDeferredTypingContext(), &conversionFailure))
      return success();
    ParamMatcher::FailableScope::restore(*saved, matcher);
    emitWrongType(operand, argIdx, expected, pogs, syntax,
                  [&](ZarnInflightDiag &error) {
                    std::move(conversionFailure).addExplanation(error);
                    matcher.getFailureReason()->addExplanation(error);
                  });
    return failure();
  }

  // A parameter the expected type depends on may come from its default.
  if (const auto *unresolved =
          saved->failure.getIf<MatchFailure::DependsOnUnresolved>()) {
    uint64_t p = unresolved->index;
    bool explicitBinding = syntax == CallSyntax::kParamBindings;
    if (!explicitBinding || isStructInference) {
      // The default is bound for good, and then the whole method runs again with the original
      // declared type, which now has one reference less. For instance, if the match stopped at
      // parameter 2, its default is placed and the operand is matched against a type in which
      // parameter 2 is known. Each retry binds another parameter, so the recursion ends.
      if (TypedAttr defaultValue = pogList.getDefault(p)) {
        assert(!getBindings()[p] &&
               "shouldn't have inferred this if we failed because of it");
        TypedAttr substituted = substitute(defaultValue);
        if (failed(setInferredValue(p, substituted, false)))
          return failure();
        TypedAttr placed = getBindings()[p];
        LogicalResult retried = inferFromRVType(operand, argIdx, expectedType,
                                                pogs, syntax, nullptr);
        // The retry may have rewritten the binding while matching. The value placed from the
        // default is put back so that it stays the one in force.
        if (succeeded(retried) && getBindings()[p] != placed)
          evaluator.overwriteIndexBinding(p, placed);
        return retried;
      }
    } else {
      // In a call, the operands may still bind the parameter, so its default would come too early.
      // The written value waits instead of failing.
      deferredBindings.set(argIdx);
      return success();
    }
  }
  return report();
}

LogicalResult ParamInf::inferByImplicitConstruction(
    ASTExprAnd<AnyValue> operand, CValue value, ASTType expected,
    CallSyntax syntax, OperandsNeedingOriginsList *needingOrigins,
    ParamMatcher &matcher) {
  ASTType target = expected.getWithUnknownParametersReplaced(shared);
  OperandsNeedingOriginsList local;
  OperandsNeedingOriginsList *spilled =
      needingOrigins ? needingOrigins : &local;
  // The caller may pass a list that already has entries. Remembering its size tells those of this
  // attempt apart from the earlier ones.
  size_t before = spilled->size();
  auto construct = [&](AnyValue argument) {
    CallOperands conversion(CallSyntax::kImplicitConvert, operand.expr,
                            ExprDest(EC_CallArgument),
                            {ASTExprAnd<AnyValue>{argument, operand.expr}});
    return OverloadSet::canConstructType(target, conversion, decl, spilled)
        .first;
  };
  ASTType result = getConstructorResultType(construct(AnyValue(value)));
  if (result && syntax == CallSyntax::kParamBindings &&
      spilled->size() > before) {
    // The constructor wants the operand in memory: ask again with it there.
    OperandsNeedingOriginsList forwarded(spilled->begin() + before,
                                         spilled->end());
    assertLegalForwardedOperandOrigins(forwarded);
    PValue constant = value.getIfPValue();
    if (constant) {
      // The entries of the first attempt are removed so that the second does not add to them. With
      // an empty list at the start, the first attempt makes it one entry long, truncation takes it
      // back to zero, and if the retry records nothing the saved entry is appended, giving one
      // again. `inferAndEmitOneParam` relies on that entry to know it must emit the conversion.
      spilled->truncate(before);
      result = getConstructorResultType(
          construct(inMemoryFor(forwarded.front(), constant)));
      assert(result && "a spilled operand still finds its constructor");
      if (spilled->size() == before)
        spilled->append(forwarded.begin(), forwarded.end());
    }
  }
  if (!result)
    return failure();
  // The constructor's result type now carries concrete parameters in the places where the expected
  // type is open, and matching the two binds them. A failed match is reverted, so it leaves no
  // half-made bindings for the caller's next attempt.
  ParamMatcher::FailableScope scope(matcher);
  if (succeeded(matcher.matchTypes(result, expected)))
    return success();
  if (!matcher.getFailureReason())
    (void)matcher.error(MatchFailure::Unclassified{});
  scope.revert();
  return failure();
}

//===----------------------------------------------------------------------===//
// Equalities among the body constraints
//===----------------------------------------------------------------------===//

namespace {
/// Collects the positional references to the callee's own parameters: those
/// whose binder depth is the walk's depth. Replaces nothing.
class ParamIndexRefCollector
    : public IndexParameterReplacer<ParamIndexRefCollector> {
public:
  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth) {
    if (auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr);
        ref && ref.getDepth() == depth)
      indices.insert(ref.getIndex());
    return nullptr;
  }
  void collect(TypedAttr value) { (void)replace(value); }

  llvm::SmallSetVector<uint64_t, 4> indices;
};
} // namespace

// Only conjunctions are taken apart, because each side of an `and` must hold. An equality under
// another operator might be false and proves nothing. From `(a == b and c == d) and e`, with `e`
// no equality, two pairs are collected.
static void collectEqualityPropositions(
    TypedAttr proposition,
    llvm::SmallVectorImpl<std::pair<TypedAttr, TypedAttr>> &pairs) {
  if (!proposition)
    return;
  if (auto identity = getIdentityProposition(proposition)) {
    pairs.push_back(*identity);
    return;
  }
  if (auto conjunction = llvm::dyn_cast<ParamOperatorAttr>(proposition);
      conjunction && conjunction.getOpcode() == POC::and_)
    for (TypedAttr operand : conjunction.getOperands())
      collectEqualityPropositions(operand, pairs);
}

LogicalResult ParamInf::inferFromBodyConstraints() {
  if (!pogList)
    return success();
  llvm::SmallVector<std::pair<TypedAttr, TypedAttr>, 4> pairs;
  for (ConstraintAttr constraint : pogList.getBodyConstraints())
    collectEqualityPropositions(constraint.getProposition(), pairs);
  if (pairs.empty())
    return success();

  // Maps each parameter to the pairs that mention it, so that a new binding wakes just those pairs
  // and not the whole list.
  llvm::DenseMap<uint64_t, llvm::SmallVector<size_t, 2>> pairsOfParam;
  for (auto [i, pair] : llvm::enumerate(pairs)) {
    ParamIndexRefCollector collector;
    collector.collect(pair.first);
    collector.collect(pair.second);
    for (uint64_t index : collector.indices)
      pairsOfParam[index].push_back(i);
  }

  llvm::SmallVector<size_t, 8> worklist;
  for (size_t i = 0, e = pairs.size(); i != e; ++i)
    worklist.push_back(i);
  while (!worklist.empty()) {
    // Pairs are taken from the back. Take pair 0 as `A == B` and pair 1 as `B == 4`, with both
    // parameters open. Pair 1 comes first and binds B to 4, which queues both pairs again; pair 1
    // is now closed and is skipped, and pair 0 binds A to 4.
    size_t i = worklist.pop_back_val();
    TypedAttr lhs = substitute(pairs[i].first);
    TypedAttr rhs = substitute(pairs[i].second);
    bool lhsFree = hasFreeReferences(lhs), rhsFree = hasFreeReferences(rhs);
    // Two open sides teach nothing yet, and two known sides have nothing left to infer. Whether
    // two known sides really are equal is not judged here but by the later check of the
    // constraints.
    if (lhsFree == rhsFree)
      continue;
    TypedAttr concrete = lhsFree ? rhs : lhs;
    TypedAttr open = lhsFree ? lhs : rhs;
    ParamIndexRefCollector collector;
    // `open` has been substituted, so the references collected from it were unbound before this
    // match. Pairs are queued again only for parameters that became bound, which is why the loop
    // ends.
    collector.collect(open);
    ParamMatcher matcher(getBindingsExpr(), *this,
                         /*allowImplicitConversions=*/false);
    ParamMatcher::FailableScope scope(matcher);
    if (failed(matcher.matchParams(concrete, open))) {
      if (!matcher.getFailureReason())
        (void)matcher.error(MatchFailure::Unclassified{});
      // A failed match is not an error at this point. Its partial bindings are undone, and the
      // parameter can still get its value from a default.
      scope.revert();
      continue;
    }
    for (uint64_t index : collector.indices)
      if (index < getBindings().size() && getBindings()[index])
        if (auto it = pairsOfParam.find(index); it != pairsOfParam.end())
          worklist.append(it->second.begin(), it->second.end());
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Defaults and what stays unbound
//===----------------------------------------------------------------------===//

LogicalResult ParamInf::applyDefault(uint64_t index, TypedAttr value) {
  // An underscore outranks a default: the user asked for the parameter to stay open.
  if (isExplicitlyUnbound(index))
    return success();
  TypedAttr substituted = substitute(value);
  // A default that refers to a parameter still without a value cannot be used. That is no failure;
  // the parameter goes on to `finalizeWithUnbound`.
  if (hasFreeReferences(substituted))
    return success();
  FailureOr<TypedAttr> result =
      inferAndEmitOneParam({AnyValue(PValue(substituted)), getBindingsExpr()},
                           ASTType(substitute(paramTypes[index])), index);
  if (failed(result))
    return failure();
  // Converting the default can bind this same parameter through inference, and that binding is
  // kept. A deferred parameter has a written value waiting for it, which the default must not
  // displace.
  if (*result && !getBindings()[index] && !deferredBindings.test(index))
    return setInferredValue(index, *result, /*suppressMaterialization=*/true);
  return success();
}

// The first loop goes in index order, so a default may use the parameters before it. The second
// runs afterwards and gives variadics without a value an empty list, since a default must have its
// chance first.
LogicalResult ParamInf::inferFromDefaults() {
  size_t count = paramTypes.size();
  llvm::ArrayRef<PogMetadataAttr> declared = bindings.getDeclaredTypeParams();
  for (size_t i = 0; i != count; ++i) {
    if (getBindings()[i])
      continue;
    if (TypedAttr value = pogList.getDefault(i)) {
      if (failed(applyDefault(i, value)))
        return failure();
      continue;
    }
    // The second source is the parameter list of the declared type, read at the same index. Its
    // default is used only if it has no free references, as the check here is made before
    // `applyDefault` is called.
    if (i < declared.size()) {
      if (TypedAttr value = declared[i].getDefaultValue();
          value && !hasFreeReferences(value)) {
        if (failed(applyDefault(i, value)))
          return failure();
        continue;
      }
    }
    if (isStructInference)
      continue;
    // An origin parameter whose origin is known takes the library's value.
    auto origin =
        llvm::dyn_cast_if_present<StructType>(SugarAttr::strip(paramTypes[i]));
    // The shape is tested piece by piece, with the parameter count checked before index 1 is read.
    // A struct that merely shares the name but not the two parameters, or whose second one is no
    // origin, is passed over.
    if (!origin ||
        origin.getSymbol().getLeafReference().getValue() != "Origin" ||
        origin.getParamValues().size() != 2 || !origin.getParamValues()[1] ||
        !llvm::isa<OriginType>(
            SugarAttr::strip(origin.getParamValues()[1].getType())))
      continue;
    auto substituted =
        llvm::dyn_cast_if_present<StructType>(substitute(Type(origin)));
    if (!substituted || hasFreeReferences(Type(substituted)))
      continue;
    TypedAttr known = substituted.getParamValues()[1];
    // An unbound origin is as good as none, and no value can be made from it.
    if (!known || llvm::isa<UnboundAttr>(known))
      continue;
    IREmitter emitter(bindings.getDecl(), EC_TypeParameter);
    PValue value = emitter.getStdlibOriginOf(
        known, shared.translateLocation(bindings.getDecl().getLoc()));
    if (value && failed(setInferredValue(i, value.get(), false)))
      return failure();
  }

  for (size_t i = 0; i != count; ++i) {
    if (getBindings()[i])
      continue;
    bool qualifies = pogList.isPosVarArg(i);
    ASTType::ParameterListInfo info = getListInfo(paramTypes[i], shared);
    if (!qualifies && !isStructInference &&
        pogList.getPassingKind(i) == PassingKind::inferred)
      qualifies = info.paramList != nullptr;
    if (!qualifies)
      continue;
    // The information is read again from the substituted type because the first loop may have
    // bound the list. If a reference is still there, the list is open and gets matched with an
    // empty one; otherwise its contents are kept.
    info = getListInfo(substitute(paramTypes[i]), shared);
    if (auto ref =
            llvm::dyn_cast_if_present<ParamIndexRefAttr>(info.paramList)) {
      auto listType =
          llvm::dyn_cast<ParamListType>(SugarAttr::strip(ref.getType()));
      ParamMatcher matcher(getBindingsExpr(), *this,
                           /*allowImplicitConversions=*/false);
      if (!listType ||
          failed(matcher.matchParams(
              ParamListAttr::get(getMLIRContext(), {}, listType), ref))) {
        startError() << "could not infer default variadic parameter "
                     << pogList.getName(i);
        return failure();
      }
    }
    // As in `inferVariadicBinding`, the parameter takes the single value of its type, so the list
    // has to be bound before this line.
    if (failed(setInferredValue(
            i, SingletonAttr::get(substitute(paramTypes[i])), false)))
      return failure();
  }
  return success();
}

// Decides the fate of parameters that nothing has bound: an unbound marker or an error. It must be
// the last phase to bind anything, because the marker fills the slot and later phases would take
// the parameter for settled.
LogicalResult ParamInf::finalizeWithUnbound() {
  if (!pogList || pogList.getPogs().empty())
    return success();
  for (size_t i = 0, e = paramTypes.size(); i != e; ++i) {
    if (TypedAttr value = getBindings()[i]) {
      assert(!llvm::isa<UnboundAttr>(value) &&
             "inference never binds the unbound marker");
      continue;
    }
    PassingKind kind = pogList.getPassingKind(i);
    // What a value borrows is no parameter a program spells: a type written
    // without its origins takes any, as if written with '_'.
    bool isOrigins =
        llvm::isa<OriginSetType, OriginType>(SugarAttr::strip(paramTypes[i]));
    // Outside struct inference this is false throughout, so a call has to settle all its
    // parameters. A struct type may be left partly open, but a plain positional parameter without
    // underscore or ellipsis is still an error.
    bool mayStayUnbound =
        isStructInference &&
        (isExplicitlyUnbound(i) || isOrigins || kind == PassingKind::inferred ||
         kind == PassingKind::implicit ||
         bindings.getBindingKind() != ParamBindings::kPlain);
    if (mayStayUnbound) {
      // The marker is typed by the substituted declaration. Going by index, a type that depends on
      // an earlier open parameter already sees that parameter's marker.
      evaluator.overwriteIndexBinding(
          i, UnboundAttr::get(substitute(paramTypes[i])));
      continue;
    }
    if (kind == PassingKind::kw) {
      startError() << "missing required keyword-only parameter: "
                   << pogList.getName(i);
      return failure();
    }
    DeclResolver::DiagnosticDeclContextChanger context(&bindings.getDecl());
    ZarnInflightDiag &error = startError(bindings.getExprLoc());
    if (calleeDecl && calleeDecl->getOpAs<StructDeclOp>())
      error << "'" << calleeDecl->getUserNameIfOperation().value_or("") << "' ";
    error << "failed to infer parameter " << paramRef(i);
    if (FnOp fn = calleeDecl ? calleeDecl->getOpAs<FnOp>() : FnOp()) {
      if (auto parent =
              llvm::dyn_cast_if_present<StructDeclOp>(fn->getParentOp())) {
        TypeSignatureType signature = parent.getSignature();
        // An index within the parent struct's parameter count is taken as one of the struct's. If
        // the struct has two parameters, a failure at index 1 is reported as the struct's, and one
        // at index 2 as the method's own.
        if (signature && i < signature.getParamTypes().size()) {
          error << " of parent struct '" << parent.getSymName() << "'";
          // The declaration is used for the note when it really belongs to this struct operation.
          // Otherwise the note falls back to the operation's location.
          if (ASTDecl *parentDecl = calleeDecl->getParent();
              parentDecl && parentDecl->getOp() == parent.getOperation())
            error.attachNote(*parentDecl) << " struct declared here";
          else
            error.attachNote(parent.getLoc()) << " struct declared here";
          return failure();
        }
      }
    }
    if (isStructInference)
      error << ", specify the parameter or use '_' or '...' to unbind the "
               "parameter explicitly";
    return failure();
  }
  return success();
}
