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

#include <atomic>
#include <optional>

namespace Q::HLCF {
class ScalarDialectInterface;
} // namespace Q::HLCF

#include "Dialect/HLCF/IR/HLCFDialect.h.inc"

#include "Dialect/HLCF/IR/HLCFAttrs.h"
#include "Dialect/HLCF/IR/HLCFInterfaces.h"
#include "Dialect/HLCF/IR/HLCFOps.h"

#endif // BROX_HLCFDIALECT_HLCFDIALECT_H
