//===- COOps.h - Operations of co -------------------------------*- C++ -*-===//
//
// The fourteen operations of the coroutine dialect. Their classes are
// generated from COOps.td; the hand-written parts live beside the dialect's
// library.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_CO_IR_COOPS_H
#define DIALECT_CO_IR_COOPS_H

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/CO/IR/COTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"
#include "Dialect/HLCF/IR/HLCFInterfaces.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace Q::BROX {

/// The result types of a coroutine: an optional `:` and one or more types
/// separated by commas. Without the colon the list is empty.
mlir::ParseResult parseCoroutineTypes(mlir::OpAsmParser &parser,
                                      TypeArrayAttr &types);
/// ` : ` and the types, nothing for an empty list.
void printCoroutineTypes(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                         TypeArrayAttr types);

} // namespace Q::BROX

#define GET_OP_CLASSES
#include "Dialect/CO/IR/COOps.h.inc"

#endif // DIALECT_CO_IR_COOPS_H
