//===- POPOpsFoldersSelect.cpp - Folds and patterns of the selects --------===//
//
// `pop.select` picks a whole value under a scalar bool and `pop.simd.select`
// element by element under a bool vector: their folds, their patterns (a
// select of a select on one condition, a select of false and true), and the
// interpreter hooks of the vector select.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "mlir/IR/Matchers.h"

using namespace mlir;

namespace Q::BROX::POP {

namespace {

/// A SIMD constant of resolved dtype bool, or null.
SIMDAttr getBoolConstant(Attribute attr) {
  auto constant = dyn_cast_if_present<SIMDAttr>(attr);
  if (!constant)
    return {};
  std::optional<BROXDType> dtype = constant.getType().getResolvedDType();
  return dtype && dtype->isBool() ? constant : SIMDAttr();
}

/// Whether every element of the bool constant is `value` (true for none).
bool isAll(SIMDAttr constant, bool value) {
  return llvm::all_of(constant.getValues(), [value](const DTypeValue &element) {
    return element.getBoolVal() == value;
  });
}

/// The one truth value of a scalar bool constant.
std::optional<bool> getScalarBool(Attribute attr) {
  SIMDAttr constant = getBoolConstant(attr);
  if (!constant || constant.getValues().size() != 1)
    return std::nullopt;
  return constant.getValues().front().getBoolVal();
}

/// The operand as its constant when it has one, else as its SSA value.
OpFoldResult asOperand(Value value, Attribute constant) {
  if (constant)
    return constant;
  return value;
}

} // namespace

//===----------------------------------------------------------------------===//
// pop.select
//===----------------------------------------------------------------------===//

OpFoldResult SelectOp::fold(FoldAdaptor adaptor) {
  if (std::optional<bool> condition = getScalarBool(adaptor.getCondition()))
    return *condition ? asOperand(getTrueValue(), adaptor.getTrueValue())
                      : asOperand(getFalseValue(), adaptor.getFalseValue());
  if (getType() == getCondition().getType() &&
      getScalarBool(adaptor.getTrueValue()) == true &&
      getScalarBool(adaptor.getFalseValue()) == false)
    return getCondition();
  if (isa_and_present<UninitMemAttr>(adaptor.getTrueValue()))
    return getFalseValue();
  if (isa_and_present<UninitMemAttr>(adaptor.getFalseValue()))
    return getTrueValue();
  if (getTrueValue() == getFalseValue())
    return getTrueValue();
  return {};
}

namespace {

/// select(c, select(c, a, b), y) is select(c, a, y), and
/// select(c, x, select(c, a, b)) is select(c, x, b).
struct SelectOfSelect : OpRewritePattern<SelectOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(SelectOp op,
                                PatternRewriter &rewriter) const override {
    bool trueSide = true;
    auto inner = op.getTrueValue().getDefiningOp<SelectOp>();
    if (!inner) {
      trueSide = false;
      inner = op.getFalseValue().getDefiningOp<SelectOp>();
    }
    if (!inner)
      return rewriter.notifyMatchFailure(
          op, "true or false value not defined by a select");
    if (inner.getCondition() != op.getCondition())
      return rewriter.notifyMatchFailure(
          op, "branch select condition is not the same");
    rewriter.modifyOpInPlace(op, [&] {
      if (trueSide)
        op.getTrueValueMutable().assign(inner.getTrueValue());
      else
        op.getFalseValueMutable().assign(inner.getFalseValue());
    });
    return success();
  }
};

} // namespace

void SelectOp::getCanonicalizationPatterns(RewritePatternSet &results,
                                           MLIRContext *context) {
  results.add<SelectOfSelect>(context);
}

//===----------------------------------------------------------------------===//
// pop.simd.select
//===----------------------------------------------------------------------===//

namespace {

/// Element i of `trueValue` where element i of `condition` is true, else of
/// `falseValue`, as a constant of `type`; null when the operands are not
/// such constants or the elements do not make a constant of `type`.
TypedAttr selectElements(Attribute condition, Attribute trueValue,
                         Attribute falseValue, Type type) {
  SIMDAttr mask = getBoolConstant(condition);
  auto onTrue = dyn_cast_if_present<SIMDAttr>(trueValue);
  auto onFalse = dyn_cast_if_present<SIMDAttr>(falseValue);
  auto resultType = dyn_cast<SIMDType>(type);
  if (!mask || !onTrue || !onFalse || !resultType)
    return {};
  size_t count = std::min({mask.getValues().size(), onTrue.getValues().size(),
                           onFalse.getValues().size()});
  SmallVector<DTypeValue, 8> elements;
  elements.reserve(count);
  for (size_t i = 0; i < count; ++i)
    elements.push_back(mask.getValues()[i].getBoolVal()
                           ? onTrue.getValues()[i]
                           : onFalse.getValues()[i]);
  return SIMDAttr::get(elements, resultType);
}

/// Whether `type` has the resolved dtype bool and the two values are the
/// all-true and the all-false constant: the select is its condition.
bool selectsCondition(Type type, Attribute trueValue, Attribute falseValue) {
  std::optional<BROXDType> dtype = cast<SIMDType>(type).getResolvedDType();
  SIMDAttr onTrue = getBoolConstant(trueValue);
  SIMDAttr onFalse = getBoolConstant(falseValue);
  return dtype && dtype->isBool() && onTrue && onFalse && isAll(onTrue, true) &&
         isAll(onFalse, false);
}

} // namespace

OpFoldResult SIMDSelectOp::fold(FoldAdaptor adaptor) {
  if (TypedAttr folded =
          selectElements(adaptor.getCondition(), adaptor.getTrueValue(),
                         adaptor.getFalseValue(), getType()))
    return folded;
  if (getTrueValue() == getFalseValue())
    return getTrueValue();
  if (SIMDAttr condition = getBoolConstant(adaptor.getCondition())) {
    if (isAll(condition, true))
      return getTrueValue();
    if (isAll(condition, false))
      return getFalseValue();
  }
  if (selectsCondition(getType(), adaptor.getTrueValue(),
                       adaptor.getFalseValue()))
    return getCondition();
  return {};
}

LogicalResult SIMDSelectOp::canonicalize(SIMDSelectOp op,
                                         PatternRewriter &rewriter) {
  std::optional<BROXDType> dtype = op.getType().getResolvedDType();
  if (!dtype || !dtype->isBool())
    return rewriter.notifyMatchFailure(op, "not bool dtype");
  Attribute onTrue, onFalse;
  if (!matchPattern(op.getTrueValue(), m_Constant(&onTrue)) ||
      !matchPattern(op.getFalseValue(), m_Constant(&onFalse)) ||
      !getBoolConstant(onTrue) || !getBoolConstant(onFalse))
    return rewriter.notifyMatchFailure(op, "values are not constants");
  if (!isAll(getBoolConstant(onTrue), false) ||
      !isAll(getBoolConstant(onFalse), true))
    return rewriter.notifyMatchFailure(
        op, "values are not 'false' and 'true' respectively");
  // select(c, false, true) is not c: c xor true.
  rewriter.replaceOp(op,
                     SIMDXOrOp::create(rewriter, op.getLoc(), op.getCondition(),
                                       op.getFalseValue())
                         .getResult());
  return success();
}

ErrorTreeOrSuccess SIMDSelectOp::interpret(ArrayRef<Attribute> operands,
                                           InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
SIMDSelectOp::parametric_interpret(ArrayRef<Attribute> operands,
                                   ParametricInterpreterState &state) {
  Type type = state.getReboundType(getType());
  Attribute chosen;
  if (TypedAttr folded =
          selectElements(operands[0], operands[1], operands[2], type))
    chosen = folded;
  else if (getTrueValue() == getFalseValue())
    chosen = operands[1];
  else if (SIMDAttr condition = getBoolConstant(operands[0]);
           condition && isAll(condition, true))
    chosen = operands[1];
  else if (condition && isAll(condition, false))
    chosen = operands[2];
  else if (isa<SIMDType>(type) &&
           selectsCondition(type, operands[1], operands[2]))
    chosen = operands[0];
  if (!chosen)
    return ErrorTree(getLoc(), Error("cannot interpret SIMDSelect"));
  state.mapResults(chosen);
  return SuccessType();
}

} // namespace Q::BROX::POP
