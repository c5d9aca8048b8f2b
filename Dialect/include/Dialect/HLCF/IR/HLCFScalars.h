//===- HLCFScalars.h - The scalars that control flow is made of -*- C++ -*-===//
//
// Conditions are scalar bools and counted loops count in scalars of index or
// of a signed integer, but those scalars belong to the dialect above this
// one. That dialect answers what the structured control flow needs to know
// of them through this dialect interface, so that `hlcf` never names its
// classes or operations.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_HLCF_IR_HLCFSCALARS_H
#define DIALECT_HLCF_IR_HLCFSCALARS_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/DialectInterface.h"

#include <cstdint>
#include <optional>

namespace mlir {
class OpBuilder;
} // namespace mlir

namespace Q::HLCF {

class ScalarDialectInterface
    : public mlir::DialectInterface::Base<ScalarDialectInterface> {
public:
  explicit ScalarDialectInterface(mlir::Dialect *dialect) : Base(dialect) {}

  /// The scalar bool type of conditions, which their text leaves out.
  virtual mlir::Type getScalarBoolType(mlir::MLIRContext *context) const = 0;
  /// Whether `type` is a scalar bool once sugar is stripped.
  virtual bool isScalarBoolType(mlir::Type type) const = 0;
  /// The truth value of a scalar bool constant; none for any other value.
  /// A plain attribute, not a typed one: casting to the typed-attribute
  /// interface looks it up, on every condition a compile-time run tests.
  virtual std::optional<bool>
  getConstantCondition(mlir::Attribute value) const = 0;
  /// Whether `type` is a scalar of index or of a signed integer (sugar is
  /// not stripped).
  virtual bool isLoopBoundType(mlir::Type type) const = 0;
  /// The signed 64-bit value of a scalar constant of index or of a signed
  /// integer; none for anything else and for values beyond 64 bits.
  virtual std::optional<int64_t>
  getLoopIntValue(mlir::TypedAttr value) const = 0;
  /// A constant operation producing `value` (of exactly its type), or null
  /// when the dialect has none for it.
  virtual mlir::Operation *materializeConstant(mlir::OpBuilder &builder,
                                               mlir::TypedAttr value,
                                               mlir::Location loc) const = 0;
};

/// The interface of the dialect that `type` or `value` belongs to, or null.
const ScalarDialectInterface *getScalarDialect(mlir::Type type);
const ScalarDialectInterface *getScalarDialect(mlir::Attribute value);
/// The loaded dialect that provides the scalars, or null when none is.
const ScalarDialectInterface *findScalarDialect(mlir::MLIRContext *context);

} // namespace Q::HLCF

#endif // DIALECT_HLCF_IR_HLCFSCALARS_H
