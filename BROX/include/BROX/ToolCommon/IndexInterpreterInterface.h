//===- IndexInterpreterInterface.h - index operations at compile time -*- C++
//-*-===//
//
// The upstream `index` dialect knows nothing of the compile-time
// interpreter. These models run its arithmetic, bitwise operations and
// comparisons at the index width of the target being compiled for, and
// check that constant operands fit that width.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TOOLCOMMON_INDEXINTERPRETERINTERFACE_H
#define BROX_TOOLCOMMON_INDEXINTERPRETERINTERFACE_H

namespace mlir {
class MLIRContext;
} // namespace mlir

namespace Q::BROX {

/// Attaches the interpreter models to the `index` operations; the dialect
/// must be loaded in `context`.
void attachIndexInterpreterModels(mlir::MLIRContext *context);

} // namespace Q::BROX

#endif // BROX_TOOLCOMMON_INDEXINTERPRETERINTERFACE_H
