//===- TestHLCFDialect.h - Stand-ins for the core operations ----*- C++ -*-===//
//
// A function, a return, a constant and two region holders for tests of the
// `hlcf` dialect; see TestHLCFOps.td.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_DIALECT_HLCF_TESTHLCFDIALECT_H
#define TEST_LIB_DIALECT_HLCF_TESTHLCFDIALECT_H

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"

#include "mlir/IR/Dialect.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include "TestHLCFDialect.h.inc"

#define GET_OP_CLASSES
#include "TestHLCFOps.h.inc"

namespace Q::HLCF::Testing {

/// Makes the stand-in dialect known to contexts made from `registry`.
void registerTestHLCFDialect(mlir::DialectRegistry &registry);

} // namespace Q::HLCF::Testing

#endif // TEST_LIB_DIALECT_HLCF_TESTHLCFDIALECT_H
