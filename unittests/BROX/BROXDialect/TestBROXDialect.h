//===- TestBROXDialect.h - The test_brox dialect ----------------*- C++ -*-===//
//
// The small operations of TestBROXOps.td through which the tests build
// declarations and exercise the operation interfaces.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_BROXDIALECT_TESTBROXDIALECT_H
#define UNITTESTS_BROX_BROXDIALECT_TESTBROXDIALECT_H

#include "BROX/BROXDialect/BROXAttrs.h"
#include "BROX/BROXDialect/BROXDialect.h"
#include "BROX/BROXDialect/BROXOpInterfaces.h"
#include "BROX/BROXDialect/BROXParamEvaluator.h"
#include "BROX/BROXDialect/BROXTypes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/SymbolTable.h"

#include "TestBROXDialect.h.inc"
#define GET_OP_CLASSES
#include "TestBROXOps.h.inc"

#endif // UNITTESTS_BROX_BROXDIALECT_TESTBROXDIALECT_H
