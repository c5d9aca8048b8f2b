//===- QDialect.h - The Q dialect -------------------------------*- C++ -*-===//
//
// The dialect of target descriptions and packed constant data. It has no
// operations; its object also holds the process context of an MLIR context.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QDIALECT_H
#define SUPPORT_QDIALECT_QDIALECT_H

#include "Support/Context.h"
#include "Support/RCRef.h"

#include "mlir/IR/Dialect.h"

#include "Dialect/Q/IR/QDialect.h.inc"

#endif // SUPPORT_QDIALECT_QDIALECT_H
