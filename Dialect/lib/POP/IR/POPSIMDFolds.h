//===- POPSIMDFolds.h - Element-wise folds of SIMD constants ----*- C++ -*-===//
//
// The element-wise folds that the SIMD expression attributes and the
// operations of the same meaning share: negation, rounding to integral in
// one direction, and the difference of constants; and the limits within
// which compile-time code may build a SIMD value.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_POP_IR_POPSIMDFOLDS_H
#define DIALECT_LIB_POP_IR_POPSIMDFOLDS_H

#include "Dialect/BROX/IR/BROXTypes.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/APFloat.h"

namespace Q::BROX::POP {

/// Each takes the operands as given (a constant behind sugar does not fold)
/// and answers the folded SIMD constant, or null.
mlir::TypedAttr foldSIMDNegConstant(mlir::TypedAttr operand);
mlir::TypedAttr foldSIMDRoundConstant(mlir::TypedAttr operand,
                                      llvm::RoundingMode mode);
mlir::TypedAttr foldSIMDSubConstants(mlir::TypedAttr lhs, mlir::TypedAttr rhs);

/// The zero constant of `type`; index-like elements are 64-bit zeros. Null
/// when the count or dtype is unresolved.
SIMDAttr getZeroSIMD(SIMDType type);

/// The most elements compile-time code builds into one SIMD value.
constexpr int64_t kMaxSIMDConstructionSize = int64_t(1) << 15;

/// Success when compile-time code may build a value of `type`: a known
/// count that is a power of two no larger than the limit, and a known valid
/// dtype; else the first failing check, at `loc`.
ErrorTreeOrSuccess validateSIMDConstruction(SIMDType type, mlir::Location loc);

} // namespace Q::BROX::POP

#endif // DIALECT_LIB_POP_IR_POPSIMDFOLDS_H
