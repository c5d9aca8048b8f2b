//===- POPDialect.td - The whole pop dialect ---------------*- tablegen -*-===//
//
// Every definition of the dialect in one unit, in registration order: the
// enumerations, the attributes, the types, the operations. The dialect's reference page is
// generated from this file.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPDIALECT_TD
#define DIALECT_POP_IR_POPDIALECT_TD

include "Dialect/POP/IR/POPBase.td"
include "Dialect/POP/IR/POPEnums.td"
include "Dialect/POP/IR/POPAttrs.td"
include "Dialect/POP/IR/POPTypes.td"
include "Dialect/POP/IR/POPOps.td"

#endif // DIALECT_POP_IR_POPDIALECT_TD
