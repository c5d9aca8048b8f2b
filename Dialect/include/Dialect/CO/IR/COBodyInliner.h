//===- COBodyInliner.h - Inlining of coroutine bodies -----------*- C++ -*-===//
//
// Fusing a `co.await` with the `co.execute` it waits for replaces the await
// by the execute's body, with the region inliner that every inliner of the
// compiler shares. That inliner sits above the dialects, so the dialect
// reaches it through this dialect interface, which the compiler's layer
// registers; without it an await of a `co.execute` is left alone.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_CO_IR_COBODYINLINER_H
#define DIALECT_CO_IR_COBODYINLINER_H

#include "mlir/IR/DialectInterface.h"
#include "mlir/IR/PatternMatch.h"

namespace Q::BROX::CO {

class COBodyInlinerInterface
    : public mlir::DialectInterface::Base<COBodyInlinerInterface> {
public:
  explicit COBodyInlinerInterface(mlir::Dialect *dialect) : Base(dialect) {}

  /// Replaces `op` by the blocks of `body`, moved, whose leading block
  /// arguments take `arguments`; each return of the body becomes an exit of
  /// the scope that takes `op`'s place, and the scope is dissolved when the
  /// body's only return ends it. Fails without changing anything when the
  /// body cannot be inlined.
  virtual mlir::LogicalResult inlineBody(mlir::RewriterBase &rewriter,
                                         mlir::Operation *op,
                                         mlir::ValueRange arguments,
                                         mlir::Region &body) const = 0;
};

} // namespace Q::BROX::CO

#endif // DIALECT_CO_IR_COBODYINLINER_H
