//===- BROXStructValueOps.td ---------------------------------*- tablegen -*-===//
//
// brox.struct.create/extract/replace/gep/load_indirect and brox.variant.create/get/is.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXSTRUCTVALUEOPS_TD
#define BROX_BROXDIALECT_BROXSTRUCTVALUEOPS_TD

include "BROX/BROXDialect/BROXOpBase.td"

#endif // BROX_BROXDIALECT_BROXSTRUCTVALUEOPS_TD
