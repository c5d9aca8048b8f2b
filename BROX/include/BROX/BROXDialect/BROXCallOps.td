//===- BROXCallOps.td ---------------------------------*- tablegen -*-===//
//
// brox.call, brox.call_param, brox.call_indirect, brox.cost_of, brox.compile_offload, brox.codegen.reachable.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXCALLOPS_TD
#define BROX_BROXDIALECT_BROXCALLOPS_TD

include "BROX/BROXDialect/BROXOpBase.td"

#endif // BROX_BROXDIALECT_BROXCALLOPS_TD
