//===- ParamMatcher.cpp - Inferring parameters by structural matching -----===//

#include "BROX/ZarnParser/Overloads/ParamMatcher.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprConversions.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPTypes.h"

#include "llvm/Support/Debug.h"

// Infers a callee's parameters by walking an actual and a declared type or value side by side.
// Types go through matchTypes and values through matchParams, which recurse into each other until
// a declared parameter reference meets an actual value and matchBinding records it in the shared
// InferenceState. Declared parts are substituted with the bindings found so far before they are
// compared, so earlier matches shape later ones. A mismatch stores one reason in failureReason and
// returns failure, and a FailableScope lets a caller undo the bindings of a failed attempt before
// trying another rule.
#define DEBUG_TYPE "PARAMINF"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using mlir::failure;
using mlir::LogicalResult;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;

//===----------------------------------------------------------------------===//
// Services of the emitter
//===----------------------------------------------------------------------===//

static bool isYes(std::optional<TriState> answer) {
  // An empty optional and any answer other than Yes count as no, so an undecided query cannot let
  // a match through.
  return answer == TriState::Yes;
}

/// Whether `source` up-casts to the bound `target`; only a definite yes
/// counts.
static bool canUpCast(InferenceState &state, Type source, Type target,
                      ConstraintFailure *failure = nullptr) {
  // The query runs in the scope of the state's declaration. When the caller passes `failure`, it
  // is handed on so that the reason for a refusal can end up in the diagnostic.
  SharedState &shared = state.getSharedState();
  return isYes(IREmitter::canMetaTypeUpCastTo(
      shared, shared.translateLocation(state.getDecl().getLoc()),
      ASTType(source), ASTType(target), &state.getDecl(),
      /*usedAssumptions=*/nullptr, failure));
}

/// Whether `value`, attributed to `expr`, converts implicitly to `target`
/// in the scope of the state's declaration.
static bool canConvertImplicitly(InferenceState &state, const ExprNode *expr,
                                 TypedAttr value, Type target) {
  return IREmitter::canImplicitlyConvertToType(
      ASTExprAnd<CValue>{CValue(PValue(value)), expr}, ASTType(target),
      state.getDecl(), /*assumptions=*/{});
}

static bool canZeroCost(InferenceState &state, Type from, Type to) {
  return IREmitter::canZeroCostConvert(ASTType(from), ASTType(to),
                                       state.getSharedState(),
                                       state.getDecl()) == TriState::Yes;
}

//===----------------------------------------------------------------------===//
// Failures
//===----------------------------------------------------------------------===//

void MatchFailure::addExplanation(ZarnInflightDiag &diag) const {
  // An inert diagnostic takes no text, so building the types to print is skipped.
  if (diag.isInert())
    return;
  std::visit(
      [&](const auto &failure) {
        using T = std::decay_t<decltype(failure)>;
        // The branches only append a clause to a message already begun. A conflict that fits none
        // of them, and an Unclassified failure, add nothing, so the message must read well without
        // the clause.
        if constexpr (std::is_same_v<T, TypeConflict>) {
          Type expected = SugarAttr::strip(failure.expected);
          bool actualIsStruct = llvm::isa_and_nonnull<StructMetaType>(
              SugarAttr::strip(failure.actual));
          if (llvm::isa_and_nonnull<NonStructTypeType>(expected) &&
              actualIsStruct) {
            diag << ", argument type "
                 << ASTType(
                        llvm::cast<MetaType>(SugarAttr::strip(failure.actual))
                            .getType())
                 << " is a user-defined struct type, so it is not a "
                    "'non_struct_type'";
          } else if (llvm::isa_and_nonnull<TraitType>(expected)) {
            Type actual = SugarAttr::strip(failure.actual);
            if (actualIsStruct) {
              diag << ", argument type "
                   << ASTType(llvm::cast<MetaType>(actual).getType())
                   << " does not conform to trait " << ASTType(expected);
              failure.constraints.attachNotes(diag);
            } else if (llvm::isa_and_nonnull<FnTypeGeneratorType,
                                             FnLiteralTypeGeneratorMetaType>(
                           actual)) {
              // A function literal is reported by the function type it wraps, not by the meta type
              // of the literal.
              Type given = actual;
              if (auto literal =
                      llvm::dyn_cast<FnLiteralTypeGeneratorMetaType>(actual))
                given = literal.getType();
              diag << ", argument type " << ASTType(given)
                   << " does not conform to trait " << ASTType(expected);
            } else if (llvm::isa_and_nonnull<TraitType>(actual)) {
              diag << ", argument type " << ASTType(actual)
                   << " is not a child trait of " << ASTType(expected);
            }
          }
        } else if constexpr (std::is_same_v<T, ValueConflict>) {
          diag << ", it inferred to two different values: " << failure.held
               << " and " << failure.actual;
          diag.attachNote(diag.getLastLoc())
              << "try `rebind` them to one type if they will be concretized "
                 "to the same type";
        } else if constexpr (std::is_same_v<T, DependsOnUnresolved>) {
          // The parameter is known here only by its index, so a reference at depth 0 with an
          // unresolved type is built just to be printed.
          mlir::MLIRContext *context = diag.getLastLoc().getContext();
          diag << ", it depends on an unresolved parameter "
               << TypedAttr(ParamIndexRefAttr::get(
                      context, 0, failure.index, UnresolvedType::get(context)));
        } else if constexpr (std::is_same_v<T, UnboundButInferrable>) {
          diag << ", it overwrites an explicitly unbound parameter '_' at #"
               << failure.index;
        }
      },
      storage);
}

//===----------------------------------------------------------------------===//
// Failable scopes
//===----------------------------------------------------------------------===//

ParamMatcher::FailableScope::FailableScope(ParamMatcher &matcher)
    : matcher(matcher), numConversions(matcher.state.numConversions) {
  // Records which slots hold a value on entry, not the values themselves. That is enough for
  // revert, which empties the slots filled since then and leaves the others as they are.
  llvm::ArrayRef<TypedAttr> bindings = matcher.state.getBindings();
  setOnEntry.resize(bindings.size());
  for (auto [i, binding] : llvm::enumerate(bindings))
    if (binding)
      setOnEntry.set(i);
}

void ParamMatcher::FailableScope::revert() {
  assert(matcher.failureReason && "revert is meant for the failure path");
  ParameterEvaluator &evaluator = matcher.state.getEvaluator();
  // The loop runs over the evaluator's current size, so slots added after entry are emptied as
  // well. With slot 0 set and slot 1 empty on entry, an attempt that fills slot 1 is undone by
  // clearing slot 1 alone.
  for (size_t i = 0, e = evaluator.getIndexBindings().size(); i != e; ++i)
    if (i >= setOnEntry.size() || !setOnEntry[i])
      evaluator.overwriteIndexBinding(i, {});
  // The conversion count goes back together with the bindings, so an abandoned attempt does not
  // count towards it. Clearing the reason then leaves the matcher as if the attempt had not
  // failed.
  matcher.state.numConversions = numConversions;
  matcher.failureReason.reset();
}

ParamMatcher::FailableScope::SavedStateTy
ParamMatcher::FailableScope::save() const {
  // Must run before revert, which clears both the failure and the new bindings that are to be kept
  // here.
  assert(matcher.failureReason && "there is no failure to save");
  llvm::ArrayRef<TypedAttr> bindings = matcher.state.getBindings();
  return SavedStateTy{*matcher.failureReason,
                      {bindings.begin(), bindings.end()},
                      matcher.state.numConversions};
}

void ParamMatcher::FailableScope::restore(SavedStateTy saved,
                                          ParamMatcher &matcher) {
  matcher.failureReason = std::move(saved.failure);
  ParameterEvaluator &evaluator = matcher.state.getEvaluator();
  // Writes back empty slots too, so a slot that was empty at the time of save is emptied again
  // even if another attempt has filled it since.
  for (auto [i, binding] : llvm::enumerate(saved.bindings))
    evaluator.overwriteIndexBinding(i, binding);
  matcher.state.numConversions = saved.numConversions;
}

//===----------------------------------------------------------------------===//
// Helpers
//===----------------------------------------------------------------------===//

ParamMatcher::ParamMatcher(const ExprNode *expr, InferenceState &state,
                           bool allowImplicitConversions)
    : expr(expr), state(state), shared(state.getSharedState()),
      allowImplicitConversions(allowImplicitConversions) {}

LogicalResult ParamMatcher::error(MatchFailure &&failure) {
  // A later failure replaces an earlier one, so the reason kept is the last one recorded.
  // Returning failure lets callers record and leave in one statement; code that returns a bare
  // failure relies on a nested call having come through here.
  failureReason = std::move(failure);
  return mlir::failure();
}

TypedAttr ParamMatcher::substitute(TypedAttr declared) {
  // Puts the values inferred so far in place of their parameters. Once T is bound to Int, a
  // declared `List[T]` is compared as `List[Int]`, which is how a repeated parameter is held to
  // its first value.
  return state.getEvaluator().replace(declared);
}

Type ParamMatcher::substitute(Type declared) {
  return state.getEvaluator().replaceImpl(declared, 0);
}

TypedAttr ParamMatcher::toTopLevel(TypedAttr value) {
  // Inside nested binders a reference to a callee parameter carries the extra depth. Shifting by
  // minus `depth` expresses it as seen from the callee's own list: at depth 1, a reference of
  // depth 1 becomes one of depth 0. Null passes through unchanged.
  if (depth == 0 || !value)
    return value;
  return llvm::dyn_cast_if_present<TypedAttr>(
      IndexDepthAdjuster(-int64_t(depth)).replace(mlir::Attribute(value)));
}

Type ParamMatcher::toTopLevel(Type type) {
  if (depth == 0 || !type)
    return type;
  return IndexDepthAdjuster(-int64_t(depth)).replace(type);
}

std::optional<uint64_t> ParamMatcher::findInferredRef(TypedAttr declared) {
  // The finder looks for references as they appear at the top level, so the declared value is
  // shifted first. A null value refers to nothing.
  TypedAttr top = toTopLevel(declared);
  return top ? state.getRefFinder().findOneReference(top) : std::nullopt;
}

std::optional<uint64_t> ParamMatcher::findInferredRef(Type declared) {
  Type top = toTopLevel(declared);
  return top ? state.getRefFinder().findOneReference(top) : std::nullopt;
}

LogicalResult ParamMatcher::failUnmatched(Type actual, Type declared) {
  // Callers pass a declared side that was already substituted, so a parameter still mentioned in
  // it has no value yet. That gives the user a more useful reason than a plain mismatch.
  if (std::optional<uint64_t> index = findInferredRef(declared))
    return error(MatchFailure::DependsOnUnresolved{*index});
  LLVM_DEBUG(llvm::errs() << "CANNOT INFER UNKNOWN TYPES:\n"
                          << actual << declared << '\n');
  return error(MatchFailure::Unclassified{});
}

LogicalResult ParamMatcher::failUnmatched(TypedAttr actual,
                                          TypedAttr declared) {
  if (std::optional<uint64_t> index = findInferredRef(declared))
    return error(MatchFailure::DependsOnUnresolved{*index});
  LLVM_DEBUG(llvm::errs() << "CANNOT INFER UNKNOWN ATTRS:\n"
                          << actual << declared << '\n');
  return error(MatchFailure::Unclassified{});
}

LogicalResult
ParamMatcher::matchParamLists(llvm::ArrayRef<TypedAttr> actual,
                              llvm::ArrayRef<TypedAttr> declared) {
  // Both lists must have the same length, which callers establish beforehand. Elements go from
  // left to right, so a binding made by one element is already substituted when the next is
  // matched, and the first failure ends the walk.
  for (auto [a, d] : llvm::zip_equal(actual, declared))
    if (failed(matchParams(a, d)))
      return failure();
  return success();
}

TypedAttr ParamMatcher::preAlignParam(TypedAttr value) {
  while (true) {
    // The loop is needed because an upcast can hide a rebind and the other way round. A rebind is
    // dropped only if it leaves the type canonically the same; one that really changes the type is
    // kept, since dropping it would alter what is compared.
    value = UpcastAttr::strip(value);
    auto op = llvm::dyn_cast_if_present<ParamOperatorAttr>(value);
    if (!op || op.getOpcode() != POC::rebind || op.getOperands().empty() ||
        !isEqualCanon(op.getType(), op.getOperands().front().getType()))
      return value;
    value = op.getOperands().front();
  }
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

LogicalResult ParamMatcher::matchTypes(Type actual, Type declared) {
  // Two absent parts (no user result on either side) agree.
  if (!actual && !declared)
    return success();
  // Substitution comes first so that a parameter bound earlier is compared by its value. It also
  // means that the null check below covers a substitution that yields nothing.
  declared = substitute(declared);
  if (!actual || !declared)
    return error(MatchFailure::Unclassified{});
  // Canonically equal types match.
  if (isEqualCanon(actual, declared))
    return success();

  // The stripped forms serve to recognise the kind of type. Equality, conversion queries and
  // failure messages keep using the unstripped ones.
  Type a = SugarAttr::strip(actual);
  Type d = SugarAttr::strip(declared);
  // Two symbolic types match when one retypes to the other at no cost; a
  // declared symbolic type is matched by value.
  if (llvm::isa<ParamType>(a) && llvm::isa<ParamType>(d) &&
      canZeroCost(state, actual, declared))
    return success();
  // This is where a type parameter starts to be inferred. For an actual `Int` against a declared
  // `T`, the type is wrapped as a value and matched with the reference to T, which leads through
  // matchValues to matchBinding.
  if (auto param = llvm::dyn_cast<ParamType>(d))
    return matchParams(PValue(actual).get(), param.getParam());

  // Two instances of one struct, or their meta types, match by their values.
  auto matchStructs = [&](LIT::StructType lhs,
                          LIT::StructType rhs) -> LogicalResult {
    // The meta type caller does not compare symbols itself, so two different structs end here.
    // Plain struct types are compared by the caller first, and different ones go on to the later
    // rules instead.
    if (lhs.getSymbol() != rhs.getSymbol())
      return error(MatchFailure::Unclassified{});
    assert(lhs.getParamValues().size() == rhs.getParamValues().size() &&
           "two instances of one struct with different parameter lists");
    return matchParamLists(lhs.getParamValues(), rhs.getParamValues());
  };
  bool actualIsStructMeta = llvm::isa<StructMetaType>(a);
  if (actualIsStructMeta) {
    if (auto declaredMeta = llvm::dyn_cast<StructMetaType>(d))
      return matchStructs(llvm::cast<StructMetaType>(a).getType(),
                          declaredMeta.getType());
  } else if (auto actualStruct = llvm::dyn_cast<LIT::StructType>(a)) {
    auto declaredStruct = llvm::dyn_cast<LIT::StructType>(d);
    if (declaredStruct &&
        actualStruct.getSymbol() == declaredStruct.getSymbol())
      return matchStructs(actualStruct, declaredStruct);
  }

  // Types of one structural kind match part by part. A struct meta type
  // that did not match above is none of these kinds.
  if (auto as = llvm::dyn_cast<SIMDType>(a)) {
    if (auto ds = llvm::dyn_cast<SIMDType>(d)) {
      // The size is matched before the element kind, and a failure stops at once. The reason
      // reported is therefore that of the first part that differs.
      if (failed(matchParams(as.getSize(), ds.getSize())))
        return failure();
      return matchParams(as.getDType(), ds.getDType());
    }
  }
  if (auto aa = llvm::dyn_cast<POP::ArrayType>(a)) {
    if (auto da = llvm::dyn_cast<POP::ArrayType>(d)) {
      if (failed(matchParams(aa.getSize(), da.getSize())))
        return failure();
      return matchTypes(aa.getElementType(), da.getElementType());
    }
  }
  if (auto ar = llvm::dyn_cast<RefType>(a)) {
    if (auto dr = llvm::dyn_cast<RefType>(d)) {
      // Element type, origin and address space are matched in this order. The last two go through
      // matchSingleEltStruct because the declared side may read them out of a field of a struct
      // parameter.
      if (failed(matchTypes(ar.getElementType(), dr.getElementType())) ||
          failed(matchSingleEltStruct(ar.getOrigin(), dr.getOrigin())))
        return failure();
      return matchSingleEltStruct(ar.getAddressSpace(), dr.getAddressSpace());
    }
  }
  if (auto ao = llvm::dyn_cast<OriginType>(a)) {
    if (auto dO = llvm::dyn_cast<OriginType>(d)) {
      // While the declared origin type still mentions a parameter, its mutability is matched so
      // that the parameter can be inferred. With nothing left to infer, a conversion without cost
      // is enough, so the two mutabilities need not be equal.
      if (findInferredRef(declared))
        return matchSingleEltStruct(ao.getIsMutable(), dO.getIsMutable());
      if (canZeroCost(state, actual, declared))
        return success();
      return error(MatchFailure::Unclassified{});
    }
  }
  if (auto ap = llvm::dyn_cast<PointerType>(a)) {
    if (auto dp = llvm::dyn_cast<PointerType>(d)) {
      if (failed(matchTypes(ap.getElementType(), dp.getElementType())))
        return failure();
      return matchSingleEltStruct(ap.getAddressSpace(), dp.getAddressSpace());
    }
  }
  if (auto al = llvm::dyn_cast<ParamListType>(a))
    if (auto dl = llvm::dyn_cast<ParamListType>(d))
      return matchTypes(al.getElementType(), dl.getElementType());
  if (auto ap = llvm::dyn_cast<RefPackType>(a)) {
    if (auto dp = llvm::dyn_cast<RefPackType>(d)) {
      if (failed(matchParams(ap.getVariadic(), dp.getVariadic())) ||
          failed(matchSingleEltStruct(ap.getOrigin(), dp.getOrigin())))
        return failure();
      return matchParams(ap.getAddressSpace(), dp.getAddressSpace());
    }
  }

  // Function types, function literals and generators.
  if (auto df = llvm::dyn_cast<FnTypeGeneratorType>(d)) {
    if (auto af = llvm::dyn_cast<FnTypeGeneratorType>(a))
      return matchFunctionTypes(af, df);
    if (auto al = llvm::dyn_cast<FnLiteralTypeGeneratorType>(a)) {
      // A function literal has no signature of its own to compare, so it is matched by the type of
      // the symbol it names. A symbol whose type is not a function type generator cannot match.
      auto symbolType = llvm::dyn_cast_if_present<FnTypeGeneratorType>(
          al.getSymbolConstantAttr().getType());
      if (!symbolType)
        return error(MatchFailure::Unclassified{});
      return matchFunctionTypes(symbolType, df);
    }
  }
  if (auto ag = llvm::dyn_cast<GeneratorType>(a)) {
    if (auto dg = llvm::dyn_cast<GeneratorType>(d)) {
      // The flag has to be looked at before the result. When it is set, matchGeneratorTypes has
      // returned failure without recording a reason, and the rules below still get their turn.
      bool continueWithNextRule = false;
      LogicalResult result = matchGeneratorTypes(ag, dg, continueWithNextRule);
      if (!continueWithNextRule)
        return result;
    }
  }

  // A symbolic type whose value is a type matches as that type.
  if (llvm::isa<ParamType>(a))
    if (auto meta = llvm::dyn_cast_if_present<MetaType>(
            ASTType(actual).extractMetaType()))
      return matchTypes(meta.getType(), declared);

  // Last, a meta-type up-cast to the declared bound.
  if (canUpCast(state, actual, declared))
    return success();
  // Reached when no structural rule applied and the up-cast was not a definite yes. The
  // substituted declared type is passed on, so a parameter found in it is truly unresolved.
  return failUnmatched(actual, declared);
}

LogicalResult ParamMatcher::matchGeneratorTypes(GeneratorType actual,
                                                GeneratorType declared,
                                                bool &continueWithNextRule) {
  BinderScope binder(*this);
  Type actualBody = actual.getBody(), declaredBody = declared.getBody();
  // A function body on either side ends the match with a recorded reason. Since
  // continueWithNextRule stays false, the caller does not try its remaining rules.
  if (llvm::isa_and_nonnull<FuncType>(SugarAttr::strip(actualBody)) ||
      llvm::isa_and_nonnull<FuncType>(SugarAttr::strip(declaredBody)))
    return error(MatchFailure::Unclassified{});
  llvm::ArrayRef<Type> actualInputs = actual.getInputParamTypes();
  llvm::ArrayRef<Type> declaredInputs = declared.getInputParamTypes();
  if (actualInputs.size() != declaredInputs.size()) {
    // A different number of parameters is no final answer here, so no reason is recorded and the
    // caller carries on.
    continueWithNextRule = true;
    return failure();
  }
  // One evaluator serves both bodies, so the parameters at one position become the same
  // placeholder. A body `List[x]` over x and a body `List[y]` over y then both read `List[#0]` and
  // compare equal, whatever the parameters were called.
  ParameterEvaluator placeholders = shared.getParameterEvaluator();
  mlir::MLIRContext *context = actual.getContext();
  for (auto [a, d] : llvm::zip_equal(actualInputs, declaredInputs)) {
    if (failed(matchTypes(a, d)))
      return failure();
    appendLocallyDefinedParam(context, a, placeholders);
  }
  return matchTypes(placeholders.replaceImpl(actualBody, 0),
                    placeholders.replaceImpl(declaredBody, 0));
}

void ParamMatcher::appendLocallyDefinedParam(mlir::MLIRContext *context,
                                             Type type,
                                             ParameterEvaluator &evaluator) {
  // The new binding lands at the current end of the list, so its index equals the present count
  // and makes the name unique within one evaluator: the first is `#.ParamMatcher.#0`, the next
  // `#.ParamMatcher.#1`.
  size_t index = evaluator.getIndexBindings().size();
  auto name =
      mlir::StringAttr::get(context, "#.ParamMatcher.#" + llvm::Twine(index));
  // The placeholder's type is rewritten with the earlier placeholders, so a parameter whose type
  // depends on a preceding one refers to that one's placeholder. Parameters must therefore be
  // appended in declaration order.
  evaluator.appendIndexBinding(
      ParamDeclRefAttr::get(context, name, evaluator.replaceImpl(type, 0)));
}

//===----------------------------------------------------------------------===//
// Function types
//===----------------------------------------------------------------------===//

LogicalResult ParamMatcher::matchFunctionTypes(FnTypeGeneratorType actual,
                                               FnTypeGeneratorType declared) {
  BinderScope binder(*this);
  llvm::ArrayRef<Type> actualInputs = actual.getInputParamTypes();
  llvm::ArrayRef<Type> declaredInputs = declared.getInputParamTypes();
  // The declared side may have additional parameters, subject to the passing kinds checked below,
  // but the actual function may not.
  if (declaredInputs.size() < actualInputs.size())
    return error(MatchFailure::Unclassified{});

  // Corresponding parameters become one placeholder on both sides.
  mlir::MLIRContext *context = actual.getContext();
  // Two evaluators are needed because the indexes drift apart once the declared side has an extra
  // parameter. If declared parameter 0 is skipped and declared parameter 1 pairs with actual
  // parameter 0, both of the latter are bound to the placeholder numbered 1.
  ParameterEvaluator actualSide = shared.getParameterEvaluator();
  ParameterEvaluator declaredSide = shared.getParameterEvaluator();
  PogListAttr declaredPogs = declared.getParamListAttrs();
  size_t i = 0;
  for (auto [j, declaredType] : llvm::enumerate(declaredInputs)) {
    appendLocallyDefinedParam(context, declaredType, declaredSide);
    // Pairing goes in order and takes the first declared parameter whose type is identical to that
    // of the next actual one. `i` advances only on a pair, while every declared parameter gets a
    // placeholder so that its body can be rewritten.
    if (i < actualInputs.size() && actualInputs[i] == declaredType) {
      actualSide.appendIndexBinding(declaredSide.getIndexBindings().back());
      ++i;
      continue;
    }
    // Without parameter attributes a parameter counts as pos_or_kw, which a caller would have to
    // supply. Such a parameter cannot be left unpaired; only implicit and inferred ones can.
    PassingKind kind =
        declaredPogs ? declaredPogs.getPassingKind(j) : PassingKind::pos_or_kw;
    if (kind != PassingKind::implicit && kind != PassingKind::inferred)
      return error(MatchFailure::Unclassified{});
  }
  // An actual parameter left without a partner would have no placeholder, and its body would still
  // hold an open reference.
  if (i != actualInputs.size())
    return error(MatchFailure::Unclassified{});

  auto fa = llvm::dyn_cast_if_present<FuncType>(
      actualSide.replaceImpl(actual.getBody(), 0));
  auto fd = llvm::dyn_cast_if_present<FuncType>(
      declaredSide.replaceImpl(declared.getBody(), 0));
  if (!fa || !fd)
    return error(MatchFailure::Unclassified{});

  // Strict matching demands equal argument counts, conventions and effects at the outset. Because
  // the effects are then equal, the allowances for raising and for reference results below take
  // effect only when implicit conversions are allowed.
  if (!allowImplicitConversions &&
      (fa.getArguments().size() != fd.getArguments().size() ||
       fa.getArgConventions() != fd.getArgConventions() ||
       fa.getFnEffects() != fd.getFnEffects()))
    return error(MatchFailure::Unclassified{});

  uint32_t ea = uint32_t(fa.getFnEffects()), ed = uint32_t(fd.getFnEffects());
  constexpr uint32_t kThrows = uint32_t(FnEffects::throws);
  constexpr uint32_t kRefResult = uint32_t(FnEffects::refresult);
  constexpr uint32_t kValueResultMask = 0x207;
  Type ra = fa.getUserResultType(), rd = fd.getUserResultType();
  // A memory-only result takes up an argument slot, which is no argument of the user's. Three
  // arguments of which one carries the result count as two.
  size_t na = fa.getArguments().size() - (fa.hasMemoryOnlyResult() ? 1 : 0);
  size_t nd = fd.getArguments().size() - (fd.hasMemoryOnlyResult() ? 1 : 0);

  if (!(ea & kThrows) && (ed & kThrows)) {
    // A function that never raises stands for one that may: an inferable
    // error type becomes the never type.
    FailableScope scope(*this);
    // A thrown type that does not match the never type is no obstacle. The attempt is undone,
    // which also clears the reason, and matching goes on without having inferred an error type.
    if (failed(matchTypes(NeverType::get(context), fd.getUserThrownType())))
      scope.revert();
    // The count is unsigned, so taking one from zero would wrap to a huge number. The reduction
    // evens out the slot that only the raising signature has: two actual arguments against three
    // declared ones compare as two and two.
    if (nd == 0)
      return error(MatchFailure::Unclassified{});
    --nd;
    ea |= kThrows;
  }
  if ((ea & kRefResult) != (ed & kRefResult)) {
    // The allowance goes one way: a reference result may stand for a value, but a value cannot
    // stand for a declared reference.
    if (ed & kRefResult)
      return error(MatchFailure::Unclassified{});
    // From here on the result is the referenced element, so the result match below compares value
    // with value. Only the effect bits inside the mask take part in the later comparison with the
    // declared effects.
    ra = ASTType(ra).getReferenceElementType();
    ea &= kValueResultMask;
    // A value taken from a reference is a copy, which a plain conversion
    // makes only of an implicitly copyable element. A method standing for
    // a trait requirement may hand out a copy of any copyable one: generic
    // code through the trait then gets values, while calls that name the
    // method keep the reference.
    bool forRequirement = bool(state.getDecl().getOpAs<ConformanceOp>());
    if (ra && isEqualCanon(ra, rd) &&
        !ASTType(ra).isCopyable(
            expr ? expr->getLoc() : state.getDecl().getLoc(), shared,
            /*implicit=*/!forRequirement, &state.getDecl()))
      return error(MatchFailure::Unclassified{});
  }
  {
    // Matching is tried first because it can infer parameters in the declared result. If it fails,
    // an unknown value of the actual result type is used to ask whether any such value converts;
    // on yes, the bindings of the failed attempt are withdrawn, and on no, its reason stays as the
    // answer.
    FailableScope scope(*this);
    if (failed(matchTypes(ra, rd))) {
      if (!allowImplicitConversions ||
          !canConvertImplicitly(state, expr, UnknownAttr::get(context, ra), rd))
        return failure();
      scope.revert();
    }
  }
  // Both sides have been adjusted for the permitted differences by now, so any effect that still
  // differs rules the match out.
  if (ea != ed)
    return error(MatchFailure::Unclassified{});

  if (failed(matchParams(fa.getCaptureOrigins(), fd.getCaptureOrigins())))
    return failure();

  // Decides how many leading arguments are compared. With a declared pack at position 2 and four
  // actual arguments but no actual pack, only arguments 0 and 1 are compared; with a single actual
  // argument the match fails at once, as position 1 has no counterpart.
  size_t compared = na;
  std::optional<unsigned> pack = fd.findPackVarArgIndex();
  if (pack) {
    if (na < *pack)
      return error(MatchFailure::Unclassified{});
    if (!fa.findPackVarArgIndex())
      compared = *pack;
  } else if (na != nd) {
    return error(MatchFailure::Unclassified{});
  }
  for (unsigned k = 0; k != compared; ++k) {
    // The declared convention comes first because callers hand over arguments by it, while the
    // actual function receives them by its own. The conversion thus runs from declared to actual,
    // opposite to the way results go.
    ArgConvention ca = fa.getArgConvention(k), cd = fd.getArgConvention(k);
    if (!checkConventionsConvertible(cd, ca))
      return error(MatchFailure::Unclassified{});
    // The reference added by each side's convention is removed first, so two arguments of the same
    // type match even if they are passed differently.
    if (failed(
            matchTypes(RefType::stripRefConvention(fa.getArguments()[k], ca),
                       RefType::stripRefConvention(fd.getArguments()[k], cd))))
      return failure();
    PogListAttr aList = fa.getArgListAttrs(), dList = fd.getArgListAttrs();
    // An argument beyond the end of an attribute list, or without a list at all, counts as not
    // keyword-only. Names matter as soon as either side is keyword-only, since callers then depend
    // on the name; for other arguments they may differ.
    bool aKw = aList && k < aList.getPogs().size() &&
               aList.getPassingKind(k) == PassingKind::kw;
    bool dKw = dList && k < dList.getPogs().size() &&
               dList.getPassingKind(k) == PassingKind::kw;
    if ((aKw || dKw) && fa.getArgName(k) != fd.getArgName(k))
      return error(MatchFailure::Unclassified{});
  }
  // Gathering the remaining arguments into the declared pack is not
  // matched yet: such a pair does not match.
  if (pack && !fa.findPackVarArgIndex())
    return error(MatchFailure::Unclassified{});
  return success();
}

//===----------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------===//

LogicalResult ParamMatcher::matchParams(TypedAttr actual, TypedAttr declared) {
  // Two absent parts (no capture origins on either side) agree.
  if (!actual && !declared)
    return success();
  // Like types, values are substituted before any comparison. If the types of the two values
  // agree, the values can be matched directly; otherwise the rest of this method first reconciles
  // the types, by inference, by conversion or by an up-cast to a bound.
  declared = substitute(declared);
  if (!actual || !declared)
    return error(MatchFailure::Unclassified{});
  if (isEqualCanon(actual, declared))
    return success();

  TypedAttr a = preAlignParam(actual);
  TypedAttr d = preAlignParam(declared);
  if (isEqualCanon(a.getType(), d.getType()))
    return matchValues(a, d);

  // `a` converted to the type of `d`, which the caller found it converts
  // to, matched with `d`.
  auto convertAndMatch = [&](Type target) {
    TypedAttr converted =
        emitParamValueConversion(state.getDecl(), expr, a, target);
    // The query promised a conversion; its failure has been reported.
    if (!converted)
      return error(MatchFailure::Unclassified{});
    if (isEqualCanon(converted, d))
      return success();
    return matchValues(converted, d);
  };

  // A type of function values meets a closure trait as the struct that
  // holds such a value, which the meta type it shares with every
  // non-struct type cannot tell: the value itself is converted.
  if (llvm::isa<NonStructTypeType>(SugarAttr::strip(a.getType())) &&
      ClosureEmitter::isClosureType(shared, d.getType())) {
    Type target = getCanonicalType(d.getType());
    if (canConvertImplicitly(state, expr, a, target))
      return convertAndMatch(target);
  }

  // Matching the types of the values may bind parameters even if it fails halfway, so it runs
  // under a scope that can take those bindings back.
  FailableScope scope(*this);
  if (succeeded(matchTypes(a.getType(), d.getType()))) {
    // The type match may just have inferred parameters on which the type of `d` depends, so `d` is
    // rebuilt from the declared value. For an actual of type Int and a declared N of type T, the
    // target type becomes Int only after this step.
    d = preAlignParam(substitute(declared));
    Type target = getCanonicalType(d.getType());
    if (!canConvertImplicitly(state, expr, a, target))
      return matchValues(a, d);
    return convertAndMatch(target);
  }
  // The up-cast route must not inherit partial bindings from the failed type match. Revert asserts
  // that a reason is present, which holds because the match recorded one when it failed.
  scope.revert();

  // A type value may stand for a declared type parameter bounded by a
  // trait or a meta type. The conflict names the type the value stands
  // for, as the acceptance check below reads it: a type taken out of a
  // container (the element of a `List[String]`) is typed by the
  // container's own bound, which is not what the user passed.
  auto typeConflict = [&]() -> LogicalResult {
    // A conflict can be pinned on a parameter only if the declared value is itself a reference to
    // one. A larger expression that merely contains parameters gets no specific reason.
    if (auto ref = llvm::dyn_cast<ParamIndexRefAttr>(d)) {
      Type actualType = ASTType(a).extractMetaType();
      if (!actualType)
        actualType = a.getType();
      // A function type shares its meta type with every non-struct type:
      // the conflict names the function type itself.
      if (isTypeExpr(a))
        if (auto fnType = llvm::dyn_cast_if_present<FnTypeGeneratorType>(
                SugarAttr::strip(ASTType(a).getMlirType())))
          actualType = fnType;
      return error(MatchFailure::TypeConflict{
          ref.getIndex(), d.getType(), actualType, scope.constraintFailure});
    }
    return error(MatchFailure::Unclassified{});
  };
  // Only types and lists of types can be up-cast to a bound. For an ordinary value the failed type
  // match was the last chance.
  if (!isTypeExpr(a) && !isVariadicOfTypeExpr(a))
    return typeConflict();
  // Reduces the declared type to the bound that each type has to meet. For a list the bound is
  // that of its elements, and a symbolic type contributes the type described by its parameter's
  // meta type.
  Type target = d.getType();
  if (auto list = llvm::dyn_cast<ParamListType>(SugarAttr::strip(target)))
    target = list.getElementType();
  if (auto param = llvm::dyn_cast<ParamType>(SugarAttr::strip(target))) {
    auto meta = llvm::dyn_cast<MetaType>(param.getParam().getType());
    if (!meta)
      return typeConflict();
    target = meta.getType();
  }
  llvm::SmallVector<ConstraintAttr, 6> assumptions;
  auto trait = llvm::dyn_cast<TraitType>(SugarAttr::strip(target));
  // Assumptions are used solely for the conformance check, which needs a trait, so for other
  // bounds the list stays empty and that check is skipped.
  if (trait)
    state.getDecl().getKnownAssumptionsIncludingParents(assumptions);

  auto actualList = llvm::dyn_cast<ParamListAttr>(SugarAttr::strip(a));
  llvm::SmallVector<TypedAttr, 4> values;
  // A single value is treated as a list of one, so the same loop checks both cases. An empty list
  // passes without a check and is simply given the new element type.
  if (actualList)
    llvm::append_range(values, actualList.getValues());
  else
    values.push_back(a);
  for (TypedAttr &value : values) {
    Type meta = ASTType(value).extractMetaType();
    if (!meta)
      meta = value.getType();
    // The direct up-cast is asked first and leaves its reason in the scope, where typeConflict
    // picks it up. If it says no, a type may still conform by what the enclosing declarations
    // assume about it.
    bool acceptable =
        canUpCast(state, meta, target, &scope.constraintFailure) ||
        (!assumptions.empty() && trait &&
         attrConformsToTraitUnderAssumptions(value, trait, shared,
                                             assumptions));
    if (!acceptable)
      return typeConflict();
    // An earlier upcast is removed before the new one is added, so that wrappers do not pile up.
    // The loop variable is a reference, which puts the result back into the list.
    value = UpcastAttr::get(target, UpcastAttr::strip(value));
  }
  TypedAttr cast =
      actualList ? TypedAttr(ParamListAttr::get(a.getContext(), values,
                                                ParamListType::get(target)))
                 : values.front();
  // The value now carries the bound as its type. Matching this with the declared type infers any
  // parameters left in it before the values themselves are compared.
  if (failed(matchTypes(cast.getType(), d.getType())))
    return failure();
  if (isEqualCanon(cast, d))
    return success();
  return matchValues(cast, d);
}

LogicalResult ParamMatcher::matchValues(TypedAttr a, TypedAttr d) {
  // An unbound actual value agrees with anything and binds nothing. The rules after it are tried
  // in order: most fall through when their kinds do not fit, and failUnmatched takes what is left.
  if (llvm::isa<UnboundAttr>(a))
    return success();
  if (auto ac = llvm::dyn_cast<CastFromBuiltinAttr>(a))
    if (auto dc = llvm::dyn_cast<CastFromBuiltinAttr>(d);
        dc && isEqualCanon(ac.getType(), dc.getType()))
      return matchParams(ac.getArg(), dc.getArg());
  if (auto at = llvm::dyn_cast<TypeParamAttr>(a))
    if (auto dt = llvm::dyn_cast<TypeParamAttr>(d))
      return matchTypes(at.getTypeValue(), dt.getTypeValue());
  // Operators are matched operand by operand without solving anything. An actual `K + 1` against a
  // declared `N + 1` binds N to K, while a different opcode or operand count falls through to the
  // later rules.
  if (auto ao = llvm::dyn_cast<ParamOperatorAttr>(a))
    if (auto dop = llvm::dyn_cast<ParamOperatorAttr>(d);
        dop && ao.getOpcode() == dop.getOpcode() &&
        ao.getOperands().size() == dop.getOperands().size())
      return matchParamLists(ao.getOperands(), dop.getOperands());
  if (auto aw = llvm::dyn_cast<GetWitnessAttr>(a))
    if (auto dw = llvm::dyn_cast<GetWitnessAttr>(d);
        dw && aw.getTraitSymbol() == dw.getTraitSymbol() &&
        aw.getWitnessName() == dw.getWitnessName())
      return matchParams(aw.getTypeValue(), dw.getTypeValue());
  // Comes before sugar is unwrapped, so a parameter is bound to the value with its sugar still on
  // it.
  if (auto ref = llvm::dyn_cast<ParamIndexRefAttr>(d))
    return matchBinding(a, ref);

  auto sameLength = [&](llvm::ArrayRef<TypedAttr> lhs,
                        llvm::ArrayRef<TypedAttr> rhs) -> LogicalResult {
    // matchParamLists needs equal lengths, and here a difference is a definite mismatch, not a
    // reason to try further rules.
    if (lhs.size() != rhs.size())
      return error(MatchFailure::Unclassified{});
    return matchParamLists(lhs, rhs);
  };
  if (auto al = llvm::dyn_cast<ParamListAttr>(a))
    if (auto dl = llvm::dyn_cast<ParamListAttr>(d))
      return sameLength(al.getValues(), dl.getValues());
  if (auto aa = llvm::dyn_cast<POP::ArrayAttr>(a))
    if (auto da = llvm::dyn_cast<POP::ArrayAttr>(d))
      return sameLength(aa.getValues(), da.getValues());
  if (auto as = llvm::dyn_cast<SymbolConstantAttr>(a)) {
    if (auto ds = llvm::dyn_cast<SymbolConstantAttr>(d)) {
      if (as.getSymbol() != ds.getSymbol())
        return error(MatchFailure::Unclassified{});
      return sameLength(as.getParamValues(), ds.getParamValues());
    }
  }
  if (auto ab = llvm::dyn_cast<BindParamsAttr>(a)) {
    if (auto db = llvm::dyn_cast<BindParamsAttr>(d);
        db && ab.getParamValues().size() == db.getParamValues().size()) {
      if (failed(matchParams(ab.getGenerator(), db.getGenerator())) ||
          failed(matchParamLists(ab.getParamValues(), db.getParamValues())))
        return failure();
      assert(ab.getDischarged() == db.getDischarged() &&
             "matching bindings disagree on the discharged constraints");
      return success();
    }
  }
  if (auto am = llvm::dyn_cast<Q::StoreToMemAttr>(a))
    if (auto dm = llvm::dyn_cast<Q::StoreToMemAttr>(d))
      return matchParams(am.getValue(), dm.getValue());
  if (auto ae = llvm::dyn_cast<LIT::StructExtractAttr>(a))
    if (auto de = llvm::dyn_cast<LIT::StructExtractAttr>(d);
        de && ae.getField() == de.getField())
      return matchParams(ae.getStructValue(), de.getStructValue());
  if (auto ag = llvm::dyn_cast<ParamListGetAttr>(a)) {
    if (auto dg = llvm::dyn_cast<ParamListGetAttr>(d)) {
      if (failed(matchParams(ag.getIndex(), dg.getIndex())))
        return failure();
      return matchParams(ag.getParamList(), dg.getParamList());
    }
  }
  if (auto ao = llvm::dyn_cast<OriginSetAttr>(a)) {
    if (auto dO = llvm::dyn_cast<OriginSetAttr>(d)) {
      // A declared set without origins accepts any actual set, but not the reverse: an empty
      // actual set fails against a declared one with members, through the length check.
      if (dO.getOperands().empty())
        return success();
      return sameLength(ao.getOperands(), dO.getOperands());
    }
  }
  if (auto as = llvm::dyn_cast<LITStructAttr>(a)) {
    if (auto ds = llvm::dyn_cast<LITStructAttr>(d);
        ds && as.getType() == ds.getType()) {
      llvm::ArrayRef<StructFieldValue> af = as.getValues(), df = ds.getValues();
      assert(af.size() == df.size() && "one struct with two field lists");
      for (auto [fa, fd] : llvm::zip_equal(af, df)) {
        assert(fa.first == fd.first && "one struct with two field lists");
        if (failed(matchParams(fa.second, fd.second)))
          return failure();
      }
      return success();
    }
  }
  if (auto at = llvm::dyn_cast<ParamListTabulateAttr>(a)) {
    if (auto dt = llvm::dyn_cast<ParamListTabulateAttr>(d)) {
      if (failed(matchParams(at.getCount(), dt.getCount())))
        return failure();
      return matchParams(at.getGenerator(), dt.getGenerator());
    }
  }
  // When both sides are sugared and the declared kind is aibuiltin, the sugared forms are
  // compared, unless the canonical ones are already equal. In other cases one layer of the actual
  // value's sugar is expanded and matching starts again, so nested sugar comes off step by step
  // before the declared side is expanded.
  if (auto as = llvm::dyn_cast<SugarAttr>(a)) {
    auto ds = llvm::dyn_cast<SugarAttr>(d);
    if (ds && ds.getKind() == SugarKind::aibuiltin) {
      if (as.getCanonical() == ds.getCanonical())
        return success();
      return matchParams(as.getSugared(), ds.getSugared());
    }
    return matchParams(as.getExpanded(), d);
  }
  if (auto ds = llvm::dyn_cast<SugarAttr>(d))
    return matchParams(a, ds.getExpanded());
  // If the downcast yields exactly the type of the actual value, it says nothing more about the
  // value, and matching goes on with its input.
  if (auto dd = llvm::dyn_cast<DowncastAttr>(d);
      dd && isEqualCanon(dd.getType(), a.getType()))
    return matchParams(a, dd.getInputTypeValue());
  return failUnmatched(a, d);
}

LogicalResult ParamMatcher::matchBinding(TypedAttr actual,
                                         ParamIndexRefAttr declared) {
  // Only a reference at the matcher's current depth names a callee parameter. Any other belongs to
  // a different binder and is accepted without a binding.
  if (declared.getDepth() != depth)
    return success();
  // The parameter's type may depend on parameters that come before it, so it is moved to the top
  // level and substituted before the value is checked against it.
  Type expected = substitute(toTopLevel(declared.getType()));
  if (!expected)
    return error(MatchFailure::Unclassified{});
  if (!isEqualCanon(actual.getType(), expected)) {
    TypedAttr converted =
        emitParamValueConversion(state.getDecl(), expr, actual, expected);
    if (!converted)
      return error(MatchFailure::Unclassified{});
    assert(isEqualCanon(converted.getType(), expected) &&
           "the converted value does not have the parameter's type");
    actual = converted;
  }
  uint64_t index = declared.getIndex();
  // A reference beyond the callee's parameters comes from damaged IR.
  if (index >= state.getBindings().size())
    return error(MatchFailure::Unclassified{});
  // A parameter met twice must get the same value. If it holds 4 and now meets 8, the result is a
  // ValueConflict with its index, 4 and 8; values that differ only by upcasts or rebinds that keep
  // the type still agree.
  if (TypedAttr held = state.getBindings()[index]) {
    if (isEqualCanon(held, actual) ||
        isEqualCanon(preAlignParam(held), preAlignParam(actual)))
      return success();
    return error(MatchFailure::ValueConflict{index, held, actual});
  }
  // A parameter the user left unbound with `_` is not filled in silently. The attempt is reported
  // with its index so that the caller can decide what to do with it.
  if (!state.isExplicitlyUnbound(index)) {
    // A materialisation whose emission failed has reported why.
    if (failed(state.setInferredValue(index, actual,
                                      /*suppressMaterialization=*/false)))
      return error(MatchFailure::Unclassified{});
    return success();
  }
  return error(MatchFailure::UnboundButInferrable{index});
}

//===----------------------------------------------------------------------===//
// One-field structs
//===----------------------------------------------------------------------===//

/// The one-field builtin structs whose values are built without asking for
/// a constructor.
static bool isPlainWrapperStruct(SharedState &shared, LIT::StructType type) {
  // A type without a declaration cannot be recognised as one of these builtins, so it takes the
  // route through the constructor.
  ASTDecl *decl = ASTType(type).getDecl(shared);
  if (!decl)
    return false;
  for (llvm::StringRef name : {"AddressSpace", "SIMDLength", "Bool", "Int"})
    if (shared.isBuiltinStructDecl(*decl, name))
      return true;
  return false;
}

LogicalResult ParamMatcher::matchSingleEltStruct(TypedAttr actual,
                                                 TypedAttr declared) {
  // Turns a field access around. If the declared part reads a field out of a struct parameter S
  // and the actual value is 3, the value is wrapped as a struct whose field is 3, and that struct
  // is matched with S. Two null inputs fail here, unlike in matchParams.
  declared = substitute(declared);
  if (!actual || !declared)
    return error(MatchFailure::Unclassified{});
  TypedAttr strippedActual = ParamOperatorAttr::stripRebind(actual);
  TypedAttr strippedDeclared = ParamOperatorAttr::stripRebind(declared);
  if (strippedActual == strippedDeclared)
    return success();
  auto extract = llvm::dyn_cast<LIT::StructExtractAttr>(
      SugarAttr::strip(strippedDeclared));
  // With no field access on the declared side there is nothing to turn around, and the original
  // values, rebinds included, are matched in the ordinary way.
  if (!extract)
    return matchParams(actual, declared);
  // If both sides read the same field, their structs are matched directly and nothing has to be
  // built. The structs may themselves be field accesses, hence the recursion.
  if (auto actualExtract =
          llvm::dyn_cast<LIT::StructExtractAttr>(strippedActual);
      actualExtract && actualExtract.getField() == extract.getField())
    return matchSingleEltStruct(actualExtract.getStructValue(),
                                extract.getStructValue());

  // The field types have to agree before a struct can be built around the value. This may bind
  // parameters that occur in the struct's type, which is why the extraction is substituted again
  // afterwards; if it is no longer an extraction then, the match fails.
  if (failed(matchTypes(strippedActual.getType(), strippedDeclared.getType())))
    return failure();
  extract = llvm::dyn_cast_if_present<LIT::StructExtractAttr>(
      SugarAttr::strip(substitute(TypedAttr(extract))));
  if (!extract)
    return error(MatchFailure::Unclassified{});
  TypedAttr structValue = extract.getStructValue();
  auto structType =
      llvm::dyn_cast<LIT::StructType>(SugarAttr::strip(structValue.getType()));
  // A null struct or a value of another kind comes from damaged IR.
  if (!structType)
    return error(MatchFailure::Unclassified{});
  if (!isPlainWrapperStruct(shared, structType)) {
    // The struct is built around the actual value by its constructor.
    CallOperands operands(
        CallSyntax::kImplicitConvert, expr, ExprDest(EC_TypeParameter),
        {ASTExprAnd<AnyValue>{AnyValue(PValue(strippedActual)), expr}});
    // The struct's own parameters are replaced by unknown ones, so the constructor is chosen by
    // the field value alone. The constructor's result type then supplies the struct type that fits
    // this value.
    auto [constructor, answered] = OverloadSet::canConstructType(
        ASTType(structType).getWithUnknownParametersReplaced(shared), operands,
        state.getDecl());
    (void)answered;
    auto generator = llvm::dyn_cast_if_present<GeneratorType>(
        constructor ? constructor.getType() : Type());
    auto function = llvm::dyn_cast_if_present<FuncType>(
        generator ? SugarAttr::strip(generator.getBody()) : Type());
    if (!function)
      return error(MatchFailure::Unclassified{});
    assert(!function.getArguments().empty() && !function.getResults().empty() &&
           "a one-field struct's constructor takes the field");
    structType = llvm::dyn_cast<LIT::StructType>(
        SugarAttr::strip(function.getResults().front()));
    if (!structType)
      return error(MatchFailure::Unclassified{});
    Type argType = RefType::stripRefConvention(function.getArguments().front(),
                                               function.getArgConvention(0));
    // The value is retyped to what the constructor takes if that costs nothing. Where the types
    // differ and no such conversion exists, the value is used as it is.
    if (argType != strippedActual.getType() &&
        canZeroCost(state, strippedActual.getType(), argType)) {
      strippedActual = IREmitter::emitZeroCostConvert(PValue(strippedActual),
                                                      ASTType(argType), shared)
                           .get();
      if (!strippedActual)
        return error(MatchFailure::Unclassified{});
    }
  }
  auto built = LITStructAttr::get(
      {StructFieldValue(extract.getField(), strippedActual)}, structType);
  if (!built)
    return error(MatchFailure::Unclassified{});
  // The struct value may again be a field of an outer struct, so each call undoes one level. The
  // recursion stops when the declared side is no longer an extraction, and matchParams can then
  // bind the parameter to the struct built here.
  return matchSingleEltStruct(built, structValue);
}
