//===- DebugInfoOps.h - Debug-info operations -------------------*- C++ -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_H

#include "Support/DebugInfoDialect/IR/DebugInfoAttrs.h"
#include "Support/DebugInfoDialect/IR/DebugInfoDialect.h"
#include "Support/DebugInfoDialect/IR/DebugInfoTypes.h"

#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"

#define GET_OP_CLASSES
#include "Support/DebugInfoDialect/IR/DebugInfoOps.h.inc"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_H
