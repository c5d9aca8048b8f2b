//===- HLCFUtils.cpp - Loop and node lookup -------------------------------===//
//
// Which loop an exit means and which enclosing node a terminator serves.
//
//===----------------------------------------------------------------------===//

#include "Dialect/HLCF/IR/HLCFUtils.h"

using namespace mlir;
using namespace Q::HLCF;

bool Q::HLCF::isMatchingLoop(Operation *op, StringAttr label) {
  auto loop = llvm::dyn_cast<LoopOp>(op);
  if (!loop)
    return false;
  // Labels are uniqued, so the same text is the same attribute.
  return !label || loop.getLabelAttr() == label;
}

LoopOp Q::HLCF::getParentLoop(Operation *op, StringAttr label) {
  for (Operation *ancestor = op->getParentOp(); ancestor;
       ancestor = ancestor->getParentOp())
    if (isMatchingLoop(ancestor, label))
      return llvm::cast<LoopOp>(ancestor);
  return {};
}

Operation *Q::HLCF::getParentNode(ControlFlowTerminator terminator) {
  for (Operation *ancestor = terminator->getParentOp(); ancestor;
       ancestor = ancestor->getParentOp())
    if (terminator.isParentNode(ancestor))
      return ancestor;
  return nullptr;
}
