//===- BROXSimplifyAssocTest.cpp - The associative step -------------------===//

#include "SimplifyTestFixture.h"

#include "ParamExprSimplify.h"

#include <cmath>
#include <iterator>
#include <random>

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::Testing;

namespace {

using BROXSimplifyAssocTest = SimplifyFixture;

// With a single operand there is nothing to combine, so build returns that operand itself and not
// an operation around it.
TEST_F(BROXSimplifyAssocTest, OneOperandIsTheValue) {
  SIMDType si32 = type("si32");
  TypedAttr x = param("x", si32);
  for (POC opcode : {POC::add, POC::mul, POC::mul_no_wrap, POC::and_, POC::or_,
                     POC::xor_, POC::max, POC::min})
    EXPECT_EQ(build(opcode, {x}), x) << stringifyPOC(opcode).str();
}

// Covers identities, absorbing constants, folding, duplicates, flattening and sugar for integer
// and bool operands, along with constants that have no lanes.
TEST_F(BROXSimplifyAssocTest, EdgeCases) {
  SIMDType si32 = type("si32"), si32x2 = type("si32", 2),
           si32x4 = type("si32", 4), si8 = type("si8"), b1 = type("bool"),
           idx = type("index"), empty = type("si32", 0);
  // xe has no lanes, so a constant of its type passes any test made lane by lane. The last rows
  // but one expect that empty constant as the result, not xe.
  TypedAttr x = param("x", si32), y = param("y", si32), a = param("a", si32),
            b = param("b", si32), c = param("c", si32), x2 = param("x", si32x2),
            xe = param("x", empty);
  auto k = [&](int64_t value) { return constant(si32, {value}); };
  // sx and x are different attributes, so removing duplicates keeps both. The canonical order
  // ranks them as equal, so they also stay in the order in which they were written.
  TypedAttr sx = sugared("sx", x);
  // An identity must hold in every lane: [0, 1] is not the zero of an add and stays. Constants
  // move to the end and fold there, so 2 + x + 3 + 4 becomes x + 9. A nested operation is
  // flattened only into the same opcode: opening mul(a, b) inside mul_no_wrap would extend the
  // promise to a * b, which may wrap.
  std::vector<SimplifyCase> cases = {
      {"add(x, 0)", [&] { return build(POC::add, {x, k(0)}); },
       [&] { return x; }},
      {"add(0, x)", [&] { return build(POC::add, {k(0), x}); },
       [&] { return x; }},
      {"add(x, y, 0)", [&] { return build(POC::add, {y, x, k(0)}); },
       [&] { return sorted(POC::add, {x, y}); }},
      {"add(3, 4)", [&] { return build(POC::add, {k(3), k(4)}); },
       [&] { return k(7); }},
      {"vector sum",
       [&] {
         return build(POC::add, {constant(si32x4, {1, 2, 3, 4}),
                                 constant(si32x4, {10, 20, 30, 40})});
       },
       [&] { return constant(si32x4, {11, 22, 33, 44}); }},
      {"si8 127 + 1 wraps",
       [&] {
         // 127 + 1 = 128 does not fit in si8 and becomes 128 - 256 = -128. In the bool row that
         // follows, the sum has one bit, so 1 + 1 = 2 becomes 0.
         return build(POC::add, {constant(si8, {127}), constant(si8, {1})});
       },
       [&] { return constant(si8, {-128}); }},
      {"true + true",
       [&] { return build(POC::add, {constant(b1, {1}), constant(b1, {1})}); },
       [&] { return constant(b1, {0}); }},
      {"add(x, [0, 1]) keeps the constant",
       [&] { return build(POC::add, {x2, constant(si32x2, {0, 1})}); },
       [&] { return raw(POC::add, {x2, constant(si32x2, {0, 1})}); }},
      {"trailing constants fold into one",
       [&] { return build(POC::add, {k(2), x, k(3), k(4)}); },
       [&] { return raw(POC::add, {x, k(9)}); }},
      {"mul(x, 0)", [&] { return build(POC::mul, {x, k(0)}); },
       [&] { return k(0); }},
      {"mul_no_wrap(x, 0)", [&] { return build(POC::mul_no_wrap, {x, k(0)}); },
       [&] { return k(0); }},
      {"mul(x, 1)", [&] { return build(POC::mul, {k(1), x}); },
       [&] { return x; }},
      {"mul folds wrapping",
       [&] {
         // Folding constants wraps even under mul_no_wrap: 100 * 3 = 300, and 300 - 256 = 44.
         return build(POC::mul_no_wrap,
                      {constant(si8, {100}), constant(si8, {3})});
       },
       [&] { return constant(si8, {44}); }},
      {"and(x, x, y)", [&] { return build(POC::and_, {x, x, y}); },
       [&] { return sorted(POC::and_, {x, y}); }},
      {"and(x, 0)", [&] { return build(POC::and_, {x, k(0)}); },
       [&] { return k(0); }},
      {"and(x, all ones)", [&] { return build(POC::and_, {x, k(-1)}); },
       [&] { return x; }},
      {"or(x, all ones)", [&] { return build(POC::or_, {x, k(-1)}); },
       [&] { return k(-1); }},
      {"or(x, 0)", [&] { return build(POC::or_, {x, k(0)}); },
       [&] { return x; }},
      {"or(y, x, y, x)", [&] { return build(POC::or_, {y, x, y, x}); },
       [&] { return sorted(POC::or_, {x, y}); }},
      {"and of bools",
       [&] {
         // For a one-bit type, true is the all-ones value and so the identity of and. Both
         // constants go and p is left alone.
         return build(POC::and_,
                      {constant(b1, {1}), param("p", b1), constant(b1, {1})});
       },
       [&] { return param("p", b1); }},
      {"xor(x, x) stays", [&] { return build(POC::xor_, {x, x}); },
       [&] { return raw(POC::xor_, {x, x}); }},
      {"xor(x, 0)", [&] { return build(POC::xor_, {x, k(0)}); },
       [&] { return x; }},
      {"xor folds", [&] { return build(POC::xor_, {k(6), k(3)}); },
       [&] { return k(5); }},
      {"and(x, sugared x) keeps both",
       [&] { return build(POC::and_, {x, sx}); },
       [&] { return raw(POC::and_, {x, sx}); }},
      {"and(sugared x, x) keeps their order",
       [&] { return build(POC::and_, {sx, x}); },
       [&] { return raw(POC::and_, {sx, x}); }},
      {"add(add(a, b), c)",
       [&] { return build(POC::add, {raw(POC::add, {a, b}), c}); },
       [&] { return sorted(POC::add, {a, b, c}); }},
      {"sugared nested sum is flattened",
       [&] {
         // Sugar around a sum does not hide it from flattening, whereas sugar around a constant,
         // in the rows further down, keeps it from being folded or dropped.
         return build(POC::add, {c, sugared("s", raw(POC::add, {a, b}))});
       },
       [&] { return sorted(POC::add, {a, b, c}); }},
      {"one level only",
       [&] {
         // Only the direct operands are opened, so add(b, c), two levels down, stays as one
         // operand. The input needs raw because build would have flattened the inner sums itself.
         return build(POC::add, {raw(POC::add, {a, raw(POC::add, {b, c})}), x});
       },
       [&] { return sorted(POC::add, {a, raw(POC::add, {b, c}), x}); }},
      {"mul_no_wrap(mul(a, b), c) keeps the product",
       [&] { return build(POC::mul_no_wrap, {raw(POC::mul, {a, b}), c}); },
       [&] { return sorted(POC::mul_no_wrap, {raw(POC::mul, {a, b}), c}); }},
      {"sugared constant is neither folded nor an identity",
       [&] { return build(POC::add, {sugared("z", k(0)), x}); },
       [&] { return sorted(POC::add, {x, sugared("z", k(0))}); }},
      {"sugared constant stops the fold",
       [&] { return build(POC::add, {k(4), x, sugared("t", k(3))}); },
       [&] { return sorted(POC::add, {x, sugared("t", k(3)), k(4)}); }},
      {"empty constant is the value (add)",
       [&] { return build(POC::add, {xe, constant(empty, {})}); },
       [&] { return constant(empty, {}); }},
      {"empty constant is the value (xor)",
       [&] { return build(POC::xor_, {xe, constant(empty, {})}); },
       [&] { return constant(empty, {}); }},
      {"index folds at 64 bits",
       [&] {
         // Index addition may fold at 64 bits since its low 32 bits match a 32-bit addition: 2^40
         // has zeros there, and both widths give 1 in the low half.
         return build(POC::add,
                      {constant(idx, {int64_t(1) << 40}), constant(idx, {1})});
       },
       [&] { return constant(idx, {(int64_t(1) << 40) + 1}); }},
  };
  runCases(cases);
}

// IEEE arithmetic rounds at every step and has signed zeros, infinities and
// NaNs: float operands keep their written order and nesting, only -0.0 is
// the additive identity and no zero absorbs a product.
TEST_F(BROXSimplifyAssocTest, FloatsFollowIEEE) {
  SIMDType f32 = type("f32");
  TypedAttr x = param("x", f32), y = param("y", f32), z = param("z", f32);
  auto f = [&](double value) { return floats(f32, {value}); };
  // Checks that x comes before y in the canonical order. Otherwise the rows that write {y, x}
  // would already be sorted and could not show that floats keep their order.
  ASSERT_TRUE(ParameterAttr::compare(x, y));
  // Operands are evaluated from left to right, so only constants at the front can fold: 1 + 2 + x
  // + 4 is ((1 + 2) + x) + 4. In (x + 1) + 2 each step rounds after x has entered. The 1e8 row
  // shows the order, since (1e8 - 1e8) + 1 is 1, while -1e8 + 1 rounds back to -1e8 in f32 and
  // would give 0.
  std::vector<SimplifyCase> cases = {
      {"x + (+0.0) stays (-0.0 + +0.0 is +0.0)",
       [&] { return build(POC::add, {x, f(0.0)}); },
       [&] { return raw(POC::add, {x, f(0.0)}); }},
      {"x + (-0.0) is x", [&] { return build(POC::add, {x, f(-0.0)}); },
       [&] { return x; }},
      {"-0.0 + x is x", [&] { return build(POC::add, {f(-0.0), x}); },
       [&] { return x; }},
      {"-0.0 in the middle goes",
       [&] { return build(POC::add, {y, f(-0.0), x}); },
       [&] { return raw(POC::add, {y, x}); }},
      {"x * 0.0 stays (inf * 0 is NaN)",
       [&] { return build(POC::mul, {x, f(0.0)}); },
       [&] { return raw(POC::mul, {x, f(0.0)}); }},
      {"x * -0.0 stays", [&] { return build(POC::mul, {x, f(-0.0)}); },
       [&] { return raw(POC::mul, {x, f(-0.0)}); }},
      {"x * 1.0 is x", [&] { return build(POC::mul, {f(1.0), x}); },
       [&] { return x; }},
      {"operands are not sorted", [&] { return build(POC::add, {y, x}); },
       [&] { return raw(POC::add, {y, x}); }},
      {"nested sums are not flattened",
       [&] { return build(POC::add, {raw(POC::add, {x, y}), z}); },
       [&] { return raw(POC::add, {raw(POC::add, {x, y}), z}); }},
      {"(x + 1) + 2 is not x + 3",
       [&] { return build(POC::add, {x, f(1.0), f(2.0)}); },
       [&] { return raw(POC::add, {x, f(1.0), f(2.0)}); }},
      {"a leading run of constants folds",
       [&] { return build(POC::add, {f(1.0), f(2.0), x, f(4.0)}); },
       [&] { return raw(POC::add, {f(3.0), x, f(4.0)}); }},
      {"constants fold left to right",
       [&] { return build(POC::add, {f(1e8), f(-1e8), f(1.0)}); },
       [&] { return f(1.0); }},
      {"a leading run of factors folds",
       [&] { return build(POC::mul, {f(2.0), f(3.0), x}); },
       [&] { return raw(POC::mul, {f(6.0), x}); }},
      {"x + x is not collected", [&] { return build(POC::add, {x, x}); },
       [&] { return raw(POC::add, {x, x}); }},
      {"products are not distributed",
       [&] { return build(POC::mul, {raw(POC::add, {x, f(1.5)}), f(2.0)}); },
       [&] { return raw(POC::mul, {raw(POC::add, {x, f(1.5)}), f(2.0)}); }},
  };
  runCases(cases);

  // (1e30 * 1e30) * 0.0 is inf * 0.0, a NaN; 1e30 * (1e30 * 0.0) would be 0.
  auto product =
      dyn_cast<SIMDAttr>(build(POC::mul, {f(1e30), f(1e30), f(0.0)}));
  // 1e30 * 1e30 is beyond the f32 range and becomes infinity, so the fold must still produce a
  // constant here. The cast is checked before its lane is read.
  ASSERT_TRUE(product);
  EXPECT_TRUE(product.getValues().front().getFloatVal().isNaN());
}

// Complex dtypes have no rules: they are left alone, never a broken
// invariant.
TEST_F(BROXSimplifyAssocTest, ComplexOperandsAreSkipped) {
  BROXDType complexType(Q::DType::getComplex(Q::DType::SI8));
  SIMDType c8 = SIMDType::get(&context, 1, complexType);
  TypedAttr x = param("x", c8), y = param("y", c8);
  // The value has 16 bits, one 8-bit half for the real part and one for the imaginary part.
  SIMDAttr zero =
      SIMDAttr::get(DTypeValue(llvm::APInt(16, 0), complexType), c8);
  ASSERT_TRUE(zero);
  for (POC opcode :
       {POC::add, POC::mul, POC::mul_no_wrap, POC::and_, POC::or_, POC::xor_}) {
    // y comes before x on purpose: getting the operands back in this order shows that they were
    // not sorted, and that zero acted neither as an identity nor as an absorbing constant.
    EXPECT_EQ(build(opcode, {y, x, zero}), raw(opcode, {y, x, zero}))
        << stringifyPOC(opcode).str();
    // Two equal constants would fold, or merge under and_ and or_, if the dtype had rules. Here
    // both are kept.
    EXPECT_EQ(build(opcode, {zero, zero}), raw(opcode, {zero, zero}))
        << stringifyPOC(opcode).str();
  }
  // Max and min only order and deduplicate them; they fold and test integer
  // constants alone.
  for (POC opcode : {POC::max, POC::min}) {
    EXPECT_EQ(build(opcode, {zero, y, x}), sorted(opcode, {x, y, zero}))
        << stringifyPOC(opcode).str();
    // Equal operands are merged because they are the same attribute, which needs no knowledge of
    // the lane values.
    EXPECT_EQ(build(opcode, {zero, x, zero}), sorted(opcode, {x, zero}))
        << stringifyPOC(opcode).str();
  }
  // The integer test accepts any value, so a false result means that complex lanes are not handed
  // to it.
  EXPECT_FALSE(isSpecialConstant(zero, nullptr, nullptr,
                                 [](const llvm::APSInt &) { return true; }));
  EXPECT_FALSE(isAllIntLikeZero(zero));
}

// Checks the two lane tests for constants. isSpecialConstant takes a separate test for each
// category of dtype and requires it to hold in every lane, while isAllIntLikeZero has its own
// fixed condition.
TEST_F(BROXSimplifyAssocTest, SpecialConstantTests) {
  auto yes = [](const llvm::APSInt &) { return true; };
  auto isZero = [](const llvm::APSInt &value) { return value.isZero(); };
  auto boolYes = [](bool) { return true; };
  struct Row {
    const char *name;
    SIMDAttr constant;
    // The answer expected from isAllIntLikeZero, which accepts false bools as zeros but not the
    // float 0.0.
    bool allZero;
    // The answer expected from isSpecialConstant when just the integer test is given. Bool lanes
    // have a test of their own, so [false, false] fails here although allZero is true.
    bool zeroTest;
  };
  SIMDType si8x2 = type("si8", 2), b2 = type("bool", 2), u = type("uindex"),
           f32 = type("f32"), empty = type("si8", 0);
  Row rows[] = {
      {"si8 [0, 0]", constant(si8x2, {0, 0}), true, true},
      {"si8 [0, 1]", constant(si8x2, {0, 1}), false, false},
      {"bool [false, false]", constant(b2, {0, 0}), true, false},
      {"uindex 0", constant(u, {0}), true, true},
      {"uindex 2^64 - 1", constant(u, {-1}), false, false},
      {"f32 0.0", floats(f32, {0.0}), false, false},
      {"empty", constant(empty, {}), true, true},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(isAllIntLikeZero(row.constant), row.allZero) << row.name;
    EXPECT_EQ(isSpecialConstant(row.constant, nullptr, isZero), row.zeroTest)
        << row.name;
  }
  // A missing test never holds; an empty constant passes every test.
  EXPECT_FALSE(isSpecialConstant(constant(si8x2, {0, 0}), boolYes, nullptr));
  EXPECT_TRUE(isSpecialConstant(constant(b2, {1, 0}), boolYes, nullptr));
  EXPECT_TRUE(isSpecialConstant(constant(empty, {}), nullptr, nullptr));
  // The longer form takes the float test between the bool and the integer one.
  EXPECT_TRUE(isSpecialConstant(
      floats(f32, {2.0}), nullptr, [](const llvm::APFloat &) { return true; },
      nullptr));
  // The shorter form has no float test, so a float constant fails even though yes accepts any
  // integer.
  EXPECT_FALSE(isSpecialConstant(floats(f32, {2.0}), nullptr, yes));
}

// The index rule: a lane folds only when the operation agrees in its low 32
// bits with the same operation done in 32 bits.
TEST_F(BROXSimplifyAssocTest, IndexRuleFold) {
  // Comparing APSInt values follows their signedness, so one function serves both index and
  // uindex.
  auto intMax = [](const llvm::APSInt &a,
                   const llvm::APSInt &b) -> std::optional<llvm::APInt> {
    return a < b ? b : a;
  };
  // The answer is a single bit and not an index value, which is why its rows set indexResult to
  // false.
  auto intEq = [](const llvm::APSInt &a,
                  const llvm::APSInt &b) -> std::optional<llvm::APInt> {
    return llvm::APInt(1, a == b);
  };
  BROXDType index = BROXDType::getIndex(), uindex = BROXDType::getUIndex();
  struct Row {
    const char *name;
    BROXDType dtype;
    int64_t lhs, rhs;
    // True for intMax, whose result is an index value, and false for the one-bit result of intEq.
    // The loop also uses it to pick the function and the way the result is read.
    bool indexResult;
    // Without a value, the lane must refuse to fold.
    std::optional<int64_t> expected;
  };
  std::function<std::optional<llvm::APInt>(const llvm::APSInt &,
                                           const llvm::APSInt &)>
      fns[] = {intMax, intEq};
  // max(2^32, 1) is 2^32 in 64 bits, with a low half of 0, but in 32 bits it is max(0, 1) = 1, so
  // it refuses. eq(2^32, 0) is false in 64 bits and true in 32. On uindex -1 is the largest value
  // at both widths, so it wins over 5.
  Row rows[] = {
      {"max(-1, 5) on index", index, -1, 5, true, 5},
      {"max(2^32, 1) on index", index, int64_t(1) << 32, 1, true, std::nullopt},
      {"max(-1, 5) on uindex", uindex, -1, 5, true, -1},
      {"eq(2^32, 0) on index", index, int64_t(1) << 32, 0, false, std::nullopt},
      {"eq(7, 7) on index", index, 7, 7, false, 1},
  };
  for (const Row &row : rows) {
    auto &fn = row.indexResult ? fns[0] : fns[1];
    std::optional<llvm::APInt> result =
        foldIndexLane(row.dtype, row.lhs, row.rhs, fn, row.indexResult);
    // Both must agree on having a value before either is read. A true eq is the single bit 1,
    // which sign extension would turn into -1, so that kind of result is zero-extended.
    ASSERT_EQ(result.has_value(), row.expected.has_value()) << row.name;
    if (result)
      EXPECT_EQ(row.indexResult ? result->getSExtValue()
                                : int64_t(result->getZExtValue()),
                *row.expected)
          << row.name;
  }

  // Through the pair fold: one lane that disagrees refuses the pair.
  SIMDType index2 = type("index", 2);
  // Only the integer function is set. The f32 checks below rely on the float one being absent.
  LaneFolds folds;
  folds.intFn = intMax;
  EXPECT_EQ(foldConstantPair(constant(index2, {-1, 3}),
                             constant(index2, {5, 2}), folds),
            constant(index2, {5, 3}));
  EXPECT_FALSE(foldConstantPair(constant(index2, {-1, int64_t(1) << 32}),
                                constant(index2, {5, 1}), folds));
  // Constants of different types do not fold.
  EXPECT_FALSE(foldConstantPair(constant(index2, {1, 1}),
                                constant(type("uindex", 2), {1, 1}), folds));
  // A category without a lane function does not fold.
  EXPECT_FALSE(foldConstantPair(floats(type("f32"), {1.0}),
                                floats(type("f32"), {2.0}), folds));
  // Without lanes nothing refuses: the fold is the empty constant of the
  // result dtype, whatever the category and its lane functions.
  SIMDType empty = type("f32", 0);
  EXPECT_EQ(foldConstantPair(floats(empty, {}), floats(empty, {}), folds,
                             dtype("si8")),
            constant(type("si8", 0), {}));
}

// Evaluated at random values, a simplified expression keeps the value of the
// expression as written.
TEST_F(BROXSimplifyAssocTest, RandomExpressionsKeepTheirValue) {
  // A fixed seed gives the same expressions on each run, so a failure can be reproduced.
  std::mt19937 random(1234);
  for (StringRef name : {"si8", "ui8", "bool", "index", "uindex"}) {
    SIMDType ty = type(name);
    TypedAttr vars[] = {param("a", ty), param("b", ty), param("c", ty)};
    // Mostly small values and limits where arithmetic wraps. 2^32 has a low half of zero and 2^31
    // is negative as a signed 32-bit number, so these two tell the index widths apart.
    int64_t interesting[] = {0,         1,         -1,        2,
                             3,         127,       -128,      255,
                             1ll << 32, 1ll << 31, INT64_MAX, INT64_MIN};
    constexpr unsigned kInteresting = std::size(interesting);
    POC opcodes[] = {POC::add, POC::mul,  POC::mul_no_wrap, POC::and_,
                     POC::or_, POC::xor_, POC::max,         POC::min};
    // Returns the same expression twice, first as written and then as simplified. It is a
    // std::function because it calls itself for the operands, one level less deep each time.
    std::function<std::pair<TypedAttr, TypedAttr>(int)> gen =
        [&](int depth) -> std::pair<TypedAttr, TypedAttr> {
      unsigned pick = random() % 8;
      // The recursion ends at depth 0 and, above that, in 2 of 8 picks. About a third of the
      // leaves are constants and the rest are variables. Both halves of the pair start from the
      // same leaf.
      if (depth == 0 || pick < 2) {
        if (random() % 3 == 0) {
          TypedAttr k = constant(ty, {interesting[random() % kInteresting]});
          return {k, k};
        }
        TypedAttr v = vars[random() % 3];
        return {v, v};
      }
      POC opcode = opcodes[random() % 8];
      // One to four operands, so operations with a single operand are covered too.
      return writtenAndBuilt(opcode, 1 + random() % 4,
                             [&] { return gen(depth - 1); });
    };
    // 400 expressions with 4 sets of values at 2 widths make 3200 comparisons for each dtype.
    for (int trial = 0; trial < 400; ++trial) {
      auto [written, simplified] = gen(3);
      for (int env = 0; env < 4; ++env) {
        llvm::DenseMap<Attribute, llvm::APInt> values;
        for (TypedAttr var : vars)
          values[var] = intValue(interesting[random() % kInteresting],
                                 *ty.getResolvedDType())
                            .getData();
        // Index values are computed at both index widths: a simplified
        // form must not depend on the target's.
        for (unsigned width : {64u, 32u}) {
          std::optional<llvm::APInt> expected =
              evaluate(written, values, width);
          std::optional<llvm::APInt> actual =
              evaluate(simplified, values, width);
          // None of the opcodes above divides or shifts, so both forms must have a value whatever
          // the variables are.
          ASSERT_TRUE(expected && actual) << str(written) << "\n"
                                          << str(simplified);
          ASSERT_EQ(*expected, *actual)
              << name.str() << " at index width " << width << "\n  written    "
              << str(written) << "\n  simplified " << str(simplified);
        }
      }
    }
  }
}

// The same for float sums and products: every value, signed zeros,
// infinities and NaNs included, is kept bit for bit (NaN payloads aside).
TEST_F(BROXSimplifyAssocTest, RandomFloatExpressionsKeepTheirValue) {
  std::mt19937 random(4321);
  SIMDType f32 = type("f32");
  TypedAttr vars[] = {param("a", f32), param("b", f32), param("c", f32)};
  // The two zeros must stay first, because the loop that fills in the variables picks them by
  // index 0 or 1. In f32 1e30 squared overflows to infinity, 1e-30 squared underflows to zero, and
  // 1e8 swallows small addends.
  double interesting[] = {0.0,      -0.0,      1.0, -1.0, 1.5,  1e30, 1e-30,
                          INFINITY, -INFINITY, NAN, 1e8,  -1e8, 3.0};
  constexpr unsigned kInteresting = std::size(interesting);
  std::function<std::pair<TypedAttr, TypedAttr>(int)> gen =
      [&](int depth) -> std::pair<TypedAttr, TypedAttr> {
    if (depth == 0 || random() % 4 == 0) {
      TypedAttr leaf =
          random() % 2
              ? TypedAttr(floats(f32, {interesting[random() % kInteresting]}))
              : vars[random() % 3];
      return {leaf, leaf};
    }
    POC opcode = random() % 2 ? POC::add : POC::mul;
    return writtenAndBuilt(opcode, 1 + random() % 4,
                           [&] { return gen(depth - 1); });
  };
  // The depth cycles through 1, 2 and 3, so short expressions are tried as often as nested ones.
  for (int trial = 0; trial < 3000; ++trial) {
    auto [written, simplified] = gen(1 + trial % 3);
    for (int env = 0; env < 4; ++env) {
      llvm::DenseMap<Attribute, llvm::APFloat> values;
      for (TypedAttr var : vars) {
        // Signed zeros are where identities go wrong: pick them often.
        llvm::APFloat value(random() % 2
                                ? interesting[random() % 2]
                                : interesting[random() % kInteresting]);
        bool lost = false;
        // The table holds doubles, but APFloat arithmetic needs operands of one format. Rounding
        // is expected, as 1e30 has no exact f32 value, so the lost flag is not looked at.
        value.convert(llvm::APFloat::IEEEsingle(),
                      llvm::APFloat::rmNearestTiesToEven, &lost);
        // APFloat has no default constructor, which operator[] on the map would need.
        values.try_emplace(var, value);
      }
      std::optional<llvm::APFloat> expected = evaluateFloat(written, values);
      std::optional<llvm::APFloat> actual = evaluateFloat(simplified, values);
      ASSERT_TRUE(expected && actual) << str(written) << "\n"
                                      << str(simplified);
      // A bitwise comparison tells -0.0 from +0.0, which an ordinary float comparison treats as
      // equal. A NaN has to be matched by a NaN, whatever its bits.
      bool same = expected->isNaN() ? actual->isNaN()
                                    : expected->bitwiseIsEqual(*actual);
      ASSERT_TRUE(same) << "\n  written    " << str(written)
                        << "\n  simplified " << str(simplified);
    }
  }
}

// The canonical order is a stable sort: equal values (with and without
// sugar) keep their order, whatever the length and the runs of the list.
TEST_F(BROXSimplifyAssocTest, SortIsStable) {
  std::mt19937 random(99);
  SIMDType si32 = type("si32");
  // Holds 24 entries, four for each parameter. A parameter and its sugared twin rank as equal but
  // can be told apart, so a swap between them would be seen.
  SmallVector<TypedAttr> pool;
  for (int i = 0; i < 6; ++i) {
    TypedAttr p = param("p" + std::to_string(i), si32);
    pool.push_back(p);
    pool.push_back(sugared("s" + std::to_string(i), p));
    pool.push_back(constant(si32, {i}));
    // Made with raw so that the products by 0 and 1 stay products.
    pool.push_back(raw(POC::mul, {p, constant(si32, {i})}));
  }
  // Lengths 33 and 100 exceed the 24 entries of the pool and so must contain repeats. Length 0 has
  // no expected sum and just checks that sorting an empty list leaves it empty.
  for (size_t length : {0, 1, 2, 3, 7, 16, 33, 100}) {
    SmallVector<TypedAttr> operands;
    for (size_t i = 0; i < length; ++i)
      operands.push_back(pool[random() % pool.size()]);
    // Computed before sortOperands reorders the list in place, so both sorts start from the same
    // order.
    TypedAttr expected = length ? sorted(POC::add, operands) : TypedAttr();
    sortOperands(operands);
    if (length)
      EXPECT_EQ(raw(POC::add, operands), expected) << length;
    // Sorting a sorted list changes nothing.
    SmallVector<TypedAttr> again(operands);
    sortOperands(again);
    EXPECT_EQ(again, operands) << length;
  }
}

// An absorbing constant replaces the other operands only when none of them
// may be without value: mul(a div b, 0) has no value where b is zero, and
// simplification must not give it one.
TEST_F(BROXSimplifyAssocTest, OperandsThatMayHaveNoValueAreKept) {
  SIMDType si32 = type("si32");
  TypedAttr a = param("a", si32), b = param("b", si32);
  auto k = [&](int64_t value) { return constant(si32, {value}); };
  // b is a parameter and may be zero, so this operand may have no value.
  TypedAttr quotient = raw(POC::div, {a, b});
  // The divisor is the constant 2, so this one does have a value and an absorbing constant may
  // replace it.
  TypedAttr exact = raw(POC::div, {a, k(2)});
  // A shift by b may have no value, as b can be any amount. The row that shifts by the constant 3
  // is absorbed.
  TypedAttr shifted = raw(POC::shr, {a, b});
  // Puts the division one level down, so looking at the operand's own opcode is not enough to find
  // it.
  TypedAttr nested = raw(POC::add, {quotient, k(1)});
  // Multiplying nested by 0 distributes to quotient * 0 + 1 * 0. The second product folds to 0 and
  // goes, the first has to stay. Dropping the factor 1 in the last row loses nothing, because the
  // quotient itself remains.
  std::vector<SimplifyCase> cases = {
      {"mul(a div b, 0)", [&] { return build(POC::mul, {quotient, k(0)}); },
       [&] { return raw(POC::mul, {quotient, k(0)}); }},
      {"mul(a div 2, 0)", [&] { return build(POC::mul, {exact, k(0)}); },
       [&] { return k(0); }},
      {"mul((a div b) + 1, 0), distributed",
       [&] { return build(POC::mul, {nested, k(0)}); },
       [&] { return raw(POC::mul, {quotient, k(0)}); }},
      {"max((a div b) + 1, INT32_MAX)",
       [&] { return build(POC::max, {nested, k(INT32_MAX)}); },
       [&] { return raw(POC::max, {nested, k(INT32_MAX)}); }},
      {"mul(a shr b, 0)", [&] { return build(POC::mul, {shifted, k(0)}); },
       [&] { return raw(POC::mul, {shifted, k(0)}); }},
      {"mul(a shr 3, 0)",
       [&] { return build(POC::mul, {raw(POC::shr, {a, k(3)}), k(0)}); },
       [&] { return k(0); }},
      {"and(a div b, 0)", [&] { return build(POC::and_, {quotient, k(0)}); },
       [&] { return raw(POC::and_, {quotient, k(0)}); }},
      {"or(a div b, -1)", [&] { return build(POC::or_, {quotient, k(-1)}); },
       [&] { return raw(POC::or_, {quotient, k(-1)}); }},
      {"max(a div b, INT32_MAX)",
       [&] { return build(POC::max, {quotient, k(INT32_MAX)}); },
       [&] { return raw(POC::max, {quotient, k(INT32_MAX)}); }},
      {"min(a mod b, INT32_MIN)",
       [&] { return build(POC::min, {raw(POC::mod, {a, b}), k(INT32_MIN)}); },
       [&] { return raw(POC::min, {raw(POC::mod, {a, b}), k(INT32_MIN)}); }},
      {"cancelling terms keep their product",
       [&] {
         // 3 + -3 = 0 would make a plain term vanish. Here the product with coefficient 0 stays,
         // so the sum still has no value where b is zero.
         return build(POC::add, {raw(POC::mul, {quotient, k(3)}),
                                 raw(POC::mul, {quotient, k(-3)})});
       },
       [&] { return raw(POC::mul, {quotient, k(0)}); }},
      {"the identity still goes",
       [&] { return build(POC::mul, {quotient, k(1)}); },
       [&] { return quotient; }},
  };
  runCases(cases);
}

} // namespace
