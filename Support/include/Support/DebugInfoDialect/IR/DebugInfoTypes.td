//===- DebugInfoTypes.td - Debug types ---------------------*- tablegen -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_TD

include "Support/DebugInfoDialect/IR/DebugInfoBase.td"

def DebugInfo_DIUnspecifiedType : DebugInfo_Type<"DIUnspecified", "unspecified"> {
  let summary = "a type the debugger knows only by name";
  let parameters = (ins "::mlir::StringAttr":$name);
  let assemblyFormat = "`<` $name `>`";
}

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_TD
