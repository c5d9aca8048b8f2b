//===- BROXFoldSIMDCmpTest.cpp - Folding of element-wise comparisons ------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/Builders.h"
#include "gtest/gtest.h"

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;
using Q::Testing::printed;

namespace {

// Calls foldSIMDCmp on constants, symbolic parameter references and SSA values, and checks whether
// the comparison becomes a bool constant, becomes one of its operands, or stays as it is. Operands
// and answers are written as attribute text, and the fold helper turns a missing fold into "none"
// so that it fits the same comparisons. The target matters for index-like element types, whose
// width may be 32 or 64 bits: without a target, a fold is valid only if both widths agree. Tests
// with SSA values look at the FoldValue directly, since it can carry a value instead of an
// attribute.
class FoldSIMDCmpTest : public Q::Testing::DialectTestFixture {
protected:
  TypedAttr attr(StringRef text) { return cast<TypedAttr>(parseAttr(text)); }

  /// A target whose index is `width` bits wide.
  Q::TargetInfoAttr target(unsigned width) {
    // The width is the one part that varies; the triple and data layout stay fixed, so a
    // difference between two targets' folds comes from the index width alone.
    std::string text =
        "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\", "
        "data_layout = \"e-m:e-p:64:64-i64:64-n32:64-S128\", "
        "index_bit_width = " +
        std::to_string(width) + ">";
    return cast<Q::TargetInfoAttr>(parseAttr(text));
  }

  /// The fold of `lhs pred rhs` over attributes only, as text: "none" when
  /// nothing folds.
  std::string fold(CmpPredicate pred, TypedAttr lhs, TypedAttr rhs,
                   Q::TargetInfoAttr target = {}) {
    Attribute attrs[] = {lhs, rhs};
    FoldValue result = foldSIMDCmp(pred, FoldValues(attrs), target);
    if (!result)
      return "none";
    // With attributes as the sole input there is no SSA value to hand back, so a successful fold
    // must carry an attribute.
    EXPECT_TRUE(result.getAttr());
    return printed(result.getAttr());
  }
};

constexpr CmpPredicate eq = CmpPredicate::eq, ne = CmpPredicate::ne,
                       lt = CmpPredicate::lt, gt = CmpPredicate::gt,
                       le = CmpPredicate::le, ge = CmpPredicate::ge;

TEST_F(FoldSIMDCmpTest, ConstantsFoldElementWisePerDType) {
  const char *t = "#brox<simd true> : !brox.scalar<bool>";
  const char *f = "#brox<simd false> : !brox.scalar<bool>";
  struct Case {
    CmpPredicate pred;
    const char *lhs, *rhs, *expected;
  };
  const char *nan = "#brox<simd \"nan\"> : !brox.scalar<f32>";
  const char *one = "#brox<simd \"1.0\"> : !brox.scalar<f32>";
  // The si8 and ui8 rows share the bit pattern 0xFF: read as -1 it is below 0, read as 255 it is
  // not. The uindex row compares 0 with 2^64 - 1, which is 2^32 - 1 in 32 bits, so 0 is smaller at
  // both widths. In the vector row, 3 <= 1 is the one comparison that fails.
  std::vector<Case> cases = {
      // IEEE: NaN is unordered with everything, itself included.
      {eq, nan, nan, f},
      {ne, nan, nan, t},
      {lt, nan, one, f},
      {ge, nan, one, f},
      {le, one, one, t},
      // Signedness comes from the dtype.
      {lt, "#brox<simd -1> : !brox.scalar<si8>",
       "#brox<simd 0> : !brox.scalar<si8>", t},
      {lt, "#brox<simd 255> : !brox.scalar<ui8>",
       "#brox<simd 0> : !brox.scalar<ui8>", f},
      {gt, "#brox<simd 255> : !brox.scalar<ui8>",
       "#brox<simd 1> : !brox.scalar<ui8>", t},
      // false < true.
      {lt, f, t, t},
      {ge, f, t, f},
      {ne, t, f, t},
      // An index comparison with the same answer at 32 and 64 bits folds
      // without a target.
      {lt, "#brox<simd 5> : !brox.scalar<index>",
       "#brox<simd 7> : !brox.scalar<index>", t},
      {lt, "#brox<simd -1> : !brox.scalar<index>",
       "#brox<simd 0> : !brox.scalar<index>", t},
      {lt, "#brox<simd 0> : !brox.scalar<uindex>",
       "#brox<simd 18446744073709551615> : !brox.scalar<uindex>", t},
      // Element by element; the result has the operands' count.
      {le, "#brox.simd<1, 5, 3, 9> : !brox.simd<4, si32>",
       "#brox.simd<2, 5, 1, 9> : !brox.simd<4, si32>",
       "#brox.simd<true, true, false, true> : !brox.simd<4, bool>"},
  };
  // The expected text is parsed and printed again, so the table may spell an attribute differently
  // from the printer.
  for (const Case &c : cases)
    EXPECT_EQ(fold(c.pred, attr(c.lhs), attr(c.rhs)), printed(attr(c.expected)))
        << c.lhs << " " << stringifyCmpPredicate(c.pred).str() << " " << c.rhs;
}

TEST_F(FoldSIMDCmpTest, IndexWidthOfTheTargetDecides) {
  TypedAttr big = attr("#brox<simd 4294967296> : !brox.scalar<index>");
  TypedAttr zero = attr("#brox<simd 0> : !brox.scalar<index>");
  // 2^32 is 0 in a 32-bit index and not in a 64-bit one.
  EXPECT_EQ(fold(eq, big, zero), "none");
  EXPECT_EQ(fold(eq, big, zero, target(32)),
            printed(attr("#brox<simd true> : !brox.scalar<bool>")));
  EXPECT_EQ(fold(eq, big, zero, target(64)),
            printed(attr("#brox<simd false> : !brox.scalar<bool>")));
  // One undecidable element keeps the whole vector symbolic.
  TypedAttr pair = attr("#brox.simd<4294967296, 1> : !brox.simd<2, index>");
  TypedAttr ones = attr("#brox.simd<1, 2> : !brox.simd<2, index>");
  // Element 1 is 1 < 2 at both widths, but element 0 is 2^32 < 1, which is false in 64 bits and
  // becomes 0 < 1 in 32.
  EXPECT_EQ(fold(lt, pair, ones), "none");
  EXPECT_EQ(fold(lt, pair, ones, target(64)),
            printed(attr("#brox.simd<false, true> : !brox.simd<2, bool>")));
  // Both elements are true here, and a constant with equal elements is written with a single
  // value.
  EXPECT_EQ(fold(lt, pair, ones, target(32)),
            printed(attr("#brox<simd true> : !brox.simd<2, bool>")));
}

// Whatever folds without a target must be the answer on every target.
TEST_F(FoldSIMDCmpTest, TargetlessIndexFoldsAgreeWithEveryTarget) {
  Q::TargetInfoAttr narrow = target(32), wide = target(64);
  // The fixed seed gives the same sequence on each run, so a failure can be reproduced.
  std::mt19937_64 random(15);
  // Values near the edges of both widths, where the widths disagree.
  const int64_t edges[] = {0,         1,         -1,
                           INT32_MAX, INT32_MIN, int64_t(UINT32_MAX),
                           INT64_MAX, INT64_MIN, int64_t(1) << 32};
  // Picks an edge and moves it by -2 to 2. The sum is done unsigned because signed overflow is
  // undefined in C++: INT64_MAX plus 2 wraps to INT64_MIN + 1.
  auto pick = [&]() -> int64_t {
    // Past the 64-bit edges the step wraps around, as the machine does.
    uint64_t base = uint64_t(edges[random() % std::size(edges)]);
    return int64_t(base + random() % 5 - 2);
  };
  int folded = 0;
  for (const char *dtype : {"index", "uindex", "address"}) {
    // 300 pairs for three types and six predicates make 5400 comparisons, each folded three times.
    for (int i = 0; i < 300; ++i) {
      std::string type = std::string("!brox.scalar<") + dtype + ">";
      // One 64-bit pattern serves all three types: -1 is written as -1 for index and as
      // 18446744073709551615 for uindex and address.
      auto value = [&](int64_t v) {
        // uindex and address constants are written unsigned.
        std::string text = std::string(dtype) == "index"
                               ? std::to_string(v)
                               : std::to_string(uint64_t(v));
        return attr("#brox<simd " + text + "> : " + type);
      };
      TypedAttr lhs = value(pick()), rhs = value(pick());
      for (CmpPredicate pred : {eq, ne, lt, gt, le, ge}) {
        std::string answer = fold(pred, lhs, rhs);
        std::string at32 = fold(pred, lhs, rhs, narrow);
        std::string at64 = fold(pred, lhs, rhs, wide);
        // Once the width is known, two constants can be compared, so "none" is not acceptable with
        // a target. Stopping here also keeps "none" out of the comparisons below.
        ASSERT_NE(at32, "none");
        ASSERT_NE(at64, "none");
        if (answer == "none") {
          // This checks the opposite direction: giving up without a target is right only when the
          // widths really disagree. A fold that was merely too cautious fails here.
          EXPECT_NE(at32, at64) << printed(lhs) << " " << printed(rhs);
          continue;
        }
        ++folded;
        EXPECT_EQ(answer, at32) << printed(lhs) << " " << printed(rhs);
        EXPECT_EQ(answer, at64) << printed(lhs) << " " << printed(rhs);
      }
    }
  }
  // Guards against a test that passes because nothing folded without a target.
  EXPECT_GT(folded, 0);
}

TEST_F(FoldSIMDCmpTest, SameOperandFoldsExceptForFloats) {
  struct Case {
    const char *type;
    bool folds;
  };
  OpBuilder b(&context);
  // The block belongs to no operation and serves to own the arguments, so the values taken from it
  // are valid as long as it lives.
  Block block;
  // The f32 row must not fold, because x may be NaN at run time, and then x == x is false.
  for (Case c : std::vector<Case>{{"!brox.scalar<si32>", true},
                                  {"!brox.scalar<uindex>", true},
                                  {"!brox.scalar<bool>", true},
                                  {"!brox.simd<4, si8>", true},
                                  {"!brox.scalar<f32>", false}}) {
    Type type = parseType(c.type);
    Value x = block.addArgument(type, UnknownLoc::get(&context));
    // Null attributes say that neither operand is a known constant; the fold has to rest on both
    // positions holding the same SSA value.
    Attribute attrs[] = {Attribute(), Attribute()};
    Value values[] = {x, x};
    for (auto [pred, answer] : std::vector<std::pair<CmpPredicate, bool>>{
             {eq, true}, {ne, false}, {lt, false}, {ge, true}}) {
      FoldValue result = foldSIMDCmp(pred, FoldValues(attrs, values), {});
      if (!c.folds) {
        EXPECT_FALSE(result) << c.type;
        continue;
      }
      auto constant = dyn_cast_if_present<SIMDAttr>(result.getAttr());
      ASSERT_TRUE(constant) << c.type;
      auto resultType = cast<SIMDType>(constant.getType());
      // The result keeps the operands' element count, so comparing two simd<4, si8> values gives
      // four bools.
      EXPECT_EQ(resultType.getResolvedSize(),
                cast<SIMDType>(type).getResolvedSize());
      EXPECT_TRUE(resultType.getResolvedDType()->isBool());
      for (const DTypeValue &v : constant.getValues())
        EXPECT_EQ(v.getBoolVal(), answer) << c.type;
    }
  }
  // Two different values are not the same operand.
  Value y = block.addArgument(parseType("!brox.scalar<si32>"),
                              UnknownLoc::get(&context));
  Value z = block.addArgument(parseType("!brox.scalar<si32>"),
                              UnknownLoc::get(&context));
  Attribute attrs[] = {Attribute(), Attribute()};
  Value values[] = {y, z};
  // The two arguments may still be equal at run time, so eq cannot be folded to false either.
  EXPECT_FALSE(foldSIMDCmp(eq, FoldValues(attrs, values), {}));
  // The same parameter reference is one value.
  TypedAttr ref = attr("#brox.param.decl.ref<\"x\"> : !brox.scalar<si32>");
  EXPECT_EQ(fold(le, ref, ref),
            printed(attr("#brox<simd true> : !brox.scalar<bool>")));
}

// Two placeholders are not one value, even as the same attribute.
TEST_F(FoldSIMDCmpTest, UnknownPlaceholdersAreNotTheSameValue) {
  // The second text hides the placeholder inside a splat, so looking at the outermost attribute is
  // not enough to rule out the same-operand fold.
  for (const char *text :
       {"#brox.unknown : !brox.scalar<si32>",
        "#brox.simd_splat<#brox.unknown : !brox.scalar<si32>> : "
        "!brox.simd<4, si32>"}) {
    TypedAttr unknown = attr(text);
    for (CmpPredicate pred : {eq, ne, lt, gt, le, ge})
      EXPECT_EQ(fold(pred, unknown, unknown), "none") << text;
  }
}

TEST_F(FoldSIMDCmpTest, BoolComparedWithAConstantIsTheOtherOperand) {
  TypedAttr x = attr("#brox.param.decl.ref<\"x\"> : !brox.simd<2, bool>");
  TypedAttr allTrue = attr("#brox<simd true> : !brox.simd<2, bool>");
  TypedAttr allFalse = attr("#brox<simd false> : !brox.simd<2, bool>");
  TypedAttr mixed = attr("#brox.simd<true, false> : !brox.simd<2, bool>");
  // For bools, x == true and x != false both equal x, element by element, so the operand itself is
  // the answer, on whichever side it stands.
  EXPECT_EQ(fold(eq, x, allTrue), printed(x));
  EXPECT_EQ(fold(eq, allTrue, x), printed(x));
  EXPECT_EQ(fold(ne, x, allFalse), printed(x));
  EXPECT_EQ(fold(ne, allFalse, x), printed(x));
  // x == false is the negation of x, which is neither operand nor a constant, so there is nothing
  // to return. The mixed constant would need x in one element and its negation in the other.
  EXPECT_EQ(fold(eq, x, allFalse), "none");
  EXPECT_EQ(fold(ne, x, allTrue), "none");
  EXPECT_EQ(fold(eq, x, mixed), "none");
  // With SSA values the operand comes back as it was given.
  Block block;
  Value v = block.addArgument(x.getType(), UnknownLoc::get(&context));
  // The two arrays run in parallel: position 0 has a value and no constant, position 1 a constant
  // and no value.
  Attribute attrs[] = {Attribute(), allTrue};
  Value values[] = {v, Value()};
  FoldValue result = foldSIMDCmp(eq, FoldValues(attrs, values), {});
  EXPECT_EQ(result.getValue(), v);
  EXPECT_FALSE(result.getAttr());
}

TEST_F(FoldSIMDCmpTest, NothingUnsignedIsBelowZero) {
  struct Case {
    const char *dtype;
    bool folds;
  };
  // Address does not fold here, although its constants are written unsigned like those of uindex.
  for (Case c : std::vector<Case>{{"uindex", true},
                                  {"ui16", true},
                                  {"address", false},
                                  {"si16", false},
                                  {"index", false}}) {
    std::string type = std::string("!brox.simd<3, ") + c.dtype + ">";
    TypedAttr x = attr("#brox.param.decl.ref<\"x\"> : " + type);
    // One written value fills all three elements, so this is the zero vector.
    TypedAttr zero = attr("#brox<simd 0> : " + type);
    std::string yes = printed(attr("#brox<simd true> : !brox.simd<3, bool>"));
    std::string no = printed(attr("#brox<simd false> : !brox.simd<3, bool>"));
    auto expect = [&](const std::string &answer) {
      return c.folds ? answer : std::string("none");
    };
    // For an unsigned x, 0 <= x and x >= 0 are true, while 0 > x and x < 0 are false, whatever x
    // is.
    EXPECT_EQ(fold(le, zero, x), expect(yes)) << c.dtype;
    EXPECT_EQ(fold(gt, zero, x), expect(no)) << c.dtype;
    EXPECT_EQ(fold(ge, x, zero), expect(yes)) << c.dtype;
    EXPECT_EQ(fold(lt, x, zero), expect(no)) << c.dtype;
    // The other directions say nothing.
    EXPECT_EQ(fold(lt, zero, x), "none") << c.dtype;
    // x <= 0 holds exactly when x is 0, and 0 < x exactly when it is not, so both depend on the
    // unknown operand.
    EXPECT_EQ(fold(le, x, zero), "none") << c.dtype;
  }
}

TEST_F(FoldSIMDCmpTest, UnresolvedDTypesDoNotFold) {
  // The element type is itself a parameter and could turn out to be a float, where a NaN makes x
  // == x false. The same-operand rule therefore has to wait until the type is known.
  const char *type = "!brox.simd<1, #brox.param.decl.ref<\"T\"> : !brox.dtype>";
  TypedAttr x = attr(std::string("#brox.param.decl.ref<\"x\"> : ") + type);
  EXPECT_EQ(fold(eq, x, x), "none");
}

TEST_F(FoldSIMDCmpTest, BrokenCallsStop) {
  TypedAttr one = attr("#brox<simd 1> : !brox.scalar<si32>");
  Attribute three[] = {one, one, one};
  // EXPECT_DEATH runs the call in a child process and matches its error output, so the abort does
  // not end the test run.
  EXPECT_DEATH(foldSIMDCmp(eq, FoldValues(three), {}),
               "expected binary compare operands");
  Attribute two[] = {one, one};
  // The operand count is right this time, which leaves the predicate value, outside the
  // enumeration, as the cause of the stop.
  EXPECT_DEATH(foldSIMDCmp(static_cast<CmpPredicate>(6), FoldValues(two), {}),
               "invalid CmpPredicate");
}

} // namespace
