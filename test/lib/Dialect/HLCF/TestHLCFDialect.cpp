//===- TestHLCFDialect.cpp - Stand-ins for the core operations ------------===//

#include "TestHLCFDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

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

/// The scalar bool constant `value`. A result of the core dialect's type
/// finds the constants its dialect keeps without looking the dialect up by
/// name.
static Attribute getScalarBool(ToBoolOp op, bool value) {
  if (llvm::isa<Q::BROX::SIMDType>(op.getType()))
    if (Q::BROX::SIMDAttr made =
            static_cast<Q::BROX::BROXDialect &>(op.getType().getDialect())
                .getScalarBool(value))
      return made;
  return Q::BROX::SIMDAttr::getScalarBool(op.getContext(), value);
}

OpFoldResult ToBoolOp::fold(FoldAdaptor adaptor) {
  auto value = llvm::dyn_cast_if_present<IntegerAttr>(adaptor.getValue());
  if (!value)
    return {};
  return getScalarBool(*this, !value.getValue().isZero());
}

Q::ErrorTreeOrSuccess ToBoolOp::interpret(ArrayRef<Attribute> operands,
                                          Q::InterpreterState &state) {
  auto value = operands.empty()
                   ? IntegerAttr()
                   : llvm::dyn_cast_if_present<IntegerAttr>(operands[0]);
  if (!value)
    return Q::ErrorTree(getLoc(), Q::Error("the input has no constant value"));
  state.mapResults(getScalarBool(*this, !value.getValue().isZero()));
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
ToBoolOp::parametric_interpret(ArrayRef<Attribute> operands,
                               Q::ParametricInterpreterState &state) {
  return interpret(operands, state);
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

void FixedNodeOp::getEntryTargets(ArrayRef<Attribute> operands,
                                  SmallVectorImpl<ControlFlowTarget> &targets) {
  assert(operands.size() == getNumOperands());
  (void)operands;
  for (unsigned index = 0, e = getNumRegions(); index < e; ++index)
    targets.push_back(ControlFlowTarget::region(index));
}

ValueRange FixedNodeOp::getEntryArguments(std::optional<unsigned> target) {
  if (!target)
    return {};
  Region &region = (*this)->getRegion(*target);
  if (region.empty())
    return {};
  return region.front().getArguments();
}
