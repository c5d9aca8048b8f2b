//===- TestBROXSymbolDialect.h - The test_brox_sym dialect ------*- C++ -*-===//
//
// The symbol operations of TestBROXSymbolOps.td that stand for struct and
// function declarations in tests of symbol values and queries.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_BROXDIALECT_TESTBROXSYMBOLDIALECT_H
#define UNITTESTS_BROX_BROXDIALECT_TESTBROXSYMBOLDIALECT_H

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

#include "TestBROXSymbolDialect.h.inc"
#define GET_OP_CLASSES
#include "TestBROXSymbolOps.h.inc"

#endif // UNITTESTS_BROX_BROXDIALECT_TESTBROXSYMBOLDIALECT_H
