//===- LITSignatures.h - Where a declaration or a raise stands --*- C++ -*-===//
//
// A method of a parametric struct, trait or extension is written over the
// parameters of its enclosing declarations without declaring them; seen
// from outside, those parameters lead its signature. A raise is received
// by the innermost `lit.try` that catches it or by the raising function
// around it. Both answers only read the IR.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITSIGNATURES_H
#define DIALECT_LIT_IR_LITSIGNATURES_H

#include "Dialect/LIT/IR/LITFnTypes.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/Operation.h"

namespace Q::BROX::LIT {

/// `signature` with the parameters of `parent` and of the struct, trait and
/// extension declarations around it in front, outermost first, as inferred
/// parameters with their defaults and body constraints. The walk stops at
/// the first other operation (or a declaration without a parameter list).
/// `signature` itself when no such declaration holds it; null when
/// `signature` is null, when a declaration's parameters and its parameter
/// list differ in length, or when the parameters cannot be prepended.
FnTypeGeneratorType getFullSignature(mlir::Operation *parent,
                                     FnTypeGeneratorType signature);

/// The operation that receives a raise at `block`: the innermost `lit.try`
/// whose try body starts with `block` (or holds an operation holding it)
/// and whose except region does not start with `brox.unreachable`, else the
/// `lit.fn` around it when that function raises. The first `lit.fn` ends
/// the walk; null when nothing handles the raise, or `block` is null.
mlir::Operation *findOpProcessingRaise(mlir::Block *block);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITSIGNATURES_H
