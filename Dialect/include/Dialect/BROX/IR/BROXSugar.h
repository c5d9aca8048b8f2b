//===- BROXSugar.h - Sugar and canonical forms of brox values ---*- C++ -*-===//
//
// A value may remember how it was written; comparisons and folds work on its
// canonical form, which holds no sugar at any depth.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXSUGAR_H
#define BROX_BROXDIALECT_BROXSUGAR_H

#include "Dialect/BROX/IR/BROXAttrs.h"

namespace Q::BROX {

/// The canonical form of a value: sugar removed at every depth.
mlir::TypedAttr getCanonicalAttr(mlir::TypedAttr value);
mlir::Attribute getCanonicalAttr(mlir::Attribute value);

/// The canonical form of a type.
mlir::Type getCanonicalType(mlir::Type type);

/// Equality up to sugar.
bool isEqualCanon(mlir::TypedAttr lhs, mlir::TypedAttr rhs);
bool isEqualCanon(mlir::Type lhs, mlir::Type rhs);

/// `value` without the wrappers that do not change it: rebinds, casts and
/// extensions.
mlir::TypedAttr stripIdentityWrappers(mlir::TypedAttr value);

/// The struct generator or instance reference that a type value denotes,
/// or null.
mlir::TypedAttr getTypeRefForTypeValueIfResolved(mlir::TypedAttr value);

/// The value with all sugar stripped when that is a `T`, else null.
template <typename T> T sugarDynCast(mlir::TypedAttr value) {
  return llvm::dyn_cast_if_present<T>(SugarAttr::strip(value));
}

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXSUGAR_H
