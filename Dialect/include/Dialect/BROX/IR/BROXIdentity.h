//===- BROXIdentity.h - Operands of the identity test -----------*- C++ -*-===//
//
// `ParamIdenticalAttr::get` decides whether values are the same value by
// comparing each operand with the classes of operands seen so far. Each
// operand gets one record that computes its views on first use and keeps
// them, so a long operand list never recomputes a canonical type or a
// constant key.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXIDENTITY_H
#define BROX_BROXDIALECT_BROXIDENTITY_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include <optional>

namespace Q::BROX {

/// One operand of an identity test with its views. The fields are those of
/// the record; an empty optional is a view not asked for yet, and a held
/// null is a view that does not apply.
class IdentityOperand {
public:
  /// `operand` is stored in canonical form.
  explicit IdentityOperand(mlir::TypedAttr operand);

  mlir::TypedAttr operand;
  PreparedConstant constant;
  std::optional<bool> isConstant;
  std::optional<mlir::Type> typeValue;
  std::optional<mlir::Type> canonicalTypeValue;
  std::optional<TypeParamAttr> typeParam;
  std::optional<mlir::SymbolRefAttr> structRef;

  /// Whether the operand is a simple constant.
  bool isSimpleConstant();
  /// The operand when it is a type used as a value, else null.
  TypeParamAttr getTypeParam();
  /// The type the operand stands for, looking through rebinds, casts and
  /// extensions, or null.
  mlir::Type getTypeValue();
  /// The canonical form of `getTypeValue`, or null.
  mlir::Type getCanonicalTypeValue();
  /// The symbol of the struct that the operand's type constant names, or
  /// null.
  mlir::SymbolRefAttr getStructRef();
};

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXIDENTITY_H
