//===- POPSIMDFolds.h - Element-wise folds of SIMD constants ----*- C++ -*-===//
//
// The element-wise folds that the SIMD expression attributes and the
// operations of the same meaning share: negation, rounding to integral in
// one direction, and the difference of constants.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_POP_IR_POPSIMDFOLDS_H
#define DIALECT_LIB_POP_IR_POPSIMDFOLDS_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/APFloat.h"

namespace Q::BROX::POP {

/// Each takes the operands as given (a constant behind sugar does not fold)
/// and answers the folded SIMD constant, or null.
mlir::TypedAttr foldSIMDNegConstant(mlir::TypedAttr operand);
mlir::TypedAttr foldSIMDRoundConstant(mlir::TypedAttr operand,
                                      llvm::RoundingMode mode);
mlir::TypedAttr foldSIMDSubConstants(mlir::TypedAttr lhs, mlir::TypedAttr rhs);

} // namespace Q::BROX::POP

#endif // DIALECT_LIB_POP_IR_POPSIMDFOLDS_H
