//===- BROXSimplifyDivTest.cpp - Shifts, divisions, remainders, compares -===//

#include "SimplifyTestFixture.h"

#include "Dialect/BROX/IR/BROXParamExpr.h"

#include "gtest/gtest.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace mlir;
using namespace Q::BROX;

namespace {

using SimplifyFn = TypedAttr (*)(ParamOperandList &);

// SimplifyFn takes only the operand list, so the opcode is bound here. That lets the two
// relational forms go through the same helpers and tables as simplifyDiv and the others.
TypedAttr simplifyLT(ParamOperandList &operands) {
  return simplifyRelationalCompare(POC::lt, operands);
}
TypedAttr simplifyLE(ParamOperandList &operands) {
  return simplifyRelationalCompare(POC::le, operands);
}

/// What a simplifier made of two operands: its value, or null and the
/// operands it left.
struct Outcome {
  // Null means that the simplifier found no replacement value; only then do the helpers look at
  // the operands below.
  TypedAttr result;
  // The simplifier works on this very list by reference, so a reduced fraction or a swapped pair
  // shows up here after the call.
  llvm::SmallVector<TypedAttr, 2> operands;
};

Outcome run(SimplifyFn fn, TypedAttr lhs, TypedAttr rhs) {
  Outcome outcome;
  outcome.operands = {lhs, rhs};
  outcome.result = fn(outcome.operands);
  return outcome;
}

// A simplifier can leave its operands alone, return a value, or return null after rewriting the
// operands in place. Each of the three helpers below pins one of these outcomes, so a test must
// pick the one it means: a rewrite checked with expectKept fails although the result is null.
class BROXSimplifyDivTest : public Q::BROX::Testing::SimplifyFixture {
protected:
  /// Checks that nothing simpler was found and the operands stayed.
  void expectKept(SimplifyFn fn, TypedAttr lhs, TypedAttr rhs) {
    // Attributes are uniqued in their MLIR context, so the EXPECT_EQ checks compare identity: an
    // equal number of another type does not match. Operand 0 is compared with lhs and operand 1
    // with rhs, so a mere swap fails too.
    Outcome outcome = run(fn, lhs, rhs);
    EXPECT_FALSE(outcome.result) << Q::Testing::printed(outcome.result);
    EXPECT_EQ(outcome.operands[0], lhs) << Q::Testing::printed(lhs);
    EXPECT_EQ(outcome.operands[1], rhs) << Q::Testing::printed(rhs);
  }
  void expectResult(SimplifyFn fn, TypedAttr lhs, TypedAttr rhs,
                    TypedAttr expected) {
    // Once a value is returned it stands for the whole expression, so the operands left in the
    // list are not checked here.
    Outcome outcome = run(fn, lhs, rhs);
    EXPECT_EQ(outcome.result, expected)
        << Q::Testing::printed(lhs) << ", " << Q::Testing::printed(rhs)
        << " gave " << Q::Testing::printed(outcome.result) << " instead of "
        << Q::Testing::printed(expected);
  }
  /// Checks the operands a simplifier rewrote and left to be built.
  void expectOperands(SimplifyFn fn, TypedAttr lhs, TypedAttr rhs,
                      TypedAttr newLhs, TypedAttr newRhs) {
    // Both halves matter: a null result says the expression still has to be built, and the
    // operands say from what. Passing the original operands as the new ones is the same check as
    // expectKept.
    Outcome outcome = run(fn, lhs, rhs);
    EXPECT_FALSE(outcome.result) << Q::Testing::printed(outcome.result);
    EXPECT_EQ(outcome.operands[0], newLhs)
        << Q::Testing::printed(outcome.operands[0]) << " instead of "
        << Q::Testing::printed(newLhs);
    EXPECT_EQ(outcome.operands[1], newRhs)
        << Q::Testing::printed(outcome.operands[1]) << " instead of "
        << Q::Testing::printed(newRhs);
  }

  // Products built here are exact, which is what the cancelling rules ask for; the tests use
  // POC::mul where they need a product that may wrap.
  TypedAttr mulNW(std::initializer_list<TypedAttr> operands) {
    return expr(POC::mul_no_wrap, operands);
  }
};

//===----------------------------------------------------------------------===//
// Folds of two constants
//===----------------------------------------------------------------------===//

struct FoldCase {
  const char *what;
  const char *dtype;
  SimplifyFn fn;
  int64_t lhs, rhs;
  // No value means the simplifier must keep both operands. It differs from an expected 0, which is
  // a real fold, as in shifting 3 left by 8 on si8.
  std::optional<int64_t> expected;
};

TEST_F(BROXSimplifyDivTest, ConstantsFoldLaneByLane) {
  constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
  // The low 32 bits of 2^32 are all zero, so as an index this constant is 2^32 at 64 bits and 0 at
  // 32 bits. The index rows use it to make the two widths disagree, or to make a divisor zero at
  // just one of them.
  constexpr int64_t k2p32 = int64_t(1) << 32;
  // For -7 and 2, div truncates to -3, ceil gives -3 and floor gives -4. The "without overflow"
  // rows catch a ceiling computed as (a + b - 1) / b: on ui8, 255 + 1 wraps to 0 and would give 0,
  // not 128. An index fold needs one answer for both widths: 2^32 / 2 is 2^31 at 64 bits but 0 at
  // 32. Shifting uindex -8 right by 1 leaves low bits 0xFFFFFFFC at 64 bits and 0x7FFFFFFC at 32,
  // so it stays. An amount outside the lane stops a right shift, while a left shift folds to 0.
  const FoldCase cases[] = {
      {"div", "si32", simplifyDiv, 7, 2, 3},
      {"div", "si32", simplifyDiv, -7, 2, -3},
      {"div wraps", "si8", simplifyDiv, -128, -1, -128},
      {"div_u takes the dtype's sign", "si32", simplifyDiv, -8, 2, -4},
      {"div by zero", "si32", simplifyDiv, 7, 0, std::nullopt},
      {"div unsigned", "ui8", simplifyDiv, 250, 7, 35},
      {"ceil", "si32", simplifyCeilDiv, 7, 2, 4},
      {"ceil", "si32", simplifyCeilDiv, -7, 2, -3},
      {"ceil", "si32", simplifyCeilDiv, 7, -2, -3},
      {"ceil", "si32", simplifyCeilDiv, -7, -2, 4},
      {"ceil exact", "si32", simplifyCeilDiv, 6, 3, 2},
      {"ceil wraps like div", "si8", simplifyCeilDiv, -128, -1, -128},
      {"ceil without overflow", "ui8", simplifyCeilDiv, 255, 2, 128},
      {"ceil without overflow", "ui8", simplifyCeilDiv, 250, 7, 36},
      {"ceil without overflow", "si8", simplifyCeilDiv, 127, 2, 64},
      {"ceil by zero", "ui8", simplifyCeilDiv, 3, 0, std::nullopt},
      {"floor", "si32", simplifyFloorDiv, -7, 2, -4},
      {"floor", "si32", simplifyFloorDiv, 7, -2, -4},
      {"floor exact", "si32", simplifyFloorDiv, -8, 2, -4},
      {"floor", "si32", simplifyFloorDiv, 7, 2, 3},
      {"floor wraps like div", "si8", simplifyFloorDiv, -128, -1, -128},
      {"floor unsigned", "ui8", simplifyFloorDiv, 255, 2, 127},
      {"floor by zero", "si8", simplifyFloorDiv, 3, 0, std::nullopt},
      {"index agreeing widths", "index", simplifyDiv, 10, 3, 3},
      {"uindex agreeing widths", "uindex", simplifyDiv, 10, 3, 3},
      {"index disagreeing widths", "index", simplifyDiv, k2p32, 2,
       std::nullopt},
      {"index divisor zero at 32 bits", "index", simplifyDiv, 7, k2p32,
       std::nullopt},
      {"index negative", "index", simplifyFloorDiv, -7, 2, -4},
      {"uindex ceil", "uindex", simplifyCeilDiv, 7, 2, 4},
      {"address is unsigned", "address", simplifyDiv, -4, -2, 0},
      {"address remainder is unsigned", "address", simplifyMod, -4, -2, -4},
      {"rem", "si32", simplifyMod, 7, 3, 1},
      {"rem", "si32", simplifyMod, -7, 3, -1},
      {"rem", "si32", simplifyMod, 7, -3, 1},
      {"rem", "si32", simplifyMod, -7, -3, -1},
      {"rem of the most negative", "si32", simplifyMod, kMin32, -1, 0},
      {"rem_u takes the dtype's sign", "si32", simplifyMod, -7, 3, -1},
      {"rem unsigned", "ui8", simplifyMod, 250, 7, 5},
      {"rem by zero", "si32", simplifyMod, 7, 0, std::nullopt},
      {"rem index", "index", simplifyMod, 7, 3, 1},
      {"rem index divisor zero at 32 bits", "index", simplifyMod, k2p32 + 5,
       k2p32, std::nullopt},
      {"shr", "si32", simplifyShr, -8, 1, -4},
      {"shr unsigned", "ui32", simplifyShr, 4294967288, 1, 2147483644},
      {"shr by the width", "si32", simplifyShr, 8, 32, std::nullopt},
      {"shr by a negative amount", "si8", simplifyShr, 8, -1, std::nullopt},
      {"shr index", "index", simplifyShr, int64_t(1) << 33, 1, k2p32},
      {"shr index", "index", simplifyShr, -8, 1, -4},
      {"shr index by 32", "index", simplifyShr, k2p32, 32, std::nullopt},
      {"shr uindex disagreeing widths", "uindex", simplifyShr, -8, 1,
       std::nullopt},
      {"shl", "si32", simplifyShl, 3, 2, 12},
      {"shl out of the lane", "si8", simplifyShl, 3, 8, 0},
      {"shl by a negative amount", "si8", simplifyShl, 3, -1, 0},
  };
  for (const FoldCase &c : cases) {
    // Several rows share a label such as "ceil", so the type and both numbers are added to tell
    // which one failed. The trace lives for one pass of the loop.
    SCOPED_TRACE(std::string(c.what) + " " + c.dtype + " " +
                 std::to_string(c.lhs) + ", " + std::to_string(c.rhs));
    SIMDType simdType = type(c.dtype);
    // Operands and expected value share one type, so negative numbers in unsigned rows stand for
    // their bit patterns: address -4 and -2 are huge values with -4 the smaller, hence quotient 0
    // and remainder -4.
    TypedAttr lhs = constant(simdType, c.lhs), rhs = constant(simdType, c.rhs);
    if (c.expected)
      expectResult(c.fn, lhs, rhs, constant(simdType, *c.expected));
    else
      expectKept(c.fn, lhs, rhs);
  }
}

TEST_F(BROXSimplifyDivTest, FloatAndBoolLanes) {
  SIMDType f32 = type("f32");
  // A float divisor of zero does not block the fold as an integer one does, because the quotient
  // has a value, infinity.
  expectResult(simplifyDiv, floatConstant(f32, 1.0), floatConstant(f32, 0.0),
               floatConstant(f32, INFINITY));
  expectResult(simplifyDiv, floatConstant(f32, 7.0), floatConstant(f32, 2.0),
               floatConstant(f32, 3.5));
  // The quotient 3.5 is rounded up to 4.0 here, and -3.5 is rounded down to -4.0 in the next
  // check.
  expectResult(simplifyCeilDiv, floatConstant(f32, 7.0),
               floatConstant(f32, 2.0), floatConstant(f32, 4.0));
  expectResult(simplifyFloorDiv, floatConstant(f32, -7.0),
               floatConstant(f32, 2.0), floatConstant(f32, -4.0));
  // No remainder of floats; the expression stays.
  expectKept(simplifyMod, floatConstant(f32, 7.0), floatConstant(f32, 2.0));
  TypedAttr x = param("x", f32);
  // Dividing by one returns the dividend for integers and bools, but a float parameter divided by
  // 1.0 stays as it is.
  expectKept(simplifyDiv, x, floatConstant(f32, 1.0));
  expectKept(simplifyMod, x, x);

  SIMDType boolean = type("bool");
  TypedAttr t = constant(boolean, 1), f = constant(boolean, 0);
  TypedAttr b = param("b", boolean);
  // In bool lanes true acts as one and false as zero: dividing by true gives the dividend back,
  // and dividing by false is a division by zero that must stay, even with a constant dividend.
  for (SimplifyFn fn : {simplifyDiv, simplifyCeilDiv, simplifyFloorDiv}) {
    expectResult(fn, b, t, b);
    expectResult(fn, f, t, f);
    expectKept(fn, t, f);
    expectKept(fn, b, f);
  }
  // A remainder by true is a remainder by one, so it is false whatever b holds.
  expectResult(simplifyMod, b, t, f);
  expectResult(simplifyMod, t, t, f);
  expectKept(simplifyMod, t, f);
  expectResult(simplifyShr, b, f, b);
  // Shifts of bools are no products.
  expectKept(simplifyShl, b, t);
}

TEST_F(BROXSimplifyDivTest, VectorsFoldOnlyWhenEveryLaneFolds) {
  SIMDType v4 = type("si32", 4);
  TypedAttr lhs = constant(v4, {8, 9, 10, 11});
  TypedAttr rhs = constant(v4, {2, 0, 2, 2});
  // Lane 1 divides 9 by 0, so no constant comes out. The lanes are still reduced by their own gcd:
  // 8/2 becomes 4/1, 9/0 becomes 1/0, 10/2 becomes 5/1, and 11/2 has gcd 1 and stays. The zero
  // divisor remains zero, so that lane is as undefined as before.
  expectOperands(simplifyDiv, lhs, rhs, constant(v4, {4, 1, 5, 11}),
                 constant(v4, {1, 0, 1, 2}));
  // No lane has a zero divisor, so the vector folds whole: 8 rem 3 is 2, 9 rem 4 is 1, 10 rem 3 is
  // 1 and 11 rem 4 is 3.
  expectResult(simplifyMod, lhs, constant(v4, {3, 4, 3, 4}),
               constant(v4, {2, 1, 1, 3}));
}

//===----------------------------------------------------------------------===//
// Division
//===----------------------------------------------------------------------===//

TEST_F(BROXSimplifyDivTest, DivisorsOfOneAndZero) {
  SIMDType si32 = type("si32");
  TypedAttr x = param("x", si32);
  for (SimplifyFn fn : {simplifyDiv, simplifyCeilDiv, simplifyFloorDiv}) {
    expectResult(fn, x, constant(si32, 1), x);
    expectKept(fn, x, constant(si32, 0));
    expectKept(fn, constant(si32, 7), constant(si32, 0));
    // 0 / x must not become 0, because x may itself be zero.
    expectKept(fn, constant(si32, 0), x);
  }
}

// x / x is undefined where x is zero: it folds only when x is known
// non-zero, and a factor is never cancelled out of a divisor completely.
TEST_F(BROXSimplifyDivTest, DivisionByZeroNeverDisappears) {
  SIMDType si32 = type("si32");
  TypedAttr x = param("x", si32), y = param("y", si32), z = param("z", si32);
  for (SimplifyFn fn : {simplifyDiv, simplifyCeilDiv, simplifyFloorDiv}) {
    expectKept(fn, x, x);
    // Cancelling x would leave x * y with no divisor, which has a value at x = 0 where the
    // original has none.
    expectKept(fn, mulNW({x, x, y}), x);
    // Without the shared x this would be y / z. With x = 0 and z = 1 that is a plain y, while the
    // original divides by zero.
    expectKept(fn, mulNW({x, y}), mulNW({x, z}));
    // A constant 6 is known to be non-zero, so here equal operands do fold to 1.
    expectResult(fn, constant(si32, 6), constant(si32, 6), constant(si32, 1));
  }
  // Cancelling down to one remaining copy keeps the divisor's zeros.
  expectOperands(simplifyDiv, mulNW({x, x, y}), mulNW({x, x}), mulNW({x, y}),
                 x);
}

TEST_F(BROXSimplifyDivTest, ConstantFactorsLoseTheirCommonDivisor) {
  SIMDType si64 = type("si64");
  TypedAttr x = param("x", si64);
  auto c = [&](int64_t value) { return constant(si64, value); };
  // gcd(6, 4) is 2, so x * 6 / 4 becomes x * 3 / 2. The next three checks fix the signs: two
  // negative constants both turn positive, while a single negative sign stays on the side where it
  // was.
  expectOperands(simplifyDiv, mulNW({x, c(6)}), c(4), mulNW({x, c(3)}), c(2));
  expectOperands(simplifyDiv, mulNW({x, c(-6)}), c(-4), mulNW({x, c(3)}), c(2));
  expectOperands(simplifyDiv, mulNW({x, c(6)}), c(-4), mulNW({x, c(3)}), c(-2));
  expectOperands(simplifyDiv, mulNW({x, c(-6)}), c(4), mulNW({x, c(-3)}), c(2));
  // 6 / 3 leaves a divisor of 1, so nothing is left to divide by and the product x * 2 comes back
  // as the value, not as rewritten operands.
  expectResult(simplifyDiv, mulNW({c(6), x}), c(3), mulNW({x, c(2)}));
  expectResult(simplifyFloorDiv, mulNW({x, c(4)}), c(4), x);
  // A wrapping product is no exact product: nothing cancels.
  expectKept(simplifyDiv, expr(POC::mul, {x, c(6)}), c(4));
  // A quotient by the gcd that leaves the lane is not taken.
  SIMDType si8 = type("si8");
  TypedAttr y = param("y", si8);
  // Both constants are negative, the case where the signs are flipped above. Here -128 / -1 would
  // be 128, beyond the si8 maximum of 127, so the constants stay. The shared y stays as well,
  // being the divisor's sole copy.
  TypedAttr minTimesY = mulNW({y, constant(si8, -128)});
  TypedAttr minusY = mulNW({y, constant(si8, -1)});
  expectOperands(simplifyDiv, minTimesY, minusY, minTimesY, minusY);
}

TEST_F(BROXSimplifyDivTest, IndexConstantsStayWithinThirtyTwoBits) {
  SIMDType index = type("index");
  TypedAttr x = param("x", index);
  expectResult(simplifyDiv, mulNW({x, constant(index, 65536)}),
               constant(index, 65536), x);
  // 2^32 is 0 where index has 32 bits, so this product is 0 there. Dividing by 65536 would leave x
  // * 65536, which is right at 64 bits but is not 0 at 32 bits for x = 1.
  TypedAttr wide = mulNW({x, constant(index, int64_t(1) << 32)});
  expectKept(simplifyDiv, wide, constant(index, 65536));
}

// si8, x = 20, y = 10: (4x + 6y) / 2 is 140 wrapped to -116, halved -58;
// the sum of the halves would be 70.
TEST_F(BROXSimplifyDivTest, DivisionIsNotDistributedOverAWrappingSum) {
  SIMDType si8 = type("si8");
  TypedAttr x = param("x", si8), y = param("y", si8);
  TypedAttr sum = expr(
      POC::add, {mulNW({x, constant(si8, 4)}), mulNW({y, constant(si8, 6)})});
  expectKept(simplifyDiv, sum, constant(si8, 2));
  // Building the division through expr covers the whole path, not just simplifyDiv: the node must
  // still be a div afterwards.
  TypedAttr quotient = expr(POC::div, {sum, constant(si8, 2)});
  ASSERT_TRUE(dyn_castPE(POC::div, quotient));

  SIMDType si64 = type("si64");
  TypedAttr a = param("a", si64), b = param("b", si64), c = param("c", si64);
  TypedAttr products = expr(POC::add, {mulNW({a, b}), mulNW({a, c})});
  // Taking a out of a * b + a * c fails twice over: the sum may wrap, and a may be zero.
  expectKept(simplifyDiv, products, a);
}

TEST_F(BROXSimplifyDivTest, OnlyIntegerOperandsAreRewritten) {
  SIMDType boolean = type("bool");
  TypedAttr b = param("b", boolean);
  // Cancelling factors and reducing constants are integer rules. Neither the bool product here nor
  // the float constants 6 and 4 below, which would reduce to 3 and 2 as integers, may be touched.
  expectKept(simplifyDiv, mulNW({b, b}), b);
  SIMDType f32 = type("f32");
  TypedAttr x = param("x", f32);
  expectKept(simplifyDiv, expr(POC::mul_no_wrap, {x, floatConstant(f32, 6)}),
             floatConstant(f32, 4));
}

//===----------------------------------------------------------------------===//
// Remainder
//===----------------------------------------------------------------------===//

TEST_F(BROXSimplifyDivTest, RemainderRules) {
  SIMDType si32 = type("si32");
  TypedAttr x = param("x", si32), y = param("y", si32);
  TypedAttr three = constant(si32, 3), zero = constant(si32, 0);
  // x rem x is undefined where x is zero.
  expectKept(simplifyMod, x, x);
  // (y * 3) rem 3 is zero only for an exact product: 3 * y wraps.
  expectResult(simplifyMod, mulNW({y, three}), three, zero);
  // For y = 1431655766 the product 3 * y is 2^32 + 2, which wraps to 2 in si32, and 2 rem 3 is 2,
  // not 0.
  expectKept(simplifyMod, expr(POC::mul, {y, three}), three);
  // With x possibly zero, (x * y) rem x is a remainder by zero.
  expectKept(simplifyMod, mulNW({y, x}), x);
  expectKept(simplifyMod, expr(POC::mul, {x, y}), x);
  // Reducing this to y rem x would need a sum that does not wrap and would still leave the zero
  // case of x.
  expectKept(simplifyMod, expr(POC::add, {x, y}), x);
  expectKept(simplifyMod, x, expr(POC::mul, {x, y}));
  expectResult(simplifyMod, x, constant(si32, 1), zero);
  expectKept(simplifyMod, x, zero);
  // An index divisor must be non-zero at either width.
  SIMDType index = type("index");
  TypedAttr i = param("i", index);
  TypedAttr wide = constant(index, int64_t(1) << 32);
  // At 64 bits the product is a multiple of the divisor, but at 32 bits the divisor 2^32 is 0. The
  // remainder then has no value, so it must not become 0.
  expectKept(simplifyMod, expr(POC::mul_no_wrap, {i, wide}), wide);
}

//===----------------------------------------------------------------------===//
// Shifts
//===----------------------------------------------------------------------===//

TEST_F(BROXSimplifyDivTest, LeftShiftsBecomeProducts) {
  SIMDType si32 = type("si32");
  TypedAttr x = param("x", si32), y = param("y", si32);
  // The expected value also goes through expr, so this check does not depend on what form x * 1
  // finally takes.
  expectResult(simplifyShl, x, constant(si32, 0),
               expr(POC::mul, {x, constant(si32, 1)}));
  expectResult(simplifyShl, x, constant(si32, 3),
               expr(POC::mul, {x, constant(si32, 8)}));
  // 1 << 31 is INT32_MIN in si32. The product has to be the wrapping one: only modulo 2^32 does
  // multiplying by it match the shift.
  expectResult(simplifyShl, x, constant(si32, 31),
               expr(POC::mul, {x, constant(si32, INT32_MIN)}));
  // An amount of 32 pushes out every bit of the lane, so the answer is 0 without a product.
  expectResult(simplifyShl, x, constant(si32, 32), constant(si32, 0));
  expectKept(simplifyShl, x, y);
  expectKept(simplifyShl, constant(si32, 1), y);

  SIMDType v2 = type("si32", 2);
  TypedAttr v = param("v", v2);
  // Each lane gets its own factor: amount 1 gives 2, and amount 40 is past the lane and gives 0.
  // When every lane is past it, as in the next check, the result is a zero constant.
  expectResult(simplifyShl, v, constant(v2, {1, 40}),
               expr(POC::mul, {v, constant(v2, {2, 0})}));
  expectResult(simplifyShl, v, constant(v2, {33, 40}), constant(v2, {0, 0}));

  SIMDType index = type("index");
  TypedAttr i = param("i", index);
  expectResult(simplifyShl, i, constant(index, 64), constant(index, 0));
  expectResult(simplifyShl, i, constant(index, 4),
               expr(POC::mul, {i, constant(index, 16)}));
  // Forty is past a 32-bit index, where the shift gives 0, yet the factor 2^40 is also 0 in its
  // low 32 bits. One product is therefore right at both widths.
  expectResult(simplifyShl, i, constant(index, 40),
               expr(POC::mul, {i, constant(index, int64_t(1) << 40)}));
  // Past 64 bits but a small shift at 32: the product would depend on the
  // target.
  expectKept(simplifyShl, i, constant(index, (int64_t(1) << 32) + 1));

  SIMDType f32 = type("f32");
  expectKept(simplifyShl, param("f", f32), floatConstant(f32, 1.0));
}

TEST_F(BROXSimplifyDivTest, RightShiftsStayShifts) {
  SIMDType si32 = type("si32");
  TypedAttr x = param("x", si32);
  expectResult(simplifyShr, x, constant(si32, 0), x);
  // A right shift is not a division by a power of two: -1 shifted right by 3 stays -1, while -1 /
  // 8 truncates to 0.
  expectKept(simplifyShr, x, constant(si32, 3));
  SIMDType v2 = type("si32", 2);
  TypedAttr v = param("v", v2);
  expectResult(simplifyShr, v, constant(v2, {0, 0}), v);
  // Every lane has to shift by zero before v can stand for the result.
  expectKept(simplifyShr, v, constant(v2, {0, 1}));
  expectKept(simplifyShr, x, param("y", si32));
}

//===----------------------------------------------------------------------===//
// Comparisons
//===----------------------------------------------------------------------===//

TEST_F(BROXSimplifyDivTest, EqualityIsOrderedAndFolded) {
  SIMDType si32 = type("si32");
  SIMDType boolean = boolOf(si32);
  TypedAttr x = param("x", si32), three = constant(si32, 3);
  // Both spellings must end as the same uniqued attribute, which requires a fixed operand order.
  // The run below shows where it comes from: simplifyEQ moves the constant to the right and
  // returns null.
  EXPECT_EQ(expr(POC::eq, {three, x}), expr(POC::eq, {x, three}));
  Outcome swapped = run(simplifyEQ, three, x);
  EXPECT_FALSE(swapped.result);
  EXPECT_EQ(swapped.operands[0], x);
  expectResult(simplifyEQ, x, x, constant(boolean, 1));
  expectResult(simplifyEQ, constant(si32, 2), constant(si32, 2),
               constant(boolean, 1));
  expectResult(simplifyEQ, constant(si32, 2), three, constant(boolean, 0));

  SIMDType f32 = type("f32");
  TypedAttr f = param("f", f32);
  // A NaN is not equal to itself, so f eq f cannot become true.
  expectKept(simplifyEQ, f, f);
  TypedAttr unknown = UnknownAttr::get(&context, si32);
  // Two unknown operands are the same attribute, but that does not prove their values equal.
  expectKept(simplifyEQ, unknown, unknown);
  // Index values equal themselves at either width.
  SIMDType index = type("index");
  TypedAttr i = param("i", index);
  expectResult(simplifyEQ, i, i, constant(boolean, 1));
  // 0 and 2^32 are equal at 32 bits and different at 64, so there is no single answer. Only the
  // null result is checked, as equality may reorder its operands.
  EXPECT_FALSE(
      run(simplifyEQ, constant(index, 0), constant(index, int64_t(1) << 32))
          .result);
}

struct CompareCase {
  const char *what;
  const char *dtype;
  POC opcode;
  bool constantOnTheLeft;
  int64_t value;
  /// The expected form: a constant, or "lt"/"le" against `otherValue`,
  /// possibly negated; `POC::eq` under negation is "not (x eq value)".
  enum Form { Kept, True, False, Compare, NotCompare } form;
  // Read just for the Compare and NotCompare forms; the other rows leave the defaults.
  POC otherOpcode = POC::lt;
  int64_t otherValue = 0;
};

TEST_F(BROXSimplifyDivTest, RelationalComparisonsAgainstConstants) {
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  using C = CompareCase;
  // On si32, x <= 5 is x < 6, but this needs a successor: for the largest value, x <= max is true
  // and x < max is "not (x eq max)". A constant on the left is moved over by negating: 5 <= x is
  // not (x < 5), and 5 < x is not (x <= 5). Bool follows the same rules with true as its largest
  // value.
  const CompareCase cases[] = {
      {"le becomes lt", "si32", POC::le, false, 5, C::Compare, POC::lt, 6},
      {"le the largest", "si32", POC::le, false, kMax32, C::True},
      {"lt the largest", "si32", POC::lt, false, kMax32, C::NotCompare, POC::eq,
       kMax32},
      {"lt stays", "si32", POC::lt, false, 5, C::Kept},
      {"le the largest unsigned", "ui8", POC::le, false, 255, C::True},
      {"le becomes lt unsigned", "ui8", POC::le, false, 254, C::Compare,
       POC::lt, 255},
      {"constant le", "si32", POC::le, true, 5, C::NotCompare, POC::lt, 5},
      {"constant lt", "si32", POC::lt, true, 5, C::NotCompare, POC::le, 5},
      {"bool le true", "bool", POC::le, false, 1, C::True},
      {"bool le false", "bool", POC::le, false, 0, C::Compare, POC::lt, 1},
      {"bool lt true", "bool", POC::lt, false, 1, C::NotCompare, POC::eq, 1},
      {"bool lt false", "bool", POC::lt, false, 0, C::Kept},
      {"bool false lt", "bool", POC::lt, true, 0, C::NotCompare, POC::le, 0},
      // Index widths are the target's: no largest value, no successor.
      {"index le the largest", "index", POC::le, false, kMax64, C::Kept},
      {"index le", "index", POC::le, false, 5, C::Kept},
      {"index constant lt", "index", POC::lt, true, 5, C::Kept},
      {"address le", "address", POC::le, false, -1, C::Kept},
      {"uindex le", "uindex", POC::le, false, -1, C::Kept},
  };
  for (const CompareCase &c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.dtype);
    SIMDType simdType = type(c.dtype);
    SIMDType boolean = boolOf(simdType);
    TypedAttr x = param("x", simdType), value = constant(simdType, c.value);
    SimplifyFn fn = c.opcode == POC::lt ? simplifyLT : simplifyLE;
    TypedAttr lhs = c.constantOnTheLeft ? value : x;
    TypedAttr rhs = c.constantOnTheLeft ? x : value;
    // Built for every row, used or not, so otherValue has to suit the row's dtype; the default 0
    // does.
    TypedAttr other = constant(simdType, c.otherValue);
    switch (c.form) {
    case C::Kept:
      expectKept(fn, lhs, rhs);
      break;
    case C::True:
      expectResult(fn, lhs, rhs, constant(boolean, 1));
      break;
    case C::False:
      expectResult(fn, lhs, rhs, constant(boolean, 0));
      break;
    case C::Compare:
      expectResult(fn, lhs, rhs, expr(c.otherOpcode, {x, other}));
      break;
    case C::NotCompare:
      // The inner comparison goes through expr, so it may be simplified further before it is
      // negated, just as the simplifier's own result may be.
      expectResult(fn, lhs, rhs, negation(expr(c.otherOpcode, {x, other})));
      break;
    }
  }
}

TEST_F(BROXSimplifyDivTest, RelationalComparisonsOfConstants) {
  SIMDType si32 = type("si32");
  SIMDType boolean = boolOf(si32);
  expectResult(simplifyLT, constant(si32, 3), constant(si32, 5),
               constant(boolean, 1));
  expectResult(simplifyLE, constant(si32, 5), constant(si32, 3),
               constant(boolean, 0));
  // address is unsigned: all bits set is the largest address.
  SIMDType address = type("address");
  expectResult(simplifyLT, constant(address, -1), constant(address, 1),
               constant(boolean, 0));
  // An index comparison whose answer differs at 32 and 64 bits stays.
  SIMDType index = type("index");
  // 2^32 < 1 is false at 64 bits, but at 32 bits it reads 0 < 1, which is true.
  expectKept(simplifyLT, constant(index, int64_t(1) << 32), constant(index, 1));
  expectResult(simplifyLT, constant(index, 5), constant(index, 7),
               constant(boolean, 1));
  SIMDType f32 = type("f32");
  TypedAttr nan = floatConstant(f32, NAN);
  // Comparisons with NaN are false, so even identical operands must not make "le" true.
  expectResult(simplifyLE, nan, nan, constant(boolean, 0));
  expectResult(simplifyEQ, nan, floatConstant(f32, 1.0), constant(boolean, 0));
  // One lane of two is the largest: neither rule applies.
  SIMDType v2 = type("si32", 2);
  // Turning le into lt needs a successor in every lane, and folding to true needs the largest
  // value in every lane. Lane 0 holds 5 and lane 1 the maximum, so each rule fails in one lane.
  expectKept(simplifyLE, param("v", v2),
             constant(v2, {5, std::numeric_limits<int32_t>::max()}));
}

} // namespace

namespace {

// A rule that would drop an operand holding a possible division by zero (or
// a shift past the lane) keeps the expression instead: simplification never
// gives a value to an expression that has none.
TEST_F(BROXSimplifyDivTest, RulesThatDropAnOperandKeepPossibleDivisionsByZero) {
  SIMDType si8 = type("si8");
  SIMDType boolean = boolOf(si8);
  TypedAttr x = param("x", si8), y = param("y", si8);
  TypedAttr quotient = expr(POC::div, {x, y});
  TypedAttr shifted = expr(POC::shr, {x, y});
  TypedAttr three = constant(si8, 3);
  // All three have no value for some y: zero for the division and the remainder, 8 or more for the
  // shift of an si8 lane.
  for (TypedAttr risky : {quotient, shifted, expr(POC::mod, {x, y})}) {
    SCOPED_TRACE(Q::Testing::printed(risky));
    // With a harmless operand this would be 0, since 8 is the full lane width. The checks after it
    // would likewise give 0, 0, true and true, each losing the risky operand.
    expectKept(simplifyShl, risky, constant(si8, 8));
    expectKept(simplifyMod, risky, constant(si8, 1));
    expectKept(simplifyMod, mulNW({risky, three}), three);
    expectKept(simplifyEQ, risky, risky);
    expectKept(simplifyLE, risky, constant(si8, 127));
  }
  // Divisions by known non-zero constants and shifts within the lane have a
  // value everywhere.
  TypedAttr safe = expr(POC::div, {x, three});
  // The amount 3 is below the lane width of 8, so this shift is defined for every x.
  TypedAttr safeShift = expr(POC::shr, {x, three});
  for (TypedAttr value : {safe, safeShift}) {
    expectResult(simplifyShl, value, constant(si8, 8), constant(si8, 0));
    expectResult(simplifyMod, value, constant(si8, 1), constant(si8, 0));
    expectResult(simplifyEQ, value, value, constant(boolean, 1));
    expectResult(simplifyLE, value, constant(si8, 127), constant(boolean, 1));
  }
}

} // namespace

namespace {

// Complex values have no division, remainder, shift or order here: their
// expressions stay as written, without stopping the process.
TEST_F(BROXSimplifyDivTest, ComplexValuesAreLeftAlone) {
  SIMDType complex = type("complex<f32>");
  BROXDType laneType = *complex.getResolvedDType();
  // Puts one 64-bit pattern into a complex lane, which holds two 32-bit floats. Both patterns used
  // below fit in the low 32 bits, so the other half is zero.
  auto value = [&](uint64_t bits) -> TypedAttr {
    return SIMDAttr::get(DTypeValue(llvm::APInt(64, bits), laneType), complex);
  };
  TypedAttr a = value(0x3f800000), b = value(0x40000000);
  for (SimplifyFn fn :
       {simplifyDiv, simplifyCeilDiv, simplifyFloorDiv, simplifyMod,
        simplifyShl, simplifyShr, simplifyLT, simplifyLE})
    expectKept(fn, a, b);
  // Equality is checked apart from the loop because simplifyEQ may swap its operands, which
  // expectKept would reject.
  EXPECT_FALSE(run(simplifyEQ, a, b).result);
}

} // namespace
