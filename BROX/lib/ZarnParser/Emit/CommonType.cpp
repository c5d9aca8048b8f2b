//===- CommonType.cpp - The common type of two values ---------------------===//
//
// Where two values must end up with one type (the arms of a conditional
// expression, the operands of the logical operators, the elements of a
// collection literal) they merge: equal types, merged type bounds, a
// user-defined `__merge_with__`, the type the context expects, one-way
// implicit conversion, and last the non-materialisable targets of both.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

/// How a merge ended.
enum class MergeOutcome {
  Merged,
  // Neither type can be preferred: each value converts to the other's type, or both
  // non-materialisable targets are usable and differ.
  Ambiguous,
  Incompatible,
  // Both sides have a fitting `__merge_with__`, but the proposed types are not canonically equal.
  DisagreeingMergeMethods,
  // One side's `__merge_with__` settled the type and the other value does not convert to it.
  // `type` still holds the proposed type then, because the report prints it.
  NotConvertibleToMerged,
};

/// The `__merge_with__` one side would call: the callee and the type it
/// proposes.
struct MergeMethod {
  PValue callee;
  ASTType result;
  // A default-constructed method has no callee and tests false, which is how a side without a
  // fitting method is marked.
  explicit operator bool() const { return static_cast<bool>(callee); }
};

/// What the search for a common type found.
struct CommonTypeResult {
  MergeOutcome outcome = MergeOutcome::Merged;
  ASTType type;
  // Set for a side whose `__merge_with__` fits. Both stay empty when the type comes from equality,
  // type bounds, the context or plain conversion, so in a merged result a set method is one that
  // must be called.
  MergeMethod left, right;
};

} // namespace

/// The `__merge_with__` of `value`'s type taking `otherType` as its
/// "other_type", with `value` as receiver; none when there is no method
/// that fits. Nothing is emitted or reported.
static MergeMethod lookupMergeMethod(const ASTExprAnd<CValue> &value,
                                     ASTType otherType, IREmitter &emitter) {
  ASTType type = value.ir.getRValueType();
  ASTDecl &scope = emitter.getDecl();
  OverloadSet set = OverloadSet::lookup(scope, type, "__merge_with__",
                                        value.expr, CallSyntax::kMethodCall);
  if (set.getFnDecls().empty())
    return {};
  // The binding added next needs a binding list to go into, and a lookup may come back without
  // one.
  if (!set.hasParamBindings())
    set.setParamBindings(ParamBindings(scope, value.expr));
  SharedState &state = emitter.getSharedState();
  // The other side's type reaches the method only through this parameter. The receiver is the sole
  // operand of the call, so the other value itself is never passed.
  set.getParamBindings().add(
      value.expr, AnyValue(PValue(otherType)),
      mlir::StringAttr::get(state.getContext(), "other_type"));
  CallOperands operands(CallSyntax::kMethodCall, value.expr,
                        ExprDest(EC_MergeWith),
                        {ASTExprAnd<AnyValue>{AnyValue(value.ir), value.expr}});
  // Errors stay off because a method that does not fit this particular other type counts as no
  // method at all, and the search for a common type goes on.
  PValue callee = set.filterOverloadSet(operands, /*emitErrors=*/false, emitter,
                                        /*deferOrigins=*/true);
  if (!callee)
    return {};
  return {callee, callee.getType().getSignatureUserResultType()};
}

static bool canConvert(const ASTExprAnd<CValue> &value, ASTType type,
                       IREmitter &emitter) {
  // A null type answers false before the conversion check is reached.
  return type && IREmitter::canImplicitlyConvertToType(
                     value, type, emitter.getDecl(), {}, nullptr, nullptr);
}

static bool isTypeValue(const CValue &value) {
  PValue param = value.getIfPValue();
  // Only a compile-time value can be a type expression, so a value without a PValue form answers
  // false.
  return param && isFirstLevelTypeExpr(param.get());
}

/// The common type of the two values and the merge methods that lead to
/// it, or why there is none.
static CommonTypeResult findCommonType(const ASTExprAnd<CValue> &left,
                                       const ASTExprAnd<CValue> &right,
                                       IREmitter &emitter, ASTType contextual) {
  SharedState &state = emitter.getSharedState();
  ASTType leftType = left.ir.getRValueType();
  ASTType rightType = right.ir.getRValueType();
  CommonTypeResult result;
  auto fail = [&](MergeOutcome outcome) {
    result.outcome = outcome;
    return result;
  };

  // Equality is canonical, so two spellings of one type stop here and the result keeps the left
  // spelling. `coerceTypesToEachOther` evens out the spelling difference at its end.
  if (leftType.isEqualCanon(rightType)) {
    result.type = leftType;
    return result;
  }
  // Two type values return here in every case, so `__merge_with__`, the context and implicit
  // conversion are not tried for them.
  if (isTypeValue(left.ir) && isTypeValue(right.ir)) {
    result.type = mergeTwoMetaTypeBounds(state, leftType, rightType);
    return result;
  }

  // Both sides are looked up before anything is decided, each with the original type of the other,
  // because two methods that exist together have to agree.
  result.left = lookupMergeMethod(left, rightType, emitter);
  result.right = lookupMergeMethod(right, leftType, emitter);
  // No conversion check is needed when both methods agree: each value reaches the common type
  // through its own call.
  if (result.left && result.right) {
    if (!result.left.result.isEqualCanon(result.right.result))
      return fail(MergeOutcome::DisagreeingMergeMethods);
    result.type = result.left.result;
    return result;
  }
  // With one method its type is final. Say left has type A and merges to C, and right has type B:
  // B must convert to C. If it does not, the merge fails here, even if B would have converted to
  // A.
  if (result.left) {
    result.type = result.left.result;
    if (!canConvert(right, result.type, emitter))
      return fail(MergeOutcome::NotConvertibleToMerged);
    return result;
  }
  if (result.right) {
    result.type = result.right.result;
    if (!canConvert(left, result.type, emitter))
      return fail(MergeOutcome::NotConvertibleToMerged);
    return result;
  }

  // The expected type is used only when both values convert to it. Otherwise it is ignored and the
  // two types are compared with each other.
  if (contextual && canConvert(left, contextual, emitter) &&
      canConvert(right, contextual, emitter)) {
    result.type = contextual;
    return result;
  }
  // Exactly one working direction decides. If A converts to B but B does not convert to A,
  // `toRight` is true and `toLeft` is false, and the common type is B. If both work there is no
  // reason to prefer one, which is the ambiguous case.
  bool toRight = canConvert(left, rightType, emitter);
  bool toLeft = canConvert(right, leftType, emitter);
  if (toRight != toLeft) {
    result.type = toRight ? rightType : leftType;
    return result;
  }
  if (toRight)
    return fail(MergeOutcome::Ambiguous);

  // Reached only when neither value converts to the other's type. A type without a
  // non-materialisable target gives null, and its flag below is then false.
  ASTType leftTarget = leftType.getNonmaterializableTarget(state);
  ASTType rightTarget = rightType.getNonmaterializableTarget(state);
  bool u = leftTarget && canConvert(right, leftTarget, emitter);
  bool v = rightTarget && canConvert(left, rightTarget, emitter);
  if (u != v) {
    result.type = u ? leftTarget : rightTarget;
    return result;
  }
  // The flags are equal at this point, so `u` implies `v` and both targets are non-null. Two
  // usable targets are accepted only if they are canonically the same type.
  if (u) {
    if (!leftTarget.isEqualCanon(rightTarget))
      return fail(MergeOutcome::Ambiguous);
    result.type = leftTarget;
    return result;
  }
  return fail(MergeOutcome::Incompatible);
}

/// Reports the failed merge `result` of types `leftType` and `rightType`.
static void reportMergeFailure(SharedState &state, llvm::SMLoc loc,
                               const CommonTypeResult &result,
                               const ExprNode *leftExpr, ASTType leftType,
                               const ExprNode *rightExpr, ASTType rightType) {
  ZarnInflightDiag diag = state.emitError(loc, "");
  switch (result.outcome) {
  case MergeOutcome::Ambiguous:
    diag << "ambiguous merge: left value has type " << leftType
         << " and right value has type " << rightType
         << ", and both convert to each other" << leftExpr->getRange()
         << rightExpr->getRange();
    diag.attachNote(loc) << "you could disambiguate by casting the left value "
                            "to "
                         << rightType << leftExpr->getRange();
    diag.attachNote(loc) << "or cast the right value to " << leftType
                         << rightExpr->getRange();
    return;
  case MergeOutcome::Incompatible:
    diag << "value of type " << leftType << " is not compatible with value of "
         << "type " << rightType << leftExpr->getRange()
         << rightExpr->getRange();
    return;
  case MergeOutcome::DisagreeingMergeMethods:
    diag << "value of types " << leftType << " and " << rightType
         << " have '__merge_with__' methods that disagree on common type"
         << leftExpr->getRange() << rightExpr->getRange();
    diag.attachNote(loc) << "one returns " << result.left.result
                         << " and the other returns " << result.right.result;
    return;
  case MergeOutcome::NotConvertibleToMerged:
    diag << "value of types " << leftType << " and " << rightType
         << " cannot be merged to type " << result.type << leftExpr->getRange()
         << rightExpr->getRange();
    // Exactly one method is set in this outcome, so the side without one is the side that failed
    // to convert.
    diag.attachNote(loc) << (result.left ? rightType : leftType)
                         << " does not implicitly convert to " << result.type;
    return;
  case MergeOutcome::Merged:
    break;
  }
  llvm_unreachable("a merged result is no failure");
}

/// The result of calling `method` on `value`.
static CValue callMergeMethod(const MergeMethod &method,
                              const ASTExprAnd<CValue> &value,
                              IREmitter &emitter) {
  // Mirrors the operands used in `lookupMergeMethod`: the receiver alone, since the callee found
  // there already carries "other_type".
  CallOperands operands(CallSyntax::kMethodCall, value.expr,
                        ExprDest(EC_MergeWith),
                        {ASTExprAnd<AnyValue>{AnyValue(value.ir), value.expr}});
  return emitter.emitIndirectCall(method.callee, std::move(operands));
}

// Replaces `left` and `right` in place and answers true only when both end with the same MLIR
// type. `position` is called with true before code is emitted for the left value and with false
// before the right one, so a caller can keep each conversion in its own block. With an invalid
// `loc` a failed search is not reported here.
bool IREmitter::coerceTypesToEachOther(llvm::SMLoc loc, CValue &left,
                                       const ExprNode *leftExpr, CValue &right,
                                       const ExprNode *rightExpr,
                                       llvm::function_ref<void(bool)> position,
                                       ASTType contextual) {
  if (!left || !right)
    return false;
  auto moveTo = [&](bool toLeft) {
    if (position)
      position(toLeft);
  };
  // Taken before any merge call overwrites the values: the failure report prints these types, and
  // the conversion steps below test them rather than the updated ones.
  ASTType leftType = left.getRValueType();
  ASTType rightType = right.getRValueType();
  CommonTypeResult result =
      findCommonType({left, leftExpr}, {right, rightExpr}, *this, contextual);
  if (result.outcome != MergeOutcome::Merged) {
    if (loc.isValid())
      reportMergeFailure(getSharedState(), loc, result, leftExpr, leftType,
                         rightExpr, rightType);
    return false;
  }
  ASTType common = result.type;

  if (result.left) {
    moveTo(true);
    left = callMergeMethod(result.left, {left, leftExpr}, *this);
  }
  if (result.right) {
    moveTo(false);
    right = callMergeMethod(result.right, {right, rightExpr}, *this);
  }
  // This also runs after a merge call that changed the type, because `leftType` is still the type
  // from before the call. The `left` test skips a value whose call failed.
  if (left && !leftType.isEqualCanon(common)) {
    moveTo(true);
    left = emitCValue({AnyValue(left), leftExpr}, EC_OperatorArgument, common);
  }
  if (right && !rightType.isEqualCanon(common)) {
    moveTo(false);
    right =
        emitCValue({AnyValue(right), rightExpr}, EC_OperatorArgument, common);
  }
  // Only code emitted through a builder needs a materialised type. In a parameter expression the
  // values keep the common type even when it has a non-materialisable target.
  if (left && right && hasBuilder())
    if (ASTType target = common.getNonmaterializableTarget(getSharedState())) {
      moveTo(true);
      left = emitCValue({AnyValue(left), leftExpr}, EC_IfExprValue, target);
      moveTo(false);
      right = emitCValue({AnyValue(right), rightExpr}, EC_IfExprValue, target);
    }
  if (!left || !right)
    return false;

  // Canonically equal types can still be different MLIR types. The left type wins and only the
  // right value is rebound, so the caller can use either value's type for both.
  ASTType leftFinal = left.getRValueType();
  if (leftFinal.getMlirType() == right.getRValueType().getMlirType())
    return true;
  moveTo(false);
  mlir::Type target = leftFinal.getMlirType();
  switch (right.getKind()) {
  case IRValueKind::MRValue:
  case IRValueKind::MBPValue:
  case IRValueKind::MBValue:
  case IRValueKind::MLValue:
  case IRValueKind::RLValue:
    // The MLIR type of a value in memory is a reference, so the new type goes in as its element
    // and the rest of the reference type stays.
    target = right.getMValueType().getWithElement(target);
    break;
  case IRValueKind::PMBValue:
  case IRValueKind::PMRValue:
    // Compile-time memory is retyped by its stored value, which is
    // canonically equal already.
    return true;
  default:
    break;
  }
  right = rebindValue({right, rightExpr}, target);
  return static_cast<bool>(right);
}

// Builds a reference type that can stand for either `a` or `b`. Null means there is none, because
// the element types differ canonically or the address spaces differ; the conditional expression
// then gives up on a reference result.
RefType IREmitter::getCommonRefType(RefType a, RefType b) {
  if (a == b)
    return a;
  if (!isEqualCanon(a.getElementType(), b.getElementType()) ||
      a.getAddressSpace() != b.getAddressSpace())
    return {};
  // The result is mutable only if both inputs are. With `a` mutable and `b` immutable the `and` is
  // false, so nothing can be written through the common reference that `b` would forbid.
  mlir::TypedAttr mutability =
      ParamOperatorAttr::get(POC::and_, a.getOriginType().getIsMutable(),
                             b.getOriginType().getIsMutable());
  auto originType = OriginType::get(mutability);
  // The union has a single origin type, so both origins are first cast to the combined mutability.
  // Keeping both origins means a use of the result counts as a use of whichever memory it refers
  // to.
  mlir::TypedAttr origin = OriginUnionAttr::get(
      {OriginMutCastAttr::get(a.getOrigin(), mlir::Type(originType)),
       OriginMutCastAttr::get(b.getOrigin(), mlir::Type(originType))},
      originType);
  return RefType::get(a.getElementType(), origin, a.getAddressSpace());
}
