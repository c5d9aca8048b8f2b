//===- CompileTimeCalls.h - Concrete functions run at compile time -*- C++
//-*-===//
//
// The elaborator runs calls of concrete functions in the interpreter while
// it elaborates: the values come back as attributes, a failure as a tree
// whose child is the interpreter's own error with its stack trace.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_COMPILETIMECALLS_H
#define BROX_ELABORATOR_COMPILETIMECALLS_H

#include "Dialect/BROX/IR/BROXOps.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

namespace Q {
class InterpreterState;
} // namespace Q

namespace Q::BROX {

/// The first result of a compile-time run, which must be a typed value;
/// the run's error as it is.
ErrorTreeOr<mlir::TypedAttr>
firstCallResult(ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>> ran);

/// The first result of `func` called with `args`; a failure is an error at
/// `errorLoc`. `func` returns at least one value.
ErrorTreeOr<mlir::TypedAttr>
evaluateFunction(InterpreterState &state, FuncOp func,
                 llvm::ArrayRef<mlir::TypedAttr> args, mlir::Location errorLoc);

/// The value `func` writes through the pointer it takes last, called with
/// `args` (the arguments before that pointer). A last argument that is no
/// pointer is an error at the function, and nothing runs.
ErrorTreeOr<mlir::TypedAttr>
evaluateFunctionWithResultSlot(InterpreterState &state, FuncOp func,
                               llvm::ArrayRef<mlir::TypedAttr> args,
                               mlir::Location errorLoc);

/// The error at `loc` when a compile-time call of `callee` on `operands`
/// answered `second` where an earlier one answered `first`.
ErrorTree nonDeterministicResultError(mlir::Location loc,
                                      llvm::StringRef callee,
                                      mlir::Attribute first,
                                      mlir::Attribute second,
                                      mlir::Attribute operands);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_COMPILETIMECALLS_H
