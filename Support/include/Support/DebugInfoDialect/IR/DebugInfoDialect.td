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
include "Support/DebugInfoDialect/IR/DebugInfoBase.td"
include "Support/DebugInfoDialect/IR/DebugInfoEnums.td"
include "Support/DebugInfoDialect/IR/DebugInfoAttrInterfaces.td"
include "Support/DebugInfoDialect/IR/DebugInfoAttrs.td"
include "Support/DebugInfoDialect/IR/DebugInfoTypes.td"
include "Support/DebugInfoDialect/IR/DebugInfoOps.td"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFODIALECT_TD
