//===- BROXParamExprSubstitution.cpp - Substitution into expressions ------===//
//
// Rebuilds a parameter expression with some values replaced. Every
// expression that changes is built again through the construction step, so
// the result is simplified as if it had been written with the new values.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParamExpr.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;

namespace Q::BROX {

TypedAttr cloneOperandsWithSubstitution(
    TypedAttr value, const llvm::DenseMap<TypedAttr, TypedAttr> &substitution,
    unsigned depth) {
  // Keys match by identity, so a key wrapped in sugar is left alone.
  if (auto it = substitution.find(value); it != substitution.end())
    return it->second;
  if (depth == 0)
    return value;
  auto expr = dyn_cast_if_present<ParamOperatorAttr>(SugarAttr::strip(value));
  if (!expr)
    return value;

  ArrayRef<TypedAttr> operands = expr.getOperands();
  SmallVector<TypedAttr> results;
  results.reserve(operands.size());
  bool changed = false;
  for (TypedAttr operand : operands) {
    results.push_back(
        cloneOperandsWithSubstitution(operand, substitution, depth - 1));
    changed |= results.back() != operand;
  }
  if (!changed)
    return expr;

  // A substitution puts a value of the same type in place of another, so the
  // rebuilt expression always has a type; failing that, a caller broke it.
  Q::ErrorOr<Type> type =
      inferParamOperatorResultType(expr.getOpcode(), results);
  if (!type)
    llvm::report_fatal_error(
        llvm::Twine("substitution broke the operand types of '") +
        stringifyPOC(expr.getOpcode()) + "': " + type.getError());
  return getParamOperator(expr.getContext(), expr.getOpcode(), results, *type);
}

} // namespace Q::BROX
