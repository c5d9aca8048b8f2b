//===- BROXParamOps.td ---------------------------------*- tablegen -*-===//
//
// brox.param.constant, brox.param.declare, brox.param.apply, brox.param.assert, brox.param.materialize.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXPARAMOPS_TD
#define BROX_BROXDIALECT_BROXPARAMOPS_TD

include "BROX/BROXDialect/BROXOpBase.td"

#endif // BROX_BROXDIALECT_BROXPARAMOPS_TD
