//===- UnaryOps.cpp - Unary operators -------------------------------------===//
//
// Prefix operators, await, not, transfers, comptime(...) and var/ref patterns.
// Operators are calls of the operand's special method; `not` asks the
// operand for its truth first and inverts that.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/State/EvaluationBudget.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;

namespace {

/// "'var'" or "'ref'": the pattern as diagnostics name it.
const char *getPatternSpelling(ExprNode::Kind kind) {
  return kind == ExprNode::kVarPat ? "'var'" : "'ref'";
}

// The choice has two arms, so a kind other than kVarPat comes out as the `ref` one; callers check
// for the two pattern kinds first.
PatternDeclKind getPatternDeclKind(ExprNode::Kind kind) {
  return kind == ExprNode::kVarPat ? PatternDeclKind::kVar
                                   : PatternDeclKind::kRef;
}

// Shared by emitIR and emitLValueIfImplicitlyTyped, so a nested pattern reads the same whichever
// of the two meets it.
constexpr const char *kNestedPatternMessage =
    "nested 'var' or 'ref' patterns are redundant, remove the outer pattern";

} // namespace

// Patterns and `comptime` branch off before the operand is emitted, because each needs it emitted
// in its own way: a pattern into the caller's destination, `comptime` as a parameter value. Every
// other kind takes the operand as an ordinary operator argument first and then works on the
// emitted value.
AnyValue UnaryOpNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  Kind kind = getKind();

  if (kind == kVarPat || kind == kRefPat) {
    PatternDeclKind current = dest.getPatternDeclKind();
    // A kind of kVar or kRef means an enclosing pattern has already claimed this destination. In
    // `var (ref x)` the outer node stores kVar and passes the same destination down, so the inner
    // node stops here.
    if (current != PatternDeclKind::kNone &&
        current != PatternDeclKind::kForBinding) {
      state.emitWarning(opLoc, kNestedPatternMessage);
      return AnyValue();
    }
    // Inside a `for` target the pattern replaces the binding kind.
    dest.setPatternDeclKind(getPatternDeclKind(kind));
    // The kind has to be in the destination before this call, since that is how the operand learns
    // what sort of declaration it is to make.
    AnyValue value = emitter.emitExpr(subExpr, dest);
    if (!value)
      return AnyValue();
    // A pattern has to leave something assignable behind, so an operand that yields any other sort
    // of value is rejected once it has been emitted.
    if (!value.getIfLValue()) {
      state.emitError(opLoc, getPatternSpelling(kind))
          << " patterns are only valid on the left side of an assignment";
      return AnyValue();
    }
    return value;
  }

  if (kind == kComptime)
    return emitComptime(dest, emitter);

  AnyValue value = emitter.emitExpr(subExpr, EC_OperatorArgument);
  if (!value)
    return AnyValue();
  switch (kind) {
  case kUnpack:
    // The operand has been emitted all the same, so its own problems show.
    state.emitError(opLoc, "can't use starred expression here") << getRange();
    return AnyValue();
  case kTransfer:
    return emitTransfer(value, dest, emitter);
  case kNeg:
  case kPos:
  case kInvert:
  case kBoolNot:
  case kAwait:
    return emitArith(kind, this, {value, subExpr}, dest, emitter);
  default:
    llvm::report_fatal_error("unexpected unary operator kind");
  }
}

// Works on an operand that is already emitted and takes any expression as `node`, so it doesn't
// depend on a UnaryOpNode. A null operand gives a null result without a further diagnostic from
// here.
AnyValue UnaryOpNode::emitArith(Kind kind, const ExprNode *node,
                                ASTExprAnd<AnyValue> operand, ExprDest &dest,
                                IREmitter &emitter) {
  if (!operand.ir)
    return AnyValue();

  if (kind == kBoolNot) {
    // Logical negation is `__invert__` of the operand's Bool.
    CValue truth;
    {
      // The truth test gets a destination of its own; the caller's `dest` must stay unused until
      // the inversion, which produces the final result.
      ExprDest local(EC_OperatorArgument);
      CallOperands call(CallSyntax::kMethodCall, node, std::move(local),
                        {operand});
      truth = emitter.emitNamedMethodCall("__bool__", std::move(call));
      // Holds only if moving `local` into the call left it empty, so that nothing remains to be
      // fulfilled when it goes out of scope.
      assert(!local.isSpecified() && "the truth call owns its destination");
    }
    if (!truth)
      return AnyValue();
    // Recurses just once, because kInvert doesn't enter this branch again. `not x` thus becomes
    // `x.__bool__()` followed by the inversion of that result, and only the second call receives
    // `dest`.
    return emitArith(kInvert, node, {AnyValue(truth), operand.expr}, dest,
                     emitter);
  }

  // A kind without a special method is a mistake in the calling code rather than in the user's
  // source, hence the fatal error instead of a diagnostic.
  SpecialFunctionInfo method = getOpSpecialFunctions(kind, /*reflected=*/false);
  if (!method.name)
    llvm::report_fatal_error("Unary operators are implemented via special "
                             "methods");
  // `dest` is moved into the call here, so neither this method nor its caller may fill it
  // afterwards. The operand goes in as self, with no further arguments.
  CallOperands call(CallSyntax::kOperator, node, std::move(dest));
  call.addSelf(operand);
  return emitter.emitNamedMethodCall(method.name, std::move(call));
}

/// The text from `start` up to `end`, trimmed, when it is short and on one
/// line: what a suggestion can quote.
static std::optional<llvm::StringRef> getQuotableText(llvm::SMLoc start,
                                                      llvm::SMLoc end) {
  // Comparing the pointers makes sense only for two places in one buffer. Equal pointers pass this
  // test and are turned away below as empty text.
  if (!start.isValid() || !end.isValid() ||
      end.getPointer() < start.getPointer())
    return std::nullopt;
  llvm::StringRef text =
      llvm::StringRef(start.getPointer(), end.getPointer() - start.getPointer())
          .trim();
  // The length is measured after trimming: 40 characters are still quoted, 41 are not.
  if (text.empty() || text.size() > 40 || text.contains('\n'))
    return std::nullopt;
  return text;
}

/// Adds to `diag`, about a transfer of `operand`, an element of a container
/// whose type is `elementType`, what to write instead: take it out with the
/// container's `pop`, or copy it. Nothing for another operand.
static void explainElementTransfer(ZarnInflightDiag &diag,
                                   const ExprNode *operand, ASTType elementType,
                                   IREmitter &emitter) {
  const auto *element =
      llvm::dyn_cast<SubscriptNode>(operand->getWithoutParens());
  // Only a subscript with a single index maps onto `pop(index)`; something like `m[i, j]` gets no
  // suggestion.
  if (!element || element->operands.size() != 1 || !emitter.hasBuilder())
    return;
  ASTType baseType;
  // Only the type of the base is wanted. The operand was already emitted once, so emitting the
  // base for real would evaluate it a second time. If no value arrives, `baseType` stays null and
  // the next test gives up.
  emitter.emitExpressionWithoutEvaluatingIt(element->base, EC_Subscript,
                                            [&](CValue base, IREmitter &) {
                                              if (base)
                                                baseType = base.getRValueType();
                                            });
  // A metatype base means that a type, not a container value, is being subscripted, so there is no
  // element to take out.
  if (!baseType || baseType.isTypeCheckErrorType() ||
      isMetaType(baseType.getMlirType()))
    return;
  // An element stays where its container keeps it: taking it out is the
  // container's business, and so is handing out a copy.
  OverloadSet pop = OverloadSet::lookup(emitter.getDecl(), baseType, "pop",
                                        element, CallSyntax::kMethodCall);
  // This asks only whether some `pop` exists, not whether it accepts this index.
  bool canPop = !pop.getIsErroneous() && !pop.getFnDecls().empty();
  // `elementType` is null when the caller had no deferred value to read it from; the copy is then
  // not offered, though `pop` still can be.
  bool canCopy = elementType && elementType.isExplicitlyCopyable(
                                    element->getLoc(), emitter.getSharedState(),
                                    &emitter.getDecl());
  if (!canPop && !canCopy)
    return;
  std::optional<llvm::StringRef> base = getQuotableText(
      element->base->getRange().getStart(), element->lSquareLoc);
  std::optional<llvm::StringRef> index = getQuotableText(
      llvm::SMLoc::getFromPointer(element->lSquareLoc.getPointer() + 1),
      element->rSquareLoc);
  // These generic wordings stay unless both parts can be quoted. For `self.items[ i ]` the base is
  // `self.items` and the index `i`, which gives `self.items.pop(i)` and `self.items[i].copy()`.
  std::string popText = "'pop'", copyText = "'.copy()'";
  if (base && index) {
    popText = ("'" + *base + ".pop(" + *index + ")'").str();
    copyText = ("'" + *base + "[" + *index + "].copy()'").str();
  }
  ZarnInflightDiag &note = diag.attachNote(element->getLoc());
  note << "an element cannot be moved out of " << baseType << ";";
  if (canPop)
    note << " take it out with " << popText << (canCopy ? " or" : "");
  if (canCopy)
    note << " copy it with " << copyText;
  note << element->getRange();
}

// The order of the cases matters. Owned values and trivial types only earn a warning and pass
// through unchanged, and the trivial test precedes the memory test so that a trivial variable
// isn't recorded as moved. What is left either lives in memory and gives up its value, or is an
// error.
AnyValue UnaryOpNode::emitTransfer(AnyValue value, ExprDest &dest,
                                   IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  if (!emitter.hasBuilder())
    return emitter.emitErrorForDynamicValueInParameter(
        opLoc, "cannot transfer a value in a parameter context");

  if (RValue owned = value.getIfRValue()) {
    // A parameter value also answers to getIfRValue, so it has to be singled out before the
    // harmless owned case.
    if (owned.getIfPValue()) {
      state.emitError(opLoc, "cannot transfer from a parameter expression; did "
                             "you want to introduce a local 'var'?");
      return AnyValue();
    }
    state.emitWarning(opLoc, "transfer from an owned value has no effect and "
                             "can be removed")
        << Q::FixIt::remove(opLoc);
    return emitter.emitResult(value, this, dest);
  }

  if (CValue concrete = value.getIfCValue()) {
    ASTType type = concrete.getRValueType();
    if (type.isTrivial(opLoc, state)) {
      state.emitWarning(opLoc,
                        "transfer from a value of trivial register type ")
          << type << " has no effect and can be removed"
          << Q::FixIt::remove(opLoc);
      return emitter.emitResult(value, this, dest);
    }
  }

  if (value.isMValue()) {
    mlir::Value reference = value.getMValueReference();
    mlir::Value underlying;
    if (reference) {
      mlir::FailureOr<mlir::Value> found =
          OriginTrackable::findUnderlyingValueFromField(reference);
      if (mlir::failed(found))
        return AnyValue();
      underlying = *found;
    }
    // A missing reference and a reference with no underlying value both end up here. `underlying`
    // serves this check alone; the ownership use and the result are built on `reference`, which
    // may be just a field of it.
    if (!underlying) {
      state.emitError(opLoc,
                      "expression does not designate a value with an origin");
      return AnyValue();
    }
    if (!value.getMValueType().isMutableKnown(true)) {
      state.emitError(opLoc, "cannot transfer out of immutable reference");
      return AnyValue();
    }
    // The variable gives up its value here; the lifetime check holds it to
    // that later, and tells of the move where the moved value is written.
    OwnershipUseOp::create(
        emitter.getBuilder(),
        state.translateLocation(subExpr->getRange().getStart()), reference);
    // The result names the same memory as before, now as an owned value; no copy is made at this
    // point.
    return emitter.emitResult(MRValue(reference), this, dest);
  }

  if (value.getIfSBValue()) {
    state.emitError(opLoc, "expression is a register value, transfer requires "
                           "ownership");
    return AnyValue();
  }
  ZarnInflightDiag diag =
      state.emitError(opLoc, "expression does not live in a memory location, "
                             "so it need not be transferred");
  // Only a deferred value can tell the element type here. `diag` is kept in a variable so that the
  // note can still be attached to the error.
  DLValue deferred = value.getIfDLValue();
  explainElementTransfer(diag, subExpr,
                         deferred ? deferred.getType() : ASTType(), emitter);
  return AnyValue();
}

AnyValue UnaryOpNode::emitComptime(ExprDest &dest, IREmitter &emitter) const {
  if (!emitter.hasBuilder()) {
    emitter.getSharedState().emitError(
        opLoc, "expression is already evaluated at compile time; remove "
               "'comptime' keyword")
        << Q::FixIt::remove(opLoc);
    return AnyValue();
  }
  // Only the context of `dest` is used for the operand; the destination itself is saved for
  // emitResult. A null value skips the size check.
  PValue value = emitter.emitExprPValue(subExpr, dest.getContext());
  if (value && !checkComptimeValueSize(emitter.getSharedState(), value.get(),
                                       opLoc, getRange()))
    return AnyValue();
  return emitter.emitResult(value, this, dest);
}

// The result holds either a value, or a node that the caller is to emit later, and this override
// must keep the pattern in place in the second case.
ExprNode::ELVIITResult
UnaryOpNode::emitLValueIfImplicitlyTyped(IREmitter &emitter,
                                         PatternDeclKind patternKind,
                                         bool isAssignmentTarget) const {
  Kind kind = getKind();
  if (kind != kVarPat && kind != kRefPat)
    return ExprNode::emitLValueIfImplicitlyTyped(emitter, patternKind,
                                                 isAssignmentTarget);
  SharedState &state = emitter.getSharedState();
  if (patternKind != PatternDeclKind::kNone) {
    // The target is then emitted the ordinary way, inner pattern and all.
    state.emitWarning(opLoc, kNestedPatternMessage);
    return static_cast<const ExprNode *>(this);
  }

  ELVIITResult inner = subExpr->emitLValueIfImplicitlyTyped(
      emitter, getPatternDeclKind(kind), isAssignmentTarget);
  // The operand settled on a value by itself, so the pattern added nothing; a null value passes on
  // without the warning.
  if (const AnyValue *value = std::get_if<AnyValue>(&inner)) {
    if (*value)
      state.emitWarning(opLoc, getPatternSpelling(kind))
          << " pattern didn't declare a new variable, it can be removed";
    return inner;
  }
  if (const ExprNode *const *node = std::get_if<const ExprNode *>(&inner)) {
    if (!*node)
      return inner;
    // An unchanged operand means this node can stand for itself. If the operand was replaced, say
    // `x` by a new node, a new pattern node of the same kind and location is allocated around it,
    // since returning the bare replacement would lose the `var` or `ref`.
    if (*node == subExpr)
      return static_cast<const ExprNode *>(this);
    // The later emission keeps the pattern around the rewritten operand.
    return static_cast<const ExprNode *>(state.allocPersistent<UnaryOpNode>(
        kind, opLoc, const_cast<ExprNode *>(*node)));
  }
  return inner;
}
