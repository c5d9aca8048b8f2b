//===- TestBROXDialect.h - The test_brox dialect ----------------*- C++ -*-===//
//
// The small operations of TestBROXOps.td through which the tests build
// declarations and exercise the operation interfaces.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_BROXDIALECT_TESTBROXDIALECT_H
#define UNITTESTS_BROX_BROXDIALECT_TESTBROXDIALECT_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/SymbolTable.h"

#include "TestBROXDialect.h.inc"
#define GET_OP_CLASSES
#include "TestBROXOps.h.inc"

#endif // UNITTESTS_BROX_BROXDIALECT_TESTBROXDIALECT_H
