//===- HLCFElifRewrite.h - Elif chains as nested ifs ------------*- C++ -*-===//
//
// Later passes and the lowering to branches meet only two-way conditionals:
// an `hlcf.elif` chain becomes `hlcf.if` operations nested in their else
// regions.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFELIFREWRITE_H
#define BROX_HLCFDIALECT_HLCFELIFREWRITE_H

#include "Dialect/HLCF/IR/HLCFDialect.h"

#include "mlir/IR/PatternMatch.h"

namespace Q::HLCF {

/// Replaces `elif` by nested `hlcf.if` operations and returns the outermost.
/// The operations of the first condition move in front of it; every later
/// condition runs in the else region of the `hlcf.if` before it. Values a
/// condition forwards replace the block arguments of the regions it leads
/// to. A condition that ends in `brox.unreachable` ends the chain there;
/// when the first one does, the whole chain is dead: it is removed with
/// everything after it in its block, and the result is null. A chain whose
/// layout its verifier would reject is left unchanged and the result is
/// null.
IfOp replaceElifWithIfOps(mlir::RewriterBase &rewriter, ElifOp elif);
IfOp replaceElifWithIfOps(ElifOp elif);

} // namespace Q::HLCF

#endif // BROX_HLCFDIALECT_HLCFELIFREWRITE_H
