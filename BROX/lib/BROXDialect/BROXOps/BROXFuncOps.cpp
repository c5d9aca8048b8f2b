//===- BROXFuncOps.cpp - Functions and terminators ------------------------===//
//
// brox.func, brox.return, brox.unreachable, brox.source_loc and
// brox.is_run_in_comptime_interpreter.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROXOpsSupport.h"

#include "Support/Compiler/MLIRUtils.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// brox.return
//===----------------------------------------------------------------------===//

LogicalResult ReturnOp::verify() {
  Operation *parent = (*this)->getParentOp();
  while (parent && !isa<FunctionLike>(parent))
    parent = parent->getParentOp();
  if (!parent)
    return emitOpError("expected to be nested inside a function");
  return checkOperandTypes(*this, cast<FunctionLike>(parent).getResultTypes());
}

bool ReturnOp::isParentNode(Operation *op) {
  return op && isa<FunctionLike>(op);
}

void ReturnOp::getBranchTargets(
    ArrayRef<Attribute> operands,
    SmallVectorImpl<HLCF::ControlFlowTarget> &targets) {
  assert(operands.size() == getNumOperands() &&
         "one constant entry per operand");
  (void)operands;
  targets.push_back(HLCF::ControlFlowTarget::exit(getOperands()));
}
