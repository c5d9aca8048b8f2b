//===- CODialect.h - The co dialect -----------------------------*- C++ -*-===//
//
// The coroutine dialect: its dialect object, its one type and its
// operations. Include this header to use any of them.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_CO_IR_CODIALECT_H
#define DIALECT_CO_IR_CODIALECT_H

#include "mlir/IR/Dialect.h"

#include "Dialect/CO/IR/CODialect.h.inc"

#include "Dialect/CO/IR/COBodyInliner.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/CO/IR/COTypes.h"

#endif // DIALECT_CO_IR_CODIALECT_H
