//===- BROXClosureOps.td ---------------------------------*- tablegen -*-===//
//
// brox.create_closure, brox.create_reg_stub, brox.stage_closure, brox.rebind, brox.deferred.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXCLOSUREOPS_TD
#define BROX_BROXDIALECT_BROXCLOSUREOPS_TD

include "BROX/BROXDialect/BROXOpBase.td"

#endif // BROX_BROXDIALECT_BROXCLOSUREOPS_TD
