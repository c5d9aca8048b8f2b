//===- POPSIMDFolds.cpp - Element-wise folds of SIMD constants -----------===//
//
// One driver over the elements of SIMD constants with a rule per dtype
// class, tested in the order integer, float, bool, index-like. Index-like
// elements are computed at 64 bits and again on their low 32 bits, and fold
// only when the two agree, so that no folded value depends on the target's
// index width.
//
//===----------------------------------------------------------------------===//

#include "POPSIMDFolds.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "llvm/Support/ErrorHandling.h"

#include <functional>
#include <optional>

using Q::BROX::BROXDType;
using Q::BROX::DTypeValue;
using Q::BROX::SIMDAttr;

namespace {

/// A rule per class; each answers the element or none.
struct ElementRules {
  // Receives the elements at one position, one per operand in operand order. Answering none
  // abandons the fold of the whole constant, not just of that element. The driver calls the rules
  // without testing that they are set, so a new fold has to fill in all four.
  std::function<std::optional<llvm::APInt>(llvm::ArrayRef<llvm::APInt>)>
      integer;
  std::function<std::optional<llvm::APFloat>(llvm::ArrayRef<llvm::APFloat>)>
      floating;
  // Cannot refuse: unlike the two rules above, it has to answer for every input.
  std::function<bool(llvm::ArrayRef<bool>)> boolean;
  /// On the elements at one width, 64 or 32 bits.
  std::function<llvm::APInt(llvm::ArrayRef<llvm::APInt>)> indexLike;
};

// Gathers the i-th element of each operand, hands them to the rule of the dtype's class and
// collects the answers into a constant of the first operand's type. A null result means "not
// folded" and is no error, so no diagnostic is emitted.
mlir::TypedAttr foldElementwise(llvm::ArrayRef<mlir::TypedAttr> operands,
                                const ElementRules &rules) {
  llvm::SmallVector<SIMDAttr, 2> constants;
  for (mlir::TypedAttr operand : operands) {
    auto constant = llvm::dyn_cast_if_present<SIMDAttr>(operand);
    // A null operand ends here too, as does any attribute that is not itself a SIMD constant.
    if (!constant)
      return {};
    constants.push_back(constant);
  }
  Q::BROX::SIMDType type = constants.front().getType();
  std::optional<BROXDType> dtype = type.getResolvedDType();
  if (!dtype)
    return {};
  size_t count = constants.front().getValues().size();
  // The loop below indexes every constant with the same `i`, so differing counts must be turned
  // away first.
  for (SIMDAttr constant : constants)
    if (constant.getValues().size() != count)
      return {};
  llvm::SmallVector<DTypeValue> results;
  for (size_t i = 0; i < count; ++i) {
    auto element = [&](SIMDAttr constant) -> const DTypeValue & {
      return constant.getValues()[i];
    };
    if (dtype->isInt()) {
      llvm::SmallVector<llvm::APInt, 2> values;
      for (SIMDAttr constant : constants)
        values.push_back(element(constant).getData());
      std::optional<llvm::APInt> result = rules.integer(values);
      if (!result)
        return {};
      results.emplace_back(*result, *dtype);
    } else if (dtype->isFloat()) {
      llvm::SmallVector<llvm::APFloat, 2> values;
      for (SIMDAttr constant : constants)
        values.push_back(element(constant).getFloatVal());
      std::optional<llvm::APFloat> result = rules.floating(values);
      if (!result)
        return {};
      results.emplace_back(*result, *dtype);
    } else if (dtype->isBool()) {
      llvm::SmallVector<bool, 2> values;
      for (SIMDAttr constant : constants)
        values.push_back(element(constant).getBoolVal());
      results.emplace_back(rules.boolean(values), *dtype);
    } else if (dtype->isIndexLike()) {
      llvm::SmallVector<llvm::APInt, 2> wide, narrow;
      for (SIMDAttr constant : constants) {
        wide.push_back(element(constant).getData());
        narrow.push_back(wide.back().trunc(32));
      }
      llvm::APInt result = rules.indexLike(wide);
      // APInt comparison needs equal widths, so the rule must answer at the width it was given.
      // For 5 - 7 the wide result ends in 0xFFFFFFFE, which is also the 32-bit result, so the
      // element folds.
      if (result.trunc(32) != rules.indexLike(narrow))
        return {};
      results.emplace_back(result, *dtype);
    } else {
      // Ends the process in release builds as well, so a new dtype class needs its own branch
      // above.
      llvm::report_fatal_error("unhandled dtype in a SIMD constant fold");
    }
  }
  return SIMDAttr::get(results, type);
}

// Identity rule for index-like elements; the 64-bit and 32-bit answers then agree trivially.
llvm::APInt unchanged(llvm::ArrayRef<llvm::APInt> values) {
  return values.front();
}

} // namespace

mlir::TypedAttr Q::BROX::POP::foldSIMDNegConstant(mlir::TypedAttr operand) {
  ElementRules rules;
  // Negation wraps at the element's width: in 8 bits, 1 becomes 0xFF and 0x80 stays 0x80.
  rules.integer = [](llvm::ArrayRef<llvm::APInt> v) {
    return std::optional<llvm::APInt>(-v.front());
  };
  rules.floating = [](llvm::ArrayRef<llvm::APFloat> v) {
    llvm::APFloat value = v.front();
    // Formats without a negative zero keep zero and NaN as they are.
    bool signedZero =
        llvm::APFloat::getZero(value.getSemantics(), true).isNegative();
    if (!signedZero && (value.isZero() || value.isNaN()))
      return std::optional<llvm::APFloat>(value);
    value.changeSign();
    return std::optional<llvm::APFloat>(value);
  };
  rules.boolean = [](llvm::ArrayRef<bool> v) { return !v.front(); };
  rules.indexLike = [](llvm::ArrayRef<llvm::APInt> v) { return -v.front(); };
  return foldElementwise({operand}, rules);
}

mlir::TypedAttr Q::BROX::POP::foldSIMDRoundConstant(mlir::TypedAttr operand,
                                                    llvm::RoundingMode mode) {
  ElementRules rules;
  rules.integer = [](llvm::ArrayRef<llvm::APInt> v) {
    return std::optional<llvm::APInt>(v.front());
  };
  // Only this class depends on `mode`; the other rules return the element as it is, since it is
  // already integral.
  rules.floating = [mode](llvm::ArrayRef<llvm::APFloat> v) {
    return roundFloatToIntegral(v.front(), mode);
  };
  rules.boolean = [](llvm::ArrayRef<bool> v) { return v.front(); };
  rules.indexLike = unchanged;
  return foldElementwise({operand}, rules);
}

mlir::TypedAttr Q::BROX::POP::foldSIMDSubConstants(mlir::TypedAttr lhs,
                                                   mlir::TypedAttr rhs) {
  ElementRules rules;
  rules.integer = [](llvm::ArrayRef<llvm::APInt> v) {
    return std::optional<llvm::APInt>(v[0] - v[1]);
  };
  rules.floating = [](llvm::ArrayRef<llvm::APFloat> v) {
    // `subtract` works in place, hence the copy. Its status is dropped, so inexact or overflowing
    // differences still fold, and infinity minus infinity folds to NaN.
    llvm::APFloat value = v[0];
    (void)value.subtract(v[1], llvm::APFloat::rmNearestTiesToEven);
    return std::optional<llvm::APFloat>(value);
  };
  // Exclusive or, which is subtraction wrapped to one bit: false - true gives true, and true -
  // true gives false.
  rules.boolean = [](llvm::ArrayRef<bool> v) { return v[0] != v[1]; };
  rules.indexLike = [](llvm::ArrayRef<llvm::APInt> v) { return v[0] - v[1]; };
  return foldElementwise({lhs, rhs}, rules);
}
