//===- HLCFAttrs.h - Attributes of hlcf -------------------------*- C++ -*-===//
//
// The unroll level of loops and the two enumerations of counted loops.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFATTRS_H
#define BROX_HLCFDIALECT_HLCFATTRS_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/DialectImplementation.h"

#include <cstdint>

namespace Q::HLCF {

/// An unroll request: 0 none, -1 full, N > 0 the factor N.
using UnrollLevel = int32_t;

} // namespace Q::HLCF

#include "Dialect/HLCF/IR/HLCFEnums.h.inc"

#define GET_ATTRDEF_CLASSES
#include "Dialect/HLCF/IR/HLCFAttrs.h.inc"

#endif // BROX_HLCFDIALECT_HLCFATTRS_H
