//===- IndexValues.h - Loop bounds as builtin indices -----------*- C++ -*-===//
//
// The loop passes count in builtin `index` values; bounds and induction
// values of the core dialect get there through its scalar index type.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_TRANSFORMS_INDEXVALUES_H
#define BROX_LIB_TRANSFORMS_INDEXVALUES_H

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/PatternMatch.h"

namespace Q::BROX {

/// `value` as a builtin `index`; a scalar of the core dialect goes through
/// the scalar index type first.
inline mlir::Value convertToIndex(mlir::RewriterBase &rewriter,
                                  mlir::Location loc, mlir::Value value) {
  if (llvm::isa<mlir::IndexType>(value.getType()))
    return value;
  auto scalarIndex =
      SIMDType::get(rewriter.getContext(), 1, BROXDType::getIndex());
  mlir::Value scalar =
      POP::CastOp::create(rewriter, loc, mlir::TypeRange{scalarIndex},
                          mlir::ValueRange{value})
          .getResult();
  return POP::CastToBuiltinOp::create(rewriter, loc, rewriter.getIndexType(),
                                      scalar)
      .getResult();
}

} // namespace Q::BROX

#endif // BROX_LIB_TRANSFORMS_INDEXVALUES_H
