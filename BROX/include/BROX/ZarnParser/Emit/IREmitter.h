//===- IREmitter.h - The emitter of a declaration's IR ----------*- C++ -*-===//
//
// The emitter turns expressions into IR in the scope of one declaration.
// One made with a builder emits a body at the builder's insertion point;
// one made without (parameter mode) evaluates compile-time expressions of
// the declaration and reports every attempt to emit IR. It moves values
// between their categories, delivers them to destinations, copies, moves
// and stores them, declares variables, and emits types, conditions,
// indices and returns, and calls methods, constructors and function values.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_EMIT_IREMITTER_H
#define BROX_ZARNPARSER_EMIT_IREMITTER_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/IRValues.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTriState.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "IR/Diagnostics/SourceRange.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/SMLoc.h"

#include <functional>
#include <optional>

namespace Q::BROX::LIT {

class ASTDecl;
class CallOperands;
class ConversionFailure;
struct ConstraintFailure;
class DeclRefNode;
class DeferredTypingContext;
class ExprNode;
class SharedState;
class TryOp;
class VarDeclOp;
class ZarnInflightDiag;

/// Makes the expressions emitted in its lifetime count their nesting on
/// their own: a declaration resolved on demand in the middle of an
/// expression has an initializer that is an expression of its own.
class IndependentEmissionDepth {
public:
  IndependentEmissionDepth();
  ~IndependentEmissionDepth();
  IndependentEmissionDepth(const IndependentEmissionDepth &) = delete;
  IndependentEmissionDepth &
  operator=(const IndependentEmissionDepth &) = delete;

private:
  unsigned depth;
  bool reported;
};

class IREmitter {
public:
  /// An emitter of a body at `builder`'s insertion point; `declBuilder`, when
  /// given, sits where the function declares its variables.
  IREmitter(ASTDecl &decl, mlir::OpBuilder builder,
            std::optional<mlir::OpBuilder> declBuilder = std::nullopt);
  /// An emitter without builder for compile-time expressions of `decl` in
  /// `paramContext`.
  IREmitter(ASTDecl &decl, ExprContext paramContext,
            DeferredTypingContext *deferredTyping = nullptr);

  ASTDecl &getDecl() const { return decl; }
  SharedState &getSharedState() const;
  /// Whether the emitter can emit IR: it has an insertion point.
  bool hasBuilder() const { return builder.has_value(); }
  mlir::OpBuilder &getBuilder() {
    assert(builder && "an emitter without builder emits no IR");
    return *builder;
  }
  bool hasDeclBuilder() const { return declBuilder.has_value(); }
  mlir::OpBuilder &getDeclBuilder() {
    assert(declBuilder && "the emitter has no declaration point");
    return *declBuilder;
  }
  /// The context compile-time expressions are evaluated in; the
  /// dynamic-value error names it.
  ExprContext getParamContext() const { return paramContext; }
  void setParamContext(ExprContext context) { paramContext = context; }
  /// Whether the emitter binds a `for` loop's target to the element that
  /// the iterator hands out.
  bool bindsLoopElements() const { return loopElements; }
  void setBindsLoopElements(bool binds) { loopElements = binds; }
  /// The edits that make a loop's target copy each element explicitly,
  /// offered where the element cannot be copied implicitly; no place in the
  /// loop's header takes a '.copy()'. The caller keeps them alive.
  llvm::ArrayRef<Q::FixIt> getLoopElementCopyFixIts() const {
    return loopElementCopyFixIts;
  }
  void setLoopElementCopyFixIts(llvm::ArrayRef<Q::FixIt> fixIts) {
    loopElementCopyFixIts = fixIts;
  }
  DeferredTypingContext *getDeferredTypingContext() const {
    return deferredTyping;
  }

  //===--------------------------------------------------------------------===//
  // Categories
  //===--------------------------------------------------------------------===//
  // A null value in gives a null value out without a report; every failure
  // reports once and gives null.

  /// Resolves an unresolved value; delivers a concrete one to a specified
  /// destination.
  CValue emitCValue(ASTExprAnd<AnyValue> value, ExprDest &dest);
  CValue emitCValue(ASTExprAnd<AnyValue> value, ExprContext context,
                    ASTType type = {});
  /// An owned value: owned kinds are delivered, borrowed ones copied or
  /// converted to the expected type. Delivered to a place, the result is
  /// the value as the place now holds it, which may be a borrow of it.
  CValue emitRValue(ASTExprAnd<AnyValue> value, ExprDest &dest);
  RValue emitRValue(ASTExprAnd<AnyValue> value, ExprContext context,
                    ASTType type = {});
  /// A borrowed value; a register of a non-trivial type is spilled into a
  /// temporary.
  BValue emitBValue(ASTExprAnd<AnyValue> value, ExprDest &dest);
  BValue emitBValue(ASTExprAnd<AnyValue> value, ExprContext context,
                    ASTType type = {});
  /// A place; anything else is "expression must be mutable".
  LValue emitLValue(ASTExprAnd<AnyValue> value, ExprDest &dest);
  /// Adds to `diag`, an error about changing `expr` in `scope`, a note on
  /// why the name `expr` is part of is read-only: an argument the function
  /// only reads, a loop target that only reads the element or holds a copy
  /// of it, one whose sequence is read-only (followed to why that is), or a
  /// The name `expr` is a part of (through parentheses, elements and
  /// fields); null when it is part of no name.
  static const DeclRefNode *getNamedBase(const ExprNode *expr);
  /// value that the closure `scope` lies in holds.
  static void explainReadOnlyName(ZarnInflightDiag &diag, const ExprNode *expr,
                                  ASTDecl &scope);
  /// Marks a `for` loop's target declared without `ref` or `var`, and the
  /// name its loop's sequence is a part of, for `explainReadOnlyName`. The
  /// marks are attributes of the target's declaration.
  static void markPlainLoopTarget(VarDeclOp var);
  static void setLoopSource(VarDeclOp var, llvm::StringRef name);
  /// Adds to `diag`, an error about changing `target`, a note when
  /// `target` is an element of a value whose type reads elements but has no
  /// `__setitem__` to write them; whether it did. The base is emitted again
  /// only to learn its type.
  bool explainElementWithoutSetter(ZarnInflightDiag &diag,
                                   const ExprNode *target);
  /// Whether `type`, emitted from a type annotation, is a trait rather than
  /// a type: the traits of a plain function type stand for it, the others
  /// for no type at all.
  static bool isTraitNamedAsType(ASTType type, SharedState &state);
  /// An owned value in memory; compile-time and register values go into a
  /// temporary.
  MRValue emitMRValue(ASTExprAnd<AnyValue> value, ExprContext context,
                      ASTType type = {});
  /// A borrowed value in memory.
  MBValue emitMBValue(ASTExprAnd<AnyValue> value, ExprContext context,
                      ASTType type = {});
  /// An owned value in an SSA register; the type must be register-passable.
  SRValue emitSRValue(ASTExprAnd<AnyValue> value, ExprContext context,
                      ASTType type = {});
  /// A compile-time value, evaluated in parameter mode.
  PValue emitPValue(ASTExprAnd<AnyValue> value, ExprContext context,
                    ASTType type = {});
  /// The reference of a value in memory; null after a report.
  mlir::Value emitRefValue(ASTExprAnd<AnyValue> value, ExprContext context);
  /// The origin `value` denotes as an origin specifier: the origin a
  /// compile-time value stands for, else that of the reference the value
  /// lives behind; null after a report.
  mlir::TypedAttr emitOriginOf(ASTExprAnd<CValue> value);
  /// A compile-time value materialised as a run-time SSA value.
  SRValue emitPValueToSRValue(ASTExprAnd<PValue> value, ExprContext context);
  /// Binds the destructuring pattern `expr` to `value` in parameter mode.
  mlir::LogicalResult emitDestructuringPValue(PValue value,
                                              const ExprNode *expr);

  /// Reports `message` (default "cannot use a dynamic value") and the phrase
  /// of the parameter context at the node, with its range; returns null.
  PValue emitErrorForDynamicValueInParameter(const ExprNode *expr,
                                             const char *message = nullptr);
  PValue emitErrorForDynamicValueInParameter(llvm::SMLoc loc,
                                             const char *message = nullptr);
  PValue emitErrorForDynamicValueInParameter(mlir::Location loc,
                                             const char *message = nullptr);

  //===--------------------------------------------------------------------===//
  // Expressions
  //===--------------------------------------------------------------------===//

  /// Emits `expr` into `dest`; after a failure `dest` is reset for error.
  AnyValue emitExpr(const ExprNode *expr, ExprDest &dest);
  /// Emits `expr` into a fresh destination of `context` and `expected`.
  AnyValue emitExpr(const ExprNode *expr, ExprContext context,
                    ASTType expected = {});
  RValue emitExprRValue(const ExprNode *expr, ExprContext context,
                        ASTType type = {});
  CValue emitExprCValue(const ExprNode *expr, ExprContext context,
                        ASTType type = {});
  SRValue emitExprSRValue(const ExprNode *expr, ExprContext context,
                          ASTType type = {});
  /// Emits `expr` wholly in parameter mode.
  PValue emitExprPValue(const ExprNode *expr, ExprContext context,
                        ASTType type = {});
  /// Emits `expr` as a place, consuming `dest`; a value that is not a place
  /// is reported as not mutable. Null after a report.
  LValue emitExprLValue(const ExprNode *expr, ExprDest &dest);

  //===--------------------------------------------------------------------===//
  // Delivery, copies, stores and variables
  //===--------------------------------------------------------------------===//

  /// Delivers `value` to `dest`, converting it to the type the destination
  /// implies and storing it into the place it names; null in, null out.
  AnyValue emitResult(AnyValue value, const ExprNode *expr, ExprDest &dest);
  CValue emitCResult(CValue value, const ExprNode *expr, ExprDest &dest);
  /// An owned copy of `value`, delivered to `dest`; a type that cannot be
  /// copied implicitly is reported with advice.
  CValue emitCopyOfValue(ASTExprAnd<CValue> value, ExprDest &dest);
  /// Stores `value` into `place` and answers the value as the place now
  /// holds it.
  CValue emitStoreToLValue(ASTExprAnd<CValue> value, LValue place,
                           ExprContext context);

  /// A `lit.var.decl` of `type` and `kind` at the insertion point, named by
  /// the current declaration's parameter mangling; without builder the
  /// dynamic-value error and null.
  VarDeclOp emitVarDecl(const llvm::Twine &name, mlir::Type type,
                        mlir::Location loc, VarDeclKind kind);
  VarDeclOp emitVarDecl(mlir::StringAttr name, mlir::Type type,
                        mlir::Location loc, VarDeclKind kind);
  /// The same at the declaration point, where the function declares its
  /// variables, ahead of every statement that can use it.
  VarDeclOp emitVarDeclAtDeclPoint(const llvm::Twine &name, mlir::Type type,
                                   mlir::Location loc, VarDeclKind kind);

  /// `value` retyped to the canonically equal `target`: references lose
  /// mutability and change origin first, then `brox.rebind`.
  mlir::Value emitRebindOpIfNeeded(mlir::Value value, mlir::Type target,
                                   llvm::SMLoc loc);
  /// The same kind of value retyped to `target` (for memory kinds, the
  /// reference to it).
  CValue rebindValue(ASTExprAnd<CValue> value, mlir::Type target);

  //===--------------------------------------------------------------------===//
  // Returns and error slots
  //===--------------------------------------------------------------------===//

  /// The place a raise at the insertion point stores its error in: the
  /// nearest try's error variable or the raising function's error slot.
  MLValue findNearestErrorSlot();
  /// Reports each variable of the enclosing try body whose origin `error`
  /// captures.
  void checkInferredErrorType(ASTType error, llvm::SMLoc loc);
  /// The `try` statement without `except` whose body holds the insertion
  /// point: why nothing catches a raise there. Null outside such a body.
  TryOp findTryWithoutExcept();
  /// When `slot` is the error variable of a `try` whose type the first
  /// raise in its body fixed, a note at that raise on `diag`, which says
  /// that `other`, raised at `site`, does not fit that type.
  void noteInferredErrorType(ZarnInflightDiag &diag, MLValue slot,
                             ASTType other, const ExprNode *site);
  /// Returns `value` (or the named result, or the default result) from the
  /// enclosing function; `endFunction` adds `lit.end_fn`.
  void emitNormalReturn(llvm::SMLoc loc, mlir::Value value, bool endFunction);
  static void emitNormalReturn(mlir::ImplicitLocOpBuilder &builder,
                               mlir::Value value, bool endFunction);

  //===--------------------------------------------------------------------===//
  // Types, booleans, integers and indices
  //===--------------------------------------------------------------------===//

  /// Emits `expr` in a scratch block only to hand its value to `callback`;
  /// nothing of it outlives the call.
  void emitExpressionWithoutEvaluatingIt(
      const ExprNode *expr, ExprContext context,
      llvm::function_ref<void(CValue, IREmitter &)> callback);
  /// The type `expr` denotes; `allowUnbound` admits types with unbound
  /// parameters.
  ASTType emitExprType(const ExprNode *expr, bool allowUnbound = false);
  ASTType emitType(ASTExprAnd<PValue> value, bool allowUnbound = false);
  /// The standard "Tuple" of `elements`.
  ASTType getBuiltinTupleInstantiation(llvm::SMLoc loc,
                                       llvm::ArrayRef<mlir::Type> elements);
  /// The scalar boolean of a condition.
  RValue emitScalarBool(ASTExprAnd<CValue> value, ExprContext context);
  RValue emitExprScalarBool(const ExprNode *expr, ExprContext context);
  /// The value as the builtin `index` type.
  CValue emitIndex(ASTExprAnd<AnyValue> value, ExprContext context);
  CValue emitIndex(const ExprNode *expr, ExprContext context);
  /// The standard "Bool" of a scalar boolean compile-time value.
  CValue emitBool(ASTExprAnd<PValue> value, ExprDest &dest);
  CValue emitBool(ASTExprAnd<PValue> value, ExprContext context);
  /// The standard "Int" holding `value`.
  CValue emitInt(ASTExprAnd<AnyValue> value, ExprDest &dest);
  CValue emitInt(ASTExprAnd<AnyValue> value, ExprContext context);
  /// The standard-library "Origin" value of an origin; null after a report
  /// or when the library has none.
  PValue getStdlibOriginOf(mlir::TypedAttr origin, mlir::Location loc);

  //===--------------------------------------------------------------------===//
  // Calls
  //===--------------------------------------------------------------------===//
  // Each consumes the operands and gives null after a report, with the
  // operands' destination reset for error (OverloadSetCalls.cpp).

  /// A value of `type` built from the operands: its "__init__" overloads,
  /// or the reports of a type that cannot be constructed that way.
  CValue emitConstructorCall(ASTType type, CallOperands operands);
  /// Calls the method `name` of the first operand, the receiver.
  CValue emitNamedMethodCall(llvm::StringRef name, CallOperands operands);
  /// Calls a function value, a function literal, or an object through its
  /// "__call__" method.
  CValue emitIndirectCall(CValue callee, CallOperands operands);
  /// Calls `callee`, the function that overload resolution chose for
  /// `operands`. Resolution inferred its parameters and placed the operands
  /// needing origins, so a callee bound in full is called without inferring
  /// again; any other callee is called as a function value.
  CValue emitResolvedCall(PValue callee, CallOperands &&operands);

  /// Whether values of `from` convert to `to` by retyping alone, in the
  /// scope of `decl` under `assumptions`; only no or yes.
  static TriState
  canZeroCostConvert(ASTType from, ASTType to, SharedState &state,
                     ASTDecl &decl,
                     llvm::ArrayRef<ConstraintAttr> assumptions = {});

  /// Whether type values of type `source` can be seen through the trait
  /// bound `target`, in `scope`; none when the question does not apply.
  /// `usedAssumptions` tells whether the answer rests on the scope: its
  /// assumptions, or the extensions it sees that another scope may not;
  /// `failure` receives the constraints a conformance did not meet.
  static std::optional<TriState>
  canMetaTypeUpCastTo(SharedState &state, mlir::Location loc, ASTType source,
                      ASTType target, ASTDecl *scope,
                      bool *usedAssumptions = nullptr,
                      ConstraintFailure *failure = nullptr);

  //===--------------------------------------------------------------------===//
  // Conversions (ExprConversions.cpp)
  //===--------------------------------------------------------------------===//

  /// `value` retyped to `type`, which must differ from its type and be a
  /// zero-cost target.
  static PValue emitZeroCostConvert(PValue value, ASTType type,
                                    SharedState &state);
  /// The same for any concrete value; a run-time value is rebound.
  CValue emitZeroCostConvert(ASTExprAnd<CValue> value, ASTType type);

  /// `value`, a type value, seen through the trait bound `type`; none when
  /// the rule does not apply, null after a report.
  std::optional<PValue> emitTypeValueUpCastToTrait(ASTExprAnd<CValue> value,
                                                   ASTType type);
  /// A type value of a non-struct type bound to `trait` through the
  /// "__MLIRType" stub; null after a report.
  PValue bindNonStructTypeToTrait(ASTExprAnd<CValue> value, TraitType trait);
  /// A type value as a value of the trait type `trait`: upcast when the
  /// type conforms, downcast with the check deferred when that cannot be
  /// told yet; null after a report.
  PValue emitMetaTypeToTraitConversion(ASTExprAnd<CValue> value,
                                       TraitType trait);

  /// Whether `value` converts implicitly to `type` in `scope`. Reports
  /// nothing and builds no IR; `failure` receives why not.
  static bool
  canImplicitlyConvertToType(ASTExprAnd<CValue> value, ASTType type,
                             ASTDecl &scope,
                             llvm::ArrayRef<ConstraintAttr> assumptions,
                             DeferredTypingContext *deferredTyping = nullptr,
                             ConversionFailure *failure = nullptr);
  /// `value` converted to `type` and delivered to `dest`; null after a
  /// report, with `dest` reset for error.
  CValue
  emitImplicitConversionToType(ASTExprAnd<CValue> value, ASTType type,
                               ExprDest &dest,
                               llvm::ArrayRef<ConstraintAttr> assumptions = {});

  // Common types, thunks and string data

  /// Converts `left` and `right` in place to one common type: equal types,
  /// merged type bounds, a `__merge_with__` method, `contextual`, one-way
  /// implicit conversion or a shared non-materialisable target. `position`
  /// (may be empty) is called with true before IR for the left value is
  /// emitted and with false before IR for the right value. A failed merge
  /// is reported at `loc`, or silently false without a location.
  bool coerceTypesToEachOther(llvm::SMLoc loc, CValue &left,
                              const ExprNode *leftExpr, CValue &right,
                              const ExprNode *rightExpr,
                              llvm::function_ref<void(bool)> position,
                              ASTType contextual);
  /// The reference both `a` and `b` convert to: one element type and
  /// address space, the conjoined mutability and the union of the origins;
  /// null when there is none.
  static RefType getCommonRefType(RefType a, RefType b);

  /// The compile-time `data_to_str` expression of the string `value` of
  /// `expr` (never null), brought to "StringSpan" (a t-string through
  /// "String" first) with the library types looked up at `loc`; null after
  /// a report.
  mlir::TypedAttr emitStringExprAsDataToStr(CValue value, const ExprNode *expr,
                                            llvm::SMLoc loc,
                                            ExprContext context);

  // Method, constructor and indirect calls
  /// `emitIndirectCall` inside a `lit.try` whose except region `onError`
  /// emits, given the variable that holds the caught error; the result is
  /// usable after the `lit.try`, where the insertion point ends up.
  CValue
  emitIndirectCallInTryBlock(CValue callee, CallOperands operands,
                             const std::function<void(VarDeclOp)> &onError);

  //===--------------------------------------------------------------------===//
  // Unchecked calls
  //===--------------------------------------------------------------------===//
  // UncheckedCallEmission.cpp, ArgumentEmission.cpp, ArgumentExclusivity.cpp

  /// Calls `callee`, which overload resolution has chosen and checked
  /// against `operands`, without checking again: the arguments are emitted
  /// in their conventions and checked for aliasing, and the result is
  /// delivered to the operands' destination. Without builder, and for
  /// folded builtins, the call is a compile-time application. Null after a
  /// report; the destination is then reset for error.
  CValue emitCallUnchecked(RValue callee, CallOperands &&operands);

private:
  /// `emitConstructorCall` without reusing an earlier folded result.
  CValue emitConstructorCallOnce(ASTType type, CallOperands operands);

  ASTDecl &decl;
  std::optional<mlir::OpBuilder> builder;
  /// `ref` targets of `for` loops whose iterator hands out values: each
  /// holds a copy of its own that it only reads, since a change to it would
  /// be lost with the copy instead of reaching the element. The mark is an
  /// attribute of the target's declaration, which goes with it.
  static void markLoopElementCopy(VarDeclOp var);

  std::optional<mlir::OpBuilder> declBuilder;
  ExprContext paramContext = EC_InvalidContext;
  DeferredTypingContext *deferredTyping = nullptr;
  bool loopElements = false;
  llvm::ArrayRef<Q::FixIt> loopElementCopyFixIts;

  /// Clears the builder and sets the parameter context until destroyed.
  class ParamModeScope;

  /// Reports the first input parameter of `generator` that is not bound to
  /// a single value; whether there was one.
  bool reportUnboundClosureParam(FnTypeGeneratorType generator,
                                 const ExprNode *expr);
  /// The compile-time value a `PMBValue` or `PMRValue` holds.
  static PValue getComptimeMemoryPayload(const CValue &value);
  /// Refines the variable whose slot `ref` is, when it is one.
  void refineDestinationVariable(mlir::Value ref);
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_EMIT_IREMITTER_H
