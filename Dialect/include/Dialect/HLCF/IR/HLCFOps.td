//===- HLCFOps.td - Operations of hlcf ----------------------*- tablegen -*-===//
//
// All operations of the dialect, generated into one set of classes: the
// branches and open loops, then the counted loops and multi-way branches.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFOPS_TD
#define BROX_HLCFDIALECT_HLCFOPS_TD

include "Dialect/HLCF/IR/HLCFStructuredOps.td"
include "Dialect/HLCF/IR/HLCFForSwitchOps.td"

#endif // BROX_HLCFDIALECT_HLCFOPS_TD
