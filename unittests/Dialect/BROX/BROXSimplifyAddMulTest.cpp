//===- BROXSimplifyAddMulTest.cpp - Sums and products in normal form ------===//

#include "SimplifyTestFixture.h"

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::Testing;

namespace {

using BROXSimplifyAddMulTest = SimplifyFixture;

// Adds operands that share a term and expects one product whose coefficient is the sum of theirs.
// A bare term counts as coefficient 1, so x * 3 + x gives 3 + 1 = 4. A coefficient of 0 removes
// the term: on its own that leaves the constant 0, next to y it leaves y. In each row the first
// lambda goes through build and the second spells out the expected attribute.
TEST_F(BROXSimplifyAddMulTest, CollectingLikeTerms) {
  SIMDType si32 = type("si32"), si32x4 = type("si32", 4),
           si32x2 = type("si32", 2), ui8 = type("ui8");
  // u is eight bits wide so that the count itself can wrap: 255 copies give the coefficient 255,
  // while 256 copies give 256 mod 256 = 0 and the whole sum becomes the constant 0.
  TypedAttr x = param("x", si32), y = param("y", si32), x4 = param("x", si32x4),
            x2 = param("x", si32x2), u = param("u", ui8);
  auto k = [&](int64_t value) { return constant(si32, {value}); };
  // The constant goes last, where a simplified product keeps its coefficient, so the helper serves
  // for inputs and expected results alike.
  auto times = [&](TypedAttr term, int64_t coefficient) {
    return raw(POC::mul, {term, k(coefficient)});
  };
  TypedAttr sx = sugared("sx", x);
  std::vector<SimplifyCase> cases = {
      {"x + x", [&] { return build(POC::add, {x, x}); },
       [&] { return times(x, 2); }},
      {"x + x on four elements", [&] { return build(POC::add, {x4, x4}); },
       [&] { return raw(POC::mul, {x4, constant(si32x4, {2, 2, 2, 2})}); }},
      {"x * 3 + x", [&] { return build(POC::add, {times(x, 3), x}); },
       [&] { return times(x, 4); }},
      {"x * 3 + x * 5",
       [&] { return build(POC::add, {times(x, 3), times(x, 5)}); },
       [&] { return times(x, 8); }},
      {"x * [1, 2] + x * [10, 20] + x",
       [&] {
         // Coefficients add lane by lane and the bare x2 counts as 1 in both lanes: 1 + 10 + 1 =
         // 12 and 2 + 20 + 1 = 23.
         return build(POC::add,
                      {raw(POC::mul, {x2, constant(si32x2, {1, 2})}),
                       raw(POC::mul, {x2, constant(si32x2, {10, 20})}), x2});
       },
       [&] { return raw(POC::mul, {x2, constant(si32x2, {12, 23})}); }},
      {"x * 3 + x * -3",
       [&] { return build(POC::add, {times(x, 3), times(x, -3)}); },
       [&] { return k(0); }},
      {"(x * 3 + y) + x * -3",
       [&] {
         // The inner sum has to be flattened first, or x * 3 and x * -3 would not meet. The one
         // operand left is returned without an add around it.
         return build(POC::add,
                      {sorted(POC::add, {times(x, 3), y}), times(x, -3)});
       },
       [&] { return y; }},
      {"x + x is a wrapping product", [&] { return build(POC::add, {x, x}); },
       [&] { return times(x, 2); }},
      {"mul(x, 3) + mul_no_wrap(x, 5) is a wrapping product",
       [&] {
         return build(POC::add,
                      {times(x, 3), raw(POC::mul_no_wrap, {x, k(5)})});
       },
       [&] { return times(x, 8); }},
      {"x * y + x * y * 2",
       [&] {
         // The term is the product without its constant factor, so x * y counts once and x * y * 2
         // twice: 1 + 2 = 3.
         return build(POC::add, {sorted(POC::mul, {x, y}),
                                 sorted(POC::mul, {x, y, k(2)})});
       },
       [&] { return sorted(POC::mul, {x, y, k(3)}); }},
      {"sugared x and x are different terms",
       [&] { return build(POC::add, {x, sx}); },
       [&] { return raw(POC::add, {x, sx}); }},
      {"a sugared product is split",
       [&] { return build(POC::add, {sugared("p", times(x, 3)), x}); },
       [&] { return times(x, 4); }},
      {"x + y is left alone", [&] { return build(POC::add, {y, x}); },
       [&] { return sorted(POC::add, {x, y}); }},
      {"255 copies of a ui8",
       [&] { return build(POC::add, SmallVector<TypedAttr>(255, u)); },
       [&] { return raw(POC::mul, {u, constant(ui8, {255})}); }},
      {"256 copies of a ui8",
       [&] { return build(POC::add, SmallVector<TypedAttr>(256, u)); },
       [&] { return constant(ui8, {0}); }},
  };
  runCases(cases);
}

TEST_F(BROXSimplifyAddMulTest, SumsOfOtherDTypesAreNotCollected) {
  for (StringRef name : {"f32", "bool", "address"}) {
    TypedAttr x = param("x", type(name));
    EXPECT_EQ(build(POC::add, {x, x}), raw(POC::add, {x, x})) << name.str();
  }
  // uindex sums are collected.
  TypedAttr u = param("u", type("uindex"));
  EXPECT_EQ(build(POC::add, {u, u}),
            raw(POC::mul, {u, constant(type("uindex"), {2})}));
}

TEST_F(BROXSimplifyAddMulTest, Distribution) {
  SIMDType si32 = type("si32");
  TypedAttr a = param("a", si32), b = param("b", si32), c = param("c", si32),
            d = param("d", si32), x = param("x", si32);
  auto k = [&](int64_t value) { return constant(si32, {value}); };
  // The last two rows need the distributed sum to be simplified in turn. (x + 1) * 2 folds 1 * 2
  // into the trailing constant 2, and (x + x) * 3 gives x * 3 twice, which collects to x * 6.
  // Their inner sums are made with raw because build would already turn x + x into x * 2.
  std::vector<SimplifyCase> cases = {
      {"(a + b) * c",
       [&] { return build(POC::mul, {sorted(POC::add, {a, b}), c}); },
       [&] {
         return sorted(POC::add,
                       {sorted(POC::mul, {a, c}), sorted(POC::mul, {b, c})});
       }},
      {"(a + b) * (c + d)",
       [&] {
         // Both factors are sums, so each operand of the left one meets each of the right one: 2 *
         // 2 = 4 products.
         return build(POC::mul,
                      {sorted(POC::add, {a, b}), sorted(POC::add, {c, d})});
       },
       [&] {
         return sorted(POC::add,
                       {sorted(POC::mul, {a, c}), sorted(POC::mul, {a, d}),
                        sorted(POC::mul, {b, c}), sorted(POC::mul, {b, d})});
       }},
      {"(x + 1) * 2",
       [&] { return build(POC::mul, {raw(POC::add, {x, k(1)}), k(2)}); },
       [&] { return raw(POC::add, {raw(POC::mul, {x, k(2)}), k(2)}); }},
      {"(x + x) * 3 collects",
       [&] { return build(POC::mul, {raw(POC::add, {x, x}), k(3)}); },
       [&] { return raw(POC::mul, {x, k(6)}); }},
  };
  runCases(cases);
}

// A "mul_no_wrap" product promises that it does not wrap; a product with
// another coefficient or of a part of a sum may. So merged and distributed
// products are wrapping "mul" products.
TEST_F(BROXSimplifyAddMulTest, MergedAndDistributedProductsMayWrap) {
  SIMDType si8 = type("si8");
  TypedAttr x = param("x", si8), a = param("a", si8), b = param("b", si8),
            c = param("c", si8);
  auto k = [&](int64_t value) { return constant(si8, {value}); };

  // With x = 25, mul_no_wrap(x, 5) + x is 125 + 25, which wraps to -106;
  // mul_no_wrap(x, 6) would promise 150 and let a division by 6 give 25.
  TypedAttr merged = build(POC::add, {raw(POC::mul_no_wrap, {x, k(5)}), x});
  EXPECT_EQ(merged, raw(POC::mul, {x, k(6)})) << str(merged);
  // The environment is keyed by the parameter attribute, and the value has the eight bits of si8.
  // 25 * 6 is 150, and 150 - 256 = -106, the same as the wrapped sum.
  llvm::DenseMap<Attribute, llvm::APInt> env{{x, llvm::APInt(8, 25)}};
  EXPECT_EQ(evaluate(merged, env)->getSExtValue(), -106);

  EXPECT_EQ(build(POC::add, {raw(POC::mul_no_wrap, {x, k(3)}), x}),
            raw(POC::mul, {x, k(4)}));
  // Two promises do not make a third: with x = 20 the addends 60 and 100 fit in si8, but 20 * 8 =
  // 160 does not.
  EXPECT_EQ(build(POC::add, {raw(POC::mul_no_wrap, {x, k(3)}),
                             raw(POC::mul_no_wrap, {x, k(5)})}),
            raw(POC::mul, {x, k(8)}));
  // Written alone, the promise stays.
  EXPECT_EQ(build(POC::mul_no_wrap, {k(3), x}),
            raw(POC::mul_no_wrap, {x, k(3)}));

  // The promise covers the whole product, not its parts. With a = 100, b = -100 and c = 2 the
  // product is 0, yet a * c would be 200, beyond the si8 maximum of 127.
  TypedAttr distributed =
      build(POC::mul_no_wrap, {sorted(POC::add, {a, b}), c});
  EXPECT_EQ(distributed, sorted(POC::add, {sorted(POC::mul, {a, c}),
                                           sorted(POC::mul, {b, c})}))
      << str(distributed);
}

// Builtin operands are simplified in SIMD form and come back builtin.
TEST_F(BROXSimplifyAddMulTest, BuiltinOperandsComeBackBuiltin) {
  Type si32 = IntegerType::get(&context, 32, IntegerType::Signed);
  Type index = IndexType::get(&context);
  // This k makes an IntegerAttr, not a SIMD constant. The two kinds of attribute are never equal,
  // so comparing with k also checks that the result came back builtin.
  auto k = [&](Type type, int64_t value) -> TypedAttr {
    return IntegerAttr::get(type, value);
  };
  EXPECT_EQ(build(POC::add, {k(si32, 2), k(si32, 3)}), k(si32, 5));
  EXPECT_EQ(build(POC::mul, {k(index, 6), k(index, 7)}), k(index, 42));
  EXPECT_EQ(build(POC::max, {k(si32, -4), k(si32, 2)}), k(si32, 2));

  TypedAttr x =
      ParamDeclRefAttr::get(&context, StringAttr::get(&context, "x"), si32);
  // doubled is used again as an operand at the end of the test. There the cast around it must be
  // looked through, so that the coefficients 2 and -1 add up to 1 and x itself comes back.
  TypedAttr doubled = build(POC::add, {x, x});
  EXPECT_EQ(doubled.getType(), si32) << str(doubled);
  // A result that is not a constant stays a SIMD expression inside a cast to the builtin type. The
  // checks below open the cast, then the product.
  auto cast = dyn_cast<CastToBuiltinAttr>(doubled);
  ASSERT_TRUE(cast) << str(doubled);
  auto product = dyn_cast<ParamOperatorAttr>(cast.getArg());
  ASSERT_TRUE(product) << str(doubled);
  EXPECT_EQ(product.getOpcode(), POC::mul);
  SIMDType simd = type("si32");
  EXPECT_EQ(product.getOperands().back(), constant(simd, {2}));
  // x + x - x is x.
  EXPECT_EQ(build(POC::add, {doubled, build(POC::mul, {x, k(si32, -1)})}), x);
}

} // namespace
