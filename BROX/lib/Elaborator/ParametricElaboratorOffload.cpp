//===- ParametricElaboratorOffload.cpp - Offload requests, parametrically -===//
//
// A `brox.compile_offload` op met in an instance body is made concrete and
// recorded; once every node is done, the recorded requests are filed into
// per-target groups of kernels in the order of their instance names, so
// that kernel ids never depend on the workers. The driver's compilation and
// the rewriting of the requests with its results are the run's.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "DeferredOps.h"

#include "BROX/Elaborator/OffloadInfo.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

ElaborationState
ParametricElaborator::processCompileOffload(PImplNode *node,
                                            CompileOffloadOp op) {
  return recordCompileOffload(node, op, symbolTable, offloadOps);
}

ErrorTreeOrSuccess
ParametricElaborator::bundleCompileOffloadOp(CompileOffloadOp op,
                                             StringAttr groupName) {
  return fileOffloadRequest(offloadRequests, op, groupName, symbolTable,
                            [&](StringAttr symbol) -> ParamNodeBase * {
                              PImplNode *node = findImplNode(symbol);
                              return node ? node->paramNode : nullptr;
                            });
}

ErrorTreeOrSuccess ParametricElaborator::bundleOffloadOps() {
  return sortAndBundleOffloadOps(getOffloadOps(), symbolTable,
                                 [&](CompileOffloadOp op, StringAttr name) {
                                   return bundleCompileOffloadOp(op, name);
                                 });
}
