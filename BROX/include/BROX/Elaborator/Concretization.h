//===- Concretization.h - IR outside the op-by-op processing ----*- C++ -*-===//
//
// Elaboration makes an instance concrete op by op; some IR falls outside
// that: the LLVM metadata a generator gives its function and arguments as
// flat lists of names and values, which become the instance's metadata
// dictionaries, and the nested parameter scopes of compile-time branches
// and loops, which the node's use-def graph must forget when the elaborator
// erases them.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_CONCRETIZATION_H
#define BROX_ELABORATOR_CONCRETIZATION_H

#include "BROX/Elaborator/ElaborationGraph.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"

namespace Q::BROX {

/// The attributes under which specialisation copies a generator's LLVM
/// metadata onto its function instance.
inline constexpr llvm::StringLiteral kLLVMMetadataArrayAttrName =
    "brox.elaborator.llvm_metadata_array";
inline constexpr llvm::StringLiteral kLLVMArgMetadataArrayAttrName =
    "brox.elaborator.llvm_arg_metadata_array";

/// The dictionary of a flat list of (name, value) pairs; a repeated name
/// warns at `loc` and keeps its last value. A name that is not a string,
/// or a list of odd length, is an error at `loc`.
SmartVariant<ErrorTree, mlir::DictionaryAttr>
concretizeLLVMMetadataArrays(mlir::Location loc, mlir::ArrayAttr pairs);

/// Turns the metadata lists on a function instance into its `LLVMMetadata`
/// and `LLVMArgMetadata` properties and drops the lists. `Done`, or
/// `Interrupted` with the error on `node`.
ElaborationState concretizeFuncLLVMMetadata(FuncOp func, ImplNode *node);

/// Makes the node's use-def graph forget every nested scope inside `op`,
/// which is about to be erased. Scopes of ops moved out of `op` before the
/// call stay.
void recursivelyEraseFromNestedScopes(ImplNode *node, mlir::Operation *op);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_CONCRETIZATION_H
