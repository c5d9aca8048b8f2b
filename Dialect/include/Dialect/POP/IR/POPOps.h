//===- POPOps.h - Operations of pop -----------------------------*- C++ -*-===//
//
// The operations of the low-level dialect, generated from POPOps.td, and the
// type tests and type builders their constraints use.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPOPS_H
#define DIALECT_POP_IR_POPOPS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/POP/IR/POPConversionOps.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/POP/IR/POPMemoryOpsSupport.h"
#include "Dialect/POP/IR/POPUnifiedFolding.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Interfaces/CastInterfaces.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace Q {
class InterpreterState;
class ParametricInterpreterState;
} // namespace Q

namespace Q::BROX::POP {

/// The SIMD type constraints of the value operations. Each asks first
/// whether `type` is a SIMD type; a dtype (or count) that is still a
/// parameter passes the class tests and fails the tests of one value.
bool isSIMDBoolOrNumericType(mlir::Type type);
bool isSIMDNumericType(mlir::Type type);
bool isSIMDIntegerType(mlir::Type type);
bool isAnySIMDType(mlir::Type type);
bool isSIMDBoolType(mlir::Type type);
bool isSIMDSingleElementType(mlir::Type type);

/// The bool SIMD type with the very count parameter of the SIMD type
/// `type`; null for any other type.
mlir::Type getBoolOfSameParentType(mlir::Type type);

/// `!brox.simd<1, D>` with D the very dtype parameter of the SIMD type
/// `type`; null for any other type.
mlir::Type getSingleElementOfSameDType(mlir::Type type);

/// Whether `op` calls the runtime's failure of the library, which ends the
/// program (in a session, the cell) with a message.
bool isLibraryFailure(mlir::Operation *op);

/// Whether `op` is a `pop.div` of integers, which the lowering guards with
/// the library's failure for a zero divisor: it keeps its call sites as a
/// library failure does.
bool isGuardedDivision(mlir::Operation *op);

/// The call sites a library failure has been inlined through, innermost
/// first, as a call-site location kept on the call; none (null) before it
/// is inlined. The inliners add to it whether or not the program carries
/// debug information, so that the failure can name the program's own line.
mlir::LocationAttr getLibraryFailureSite(mlir::Operation *op);
/// The same, taken off the call.
mlir::LocationAttr takeLibraryFailureSite(mlir::Operation *op);
void recordLibraryFailureSite(mlir::Operation *op, mlir::Location callLocation);
/// Moves the call sites kept on `from` to `to`, the failure that stands for
/// it.
void moveLibraryFailureSite(mlir::Operation *from, mlir::Operation *to);

} // namespace Q::BROX::POP

#define GET_OP_CLASSES
#include "Dialect/POP/IR/POPOps.h.inc"

#endif // DIALECT_POP_IR_POPOPS_H
