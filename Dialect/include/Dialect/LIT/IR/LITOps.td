//===- LITOps.td - The operations of lit -------------------*- tablegen -*-===//
//
// Every operation of the dialect, one file per family, on the shared frame
// of LITOpBase.td. The classes are generated into LITOps.h.inc and
// LITOps.cpp.inc and registered in the byte-wise order of their class names.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITOPS_TD
#define DIALECT_LIT_IR_LITOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"
include "Dialect/LIT/IR/LITDeclOps.td"

include "Dialect/LIT/IR/LITFnOps.td"
include "Dialect/LIT/IR/LITControlOps.td"
include "Dialect/LIT/IR/LITCallOps.td"
include "Dialect/LIT/IR/LITModuleOps.td"
include "Dialect/LIT/IR/LITLoopOps.td"
include "Dialect/LIT/IR/LITVarOps.td"
include "Dialect/LIT/IR/LITRefOps.td"
include "Dialect/LIT/IR/LITStructValueOps.td"
include "Dialect/LIT/IR/LITPackOps.td"
include "Dialect/LIT/IR/LITOwnershipOps.td"

#endif // DIALECT_LIT_IR_LITOPS_TD
