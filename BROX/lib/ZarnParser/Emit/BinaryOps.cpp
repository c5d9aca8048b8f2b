//===- BinaryOps.cpp - Binary operators -----------------------------------===//
//
// Binary operators, trait composition, and/or, assignments and type patterns.
// An operator is a call of a special method: the left operand's forward
// method, else the right operand's reflected one, reported against the
// forward method. `and` and `or` short-circuit through an `hlcf.if` whose
// regions yield the result.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/AsyncCalls.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/Support/ErrorHandling.h"

#include <utility>

using namespace Q::BROX::LIT;
using llvm::SMLoc;
using Q::BROX::ParamIdenticalAttr;
using Q::BROX::ParamOperatorAttr;
using Q::BROX::POC;
using Q::BROX::SIMDAttr;
using Q::BROX::SingletonAttr;
using Q::BROX::SugarAttr;
using Q::BROX::TraitSymbolAttr;

//===----------------------------------------------------------------------===//
// Operator calls
//===----------------------------------------------------------------------===//

/// The callee the receiver's method `name` resolves to for `operands`,
/// found without reporting anything; null when there is none.
static PValue resolveOperatorSilently(llvm::StringRef name,
                                      CallOperands &operands,
                                      IREmitter &emitter) {
  // Operand 0 is the receiver whose type is searched for the method, which is why callers reorder
  // the operands before asking. When it is not a CValue the answer is null, and emitBinOpCall goes
  // on to its next candidate.
  CValue receiver = operands.getOperands()[0].value.ir.getIfCValue();
  if (!receiver)
    return {};
  return OverloadSet::lookupAndResolveSilently(receiver.getRValueType(), name,
                                               operands, emitter);
}

// Exchanges the two operands in place, through a mutable view of the list. Whole OperandValue
// entries move, so a read point stays with its operand, and a second call restores the first
// order.
static void swapOperands(CallOperands &operands) {
  llvm::MutableArrayRef<OperandValue> values = operands.getOperands();
  std::swap(values[0], values[1]);
}

// Tries the cases in a fixed order: identity of two type values, the rewrite of `not in`, the
// forward method, the reflected method, and last a forward call that reports. The operands are
// taken by value because `in` swaps them locally. `dest` is moved into the operand list once that
// is built, so the code after that point must deliver through `operands` and not through `dest`.
AnyValue Q::BROX::LIT::emitBinOpCall(ASTExprAnd<AnyValue> lhs,
                                     ASTExprAnd<AnyValue> rhs,
                                     ExprNode::Kind kind, ExprDest &dest,
                                     const ExprNode *node, IREmitter &emitter,
                                     OperandReadPoint lhsPoint) {
  SharedState &state = emitter.getSharedState();

  // Two type values compare by identity; no method is involved.
  if (kind == ExprNode::kCmpEQ || kind == ExprNode::kCmpNE) {
    PValue left = lhs.ir.getIfPValue();
    PValue right = rhs.ir.getIfPValue();
    // Both sides must be compile-time values and type expressions. If either is not, the
    // comparison goes on to the ordinary method lookup below.
    if (left && right && isFirstLevelTypeExpr(left.get()) &&
        isFirstLevelTypeExpr(right.get())) {
      // Both types are lifted to the same trait first, so that the identity test compares two
      // values of one type.
      TraitType anyType =
          state.lookupBuiltinTraitType("AnyType", node->getLoc());
      std::optional<PValue> lhsOr = emitter.emitTypeValueUpCastToTrait(
          {CValue(left), lhs.expr}, ASTType(anyType));
      std::optional<PValue> rhsOr = emitter.emitTypeValueUpCastToTrait(
          {CValue(right), rhs.expr}, ASTType(anyType));
      // An empty optional is treated as impossible here and aborts, while a present but null value
      // is an ordinary failure that returns null.
      if (!lhsOr || !rhsOr)
        llvm::report_fatal_error("succeeded(lhsOr) && succeeded(rhsOr)");
      if (!*lhsOr || !*rhsOr)
        return {};
      mlir::TypedAttr identical =
          ParamIdenticalAttr::get(lhsOr->get(), rhsOr->get());
      // `!=` reuses the `==` proposition and negates it, so the two answers cannot disagree.
      if (kind == ExprNode::kCmpNE)
        identical = ParamOperatorAttr::getNot(identical);
      return emitter.emitBool({PValue(identical), node}, dest);
    }
  }

  // `a not in b` is `not (a in b)`.
  if (kind == ExprNode::kCmpNotIn) {
    // The inner test gets a destination of its own, because `dest` must receive the negated result
    // and not the containment value. The read point is moved into the inner call, as the left
    // operand is used there.
    ExprDest contained(EC_OperatorArgument);
    AnyValue value = emitBinOpCall(lhs, rhs, ExprNode::kCmpIn, contained, node,
                                   emitter, std::move(lhsPoint));
    assert(!contained.isSpecified() &&
           "ExprDest destroyed without being emitted into");
    return UnaryOpNode::emitArith(ExprNode::kBoolNot, node, {value, node}, dest,
                                  emitter);
  }

  SpecialFunctionInfo forward = getOpSpecialFunctions(kind, false);
  // A kind with no forward method name stops here, before `dest` is moved and before any lookup.
  if (!forward.name) {
    state.emitError(node->getLoc(), "operator not yet supported");
    return {};
  }

  // `a in b` asks the container: b.__contains__(a).
  bool swapped = kind == ExprNode::kCmpIn;
  if (swapped)
    std::swap(lhs, rhs);
  CallOperands operands(CallSyntax::kOperator, node, std::move(dest),
                        {lhs, rhs});
  // The read point belongs to the operand written on the left. For `a in b` the list is {b, a}, so
  // it goes to index 1; for `a + b` the list is {a, b} and it goes to index 0.
  operands.getOperands()[swapped ? 1 : 0].readPoint = std::move(lhsPoint);
  // The lookup is silent because a miss is not yet an error: the reflected method may still accept
  // the operands.
  if (PValue callee = resolveOperatorSilently(forward.name, operands, emitter))
    return emitter.emitResolvedCall(callee, std::move(operands));

  SpecialFunctionInfo reflected = getOpSpecialFunctions(kind, true);
  if (reflected.name) {
    // For `2 * v` the list {2, v} becomes {v, 2}, which makes v the receiver. The syntax marker is
    // changed with it, so the call is known to have its operands reversed.
    swapOperands(operands);
    operands.setSyntax(CallSyntax::kReversedOperator);
    if (PValue callee =
            resolveOperatorSilently(reflected.name, operands, emitter))
      return emitter.emitResolvedCall(callee, std::move(operands));
    // Both changes are undone before the final call, since that call resolves the forward method
    // and needs the operands in forward order.
    swapOperands(operands);
    operands.setSyntax(CallSyntax::kOperator);
  }

  // Neither fits: the forward method's resolution says why.
  return emitter.emitNamedMethodCall(forward.name, std::move(operands));
}

//===----------------------------------------------------------------------===//
// Dispatch and the generic operator
//===----------------------------------------------------------------------===//

/// The trait type of `value` when it is the value of a trait, else null.
static TraitType getTraitOfValue(const AnyValue &value) {
  // A trait used as a value has an AnyTraitType as its type, and the trait itself is read out of
  // that type. An unresolvable type counts as not a trait, so emitIR then treats `&` as an
  // ordinary operator.
  ASTType type = value.getRValueTypeIfResolvable();
  if (!type)
    return {};
  if (auto trait = llvm::dyn_cast<AnyTraitType>(type.getMlirType()))
    return trait.getType();
  return {};
}

/// `left & right` of two trait values: the trait of both, at compile time.
static AnyValue emitTraitComposition(const BinOpNode &node, TraitType left,
                                     TraitType right, ExprDest &dest,
                                     IREmitter &emitter) {
  // Joins both symbol lists, then sorts and removes duplicates: {A, B} & {B, C} gives {A, B, C}.
  // The sorting makes `A & B` and `B & A` end with the same list, and the redundancy test below
  // compares lists element by element.
  llvm::SmallVector<TraitSymbolAttr> combined(left.getSymbols());
  combined.append(right.getSymbols().begin(), right.getSymbols().end());
  sortAndDeduplicateTraitSymbols(combined);

  SharedState &state = emitter.getSharedState();
  auto warnRedundant = [&](TraitType implying, TraitType implied) {
    state.emitWarning(node.getLoc(), "redundant trait composition: ")
        << ASTType(mlir::Type(implying)) << " already implies "
        << ASTType(mlir::Type(implied));
  };
  // If the union equals one side, the other side added nothing: {A, B} & {A} gives {A, B}, so the
  // left implies the right. Two equal traits match the first branch and warn once. The warning
  // does not stop the composition.
  if (llvm::equal(left.getSymbols(), combined))
    warnRedundant(left, right);
  else if (llvm::equal(right.getSymbols(), combined))
    warnRedundant(right, left);

  mlir::Type composed = TraitType::get(left.getContext(), combined);
  return emitter.emitResult(AnyValue(composed), &node, dest);
}

// Handles first the kinds that must not have both operands evaluated up front: `and`/`or` may skip
// the right side, assignments and type patterns treat the left as a target, and in-place operators
// need it as a place. What remains evaluates left, then right, and becomes a trait composition or
// a method call.
AnyValue BinOpNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  switch (getKind()) {
  case kBoolOr:
  case kBoolAnd:
    return emitAndOr(dest, emitter);
  case kWalrus:
  case kAssign:
    return emitAssign(dest, emitter);
  case kTypePattern: {
    // A type pattern on its own declares its variable, as in `var x: Int`.
    ELVIITResult result = emitLValueIfImplicitlyTyped(
        emitter, dest.getPatternDeclKind(), /*isAssignmentTarget=*/false);
    auto *value = std::get_if<AnyValue>(&result);
    // With isAssignmentTarget false, the type pattern path of emitLValueIfImplicitlyTyped returns
    // the AnyValue alternative in each case, so another alternative means that contract was
    // broken. A null AnyValue is different: it follows an error and just ends the expression.
    if (!value)
      llvm::report_fatal_error("Failed to resolve value?");
    if (!*value)
      return {};
    return emitter.emitResult(*value, this, dest);
  }
  default:
    break;
  }
  // The range test relies on the in-place kinds lying together in the enum, with kIAdd first and
  // kIPow last. A new in-place kind has to be placed between them to get here.
  if (getKind() >= kIAdd && getKind() <= kIPow)
    return emitInplace(dest, emitter);

  // The tracker is created before the first operand is emitted and told after each one, so the
  // order of these calls must match the order of emission.
  OperandOrderTracker order(emitter);
  AnyValue left = emitter.emitExpr(lhs, EC_OperatorArgument);
  order.noteEmitted();
  AnyValue right = emitter.emitExpr(rhs, EC_OperatorArgument);
  order.noteEmitted();
  // Tested after both operands are emitted, so errors in the right one are reported even when the
  // left one failed.
  if (!left || !right)
    return {};
  // The pair exists for the tracker to annotate. Afterwards just the left entry's read point is
  // passed on; the values themselves are taken from `left` and `right`.
  OperandValue sides[] = {{{}, {left, lhs}, ArgUnpackStyle::kPositional},
                          {{}, {right, rhs}, ArgUnpackStyle::kPositional}};
  order.apply(sides);

  // Both sides must be traits to compose. With one trait or none, `&` continues to the operator
  // call below.
  if (getKind() == kAnd) {
    TraitType leftTrait = getTraitOfValue(left);
    TraitType rightTrait = getTraitOfValue(right);
    if (leftTrait && rightTrait)
      return emitTraitComposition(*this, leftTrait, rightTrait, dest, emitter);
  }
  return emitBinOpCall({left, lhs}, {right, rhs}, getKind(), dest, this,
                       emitter, sides[0].readPoint);
}

//===----------------------------------------------------------------------===//
// In-place operators
//===----------------------------------------------------------------------===//

AnyValue BinOpNode::emitInplace(ExprDest &dest, IREmitter &emitter) const {
  // The left side is emitted as a place, not a value, and before the right side. The place then
  // becomes operand 0, so the in-place method is looked up on the type of the target.
  ExprDest placeDest(EC_InPlaceOperatorDest);
  LValue place = emitter.emitExprLValue(lhs, placeDest);
  assert(!placeDest.isSpecified() &&
         "ExprDest destroyed without being emitted into");
  if (!place)
    return {};
  AnyValue right = emitter.emitExpr(rhs, EC_OperatorArgument);
  if (!right)
    return {};
  // Only the in-place method: `a += b` never falls back to `a = a + b`.
  return emitBinOpCall({AnyValue(place), lhs}, {right, rhs}, getKind(), dest,
                       this, emitter);
}

//===----------------------------------------------------------------------===//
// Assignments and type patterns
//===----------------------------------------------------------------------===//

/// Whether the target, through parentheses and type annotations, is a `var`
/// pattern.
static bool isVarPatternTarget(const ExprNode *target) {
  // Each round removes parentheses and then one annotation, so `(var x): Int` leads to `var x` and
  // answers true, while `x: Int` ends at a plain name and answers false.
  while (true) {
    target = target->getWithoutParens();
    if (target->getKind() != ExprNode::kTypePattern)
      break;
    target = llvm::cast<BinOpNode>(target)->lhs;
  }
  return target->getKind() == ExprNode::kVarPat;
}

AnyValue BinOpNode::emitAssign(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  // The target is examined before the right side is emitted, because what it is decides the
  // destination the value is emitted into. The three alternatives are a finished value, a node
  // still to be emitted, and a target with a known type.
  ELVIITResult target = lhs->emitLValueIfImplicitlyTyped(
      emitter, PatternDeclKind::kNone, /*isAssignmentTarget=*/true);
  ExprContext context =
      isVarPatternTarget(lhs) ? EC_VarInitializer : EC_Assignment;

  // Optional because each alternative below constructs the destination differently; every path
  // that reaches the emission of the right side has filled it.
  std::optional<ExprDest> valueDest;
  if (auto *value = std::get_if<AnyValue>(&target)) {
    // A null value means the target has failed already, so the assignment ends without emitting
    // the right side.
    if (!*value)
      return {};
    LValue place = value->getIfLValue();
    if (!place) {
      ZarnInflightDiag diag = state.emitError(
          lhs->getLoc(), "expression must be mutable in assignment");
      diag << lhs->getRange();
      // The explanations are added to the diagnostic already in flight. The read-only-name
      // explanation is tried when the element one reports that it did not apply.
      if (!emitter.explainElementWithoutSetter(diag, lhs))
        IREmitter::explainReadOnlyName(diag, lhs, emitter.getDecl());
      return {};
    }
    valueDest.emplace(place, context);
  } else if (auto *node = std::get_if<const ExprNode *>(&target)) {
    assert(*node && "an assignment target leaves a node to emit");
    valueDest.emplace(*node, context);
  } else {
    valueDest.emplace(std::get<LValueContextualType>(target), context);
  }
  if (getKind() == kWalrus)
    valueDest->setAdvisesVarInBody(true);

  AnyValue value = emitter.emitExpr(rhs, *valueDest);
  // The right side has reported; the poison value keeps the assignment from
  // failing a second time where its value is used.
  if (!value)
    value = AnyValue(mlir::Attribute(
        SingletonAttr::get(mlir::Type(state.getTypeCheckErrorType()))));
  assert(!valueDest->isSpecified() &&
         "ExprDest destroyed without being emitted into");
  // The assigned value is also the result of the expression, which lets `(n := f())` be used
  // inside a larger one.
  return emitter.emitResult(value, this, dest);
}

ExprNode::ELVIITResult
BinOpNode::emitLValueIfImplicitlyTyped(IREmitter &emitter,
                                       PatternDeclKind patternKind,
                                       bool isAssignmentTarget) const {
  if (getKind() != kTypePattern)
    return ExprNode::emitLValueIfImplicitlyTyped(emitter, patternKind,
                                                 isAssignmentTarget);
  // The annotation is resolved before the target, since the target's destination is built from the
  // type.
  ASTType type = emitter.emitExprType(rhs, isAssignmentTarget);
  if (IREmitter::isTraitNamedAsType(type, emitter.getSharedState())) {
    emitter.getSharedState().emitError(rhs->getLoc(), "")
        << type
        << " is a trait, not a type; declare the variable with a type that "
           "conforms to it, or leave the type out to take the value's"
        << rhs->getRange();
    // Clearing the type sends a trait annotation down the same path as a type that failed to
    // resolve.
    type = ASTType();
  }
  if (!type) {
    // The target is still declared, with the error type, so that its uses
    // report nothing more.
    ExprDest targetDest(lhs, EC_TypePattern);
    targetDest.setPatternDeclKind(patternKind);
    targetDest.resetForError(emitter);
    return ELVIITResult(AnyValue());
  }
  // The assignment converts its value to the type and stores it through
  // the target.
  if (isAssignmentTarget)
    return LValueContextualType(lhs, type);
  // Without an assignment there is no value to take a type from, so the destination carries the
  // annotated type and the declaration kind to the target on the left.
  ExprDest placeDest(LValueInitializerType{type}, EC_TypePattern);
  placeDest.setPatternDeclKind(patternKind);
  LValue place = emitter.emitExprLValue(lhs, placeDest);
  assert(!placeDest.isSpecified() &&
         "ExprDest destroyed without being emitted into");
  return ELVIITResult(AnyValue(place));
}

//===----------------------------------------------------------------------===//
// and, or
//===----------------------------------------------------------------------===//

/// Warns about a left operand known at compile time and clears the right
/// operand's region when it can never run.
static void checkConstantCondition(mlir::TypedAttr condition, bool isAnd,
                                   Q::HLCF::IfOp ifOp, SMLoc opLoc,
                                   SharedState &state) {
  if (!condition)
    return;
  // Sugar is stripped first so that a constant written through an alias or other wrapper is still
  // seen as a SIMDAttr. Conditions that are not such constants, or are null because they are known
  // at run time, give no warning.
  auto constant = llvm::dyn_cast<SIMDAttr>(SugarAttr::strip(condition));
  if (!constant)
    return;
  bool value = constant.getAsBool();
  // `True or b` never needs b, which emitAndOr places in the else region.
  if (value && !isAnd) {
    state.emitWarning(opLoc, "unreachable code on right side of 'True or ...'");
    markRegionUnreachable(&ifOp.getElseRegion(), ifOp.getLoc());
    return;
  }
  // `False and b` never needs b, which for `and` sits in the then region.
  if (!value && isAnd) {
    state.emitWarning(opLoc,
                      "unreachable code on right side of 'False and ...'");
    markRegionUnreachable(&ifOp.getThenRegion(), ifOp.getLoc());
    return;
  }
  // What is left is `True and b` and `False or b`, where the right side always runs. Both regions
  // stay as they are and just the constant is pointed out.
  state.emitWarning(opLoc, "constant value on left side of '")
      << (value ? "True" : "False") << " " << (isAnd ? "and" : "or") << " ...'";
}

// Yields one of the operands rather than a Bool when their types can be brought together, else
// converts both to Bool. Without a builder the result is a compile-time conditional; with one it
// is an `hlcf.if`, returning a register value or filling a memory slot, depending on the common
// type.
AnyValue BinOpNode::emitAndOr(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  mlir::Location loc = state.translateLocation(opLoc);
  bool isAnd = getKind() == kBoolAnd;

  CValue left = emitter.emitExprCValue(lhs, EC_OperatorArgument);
  // A non-trivial value held in a register is moved to memory first, so the condition can borrow
  // it below and leave the owned value available as the result.
  if (left.getIfSRValue() && !left.getRValueType().isTrivial(opLoc, state))
    left = emitter.emitMRValue({left, lhs}, EC_OperatorArgument);
  if (!left)
    return {};

  // The condition borrows the left value, which may still be the result.
  CValue view = left;
  if (MRValue owned = left.getIfMRValue())
    view = MBValue(owned.get());
  RValue condition = emitter.emitScalarBool({view, lhs}, EC_OperatorArgument);
  if (!condition)
    return {};
  // Null when the condition is not known at compile time; checkConstantCondition accepts that and
  // does nothing.
  mlir::TypedAttr constant = condition.getIfPValue().get();

  // Used when the operands share no type, so that both arms still yield one type. `position`, if
  // given, moves the builder into the arm of the operand being converted, because the conversion
  // must sit where its value is yielded. Both values are updated through their references, and
  // false means a conversion failed.
  auto fallBackToBool = [&](CValue &right, CValue &leftValue,
                            llvm::function_ref<void(bool)> position,
                            mlir::Value conditionRegister) {
    ASTType boolType =
        state.lookupBuiltinType("Bool", emitter.getDecl(), opLoc);
    if (!right.getRValueType().isEqualCanon(boolType)) {
      if (position)
        position(false);
      RValue truth = emitter.emitScalarBool({right, rhs}, EC_OperatorArgument);
      right = emitter.emitCValue({AnyValue(truth), rhs}, EC_OperatorArgument,
                                 boolType);
    }
    if (!leftValue.getRValueType().isEqualCanon(boolType)) {
      if (position)
        position(true);
      // The left operand's truth is already computed for the branch, so it is reused rather than
      // evaluated again; the register form is preferred when there is one.
      AnyValue truth = conditionRegister ? AnyValue(SRValue(conditionRegister))
                                         : AnyValue(condition);
      leftValue =
          emitter.emitCValue({truth, lhs}, EC_OperatorArgument, boolType);
    }
    return right && leftValue;
  };

  // With nowhere to put operations, all parts must be parameter values. Both operands are emitted
  // here, and the short circuit is expressed by the conditional attribute.
  if (!emitter.hasBuilder()) {
    PValue truth =
        emitter.emitPValue({AnyValue(condition), lhs}, EC_BooleanCondition);
    if (!truth)
      return {};
    CValue right = emitter.emitExprCValue(rhs, EC_BooleanCondition);
    if (!right)
      return {};
    if (!emitter.coerceTypesToEachOther(SMLoc(), left, lhs, right, rhs,
                                        /*position=*/{}, ASTType()) &&
        !fallBackToBool(right, left, /*position=*/{}, mlir::Value()))
      return {};
    PValue leftValue =
        emitter.emitPValue({AnyValue(left), lhs}, EC_OperatorArgument);
    PValue rightValue =
        emitter.emitPValue({AnyValue(right), rhs}, EC_OperatorArgument);
    if (!leftValue || !rightValue)
      return {};
    // `a and b` becomes cond(a, b, a), and `a or b` becomes cond(a, a, b). Either way the left
    // operand is the result when it decides the answer.
    mlir::TypedAttr whenTrue = isAnd ? rightValue.get() : leftValue.get();
    mlir::TypedAttr whenFalse = isAnd ? leftValue.get() : rightValue.get();
    mlir::TypedAttr result = ParamOperatorAttr::get(
        POC::cond, {truth.get(), whenTrue, whenFalse}, whenTrue.getType());
    return emitter.emitResult(AnyValue(result), this, dest);
  }

  // Emitted before the `hlcf.if` is created, as the branch reads it. It is also reused for the
  // left operand's Bool conversion and for the rebuilt branch of the memory case.
  SRValue conditionRegister =
      emitter.emitSRValue({AnyValue(condition), lhs}, EC_BooleanCondition);
  if (!conditionRegister)
    return {};
  mlir::OpBuilder &builder = emitter.getBuilder();
  // The result type is provisional: the right operand has not been emitted, so the common type is
  // still unknown. The register path corrects it, and the memory path replaces the whole op.
  auto ifOp = Q::HLCF::IfOp::create(
      builder, loc, mlir::TypeRange{left.getType().getMlirType()},
      conditionRegister.get());
  mlir::Block *thenBlock = builder.createBlock(&ifOp.getThenRegion());
  mlir::Block *elseBlock = builder.createBlock(&ifOp.getElseRegion());
  // The right operand runs only when the left one does not decide.
  mlir::Block *rightBlock = isAnd ? thenBlock : elseBlock;
  // For `and` a false condition selects the left value, so it is yielded from the else block; for
  // `or` a true one does, from the then block.
  mlir::Block *leftBlock = isAnd ? elseBlock : thenBlock;
  auto position = [&](bool isLeft) {
    builder.setInsertionPointToEnd(isLeft ? leftBlock : rightBlock);
  };

  // The builder must be in the right arm before the right operand is emitted, or its side effects
  // would happen whatever the left value is.
  position(false);
  CValue right = emitter.emitExprCValue(rhs, EC_BooleanCondition);
  if (!right)
    return {};
  // Coercion gets `position` too, so code converting an operand lands in that operand's own arm
  // and runs when that arm is taken.
  if (!emitter.coerceTypesToEachOther(SMLoc(), left, lhs, right, rhs, position,
                                      ASTType()) &&
      !fallBackToBool(right, left, position, conditionRegister.get()))
    return {};

  // Asked after coercion, since the common type and not the original left type decides between a
  // register result and a memory slot.
  if (left.getRValueType().isRegisterPassable(lhs->getLoc(), state)) {
    // The builder is put back at the end of each arm before its final conversion and yield,
    // because the coercion above may have left it in either block.
    position(false);
    SRValue rightValue =
        emitter.emitSRValue({AnyValue(right), rhs}, EC_OperatorArgument);
    if (!rightValue)
      return {};
    Q::HLCF::YieldOp::create(builder, loc, mlir::ValueRange{rightValue.get()});
    position(true);
    SRValue leftValue =
        emitter.emitSRValue({AnyValue(left), lhs}, EC_OperatorArgument);
    if (!leftValue)
      return {};
    Q::HLCF::YieldOp::create(builder, loc, mlir::ValueRange{leftValue.get()});
    // Replaces the provisional type with the one actually yielded. If an Int and another type met
    // at Bool, for example, the op was created with Int and now yields Bool.
    ifOp->getResult(0).setType(leftValue.get().getType());
    // Done after both arms are complete, so an unreachable right operand has still been emitted
    // and type checked.
    checkConstantCondition(constant, isAnd, ifOp, opLoc, state);
    builder.setInsertionPointAfter(ifOp);
    return emitter.emitResult(AnyValue(SRValue(ifOp->getResult(0))), this,
                              dest);
  }

  // A memory-only result is built in a slot made before the branch.
  builder.setInsertionPoint(ifOp);
  // Both arms write to this slot and the code after the branch reads it, so it has to be created
  // ahead of the `hlcf.if`.
  MLValue slot = dest.getMLValueForResult(opLoc, left.getRValueType(), emitter);
  if (!slot)
    return {};
  // Stores one operand into the shared slot from within its own arm. The yield that follows
  // carries no values, as the result travels through memory.
  auto deliver = [&](bool isLeft, CValue value, const ExprNode *expr) {
    position(isLeft);
    ExprDest slotDest(LValue(slot), EC_IfExprValue);
    AnyValue delivered = emitter.emitResult(AnyValue(value), expr, slotDest);
    assert(!slotDest.isSpecified() &&
           "ExprDest destroyed without being emitted into");
    Q::HLCF::YieldOp::create(builder, loc);
    return static_cast<bool>(delivered);
  };
  if (!deliver(true, left, lhs) || !deliver(false, right, rhs))
    return {};
  builder.setInsertionPointAfter(ifOp);
  // The first op was created with one result, but these arms yield none, so a result-free
  // `hlcf.if` takes its place. The regions are moved over whole, without emitting any operand
  // twice, and the old op is erased once it is empty.
  auto memoryIf = Q::HLCF::IfOp::create(builder, loc, conditionRegister.get());
  memoryIf.getThenRegion().takeBody(ifOp.getThenRegion());
  memoryIf.getElseRegion().takeBody(ifOp.getElseRegion());
  ifOp.erase();
  // Must be given the new op, because the old one and its regions are gone.
  checkConstantCondition(constant, isAnd, memoryIf, opLoc, state);
  builder.setInsertionPointAfter(memoryIf);
  // Whichever arm ran has filled the slot, so its address is handed on as an owned value.
  return emitter.emitCResult(CValue(MRValue(slot.get())), this, dest);
}
