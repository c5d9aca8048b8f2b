//===- BROXIndexInterpret.h - The index dialect at compile time -*- C++ -*-===//
//
// Compile-time code counts and compares in `index`. Its arithmetic runs
// through hooks of its own rather than the folders, which build every result
// through the context's uniquer and go through the generic fold machinery
// for each operation.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXINDEXINTERPRET_H
#define BROX_BROXDIALECT_BROXINDEXINTERPRET_H

#include "mlir/IR/DialectRegistry.h"

namespace Q::BROX {

/// Attaches the interpreter hooks to the index dialect's constants,
/// arithmetic, bitwise operations and comparisons.
void registerIndexOpInterpretModels(mlir::DialectRegistry &registry);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXINDEXINTERPRET_H
