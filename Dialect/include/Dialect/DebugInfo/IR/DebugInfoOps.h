//===- DebugInfoOps.h - Debug-info operations -------------------*- C++ -*-===//
//
// debuginfo.value, debuginfo.kill and debuginfo.line_table_loc.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_H

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"

#define GET_OP_CLASSES
#include "Dialect/DebugInfo/IR/DebugInfoOps.h.inc"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_H
