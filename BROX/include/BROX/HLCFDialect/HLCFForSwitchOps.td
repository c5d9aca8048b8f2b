//===- HLCFForSwitchOps.td - Counted loops and multi-way branches -*- tablegen -*-===//
//
// `hlcf.for` with its yield, `hlcf.elif` with its condition yield, and
// `hlcf.switch`. Their code is in HLCFForSwitchOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFFORSWITCHOPS_TD
#define BROX_HLCFDIALECT_HLCFFORSWITCHOPS_TD

include "BROX/HLCFDialect/HLCFStructuredOps.td"

// The operations of this group are defined here.

#endif // BROX_HLCFDIALECT_HLCFFORSWITCHOPS_TD
