//===- DebugInfoEnums.td - Enumerations of debug scopes ----*- tablegen -*-===//
//
// The numbering of the emission kinds, name-table kinds and subprogram flags
// is LLVM's, so the lowering passes the numbers through unchanged.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_TD

include "mlir/IR/EnumAttr.td"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_TD
