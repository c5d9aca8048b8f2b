//===- BROXQueries.h - Emission kinds of compilation queries ----*- C++ -*-===//
//
// The emission kind of a compile-assembly query is an `index` integer
// attribute holding an `EmitAs` value; `EmitAsAttr` is the view of such an
// attribute.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXQUERIES_H
#define BROX_BROXDIALECT_BROXQUERIES_H

#include "Dialect/BROX/IR/BROXEnums.h"

#include "mlir/IR/BuiltinAttributes.h"

namespace Q::BROX {

/// An `index` integer attribute whose value is one of the emission kinds.
class EmitAsAttr : public mlir::IntegerAttr {
public:
  using mlir::IntegerAttr::IntegerAttr;

  /// `attr` must not be null.
  static bool classof(mlir::Attribute attr);
  /// `kind` must be one of the emission kinds.
  static EmitAsAttr get(mlir::MLIRContext *context, EmitAs kind);
  EmitAs getValue() const;
};

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXQUERIES_H
