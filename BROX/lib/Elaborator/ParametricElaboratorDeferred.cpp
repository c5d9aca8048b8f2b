//===- ParametricElaboratorDeferred.cpp - Deferred ops, parametrically ----===//
//
// A `brox.deferred` op met in an instance body becomes the op it stands for
// with the bindings of the node's top work item. The handler is the
// elaborator's: only the node and its evaluator differ.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "DeferredOps.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

ElaborationState ParametricElaborator::processDeferredOp(PImplNode *node,
                                                         DeferredOp op) {
  return elaborateDeferredOp(node, op);
}
