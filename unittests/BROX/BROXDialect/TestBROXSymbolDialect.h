//===- TestBROXSymbolDialect.h - The test_brox_sym dialect ------*- C++ -*-===//
//
// The symbol operations of TestBROXSymbolOps.td that stand for struct and
// function declarations in tests of symbol values and queries.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_BROXDIALECT_TESTBROXSYMBOLDIALECT_H
#define UNITTESTS_BROX_BROXDIALECT_TESTBROXSYMBOLDIALECT_H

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

#include "TestBROXSymbolDialect.h.inc"
#define GET_OP_CLASSES
#include "TestBROXSymbolOps.h.inc"

#endif // UNITTESTS_BROX_BROXDIALECT_TESTBROXSYMBOLDIALECT_H
