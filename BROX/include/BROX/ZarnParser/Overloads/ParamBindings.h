//===- ParamBindings.h - Parameters bound explicitly at a call --*- C++ -*-===//
//
// A call site may bind compile-time parameters in brackets after the callee.
// The bindings are kept as call operands so that the slot assignment of
// argument lists serves them too; inference consumes them. A declared type
// (a partly bound struct, a trait) carries bindings of its own, and the same
// record describes those.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_OVERLOADS_PARAMBINDINGS_H
#define BROX_ZARNPARSER_OVERLOADS_PARAMBINDINGS_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>

namespace Q::BROX::LIT {

class ASTDecl;
class ExprNode;
class SharedState;
struct VerifiedParamBindings;

class ParamBindings {
public:
  /// Kinds from `kWithEllipsis` up keep inference from filling unbound
  /// parameters from their defaults; no ellipsis lowers a kind above it.
  enum BindingKind : uint32_t {
    kPlain = 0,
    /// The bound entity is called or has an attribute taken at once.
    kUsedAtOnce = 1,
    /// The written list held an ellipsis; it is never stored as a value.
    kWithEllipsis = 2,
  };

  /// No bindings yet, for the site `expr` in the body of `decl`.
  ParamBindings(ASTDecl &decl, const ExprNode *expr);
  ParamBindings(ParamBindings &&other);
  ParamBindings &operator=(ParamBindings &&other);
  ParamBindings(const ParamBindings &) = delete;
  ParamBindings &operator=(const ParamBindings &) = delete;

  /// A keyword binding when `keyword` is set, else a positional one.
  void add(const ExprNode *expr, AnyValue value, mlir::StringAttr keyword);

  ASTDecl &getDecl() const { return *decl; }
  SharedState &getSharedState() const { return *shared; }
  BindingKind getBindingKind() const { return kind; }
  void setBindingKind(BindingKind newKind) { kind = newKind; }
  const CallOperands &getOperands() const { return operands; }
  CallOperands &getOperands() { return operands; }
  llvm::ArrayRef<PogMetadataAttr> getDeclaredTypeParams() const {
    return declaredTypeParams;
  }
  uint64_t getNumNonKeywordParams() const { return numNonKeywordParams; }
  uint64_t getNumKeywordParams() const { return numKeywordParams; }
  llvm::ArrayRef<ConstraintAttr> getBodyConstraints() const {
    return bodyConstraints;
  }
  llvm::SMLoc getExprLoc() const { return operands.getExprLoc(); }

  /// The operands and a newline, to the error stream.
  void dump() const;

  /// The bindings `type` already carries: its struct parameter entries, a
  /// "_Self" binding for a trait (an up-cast to `traitType` when given for
  /// a trait-valued declaration), one keyword binding per bound value
  /// (open parameters of a generator as unbound) and the generator's body
  /// constraints. `traitType` may be null.
  static ParamBindings getForDeclaredType(ASTDecl &decl, ASTType type,
                                          const ExprNode *expr,
                                          mlir::Type traitType);

  /// The constant that stands for `fnDecl` bound to `verified`; null after
  /// a report at `loc`, or without one when `emitErrors` is off (a
  /// speculative resolution).
  static mlir::TypedAttr
  getBoundConstAttrForFn(ASTDecl &fnDecl, SharedState &shared,
                         const VerifiedParamBindings &verified,
                         ASTDecl &contextDecl, llvm::SMLoc loc,
                         bool emitErrors = true);
  /// The same after verifying `bindings` against the function.
  static mlir::TypedAttr getBoundConstAttrForFn(ASTDecl &fnDecl,
                                                const ParamBindings &bindings,
                                                bool emitErrors = true);

private:
  ASTDecl *decl;
  SharedState *shared;
  BindingKind kind = kPlain;
  CallOperands operands;
  llvm::SmallVector<PogMetadataAttr, 6> declaredTypeParams;
  uint64_t numNonKeywordParams = 0;
  uint64_t numKeywordParams = 0;
  llvm::SmallVector<ConstraintAttr, 6> bodyConstraints;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_OVERLOADS_PARAMBINDINGS_H
