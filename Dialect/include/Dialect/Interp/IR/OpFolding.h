//===- OpFolding.h - Running operations through their folders ---*- C++ -*-===//
//
// An operation without interpreter hooks runs at compile time through its
// folder. Both interpreters fold the same way and describe a failure the
// same way: the operation with its attributes and operand values.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_OPFOLDING_H
#define BROX_INTERPRETER_OPFOLDING_H

#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Twine.h"

namespace Q {

/// An error at `op`'s location whose message is `prefix`, the operation's
/// name, its attributes in braces (when it has any), its operand values in
/// parentheses, and `suffix`.
ErrorTree reportFoldError(mlir::Operation *op,
                          llvm::ArrayRef<mlir::Attribute> operands,
                          const llvm::Twine &prefix, const llvm::Twine &suffix);

/// Folds `op` on constant `operands` into one attribute per result. A folder
/// that answers with an existing value is resolved through `lookupValue`,
/// which returns null for a value it does not know.
ErrorTreeOrSuccess
foldToAttributes(mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
                 llvm::SmallVectorImpl<mlir::OpFoldResult> &scratch,
                 llvm::SmallVectorImpl<mlir::Attribute> &results,
                 llvm::function_ref<mlir::Attribute(mlir::Value)> lookupValue);

} // namespace Q

#endif // BROX_INTERPRETER_OPFOLDING_H
