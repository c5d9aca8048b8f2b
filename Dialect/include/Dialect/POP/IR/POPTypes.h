//===- POPTypes.h - Types of pop --------------------------------*- C++ -*-===//
//
// Arrays of a possibly symbolic length, unions of a possibly symbolic member
// list, and the types of the exact literals.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPTYPES_H
#define DIALECT_POP_IR_POPTYPES_H

#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/Interp/IR/MemoryableTypeInterface.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/Types.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/STLExtras.h"

#include <optional>

#define GET_TYPEDEF_CLASSES
#include "Dialect/POP/IR/POPTypes.h.inc"

#endif // DIALECT_POP_IR_POPTYPES_H
