//===- COTypes.h - The coroutine handle -------------------------*- C++ -*-===//

#ifndef DIALECT_CO_IR_COTYPES_H
#define DIALECT_CO_IR_COTYPES_H

#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/Types.h"

#define GET_TYPEDEF_CLASSES
#include "Dialect/CO/IR/COTypes.h.inc"

#endif // DIALECT_CO_IR_COTYPES_H
