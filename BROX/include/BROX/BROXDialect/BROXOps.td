//===- BROXOps.td - The operations of brox -----------------*- tablegen -*-===//
//
// The 42 operations of the core dialect, one file per family. The classes
// are generated into BROXOps.h.inc and BROXOps.cpp.inc; the hand-written
// parts live in lib/BROXDialect/BROXOps/, one file per family.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXOPS_TD
#define BROX_BROXDIALECT_BROXOPS_TD

include "BROX/BROXDialect/BROXOpBase.td"

include "BROX/BROXDialect/BROXFuncOps.td"
include "BROX/BROXDialect/BROXGeneratorOps.td"
include "BROX/BROXDialect/BROXCallOps.td"
include "BROX/BROXDialect/BROXStructValueOps.td"
include "BROX/BROXDialect/BROXParamOps.td"
include "BROX/BROXDialect/BROXComptimeFlowOps.td"
include "BROX/BROXDialect/BROXClosureOps.td"
include "BROX/BROXDialect/BROXStructDeclOps.td"

#endif // BROX_BROXDIALECT_BROXOPS_TD
