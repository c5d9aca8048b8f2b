//===- DebugInfoTypes.h - Debug types ---------------------------*- C++ -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/Types.h"

#define GET_TYPEDEF_CLASSES
#include "Support/DebugInfoDialect/IR/DebugInfoTypes.h.inc"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_H
