//===- POPOps.td - The operations of pop -------------------*- tablegen -*-===//
//
// Every operation of the dialect, one file per family. The classes are
// generated into POPOps.h.inc and POPOps.cpp.inc and registered in the
// byte-wise order of their class names.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPOPS_TD
#define DIALECT_POP_IR_POPOPS_TD

include "Dialect/POP/IR/POPOpBase.td"

include "Dialect/POP/IR/POPValueOps.td"
include "Dialect/POP/IR/POPConversionOps.td"
include "Dialect/POP/IR/POPMemoryOps.td"

#endif // DIALECT_POP_IR_POPOPS_TD
