//===- HLCFEnums.td - Enumerations of hlcf ------------------*- tablegen -*-===//
//
// The bound comparison and the induction-variable update of counted loops.
// Their numbers are stored in bytecode and never change.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFENUMS_TD
#define BROX_HLCFDIALECT_HLCFENUMS_TD

include "mlir/IR/EnumAttr.td"

def HLCF_ForLoopBoundCmpPredicate
    : I32EnumAttr<"ForLoopBoundCmpPredicate",
                  "signed comparison of a counted loop's variable and bound", [
        I32EnumAttrCase<"sgt", 0>,
        I32EnumAttrCase<"slt", 1>,
        I32EnumAttrCase<"sge", 2>,
        I32EnumAttrCase<"sle", 3>]> {
  let cppNamespace = "::Q::HLCF";
  let genSpecializedAttr = 0;
}

def HLCF_ForLoopIndVarCompute
    : I32EnumAttr<"ForLoopIndVarCompute",
                  "how a counted loop's variable takes its step", [
        I32EnumAttrCase<"add", 0>,
        I32EnumAttrCase<"sub", 1>]> {
  let cppNamespace = "::Q::HLCF";
  let genSpecializedAttr = 0;
}

#endif // BROX_HLCFDIALECT_HLCFENUMS_TD
