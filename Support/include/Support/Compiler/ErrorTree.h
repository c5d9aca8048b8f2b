//===- ErrorTree.h - Error trees and limited error emission -----*- C++ -*-===//
//
// A failure deep inside nested instantiations is a tree of causes. It is
// reported as one MLIR diagnostic whose notes walk down the tree; chains in
// which the same errors repeat (a recursion that failed at every level) are
// shown once, and call-site locations are unfolded into their callers.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_COMPILER_ERRORTREE_H
#define SUPPORT_COMPILER_ERRORTREE_H

#include "Support/ErrorOr.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Q {

/// One cause: what failed where, and below it why.
class ErrorTree {
public:
  /// A cause without causes of its own.
  ErrorTree(mlir::Location location, Error error)
      : location(location), error(std::move(error)) {}
  ErrorTree(mlir::Location location, Error error, ErrorTree child)
      : location(location), error(std::move(error)) {
    children.push_back(std::move(child));
  }
  ErrorTree(ErrorTree &&) = default;
  ErrorTree &operator=(ErrorTree &&other);
  /// Destroys the children, then the message. A recursion that failed at
  /// every level makes very deep chains; they are taken apart without
  /// recursion.
  ~ErrorTree();

  ErrorTree &&addCause(ErrorTree child) && {
    children.push_back(std::move(child));
    return std::move(*this);
  }

  ErrorTree copy() const;

  /// Builds the diagnostic: the root's entries through `emitter`, the rest of
  /// the tree as notes. Callers on the way to a node are shown with
  /// `callSiteText`; with `includePrelude` false, entries located in the
  /// prelude are left out. `number`, when given, is appended to the primary
  /// message. The diagnostic is returned unreported.
  mlir::InFlightDiagnostic
  emit(llvm::function_ref<mlir::InFlightDiagnostic(mlir::Location)> emitter,
       llvm::StringRef callSiteText, bool includePrelude,
       std::optional<uint64_t> number = std::nullopt) &&;

  mlir::Location getLocation() const { return location; }
  llvm::StringRef getMessage() const { return error.get(); }
  const std::vector<ErrorTree> &getChildren() const { return children; }

private:
  friend class ErrorTreeFolder;

  mlir::Location location;
  Error error;
  std::vector<ErrorTree> children;
};

/// Stops reporting after `limit` errors; a limit below 1 means none.
struct ErrorLimit {
  int32_t limit = 0;
  int32_t count = 0;
};

/// Whether any part of `loc` lies in the prelude.
bool isLocationInPrelude(mlir::Location loc);

/// Reports the diagnostic that `produce` makes while `limit` allows it; the
/// last one allowed carries a note saying that reporting stops.
void emitLimitedError(llvm::function_ref<mlir::InFlightDiagnostic()> produce,
                      ErrorLimit &limit);

} // namespace Q

#endif // SUPPORT_COMPILER_ERRORTREE_H
