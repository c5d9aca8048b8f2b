//===- HLCFDialect.td - The whole hlcf dialect --------------*- tablegen -*-===//
//
// Every definition of the dialect in one unit: the interfaces, then the
// attributes and operations that use them. The dialect's reference page is
// generated from this file.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFDIALECT_TD
#define BROX_HLCFDIALECT_HLCFDIALECT_TD

include "Dialect/HLCF/IR/HLCFBase.td"
include "Dialect/HLCF/IR/HLCFInterfaces.td"
include "Dialect/HLCF/IR/HLCFAttrs.td"
include "Dialect/HLCF/IR/HLCFOps.td"

#endif // BROX_HLCFDIALECT_HLCFDIALECT_TD
