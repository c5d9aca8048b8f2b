//===- COInlining.h - The region inliner for the co dialect -----*- C++ -*-===//
//
// The `co` dialect fuses an await with the `co.execute` it waits for by
// inlining the execute's body, with the region inliner of this layer, which
// the dialect cannot link. Registering this extension gives the dialect
// that inliner; `Q::registerAllBROXDialects` registers it for every context.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COINLINING_COINLINING_H
#define BROX_COINLINING_COINLINING_H

namespace mlir {
class DialectRegistry;
} // namespace mlir

namespace Q::BROX::CO {

/// Attaches the body inliner to the `co` dialect when it is loaded.
void registerCOBodyInliner(mlir::DialectRegistry &registry);

} // namespace Q::BROX::CO

#endif // BROX_COINLINING_COINLINING_H
