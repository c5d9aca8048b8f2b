//===- POPDialect.h - The pop dialect ---------------------------*- C++ -*-===//
//
// The low-level operation dialect: its dialect object, enumerations,
// attributes and types. Include this header to use any of them.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPDIALECT_H
#define DIALECT_POP_IR_POPDIALECT_H

#include "mlir/IR/Dialect.h"

#include "Dialect/POP/IR/POPDialect.h.inc"

#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPTypes.h"

#endif // DIALECT_POP_IR_POPDIALECT_H
