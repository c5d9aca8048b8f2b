//===- SROALeafReplacer.h - Debug expressions of split aggregates -*- C++
//-*-===//
//
// When a stack slot of an aggregate is split into one slot per element,
// each debug value of the aggregate is restated per element: the leaf that
// stood for the aggregate (or its address) becomes an expression of the
// aggregate whose field `index` is the new element value (or what the new
// element pointer points to).
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMS_SROALEAFREPLACER_H
#define BROX_TRANSFORMS_SROALEAFREPLACER_H

#include "Dialect/DebugInfo/IR/DebugInfoExprs.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Types.h"

namespace Q::BROX {

struct SROALeafReplacer {
  /// The type of element `index` of a struct with resolved element types,
  /// or the element type of an array.
  static ErrorOr<mlir::Type> aggregateElementType(mlir::Type type,
                                                  unsigned index);
  /// For a leaf standing for the aggregate value of type `type`.
  static ErrorOr<DebugInfo::DIExprAttr> directLeafConversion(mlir::Type type,
                                                             unsigned index);
  /// For a leaf standing for a pointer `type` to the aggregate.
  static ErrorOr<DebugInfo::DIExprAttr> indirectLeafConversion(mlir::Type type,
                                                               unsigned index);
};

} // namespace Q::BROX

#endif // BROX_TRANSFORMS_SROALEAFREPLACER_H
