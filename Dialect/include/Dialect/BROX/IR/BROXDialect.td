//===- BROXDialect.td - The core dialect brox --------------*- tablegen -*-===//
//
// Including this file brings in every definition of the core dialect in
// registration order: the interfaces, the 85 attributes, the 22 types. The
// dialect's reference page is generated from it.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXDIALECT_TD
#define BROX_BROXDIALECT_BROXDIALECT_TD

include "Dialect/BROX/IR/BROXBase.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXTypeInterfaces.td"
include "Dialect/BROX/IR/BROXAttrs.td"
include "Dialect/BROX/IR/BROXTypes.td"

#endif // BROX_BROXDIALECT_BROXDIALECT_TD
