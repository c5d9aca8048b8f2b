//===- DebugInfoTypes.td - Debug types ---------------------*- tablegen -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_TD

include "Support/DebugInfoDialect/IR/DebugInfoBase.td"

def DebugInfo_DIUnspecifiedType
    : DebugInfo_Type<"DIUnspecified", "unspecified", [],
                     "::Q::DebugInfo::DIType"> {
  let summary = "a type the debugger knows only by name";
  let parameters = (ins "::mlir::StringAttr":$name);
  let assemblyFormat = "`<` $name `>`";
}

def DebugInfo_DISubroutineType
    : DebugInfo_Type<"DISubroutine", "subroutine", [],
                     "::Q::DebugInfo::DIType"> {
  let summary = "the debug type of a subprogram";
  let parameters = (ins "unsigned":$callingConvention,
                        ArrayRefParameter<"DIType">:$argumentTypes,
                        ArrayRefParameter<"DIType">:$resultTypes);
  let assemblyFormat =
      "`<` $callingConvention `,` `(` $argumentTypes `)` `->` `(` $resultTypes `)` `>`";
}

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_TD
