//===- DebugInfoOps.h - Debug-info operations -------------------*- C++ -*-===//
//
// debuginfo.value, debuginfo.kill and debuginfo.line_table_loc.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_H

#include "Support/DebugInfoDialect/IR/DebugInfoAttrs.h"
#include "Support/DebugInfoDialect/IR/DebugInfoDialect.h"
#include "Support/DebugInfoDialect/IR/DebugInfoTypes.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"

#define GET_OP_CLASSES
#include "Support/DebugInfoDialect/IR/DebugInfoOps.h.inc"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_H
