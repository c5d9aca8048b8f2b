//===- DebugInfoInterfaces.h - Subprogram-scoped operations -----*- C++ -*-===//
//
// The interfaces of function-like operations, the call-location functions
// and the verifier of subprogram scopes.
//
// Shapes of the locations involved: a scope location is a fused location
// whose metadata is a `DIScopeAttr`; a call location is a fused location
// whose metadata is a `DICallLocAttr`. An inlined-into operation's location
// is its own location, a call location around it, or a scope location
// around such a call location.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOINTERFACES_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOINTERFACES_H

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/Region.h"

#include <optional>

namespace Q::DebugInfo {

/// Whether constants folded inside `region` must be materialised in it: its
/// parent carries a scope, or received an inlined body.
bool shouldMaterializeConstantsInto(mlir::Region *region);

namespace Impl {

/// The scope metadata of `op`'s own location, or null; for a
/// subprogram-scoped operation only a subprogram counts.
DIScopeAttr getOwnLocScope(mlir::Operation *op);

/// Checks that every operation in the body of the subprogram-scoped `op` is
/// scoped in its subprogram.
mlir::LogicalResult verifySubprogramScoped(mlir::Operation *op);

/// `op`'s location without its call location.
mlir::Location getLocNoInlined(mlir::Operation *op);

/// The call site recorded on `op`, if any. A scope or call location that
/// holds no location carries none.
std::optional<mlir::Location> getCallLocAttr(mlir::Operation *op);

/// Records `callLoc` as `op`'s call site in place of any earlier one; the
/// scope stays outermost.
void setCallLocAttr(mlir::Operation *op, mlir::Location callLoc);

} // namespace Impl
} // namespace Q::DebugInfo

#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h.inc"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOINTERFACES_H
