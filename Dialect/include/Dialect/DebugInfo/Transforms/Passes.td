//===- Passes.td - Passes over debug information -----------*- tablegen -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_TRANSFORMS_PASSES_TD
#define SUPPORT_DEBUGINFODIALECT_TRANSFORMS_PASSES_TD

include "mlir/Pass/PassBase.td"

def DebugInfoStrip : Pass<"debuginfo-strip"> {
  let summary = "Strip debug information for the current IR.";
  let description = [{
    Erases every operation of the `debuginfo` dialect and removes debug
    scopes, subprograms and call locations from locations. With
    `preserveLineTables` the scopes stay so that line tables can still be
    emitted, while signatures are emptied and compile units ask for line
    tables only.
  }];
  let options = [
    Option<"preserveLineTables", "preserveLineTables", "bool",
           /*default=*/"false",
           "Don't strip information used for line table generation.">
  ];
}

#endif // SUPPORT_DEBUGINFODIALECT_TRANSFORMS_PASSES_TD
