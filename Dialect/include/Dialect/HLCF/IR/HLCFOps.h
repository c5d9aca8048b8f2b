//===- HLCFOps.h - Operations of hlcf ---------------------------*- C++ -*-===//
//
// The operations of the dialect and the loop header syntax they share with
// the core dialect's compile-time loop.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFOPS_H
#define BROX_HLCFDIALECT_HLCFOPS_H

#include "Dialect/HLCF/IR/HLCFAttrs.h"
#include "Dialect/HLCF/IR/HLCFInterfaces.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include <optional>

namespace Q {
class InterpreterState;
class ParametricInterpreterState;
} // namespace Q

namespace Q::HLCF {

/// Whether `type`, once sugar is stripped, is a SIMD of one `bool`.
bool isScalarBoolType(mlir::Type type);

/// Whether `type` may be a bound, the step or the induction variable of a
/// counted loop: index, or a scalar of index or of a signed integer. Sugar
/// is not stripped.
bool isLoopBoundType(mlir::Type type);

/// The truth value of a constant condition: only a scalar bool constant
/// (sugar stripped) has one; anything else, null included, gives none.
std::optional<bool> getConstantCondition(mlir::Attribute value);
/// The same for the first of `operands`, the operand values of `op`, an
/// operation of this dialect, through its dialect object
/// (`HLCFDialect::getConstantCondition`).
std::optional<bool>
getConstantCondition(mlir::Operation *op,
                     llvm::ArrayRef<mlir::Attribute> operands);

/// An unroll request as a level: an unroll-level attribute gives its value,
/// an integer attribute its low 32 bits, anything else (or none) 0.
UnrollLevel getUnrollLevelValue(mlir::Attribute level);

/// Checks an unroll request held by `op`: an unroll-level attribute must be
/// -1, 0 or a positive factor, an integer attribute -1 or 0 to 2^32 - 1, so
/// that every level that verifies prints as text that reads back.
mlir::LogicalResult verifyUnrollLevel(mlir::Operation *op,
                                      mlir::Attribute level);

/// The loop header: `(%arg = %init : type, ...) -> results` followed by the
/// body, whose entry-block arguments the header declares. Shared by
/// `hlcf.loop`, `hlcf.for` and `brox.param.for`.
mlir::ParseResult parseLoop(
    mlir::OpAsmParser &parser,
    llvm::SmallVectorImpl<mlir::OpAsmParser::UnresolvedOperand> &initOperands,
    llvm::SmallVectorImpl<mlir::Type> &initTypes,
    llvm::SmallVectorImpl<mlir::Type> &resultTypes, mlir::Region &body);
void printLoop(mlir::OpAsmPrinter &printer, mlir::Operation *op,
               mlir::ValueRange initValues, mlir::TypeRange initTypes,
               mlir::TypeRange resultTypes, mlir::Region &body);

/// `hlcf.yield` may only end a region of `hlcf.if`, `hlcf.switch` or
/// `hlcf.elif`.
template <typename ConcreteType>
class YieldParent : public mlir::OpTrait::TraitBase<ConcreteType, YieldParent> {
public:
  static mlir::LogicalResult verifyTrait(mlir::Operation *op);
};

namespace detail {
mlir::LogicalResult verifyYieldParent(mlir::Operation *op);

/// Reads a condition operand and resolves it. Its type is written only when
/// it is not the plain scalar bool; reports when the core dialect, which
/// defines that type, is not available.
mlir::ParseResult parseCondition(mlir::OpAsmParser &parser,
                                 mlir::OpAsmParser::UnresolvedOperand &cond,
                                 llvm::SmallVectorImpl<mlir::Value> &operands);
/// Resolves a condition operand already read, whose type is not written, as
/// a scalar bool; reports at `loc` when the core dialect is not available.
mlir::ParseResult parseCondition(mlir::OpAsmParser &parser,
                                 mlir::OpAsmParser::UnresolvedOperand &cond,
                                 llvm::SMLoc loc,
                                 llvm::SmallVectorImpl<mlir::Value> &operands);
/// Prints a condition the way `parseCondition` reads it.
void printCondition(mlir::OpAsmPrinter &printer, mlir::Value cond);

/// The part of an if-like op after its condition: `-> types` when it has
/// results, the then region, `else` and the else region.
void printResultsAndBranches(mlir::OpAsmPrinter &printer,
                             mlir::TypeRange resultTypes,
                             mlir::Region &thenRegion,
                             mlir::Region &elseRegion);

} // namespace detail

template <typename ConcreteType>
mlir::LogicalResult
YieldParent<ConcreteType>::verifyTrait(mlir::Operation *op) {
  return detail::verifyYieldParent(op);
}

} // namespace Q::HLCF

#define GET_OP_CLASSES
#include "Dialect/HLCF/IR/HLCFOps.h.inc"

#endif // BROX_HLCFDIALECT_HLCFOPS_H
