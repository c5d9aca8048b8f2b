//===- TestHLCFDialect.cpp - Stand-ins for the core operations ------------===//

#include "TestHLCFDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"

using namespace mlir;
using namespace Q::HLCF;
using namespace Q::HLCF::Testing;

#include "TestHLCFDialect.cpp.inc"

#define GET_OP_CLASSES
#include "TestHLCFOps.cpp.inc"

void TestHLCFDialect::initialize() {
  addOperations<
#define GET_OP_LIST
#include "TestHLCFOps.cpp.inc"
      >();
}

void Q::HLCF::Testing::registerTestHLCFDialect(DialectRegistry &registry) {
  registry.insert<TestHLCFDialect>();
}

ArrayRef<Type> FuncOp::getResultTypes() { return {}; }

bool ReturnOp::isParentNode(Operation *op) {
  return op && llvm::isa<Q::BROX::FunctionLike>(op);
}

void ReturnOp::getBranchTargets(ArrayRef<Attribute> operands,
                                SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == getNumOperands());
  (void)operands;
  targets.push_back(ControlFlowTarget::exit(getValues()));
}

LogicalResult ConstantOp::inferReturnTypes(MLIRContext *,
                                           std::optional<Location>,
                                           Adaptor adaptor,
                                           SmallVectorImpl<Type> &types) {
  types.push_back(adaptor.getValue().getType());
  return success();
}

OpFoldResult ConstantOp::fold(FoldAdaptor) { return getValueAttr(); }

OpFoldResult ToBoolOp::fold(FoldAdaptor adaptor) {
  auto value = llvm::dyn_cast_if_present<IntegerAttr>(adaptor.getValue());
  if (!value)
    return {};
  return Q::BROX::SIMDAttr::getScalarBool(getContext(),
                                          !value.getValue().isZero());
}

void NodeOp::getEntryTargets(ArrayRef<Attribute> operands,
                             SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == getNumOperands());
  (void)operands;
  for (unsigned index = 0, e = getNumRegions(); index < e; ++index)
    targets.push_back(ControlFlowTarget::region(index));
}

ValueRange NodeOp::getEntryArguments(std::optional<unsigned> target) {
  if (!target)
    return getResults();
  Region &region = (*this)->getRegion(*target);
  if (region.empty())
    return {};
  return region.front().getArguments();
}
