//===- DebugInfoDialect.td - The whole debuginfo dialect ---*- tablegen -*-===//
//
// Every definition of the dialect in one unit: the interfaces first, since
// the attributes, types and operations implement them. The dialect's
// reference page is generated from this file.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFODIALECT_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFODIALECT_TD

include "mlir/IR/OpBase.td"
include "Dialect/DebugInfo/IR/DebugInfoBase.td"
include "Dialect/DebugInfo/IR/DebugInfoEnums.td"
include "Dialect/DebugInfo/IR/DebugInfoAttrInterfaces.td"
include "Dialect/DebugInfo/IR/DebugInfoAttrs.td"
include "Dialect/DebugInfo/IR/DebugInfoTypes.td"
include "Dialect/DebugInfo/IR/DebugInfoOps.td"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFODIALECT_TD
