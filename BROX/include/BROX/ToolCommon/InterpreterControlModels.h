//===- InterpreterControlModels.h - Interpreter control ----*- C++ -*-===//
//
// The branches, region exits, calls, returns and constant conversions that
// compile-time calls run at every step say what their hooks do, so that the
// bytecode interpreter does it on the values it holds.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TOOLCOMMON_INTERPRETERCONTROLMODELS_H
#define BROX_TOOLCOMMON_INTERPRETERCONTROLMODELS_H

namespace mlir {
class DialectRegistry;
} // namespace mlir

namespace Q::BROX {

/// Attaches the models when the `hlcf`, `brox` and `pop` dialects load.
void registerInterpreterControlModels(mlir::DialectRegistry &registry);

} // namespace Q::BROX

#endif // BROX_TOOLCOMMON_INTERPRETERCONTROLMODELS_H
