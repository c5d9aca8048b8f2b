//===- DebugInfoDialect.h - The debuginfo dialect ---------------*- C++ -*-===//
//
// The dialect of source-level debug information: scopes, variables, source
// names, debug expressions, debug types and the operations that bind
// variables to IR values.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFODIALECT_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFODIALECT_H

#include "mlir/IR/Dialect.h"

#include "Dialect/DebugInfo/IR/DebugInfoDialect.h.inc"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFODIALECT_H
