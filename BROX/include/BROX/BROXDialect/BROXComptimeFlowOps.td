//===- BROXComptimeFlowOps.td ---------------------------------*- tablegen -*-===//
//
// brox.param.if, brox.param.yield, brox.param.for and its terminators, brox.is_run_in_comptime_interpreter.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXCOMPTIMEFLOWOPS_TD
#define BROX_BROXDIALECT_BROXCOMPTIMEFLOWOPS_TD

include "BROX/BROXDialect/BROXOpBase.td"

#endif // BROX_BROXDIALECT_BROXCOMPTIMEFLOWOPS_TD
