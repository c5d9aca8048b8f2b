//===- LITOpInterfaces.h - Operation interfaces of lit ----------*- C++ -*-===//
//
// The declaration interfaces of the dialect, generated from
// LITOpInterfaces.td.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITOPINTERFACES_H
#define DIALECT_LIT_IR_LITOPINTERFACES_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"

#include "mlir/IR/OpDefinition.h"

#include "llvm/Support/ErrorHandling.h"

#include "Dialect/LIT/IR/LITOpInterfaces.h.inc"

#endif // DIALECT_LIT_IR_LITOPINTERFACES_H
