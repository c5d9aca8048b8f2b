//===- IREmitter.h - The emitter of a declaration's IR ----------*- C++ -*-===//
//
// The emitter turns expressions into IR in the scope of one declaration.
// One made with a builder emits a body at the builder's insertion point;
// one made without evaluates compile-time expressions of the declaration
// and can emit no IR. Value delivery, conversions and stores are only in
// their least form so far: what each answers for now is said at each one.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_IREMITTER_H
#define BROX_ZARNPARSER_IREMITTER_H

#include "BROX/ZarnParser/ASTType.h"
#include "BROX/ZarnParser/ExprDest.h"
#include "BROX/ZarnParser/IRValues.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTriState.h"
#include "Dialect/LIT/IR/LITAttrs.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/Twine.h"

#include <optional>

namespace Q::BROX::LIT {

class ASTDecl;
class ConversionFailure;
struct ConstraintFailure;
class DeferredTypingContext;
class ExprNode;
class SharedState;
class VarDeclOp;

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
  DeferredTypingContext *getDeferredTypingContext() const {
    return deferredTyping;
  }

  /// Emits `expr` into `dest`; after a failure `dest` is reset for error.
  AnyValue emitExpr(const ExprNode *expr, ExprDest &dest);
  /// Emits `expr` into a fresh destination of `context` and `expected`.
  AnyValue emitExpr(const ExprNode *expr, ExprContext context,
                    ASTType expected = {});
  /// Emits `expr` as a place, consuming `dest`; a value that is not a place
  /// is reported as not mutable. Null after a report.
  LValue emitExprLValue(const ExprNode *expr, ExprDest &dest);

  /// Delivers `value` to `dest` and returns the delivered value; null in,
  /// null out. For now a value is delivered only to a destination that
  /// wants nothing or an expected type, unconverted; storing into a
  /// variable or a place reports that it is not emitted yet.
  AnyValue emitResult(AnyValue value, const ExprNode *expr, ExprDest &dest);
  CValue emitCResult(CValue value, const ExprNode *expr, ExprDest &dest);

  /// A `lit.var.decl` of `type` and `kind` at the insertion point, named by
  /// the current declaration's parameter mangling; without builder the
  /// dynamic-value error and null.
  VarDeclOp emitVarDecl(const llvm::Twine &name, mlir::Type type,
                        mlir::Location loc, VarDeclKind kind);

  /// Whether values of `from` convert to `to` by retyping alone, in the
  /// scope of `decl` under `assumptions`; only no or yes.
  static TriState
  canZeroCostConvert(ASTType from, ASTType to, SharedState &state,
                     ASTDecl &decl,
                     llvm::ArrayRef<ConstraintAttr> assumptions = {});

  /// Reports `message` (default "cannot use a dynamic value") and the phrase
  /// of the parameter context at the node, with its range; returns null.
  PValue emitErrorForDynamicValueInParameter(
      const ExprNode *expr, std::optional<llvm::StringRef> message = {});
  PValue emitErrorForDynamicValueInParameter(llvm::SMLoc loc,
                                             const llvm::Twine &message);

  /// The standard-library `Origin` value of an origin, or none.
  std::optional<mlir::TypedAttr> getStdlibOriginOf(mlir::TypedAttr origin,
                                                   mlir::Location loc);

  /// Whether type values of type `source` can be seen through the trait
  /// bound `target`, in `scope`; none when the question does not apply.
  /// `usedAssumptions` tells whether the scope's assumptions were in force;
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

private:
  ASTDecl &decl;
  std::optional<mlir::OpBuilder> builder;
  std::optional<mlir::OpBuilder> declBuilder;
  ExprContext paramContext = EC_InvalidContext;
  DeferredTypingContext *deferredTyping = nullptr;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_IREMITTER_H
