//===- BROXStructDeclOps.td ---------------------------------*- tablegen -*-===//
//
// brox.struct.generator, brox.struct.instance, brox.conformance, brox.witness.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXSTRUCTDECLOPS_TD
#define BROX_BROXDIALECT_BROXSTRUCTDECLOPS_TD

include "BROX/BROXDialect/BROXOpBase.td"

#endif // BROX_BROXDIALECT_BROXSTRUCTDECLOPS_TD
