//===- LITOps.h - Operations of lit -----------------------------*- C++ -*-===//
//
// The operations of the front end's dialect, generated from LITOps.td, with
// the interfaces and helpers their definitions use.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITOPS_H
#define DIALECT_LIT_IR_LITOPS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/CO/IR/COTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"
#include "Dialect/HLCF/IR/HLCFInterfaces.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOpInterfaces.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/RegionKindInterface.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Interfaces/CallInterfaces.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace Q {
class InterpreterState;
class ParametricInterpreterState;
} // namespace Q

#define GET_OP_CLASSES
#include "Dialect/LIT/IR/LITOps.h.inc"

namespace Q::BROX::LIT {

/// The argument operands of a `lit.call` (all its operands) or a
/// `lit.call_indirect` (those after the callee); any other operation is a
/// programming error.
mlir::OperandRange getCalleeArguments(mlir::Operation *op);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITOPS_H
