//===- DebugInfoAttrInterfaces.td - Debug expression interface -*- tablegen -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRINTERFACES_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRINTERFACES_TD

include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"

def DebugInfo_DIExprAttr : AttrInterface<"DIExprAttr", [TypedAttrInterface]> {
  let cppNamespace = "::Q::DebugInfo";
  let description = [{
    A debug expression: how the value of a source-level variable is obtained
    from the IR value bound to it. Its type is the type of the value it
    describes.
  }];
}

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRINTERFACES_TD
