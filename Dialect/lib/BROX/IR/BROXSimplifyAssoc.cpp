//===- BROXSimplifyAssoc.cpp - Associative operator simplification -------===//
//
// The step shared by "add", "mul", "mul_no_wrap", "and", "or" and "xor":
// flatten, order, fold constants, apply identity and absorbing constants;
// and the pieces every simplifier shares (ParamExprSimplify.h).
//
//===----------------------------------------------------------------------===//

#include "ParamExprSimplify.h"

#include "Dialect/BROX/IR/BROXAttrInterfaces.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using llvm::APFloat;
using llvm::APInt;
using llvm::APSInt;

namespace Q::BROX {

//===----------------------------------------------------------------------===//
// Dtype categories and special constants
//===----------------------------------------------------------------------===//

DTypeCategory getDTypeCategory(BROXDType dtype) {
  // The first matching test wins. Complex is ruled out before the others run, so a complex dtype
  // ends as Other, which constant folding and the special-constant tests refuse.
  if (dtype.isComplex())
    return DTypeCategory::Other;
  if (dtype.isBool())
    return DTypeCategory::Bool;
  if (dtype.isIndexLike())
    return DTypeCategory::IndexLike;
  if (dtype.isInt())
    return DTypeCategory::Integer;
  if (dtype.isFloat())
    return DTypeCategory::Float;
  return DTypeCategory::Other;
}

std::optional<BROXDType> getResolvedSIMDDType(TypedAttr value) {
  if (!value)
    return std::nullopt;
  auto type = dyn_cast<SIMDType>(value.getType());
  if (!type)
    return std::nullopt;
  return type.getResolvedDType();
}

// Every lane has to pass the test for the constant's category. A null test rejects each lane it
// would judge, which is how a rule set says that an operator has no such constant. A constant
// without lanes passes even with null tests, since there is nothing to reject.
bool isSpecialConstant(SIMDAttr constant, BoolTestFn boolTest,
                       FloatTestFn floatTest, IntTestFn intTest) {
  std::optional<BROXDType> dtype = constant.getType().getResolvedDType();
  if (!dtype)
    return false;
  ArrayRef<DTypeValue> values = constant.getValues();
  switch (getDTypeCategory(*dtype)) {
  case DTypeCategory::Bool:
    return llvm::all_of(values, [&](const DTypeValue &value) {
      return boolTest && boolTest(value.getBoolVal());
    });
  case DTypeCategory::Float:
    return llvm::all_of(values, [&](const DTypeValue &value) {
      return floatTest && floatTest(value.getFloatVal());
    });
  case DTypeCategory::IndexLike:
  case DTypeCategory::Integer:
    return llvm::all_of(values, [&](const DTypeValue &value) {
      return intTest && intTest(value.getIntVal());
    });
  case DTypeCategory::Other:
    return false;
  }
  llvm_unreachable("every dtype category is handled");
}

// Reads the raw lane bits, so it is limited to int-like dtypes. An unresolved dtype gives false,
// while a resolved int-like constant without lanes gives true.
bool isAllIntLikeZero(SIMDAttr constant) {
  std::optional<BROXDType> dtype = constant.getType().getResolvedDType();
  if (!dtype || !dtype->isIntLike())
    return false;
  return llvm::all_of(constant.getValues(), [](const DTypeValue &value) {
    return value.getData().isZero();
  });
}

//===----------------------------------------------------------------------===//
// Folding two constants
//===----------------------------------------------------------------------===//

std::optional<APInt> foldIndexLane(BROXDType dtype, int64_t lhs, int64_t rhs,
                                   IntLaneFn fn, bool indexResult) {
  // Plain index is the signed member of the index-like dtypes; the others are read as unsigned.
  // The flag decides how `fn` divides, compares and shifts, so -1 in an unsigned lane is seen as
  // the largest 64-bit value.
  bool isUnsigned = !dtype.isIndex();
  APSInt lhs64(APInt(64, static_cast<uint64_t>(lhs), /*isSigned=*/true),
               isUnsigned);
  APSInt rhs64(APInt(64, static_cast<uint64_t>(rhs), /*isSigned=*/true),
               isUnsigned);
  std::optional<APInt> wide = fn(lhs64, rhs64);
  if (!wide)
    return std::nullopt;
  // The same lane is computed again as a 32-bit target would see it. For 2^32 divided by 2 the
  // wide result is 2^31, but the narrow one is 0 / 2 = 0, so the lane does not fold. A divisor of
  // 2^32 truncates to zero, and then the narrow call itself may refuse.
  std::optional<APInt> narrow = fn(APSInt(lhs64.trunc(32), isUnsigned),
                                   APSInt(rhs64.trunc(32), isUnsigned));
  if (!narrow)
    return std::nullopt;
  if (indexResult) {
    // The widths are tested first because APInt asserts when values of different widths are
    // compared. After that the low 32 bits of the wide result must equal the narrow one, and the
    // 64-bit value is what gets stored.
    if (wide->getBitWidth() != 64 || narrow->getBitWidth() != 32 ||
        wide->trunc(32) != *narrow)
      return std::nullopt;
    return wide;
  }
  // For a truth result only zero against non-zero matters. With 2^32 < 1 the wide answer is false
  // and the narrow one, 0 < 1, is true, so the comparison stays unfolded.
  if (wide->isZero() != narrow->isZero())
    return std::nullopt;
  return wide;
}

// A null result means "not folded" and is no error: callers then keep both constants as operands.
// All lanes fold or none do, so a single refusing lane, such as a division by zero, leaves the
// pair untouched.
SIMDAttr foldConstantPair(SIMDAttr lhs, SIMDAttr rhs, const LaneFolds &folds,
                          std::optional<BROXDType> resultDType) {
  // Operands reach the simplifiers unverified: constants of different types
  // are left for the verifier to report.
  SIMDType type = lhs.getType();
  if (type != rhs.getType())
    return {};
  std::optional<BROXDType> dtype = type.getResolvedDType();
  std::optional<int64_t> count = type.getResolvedSize();
  // Both lane lists must have exactly the resolved size, so that every lane has a partner at the
  // same position.
  if (!dtype || !count || int64_t(lhs.getValues().size()) != *count ||
      rhs.getValues().size() != lhs.getValues().size())
    return {};
  BROXDType result = resultDType.value_or(*dtype);
  // No lane refuses when there are none, whatever the rules.
  if (*count == 0)
    return SIMDAttr::get(ArrayRef<DTypeValue>(),
                         SIMDType::get(type.getContext(), 0, result));
  Attribute operands[] = {lhs, rhs};

  // The element-wise driver treats a missing rule as a broken invariant, so
  // the pairs without a fold decline here.
  switch (getDTypeCategory(*dtype)) {
  case DTypeCategory::Bool:
    if (!folds.boolFn || !result.isBool())
      return {};
    break;
  case DTypeCategory::Integer:
    // Integer operands may yield integers or, for comparisons, bools. Whether the width of an
    // integer result fits is checked later, lane by lane, in `intLane`.
    if (!folds.intFn || (!result.isBool() &&
                         getDTypeCategory(result) != DTypeCategory::Integer))
      return {};
    break;
  case DTypeCategory::IndexLike:
    if (!folds.intFn)
      return {};
    // An index-like result takes its own path, because the full value has to agree at both widths
    // and not just its truth. A bool result leaves the switch and uses the shared call at the end.
    if (result.isIndexLike())
      return Detail::foldSIMDOp<IndexFold::IndexResult>(
          operands, *dtype, result, /*indexBitWidth=*/std::nullopt,
          folds.intFn);
    if (!result.isBool())
      return {};
    break;
  case DTypeCategory::Float:
    // The condition splits on the result: a bool needs the predicate rule, and anything else needs
    // the value rule together with a result dtype that has float semantics.
    if (result.isBool() ? !folds.floatPredicateFn
                        : !folds.floatFn || !result.getFloatSemantics())
      return {};
    break;
  case DTypeCategory::Other:
    return {};
  }

  // Integer lanes keep their width or read as a bool; index-like lanes with
  // a bool result must give the same truth at both index widths.
  auto intLane = [&](const APSInt &left,
                     const APSInt &right) -> std::optional<DTypeValue> {
    std::optional<APInt> value = folds.intFn(left, right);
    if (!value)
      return std::nullopt;
    if (result.isBool())
      return DTypeValue(!value->isZero(), result);
    // A rule that returns another width, for instance a one-bit truth where the result is a 32-bit
    // integer, declines here before a malformed lane value is built.
    if (int64_t(value->getBitWidth()) != result.getWidthInBits())
      return std::nullopt;
    return DTypeValue(std::move(*value), result);
  };
  auto floatLane = [&](const APFloat &left,
                       const APFloat &right) -> std::optional<DTypeValue> {
    if (result.isBool()) {
      std::optional<bool> truth = folds.floatPredicateFn(left, right);
      if (!truth)
        return std::nullopt;
      return DTypeValue(*truth, result);
    }
    std::optional<APFloat> value = folds.floatFn(left, right);
    // APFloat semantics are unique objects, so comparing their addresses is enough to tell whether
    // the value has the result's format.
    if (!value || &value->getSemantics() != result.getFloatSemantics())
      return std::nullopt;
    return DTypeValue(*value, result);
  };
  return Detail::foldSIMDOp<IndexFold::SameAtBothWidths>(
      operands, *dtype, result, /*indexBitWidth=*/std::nullopt, intLane,
      floatLane, folds.boolFn);
}

//===----------------------------------------------------------------------===//
// Operand-list steps
//===----------------------------------------------------------------------===//

TypedAttr buildParamExpr(POC opcode, ArrayRef<TypedAttr> operands) {
  // The context is taken from the first operand, so an empty list has nothing to build from.
  assert(!operands.empty() && "an expression needs an operand");
  Q::ErrorOr<Type> type = inferParamOperatorResultType(opcode, operands);
  // A failed inference ends the process and is not reported as null, so callers must pass operands
  // whose types already suit the opcode.
  if (!type)
    llvm::report_fatal_error("failed to infer result type");
  return getParamOperator(operands.front().getContext(), opcode, operands,
                          *type);
}

void flattenOperands(POC opcode, ParamOperandList &operands) {
  // Nested operands are appended beyond `bound` and not examined again, so
  // one level is flattened, each operand visited once.
  size_t bound = operands.size();
  for (size_t i = 0; i < bound;) {
    ParamOperatorAttr nested = dyn_castPE(opcode, operands[i]);
    if (!nested) {
      ++i;
      continue;
    }
    operands[i] = operands.back();
    operands.pop_back();
    llvm::append_range(operands, nested.getOperands());
    --bound;
  }
}

// Keeps the first occurrence of each operand and the order of the rest. Attributes are uniqued, so
// equality is identity: a value with sugar and the same value without it remain two operands.
void deduplicateOperands(ParamOperandList &operands) {
  llvm::SmallDenseSet<Attribute, 8> seen;
  llvm::erase_if(operands, [&](TypedAttr operand) {
    return !seen.insert(operand).second;
  });
}

void sortOperands(ParamOperandList &operands) {
  // A bottom-up merge sort: stable, so operands that compare equal (a value
  // with and without sugar) keep their order, and one comparison per step,
  // which matters because comparing two values walks them. Runs that are
  // already in order cost one comparison to merge, so a sorted list (a sum
  // rebuilt from sorted terms) costs a linear pass.
  size_t size = operands.size();
  if (size < 2)
    return;
  auto less = [](TypedAttr lhs, TypedAttr rhs) {
    return ParameterAttr::compare(lhs, rhs);
  };
  llvm::SmallVector<TypedAttr, 8> buffer(size);
  llvm::MutableArrayRef<TypedAttr> from(operands.data(), size), to(buffer);
  // After each pass, runs of 2 * width elements are sorted. Three operands take passes of width 1
  // and 2; in the second, the last element merges as a short run because `middle` and `end` are
  // clamped to the size.
  for (size_t width = 1; width < size; width *= 2) {
    for (size_t begin = 0; begin < size; begin += 2 * width) {
      size_t middle = std::min(begin + width, size);
      size_t end = std::min(begin + 2 * width, size);
      // Either there is no right run, or its first element is not less than the last of the left
      // run. The two are then in order as they stand and are copied unchanged.
      if (middle == end || !less(from[middle], from[middle - 1])) {
        std::copy(from.begin() + begin, from.begin() + end, to.begin() + begin);
        continue;
      }
      size_t left = begin, right = middle, out = begin;
      // The right element is taken only when strictly less, so on a tie the left one goes first;
      // this keeps the sort stable.
      while (left < middle && right < end)
        to[out++] =
            less(from[right], from[left]) ? from[right++] : from[left++];
      // One of the two runs is used up by now, so at most one of these copies moves anything. The
      // second starts after whatever the first wrote.
      std::copy(from.begin() + left, from.begin() + middle, to.begin() + out);
      std::copy(from.begin() + right, from.begin() + end,
                to.begin() + out + (middle - left));
    }
    // Only the two views change places, not the elements, so `from` names the newest result at the
    // top of each pass.
    std::swap(from, to);
  }
  // An odd number of passes leaves the result in the buffer: two operands take one pass and are
  // copied back, three take two passes and are already in place.
  if (from.data() != operands.data())
    std::copy(from.begin(), from.end(), operands.begin());
}

namespace {

/// A constant shift amount below the lane width in every lane (below 32
/// for index-like lanes).
bool isShiftAmountInLane(TypedAttr amount) {
  auto constant = dyn_cast<SIMDAttr>(SugarAttr::strip(amount));
  if (!constant)
    return false;
  std::optional<BROXDType> dtype = constant.getType().getResolvedDType();
  if (!dtype || !(dtype->isInt() || dtype->isIndexLike()))
    return false;
  // The index width is unknown here, so the smaller of the two possible widths is the limit.
  uint64_t width = dtype->isIndexLike() ? 32 : dtype->getWidthInBits();
  // The comparison is unsigned, so a negative amount fails as well: -1 in an 8-bit lane reads as
  // 255, which is not below 8.
  return llvm::all_of(constant.getValues(), [&](const DTypeValue &lane) {
    return lane.getData().ult(width);
  });
}

} // namespace

// `mayHaveNoValue` also uses the presence of a result as its test for opcodes that divide. A
// division opcode left out of this switch would be taken there as always defined.
std::optional<DivisorUse> getDivisorUse(POC opcode) {
  switch (opcode) {
  case POC::div:
  case POC::div_s:
  case POC::div_u:
  case POC::ceil_div_s:
  case POC::ceil_div_u:
  case POC::floor_div_s:
    return DivisorUse::quotient;
  case POC::rem_s:
  case POC::rem_u:
    return DivisorUse::remainder;
  case POC::mod:
    return DivisorUse::modulo;
  default:
    return std::nullopt;
  }
}

// Conservative: true means that undefinedness could not be excluded, not that it was found. The
// walk covers nested expressions, so a division deep inside an operand counts too. Rewrites that
// discard an operand ask this first.
bool mayHaveNoValue(TypedAttr value) {
  return value
      .walk([](ParamOperatorAttr expr) {
        ArrayRef<TypedAttr> operands = expr.getOperands();
        // Only a constant divisor whose lanes are all non-zero lets the walk go on; a symbolic
        // divisor might be zero and stops it.
        if (getDivisorUse(expr.getOpcode()))
          return operands.size() == 2 && isKnownNonZero(operands[1])
                     ? WalkResult::advance()
                     : WalkResult::interrupt();
        switch (expr.getOpcode()) {
        case POC::shr:
          return operands.size() == 2 && isShiftAmountInLane(operands[1])
                     ? WalkResult::advance()
                     : WalkResult::interrupt();
        default:
          return WalkResult::advance();
        }
      })
      .wasInterrupted();
}

DecomposedAddend decomposeAddend(TypedAttr operand) {
  // The answer for an operand that does not split: the whole operand is the term and the
  // coefficient is null, which callers must read as "no constant factor".
  DecomposedAddend result{POC::mul, operand, SIMDAttr(), operand};
  auto expr = dyn_cast<ParamOperatorAttr>(SugarAttr::strip(operand));
  if (!expr)
    return result;
  // The opcode is recorded before the product test, so an operand that is another kind of
  // expression reports its own opcode along with a null coefficient.
  result.opcode = expr.getOpcode();
  if (result.opcode != POC::mul && result.opcode != POC::mul_no_wrap)
    return result;
  ArrayRef<TypedAttr> factors = expr.getOperands();
  if (factors.size() < 2)
    return result;
  // Only the last factor is examined, in line with the sorted order in which `simplifyAssocOp`
  // expects constants at the end. A product of x, y and 3 gives coefficient 3 and the product of x
  // and y as term; x times 3 gives just x.
  auto coefficient = dyn_cast<SIMDAttr>(SugarAttr::strip(factors.back()));
  if (!coefficient)
    return result;
  result.coefficient = coefficient;
  result.term = factors.size() == 2
                    ? factors.front()
                    : buildParamExpr(result.opcode, factors.drop_back());
  return result;
}

//===----------------------------------------------------------------------===//
// The associative step
//===----------------------------------------------------------------------===//

namespace {

bool isIdentity(SIMDAttr constant, const AssocRules &rules) {
  return isSpecialConstant(constant, rules.boolIdentity, rules.floatIdentity,
                           rules.intIdentity);
}

/// Float operands: the arithmetic rounds at every step, so operands keep
/// their written order and nesting. A leading run of constants folds left
/// to right, as evaluation would; exact identities go wherever they stand.
TypedAttr simplifyInWrittenOrder(ParamOperandList &operands,
                                 const AssocRules &rules) {
  // In a sum 0.5 + 0.25 + x + 1.0 the leading run becomes 0.75, while 1.0 stays behind x, because
  // moving it forward would change where rounding happens.
  auto leading = dyn_cast<SIMDAttr>(operands.front());
  if (leading) {
    size_t next = 1;
    for (; next < operands.size(); ++next) {
      auto constant = dyn_cast<SIMDAttr>(operands[next]);
      if (!constant)
        break;
      SIMDAttr folded = foldConstantPair(leading, constant, rules.folds);
      // A pair that does not fold ends the run, but the constants already combined are still
      // replaced by their result below.
      if (!folded)
        break;
      leading = folded;
    }
    if (next > 1) {
      operands.erase(operands.begin() + 1, operands.begin() + next);
      operands.front() = leading;
    }
  }
  if (operands.size() == 1)
    return operands.front();
  // Remembered before the erasure: if every operand is an identity the list becomes empty, and
  // this first one is the answer.
  TypedAttr kept = operands.front();
  llvm::erase_if(operands, [&](TypedAttr operand) {
    auto constant = dyn_cast<SIMDAttr>(operand);
    return constant && isIdentity(constant, rules);
  });
  if (operands.empty())
    return kept;
  if (operands.size() == 1)
    return operands.front();
  return {};
}

} // namespace

// Needs at least one operand. A non-null result replaces the whole expression. Null means that no
// single value was found, and `operands`, edited in place, then holds the list to build the
// expression from.
TypedAttr simplifyAssocOp(POC opcode, ParamOperandList &operands,
                          bool deduplicate, const AssocRules &rules) {
  if (operands.size() == 1)
    return operands.front();
  std::optional<BROXDType> dtype = getResolvedSIMDDType(operands.front());
  DTypeCategory category =
      dtype ? getDTypeCategory(*dtype) : DTypeCategory::Other;
  if (category == DTypeCategory::Other)
    return {};
  // Floats leave before flattening and sorting, both of which would regroup or reorder the
  // rounding steps.
  if (category == DTypeCategory::Float)
    return simplifyInWrittenOrder(operands, rules);

  // Flattening moves operands around and can bring in new duplicates and constants, so it has to
  // come before deduplication and sorting.
  flattenOperands(opcode, operands);
  if (deduplicate)
    deduplicateOperands(operands);
  // Sorting gathers the constants at the end of the list, where the code below looks for them.
  sortOperands(operands);

  auto last = dyn_cast<SIMDAttr>(operands.back());
  // Without a constant nothing more can fold, but deduplication may have left one operand: x and x
  // is x.
  if (!last)
    return operands.size() == 1 ? operands.back() : TypedAttr();
  // Folds from the tail: with x, 12 and 10 under "and", the two constants give 8 and the list
  // becomes x, 8. A pair that does not fold stops the loop, and the remaining constants stay as
  // operands.
  while (operands.size() >= 2) {
    auto previous = dyn_cast<SIMDAttr>(operands[operands.size() - 2]);
    if (!previous)
      break;
    SIMDAttr folded = foldConstantPair(previous, last, rules.folds);
    if (!folded)
      break;
    operands.pop_back();
    operands.back() = folded;
    last = folded;
  }
  // x and 0 is 0 only if x has a value, so the constant may swallow the other operands only when
  // none of them can be undefined. No float test is needed, since floats returned earlier.
  if (isSpecialConstant(last, rules.boolAbsorbing, nullptr,
                        rules.intAbsorbing) &&
      llvm::none_of(ArrayRef(operands).drop_back(), mayHaveNoValue))
    return last;
  if (operands.size() == 1)
    return last;
  // At least two operands are left at this point, so removing the identity cannot empty the list.
  if (isIdentity(last, rules)) {
    operands.pop_back();
    if (operands.size() == 1)
      return operands.front();
  }
  return {};
}

//===----------------------------------------------------------------------===//
// "and", "or", "xor"
//===----------------------------------------------------------------------===//

namespace {

// Named functions, not temporaries: the rule set holds references to them.
bool isAllOnes(const APSInt &value) { return value.isAllOnes(); }

std::optional<bool> boolOr(bool a, bool b) { return a || b; }
// The APSInt operators require both sides to have the same signedness, which holds because
// `foldConstantPair` accepts only constants of one type.
std::optional<APInt> intAnd(const APSInt &a, const APSInt &b) { return a & b; }
std::optional<APInt> intOr(const APSInt &a, const APSInt &b) { return a | b; }
std::optional<APInt> intXor(const APSInt &a, const APSInt &b) { return a ^ b; }

} // namespace

TypedAttr simplifyAnd(ParamOperandList &operands) {
  // Deduplication is valid because x and x is x. All ones changes nothing and zero absorbs, so an
  // 8-bit x and 255 becomes x.
  return simplifyAssocOp(POC::and_, operands, /*deduplicate=*/true,
                         {.folds = {.boolFn = boolAnd, .intFn = intAnd},
                          .boolIdentity = isTrue,
                          .intIdentity = isAllOnes,
                          .boolAbsorbing = isFalse,
                          .intAbsorbing = isZero});
}

TypedAttr simplifyOr(ParamOperandList &operands) {
  // The mirror image of "and": zero or false is dropped, and all ones or true absorbs the rest.
  return simplifyAssocOp(POC::or_, operands, /*deduplicate=*/true,
                         {.folds = {.boolFn = boolOr, .intFn = intOr},
                          .boolIdentity = isFalse,
                          .intIdentity = isZero,
                          .boolAbsorbing = isTrue,
                          .intAbsorbing = isAllOnes});
}

TypedAttr simplifyXor(ParamOperandList &operands) {
  // Equal operands must both stay, because x xor x is zero and not x. No constant absorbs under
  // "xor", so those tests are left unset and no operand is discarded on that ground.
  return simplifyAssocOp(POC::xor_, operands, /*deduplicate=*/false,
                         {.folds = {.boolFn = boolXor, .intFn = intXor},
                          .boolIdentity = isFalse,
                          .intIdentity = isZero});
}

} // namespace Q::BROX
