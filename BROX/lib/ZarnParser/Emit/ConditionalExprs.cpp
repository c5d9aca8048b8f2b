//===- ConditionalExprs.cpp - Conditional expressions ---------------------===//
//
// `T if C else F` at run time, at compile time and in parameter expressions.
// Without a builder the expression is the parameter expression cond(C, T, F);
// with a compile-time condition it is a `brox.param.if` whose arms each know
// whether the condition holds; otherwise an `hlcf.if`. The two arm values
// become one result by reference when both name memory that outlives the
// `if`, in a register when their type allows, else in memory.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITTypes.h"

using namespace Q::BROX::LIT;

namespace {

/// The operations of one shape: the `if` being built, its yields and its
/// result-less twin on the same condition.
class IfBuilder {
public:
  virtual ~IfBuilder() = default;
  mlir::Operation *getOp() const { return op; }
  // Looked up through the operation's regions, so these accessors stop being valid once the bodies
  // have been moved to the result-less twin. `emitIR` fetches the blocks once, before that.
  mlir::Block *getThenBlock() const { return &op->getRegion(0).front(); }
  mlir::Block *getElseBlock() const { return &op->getRegion(1).front(); }
  virtual void createYield(mlir::OpBuilder &builder, mlir::Value value) = 0;
  virtual void createYield(mlir::OpBuilder &builder) = 0;
  virtual mlir::Operation *createResultless(mlir::OpBuilder &builder) = 0;

protected:
  IfBuilder(mlir::Location loc) : loc(loc) {}
  mlir::Location loc;
  // Set by the constructor of the derived class, which also adds the two blocks the accessors rely
  // on.
  mlir::Operation *op = nullptr;
};

class RuntimeIf : public IfBuilder {
public:
  RuntimeIf(mlir::OpBuilder &builder, mlir::Location loc, mlir::Value cond)
      : IfBuilder(loc), cond(cond) {
    // The type of the arms is not known yet, so the result borrows the condition's type as a
    // placeholder. `emitIR` sets the real type once the arms have yielded, or drops this operation
    // for the result-less one.
    op = Q::HLCF::IfOp::create(builder, loc, mlir::TypeRange{cond.getType()},
                               cond);
    op->getRegion(0).emplaceBlock();
    op->getRegion(1).emplaceBlock();
  }
  void createYield(mlir::OpBuilder &builder, mlir::Value value) override {
    Q::HLCF::YieldOp::create(builder, loc, mlir::ValueRange{value});
  }
  void createYield(mlir::OpBuilder &builder) override {
    Q::HLCF::YieldOp::create(builder, loc);
  }
  // Adds no blocks: the caller moves the regions of the first `if` into this one.
  mlir::Operation *createResultless(mlir::OpBuilder &builder) override {
    return Q::HLCF::IfOp::create(builder, loc, cond);
  }

private:
  mlir::Value cond;
};

class ComptimeIf : public IfBuilder {
public:
  ComptimeIf(mlir::OpBuilder &builder, mlir::Location loc, mlir::TypedAttr cond)
      : IfBuilder(loc), cond(cond) {
    // As in `RuntimeIf`, the result type is a placeholder until the arms are finished.
    op = Q::BROX::ParamIfOp::create(builder, loc,
                                    mlir::TypeRange{cond.getType()}, cond,
                                    /*thenIsolated=*/false,
                                    /*elseIsolated=*/false);
    op->getRegion(0).emplaceBlock();
    op->getRegion(1).emplaceBlock();
  }
  void createYield(mlir::OpBuilder &builder, mlir::Value value) override {
    Q::BROX::ParamYieldOp::create(builder, loc, mlir::ValueRange{value});
  }
  void createYield(mlir::OpBuilder &builder) override {
    Q::BROX::ParamYieldOp::create(builder, loc);
  }
  mlir::Operation *createResultless(mlir::OpBuilder &builder) override {
    return Q::BROX::ParamIfOp::create(builder, loc, cond);
  }

private:
  mlir::TypedAttr cond;
};

/// Emits `arm` in a scope of its own that knows `assumption`; the outer
/// emitter continues after what the arm emitted.
AnyValue emitArmUnderAssumption(const ExprNode *arm,
                                Q::BROX::ConstraintAttr assumption,
                                IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  // The assumption goes into a nameless child scope, so it holds for this arm and does not leak to
  // the other arm or to the code after the expression.
  ASTDecl *scope = state.getDeclResolver().addFullyResolvedDecl(
      DeclValue(), mlir::StringAttr(), arm->getLoc(), &emitter.getDecl());
  scope->insertKnownAssumptions({assumption});
  // Without a builder there is no insertion point to carry back, so the inner emitter's value is
  // all that has to be returned.
  if (!emitter.hasBuilder()) {
    IREmitter inner(*scope, emitter.getParamContext(),
                    emitter.getDeferredTypingContext());
    return inner.emitExpr(arm, EC_IfExprValue);
  }
  std::optional<mlir::OpBuilder> declBuilder;
  if (emitter.hasDeclBuilder())
    declBuilder = emitter.getDeclBuilder();
  IREmitter inner(*scope, emitter.getBuilder(), declBuilder);
  AnyValue value = inner.emitExpr(arm, EC_IfExprValue);
  // The inner emitter works on its own copy of the builder. The arm may have ended in another
  // place than it began, and without this step the outer emitter would go on inserting at the old
  // point.
  emitter.getBuilder().restoreInsertionPoint(
      inner.getBuilder().saveInsertionPoint());
  return value;
}

/// One arm value made concrete: an overload set or an initializer takes the
/// destination's type, else the other arm's.
CValue resolveArm(AnyValue value, const ExprNode *expr, const AnyValue &other,
                  const ExprDest &dest, IREmitter &emitter) {
  // Already concrete values pass through untouched, even if their type differs from the
  // destination's; evening out the types is left to `coerceTypesToEachOther`.
  if (CValue concrete = value.getIfCValue())
    return concrete;
  ASTType type = dest.getExpectedTypeIfSpecified();
  // The other arm helps only if it is concrete itself. If both arms are unresolved and the
  // destination has no type, the conversion is asked for with a null type.
  if (!type)
    if (CValue resolved = other.getIfCValue())
      type = resolved.getRValueType();
  return emitter.emitCValue({value, expr}, EC_IfExprValue, type);
}

/// Whether the value holding `reference` is defined where the `if` can see
/// it: in the block of `ifOp` or of one of its enclosing operations.
bool isHeldOutside(mlir::Value reference, mlir::Operation *ifOp) {
  // A field reference is traced back to the value that holds it. When that cannot be found the
  // answer is false, and the conditional falls back to a register or memory result.
  mlir::FailureOr<mlir::Value> held =
      OriginTrackable::findUnderlyingValueFromField(reference);
  if (mlir::failed(held) || !*held)
    return false;
  mlir::Block *block = held->getParentBlock();
  // A local made before the `if` sits in a block that contains the `if`, directly or through an
  // enclosing operation, so an ancestor is found. A temporary made inside an arm sits in the arm's
  // own block, where the `if` has no ancestor, and the answer is false.
  return block && block->findAncestorOpInBlock(*ifOp);
}

// Arms of the same kind keep it if it is MLValue or MBPValue. Any mixture, such as MLValue with
// MBPValue, gives MBValue.
IRValueKind getReferenceResultKind(const CValue &a, const CValue &b) {
  if (a.getKind() == b.getKind() && (a.getKind() == IRValueKind::MLValue ||
                                     a.getKind() == IRValueKind::MBPValue))
    return a.getKind();
  return IRValueKind::MBValue;
}

} // namespace

AnyValue IfElseOpNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  // The condition is emitted first, outside both arms, and its form decides which kind of `if` is
  // built below.
  RValue cond = emitter.emitExprScalarBool(condExpr, EC_BooleanCondition);
  mlir::Location loc = state.translateLocation(ifLoc);

  if (!emitter.hasBuilder()) {
    PValue condition =
        emitter.emitPValue({AnyValue(cond), condExpr}, EC_BooleanCondition);
    if (!condition)
      return AnyValue();
    // The flag of `buildBranchAssumption` says whether the condition is negated: false for the arm
    // that runs when it holds, true for the other.
    AnyValue trueArm = emitArmUnderAssumption(
        trueExpr, buildBranchAssumption(condition.get(), false, loc), emitter);
    AnyValue falseArm = emitArmUnderAssumption(
        falseExpr, buildBranchAssumption(condition.get(), true, loc), emitter);
    // The true arm is resolved first, against the raw false arm. The false arm then sees the
    // resolved true value, so one concrete arm is enough to give the other its type.
    CValue trueValue = resolveArm(trueArm, trueExpr, falseArm, dest, emitter);
    CValue falseValue =
        resolveArm(falseArm, falseExpr, AnyValue(trueValue), dest, emitter);
    if (!trueValue || !falseValue)
      return AnyValue();
    // No `position` callback is passed, since there are no blocks to choose between here.
    if (!emitter.coerceTypesToEachOther(ifLoc, trueValue, trueExpr, falseValue,
                                        falseExpr, {},
                                        dest.getExpectedTypeIfSpecified()))
      return AnyValue();
    PValue whenTrue =
        emitter.emitPValue({AnyValue(trueValue), trueExpr}, EC_IfExprValue);
    PValue whenFalse =
        emitter.emitPValue({AnyValue(falseValue), falseExpr}, EC_IfExprValue);
    if (!whenTrue || !whenFalse)
      return AnyValue();
    return emitter.emitResult(
        PValue(Q::BROX::ParamOperatorAttr::get(
            Q::BROX::POC::cond,
            {condition.get(), whenTrue.get(), whenFalse.get()})),
        this, dest);
  }

  // This is a reference to the emitter's own builder, so each insertion point set below also moves
  // what `emitter` emits. Every exit after the `if` exists has to put it back behind the `if`.
  mlir::OpBuilder &builder = emitter.getBuilder();
  std::unique_ptr<IfBuilder> ifBuilder;
  AnyValue trueArm, falseArm;
  if (PValue condition = cond.getIfPValue()) {
    // A constant condition still has both arms emitted and checked; the
    // elaborator keeps one of them.
    if (auto constant = llvm::dyn_cast<Q::BROX::SIMDAttr>(
            Q::BROX::SugarAttr::strip(condition.get())))
      state.emitWarning(ifLoc,
                        constant.getAsBool()
                            ? "right hand side expression of 'if True' is dead"
                            : "left hand side expression of 'if False' is "
                              "dead");
    ifBuilder = std::make_unique<ComptimeIf>(builder, loc, condition.get());
    builder.setInsertionPointToEnd(ifBuilder->getThenBlock());
    trueArm = emitArmUnderAssumption(
        trueExpr, buildBranchAssumption(condition.get(), false, loc), emitter);
    builder.setInsertionPointToEnd(ifBuilder->getElseBlock());
    falseArm = emitArmUnderAssumption(
        falseExpr, buildBranchAssumption(condition.get(), true, loc), emitter);
  } else {
    // A run-time condition has to be a register value before the `if` can be built on it. In this
    // branch the arms are emitted directly, without a known assumption, because the condition is
    // no parameter expression.
    SRValue reg =
        emitter.emitSRValue({AnyValue(cond), condExpr}, EC_BooleanCondition);
    if (!reg)
      return AnyValue();
    ifBuilder = std::make_unique<RuntimeIf>(builder, loc, reg.get());
    builder.setInsertionPointToEnd(ifBuilder->getThenBlock());
    trueArm = emitter.emitExpr(trueExpr, EC_IfExprValue);
    builder.setInsertionPointToEnd(ifBuilder->getElseBlock());
    falseArm = emitter.emitExpr(falseExpr, EC_IfExprValue);
  }
  mlir::Operation *ifOp = ifBuilder->getOp();
  mlir::Block *thenBlock = ifBuilder->getThenBlock();
  mlir::Block *elseBlock = ifBuilder->getElseBlock();

  // Conversions go into the arm each value belongs to.
  builder.setInsertionPointToEnd(elseBlock);
  // The false arm is resolved first here, and each resolution happens at the end of that value's
  // own block. Code placed in the other block would not run when the value is needed.
  CValue falseValue = resolveArm(falseArm, falseExpr, trueArm, dest, emitter);
  builder.setInsertionPointToEnd(thenBlock);
  CValue trueValue =
      resolveArm(trueArm, trueExpr, AnyValue(falseValue), dest, emitter);
  if (!trueValue || !falseValue) {
    builder.setInsertionPointAfter(ifOp);
    return AnyValue();
  }

  // Both arms name memory that outlives the `if`: the result is a reference
  // to whichever ran, without a copy.
  if (trueValue.isMValue() && falseValue.isMValue() &&
      !(trueValue.getKind() == IRValueKind::MRValue &&
        falseValue.getKind() == IRValueKind::MRValue)) {
    // Two MRValue arms do not come here. They take the register or memory path below, like arms
    // that name no memory.
    mlir::Value trueRef = trueValue.getMValueReference();
    mlir::Value falseRef = falseValue.getMValueReference();
    RefType common = IREmitter::getCommonRefType(falseValue.getMValueType(),
                                                 trueValue.getMValueType());
    // Both references must be visible from the `if` itself. A reference to an arm's temporary
    // would be used after the `if`, outside the block that defines it.
    if (common && trueRef && falseRef && isHeldOutside(trueRef, ifOp) &&
        isHeldOutside(falseRef, ifOp)) {
      auto yieldConverted = [&](mlir::Block *block, mlir::Value ref,
                                const ExprNode *expr) -> bool {
        builder.setInsertionPointToEnd(block);
        // Each arm's reference is retyped to the common reference type inside its own block,
        // because both yields must match the single result type set afterwards.
        CValue converted = emitter.emitZeroCostConvert(
            {CValue(SRValue(ref)), expr}, ASTType(common));
        if (!converted || !converted.getMlirValue())
          return false;
        ifBuilder->createYield(builder, converted.getMlirValue());
        return true;
      };
      bool yielded = yieldConverted(thenBlock, trueRef, trueExpr) &&
                     yieldConverted(elseBlock, falseRef, falseExpr);
      builder.setInsertionPointAfter(ifOp);
      if (!yielded)
        return AnyValue();
      mlir::Value result = ifOp->getResult(0);
      result.setType(common);
      switch (getReferenceResultKind(trueValue, falseValue)) {
      case IRValueKind::MLValue:
        return emitter.emitResult(MLValue(result), this, dest);
      case IRValueKind::MBPValue:
        return emitter.emitResult(MBPValue(result), this, dest);
      default:
        return emitter.emitResult(MBValue(result), this, dest);
      }
    }
  }

  auto selectArm = [&](bool isTrue) {
    builder.setInsertionPointToEnd(isTrue ? thenBlock : elseBlock);
  };
  // From here on the arms are values of one type. `selectArm` keeps each side's merge calls and
  // conversions in the block where that side was computed.
  if (!emitter.coerceTypesToEachOther(ifLoc, trueValue, trueExpr, falseValue,
                                      falseExpr, selectArm,
                                      dest.getExpectedTypeIfSpecified())) {
    builder.setInsertionPointAfter(ifOp);
    dest.resetForError(emitter);
    return AnyValue();
  }

  // The coercion made both types the same, so the true arm's type describes the result.
  ASTType type = trueValue.getRValueType();
  if (type.isRegisterPassable(trueExpr->getLoc(), state)) {
    builder.setInsertionPointToEnd(elseBlock);
    SRValue falseReg =
        emitter.emitSRValue({AnyValue(falseValue), falseExpr}, EC_IfExprValue);
    if (falseReg) {
      ifBuilder->createYield(builder, falseReg.get());
      builder.setInsertionPointToEnd(thenBlock);
      SRValue trueReg =
          emitter.emitSRValue({AnyValue(trueValue), trueExpr}, EC_IfExprValue);
      if (trueReg) {
        ifBuilder->createYield(builder, trueReg.get());
        builder.setInsertionPointAfter(ifOp);
        mlir::Value result = ifOp->getResult(0);
        result.setType(trueReg.get().getType());
        return emitter.emitResult(SRValue(result), this, dest);
      }
      // The else block already ends in a yield, but the true arm gave no register value. The
      // memory path will append a store and its own yield to that block, so the old yield has to
      // go first.
      elseBlock->back().erase();
    }
  }

  // The result is built in memory made before the `if`, the destination's
  // own when it has one.
  builder.setInsertionPoint(ifOp);
  // Made in front of the `if` so that it is visible in both arms and after them.
  MLValue memory = dest.getMLValueForResult(ifLoc, type, emitter);
  if (!memory) {
    builder.setInsertionPointAfter(ifOp);
    return AnyValue();
  }
  auto storeArm = [&](mlir::Block *block, CValue value,
                      const ExprNode *expr) -> bool {
    builder.setInsertionPointToEnd(block);
    // Each arm gets its own destination object, but both point at the same memory; only the arm
    // that runs writes it.
    ExprDest into(LValue(memory), EC_IfExprValue);
    if (!emitter.emitCResult(value, expr, into)) {
      if (into.isSpecified())
        into.resetForError(emitter);
      return false;
    }
    ifBuilder->createYield(builder);
    return true;
  };
  bool stored = storeArm(elseBlock, falseValue, falseExpr) &&
                storeArm(thenBlock, trueValue, trueExpr);
  builder.setInsertionPoint(ifOp);
  // An operation's number of results is fixed when it is created, so the placeholder result cannot
  // simply be dropped. The finished bodies move into a result-less twin and the first `if` is
  // erased. This also happens after a failed store, so the placeholder is gone in either case.
  mlir::Operation *resultless = ifBuilder->createResultless(builder);
  resultless->getRegion(0).takeBody(ifOp->getRegion(0));
  resultless->getRegion(1).takeBody(ifOp->getRegion(1));
  ifOp->erase();
  builder.setInsertionPointAfter(resultless);
  if (!stored)
    return AnyValue();
  return emitter.emitCResult(MRValue(memory.get()), this, dest);
}
