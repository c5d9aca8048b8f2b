//===- LITDialect.td - The whole lit dialect ---------------*- tablegen -*-===//
//
// Every definition of the dialect in one unit, in registration order: the
// enumerations, the attributes, the types, the operations. The dialect's reference page is
// generated from this file.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITDIALECT_TD
#define DIALECT_LIT_IR_LITDIALECT_TD

include "Dialect/LIT/IR/LITBase.td"
include "Dialect/LIT/IR/LITEnums.td"
include "Dialect/LIT/IR/LITAttrs.td"
include "Dialect/LIT/IR/LITTypes.td"
include "Dialect/LIT/IR/LITOps.td"

#endif // DIALECT_LIT_IR_LITDIALECT_TD
