//===- CODialect.td - The whole co dialect -----------------*- tablegen -*-===//
//
// Every definition of the dialect in one unit, in registration order: the
// type, then the operations. The dialect's reference page is generated from
// this file.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_CO_IR_CODIALECT_TD
#define DIALECT_CO_IR_CODIALECT_TD

include "Dialect/CO/IR/COBase.td"
include "Dialect/CO/IR/COTypes.td"
include "Dialect/CO/IR/COOps.td"

#endif // DIALECT_CO_IR_CODIALECT_TD
