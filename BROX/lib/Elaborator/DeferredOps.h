//===- DeferredOps.h - Ops completed once parameters are known --*- C++ -*-===//
//
// The handlers of `brox.deferred` and `brox.compile_offload`, shared by both
// elaborators: they differ only in the node whose top work item evaluates
// the op's parameter expressions (`ImplNode` or `PImplNode`).
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ELABORATOR_DEFERREDOPS_H
#define BROX_LIB_ELABORATOR_DEFERREDOPS_H

#include "BROX/Elaborator/ElaborationGraph.h"
#include "Support/ADT/Shared.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/SetVector.h"

namespace Q::BROX {

/// Replaces `op` by the op it stands for, once its attributes, properties
/// and result types are concrete. Everything that can wait or fail is
/// settled before the new op exists; an unregistered op name is "unknown
/// operation '<name>'", and an op that takes no properties is erased again.
template <typename NodeT>
ElaborationState elaborateDeferredOp(NodeT *node, DeferredOp op);

/// Makes `op`'s attributes concrete, redirects a transparent thunk to its
/// callee and records `op` in `compileOffloadOps` (once) for the bundling
/// after elaboration; `op` stays in the IR.
template <typename NodeT>
ElaborationState recordCompileOffload(
    NodeT *node, CompileOffloadOp op, mlir::SymbolTable &symbolTable,
    Shared<llvm::SetVector<CompileOffloadOp>> &compileOffloadOps);

} // namespace Q::BROX

#endif // BROX_LIB_ELABORATOR_DEFERREDOPS_H
