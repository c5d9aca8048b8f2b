//===- POPConversionsTest.cpp ---------------------------------------------===//
//
// The rounding of float literals to machine formats, by table and against
// the IEEE division of operands exact in the format, and the contextual
// evaluation of the SIMD expressions whose index-like folds need a target.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/StringExtras.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <random>
#include <string>

using namespace mlir;
using namespace Q::Testing;
namespace POP = Q::BROX::POP;
using Q::IPInt;
using Q::IPRational;

namespace {

// Checks the rounding of exact rationals to float bit patterns and the folding of SIMD expressions
// on index elements once a target width is known. The rounding tests build rationals with the
// helpers here, convert them in one step and compare hex patterns, first with a table and then
// with APFloat division. The evaluation tests parse an unfolded expression and evaluate it through
// a context whose only knowledge is a target, which may be null. Changing that target while
// keeping the expression shows which folds depend on the index width.
IPInt num(llvm::StringRef decimal) {
  Q::ErrorOr<IPInt> value = IPInt::fromString(decimal);
  EXPECT_TRUE(bool(value)) << decimal.str();
  return *value;
}

// Scales by a power of two without rounding, so that a table value stays exact until the
// conversion under test. The power is an integer, hence a negative exponent divides: -149 gives
// value / 2^149.
IPRational times2To(IPRational value, int64_t exponent) {
  IPInt power =
      IPInt(1) << IPInt(uint64_t(exponent < 0 ? -exponent : exponent));
  return exponent < 0 ? value / IPRational(power) : value * IPRational(power);
}

// Hex without a sign keeps the top bit readable as part of the pattern: a negative f32 zero prints
// as 80000000.
std::string bits(const llvm::APInt &pattern) {
  return llvm::toString(pattern, 16, /*Signed=*/false);
}

TEST(POPFloatConvertTest, RoundsOnceToNearestEven) {
  const llvm::fltSemantics &f16 = llvm::APFloat::IEEEhalf();
  const llvm::fltSemantics &bf16 = llvm::APFloat::BFloat();
  const llvm::fltSemantics &f32 = llvm::APFloat::IEEEsingle();
  const llvm::fltSemantics &f64 = llvm::APFloat::IEEEdouble();
  // Ties go to the even pattern. 2^24 + 1 lies midway between 0x4B800000 and 0x4B800001 and goes
  // down, while 2^24 + 3 goes up to 0x4B800002. In f16, 65520 is midway between 65504 and 65536,
  // so it becomes infinity, 0x7C00. (2^24 - 1) * 2^-150 is half a step above the largest f32
  // subnormal and carries into the smallest normal.
  struct Case {
    const char *name;
    IPRational value;
    const llvm::fltSemantics &semantics;
    uint64_t pattern;
  } cases[] = {
      {"1/10 f64", IPRational(1, 10), f64, 0x3FB999999999999AULL},
      {"1/3 f32", IPRational(1, 3), f32, 0x3EAAAAAB},
      {"-1/3 f32", IPRational(-1, 3), f32, 0xBEAAAAAB},
      {"1/3 f16", IPRational(1, 3), f16, 0x3555},
      {"1/3 bf16", IPRational(1, 3), bf16, 0x3EAB},
      {"zero", IPRational(0, 1), f32, 0},
      {"2^24 + 1 ties to even", IPRational((1 << 24) + 1), f32, 0x4B800000},
      {"2^24 + 3 ties to even", IPRational((1 << 24) + 3), f32, 0x4B800002},
      {"largest f16", IPRational(65504), f16, 0x7BFF},
      {"below the f16 midpoint", IPRational(65519), f16, 0x7BFF},
      {"the f16 midpoint", IPRational(65520), f16, 0x7C00},
      {"1.5 * 2^16 in f16", IPRational(98304), f16, 0x7C00},
      {"smallest f32 subnormal", times2To(IPRational(1), -149), f32, 1},
      {"1.5 smallest subnormals", times2To(IPRational(3, 2), -149), f32, 2},
      // Between half the smallest subnormal and it: rounds up to it.
      {"0.75 smallest subnormals", times2To(IPRational(3, 4), -149), f32, 1},
      {"half the smallest subnormal", times2To(IPRational(1, 2), -149), f32, 0},
      {"a quarter of it", times2To(IPRational(1, 4), -149), f32, 0},
      {"up to the smallest normal", times2To(IPRational((1 << 24) - 1), -150),
       f32, 0x00800000},
      {"smallest f64 subnormal", times2To(IPRational(1), -1074), f64, 1},
      {"far below every format", times2To(IPRational(-1), -100000), f32,
       0x80000000},
      {"far above every format", times2To(IPRational(1), 100000), f64,
       0x7FF0000000000000ULL},
      {"huge numerator and denominator",
       IPRational(num("100000000000000000000000000000000000000001"),
                  num("300000000000000000000000000000000000000000")),
       f32, 0x3EAAAAAB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    llvm::APInt pattern =
        POP::floatLiteralConvertGetBitstring(c.value, c.semantics);
    // The table holds 64-bit constants, so the expected one is given the width of the result
    // before both are printed.
    EXPECT_EQ(bits(pattern),
              bits(llvm::APInt(pattern.getBitWidth(), c.pattern)));
  }
}

// Integers below 2^exactBits convert to the format without rounding, so the division is the one
// place where APFloat rounds, and its result must equal the rounded exact rational. The fixed seed
// repeats the same operands on each run. Quotients of such integers stay in the normal range; the
// table above covers subnormals and overflow.
TEST(POPFloatConvertTest, AgreesWithIEEEDivision) {
  std::mt19937_64 random(37);
  struct Format {
    const llvm::fltSemantics &semantics;
    // Significand precision including the implicit leading bit.
    unsigned exactBits;
  } formats[] = {{llvm::APFloat::IEEEhalf(), 11},
                 {llvm::APFloat::BFloat(), 8},
                 {llvm::APFloat::IEEEsingle(), 24},
                 {llvm::APFloat::IEEEdouble(), 53}};
  for (const Format &format : formats) {
    for (int round = 0; round < 2000; ++round) {
      uint64_t limit = uint64_t(1) << format.exactBits;
      int64_t a = int64_t(random() % limit) * (random() % 2 ? 1 : -1);
      // The remainder is at most limit - 2, so b runs from 1 to limit - 1: never zero and still
      // exact. For 8 bits that is 1 to 255.
      int64_t b = int64_t(random() % (limit - 1)) + 1;
      llvm::APFloat lhs(format.semantics), rhs(format.semantics);
      (void)lhs.convertFromAPInt(llvm::APInt(64, a, true), true,
                                 llvm::APFloat::rmNearestTiesToEven);
      (void)rhs.convertFromAPInt(llvm::APInt(64, b, true), true,
                                 llvm::APFloat::rmNearestTiesToEven);
      // APFloat divides in place, so the quotient starts as a copy of the dividend.
      llvm::APFloat quotient = lhs;
      (void)quotient.divide(rhs, llvm::APFloat::rmNearestTiesToEven);
      // A zero quotient of a negative dividend is negative zero in IEEE;
      // the exact rational 0 has no sign.
      if (a == 0)
        quotient = llvm::APFloat::getZero(format.semantics);
      llvm::APInt pattern = POP::floatLiteralConvertGetBitstring(
          IPRational(IPInt(llvm::APInt(64, a, true)), IPInt(uint64_t(b))),
          format.semantics);
      ASSERT_EQ(bits(pattern), bits(quotient.bitcastToAPInt()))
          << a << " / " << b;
    }
  }
}

/// A context that knows only a target.
class TargetContext : public Q::BROX::ParameterEvaluationContext {
public:
  explicit TargetContext(Q::TargetInfoAttr target) : target(target) {}
  std::optional<Q::BROX::ResolvedStructHandle> resolveStructOp(TypedAttr,
                                                               bool) override {
    return std::nullopt;
  }
  // The callback is never run, so an evaluation that needs a nested evaluator gets nothing from
  // this context.
  void withEvaluator(
      llvm::ArrayRef<Q::BROX::ParamDeclAttr>, llvm::ArrayRef<TypedAttr>,
      llvm::function_ref<void(Q::BROX::ParameterEvaluator &)>) override {}
  Q::BROX::FuncInterface resolveFunctionDecl(SymbolRefAttr) override {
    return {};
  }
  // A null attribute stands for an unknown target.
  Q::TargetInfoAttr getTargetInfo() const override { return target; }

private:
  Q::TargetInfoAttr target;
};

class POPEvaluationTest : public DialectTestFixture {
protected:
  Q::TargetInfoAttr target(unsigned indexBitWidth) {
    return llvm::cast<Q::TargetInfoAttr>(parseAttr(
        "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"x86-64\", "
        "features = \"\", data_layout = \"e\", index_bit_width = " +
        std::to_string(indexBitWidth) + ">"));
  }
  // An empty optional means the expression stays as it is. An attribute without the interface also
  // returns one, but is recorded as a test failure first.
  std::optional<TypedAttr> evaluate(TypedAttr attr,
                                    Q::BROX::ParameterEvaluationContext &ctx) {
    auto contextual =
        llvm::dyn_cast<Q::BROX::ContextuallyEvaluatedAttrInterface>(attr);
    EXPECT_TRUE(contextual) << printed(attr);
    return contextual ? contextual.evaluateWithContext(ctx) : std::nullopt;
  }
};

TEST_F(POPEvaluationTest, IndexFoldsWaitForTheTarget) {
  TypedAttr abs = llvm::cast<TypedAttr>(
      parseAttr("#pop.simd_abs<#brox<simd 4294967295> : !brox.scalar<index>>"));
  ASSERT_TRUE(llvm::isa<POP::SIMDAbsAttr>(abs));
  // The same expressions meet no target, a 64-bit index and a 32-bit index.
  TargetContext none{Q::TargetInfoAttr()}, wide{target(64)}, narrow{target(32)};
  EXPECT_FALSE(evaluate(abs, none).has_value());
  // 4294967295 is 2^32 - 1. At 64 bits it is positive and its absolute value is itself; at 32 bits
  // the same bits are -1, which gives 1.
  std::optional<TypedAttr> at64 = evaluate(abs, wide);
  // Both levels are checked: the optional must be set and the attribute inside it must not be null
  // before it is printed.
  ASSERT_TRUE(at64 && *at64);
  EXPECT_EQ(printed(*at64), "#brox<simd 4294967295> : !brox.scalar<index>");
  std::optional<TypedAttr> at32 = evaluate(abs, narrow);
  ASSERT_TRUE(at32 && *at32);
  EXPECT_EQ(printed(*at32), "#brox<simd 1> : !brox.scalar<index>");

  TypedAttr shl = llvm::cast<TypedAttr>(
      parseAttr("#pop.simd_shl<#brox<simd 1> : !brox.scalar<index>, "
                "#brox<simd 32> : !brox.scalar<uindex>>"));
  ASSERT_TRUE(llvm::isa<POP::SIMDShlAttr>(shl));
  // 1 shifted left by 32 is 4294967296, which needs more than 32 bits, so the result is tied to
  // the 64-bit target and the fold is refused without one.
  std::optional<TypedAttr> shifted = evaluate(shl, wide);
  ASSERT_TRUE(shifted && *shifted);
  EXPECT_EQ(printed(*shifted), "#brox<simd 4294967296> : !brox.scalar<index>");
  EXPECT_FALSE(evaluate(shl, none).has_value());

  TypedAttr shr = llvm::cast<TypedAttr>(
      parseAttr("#pop.simd_shr<#brox<simd 4294967295> : !brox.scalar<index>, "
                "#brox<simd 1> : !brox.scalar<uindex>>"));
  ASSERT_TRUE(llvm::isa<POP::SIMDShrAttr>(shr));
  // At 64 bits the operand is positive, so shifting right by one halves it to 2147483647; read as
  // a 32-bit index it would be -1.
  std::optional<TypedAttr> halved = evaluate(shr, wide);
  ASSERT_TRUE(halved && *halved);
  EXPECT_EQ(printed(*halved), "#brox<simd 2147483647> : !brox.scalar<index>");
}

// The operand refers to parameter X, which has no value here. The cast must return an empty
// optional even though the target is known, so a target alone does not make it fold.
TEST_F(POPEvaluationTest, CastsLeaveEvaluationToTheEvaluator) {
  TypedAttr cast = llvm::cast<TypedAttr>(
      parseAttr("#pop.cast<#brox.param.decl.ref<\"X\"> : !brox.scalar<si32>> "
                ": !brox.scalar<f32>"));
  TargetContext wide{target(64)};
  EXPECT_FALSE(evaluate(cast, wide).has_value());
}

} // namespace
