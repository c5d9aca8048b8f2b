//===- ParametricElaboratorControl.cpp - Compile-time branches ------------===//
//
// A compile-time if evaluates its condition while the instance is
// elaborated, elaborates only the taken region in a work item of its own,
// whose evaluator is a copy of the one around it, and then puts that
// region's ops in place of the if; the other region is never elaborated.
// The steps are the elaborator's own.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "CompileTimeControl.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

ElaborationState ParametricElaborator::processParamIfOp(PImplNode *node,
                                                        ParamIfOp op) {
  return processComptimeIf(node, op, options.elaborateDebugInfo);
}
