//===- POPUtils.h - Constant folds of pop operations ------------*- C++ -*-===//
//
// The folding rules of the low-level dialect's operations on constant SIMD
// operands, and the memory copy of its compile-time interpretation. The
// operations' folders, the interpreter hooks, the builders of the symbolic
// attributes and the parameter evaluators all call these, so one rule serves
// every road.
//
// A fold either answers a value or declines (a null result); declining is
// never an error, and no fold builds a partial constant. Index-like elements
// (index, uindex, address) are computed at the target's index width when
// there is a target, and are stored in 64 bits whatever the width; without
// a target a fold of index values is made only when its answer is the same
// whether the index is 32 or 64 bits wide. Dtypes, classes and counts that a
// rule does not cover make it decline; a wrong operand count is a broken
// invariant of the caller.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_UTILS_POPUTILS_H
#define DIALECT_POP_UTILS_POPUTILS_H

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/Value.h"

#include <cstdint>
#include <optional>

namespace Q {
class InterpreterState;
class ParametricInterpreterState;
} // namespace Q

namespace Q::BROX::POP {

//===----------------------------------------------------------------------===//
// Scalars and casts (POPFoldCast.cpp)
//===----------------------------------------------------------------------===//

/// The compile-time integer that `value` holds: a builtin integer read with
/// the signedness of its type, or the element of a scalar `index` SIMD
/// constant. Fails with a static message saying why not; a builtin integer
/// outside the signed 64-bit range is refused. `value` must not be null.
ErrorOr<int64_t> getScalarIndexValue(mlir::TypedAttr value);

/// The value of a cast of `value` to the element dtype of `destType`, or
/// null. A constant (sugar stripped) converts element by element; otherwise
/// `value` itself answers when `srcType` and `outputType` are one type.
/// `indexBitWidth` is the index width of the caller's target, if known.
mlir::OpFoldResult foldCast(mlir::TypedAttr value, SIMDType destType,
                            SIMDType srcType, SIMDType outputType,
                            std::optional<int64_t> indexBitWidth);

//===----------------------------------------------------------------------===//
// Reductions (POPFoldReduce.cpp)
//===----------------------------------------------------------------------===//

/// The bitwise or (and) of the elements of a vector as a one-element vector
/// of its dtype. A one-element vector is its own reduction: its constant
/// when there is one, else `vector`. Otherwise only an integer, index-like
/// or bool SIMD constant reduces.
mlir::OpFoldResult foldSIMDReduceOr(mlir::Value vector,
                                    mlir::Attribute constant,
                                    SIMDType vectorType);
mlir::OpFoldResult foldSIMDReduceAnd(mlir::Value vector,
                                     mlir::Attribute constant,
                                     SIMDType vectorType);

//===----------------------------------------------------------------------===//
// Shifts and absolute values (POPFoldShiftAbs.cpp)
//===----------------------------------------------------------------------===//

/// Shifts of integer and index-like constants by amounts read unsigned; an
/// amount at or beyond the element width declines. Right shifts are
/// arithmetic for signed dtypes. Two operands, value and amount.
FoldValue foldSIMDShl(FoldValues operands, TargetInfoAttr target);
FoldValue foldSIMDShr(FoldValues operands, TargetInfoAttr target);

/// The absolute value: the operand itself for dtypes without a sign (bool,
/// uindex, address, unsigned integers), the wrapping negation of negative
/// signed elements, floats with their sign bit cleared. One operand.
FoldValue foldSIMDAbs(FoldValues operands, TargetInfoAttr target);

//===----------------------------------------------------------------------===//
// Rounding and division (POPFoldRoundDiv.cpp)
//===----------------------------------------------------------------------===//

/// `value` rounded to an integral value by `mode` in its own format (the
/// narrow formats by way of a wider one, which holds them exactly); none
/// where the format cannot hold the result.
std::optional<llvm::APFloat>
roundFloatToIntegral(const llvm::APFloat &value,
                     llvm::APFloat::roundingMode mode);

/// Floats rounded to integral values, ties to even; a constant of another
/// resolved dtype is its own rounding and answers as passed. Null for null
/// and for what is not a SIMD constant once sugar is stripped. The target
/// plays no part.
mlir::OpFoldResult foldSIMDRound(mlir::Attribute operand,
                                 TargetInfoAttr target);

/// Element-wise quotients rounded toward zero (integers), to nearest
/// (floats), or the dividend where a bool divisor is true. A zero integer
/// divisor declines. Two operands, dividend and divisor.
FoldValue foldSIMDDiv(FoldValues operands, TargetInfoAttr target);

/// As `foldSIMDDiv`, with quotients rounded toward negative infinity; bool
/// elements decline.
FoldValue foldSIMDFloorDiv(FoldValues operands, TargetInfoAttr target);

//===----------------------------------------------------------------------===//
// Memory copy (POPMemcpy.cpp)
//===----------------------------------------------------------------------===//

/// Copies `count` bytes from the pointer `source` to the pointer
/// `destination` in interpreter memory, with the pointer and symbol marks
/// of the slots that lie wholly inside the copied range. Overlapping ranges
/// copy as memmove does. Both ranges are checked before anything changes,
/// so a failure leaves memory and marks as they were.
ErrorTreeOrSuccess interpretMemcpy(mlir::Attribute destination,
                                   mlir::Attribute source,
                                   mlir::Attribute count, mlir::Location loc,
                                   InterpreterState &state);
ErrorTreeOrSuccess interpretMemcpy(mlir::Attribute destination,
                                   mlir::Attribute source,
                                   mlir::Attribute count, mlir::Location loc,
                                   ParametricInterpreterState &state);

} // namespace Q::BROX::POP

#endif // DIALECT_POP_UTILS_POPUTILS_H
