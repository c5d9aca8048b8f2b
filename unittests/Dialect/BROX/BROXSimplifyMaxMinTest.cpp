//===- BROXSimplifyMaxMinTest.cpp - Max and min simplification ------------===//

#include "SimplifyTestFixture.h"

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::Testing;

namespace {

using BROXSimplifyMaxMinTest = SimplifyFixture;

TEST_F(BROXSimplifyMaxMinTest, EdgeCases) {
  SIMDType si32 = type("si32"), si8 = type("si8"), ui8 = type("ui8"),
           ui8x2 = type("ui8", 2), si32x2 = type("si32", 2),
           idx = type("index"), uidx = type("uindex"), b1 = type("bool"),
           f32 = type("f32");
  // Some parameters share a name but differ in type, such as x in si32, si8 and two lanes of si32.
  // The type is part of the attribute, so they are separate values.
  TypedAttr x = param("x", si32), y = param("y", si32), x8 = param("x", si8),
            u = param("u", ui8), u2 = param("u", ui8x2),
            x2 = param("x", si32x2), i = param("i", idx),
            ui = param("ui", uidx), p = param("p", b1), fx = param("f", f32);
  auto k = [&](int64_t value) { return constant(si32, {value}); };
  // 2^32 is zero in its low 32 bits, so it is the larger operand against 1 at 64 bits and the
  // smaller one at 32.
  const int64_t big = int64_t(1) << 32;
  // Each case pairs the expression to build with the form it must end in. A type's largest value
  // absorbs max and vanishes from min, and the smallest does the reverse, but only if all lanes
  // hold it: [0, 5] on ui8 stays. On uindex, -1 is all ones and so the largest value at both
  // widths. On index, -2^63 is 0 at 32 bits, where dropping it from max(i, -2^63) would be wrong
  // for i = -5. Bool constants are kept although true and false are the extremes.
  std::vector<SimplifyCase> cases = {
      {"max(x)", [&] { return build(POC::max, {x}); }, [&] { return x; }},
      {"max(x, x)", [&] { return build(POC::max, {x, x}); }, [&] { return x; }},
      {"min(x, min(y, x))",
       [&] { return build(POC::min, {x, raw(POC::min, {y, x})}); },
       [&] { return sorted(POC::min, {x, y}); }},
      {"max(3, 5)", [&] { return build(POC::max, {k(3), k(5)}); },
       [&] { return k(5); }},
      {"min(3, 5)", [&] { return build(POC::min, {k(3), k(5)}); },
       [&] { return k(3); }},
      {"max(-1, 1) on si8",
       [&] {
         // Signedness decides this one: read as unsigned, -1 would be 255 and win. The ui8 case
         // after it is the mirror image, where 255 read as signed would be -1 and lose.
         return build(POC::max, {constant(si8, {-1}), constant(si8, {1})});
       },
       [&] { return constant(si8, {1}); }},
      {"max(255, 1) on ui8",
       [&] {
         return build(POC::max, {constant(ui8, {255}), constant(ui8, {1})});
       },
       [&] { return constant(ui8, {255}); }},
      {"max(x, 3, 5)", [&] { return build(POC::max, {k(3), x, k(5)}); },
       [&] { return raw(POC::max, {x, k(5)}); }},
      {"max(x, [1, 9], [4, 2])",
       [&] {
         // Constants are merged lane by lane, max(1, 4) = 4 and max(9, 2) = 9, so the result [4,
         // 9] equals neither input.
         return build(POC::max,
                      {x2, constant(si32x2, {1, 9}), constant(si32x2, {4, 2})});
       },
       [&] { return raw(POC::max, {x2, constant(si32x2, {4, 9})}); }},
      {"max(x, INT32_MAX)", [&] { return build(POC::max, {x, k(INT32_MAX)}); },
       [&] { return k(INT32_MAX); }},
      {"min(x, INT32_MIN)", [&] { return build(POC::min, {x, k(INT32_MIN)}); },
       [&] { return k(INT32_MIN); }},
      {"max(x, -128) on si8",
       [&] { return build(POC::max, {x8, constant(si8, {-128})}); },
       [&] { return x8; }},
      {"max(u, 0) on ui8",
       [&] { return build(POC::max, {u, constant(ui8, {0})}); },
       [&] { return u; }},
      {"min(u, 0) on ui8",
       [&] { return build(POC::min, {u, constant(ui8, {0})}); },
       [&] { return constant(ui8, {0}); }},
      {"min(u, 255) on ui8",
       [&] { return build(POC::min, {u, constant(ui8, {255})}); },
       [&] { return u; }},
      {"max(u, [0, 5]) keeps the constant",
       [&] { return build(POC::max, {u2, constant(ui8x2, {0, 5})}); },
       [&] { return raw(POC::max, {u2, constant(ui8x2, {0, 5})}); }},
      {"max(u, [255, 255])",
       [&] { return build(POC::max, {u2, constant(ui8x2, {255, 255})}); },
       [&] { return constant(ui8x2, {255, 255}); }},
      {"max(-1, 5) on index",
       [&] {
         // 5 is the larger at both index widths, so the fold is allowed.
         return build(POC::max, {constant(idx, {-1}), constant(idx, {5})});
       },
       [&] { return constant(idx, {5}); }},
      {"max(2^32, 1) on index stays",
       [&] {
         // The maximum is 2^32 at 64 bits, but at 32 bits it is max(0, 1) = 1. No single constant
         // gives both, so the two operands stay.
         return build(POC::max, {constant(idx, {big}), constant(idx, {1})});
       },
       [&] {
         return sorted(POC::max, {constant(idx, {big}), constant(idx, {1})});
       }},
      // Where index is 32 bits wide, 2^63 - 1 is -1 and -2^63 is 0: no
      // index value is an extreme at both widths.
      {"max(i, 2^63 - 1) on index stays",
       [&] { return build(POC::max, {i, constant(idx, {INT64_MAX})}); },
       [&] { return raw(POC::max, {i, constant(idx, {INT64_MAX})}); }},
      {"min(i, -2^63) on index stays",
       [&] { return build(POC::min, {i, constant(idx, {INT64_MIN})}); },
       [&] { return raw(POC::min, {i, constant(idx, {INT64_MIN})}); }},
      {"max(i, -2^63) on index keeps the constant",
       [&] { return build(POC::max, {i, constant(idx, {INT64_MIN})}); },
       [&] { return raw(POC::max, {i, constant(idx, {INT64_MIN})}); }},
      {"min(ui, 0) on uindex",
       [&] { return build(POC::min, {ui, constant(uidx, {0})}); },
       [&] { return constant(uidx, {0}); }},
      {"max(ui, 2^64 - 1) on uindex",
       [&] { return build(POC::max, {ui, constant(uidx, {-1})}); },
       [&] { return constant(uidx, {-1}); }},
      {"max(ui, 0) on uindex",
       [&] { return build(POC::max, {ui, constant(uidx, {0})}); },
       [&] { return ui; }},
      {"max(p, true) stays",
       [&] { return build(POC::max, {p, constant(b1, {1})}); },
       [&] { return raw(POC::max, {p, constant(b1, {1})}); }},
      {"max(p, false) stays",
       [&] { return build(POC::max, {p, constant(b1, {0})}); },
       [&] { return raw(POC::max, {p, constant(b1, {0})}); }},
      {"float constants are not folded",
       [&] {
         return build(POC::max, {floats(f32, {1.0}), floats(f32, {2.0})});
       },
       [&] {
         return sorted(POC::max, {floats(f32, {1.0}), floats(f32, {2.0})});
       }},
      {"a float constant is not tested",
       [&] { return build(POC::max, {fx, floats(f32, {-INFINITY})}); },
       [&] { return raw(POC::max, {fx, floats(f32, {-INFINITY})}); }},
      {"a sugared constant is neither folded nor tested",
       [&] { return build(POC::max, {x, sugared("m", k(INT32_MAX)), k(1)}); },
       [&] { return sorted(POC::max, {x, sugared("m", k(INT32_MAX)), k(1)}); }},
  };
  runCases(cases);
}

TEST_F(BROXSimplifyMaxMinTest, CommonFactor) {
  SIMDType si32 = type("si32"), ui8 = type("ui8");
  TypedAttr a = param("a", si32), b = param("b", si32), c = param("c", si32);
  auto k = [&](int64_t value) { return constant(si32, {value}); };
  // Exact products are what allows a factor to be taken out; the cases with raw POC::mul show that
  // wrapping ones are left alone.
  auto nw = [&](ArrayRef<TypedAttr> operands) {
    return raw(POC::mul_no_wrap, operands);
  };
  // max(a * 4, b * 4) becomes max(a, b) * 4 when every operand is an exact product with the same
  // constant factor. Factors 4 and 2 do not share their 2, a bare b blocks the rule, and min is
  // not rewritten. Zero counts as non-negative, so it is taken out and max(a, b) * 0 then
  // collapses to 0.
  std::vector<SimplifyCase> cases = {
      {"max(a * 4, b * 4)",
       [&] { return build(POC::max, {nw({a, k(4)}), nw({b, k(4)})}); },
       [&] { return raw(POC::mul_no_wrap, {sorted(POC::max, {a, b}), k(4)}); }},
      {"max(a * b * 4, c * 4)",
       [&] { return build(POC::max, {nw({a, b, k(4)}), nw({c, k(4)})}); },
       [&] {
         // Removing the 4 leaves a product on one side and the bare c on the other, so the
         // remaining factors need not have the same shape.
         return raw(POC::mul_no_wrap,
                    {sorted(POC::max, {nw({a, b}), c}), k(4)});
       }},
      {"max(a * 4, b * 2) stays",
       [&] { return build(POC::max, {nw({a, k(4)}), nw({b, k(2)})}); },
       [&] { return sorted(POC::max, {nw({a, k(4)}), nw({b, k(2)})}); }},
      {"wrapping products stay",
       [&] {
         // With a = 2^29 and b = 1 in si32, a * 4 wraps to -2^31 and the maximum is 4. Taking the
         // factor out would give 2^29 * 4, which wraps to -2^31.
         return build(POC::max,
                      {raw(POC::mul, {a, k(4)}), raw(POC::mul, {b, k(4)})});
       },
       [&] {
         return sorted(POC::max,
                       {raw(POC::mul, {a, k(4)}), raw(POC::mul, {b, k(4)})});
       }},
      {"max(a * 4, b) stays",
       [&] { return build(POC::max, {nw({a, k(4)}), b}); },
       [&] { return sorted(POC::max, {nw({a, k(4)}), b}); }},
      {"min keeps its products",
       [&] { return build(POC::min, {nw({a, k(4)}), nw({b, k(4)})}); },
       [&] { return sorted(POC::min, {nw({a, k(4)}), nw({b, k(4)})}); }},
      {"a zero factor is taken out, and absorbs",
       [&] { return build(POC::max, {nw({a, k(0)}), nw({b, k(0)})}); },
       [&] { return k(0); }},
      {"unsigned factors are never negative",
       [&] {
         // As a signed byte 200 would be -56 and would block the rule. The parameters are made
         // anew in the expected lambda, which works because equal attributes are the same object.
         TypedAttr p = param("p", ui8), q = param("q", ui8);
         TypedAttr f = constant(ui8, {200});
         return build(POC::max, {nw({p, f}), nw({q, f})});
       },
       [&] {
         TypedAttr p = param("p", ui8), q = param("q", ui8);
         return raw(POC::mul_no_wrap,
                    {sorted(POC::max, {p, q}), constant(ui8, {200})});
       }},
  };
  runCases(cases);
}

// max(a * c, b * c) is max(a, b) * c only when c is not negative: with
// c = -2, a = 1, b = 2 the maximum of the products is -2, while
// max(a, b) * c is -4.
TEST_F(BROXSimplifyMaxMinTest, NegativeFactorIsNotTakenOut) {
  SIMDType si32 = type("si32"), si32x2 = type("si32", 2);
  TypedAttr a = param("a", si32), b = param("b", si32);
  TypedAttr minusTwo = constant(si32, {-2});
  // This form is evaluated as well as the simplified one, to show that the numbers themselves give
  // -2 before the simplifier's answer is held to the same value.
  TypedAttr written = raw(POC::max, {raw(POC::mul_no_wrap, {a, minusTwo}),
                                     raw(POC::mul_no_wrap, {b, minusTwo})});
  TypedAttr simplified =
      build(POC::max, {raw(POC::mul_no_wrap, {a, minusTwo}),
                       raw(POC::mul_no_wrap, {b, minusTwo})});
  // The environment is keyed by the parameter attributes, and its values are 32 bits wide to match
  // si32.
  llvm::DenseMap<Attribute, llvm::APInt> env{{a, llvm::APInt(32, 1)},
                                             {b, llvm::APInt(32, 2)}};
  // Sign extension matters: the 32-bit pattern of -2 read without it would be 4294967294.
  EXPECT_EQ(evaluate(written, env)->getSExtValue(), -2);
  EXPECT_EQ(evaluate(simplified, env)->getSExtValue(), -2) << str(simplified);
  // Equal values at one point do not prove that the form is unchanged, so the products themselves
  // are compared too.
  EXPECT_EQ(simplified,
            sorted(POC::max, {raw(POC::mul_no_wrap, {a, minusTwo}),
                              raw(POC::mul_no_wrap, {b, minusTwo})}));

  // One negative element is enough to keep the products.
  TypedAttr a2 = param("a", si32x2), b2 = param("b", si32x2);
  // Lane 0 alone would allow the factor to be taken out, since 3 is positive; the -1 in lane 1
  // forbids it for the whole vector.
  TypedAttr mixed = constant(si32x2, {3, -1});
  TypedAttr products[] = {raw(POC::mul_no_wrap, {a2, mixed}),
                          raw(POC::mul_no_wrap, {b2, mixed})};
  EXPECT_EQ(build(POC::max, products), sorted(POC::max, products));
}

// An index factor must not be negative at either index width: 2^31 is
// negative where index is 32 bits wide.
TEST_F(BROXSimplifyMaxMinTest, IndexFactorNonNegativeAtBothWidths) {
  SIMDType idx = type("index"), uidx = type("uindex");
  // 2^31 - 1 is the largest index that is positive at both widths. 2^32 is allowed as well,
  // because at 32 bits it becomes 0, which is not negative. On uindex the same 2^31 is taken out,
  // since unsigned values have no sign.
  for (auto [ty, factor, taken] :
       {std::tuple{idx, int64_t(1) << 31, false},
        std::tuple{idx, (int64_t(1) << 31) - 1, true},
        std::tuple{idx, int64_t(1) << 32, true},
        std::tuple{uidx, int64_t(1) << 31, true}}) {
    TypedAttr a = param("a", ty), b = param("b", ty);
    TypedAttr c = constant(ty, {factor});
    TypedAttr products[] = {raw(POC::mul_no_wrap, {a, c}),
                            raw(POC::mul_no_wrap, {b, c})};
    // When the factor is refused, the expected value holds the same two products in sorted order,
    // so a partial rewrite would fail as well.
    TypedAttr expected =
        taken ? raw(POC::mul_no_wrap, {sorted(POC::max, {a, b}), c})
              : sorted(POC::max, products);
    EXPECT_EQ(build(POC::max, products), expected) << factor;
  }
}

} // namespace
