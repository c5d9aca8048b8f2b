//===- Concretization.h - IR outside the op-by-op processing ----*- C++ -*-===//
//
// Elaboration makes an instance concrete op by op; some IR falls outside
// that: locations, which may carry parameter references in the debug
// information fused into them, the LLVM metadata a generator gives its function
// and arguments as flat lists of names and values, which become the instance's
// metadata dictionaries, and the nested parameter scopes of compile-time
// branches and loops, which the node's use-def graph must forget when the
// elaborator erases them.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_CONCRETIZATION_H
#define BROX_ELABORATOR_CONCRETIZATION_H

#include "BROX/Elaborator/ElaborationGraph.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/iterator_range.h"

namespace Q::BROX {

/// Makes one attribute concrete in a node's context (the node's evaluator):
/// an error, a null attribute when a value it needs is not available yet,
/// or the concrete attribute.
using AttrConcretizer = llvm::function_ref<ErrorTreeOr<mlir::Attribute>(
    mlir::Location errorLoc, mlir::Attribute attr)>;

/// The concrete form of a location; null when it fails, the error then on
/// `node`. Errors are reported at `errorLoc`.
mlir::LocationAttr concretizeAttr(mlir::LocationAttr attr,
                                  mlir::Location errorLoc, ImplNodeBase *node,
                                  AttrConcretizer concretize);

/// Makes concrete the locations of `ops` and of every op nested in them,
/// with their block arguments and call sites, and the attributes of
/// debug-info value and kill ops. The first failure ends the walk, so the
/// node gets one error. While the walk runs the node asks for instances
/// without waiting for them: what is not available yet fails.
void concretizeLocsInScope(llvm::iterator_range<mlir::Block::iterator> ops,
                           ImplNode *node, AttrConcretizer concretize);
/// The same walk for a node that asks for no instances while it runs.
void concretizeLocsInScope(llvm::iterator_range<mlir::Block::iterator> ops,
                           ImplNodeBase *node, AttrConcretizer concretize);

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
ElaborationState concretizeFuncLLVMMetadata(FuncOp func, ImplNodeBase *node);

/// Makes the node's use-def graph forget every nested scope inside `op`,
/// which is about to be erased. Scopes of ops moved out of `op` before the
/// call stay.
void recursivelyEraseFromNestedScopes(ImplNodeBase *node, mlir::Operation *op);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_CONCRETIZATION_H
