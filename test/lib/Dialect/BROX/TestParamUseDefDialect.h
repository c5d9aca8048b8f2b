//===- TestParamUseDefDialect.h - Parameter ops for graph tests -*- C++ -*-===//
//
// The `test_param` dialect of the parameter use-def graph's tests; see
// TestParamUseDefOps.td.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_DIALECT_BROX_TESTPARAMUSEDEFDIALECT_H
#define TEST_LIB_DIALECT_BROX_TESTPARAMUSEDEFDIALECT_H

#include "Dialect/BROX/IR/BROXOpInterfaces.h"

#include "mlir/IR/Dialect.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/OpDefinition.h"

#include "TestParamUseDefDialect.h.inc"

#define GET_OP_CLASSES
#include "TestParamUseDefOps.h.inc"

namespace Q::BROX::Testing {

/// Makes the test dialect known to contexts made from `registry`.
void registerTestParamUseDefDialect(mlir::DialectRegistry &registry);

} // namespace Q::BROX::Testing

#endif // TEST_LIB_DIALECT_BROX_TESTPARAMUSEDEFDIALECT_H
