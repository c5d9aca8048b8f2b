//===- BROXOps.td - The operations of brox -----------------*- tablegen -*-===//
//
// The 42 operations of the core dialect, one file per family. The classes
// are generated into BROXOps.h.inc and BROXOps.cpp.inc; the hand-written
// parts live in Dialect/lib/BROX/IR/, one file per family.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXOPS_TD
#define BROX_BROXDIALECT_BROXOPS_TD

include "Dialect/BROX/IR/BROXOpBase.td"

include "Dialect/BROX/IR/BROXFuncOps.td"
include "Dialect/BROX/IR/BROXGeneratorOps.td"
include "Dialect/BROX/IR/BROXCallOps.td"
include "Dialect/BROX/IR/BROXStructValueOps.td"
include "Dialect/BROX/IR/BROXParamOps.td"
include "Dialect/BROX/IR/BROXComptimeFlowOps.td"
include "Dialect/BROX/IR/BROXClosureOps.td"
include "Dialect/BROX/IR/BROXStructDeclOps.td"

#endif // BROX_BROXDIALECT_BROXOPS_TD
