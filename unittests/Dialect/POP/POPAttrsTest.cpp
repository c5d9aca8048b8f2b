//===- POPAttrsTest.cpp ---------------------------------------------------===//
//
// Uniquing, the exact literal arithmetic, conversions, the parameter-value
// answers (constancy, validation, order) and the rebuild of the attributes
// when their sub-elements are replaced.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/APInt.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::Testing;
namespace POP = Q::BROX::POP;
using Q::IPInt;
using Q::IPRational;

namespace {

// Short ways to spell literals, parameters and operators. The builders return the general typed
// attribute, because the result may be a folded literal or a kept expression.
class POPAttrsTest : public DialectTestFixture {
protected:
  // Takes decimal text, since many values in these tests do not fit in a 64-bit integer.
  IPInt num(llvm::StringRef decimal) {
    Q::ErrorOr<IPInt> value = IPInt::fromString(decimal);
    EXPECT_TRUE(bool(value)) << decimal.str();
    return *value;
  }
  POP::IntLiteralAttr lit(llvm::StringRef decimal) {
    return POP::IntLiteralAttr::get(&context, num(decimal));
  }
  // A named parameter without a value: it keeps an expression symbolic until a replacer supplies
  // one.
  TypedAttr paramRef(llvm::StringRef name, llvm::StringRef type) {
    return llvm::cast<TypedAttr>(
        parseAttr(("#brox.param.decl.ref<\"" + name + "\"> : " + type).str()));
  }
  // With two literals the result is normally an IntLiteralAttr, otherwise an IntLiteralBinAttr;
  // callers that care check which one they got.
  TypedAttr intBin(POP::IntLiteralBinKind kind, TypedAttr lhs, TypedAttr rhs) {
    return POP::IntLiteralBinAttr::get(
        &context, lhs, rhs, POP::IntLiteralBinKindAttr::get(&context, kind));
  }
};

// Equality of MLIR attributes is identity in the context, so each EXPECT_EQ here means that two
// spellings led to the same stored attribute.
TEST_F(POPAttrsTest, LiteralsAreUniquedByValue) {
  // The bit width of the input is not part of the key: 5 in 64 bits and 5 in 8 bits are one
  // literal.
  EXPECT_EQ(POP::IntLiteralAttr::get(&context, IPInt(llvm::APInt(64, 5))),
            POP::IntLiteralAttr::get(&context, IPInt(llvm::APInt(8, 5))));
  EXPECT_NE(lit("-1"), lit("1"));
  // 2/4 is reduced to 1/2 before uniquing.
  EXPECT_EQ(POP::FloatLiteralAttr::get(&context, IPRational(2, 4)),
            POP::FloatLiteralAttr::get(&context, IPRational(1, 2)));
  auto nanKind = POP::FloatLiteralSpecialValuesAttr::get(
      &context, POP::FloatLiteralSpecialValues::nan);
  // A special value has no use for a number, so the 3/1 is dropped. If it were kept, there would
  // be several unequal nans.
  auto withValue =
      POP::FloatLiteralAttr::get(&context, nanKind, IPRational(3, 1));
  EXPECT_EQ(withValue,
            POP::FloatLiteralAttr::get(&context, nanKind, std::nullopt));
  EXPECT_FALSE(withValue.getRational().has_value());
}

// Operations without a mathematical integer result still give a literal, mostly 0, so that folding
// an expression cannot stop the program.
TEST_F(POPAttrsTest, IntegerOperatorsNeverTrap) {
  using K = POP::IntLiteralBinKind;
  // Division rounds down and the remainder takes the divisor's sign: -7 / 2 = -4, and 7 mod -3 = 7
  // - (-3 * -3) = -2. Right shifts round down as well, so -5 >> 1 is -3 and -1 stays -1 however
  // far it moves. Negative shift counts and zero divisors give 0. Bit operators act as if the sign
  // extended without end: -8 | 7 = -1. Sums and products do not wrap.
  struct Case {
    K kind;
    const char *a, *b, *result;
  } cases[] = {
      {K::floordiv, "7", "2", "3"},
      {K::floordiv, "-7", "2", "-4"},
      {K::floordiv, "7", "-2", "-4"},
      {K::floordiv, "-7", "-2", "3"},
      {K::floordiv, "-6", "3", "-2"},
      {K::floordiv, "5", "0", "0"},
      {K::mod, "7", "3", "1"},
      {K::mod, "-7", "3", "2"},
      {K::mod, "7", "-3", "-2"},
      {K::mod, "-7", "-3", "-1"},
      {K::mod, "0", "-5", "0"},
      {K::mod, "5", "0", "0"},
      {K::lshift, "1", "100", "1267650600228229401496703205376"},
      {K::lshift, "3", "-1", "0"},
      {K::rshift, "3", "-1", "0"},
      {K::rshift, "-5", "1", "-3"},
      {K::rshift, "-1", "1000", "-1"},
      {K::rshift, "5", "18446744073709551616", "0"},
      {K::pow, "2", "10", "1024"},
      {K::pow, "0", "0", "1"},
      {K::pow, "0", "-1", "0"},
      {K::pow, "1", "-5", "1"},
      {K::pow, "-1", "-3", "-1"},
      {K::pow, "-1", "-4", "1"},
      {K::pow, "2", "-1", "0"},
      // Exponents far too wide to square and multiply over.
      {K::pow, "-1",
       "100000000000000000000000000000000000000000000000000000000000000001",
       "-1"},
      {K::pow, "1",
       "100000000000000000000000000000000000000000000000000000000000000001",
       "1"},
      {K::pow, "0",
       "100000000000000000000000000000000000000000000000000000000000000001",
       "0"},
      {K::pow, "-2", "-1", "0"},
      {K::_and, "-8", "7", "0"},
      {K::_or, "-8", "7", "-1"},
      {K::_xor, "-1", "1", "-2"},
      {K::_and, "-1", "5", "5"},
      {K::add, "18446744073709551615", "1", "18446744073709551616"},
      {K::sub, "0", "9223372036854775808", "-9223372036854775808"},
      {K::mul, "-4294967296", "4294967296", "-18446744073709551616"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(POP::stringifyIntLiteralBinKind(c.kind)) + " " +
                 c.a + " " + c.b);
    // Both sides are uniqued, so comparing the attributes compares the values and also proves that
    // the expression folded to a literal.
    EXPECT_EQ(intBin(c.kind, lit(c.a), lit(c.b)), lit(c.result));
  }
}

// A huge result is not an error when the attribute is built. The expression is kept, and
// validateForElaborator gives the reason later.
TEST_F(POPAttrsTest, ResultsTooWideStaySymbolic) {
  for (auto [kind, a, b] :
       {std::tuple{POP::IntLiteralBinKind::lshift, "1", "2000000"},
        std::tuple{POP::IntLiteralBinKind::pow, "3", "1000000"},
        std::tuple{POP::IntLiteralBinKind::lshift, "1",
                   "100000000000000000000"}}) {
    TypedAttr result = intBin(kind, lit(a), lit(b));
    // The limit concerns the size of the result: 3^1000000 needs about 1.58 million bits and stays
    // symbolic, while 2^100000 with its 100001 bits is computed below.
    auto symbolic = llvm::dyn_cast<POP::IntLiteralBinAttr>(result);
    ASSERT_TRUE(symbolic) << a << " " << b;
    Q::ErrorOrSuccess valid =
        llvm::cast<Q::BROX::ParameterAttr>(result).validateForElaborator();
    ASSERT_FALSE(bool(valid));
    EXPECT_STREQ(valid.getError(), "integer literal result too large");
  }
  // A large but bounded power is computed.
  EXPECT_TRUE(llvm::isa<POP::IntLiteralAttr>(
      intBin(POP::IntLiteralBinKind::pow, lit("2"), lit("100000"))));
}

// One unknown operand is enough to keep the whole expression, which then does not count as
// constant.
TEST_F(POPAttrsTest, SymbolicOperandsKeepTheExpression) {
  TypedAttr n = paramRef("N", "!pop.int_literal");
  TypedAttr bin = intBin(POP::IntLiteralBinKind::add, n, lit("1"));
  ASSERT_TRUE(llvm::isa<POP::IntLiteralBinAttr>(bin));
  // Operands are not reordered, so N + 1 and 1 + N are different attributes.
  EXPECT_NE(bin, intBin(POP::IntLiteralBinKind::add, lit("1"), n));
  auto cmp = POP::IntLiteralCmpAttr::get(
      &context,
      POP::IntLiteralCmpPredAttr::get(&context, POP::IntLiteralCmpPred::lt),
      lit("1"), lit("2"));
  // A comparison of two literals folds to a plain boolean attribute and leaves the literal type
  // behind.
  EXPECT_EQ(cmp, BoolAttr::get(&context, true));
  auto isConstant = [](TypedAttr attr) {
    return llvm::cast<Q::BROX::ParameterAttr>(attr).isConstant();
  };
  EXPECT_FALSE(isConstant(bin));
  EXPECT_TRUE(isConstant(lit("3")));
  // A nan is a value like others here: it is constant although it has no rational.
  EXPECT_TRUE(isConstant(POP::FloatLiteralAttr::get(
      &context, POP::FloatLiteralSpecialValues::nan)));
}

// The replacer rebuilds an attribute through its own builder, so an expression folds as soon as
// its operands are known: N * 6 with N = 7 gives 42.
TEST_F(POPAttrsTest, SubstitutionFoldsThroughTheBuilders) {
  TypedAttr n = paramRef("N", "!pop.int_literal");
  TypedAttr bin = intBin(POP::IntLiteralBinKind::mul, n, lit("6"));
  AttrTypeReplacer replacer;
  replacer.addReplacement([&](Attribute attr) -> std::optional<Attribute> {
    if (attr == n)
      return lit("7");
    // An empty answer means no replacement for this attribute, and the replacer then looks into
    // its sub-elements.
    return std::nullopt;
  });
  EXPECT_EQ(replacer.replace(bin), lit("42"));

  // A concrete list turns the variadic view into an array value.
  Builder b(&context);
  auto listType = Q::BROX::ParamListType::get(b.getIndexType());
  TypedAttr v = paramRef("V", "!brox.param_list<index>");
  // V has no known length, so there is no array type to give it and the view must stay a view.
  TypedAttr view = POP::VariadicToArrayAttr::get(v);
  ASSERT_TRUE(llvm::isa<POP::VariadicToArrayAttr>(view));
  auto list = Q::BROX::ParamListAttr::get(
      &context, {b.getIndexAttr(1), b.getIndexAttr(2)}, listType);
  AttrTypeReplacer toList;
  toList.addReplacement([&](Attribute attr) -> std::optional<Attribute> {
    if (attr == v)
      return list;
    return std::nullopt;
  });
  auto array = llvm::dyn_cast<POP::ArrayAttr>(toList.replace(view));
  ASSERT_TRUE(array);
  // The length 2 comes from the list that replaced V.
  EXPECT_EQ(array.getType(), POP::ArrayType::get(2, b.getIndexType()));
  EXPECT_TRUE(array.isConstant());
}

// A replacement that would give an aggregate of the wrong type must leave the old attribute whole
// instead of building an invalid one.
TEST_F(POPAttrsTest, BrokenAggregatesKeepTheirForm) {
  Builder b(&context);
  Type i32 = b.getI32Type();
  auto unionType = POP::UnionType::get(&context, {b.getIndexType(), i32});
  auto value = POP::UnionAttr::get(b.getIndexAttr(3), unionType);
  AttrTypeReplacer replacer;
  replacer.addReplacement([&](Attribute attr) -> std::optional<Attribute> {
    // Swaps the index 3 for a float, which is neither a member type of the union (index or i32)
    // nor the array's element type.
    if (attr == b.getIndexAttr(3))
      return b.getF32FloatAttr(1.0);
    return std::nullopt;
  });
  // The unchanged attribute comes back, not a null and not a partly replaced value.
  EXPECT_EQ(replacer.replace(value), value);

  auto array = POP::ArrayAttr::get({b.getIndexAttr(3)},
                                   POP::ArrayType::get(1, b.getIndexType()));
  EXPECT_EQ(replacer.replace(array), array);
}

// Converts the exact integer straight to the target type. An intermediate 64-bit step would lose
// the high bits that several rows depend on.
TEST_F(POPAttrsTest, ConversionsRoundOnceAtTheMachineType) {
  // Integers keep the value modulo the width: 300 - 256 = 44 for ui8. A bool asks whether the
  // whole number is nonzero, so 2^64 is true although its low 64 bits are zero. Floats round to
  // nearest even: 9007199254740993 = 2^53 + 1 becomes 2^53, and 10^39 exceeds the f32 range and
  // becomes +Inf.
  struct Case {
    const char *value, *type, *result;
  } cases[] = {
      {"300", "!brox.scalar<ui8>", "#brox<simd 44> : !brox.scalar<ui8>"},
      {"-1", "!brox.scalar<ui8>", "#brox<simd 255> : !brox.scalar<ui8>"},
      {"-1", "!brox.scalar<si64>", "#brox<simd -1> : !brox.scalar<si64>"},
      {"5", "!brox.scalar<bool>", "#brox<simd true> : !brox.scalar<bool>"},
      {"0", "!brox.scalar<bool>", "#brox<simd false> : !brox.scalar<bool>"},
      {"-2", "!brox.scalar<index>", "#brox<simd -2> : !brox.scalar<index>"},
      // Values wider than 64 bits wrap modulo 2^64.
      {"9223372036854775808", "!brox.scalar<si64>",
       "#brox<simd -9223372036854775808> : !brox.scalar<si64>"},
      {"18446744073709551615", "!brox.scalar<si64>",
       "#brox<simd -1> : !brox.scalar<si64>"},
      {"18446744073709551617", "!brox.scalar<si64>",
       "#brox<simd 1> : !brox.scalar<si64>"},
      {"18446744073709551615", "!brox.scalar<ui64>",
       "#brox<simd 18446744073709551615> : !brox.scalar<ui64>"},
      {"-18446744073709551617", "!brox.scalar<index>",
       "#brox<simd -1> : !brox.scalar<index>"},
      {"340282366920938463463374607431768211457", "!brox.scalar<ui8>",
       "#brox<simd 1> : !brox.scalar<ui8>"},
      {"18446744073709551616", "!brox.scalar<bool>",
       "#brox<simd true> : !brox.scalar<bool>"},
      {"18446744073709551617", "!brox.scalar<f64>",
       "#brox<simd \"1.8446744073709552E+19\"> : !brox.scalar<f64>"},
      {"9007199254740993", "!brox.scalar<f64>",
       "#brox<simd \"9007199254740992\"> : !brox.scalar<f64>"},
      {"1000000000000000000000000000000000000000", "!brox.scalar<f32>",
       "#brox<simd \"+Inf\"> : !brox.scalar<f32>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.value) + " to " + c.type);
    TypedAttr converted = POP::IntLiteralConvertAttr::get(
        &context, parseType(c.type), lit(c.value));
    // Compares the printed form, so type and value are checked together.
    EXPECT_EQ(printed(converted), c.result);
  }
}

// Two reasons to stay unfolded, each with its own message: the target's element type is still a
// parameter, or the input is.
TEST_F(POPAttrsTest, ConversionsThatCannotConvertSayWhy) {
  Type unresolved = parseType("!brox.simd<1, D>");
  TypedAttr pending =
      POP::IntLiteralConvertAttr::get(&context, unresolved, lit("5"));
  ASSERT_TRUE(llvm::isa<POP::IntLiteralConvertAttr>(pending));
  Q::ErrorOrSuccess valid =
      llvm::cast<Q::BROX::ParameterAttr>(pending).validateForElaborator();
  ASSERT_FALSE(bool(valid));
  EXPECT_STREQ(valid.getError(), "Must have resolved valid DType");

  // Here the target is known and the input is not, the reverse of the case above.
  TypedAttr symbolicInput =
      POP::IntLiteralConvertAttr::get(&context, parseType("!brox.scalar<si32>"),
                                      paramRef("N", "!pop.int_literal"));
  Q::ErrorOrSuccess why =
      llvm::cast<Q::BROX::ParameterAttr>(symbolicInput).validateForElaborator();
  ASSERT_FALSE(bool(why));
  EXPECT_STREQ(why.getError(), "input must be IntLiteralAttr");
}

// Finite values are exact fractions: 1/10 + 2/10 is 3/10 here, which a double would miss.
// Infinities, nan and the negative zero are separate special values.
TEST_F(POPAttrsTest, FloatOperatorsFollowFloatingPointRules) {
  using K = POP::FloatLiteralSpecialValues;
  using Op = POP::FloatLiteralBinKind;
  // Accepts either a fraction written as numerator|denominator or the name of a special value.
  auto value = [&](const char *text) -> TypedAttr {
    return llvm::cast<TypedAttr>(parseAttr(std::string("#pop.float_literal<") +
                                           text + "> : !pop.float_literal"));
  };
  // The plain zero is the positive one, so signs must be tracked: 0 * -2 gives neg_zero, and -2 *
  // neg_zero gives 0. Take the table as the reference rather than a host double, since 1 / 0 is
  // nan and neg_zero + neg_zero is the plain zero. floordiv rounds down, so -7 / 2 is -4 and -1/2
  // over 1 is -1.
  struct Case {
    Op op;
    const char *a, *b, *result;
  } cases[] = {
      {Op::add, "1|10", "2|10", "3|10"},
      {Op::add, "neg_zero", "0|1", "0|1"},
      {Op::add, "neg_zero", "neg_zero", "0|1"},
      {Op::add, "inf", "neg_inf", "nan"},
      {Op::add, "neg_zero", "inf", "inf"},
      {Op::sub, "neg_zero", "0|1", "neg_zero"},
      {Op::sub, "neg_zero", "3|1", "-3|1"},
      {Op::sub, "0|1", "neg_zero", "0|1"},
      {Op::sub, "inf", "inf", "nan"},
      {Op::sub, "inf", "neg_inf", "inf"},
      {Op::mul, "0|1", "-2|1", "neg_zero"},
      {Op::mul, "-2|1", "neg_zero", "0|1"},
      {Op::mul, "3|1", "neg_zero", "neg_zero"},
      {Op::mul, "0|1", "inf", "nan"},
      {Op::mul, "neg_inf", "-1|1", "inf"},
      {Op::truediv, "1|1", "0|1", "nan"},
      {Op::truediv, "0|1", "-3|1", "neg_zero"},
      {Op::truediv, "-1|1", "inf", "neg_zero"},
      {Op::truediv, "1|1", "neg_inf", "neg_zero"},
      {Op::truediv, "inf", "inf", "nan"},
      {Op::truediv, "neg_zero", "-2|1", "0|1"},
      {Op::floordiv, "7|1", "2|1", "3|1"},
      {Op::floordiv, "-7|1", "2|1", "-4|1"},
      {Op::floordiv, "-1|2", "1|1", "-1|1"},
      {Op::floordiv, "0|1", "-3|1", "neg_zero"},
      {Op::floordiv, "1|1", "inf", "0|1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(POP::stringifyFloatLiteralBinKind(c.op)) + " " +
                 c.a + " " + c.b);
    TypedAttr result = POP::FloatLiteralBinAttr::get(
        &context, value(c.a), value(c.b),
        POP::FloatLiteralBinKindAttr::get(&context, c.op));
    EXPECT_EQ(result, value(c.result));
  }
  (void)K::normal;
}

// A nan makes every predicate in the table false except `ne`. The two zeros are equal, so neg_zero
// >= 0 holds, and neither zero is less than the other.
TEST_F(POPAttrsTest, FloatComparisonsOrderSpecialValues) {
  using P = POP::FloatLiteralCmpPred;
  auto value = [&](const char *text) -> TypedAttr {
    return llvm::cast<TypedAttr>(parseAttr(std::string("#pop.float_literal<") +
                                           text + "> : !pop.float_literal"));
  };
  // Fractions are compared exactly, as in 1/3 < 1/2, and the infinities lie outside all finite
  // values but equal themselves.
  struct Case {
    P pred;
    const char *a, *b;
    bool result;
  } cases[] = {
      {P::eq, "neg_zero", "0|1", true},  {P::ne, "nan", "nan", true},
      {P::eq, "nan", "nan", false},      {P::lt, "nan", "1|1", false},
      {P::ge, "nan", "1|1", false},      {P::gt, "1|1", "nan", false},
      {P::lt, "neg_inf", "inf", true},   {P::le, "inf", "inf", true},
      {P::lt, "1|3", "1|2", true},       {P::lt, "neg_zero", "neg_zero", false},
      {P::lt, "-1|2", "neg_zero", true}, {P::gt, "inf", "5|1", true},
      {P::lt, "inf", "neg_inf", false},  {P::ge, "neg_zero", "0|1", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(POP::stringifyFloatLiteralCmpPred(c.pred)) + " " +
                 c.a + " " + c.b);
    TypedAttr result = POP::FloatLiteralCmpAttr::get(
        &context, POP::FloatLiteralCmpPredAttr::get(&context, c.pred),
        value(c.a), value(c.b));
    EXPECT_EQ(result, BoolAttr::get(&context, c.result));
  }
}

// The comparison must order unlike kinds consistently (integers, fractions, special values and
// symbolic expressions), because std::sort has undefined behaviour without a strict weak order.
TEST_F(POPAttrsTest, LiteralsSortIntoOneOrder) {
  std::vector<Attribute> values = {
      lit("3"),
      lit("-100000000000000000000"),
      lit("0"),
      lit("7"),
      POP::FloatLiteralAttr::get(&context, IPRational(1, 3)),
      POP::FloatLiteralAttr::get(&context, IPRational(-1, 2)),
      POP::FloatLiteralAttr::get(&context, POP::FloatLiteralSpecialValues::nan),
      POP::FloatLiteralAttr::get(&context, POP::FloatLiteralSpecialValues::inf),
      intBin(POP::IntLiteralBinKind::add, paramRef("N", "!pop.int_literal"),
             lit("1"))};
  std::vector<Attribute> first = values;
  std::sort(first.begin(), first.end(), Q::BROX::ParameterAttr::compare);
  // The fixed seed repeats the same shuffles on every run, so a failing round can be reproduced.
  std::mt19937 random(37);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(values.begin(), values.end(), random);
    std::vector<Attribute> sorted = values;
    std::sort(sorted.begin(), sorted.end(), Q::BROX::ParameterAttr::compare);
    // Fails if two different attributes compare as equal, since their order could then depend on
    // the shuffle.
    EXPECT_EQ(sorted, first);
  }
  // Integers order by signed value, so -1 comes before 2.
  EXPECT_TRUE(Q::BROX::ParameterAttr::compare(lit("-1"), lit("2")));
  EXPECT_FALSE(Q::BROX::ParameterAttr::compare(lit("2"), lit("-1")));
}

// The walk must visit the parts in the order the rebuild expects them. With the operands of a
// subtraction swapped, the replacer would silently build another expression.
TEST_F(POPAttrsTest, SubElementsWalkInKeyOrder) {
  TypedAttr n = paramRef("N", "!pop.int_literal");
  TypedAttr bin = intBin(POP::IntLiteralBinKind::sub, n, lit("4"));
  // First the two operands, then the operator kind, the same order in which the builder takes
  // them.
  EXPECT_EQ(walked(bin),
            (std::vector<std::string>{printed(n), printed(lit("4")),
                                      "#pop<int_literal.bin_kind sub>"}));
  // Feeding the walked parts back gives the identical attribute, so none was lost or moved.
  EXPECT_EQ(rebuiltFromWalk(bin), bin);
  // An integer literal holds a number only, with no attribute or type inside to visit.
  EXPECT_TRUE(walked(lit("9")).empty());
  Builder b(&context);
  auto array = POP::ArrayAttr::get({b.getIndexAttr(1)},
                                   POP::ArrayType::get(1, b.getIndexType()));
  // Elements come before the array's type.
  EXPECT_EQ(walked(array), (std::vector<std::string>{printed(b.getIndexAttr(1)),
                                                     "!pop.array<1, index>"}));
  EXPECT_EQ(rebuiltFromWalk(array), array);
}

} // namespace

namespace {

// Works on attributes in their textual form, and tests folding by putting a value in the place of
// a parameter.
class POPExpressionTest : public DialectTestFixture {
protected:
  TypedAttr typed(llvm::StringRef text) {
    return llvm::cast<TypedAttr>(parseAttr(text));
  }
  /// `attr` with every use of `from` replaced by `to`.
  static Attribute substitute(Attribute attr, Attribute from, Attribute to) {
    AttrTypeReplacer replacer;
    replacer.addReplacement([&](Attribute sub) -> std::optional<Attribute> {
      // Uniquing makes this identity test enough to find each use of `from`, however deep it lies.
      if (sub == from)
        return to;
      return std::nullopt;
    });
    return replacer.replace(attr);
  }
};

// Each row gives an expression over a parameter, the parameter itself, its value and the printed
// result after folding.
TEST_F(POPExpressionTest, SymbolicExpressionsFoldOnceTheirOperandsAreKnown) {
  // A few results traced: the reduction gives 12 & 10 = 8, the cast keeps 300 - 256 = 44 in ui8,
  // the string size is 4 for "four", and the fraction 1/4 prints as 0.25.
  struct Case {
    const char *expression, *parameter, *value, *folded;
  } cases[] = {
      {"#pop.simd_neg<#brox.param.decl.ref<\"X\"> : !brox.scalar<si8>>",
       "#brox.param.decl.ref<\"X\"> : !brox.scalar<si8>",
       "#brox<simd 5> : !brox.scalar<si8>",
       "#brox<simd -5> : !brox.scalar<si8>"},
      {"#pop.simd_reduce_and<#brox.param.decl.ref<\"V\"> : !brox.simd<2, "
       "ui8>> : !brox.scalar<ui8>",
       "#brox.param.decl.ref<\"V\"> : !brox.simd<2, ui8>",
       "#brox.simd<12, 10> : !brox.simd<2, ui8>",
       "#brox<simd 8> : !brox.scalar<ui8>"},
      {"#pop.string_concat<\"a\", S>",
       "#brox.param.decl.ref<\"S\"> : "
       "!brox.string",
       "\"bc\" : !brox.string", "\"abc\" : !brox.string"},
      {"#pop.string_size<S>", "#brox.param.decl.ref<\"S\"> : !brox.string",
       "\"four\" : !brox.string", "4 : index"},
      {"#pop.cast<#brox.param.decl.ref<\"X\"> : !brox.scalar<si32>> : "
       "!brox.scalar<ui8>",
       "#brox.param.decl.ref<\"X\"> : !brox.scalar<si32>",
       "#brox<simd 300> : !brox.scalar<si32>",
       "#brox<simd 44> : !brox.scalar<ui8>"},
      {"#pop.dtype_to_ui8<D>", "#brox.param.decl.ref<\"D\"> : !brox.dtype",
       "#brox.dtype.constant<uindex> : !brox.dtype", "4 : ui8"},
      {"#pop.float_literal_convert<F> : !brox.scalar<f32>",
       "#brox.param.decl.ref<\"F\"> : !pop.float_literal",
       "#pop.float_literal<1|4> : !pop.float_literal",
       "#brox<simd \"0.25\"> : !brox.scalar<f32>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expression);
    Attribute expression = parseAttr(c.expression);
    // Makes sure that the text did not fold while it was parsed, since the substitution below
    // would then prove nothing.
    ASSERT_EQ(expression.getDialect().getNamespace(), "pop");
    // Parsing the same text twice gives one uniqued attribute.
    EXPECT_EQ(parseAttr(c.expression), expression);
    Attribute folded =
        substitute(expression, parseAttr(c.parameter), parseAttr(c.value));
    EXPECT_EQ(printed(folded), c.folded);
  }
}

// Floor, ceiling and truncation of constants fold in every float format to
// the value computed in double, or not at all where the format cannot hold
// it; APFloat's own rounding gets the narrow formats wrong (f6E2M3FN rounds
// 1.5 to 0).
TEST_F(POPExpressionTest, RoundingFoldsHoldInNarrowFormats) {
  using Rounding = llvm::RoundingMode;
  // Pairs each builder with the APFloat rounding mode that computes the same function in double.
  struct Fold {
    const char *name;
    TypedAttr (*get)(TypedAttr);
    Rounding mode;
  };
  const Fold folds[] = {
      {"floor", POP::SIMDFloorAttr::get, Rounding::TowardNegative},
      {"ceil", POP::SIMDCeilAttr::get, Rounding::TowardPositive},
      {"trunc", POP::SIMDTruncAttr::get, Rounding::TowardZero}};
  // From very narrow formats up to f32, where every input of the inner loop fits.
  for (const char *format : {"f4e2m1fn", "f6e2m3fn", "f6e3m2fn", "f8e4m3fn",
                             "f8e5m2", "f8e8m0fnu", "f32"}) {
    std::optional<Q::BROX::BROXDType> dtype =
        Q::BROX::BROXDType::getFromString(format);
    ASSERT_TRUE(dtype) << format;
    const llvm::fltSemantics &semantics = *dtype->getFloatSemantics();
    auto scalar = Q::BROX::SIMDType::get(&context, 1, *dtype);
    for (double number : {0.25, 0.5, 0.75, 1.5, 2.5, 3.5, -1.5, -2.5}) {
      // Converted in place below, so after the check `value` holds the number in the tested
      // format.
      llvm::APFloat value(number);
      bool inexact;
      // Inputs the format cannot hold exactly are skipped, because the expected result is computed
      // from the original double. For example, 2.5 needs two fraction bits and f4e2m1fn has one.
      if (value.convert(semantics, llvm::APFloat::rmNearestTiesToEven,
                        &inexact) != llvm::APFloat::opOK ||
          inexact)
        continue;
      TypedAttr operand =
          Q::BROX::SIMDAttr::get(Q::BROX::DTypeValue(value, *dtype), scalar);
      for (const Fold &fold : folds) {
        SCOPED_TRACE(std::string(fold.name) + " " + format + " " +
                     std::to_string(number));
        // Rounds in double first and converts only the finished integer, so the narrow format
        // plays no part in the rounding. If the zero test below fails, `expected` stays a double,
        // but then no fold is expected and it is not compared.
        llvm::APFloat expected(number);
        (void)expected.roundToIntegral(fold.mode);
        // A format without zero cannot hold a zero (LLVM converts one to
        // the format without complaint).
        bool holds =
            (!expected.isZero() ||
             llvm::APFloat::semanticsHasZero(semantics)) &&
            expected.convert(semantics, llvm::APFloat::rmNearestTiesToEven,
                             &inexact) == llvm::APFloat::opOK &&
            !inexact;
        // Null when the builder kept the symbolic rounding expression instead of a constant.
        auto folded = llvm::dyn_cast<Q::BROX::SIMDAttr>(fold.get(operand));
        // Checks both directions: a result that fits must fold, and one that does not fit must
        // not.
        ASSERT_EQ(bool(folded), holds);
        if (folded)
          EXPECT_TRUE(folded.getValues().front().getFloatVal().bitwiseIsEqual(
              expected));
      }
    }
  }
}

// The checked builders return null and report a message for operands they cannot take. Each lambda
// checks the null, and the surrounding comparison checks the text.
TEST_F(POPExpressionTest, CheckedBuildersReportBadOperands) {
  TypedAttr index = typed("1 : index");
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_FALSE(POP::SIMDFloorAttr::getChecked(emitError, index));
            }),
            "requires a SIMD-typed operand");
  TypedAttr u8 = typed("#brox<simd 1> : !brox.scalar<ui8>");
  TypedAttr u16 = typed("#brox<simd 1> : !brox.scalar<ui16>");
  // Both operands are SIMD scalars, so only the difference between ui8 and ui16 is at fault.
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_FALSE(POP::SIMDSubAttr::getChecked(emitError, u8, u16));
            }),
            "requires two equally-typed SIMD operands");
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_FALSE(
                  POP::CastAttr::getChecked(emitError, index, u8.getType()));
            }),
            "Invalid cast operands: input and output must be SIMD types");
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_FALSE(POP::DTypeFromUI8Attr::getChecked(
                  emitError, typed("3 : si32")));
            }),
            "Input type 'si32' is invalid: must be ui8");
  // Shifts of one type are the core dialect's expressions.
  TypedAttr x = typed("#brox.param.decl.ref<\"X\"> : !brox.scalar<si32>");
  // The operand is symbolic, so the result is a kept expression, and its namespace shows which
  // dialect owns it.
  TypedAttr shl = POP::SIMDShlAttr::get(x, x);
  EXPECT_EQ(shl.getDialect().getNamespace(), "brox");
}

// Converts each code to a dtype and back. Codes that name a dtype must return unchanged.
TEST_F(POPExpressionTest, DTypeCodesRoundTrip) {
  Builder b(&context);
  // Unsigned, because the builder accepts ui8 only, and so that codes above 127 keep their value.
  Type ui8 = b.getIntegerType(8, /*isSigned=*/false);
  // Starts at 1, so code 0 is not part of what this test promises.
  for (unsigned code = 1; code < 256; ++code) {
    TypedAttr value = IntegerAttr::get(ui8, code);
    TypedAttr dtype = POP::DTypeFromUI8Attr::get(value);
    auto constant = llvm::dyn_cast<Q::BROX::DTypeConstantAttr>(dtype);
    if (!constant) {
      // A number that names no dtype stays symbolic.
      EXPECT_TRUE(llvm::isa<POP::DTypeFromUI8Attr>(dtype)) << code;
      continue;
    }
    EXPECT_EQ(POP::DTypeToUI8Attr::get(constant), value) << code;
  }
  // Without this check the loop would also pass if every code stayed symbolic; code 3 must name a
  // dtype.
  EXPECT_TRUE(llvm::isa<Q::BROX::DTypeConstantAttr>(
      POP::DTypeFromUI8Attr::get(IntegerAttr::get(ui8, 3))));
}

} // namespace
