//===- TypeCheckedParams.h - Type-checked compile-time parameter lists ----===//
//
// The typed compile-time parameters of one declaration, made from its parsed
// parameter list, declared in its scope, and turned into the `PogListAttr`
// of its signature.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_RESOLVE_TYPECHECKEDPARAMS_H
#define BROX_ZARNPARSER_RESOLVE_TYPECHECKEDPARAMS_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Parse/Signatures.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace Q::BROX::LIT {

class ASTDecl;
class IREmitter;
class SharedState;

/// A constraint of a parameter type that could not be decided before the
/// parameters have values, with the use that produced it.
struct DeferredConstraint {
  ConstraintAttr constraint;
  llvm::SMLoc loc;
};

/// Where the emitter puts the constraints it defers while it types a
/// signature; they are decided once the signature's own constraints are in.
class DeferredTypingContext {
public:
  void defer(ConstraintAttr constraint, llvm::SMLoc loc) {
    constraints.push_back({constraint, loc});
  }
  llvm::ArrayRef<DeferredConstraint> getDeferredConstraints() const {
    return constraints;
  }

private:
  llvm::SmallVector<DeferredConstraint, 3> constraints;
};

class TypeCheckedParamList {
public:
  TypeCheckedParamList(TypeCheckedParamList &&other) noexcept = default;
  TypeCheckedParamList &operator=(TypeCheckedParamList &&) = delete;
  TypeCheckedParamList(const TypeCheckedParamList &) = delete;

  /// Types and declares every parameter of `parsed` in `decl`'s scope. All
  /// parameters are processed and reported; no list when any of them failed.
  /// The parsed entries are updated in place (erroneous flag, variadic kind).
  static std::optional<TypeCheckedParamList> create(ParsedParamList &parsed,
                                                    ASTDecl &decl);

  /// Emits the trailing constraints as body constraints and decides the
  /// deferred constraints; once, before `getParamListAttr`.
  void emitBodyConstraints();

  PogListAttr getParamListAttr() const;

  /// Appends constraints the body may assume, such as those tying closure
  /// parameters to what they capture; before `getParamListAttr`.
  void addBodyConstraints(llvm::ArrayRef<ConstraintAttr> added) {
    constraints.append(added.begin(), added.end());
  }

  /// Appends an implicit parameter that a signature needs, such as the
  /// origin of a `ref` argument; `loc` may be null.
  void addImplicitParam(ParamDeclAttr param, llvm::SMLoc loc);

  ASTDecl &getDecl() const { return *decl; }
  llvm::ArrayRef<ParamDeclAttr> getParams() const { return params; }
  llvm::ArrayRef<mlir::StringAttr> getNames() const { return names; }
  llvm::ArrayRef<PassingKind> getPassingKinds() const { return passingKinds; }
  llvm::ArrayRef<VariadicKind> getVariadicKinds() const {
    return variadicKinds;
  }
  llvm::ArrayRef<llvm::SMLoc> getLocations() const { return locations; }
  llvm::ArrayRef<mlir::TypedAttr> getDefaults() const { return defaults; }
  llvm::ArrayRef<ConstraintAttr> getConstraints() const { return constraints; }
  DeferredTypingContext &getDeferredTypingContext() { return deferred; }

private:
  explicit TypeCheckedParamList(ASTDecl &decl);

  // Inserts its implicit parameters as one block inside the list.
  friend ASTType addImplicitTypeParams(mlir::StringAttr name, ASTType type,
                                       TypeCheckedParamList &list,
                                       bool isVariadic, llvm::SMLoc loc,
                                       bool expandGenerators);

  ASTDecl *decl;
  SharedState *state;
  llvm::SmallVector<ParamDeclAttr, 6> params;
  llvm::SmallVector<mlir::StringAttr, 6> names;
  llvm::SmallVector<PassingKind, 12> passingKinds;
  llvm::SmallVector<VariadicKind, 12> variadicKinds;
  llvm::SmallVector<llvm::SMLoc, 6> locations;
  llvm::SmallVector<mlir::TypedAttr, 3> defaults;
  DeferredTypingContext deferred;
  llvm::SmallVector<ConstraintAttr, 6> constraints;
  llvm::SmallVector<ParsedConstraint, 2> parsedConstraints;
};

/// How an entry is passed: implicit for the result and error slots, else
/// as its keyword handling says.
PassingKind getPassingKind(const ParsedArgument &entry);

/// `type` with its open parameters bound to implicit parameters added to
/// `list`; null in, null out.
ASTType addImplicitTypeParams(mlir::StringAttr name, ASTType type,
                              TypeCheckedParamList &list, bool isVariadic,
                              llvm::SMLoc loc, bool expandGenerators);

/// The default of `entries[index]`, declared of `type`, or null when it has
/// none. `defaultsSoFar` holds the defaults of the entries before it, one per
/// entry. A failed default marks the entry erroneous and gives the
/// `UnknownAttr` of `type`.
mlir::TypedAttr emitDefault(llvm::MutableArrayRef<ParsedArgument> entries,
                            unsigned index, ASTType type,
                            llvm::ArrayRef<mlir::TypedAttr> defaultsSoFar,
                            IREmitter &emitter, ExprContext context);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_RESOLVE_TYPECHECKEDPARAMS_H
