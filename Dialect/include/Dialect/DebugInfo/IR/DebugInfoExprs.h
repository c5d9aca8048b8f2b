//===- DebugInfoExprs.h - Rewriting debug expressions -----------*- C++ -*-===//
//
// Transforms that change how a variable is held (promoting a stack slot,
// splitting an aggregate) rewrite the leaves of its debug expression instead
// of the variable.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOEXPRS_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOEXPRS_H

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/FunctionExtras.h"

#include <string>

namespace Q::DebugInfo {

/// Rewrites every IR-value leaf of an expression through a callback and
/// rebuilds the nodes above it, so that a dereference of a new
/// reference-of folds away. Results are remembered for the replacer's
/// lifetime: a leaf type is converted once, also across calls of `apply`.
/// Used by one thread at a time.
class DIExprLeafReplacer {
public:
  using Callback = llvm::unique_function<ErrorOr<DIExprAttr>(mlir::Type)>;

  explicit DIExprLeafReplacer(Callback callback)
      : callback(std::move(callback)) {}
  DIExprLeafReplacer(const DIExprLeafReplacer &) = delete;
  DIExprLeafReplacer &operator=(const DIExprLeafReplacer &) = delete;

  /// The rewritten expression, or the callback's error, or an error saying
  /// why the tree could not be rebuilt.
  ErrorOr<DIExprAttr> apply(DIExprAttr expr);

private:
  /// The rewritten node, or null after setting `errorText` when there is a
  /// reason to give.
  DIExprAttr replace(DIExprAttr expr);

  Callback callback;
  /// Null entries are nodes that failed.
  llvm::DenseMap<mlir::Attribute, DIExprAttr> results;
  std::string errorText;
};

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOEXPRS_H
