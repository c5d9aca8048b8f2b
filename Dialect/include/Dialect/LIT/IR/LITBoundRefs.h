//===- LITBoundRefs.h - Values that stand for a lit function ----*- C++ -*-===//
//
// A `lit.fn` used as a callee or a compile-time value: the reference to it
// with some or all of its parameters bound, and the generator of its
// literal. Both see the parameters of the declarations around the function
// first (its full signature). Nothing here reports a diagnostic: what does
// not fit is answered by null.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITBOUNDREFS_H
#define DIALECT_LIT_IR_LITBOUNDREFS_H

#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/BitVector.h"

namespace Q::BROX::LIT {

/// The result the user wrote: the first result of the function type, or
/// the pointee of a trailing result argument when the signature returns
/// through memory. Null for a function type without results.
mlir::Type getUserResultType(FnOp fn);

/// `fn` with `values` (null reads as none) bound to the inputs of its full
/// signature in order: a parameter-declared function as a binding of its
/// parameter reference, any other as a symbol constant carrying the values.
/// Value i is seen as input i with the values before it substituted; one of
/// another type is rebound to it, and values past the last input are
/// dropped. Null when the signature is malformed or the binding does not
/// give a function-type generator.
mlir::TypedAttr getBoundReference(FnOp fn, ParameterEvaluationContext &context,
                                  ParameterExprArrayAttr values);

/// The bound reference of a symbol function; null for a parameter-declared
/// one, whose reference is no symbol constant.
SymbolConstantAttr getBoundSymbolRef(FnOp fn,
                                     ParameterEvaluationContext &context,
                                     ParameterExprArrayAttr values);

/// The compile-time value that stands for `fn` itself: for a symbol
/// function the generator over its full signature whose body is the
/// function applied to its own parameters, bound to `values` with the
/// discharge mask `mask` unless every value is an unbound placeholder; a
/// parameter-declared function gives its bound reference. Values are fitted
/// to the inputs as for `getBoundReference`.
mlir::TypedAttr getFuncLiteralGenerator(FnOp fn,
                                        ParameterEvaluationContext &context,
                                        ParameterExprArrayAttr values,
                                        const llvm::BitVector &mask);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITBOUNDREFS_H
