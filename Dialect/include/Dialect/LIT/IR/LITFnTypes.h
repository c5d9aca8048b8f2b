//===- LITFnTypes.h - Views of lit function types and generators -*- C++ -*-//
//
// lit has no function type of its own: a signature is the core function
// type with lit origin metadata, a parametric one a core generator with
// such a body. The views here add typed access to those generators, the
// turning of implicit origins into positional references and the prepending
// of the parameters of enclosing declarations; they own nothing.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITFNTYPES_H
#define DIALECT_LIT_IR_LITFNTYPES_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/Operation.h"

#include <cstdint>

namespace Q::BROX::LIT {

/// A generator whose body is a function type.
class FnTypeGeneratorType : public FuncTypeGeneratorType {
public:
  using FuncTypeGeneratorType::FuncTypeGeneratorType;
  FnTypeGeneratorType() = default;
  /// A view of `generator`, which is null or has a function-type body.
  explicit FnTypeGeneratorType(GeneratorType generator)
      : FuncTypeGeneratorType(
            (assert((!generator || FuncTypeGeneratorType::classof(generator)) &&
                    "expected generator of func type"),
             generator)) {}
  FnTypeGeneratorType(FuncTypeGeneratorType generator)
      : FuncTypeGeneratorType(generator) {}
  static bool classof(mlir::Type type) {
    return FuncTypeGeneratorType::classof(type);
  }

  /// The generator whose body captures `origins` instead.
  FnTypeGeneratorType getWithCaptureOrigins(mlir::TypedAttr origins) const;

  /// By-name references to `originDecls`, one per implicit origin of the
  /// body, become implicit origin references of the body.
  FnTypeGeneratorType
  replaceImplicitOriginsWithIndexes(llvm::ArrayRef<ParamDeclAttr> originDecls);
  /// By-name references to `decls` in `type` become implicit origin
  /// references at the walk's depth less `depthOffset`; `type` itself
  /// without declarations.
  static mlir::Type
  replaceImplicitOriginsWithIndexes(mlir::Type type,
                                    llvm::ArrayRef<ParamDeclAttr> decls,
                                    uint64_t depthOffset);

  /// `generator` with the parameters of enclosing declarations in front of
  /// its own, as inferred entries named `paramNames` (else the parents'
  /// names) with `paramDefaults` (none, or one per parent, possibly null)
  /// and `parentConstraints`.
  static FnTypeGeneratorType
  prependParams(FnTypeGeneratorType generator,
                llvm::ArrayRef<ParamDeclAttr> parentParams,
                llvm::ArrayRef<mlir::StringAttr> paramNames,
                llvm::ArrayRef<mlir::TypedAttr> paramDefaults,
                llvm::ArrayRef<ConstraintAttr> parentConstraints);
};

/// A generator whose body is a function-literal type.
class FnLiteralTypeGeneratorType : public FuncLiteralTypeGeneratorType {
public:
  using FuncLiteralTypeGeneratorType::FuncLiteralTypeGeneratorType;
  static bool classof(mlir::Type type) {
    return FuncLiteralTypeGeneratorType::classof(type);
  }
};

/// One of the two generator views, with a tag that says which.
class FnOrFnLiteralTypeGeneratorType {
public:
  enum class Kind : uint8_t { Fn = 0, FnLiteral = 1 };

  /// The view `type`, without its sugar, belongs to; it must be one.
  static FnOrFnLiteralTypeGeneratorType get(mlir::Type type);

  Kind getKind() const { return kind; }
  FnTypeGeneratorType getFn() const;
  FnLiteralTypeGeneratorType getFnLiteral() const;
  /// The function type of the body, or of the body's literal.
  FuncType getFuncType() const;

private:
  FnOrFnLiteralTypeGeneratorType(GeneratorType generator, Kind kind)
      : generator(generator), kind(kind) {}

  GeneratorType generator;
  Kind kind;
};

/// The result a call of `signature` gives the user: `resultType`, or for a
/// memory-only result the element type of the last argument's reference.
mlir::Type getSignatureUserResultType(FnOrFnLiteralTypeGeneratorType signature,
                                      llvm::ArrayRef<mlir::Type> argumentTypes,
                                      mlir::Type resultType);

/// The signature of a call through the core call interface, or of a
/// `lit.call_indirect` through its callee operand; null for any other
/// operation, also for a core call whose callee is no function-type
/// generator.
FnTypeGeneratorType getFnTypeFromCall(mlir::Operation &op);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITFNTYPES_H
