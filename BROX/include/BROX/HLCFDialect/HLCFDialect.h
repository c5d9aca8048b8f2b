//===- HLCFDialect.h - The hlcf dialect -------------------------*- C++ -*-===//
//
// The structured control-flow dialect: its dialect object, attributes,
// control-flow interfaces and operations. Include this header to use any of
// them.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFDIALECT_H
#define BROX_HLCFDIALECT_HLCFDIALECT_H

#include "mlir/IR/Dialect.h"

#include "BROX/HLCFDialect/HLCFDialect.h.inc"

#include "BROX/HLCFDialect/HLCFAttrs.h"
#include "BROX/HLCFDialect/HLCFInterfaces.h"
#include "BROX/HLCFDialect/HLCFOps.h"

#endif // BROX_HLCFDIALECT_HLCFDIALECT_H
