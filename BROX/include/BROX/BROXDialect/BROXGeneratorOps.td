//===- BROXGeneratorOps.td ---------------------------------*- tablegen -*-===//
//
// brox.generator, brox.extern.generator, brox.param.declare.region.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXGENERATOROPS_TD
#define BROX_BROXDIALECT_BROXGENERATOROPS_TD

include "BROX/BROXDialect/BROXOpBase.td"

#endif // BROX_BROXDIALECT_BROXGENERATOROPS_TD
