//===- POPOpsFoldersLogic.cpp - Folds of comparisons and i1 logic ---------===//
//
// `pop.cmp` folds through the shared comparison rule, which serves as its
// fold and as both interpreter hooks with the predicate of the operation.
// `pop.and`, `pop.or` and `pop.xor` fold on a constant right operand; the
// framework moves a constant to the right of these commutative operations.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Matchers.h"

using namespace mlir;

namespace Q::BROX::POP {

//===----------------------------------------------------------------------===//
// pop.cmp
//===----------------------------------------------------------------------===//

FoldValue CmpOp::unifiedFold(FoldValues operands, TargetInfoAttr target) {
  return foldSIMDCmp(getPred(), operands, target);
}

OpFoldResult CmpOp::fold(FoldAdaptor adaptor) {
  return foldOpWithTarget(*this, adaptor.getOperands(),
                          [this](FoldValues operands, TargetInfoAttr target) {
                            return unifiedFold(operands, target);
                          });
}

ErrorTreeOrSuccess CmpOp::interpret(ArrayRef<Attribute> operands,
                                    InterpreterState &state) {
  return interpretOpWithFold(getLoc(), getOperationName(), operands, state,
                             [this](FoldValues values, TargetInfoAttr target) {
                               return unifiedFold(values, target);
                             });
}

ErrorTreeOrSuccess
CmpOp::parametric_interpret(ArrayRef<Attribute> operands,
                            ParametricInterpreterState &state) {
  return interpretOpWithFold(getLoc(), getOperationName(), operands, state,
                             [this](FoldValues values, TargetInfoAttr target) {
                               return unifiedFold(values, target);
                             });
}

//===----------------------------------------------------------------------===//
// pop.and, pop.or, pop.xor
//===----------------------------------------------------------------------===//

namespace {

/// The truth value of an i1 constant, or none.
std::optional<bool> getBool(Attribute attr) {
  auto constant = dyn_cast_if_present<IntegerAttr>(attr);
  if (!constant || !constant.getType().isSignlessInteger(1))
    return std::nullopt;
  return !constant.getValue().isZero();
}

} // namespace

OpFoldResult AndOp::fold(FoldAdaptor adaptor) {
  std::optional<bool> rhs = getBool(adaptor.getRhs());
  if (!rhs)
    return {};
  if (std::optional<bool> lhs = getBool(adaptor.getLhs()))
    return BoolAttr::get(getContext(), *lhs && *rhs);
  if (*rhs)
    return getLhs();
  return adaptor.getRhs();
}

OpFoldResult OrOp::fold(FoldAdaptor adaptor) {
  std::optional<bool> rhs = getBool(adaptor.getRhs());
  if (!rhs)
    return {};
  if (std::optional<bool> lhs = getBool(adaptor.getLhs()))
    return BoolAttr::get(getContext(), *lhs || *rhs);
  if (*rhs)
    return adaptor.getRhs();
  return getLhs();
}

OpFoldResult XOrOp::fold(FoldAdaptor adaptor) {
  std::optional<bool> rhs = getBool(adaptor.getRhs());
  if (!rhs)
    return {};
  if (std::optional<bool> lhs = getBool(adaptor.getLhs()))
    return BoolAttr::get(getContext(), *lhs != *rhs);
  if (!*rhs)
    return getLhs();
  // xor(xor(x, true), true) is x.
  auto inner = getLhs().getDefiningOp<XOrOp>();
  if (inner && matchPattern(inner.getRhs(), m_One()))
    return inner.getLhs();
  return {};
}

} // namespace Q::BROX::POP
