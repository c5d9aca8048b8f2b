//===- ParamExprSimplify.h - Pieces shared by the simplifiers ---*- C++ -*-===//
//
// Private to the simplifiers of parameter expressions (BROXSimplify*.cpp):
// dtype categories, the tests for identity and absorbing constants, the
// element-wise fold of two SIMD constants with the index rule, the
// operand-list steps (flattening, deduplication, canonical order) and the
// split of a product into its term and constant coefficient.
//
// The index rule: index-like lanes are folded at 64 bits and at 32 bits
// and fold only when both agree in the low 32 bits, so that a folded value
// is the same whatever the target's index width.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_BROXDIALECT_PARAMEXPRSIMPLIFY_H
#define BROX_LIB_BROXDIALECT_PARAMEXPRSIMPLIFY_H

#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/DTypeValue.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/APSInt.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <optional>

namespace Q::BROX {

//===----------------------------------------------------------------------===//
// Element dtype categories
//===----------------------------------------------------------------------===//

/// How the lanes of a dtype are folded and tested. `Other` covers the
/// invalid and reserved codes and the complex dtypes: no rule touches them.
enum class DTypeCategory { Bool, IndexLike, Integer, Float, Other };

DTypeCategory getDTypeCategory(BROXDType dtype);

/// The resolved element dtype of a SIMD-typed value, if any.
std::optional<BROXDType> getResolvedSIMDDType(mlir::TypedAttr value);

//===----------------------------------------------------------------------===//
// Special constants
//===----------------------------------------------------------------------===//

using BoolTestFn = llvm::function_ref<bool(bool)>;
using FloatTestFn = llvm::function_ref<bool(const llvm::APFloat &)>;
/// Integer and index-like lanes, read with `DTypeValue::getIntVal` (index
/// lanes as 64-bit integers).
using IntTestFn = llvm::function_ref<bool(const llvm::APSInt &)>;

/// Whether every element of `constant` passes the test of its dtype's
/// category. A null test never holds, so a constant with elements of that
/// category is never special; a constant without elements always is.
/// Constants of an unresolved dtype or of the `Other` category (complex
/// dtypes) are never special.
bool isSpecialConstant(SIMDAttr constant, BoolTestFn boolTest,
                       FloatTestFn floatTest, IntTestFn intTest);
inline bool isSpecialConstant(SIMDAttr constant, BoolTestFn boolTest,
                              IntTestFn intTest) {
  return isSpecialConstant(constant, boolTest, nullptr, intTest);
}

//===----------------------------------------------------------------------===//
// Folding two constants element by element
//===----------------------------------------------------------------------===//

/// Lane functions. Each may return nothing to refuse the lane (a division
/// by zero, a result that is not representable), which refuses the pair.
using BoolLaneFn = llvm::function_ref<std::optional<bool>(bool, bool)>;
/// Integer and index-like lanes: both inputs have one width and signedness
/// (64 or 32 bits under the index rule); the result has the input width,
/// or, for a bool result dtype, is read as true when not zero.
using IntLaneFn = llvm::function_ref<std::optional<llvm::APInt>(
    const llvm::APSInt &, const llvm::APSInt &)>;
using FloatLaneFn = llvm::function_ref<std::optional<llvm::APFloat>(
    const llvm::APFloat &, const llvm::APFloat &)>;
/// Float lanes with a bool result (comparisons).
using FloatPredicateLaneFn = llvm::function_ref<std::optional<bool>(
    const llvm::APFloat &, const llvm::APFloat &)>;

/// The lane functions of one operator; a null function means the operator
/// has no fold for that category.
struct LaneFolds {
  BoolLaneFn boolFn = nullptr;
  IntLaneFn intFn = nullptr;
  FloatLaneFn floatFn = nullptr;
  FloatPredicateLaneFn floatPredicateFn = nullptr;
};

/// One index-like lane under the index rule: `fn` on the 64-bit values and
/// on their low 32 bits (signed for index, unsigned for uindex and address).
/// With an index-like result the lane folds to the 64-bit result when its
/// low 32 bits equal the 32-bit result; with any other result (a bool) the
/// two results must be equal. Nothing when they disagree or `fn` refuses.
std::optional<llvm::APInt> foldIndexLane(BROXDType dtype, int64_t lhs,
                                         int64_t rhs, IntLaneFn fn,
                                         bool indexResult = true);

/// The element-wise fold of two SIMD constants (lane k of `lhs` with lane k
/// of `rhs`), typed `SIMDType::get(context, count, resultDType)`; the
/// result dtype defaults to the input dtype. Null when the constants'
/// types differ or are unresolved, when the category has no lane function
/// (complex dtypes never have one), or when any lane refuses.
SIMDAttr foldConstantPair(SIMDAttr lhs, SIMDAttr rhs, const LaneFolds &folds,
                          std::optional<BROXDType> resultDType = std::nullopt);

//===----------------------------------------------------------------------===//
// Operand-list steps
//===----------------------------------------------------------------------===//

/// Builds an expression of `opcode` over `operands` with the inferred result
/// type, through the construction step (so it is simplified in turn).
mlir::TypedAttr buildParamExpr(POC opcode,
                               llvm::ArrayRef<mlir::TypedAttr> operands);

/// Replaces every operand that is (sugar stripped) an expression of `opcode`
/// by its operands, one level deep; the relative order of the other
/// operands is not kept (canonical order is restored by sorting).
void flattenOperands(POC opcode, ParamOperandList &operands);

/// Removes every operand that is the same uniqued attribute as an earlier
/// one, keeping first occurrences in order.
void deduplicateOperands(ParamOperandList &operands);

/// Stable sort into canonical order (`ParameterAttr::compare`): non-constants
/// first, constants last.
void sortOperands(ParamOperandList &operands);

/// How an operation uses its second operand as a divisor.
enum class DivisorUse {
  /// A quotient, truncated, floored or rounded up.
  quotient,
  /// A truncated remainder.
  remainder,
  /// A floored modulo.
  modulo,
};

/// How `opcode` divides by its second operand; none when it divides
/// nothing.
std::optional<DivisorUse> getDivisorUse(POC opcode);

/// Whether `value` may have no value: it holds a division or remainder by
/// an operand not known to be non-zero, or a right shift by an amount not
/// known to be within the lane. An absorbing constant replaces the other
/// operands only when none of them may be without value, so that
/// simplification never gives a value to an expression that has none.
bool mayHaveNoValue(mlir::TypedAttr value);

//===----------------------------------------------------------------------===//
// The associative step
//===----------------------------------------------------------------------===//

/// The rules of one associative operator: the fold of two constants and the
/// identity and absorbing tests of each category (null: none).
struct AssocRules {
  LaneFolds folds;
  BoolTestFn boolIdentity = nullptr;
  FloatTestFn floatIdentity = nullptr;
  IntTestFn intIdentity = nullptr;
  BoolTestFn boolAbsorbing = nullptr;
  IntTestFn intAbsorbing = nullptr;
};

/// Tests and lane folds shared by the rules of several operators. The rules
/// hold references to them, so they are named functions, not temporaries.
inline bool isTrue(bool value) { return value; }
inline bool isFalse(bool value) { return !value; }
inline bool isZero(const llvm::APSInt &value) { return value.isZero(); }
inline std::optional<bool> boolAnd(bool a, bool b) { return a && b; }
inline std::optional<bool> boolXor(bool a, bool b) { return a != b; }

/// Flattens nested expressions of `opcode`, removes duplicates when
/// `deduplicate`, sorts, folds the trailing constants and applies the
/// identity and absorbing constants. Float operands keep their written
/// order and nesting (their arithmetic is not associative): only a leading
/// run of constants folds, left to right, and exact identities are dropped.
/// Complex operands are left alone.
mlir::TypedAttr simplifyAssocOp(POC opcode, ParamOperandList &operands,
                                bool deduplicate, const AssocRules &rules);

//===----------------------------------------------------------------------===//
// Term and coefficient of a product
//===----------------------------------------------------------------------===//

/// An addend split into a term and its constant coefficient.
struct DecomposedAddend {
  /// The product's opcode, or "mul" for a value that is no product.
  POC opcode;
  /// The value multiplied by the coefficient.
  mlir::TypedAttr term;
  /// The constant factor; null stands for the coefficient one.
  SIMDAttr coefficient;
  /// The addend as given.
  mlir::TypedAttr operand;
};

/// Splits `operand`: a "mul" or "mul_no_wrap" product (sugar stripped) whose
/// last operand strips to a SIMD constant has that constant as coefficient
/// and the product of its other operands as term; anything else is its own
/// term without coefficient.
DecomposedAddend decomposeAddend(mlir::TypedAttr operand);

//===----------------------------------------------------------------------===//
// Shifts, divisions, remainders and comparisons
//===----------------------------------------------------------------------===//

/// The operand with its sugar stripped, when that is a SIMD constant.
SIMDAttr getConstantOperand(mlir::TypedAttr value);

/// The lane width of a dtype: 64 bits for the index-like dtypes.
unsigned getLaneWidth(BROXDType dtype);

/// The constant of a resolved SIMD type with every lane `lane`, which has
/// the lane width (bool lanes 0 or 1).
SIMDAttr getSplatConstant(SIMDType type, const llvm::APInt &lane);
SIMDAttr getSplatConstant(SIMDType type, uint64_t lane);

/// Whether `value` is an integer-like constant none of whose lanes is zero
/// (index-like lanes at either index width).
bool isKnownNonZero(mlir::TypedAttr value);

/// The fold of a binary expression whose two operands strip to SIMD
/// constants, lane by lane under the index rule; null otherwise.
mlir::TypedAttr foldBinaryOp(ParamOperandList &operands,
                             const LaneFolds &folds);

/// Rewrites a dividend and its divisor (operands 0 and 1) so that exact
/// factors common to both cancel and their constants lose their common
/// divisor, without changing where the quotient is defined.
void simplifyDivOperands(ParamOperandList &operands);

} // namespace Q::BROX

#endif // BROX_LIB_BROXDIALECT_PARAMEXPRSIMPLIFY_H
