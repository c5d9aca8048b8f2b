//===- DebugInfoUtils.h - Locations, scopes and their rewrites --*- C++ -*-===//
//
// Debug scopes and inlining history live inside locations: an operation is
// in a scope when its location is a fused location whose metadata is a
// `DIScopeAttr`, and an inlined operation keeps its callee location as the
// callee of a call-site location. These functions walk such location trees,
// find scopes and source positions in them, strip the scopes and rewrite
// them after renaming or inlining.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOUTILS_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOUTILS_H

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Visitors.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>

namespace Q::DebugInfo {

/// The order in which the halves of a call-site location are visited.
enum class LocWalkPolicy : uint8_t {
  /// The callee, then the caller: the most deeply inlined information first.
  CalleeFirst = 0,
  /// The caller, then the callee: the outermost call site first.
  CallerFirst = 1,
};

/// Walks `location` in pre-order. The visitor interrupts the whole walk,
/// advances into the location's parts, or skips them. Returns interrupt when
/// the visitor interrupted, else advance.
mlir::WalkResult
walkLocation(mlir::Location location, LocWalkPolicy policy,
             llvm::function_ref<mlir::WalkResult(mlir::Location)> visitor);

/// The frames `location` stands for, outermost first: a call-site location
/// stands for its caller's frames and then its callee's; every other
/// location is one frame.
llvm::SmallVector<mlir::Location> getFrames(mlir::Location location);

/// Calls `visitor` on every debug scope carried as fused-location metadata;
/// a scope hides the scopes nested in the locations it wraps.
mlir::WalkResult
walkScope(mlir::Location location, LocWalkPolicy policy,
          llvm::function_ref<mlir::WalkResult(DIScopeAttr)> visitor);

/// The first file/line/column location in `location`, callees first, or
/// null.
mlir::FileLineColRange extractSourceLoc(mlir::Location location);

/// The first `ScopeT` met in the debug scopes of `location`, each scope
/// searched through the attributes it is made of, or null.
template <typename ScopeT>
ScopeT extractScopeFrom(mlir::Location location,
                        LocWalkPolicy policy = LocWalkPolicy::CalleeFirst) {
  ScopeT found;
  walkScope(location, policy, [&](DIScopeAttr scope) {
    scope.walk<mlir::WalkOrder::PreOrder>([&](mlir::Attribute attr) {
      found = llvm::dyn_cast<ScopeT>(attr);
      return found ? mlir::WalkResult::interrupt()
                   : mlir::WalkResult::advance();
    });
    return found ? mlir::WalkResult::interrupt() : mlir::WalkResult::advance();
  });
  return found;
}

/// The subprogram that `function`'s own location carries, or null.
DISubprogramAttr extractScope(mlir::Operation *function);

/// `location` without debug-info metadata at any nesting level.
mlir::Location stripDebugScopesRecursively(mlir::Location location);

/// Rewrites the subprogram of `function` everywhere in it: its linkage name
/// becomes `linkageName` (null included) and, when `sourceName` is not null,
/// its source name becomes `sourceName`.
void updateSubprogram(mlir::Operation *function, mlir::StringAttr linkageName,
                      SourceNameAttr sourceName);

/// Rewrites the location of `op`, just inlined at `callLocation`. Nested
/// operations are not touched.
void updateInlinedLoc(mlir::Operation *op, mlir::Location callLocation);

/// A replacer for operations that carry debug information in their
/// locations and, for the `debuginfo` dialect's operations, attributes.
class DIAttrTypeReplacer : public mlir::AttrTypeReplacer {
public:
  /// Replaces in `op`'s location and the locations of the arguments of the
  /// blocks of its regions, and in its attributes when it is a `debuginfo`
  /// operation. Types are never replaced.
  void replaceElementsIn(mlir::Operation *op);

  /// `replaceElementsIn` on every operation nested in `op`, then on `op`.
  void recursivelyReplaceElementsIn(mlir::Operation *op);
};

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOUTILS_H
