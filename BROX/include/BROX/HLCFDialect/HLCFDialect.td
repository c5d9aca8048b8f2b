//===- HLCFDialect.td - The whole hlcf dialect --------------*- tablegen -*-===//
//
// Every definition of the dialect in one unit: the interfaces, then the
// attributes and operations that use them. The dialect's reference page is
// generated from this file.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFDIALECT_TD
#define BROX_HLCFDIALECT_HLCFDIALECT_TD

include "BROX/HLCFDialect/HLCFBase.td"
include "BROX/HLCFDialect/HLCFInterfaces.td"
include "BROX/HLCFDialect/HLCFAttrs.td"
include "BROX/HLCFDialect/HLCFOps.td"

#endif // BROX_HLCFDIALECT_HLCFDIALECT_TD
