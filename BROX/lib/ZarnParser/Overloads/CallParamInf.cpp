//===- CallParamInf.cpp - Inferring the parameters of one call candidate --===//
//
// Beyond the phases of struct inference, a call infers from each operand
// under its argument convention, from variadic lists, keyword dictionaries
// and packs, from the result destination, from a list literal's size and,
// for constructors and struct methods, from the result type and the
// receiver. Every failure leaves its reason in the state's diagnostic.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Overloads/ParamInf.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprConversions.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/OverloadFitness.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Overloads/ParamMatcher.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/CrashReporter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using mlir::failure;
using mlir::LogicalResult;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;

// The base class gets what inference needs about the parameters. This class adds the call's side:
// the operands, the slot each argument was given, and a list that collects the operands whose
// origin cannot be named yet.
CallParamInf::CallParamInf(const ParamBindings &bindings,
                           llvm::ArrayRef<mlir::Type> paramTypes,
                           PogListAttr pogList, bool allowImplicitConversions,
                           ASTDecl *calleeDecl, bool discardDiags,
                           FnTypeGeneratorType calleeGenerator,
                           const CallOperands &callOperands,
                           const PogAssignment &assignment,
                           OperandsNeedingOriginsList &needingOrigins)
    : ParamInf(bindings, paramTypes, pogList, allowImplicitConversions,
               calleeDecl, discardDiags),
      calleeGenerator(calleeGenerator), callOperands(callOperands),
      assignment(assignment), needingOrigins(needingOrigins) {}

CallParamInf::~CallParamInf() = default;

/// The origin type of a reference pack's origin.
static OriginType getPackOriginType(RefPackType pack) {
  // The sugar has to come off first, because the cast looks at the outermost type only. It is a
  // checked `cast`, so a pack whose origin has another type is a broken invariant and not a user
  // error.
  return llvm::cast<OriginType>(SugarAttr::strip(pack.getOrigin().getType()));
}

static bool isUnpack(ArgUnpackStyle style) {
  return style == ArgUnpackStyle::kPositionalUnpack ||
         style == ArgUnpackStyle::kKeywordUnpack;
}

/// "s" unless `count` is 1.
static llvm::StringRef plural(uint64_t count) { return count == 1 ? "" : "s"; }

static mlir::TypedAttr indexZero(mlir::MLIRContext *context) {
  return mlir::IntegerAttr::get(mlir::IndexType::get(context), 0);
}

LogicalResult CallParamInf::failOriginsMismatch() {
  // Result slots, variadic lists and packs all report an origin mismatch through here, at the
  // location of the call and not of a single operand.
  startError(callOperands.getExprLoc()) << kArgumentOriginsMismatchMessage;
  return failure();
}

//===----------------------------------------------------------------------===//
// Driver
//===----------------------------------------------------------------------===//

VerifiedParamBindings CallParamInf::inferForCall() {
  // The phases shared with struct inference can tell from this flag that they now run for a call.
  // It has to be set before `inferAll` starts.
  isStructInference = false;
  CrashReporter frame(bindings.getExprLoc(), "CallParamInf::inferForCall",
                      shared);
  // The bindings are handed out only when every phase has succeeded. A failure holds the
  // diagnostic and returns an empty result, which callers have to test for.
  if (succeeded(inferAll()))
    return VerifiedParamBindings::fromState(*this);
  holdFailure();
  return {};
}

LogicalResult CallParamInf::inferAll() {
  // The order of the phases decides which source binds a parameter first. Explicit bindings and
  // the literal size come before the operands, and defaults come after them, so a default is
  // considered only once the operands have had their chance.
  if (failed(inferFromParamList()) || failed(inferOptionalLiteralSize()))
    return failure();

  FuncType body = calleeGenerator.getBody();
  // The two counts may differ, so only arguments that have both a type in the signature and a slot
  // are visited.
  size_t numArgs =
      std::min<size_t>(body.getArguments().size(), assignment.slots.size());
  for (size_t c = 0; c != numArgs; ++c)
    if (failed(inferArgument(c)))
      return failure();

  // The two phases below need the function's declaration. A call through a plain function value
  // has none and goes straight on to the constraints and defaults.
  if (FnOp fn = calleeDecl ? calleeDecl->getOpAs<FnOp>() : FnOp()) {
    if (fn.getSpecialFunctionInfo().hasFlag(
            SpecialFunctionInfo::constructsSelf) &&
        failed(inferSelfFromInitResult()))
      return failure();
    if (!fn.getIsStatic() &&
        llvm::isa_and_nonnull<StructDeclOp>(fn->getParentOp()) &&
        failed(inferCTADParams()))
      return failure();
  }

  // Constraints of the body come before defaults here, so a value that a constraint determines is
  // in place before a default is looked at.
  if (failed(inferFromBodyConstraints()) || failed(inferFromDefaults()))
    return failure();
  // Bindings that were deferred in the first pass get a second one, now that operands and defaults
  // may have supplied the values they were waiting for.
  if (deferredBindings.any() && failed(inferFromParamList()))
    return failure();
  // The constraints are checked last, because they have to be judged against the final value of
  // each parameter and not against a partial set.
  if (failed(finalizeWithUnbound()) ||
      !checkBodyConstraints(bindings.getBodyConstraints()))
    return failure();
  return success();
}

LogicalResult CallParamInf::inferArgument(size_t argIdx) {
  FuncType body = calleeGenerator.getBody();
  // Arguments are inferred from left to right, and each type is substituted with what is bound so
  // far. A parameter bound by the first operand therefore shows up as its value in the type of the
  // second.
  ASTType expected(substitute(body.getArguments()[argIdx]));
  ArgConvention conv = body.getArgConvention(argIdx);
  int64_t slot = assignment.slots[argIdx];

  // A slot of zero or more is an index into the written operands. The negative ones are sentinels,
  // which the switch below tells apart.
  if (slot >= 0) {
    const OperandValue &operand = callOperands.getOperands()[slot];
    if (isUnpack(operand.unpackStyle)) {
      startError(operand.value.expr->getLoc())
          << "unpacked positional arguments are only supported for callees "
             "that expect a variadic pack argument at this position; to "
             "forward a runtime pack to a fixed-arity callee, route the call "
             "through a dispatcher whose argument is itself a variadic pack "
             "(e.g. `def shim[Ts: TypeList[Trait=AnyType, ...], //, callee: "
             "def(*args: *Ts) thin](...): callee(*pack)`)"
          << operand.value.expr->getRange();
      return failure();
    }
    return inferOneOperand(operand.value, slot, argIdx, expected, conv);
  }

  switch (slot) {
  case PogAssignment::kUseDefault: {
    // The default value is inferred from as if it had been written at the call. It may mention
    // parameters itself, so it is substituted first. It has no operand index, hence the -1.
    TypedAttr value = body.getArgListAttrs().getDefault(argIdx);
    assert(value && "default value is missing");
    return inferOneOperand(
        {AnyValue(PValue(substitute(value))), getBindingsExpr()}, -1, argIdx,
        expected, conv);
  }
  case PogAssignment::kNoOperand: {
    // An error slot contributes nothing to inference. A result slot can still bind the origin and
    // address space of the reference it is declared with.
    if (conv == ArgConvention::byref_error)
      return success();
    assert(conv == ArgConvention::byref_result &&
           "only a result or error slot is left without operand");
    auto slotType = llvm::dyn_cast<RefType>(SugarAttr::strip(Type(expected)));
    assert(slotType && "a result slot is a reference");
    if (!inferResultSlot(slotType, argIdx, callOperands.getDest()))
      return failOriginsMismatch();
    return success();
  }
  case PogAssignment::kVariadic:
    return inferVariadicArgument(argIdx, expected, conv);
  default:
    llvm_unreachable("an assignment slot is an operand or a sentinel");
  }
}

LogicalResult CallParamInf::inferVariadicArgument(size_t argIdx,
                                                  ASTType expected,
                                                  ArgConvention conv) {
  FuncType body = calleeGenerator.getBody();
  llvm::ArrayRef<OperandValue> operands = callOperands.getOperands();
  // Both values feed the ranking of candidates: a variadic that receives operands sets
  // `usesVariadic`, while one that is left empty counts as one conversion.
  if (!assignment.positionalVariadic.empty() ||
      !assignment.keywordVariadic.empty())
    usesVariadic = true;
  else
    ++numConversions;

  if (body.isKwVarArg(argIdx)) {
    // A lone `**` unpack is matched against the whole dictionary type. Slot assignment has
    // rejected an unpack next to other keywords, so the loop below sees only named operands.
    if (assignment.keywordVariadic.size() == 1) {
      size_t k = assignment.keywordVariadic.front();
      if (operands[k].unpackStyle == ArgUnpackStyle::kKeywordUnpack)
        return inferOneOperand(operands[k].value, k, argIdx, expected, conv);
    }
    // Each named value is passed to the dictionary as an owned value in memory. The reference type
    // made here only gives `inferOneOperand` the shape that this convention expects, so any origin
    // will do.
    ASTType valueType(RefType::getAnyOrigin(
        expected.getKwargsDictRefValueType(), /*isMutable=*/true, 0));
    for (size_t k : assignment.keywordVariadic)
      if (failed(inferOneOperand(operands[k].value, k, argIdx, valueType,
                                 ArgConvention::owned_in_mem)))
        return failure();
    return success();
  }

  if (body.isPosVarArg(argIdx)) {
    // A lone `*` unpack passes on an existing list, so it is matched against the whole argument
    // type. Next to other operands it is rejected in the loop below.
    if (assignment.positionalVariadic.size() == 1) {
      size_t k = assignment.positionalVariadic.front();
      if (operands[k].unpackStyle == ArgUnpackStyle::kPositionalUnpack)
        return inferOneOperand(operands[k].value, k, argIdx, expected, conv);
    }
    ASTType list(RefType::stripRefConvention(expected, conv));
    if (!list.hasVariadicListShape())
      return failure();
    ASTType::VariadicListInfo info = list.getVariadicListInfo();
    auto originType = llvm::dyn_cast_if_present<OriginType>(
        info.origin ? SugarAttr::strip(info.origin.getType()) : Type());
    assert(originType && "a variadic list's origin is an origin");
    ArgConvention elementConv = body.getVariadicConvention(argIdx);
    ASTType elementRef(RefType::get(info.elementType, info.origin, 0u));
    llvm::ArrayRef<size_t> variadic = assignment.positionalVariadic;
    auto isUntyped = [&](size_t k) {
      InitializerUValue literal = operands[k].value.ir.getIfInitializerUValue();
      return literal && literal.needsContextualType();
    };
    // Literals with no type of their own (`[]`) come after the elements
    // that bind the element type, which they then take.
    bool untypedLast = hasFreeReferences(Type(info.elementType)) &&
                       llvm::any_of(variadic, isUntyped) &&
                       !llvm::all_of(variadic, isUntyped);
    // The vector is indexed by written position and not by visiting order, so the union of origins
    // built below does not depend on which pass handled an element.
    llvm::SmallVector<TypedAttr, 6> origins(variadic.size());
    // Entries before this index come from earlier arguments. The sort below starts here, so it
    // leaves them where they are.
    size_t firstNeedingOrigin = needingOrigins.size();
    // The second pass runs only when untyped literals were put off. For `f([], x)` with a free
    // element type, the first pass visits `x` and binds the type, and the second visits `[]`.
    for (bool untypedPass : {false, true}) {
      if (untypedPass && !untypedLast)
        break;
      for (auto [position, k] : llvm::enumerate(variadic)) {
        if (untypedLast && isUntyped(k) != untypedPass)
          continue;
        const OperandValue &operand = operands[k];
        if (isUnpack(operand.unpackStyle)) {
          startError(operand.value.expr->getLoc())
              << "cannot unpack a value into a variadic argument"
              << operand.value.expr->getRange();
          return failure();
        }
        if (failed(inferOneOperand(operand.value, k, argIdx, elementRef,
                                   elementConv)))
          return failure();
        origins[position] =
            collectElementOrigin(operand.value, info.elementType, argIdx, k,
                                 elementConv, originType);
      }
    }
    // The call still emits its elements in the order written.
    if (untypedLast)
      std::stable_sort(
          needingOrigins.begin() + firstNeedingOrigin, needingOrigins.end(),
          [](const OperandNeedingOrigin &a, const OperandNeedingOrigin &b) {
            return a.operandIdx < b.operandIdx;
          });
    // The origin of the list has to cover every element, so the union of the collected origins is
    // matched against the declared one. Implicit conversions are off, because an origin either
    // fits or does not.
    ParamMatcher matcher(getBindingsExpr(), *this,
                         /*allowImplicitConversions=*/false);
    if (failed(matcher.matchParams(OriginUnionAttr::get(origins, originType),
                                   info.origin)))
      return failOriginsMismatch();
    return success();
  }

  assert(body.isPack(argIdx) && "Unknown variadic");
  ASTType pack(substitute(RefType::stripRefConvention(expected, conv)));
  if (!pack.hasVariadicPackShape())
    return failure();
  // A lone `*` unpack forwards an existing pack whole. In all other cases, including no operands
  // at all, the pack is built element by element.
  if (assignment.positionalVariadic.size() == 1) {
    size_t k = assignment.positionalVariadic.front();
    if (operands[k].unpackStyle == ArgUnpackStyle::kPositionalUnpack)
      return forwardPack(operands[k], k, pack);
  }
  return bindPackElements(argIdx, pack);
}

//===----------------------------------------------------------------------===//
// Variadic packs
//===----------------------------------------------------------------------===//

/// Binds the last parameter of the pack type `pack` to the single value its
/// type has, as the pack's own description asks.
static void bindPackSingleton(ParamMatcher &matcher, ASTType pack,
                              llvm::function_ref<Type(Type)> substitute) {
  // Not every pack has such a parameter. A failed match is ignored, and both callers go on to
  // return success.
  TypedAttr last = pack.getVariadicPackInfo().lastParam;
  if (!last)
    return;
  (void)matcher.matchParams(SingletonAttr::get(substitute(last.getType())),
                            last);
}

LogicalResult CallParamInf::forwardPack(const OperandValue &operand,
                                        size_t index, ASTType pack) {
  (void)index;
  const ExprNode *expr = operand.value.expr;
  // Forwarding needs a value whose type is the same pack declaration as the argument's. An
  // unresolved value has no type to print, so the message describes the value itself instead.
  ASTType actual = operand.value.ir.getRValueTypeIfResolvable();
  if (!actual || !actual.hasVariadicPackShape() ||
      actual.getDecl(shared) != pack.getDecl(shared)) {
    ZarnInflightDiag &error = startError(expr->getLoc());
    error << "cannot unpack value of type ";
    if (actual)
      error << actual;
    else
      printUValueTypeInfo(operand.value.ir, error);
    error << " into a variadic pack argument; expected a VariadicPack"
          << expr->getRange();
    return failure();
  }

  // The ownership is the second to last parameter of the pack type. It is compared in canonical
  // form, so two spellings of the same value are equal.
  TypedAttr actualOwnership = actual.getVariadicPackInfo().secondLastParam;
  TypedAttr expectedOwnership = pack.getVariadicPackInfo().secondLastParam;
  if (!isEqualCanon(actualOwnership, expectedOwnership)) {
    startError(expr->getLoc())
        << "cannot unpack a variadic pack into a call that requires a "
           "different ownership. Expected "
        << expectedOwnership << ", got " << actualOwnership;
    return failure();
  }

  auto actualRefs = llvm::dyn_cast_if_present<RefPackType>(
      actual.getVariadicPackInfo(shared));
  auto expectedRefs =
      llvm::dyn_cast_if_present<RefPackType>(pack.getVariadicPackInfo(shared));
  if (!actualRefs || !expectedRefs)
    return failure();
  TypedAttr actualMutable = getPackOriginType(actualRefs).getIsMutable();
  TypedAttr expectedMutable = getPackOriginType(expectedRefs).getIsMutable();
  // The conjunction must leave the expected mutability unchanged. A mutable pack fits an immutable
  // argument, as true and false give the expected false. An immutable pack for a mutable argument
  // gives false where true is expected, and is rejected.
  if (ParamOperatorAttr::get(POC::and_, actualMutable, expectedMutable) !=
      expectedMutable) {
    startError(expr->getLoc())
        << "cannot unpack a variadic pack into a call that requires a "
           "stricter mutability. Expected "
        << expectedMutable << ", got " << actualMutable;
    return failure();
  }

  // The element types are matched before the origins, and the second match is skipped when the
  // first fails. Either failure gives the same message, to which the matcher adds its reason when
  // it has one.
  ParamMatcher matcher(expr, *this, allowImplicitConversions);
  if (failed(matcher.matchParams(actualRefs.getVariadic(),
                                 expectedRefs.getVariadic())) ||
      failed(matcher.matchParams(actualRefs.getOrigin(),
                                 expectedRefs.getOrigin()))) {
    ZarnInflightDiag &error = startError(expr->getLoc());
    error << "cannot unpack a pack of type "
          << ASTType(actualRefs.getParamListElementType()) << " ("
          << actualRefs.getVariadic()
          << ") into a call that expects a pack of type "
          << ASTType(expectedRefs.getParamListElementType()) << " ("
          << expectedRefs.getVariadic() << ")";
    if (matcher.getFailureReason())
      matcher.getFailureReason()->addExplanation(error);
    return failure();
  }
  bindPackSingleton(matcher, pack, [this](Type t) { return substitute(t); });
  return success();
}

LogicalResult CallParamInf::bindPackElements(size_t argIdx, ASTType pack) {
  FuncType body = calleeGenerator.getBody();
  llvm::ArrayRef<OperandValue> operands = callOperands.getOperands();
  llvm::ArrayRef<size_t> variadic = assignment.positionalVariadic;
  auto refs =
      llvm::dyn_cast_if_present<RefPackType>(pack.getVariadicPackInfo(shared));
  if (!refs)
    return failure();
  Type bound = refs.getParamListElementType();
  OriginType originType = getPackOriginType(refs);
  TypedAttr elementTypes = refs.getVariadic();
  // Set when the element types are known already, for example through an explicit binding. The
  // operands are then checked against those types; otherwise the types are derived from the
  // operands.
  ParamListAttr fixed = refs.getVariadicIfResolved();
  llvm::StringRef argName = body.getArgName(argIdx);
  // An empty pack has no operand to point at, so errors fall back to the expression of the
  // bindings.
  const ExprNode *firstExpr = variadic.empty()
                                  ? getBindingsExpr()
                                  : operands[variadic.front()].value.expr;

  size_t n = variadic.size();
  // The lengths are compared before the loop, which indexes the fixed values by position. Three
  // known types and two operands give "expected 3 elements in variadic pack, got 2 argument
  // values".
  if (fixed && fixed.getValues().size() != n) {
    size_t size = fixed.getValues().size();
    startError(firstExpr->getLoc())
        << "expected " << uint64_t(size) << " element" << plural(size)
        << " in variadic pack, got " << uint64_t(n) << " argument value"
        << plural(n);
    return failure();
  }

  IREmitter emitter(decl, EC_TypeParameter);
  ArgConvention elementConv = body.getVariadicConvention(argIdx);
  llvm::SmallVector<TypedAttr, 6> origins, elements;
  for (auto [position, k] : llvm::enumerate(variadic)) {
    const OperandValue &operand = operands[k];
    const ExprNode *expr = operand.value.expr;
    if (isUnpack(operand.unpackStyle)) {
      startError(expr->getLoc())
          << "concatenating unpacked positional arguments is not supported"
          << expr->getRange();
      return failure();
    }

    TypedAttr element;
    if (fixed) {
      element = fixed.getValues()[position];
    } else {
      // A literal such as `[]` may have no type of its own. It gets one here if it can be inferred
      // with the trait bound as the context; if not, the element has no type and the call fails.
      ASTType type = operand.value.ir.getRValueTypeIfResolvable();
      if (!type)
        if (InitializerUValue literal =
                operand.value.ir.getIfInitializerUValue())
          if (std::optional<ASTType> inferred = tryInferInitializerType(
                  bindings.getDecl(), literal, ASTType(bound)))
            type = *inferred;
      if (!type) {
        startError(expr->getLoc())
            << "could not infer type of parameter pack " << argName
            << " given value with unresolved type" << expr->getRange();
        return failure();
      }
      // Some types cannot exist at run time and name another type to stand in for them. The pack
      // has to list that target, since this is what the element will be when it is passed.
      if (Type target = type.getNonmaterializableTarget(shared))
        type = ASTType(target);
      element = TypeParamAttr::get(type, type.extractMetaType());
      // Conformance is tested before the element is converted to the bound, so that a type lacking
      // it gets an error naming the argument, the type and the trait.
      ConversionFailure conversionFailure;
      if (!IREmitter::canImplicitlyConvertToType(
              {CValue(PValue(element)), expr}, ASTType(bound), decl, {},
              nullptr, &conversionFailure)) {
        ZarnInflightDiag &error = startError(expr->getLoc());
        error << "an element of " << argName << " with type " << type
              << " does not conform to trait " << ASTType(bound)
              << "; either prove the conformance with 'conforms_to', or add "
                 "conformance";
        std::move(conversionFailure).addExplanation(error);
        return failure();
      }
      // The list needs elements typed exactly as the bound. An identical type is kept as it is. A
      // type that is equal only in canonical form, or a metatype that is not a struct's, goes
      // through the emitter, and the rest are wrapped in an upcast.
      Type elementType = element.getType();
      bool same = ASTType(elementType).isEqualCanon(ASTType(bound));
      if ((same && elementType != bound) ||
          (!same &&
           llvm::isa<NonStructTypeType>(SugarAttr::strip(elementType))))
        element = emitter
                      .emitPValue({AnyValue(PValue(element)), expr},
                                  EC_TypeParameter, ASTType(bound))
                      .get();
      else if (!same)
        element = UpcastAttr::get(bound, element);
      if (!element)
        return failure();
    }

    // Settling the element type does not yet check the operand itself. It is now inferred like an
    // ordinary argument against a reference to that element, which also adds its passing cost.
    RefType elementRef = refs.getElementRefTypeFor(ASTType(element));
    if (failed(inferOneOperand(operand.value, k, argIdx, ASTType(elementRef),
                               elementConv)))
      return failure();
    origins.push_back(collectElementOrigin(operand.value,
                                           elementRef.getElementType(), argIdx,
                                           k, elementConv, originType));
    elements.push_back(element);
  }

  ParamMatcher matcher(firstExpr, *this, allowImplicitConversions);
  if (failed(matcher.matchParams(OriginUnionAttr::get(origins, originType),
                                 refs.getOrigin())))
    return failOriginsMismatch();
  // The collected types are bound to the pack's type list as one value, in the order written. With
  // known types this matches the list against itself.
  auto listType =
      llvm::dyn_cast<ParamListType>(SugarAttr::strip(elementTypes.getType()));
  if (!listType || failed(matcher.matchParams(
                       ParamListAttr::get(getMLIRContext(), elements, listType),
                       elementTypes))) {
    startError(firstExpr->getLoc())
        << "assigning " << uint64_t(n) << " operand" << plural(n)
        << " to an unresolvable variadic pack argument";
    return failure();
  }
  bindPackSingleton(matcher, pack, [this](Type t) { return substitute(t); });
  return success();
}

TypedAttr CallParamInf::collectElementOrigin(
    const ASTExprAnd<AnyValue> &operand, Type elementType, size_t argIdx,
    size_t operandIdx, ArgConvention conv, OriginType originType) {
  const AnyValue &value = operand.ir;
  // The coroutine of an asynchronous call borrows its pack's elements until
  // it ends, after the call: a place given up to it is moved into a
  // temporary of its own, which the pack's origin then names.
  bool async = (calleeGenerator.getBody().getFnEffects() & FnEffects::async) ==
               FnEffects::async;
  if (value.isMValue() && !(async && conv != ArgConvention::owned_in_mem &&
                            givesUpPlace(operand))) {
    // The operand's own origin can be used only if the callee will refer to that very place:
    // default address space, the same element type so that no conversion makes a new value, and,
    // for owned elements, a value that is already an rvalue.
    RefType reference = value.getMValueType();
    bool owned = value.isKindIn(VariantValueStorageBase::kRValueKinds);
    if (reference && reference.isDefaultAddrSpace() &&
        ASTType(substitute(elementType))
            .isEqualCanon(ASTType(reference.getElementType())) &&
        (conv != ArgConvention::owned_in_mem || owned))
      return OriginMutCastAttr::get(reference.getOrigin(), Type(originType));
  }
  // Otherwise the element will live in a temporary that does not exist yet. The operand is
  // recorded with the type the temporary needs, and any origin serves as a placeholder so that
  // inference can go on.
  needingOrigins.push_back(
      {operandIdx, argIdx, ASTType(substitute(elementType)), calleeGenerator});
  return AnyOriginAttr::get(Type(originType));
}

//===----------------------------------------------------------------------===//
// One operand
//===----------------------------------------------------------------------===//

LogicalResult CallParamInf::inferOneOperand(ASTExprAnd<AnyValue> operand,
                                            int64_t operandIdx, size_t argIdx,
                                            ASTType expectedType,
                                            ArgConvention conv) {
  DeclResolver::DiagnosticDeclContextChanger context(calleeDecl);
  FuncType body = calleeGenerator.getBody();
  PogListAttr argList = body.getArgListAttrs();
  CallSyntax syntax = callOperands.getSyntax();
  // Substituted again although callers may have done so already: the elements of a variadic share
  // one expected type, and an earlier element may have bound a parameter in it.
  ASTType expected(substitute(Type(expectedType)));
  ASTType valueType(RefType::stripRefConvention(expected, conv));
  ParamMatcher matcher(operand.expr, *this, allowImplicitConversions);
  bool needsOrigin = false;
  const AnyValue &value = operand.ir;

  switch (conv) {
  case ArgConvention::ref:
  case ArgConvention::mutref: {
    auto declared = llvm::dyn_cast<RefType>(SugarAttr::strip(Type(expected)));
    assert(declared && "a reference argument has a reference type");
    if (value.isMValue()) {
      // A value in memory that is neither of the two kinds tested below may not be written
      // through, so its reference is treated as immutable unless it is known to be so already.
      RefType actual = value.getMValueType();
      if (!value.getIfMLValue() && !value.getIfMBPValue() &&
          !actual.isMutableKnown(false))
        actual = actual.getWithMutability(false);
      // Element types go first, because matching them may bind parameters that the rest of the
      // reference type mentions. The declared type is then substituted again before the references
      // are compared as a whole.
      bool fits = succeeded(matcher.matchTypes(actual.getElementType(),
                                               declared.getElementType()));
      if (fits) {
        Type refreshed = substitute(Type(expected));
        fits = hasFreeReferences(refreshed)
                   ? succeeded(matcher.matchTypes(actual, refreshed))
                   : IREmitter::canZeroCostConvert(
                         ASTType(actual), ASTType(refreshed), shared,
                         bindings.getDecl()) == TriState::Yes;
      }
      if (!fits) {
        emitWrongType(operand, argIdx, expected, argList, syntax);
        return failure();
      }
      // A place given up here is moved into a temporary of its own, which
      // what the call hands back then reaches instead of the place.
      needsOrigin = givesUpPlace(operand);
    } else {
      // A temporary can be read through a reference but not stand in for a mutable place.
      // Mutability that is still a parameter gets through here and is settled by the origin match
      // below.
      if (declared.isMutableKnown(true)) {
        startError(operand.expr->getLoc())
            << "mutable reference argument " << body.getArgName(argIdx)
            << " cannot bind to temporary value";
        return failure();
      }
      {
        // Without a place of its own, the value offers any immutable origin, and address space 0
        // after it. Each attempt has its own scope, so one that fails is rolled back and does not
        // fail the operand.
        ParamMatcher::FailableScope scope(matcher);
        if (failed(matcher.matchSingleEltStruct(
                AnyOriginAttr::get(getMLIRContext(), false),
                declared.getOrigin()))) {
          if (!matcher.getFailureReason())
            (void)matcher.error(MatchFailure::Unclassified{});
          scope.revert();
        }
      }
      {
        ParamMatcher::FailableScope scope(matcher);
        if (failed(matcher.matchSingleEltStruct(indexZero(getMLIRContext()),
                                                declared.getAddressSpace()))) {
          if (!matcher.getFailureReason())
            (void)matcher.error(MatchFailure::Unclassified{});
          scope.revert();
        }
      }
      // The reference will point at a temporary, whose real origin has to be filled in later. The
      // record is made further down, once the type is settled.
      needsOrigin = true;
    }
    break;
  }
  case ArgConvention::mut: {
    // The callee writes back through this argument, so an rvalue or a read-only value is refused
    // before any types are compared.
    if (!value.isKindIn(VariantValueStorageBase::kLValueKinds)) {
      ZarnInflightDiag &error = startError(operand.expr->getLoc());
      // For a method, argument 0 is the receiver, which the user did not write as an argument. The
      // message speaks of the method and the value's type instead of an argument name.
      if ((syntax == CallSyntax::kMethodCall ||
           syntax == CallSyntax::kMethodCallSynthetic) &&
          argIdx == 0) {
        error << "invalid use of mutating method on rvalue of type ";
        if (ASTType type = value.getRValueTypeIfResolvable())
          error << type;
        else
          printUValueTypeInfo(value, error);
      } else {
        error << "value passed to mutable argument " << body.getArgName(argIdx)
              << " must be mutable";
      }
      error << operand.expr->getRange();
      IREmitter::explainReadOnlyName(error, operand.expr, decl);
      return failure();
    }
    ASTType place = value.getIfLValue().getRValueType();
    // A wildcard place has no type that could be matched, so it is accepted without binding
    // anything or adding to the cost.
    if (llvm::isa_and_nonnull<NameLookupArgWildcardType>(Type(place)))
      return success();
    if (failed(matcher.matchTypes(place, valueType))) {
      ZarnInflightDiag &error = startError(operand.expr->getLoc());
      error << "l-value of type " << place
            << " cannot be converted to reference of type " << valueType
            << operand.expr->getRange();
      if (matcher.getFailureReason())
        matcher.getFailureReason()->addExplanation(error);
      return failure();
    }
    break;
  }
  case ArgConvention::byref_result:
  case ArgConvention::byref_error:
    // Slot assignment gives result slots no operand; a function type
    // written by hand can still name the convention on an argument.
    startError(operand.expr->getLoc())
        << "result slot convention on argument " << body.getArgName(argIdx)
        << " cannot take an operand" << operand.expr->getRange();
    return failure();
  // Signatures the parser builds never pass owned registers; one written
  // as a raw function type takes its operand like a read value.
  case ArgConvention::owned:
  case ArgConvention::read:
  case ArgConvention::read_mem:
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    break;
  }

  // A local list, because a conversion records its operand by the numbering of the converting
  // constructor's call. The entry is translated below before it joins the list of this call.
  OperandsNeedingOriginsList spilled;
  if (failed(inferFromRVType(operand, argIdx, valueType, argList, syntax,
                             &spilled)))
    return failure();

  // An operand gets at most one record here. If the reference itself needs a temporary, that
  // record is used and anything the conversion spilled is left out.
  if (needsOrigin) {
    needingOrigins.push_back({static_cast<size_t>(operandIdx), argIdx,
                              ASTType(substitute(Type(valueType))),
                              calleeGenerator});
  } else if (!spilled.empty()) {
    assert(spilled.size() == 1 && spilled.front().argIdx == 0 &&
           spilled.front().operandIdx !=
               OperandNeedingOrigin::kExprDestOperandIdx &&
           "a converted operand is spilled through its constructor's "
           "argument 0 only");
    // In the constructor's numbering the operand has its own index, so it is replaced with the
    // index in this call. The argument index and type stay those of the constructor, where the
    // temporary is needed.
    OperandNeedingOrigin entry = spilled.front();
    entry.operandIdx = static_cast<size_t>(operandIdx);
    needingOrigins.push_back(entry);
  }
  // Matching may have bound parameters of the type. The cost tests below need the final type to
  // decide on register passing and equality.
  valueType = ASTType(substitute(Type(valueType)));

  // What passing the operand costs, for ranking.
  if (conv != ArgConvention::read &&
      valueType.isRegisterPassable(operand.expr->getLoc(), shared))
    ++passingCost;
  // A value that still has to be converted adds no further cost here, since the costs below are
  // about passing the value as it is. Values that are not yet concrete skip this exit.
  CValue concrete = value.getIfCValue();
  if (concrete && !concrete.getRValueType().isEqualCanon(valueType))
    return success();
  bool inMemoryConv =
      conv == ArgConvention::owned_in_mem || conv == ArgConvention::deinit_mem;
  // Giving a place to a parameter that takes ownership in memory costs 2, and giving a temporary
  // to one that does not costs 1. A temporary for an owned parameter adds nothing here, so
  // overloads taking ownership rank better for temporaries and those that borrow rank better for
  // places.
  if (value.isKindIn(VariantValueStorageBase::kBValueKinds |
                     VariantValueStorageBase::kLValueKinds)) {
    if (inMemoryConv)
      passingCost += 2;
  } else if (value.isKindIn(VariantValueStorageBase::kRValueKinds |
                            VariantValueStorageBase::kUnresolvedKinds)) {
    if (!inMemoryConv)
      ++passingCost;
  }
  return success();
}

//===----------------------------------------------------------------------===//
// The result, constructors, methods and list literals
//===----------------------------------------------------------------------===//

bool CallParamInf::inferResultSlot(RefType slot, size_t argIdx,
                                   const ExprDest &dest) {
  const ExprNode *expr = getBindingsExpr();
  // Counts against a candidate that returns through memory what could have come back in a
  // register.
  if (ASTType(slot.getElementType()).isRegisterPassable(expr->getLoc(), shared))
    ++passingCost;
  // Only the origin and address space can still be open for the destination to decide. If both are
  // bound, nothing is left to infer and the slot is accepted.
  bool freeSpace = hasFreeReferences(slot.getAddressSpace());
  bool freeOrigin = hasFreeReferences(slot.getOrigin());
  if (!freeSpace && !freeOrigin)
    return true;

  RefType actual;
  // With a place to write to, the result's origin and address space are those of that place, taken
  // from its reference type.
  if (MLValue place = dest.getDirectMLValueIfPresent()) {
    actual = llvm::dyn_cast<RefType>(place.get().getType());
  } else {
    // The result goes to a temporary, whose origin the call supplies.
    needingOrigins.push_back({OperandNeedingOrigin::kExprDestOperandIdx, argIdx,
                              ASTType(slot.getElementType()), calleeGenerator});
    // Starting from the slot itself keeps whatever is bound already. Only the free parts are
    // replaced, by any mutable origin and by address space 0, so the match below concerns just
    // those.
    actual = slot;
    if (freeOrigin)
      actual = actual.getWithOrigin(AnyOriginAttr::get(getMLIRContext(), true));
    if (freeSpace)
      actual = actual.getWithAddressSpace(indexZero(getMLIRContext()));
  }
  if (!actual)
    return false;
  ParamMatcher matcher(expr, *this, /*allowImplicitConversions=*/false);
  return succeeded(matcher.matchSingleEltStruct(actual.getAddressSpace(),
                                                slot.getAddressSpace())) &&
         succeeded(matcher.matchSingleEltStruct(actual.getOrigin(),
                                                slot.getOrigin()));
}

LogicalResult CallParamInf::inferSelfFromInitResult() {
  // The constructor's declared result may fix some of the struct's parameters. If it returns the
  // struct with 8 as parameter 0, then parameter 0 is bound to 8, or checked against 8 when it has
  // a value already.
  ASTType result(substitute(calleeGenerator.getBody().getUserResultType()));
  llvm::ArrayRef<TypedAttr> bound = result.getParamBindings();
  const ExprNode *expr = getBindingsExpr();
  for (size_t i = 0, e = std::min(bound.size(), paramTypes.size()); i != e;
       ++i) {
    TypedAttr value = getBindings()[i];
    TypedAttr declared = bound[i];
    // A declared parameter that is absent or identical to the current value teaches nothing, so no
    // matcher is needed for it.
    if (!declared || value == declared)
      continue;
    ParamMatcher matcher(expr, *this, allowImplicitConversions);
    // With a value already bound, the match runs from that value to the declared one. It can bind
    // parameters mentioned in the declared value, and it fails if the two contradict each other.
    if (value) {
      if (succeeded(matcher.matchParams(value, declared)))
        continue;
      startError(expr->getLoc())
          << "return type " << result << " parameter "
          << ParamIndexRefAttr::get(getMLIRContext(), 0, i, declared.getType())
          << " value " << declared << " doesn't match expected value " << value;
      return failure();
    }
    // A declared value that still has free references cannot be assigned yet, so parameter `i`
    // stays open for the later phases.
    if (hasFreeReferences(declared))
      continue;
    // A reference to parameter `i` itself is the target of the match, so matching the declared
    // value against it binds that parameter. Its type is substituted first, as it may depend on
    // earlier ones.
    auto ref = ParamIndexRefAttr::get(getMLIRContext(), 0, i,
                                      substitute(paramTypes[i]));
    if (succeeded(matcher.matchParams(declared, ref)))
      continue;
    startError(expr->getLoc())
        << "return type " << result << " parameter "
        << ParamIndexRefAttr::get(getMLIRContext(), 0, i, ref.getType())
        << " value " << TypedAttr(ref) << " doesn't match expected value "
        << declared;
    return failure();
  }
  return success();
}

LogicalResult CallParamInf::inferCTADParams() {
  // The receiver is whatever operand fills argument 0, however written.
  if (assignment.slots.empty() || assignment.slots.front() < 0)
    return success();
  int64_t selfIdx = assignment.slots.front();
  FuncType body = calleeGenerator.getBody();
  if (body.getArguments().empty())
    return success();
  ArgConvention conv = body.getArgConvention(0);
  Type argument = body.getArguments().front();
  // The convention wraps the receiver type in a reference. It is taken off to find the struct's
  // declaration, and put back below where the convention needs it.
  Type selfType = RefType::stripRefConvention(argument, conv);
  ASTDecl *typeDecl = ASTType(selfType).getDecl(shared);
  if (!typeDecl)
    return success();
  Type self = typeDecl->getTypeDeclSelf();
  if (!self)
    return success();
  // Without parameters there is no name to turn into a position.
  auto structOp = typeDecl->getOpAs<StructDeclOp>();
  if (structOp && !structOp.getParams().empty()) {
    // The struct's own type names its parameters, while inference works with positions. Replacing
    // names with positions from 0 lets a match against the receiver bind the parameters by index.
    ParamDeclRemapper remapper(structOp.getParams(), 0);
    if (Type remapped = remapper.replace(self))
      self = remapped;
  }
  // Conventions other than these two expect a reference, so the struct type is put into the
  // argument's reference, which keeps its origin and address space.
  if (conv != ArgConvention::read && conv != ArgConvention::owned)
    if (auto reference = llvm::dyn_cast<RefType>(argument))
      self = reference.getWithElement(self);
  return inferOneOperand(callOperands.getOperands()[selfIdx].value, selfIdx, 0,
                         ASTType(self), conv);
}

LogicalResult CallParamInf::inferOptionalLiteralSize() {
  llvm::ArrayRef<OperandValue> operands = callOperands.getOperands();
  // The literal is recognized by its last operand, a keyword marker. Without the marker, or
  // without a parameter list to search, the phase has nothing to do.
  if (operands.empty() || !operands.back().keyword ||
      operands.back().keyword.getValue() != "__list_literal__" || !pogList)
    return success();
  std::optional<size_t> sizeIndex;
  for (auto [i, pog] : llvm::enumerate(pogList.getPogs()))
    if (pog.getName() && pog.getName().getValue() == "__literal_size__") {
      sizeIndex = i;
      break;
    }
  // A callee that does not declare the size parameter can still take a list literal. It simply
  // receives no size.
  if (!sizeIndex || *sizeIndex >= paramTypes.size())
    return success();
  mlir::MLIRContext *context = getMLIRContext();
  IREmitter emitter(bindings.getDecl(), EC_ParameterList);
  // The marker is not an element, hence the minus one: four operands with the marker last give a
  // size of 3.
  TypedAttr count = mlir::IntegerAttr::get(mlir::IndexType::get(context),
                                           operands.size() - 1);
  CValue size = emitter.emitInt(
      {AnyValue(PValue(count)), callOperands.getExpr()}, EC_ParameterList);
  PValue constant = size.getIfPValue();
  // A parameter needs a compile-time constant. Anything else means that building the integer has
  // failed, so the call cannot go on.
  if (!constant) {
    startError(callOperands.getExprLoc())
        << "cannot infer the size of the list literal with a previously "
           "diagnosed error";
    return failure();
  }
  return setInferredValue(*sizeIndex, constant.get(),
                          /*suppressMaterialization=*/false);
}
