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

#include <functional>
#include <memory>
#include <string>

namespace Q::DebugInfo {

/// The expression `expr` is built on: the field, pointer or value
/// expression of an aggregate, dereference or reference-of; null for an
/// IR-value leaf. Following it visits an expression's nodes without the
/// types they carry, which may be as large as a long tuple's.
DIExprAttr getOperandExpr(DIExprAttr expr);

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

/// A leaf replacer whose conversion also takes a parameter (the element
/// index when an aggregate is split): each parameter value gets its own
/// replacer, kept for the owner's lifetime, so restating many expressions
/// for one parameter converts each leaf type and rebuilds each shared
/// sub-expression once. Used by one thread at a time.
template <typename P> class DIExprParameterizedLeafReplacer {
public:
  using Converter = std::function<ErrorOr<DIExprAttr>(mlir::Type, P)>;

  explicit DIExprParameterizedLeafReplacer(Converter converter)
      : converter(std::move(converter)) {}
  DIExprParameterizedLeafReplacer(const DIExprParameterizedLeafReplacer &) =
      delete;
  DIExprParameterizedLeafReplacer &
  operator=(const DIExprParameterizedLeafReplacer &) = delete;

  /// `expr` with every leaf converted for `parameter`, or the converter's
  /// error, or an error saying why the tree could not be rebuilt.
  ErrorOr<DIExprAttr> apply(DIExprAttr expr, P parameter) {
    std::unique_ptr<DIExprLeafReplacer> &replacer = replacers[parameter];
    if (!replacer)
      replacer = std::make_unique<DIExprLeafReplacer>(
          [this, parameter](mlir::Type type) {
            return converter(type, parameter);
          });
    return replacer->apply(expr);
  }

private:
  Converter converter;
  llvm::DenseMap<P, std::unique_ptr<DIExprLeafReplacer>> replacers;
};

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOEXPRS_H
