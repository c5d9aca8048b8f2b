//===- DebugInfoAttrs.td - Debug scopes, variables and names -*- tablegen -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRS_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRS_TD

include "Support/DebugInfoDialect/IR/DebugInfoBase.td"
include "Support/DebugInfoDialect/IR/DebugInfoAttrInterfaces.td"
include "Support/DebugInfoDialect/IR/DebugInfoEnums.td"

def DebugInfo_DIFileAttr
    : DebugInfo_Attr<"DIFile", "file", [], "::Q::DebugInfo::DIScopeAttr"> {
  let summary = "a source file";
  let parameters = (ins "::mlir::StringAttr":$name,
                        "::mlir::StringAttr":$directory);
  let assemblyFormat = "`<` $name `in` $directory `>`";
}

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRS_TD
