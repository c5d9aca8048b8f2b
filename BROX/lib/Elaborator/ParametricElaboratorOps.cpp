//===- ParametricElaboratorOps.cpp - Ops without nested work --------------===//
//
// The parametric elaborator's side of the handlers for ops that need no
// work item of their own: the handlers are the ones the elaborator uses,
// with the parametric node's work items and its way of finding a concrete
// function.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "BodyOpHandlers.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

ErrorTreeOr<Attribute>
ParametricElaborator::concretizeSymbolsWithin(Attribute attr, PImplNode *node,
                                              Location loc) {
  return replaceConcreteFunctionSymbols(attr, [&](SymbolConstantAttr symbol) {
    return getConcreteFunction(node, loc, symbol);
  });
}

template <typename OpT>
ElaborationState ParametricElaborator::processParamConstantOp(PImplNode *node,
                                                              OpT op) {
  return concretizeParamConstantOp(
      node, op, [this](Attribute value, PImplNode *node, Location loc) {
        return concretizeSymbolsWithin(value, node, loc);
      });
}

template ElaborationState
ParametricElaborator::processParamConstantOp(PImplNode *, ParamConstantOp);
template ElaborationState
ParametricElaborator::processParamConstantOp(PImplNode *, ParamMaterializeOp);
