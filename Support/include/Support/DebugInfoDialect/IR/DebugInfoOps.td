//===- DebugInfoOps.td - Debug-info operations -------------*- tablegen -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_TD

include "mlir/IR/OpBase.td"
include "Support/DebugInfoDialect/IR/DebugInfoBase.td"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_TD
