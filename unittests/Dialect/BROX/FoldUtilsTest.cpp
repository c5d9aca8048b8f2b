//===- FoldUtilsTest.cpp --------------------------------------------------===//

#include "Dialect/BROX/IR/FoldUtils.h"

#include "Dialect/BROX/IR/BROXDialect.h"

#include "Dialect/Interp/MemoryTestState.h"
#include "Dialect/Interp/MemoryTestSupport.h"

#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;
using Q::Testing::makeTarget;

namespace {

// Tests fold rules and the drivers that run them. A rule gets the operands as FoldValues, each an
// attribute, an SSA value, both or neither, plus a possibly null target, and answers a FoldValue;
// an empty one declines. After the containers come the drivers for attributes, the interpreter and
// MLIR operations, and the element-wise foldSIMDOp. Index data runs through much of this: without
// a known index width, an answer counts only if 64-bit and 32-bit evaluation agree.
// ConstantEqualityTest reuses these helpers to compare prepared constants under the same rule.
class FoldUtilsTest : public Q::Testing::DialectTestFixture {
protected:
  BROXDType dtype(llvm::StringRef name) {
    std::optional<BROXDType> code = BROXDType::getFromString(name);
    // The function returns a value, so a fatal ASSERT cannot be used here. An unknown name is
    // reported, and the invalid dtype is returned in place of an empty optional.
    EXPECT_TRUE(code) << name.str();
    return code.value_or(BROXDType(BROXDType::kInvalid));
  }

  DTypeValue element(BROXDType type, int64_t value) {
    if (type.isBool())
      return DTypeValue(value != 0, type);
    if (type.isIndexLike())
      return DTypeValue(value, type);
    // The sign flag lets a negative number pass into a narrow width: -1 for si8 becomes 0xFF. For
    // a float dtype the number would be taken as a bit pattern, which is why floats have simdF32.
    return DTypeValue(llvm::APInt(static_cast<unsigned>(type.getWidthInBits()),
                                  static_cast<uint64_t>(value),
                                  /*isSigned=*/value < 0),
                      type);
  }

  /// A constant of `values`, one element per value.
  SIMDAttr simd(llvm::StringRef name, llvm::ArrayRef<int64_t> values) {
    BROXDType type = dtype(name);
    llvm::SmallVector<DTypeValue> elements;
    for (int64_t value : values)
      elements.push_back(element(type, value));
    // The SIMD length is the number of values given.
    SIMDAttr result = SIMDAttr::get(
        elements,
        SIMDType::get(&context, static_cast<int64_t>(values.size()), type));
    EXPECT_TRUE(result);
    return result;
  }

  SIMDAttr simdF32(llvm::ArrayRef<float> values) {
    BROXDType type = dtype("f32");
    llvm::SmallVector<DTypeValue> elements;
    for (float value : values)
      elements.push_back(DTypeValue(llvm::APFloat(value), type));
    return SIMDAttr::get(elements,
                         SIMDType::get(&context, int64_t(values.size()), type));
  }

  // Gives a typed attribute that is not a SIMDAttr, for an operand whose attribute is present but
  // not a constant.
  mlir::TypedAttr paramRef(llvm::StringRef name, mlir::Type type) {
    return ParamDeclRefAttr::get(&context,
                                 mlir::StringAttr::get(&context, name), type);
  }

  /// The signed 64-bit reading of each element of `constant`.
  static std::vector<int64_t> values(SIMDAttr constant) {
    std::vector<int64_t> result;
    // Bools are read as 0 or 1. Other values must be int-like and fit int64_t, so a uindex of all
    // ones cannot be read this way, whereas a ui8 255 gives 255.
    for (const DTypeValue &value : constant.getValues())
      result.push_back(value.getDType().isBool()
                           ? int64_t(value.getBoolVal())
                           : value.getIntVal().getExtValue());
    return result;
  }
};

//===----------------------------------------------------------------------===//
// Fold values
//===----------------------------------------------------------------------===//

TEST_F(FoldUtilsTest, FoldValuesGiveAttributesByKind) {
  SIMDAttr five = simd("si32", {5});
  mlir::TypedAttr ref = paramRef("x", five.getType());
  // A constant, an operand without an attribute, and an attribute that is not a constant. The null
  // slot still counts towards size().
  mlir::Attribute attrs[] = {five, nullptr, ref};
  FoldValues operands(attrs);
  EXPECT_EQ(operands.size(), 3u);
  EXPECT_EQ(operands.getAttr<SIMDAttr>(0), five);
  // The typed getter checks the kind and gives null for a mismatch, while the untyped one returns
  // the same attribute as it is.
  EXPECT_FALSE(operands.getAttr<SIMDAttr>(2));
  EXPECT_EQ(operands.getAttr(2), ref);
  EXPECT_FALSE(operands.getAttr(1));
  // No SSA values were passed, so even a slot with an attribute has no value. Slot 1 has neither
  // and converts to false.
  EXPECT_FALSE(operands.getValue(0));
  EXPECT_FALSE(operands[1]);
  EXPECT_EQ(operands[0].getAttr(), five);
  EXPECT_EQ(operands[0].getType(), five.getType());
  EXPECT_FALSE(FoldValue());
}

TEST_F(FoldUtilsTest, BrokenFoldValueContractsStop) {
  mlir::Attribute attrs[] = {simd("si32", {1})};
  EXPECT_DEATH((void)FoldValue().getType(), "expected fold value");
  // With one attribute, index 1 is the first one out of range.
  EXPECT_DEATH((void)FoldValues(attrs).getAttr(1),
               "operand index out of bounds");
  EXPECT_DEATH((void)FoldValues(attrs)[3], "operand index out of bounds");
  // The block belongs to no operation; it is here to supply two SSA values.
  mlir::Block block;
  mlir::Type type = llvm::cast<SIMDAttr>(attrs[0]).getType();
  mlir::Location loc = mlir::UnknownLoc::get(&context);
  block.addArgument(type, loc);
  block.addArgument(type, loc);
  // Two values against one attribute: when values are given, both arrays must have the same length
  // so that an index names the same operand in each.
  EXPECT_DEATH((void)FoldValues(attrs, block.getArguments()),
               "expected one value per attribute");
  // With the lengths matched, a slot carries both the attribute and the block argument.
  FoldValues one(attrs, block.getArguments().take_front());
  EXPECT_EQ(one.getValue(0), block.getArgument(0));
  EXPECT_EQ(one[0].getType(), type);
}

TEST_F(FoldUtilsTest, FoldIndexBitWidth) {
  // A null target gives no width, which the drivers treat differently from a known one.
  EXPECT_EQ(getFoldIndexBitWidth(TargetInfoAttr()), std::nullopt);
  EXPECT_EQ(getFoldIndexBitWidth(makeTarget(context, "e-p:64:64")), 64u);
  EXPECT_EQ(getFoldIndexBitWidth(makeTarget(context, "e-p:32:32")), 32u);
  // The explicit index width takes precedence over the 64-bit pointers of the data layout.
  EXPECT_EQ(getFoldIndexBitWidth(makeTarget(context, "e-p:64:64", 32)), 32u);
  // Index values are held in 64 bits: wider pointers give no index width.
  EXPECT_EQ(getFoldIndexBitWidth(makeTarget(context, "e-p:128:128")),
            std::nullopt);
  // An explicit width also settles the case that 128-bit pointers leave open.
  EXPECT_EQ(getFoldIndexBitWidth(makeTarget(context, "e-p:128:128", 64)), 64u);
}

//===----------------------------------------------------------------------===//
// Drivers
//===----------------------------------------------------------------------===//

/// A rule that answers its first operand's attribute, or, on a target, the
/// constant of the target's index width.
FoldValue echoRule(FoldValues operands, TargetInfoAttr target) {
  // Without a target the operand itself comes back, so a caller can tell from the answer which of
  // the two ways the rule was run.
  if (!target)
    return operands[0];
  std::optional<unsigned> width = getFoldIndexBitWidth(target);
  mlir::MLIRContext *context = target.getContext();
  // Returns the width as an index constant, with 0 for a target that has no usable index width.
  return FoldValue(mlir::TypedAttr(
      SIMDAttr::get(DTypeValue(static_cast<int64_t>(width.value_or(0)),
                               BROXDType::getIndex()),
                    SIMDType::get(context, 1, BROXDType::getIndex()))));
}

TEST_F(FoldUtilsTest, TryFoldAttrRunsWithoutTarget) {
  SIMDAttr seven = simd("si8", {7});
  mlir::Attribute attrs[] = {seven};
  // Getting the operand back, and not a width constant, shows that the rule was given a null
  // target.
  EXPECT_EQ(tryFoldAttr(attrs, echoRule), seven);
  // The rule echoes an empty fold value, which the driver turns into a null attribute.
  mlir::Attribute unknown[] = {nullptr};
  EXPECT_FALSE(tryFoldAttr(unknown, echoRule));
}

/// Stands in for the parameter evaluator's context, which only has to name
/// its target here.
struct TargetOnlyContext {
  // Null by default, which stands for an evaluator that does not know its target yet.
  TargetInfoAttr target;
  TargetInfoAttr getTargetInfo() const { return target; }
};

TEST_F(FoldUtilsTest, FoldAttrWithTargetNeedsTheTarget) {
  mlir::Attribute attrs[] = {simd("si8", {7})};
  // Counts the runs, so the test can tell a driver that never called the rule from one whose rule
  // declined.
  int calls = 0;
  auto rule = [&](FoldValues operands, TargetInfoAttr target) {
    ++calls;
    return echoRule(operands, target);
  };

  // Without a target the driver fails before it runs the rule, so the count stays at 0.
  TargetOnlyContext none;
  EXPECT_TRUE(mlir::failed(foldAttrWithTarget(none, attrs, rule)));
  EXPECT_EQ(calls, 0);

  TargetOnlyContext narrow{makeTarget(context, "e-p:64:64", 32)};
  mlir::FailureOr<mlir::TypedAttr> folded =
      foldAttrWithTarget(narrow, attrs, rule);
  ASSERT_TRUE(mlir::succeeded(folded));
  EXPECT_EQ(calls, 1);
  // 32 is the explicit index width. The operand's 7 would mean that the target had not reached the
  // rule.
  EXPECT_EQ(values(llvm::cast<SIMDAttr>(*folded)), std::vector<int64_t>{32});

  // A rule that declines becomes a failure here, where tryFoldAttr returns null.
  auto decline = [](FoldValues, TargetInfoAttr) { return FoldValue(); };
  EXPECT_TRUE(mlir::failed(foldAttrWithTarget(narrow, attrs, decline)));
}

TEST_F(FoldUtilsTest, AttributeFoldsMustAnswerAttributes) {
  mlir::OpBuilder builder(&context);
  auto module = mlir::ModuleOp::create(builder.getUnknownLoc());
  // The argument is added to the module's body just to obtain an SSA value; the module is never
  // verified.
  mlir::Value ssa = module->getRegion(0).front().addArgument(
      simd("si8", {1}).getType(), builder.getUnknownLoc());
  // Answers with a value and no attribute, which an attribute fold has no way to return. Both
  // drivers stop on it and do not report a declined fold.
  auto valueOnly = [&](FoldValues, TargetInfoAttr) { return FoldValue(ssa); };
  mlir::Attribute attrs[] = {nullptr};
  EXPECT_DEATH((void)tryFoldAttr(attrs, valueOnly),
               "attribute fold should produce an attribute");
  TargetOnlyContext ctx{makeTarget(context, "e-p:64:64")};
  EXPECT_DEATH((void)foldAttrWithTarget(ctx, attrs, valueOnly),
               "attribute fold should produce an attribute");
  // ModuleOp::create leaves ownership with the caller, so the module has to be erased by hand.
  module->erase();
}

/// Records what the interpreter was handed as results.
class RecordingState : public Q::Testing::MemoryTestState {
public:
  using MemoryTestState::MemoryTestState;
  // Copies the attributes, because an ArrayRef does not own the storage it points to.
  void mapResults(llvm::ArrayRef<mlir::Attribute> results) override {
    mapped.push_back({results.begin(), results.end()});
  }
  // One entry per mapResults call, so its size also tells how often results were mapped.
  std::vector<std::vector<mlir::Attribute>> mapped;
};

TEST_F(FoldUtilsTest, InterpretOpWithFoldMapsOrFails) {
  TargetInfoAttr target = makeTarget(context, "e-p:64:64", 32);
  RecordingState state(target);
  // A concrete file location, so that the location check on the error below can tell it from an
  // unknown one.
  mlir::Location loc = mlir::FileLineColLoc::get(&context, "f.zarn", 3, 4);
  mlir::Attribute attrs[] = {simd("si8", {9})};

  // On success the folded attribute reaches the state as a single result, and the operation name
  // plays no visible part.
  ErrorTreeOrSuccess ok =
      interpretOpWithFold(loc, "pop.abs", attrs, state, echoRule);
  ASSERT_TRUE(ok);
  ASSERT_EQ(state.mapped.size(), 1u);
  ASSERT_EQ(state.mapped[0].size(), 1u);
  // The rule saw the state's target.
  EXPECT_EQ(values(llvm::cast<SIMDAttr>(state.mapped[0][0])),
            std::vector<int64_t>{32});

  mlir::OpBuilder builder(&context);
  auto module = mlir::ModuleOp::create(builder.getUnknownLoc());
  mlir::Value ssa = module->getRegion(0).front().addArgument(
      simd("si8", {1}).getType(), builder.getUnknownLoc());
  // Both rules leave the interpreter without an attribute. Unlike the attribute drivers above,
  // which stop on an SSA answer, this one reports both cases as the same ordinary failure.
  struct Case {
    const char *name;
    std::function<FoldValue(FoldValues, TargetInfoAttr)> rule;
  } cases[] = {
      {"declines", [](FoldValues, TargetInfoAttr) { return FoldValue(); }},
      {"answers an SSA value",
       [&](FoldValues, TargetInfoAttr) { return FoldValue(ssa); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ErrorTreeOrSuccess failed =
        interpretOpWithFold(loc, "pop.cmp", attrs, state, c.rule);
    ASSERT_FALSE(failed);
    ErrorTree error = failed.takeError();
    EXPECT_EQ(error.getMessage(), "failed to interpret pop.cmp");
    EXPECT_EQ(error.getLocation(), loc);
    EXPECT_TRUE(error.getChildren().empty());
  }
  // Still the one entry from the successful fold: the failed ones mapped nothing.
  EXPECT_EQ(state.mapped.size(), 1u);
  module->erase();
}

//===----------------------------------------------------------------------===//
// The element-wise driver
//===----------------------------------------------------------------------===//

/// Signed or unsigned a < b, as its dtype reads it.
constexpr auto lessThan = [](const llvm::APSInt &a, const llvm::APSInt &b) {
  // APSInt orders by its own sign flag and expects both sides to share it, so one rule serves
  // signed and unsigned dtypes.
  return a < b;
};

/// a + b, or nothing on signed overflow.
constexpr auto checkedAdd =
    [](const llvm::APSInt &a,
       const llvm::APSInt &b) -> std::optional<llvm::APSInt> {
  bool overflow = false;
  // Just the signed sum is checked. An unsigned one wraps at its width, so ui8 255 + 1 would give
  // 0.
  llvm::APInt sum = a.isSigned() ? a.sadd_ov(b, overflow) : a + b;
  if (overflow)
    return std::nullopt;
  // The sum is a plain APInt without a sign, so the operands' flag is put back.
  return llvm::APSInt(sum, a.isUnsigned());
};

TEST_F(FoldUtilsTest, ElementWiseIntegersAndFloats) {
  // The last pair serves two purposes: 100 < 28 is false, and 100 + 28 = 128 exceeds the si8
  // maximum of 127, so checkedAdd declines there.
  mlir::Attribute ints[] = {simd("si8", {-1, 5, 7, 100}),
                            simd("si8", {0, 5, 2, 28})};
  // The first dtype is that of the operands, the second that of the result. The missing index
  // width does not matter for si8.
  SIMDAttr less = BROX::Detail::foldSIMDOp<IndexFold::SameAtBothWidths>(
      ints, dtype("si8"), dtype("bool"), std::nullopt, lessThan);
  ASSERT_TRUE(less);
  EXPECT_EQ(values(less), (std::vector<int64_t>{1, 0, 0, 0}));
  EXPECT_EQ(llvm::cast<SIMDType>(less.getType()).getResolvedDType(),
            dtype("bool"));

  // One element that declines makes the whole fold decline.
  EXPECT_FALSE(BROX::Detail::foldSIMDOp<IndexFold::IndexResult>(
      ints, dtype("si8"), dtype("si8"), std::nullopt, checkedAdd));
  // The same rule with sums that fit: -1 + 0 = -1 and 5 + 120 = 125.
  mlir::Attribute fits[] = {simd("si8", {-1, 5}), simd("si8", {0, 120})};
  SIMDAttr sum = BROX::Detail::foldSIMDOp<IndexFold::IndexResult>(
      fits, dtype("si8"), dtype("si8"), std::nullopt, checkedAdd);
  ASSERT_TRUE(sum);
  EXPECT_EQ(values(sum), (std::vector<int64_t>{-1, 125}));

  // ui8 255 reads as unsigned.
  mlir::Attribute unsignedInts[] = {simd("ui8", {255}), simd("ui8", {0})};
  // Read as signed, the byte 255 would be -1 and the comparison would give 1.
  EXPECT_EQ(
      values(BROX::Detail::foldSIMDOp<IndexFold::SameAtBothWidths>(
          unsignedInts, dtype("ui8"), dtype("bool"), std::nullopt, lessThan)),
      std::vector<int64_t>{0});

  mlir::Attribute floats[] = {simdF32({1.0f, 2.5f}), simdF32({0.5f, 0.5f})};
  // Floats go to the second rule. The products 0.5 and 1.25 are exact in f32, so they can be
  // compared with ==, and the sum of the first pair, 1.5, would show that the wrong rule had run.
  SIMDAttr product = BROX::Detail::foldSIMDOp<IndexFold::IndexResult>(
      floats, dtype("f32"), dtype("f32"), std::nullopt, checkedAdd,
      [](const llvm::APFloat &a, const llvm::APFloat &b) { return a * b; });
  ASSERT_TRUE(product);
  EXPECT_EQ(product.getValues()[0].getFloatVal().convertToFloat(), 0.5f);
  EXPECT_EQ(product.getValues()[1].getFloatVal().convertToFloat(), 1.25f);
}

TEST_F(FoldUtilsTest, ElementWiseUnaryAndBool) {
  mlir::Attribute one[] = {simd("si32", {-5, 3})};
  // The second template argument is the operand count; the calls that leave it out pass two
  // operands.
  SIMDAttr negated = BROX::Detail::foldSIMDOp<IndexFold::IndexResult, 1>(
      one, dtype("si32"), dtype("si32"), std::nullopt,
      [](const llvm::APSInt &a) { return llvm::APSInt(-a, false); });
  ASSERT_TRUE(negated);
  EXPECT_EQ(values(negated), (std::vector<int64_t>{5, -3}));

  mlir::Attribute bools[] = {simd("bool", {0, 1}), simd("bool", {1, 1})};
  // NoFoldRule fills the float position so that the bool rule can follow it. The expected 0, 1 is
  // the logical and; lessThan would have given 1, 0.
  SIMDAttr both = BROX::Detail::foldSIMDOp<IndexFold::SameAtBothWidths>(
      bools, dtype("bool"), dtype("bool"), std::nullopt, lessThan,
      BROX::Detail::NoFoldRule(), [](bool a, bool b) { return a && b; });
  ASSERT_TRUE(both);
  EXPECT_EQ(values(both), (std::vector<int64_t>{0, 1}));
}

TEST_F(FoldUtilsTest, ElementWiseMissingRuleStops) {
  mlir::Attribute bools[] = {simd("bool", {0}), simd("bool", {1})};
  // Bools are not handed to the integer rule although their payload is an integer; an operation
  // that folds them has to bring a bool rule.
  EXPECT_DEATH((void)BROX::Detail::foldSIMDOp<IndexFold::SameAtBothWidths>(
                   bools, dtype("bool"), dtype("bool"), std::nullopt, lessThan),
               "unhandled dtype");
  mlir::Attribute floats[] = {simdF32({1.0f}), simdF32({1.0f})};
  EXPECT_DEATH((void)BROX::Detail::foldSIMDOp<IndexFold::SameAtBothWidths>(
                   floats, dtype("f32"), dtype("bool"), std::nullopt, lessThan),
               "unhandled dtype");
  mlir::Attribute index[] = {simd("index", {0}), simd("index", {1})};
  // An integer rule is present, yet with IndexFold::None index operands still stop: the operation
  // has to choose how index data is folded.
  EXPECT_DEATH(
      (void)BROX::Detail::foldSIMDOp<IndexFold::None>(
          index, dtype("index"), dtype("bool"), std::nullopt, lessThan),
      "unhandled dtype");
}

constexpr auto equalTo = [](const llvm::APSInt &a, const llvm::APSInt &b) {
  return a == b;
};

TEST_F(FoldUtilsTest, IndexComparisonsAgreeAcrossWidths) {
  // The low 32 bits of 2^32 are zero, so it differs from 0 at 64 bits and equals it at 32.
  const int64_t twoTo32 = int64_t(1) << 32;
  struct Case {
    const char *dtype;
    int64_t lhs, rhs;
    // When empty, the fold is evaluated at both widths and declines if the answers differ.
    std::optional<unsigned> width;
    std::optional<int64_t> expected; // none: declines
  } cases[] = {
      {"index", twoTo32, 0, std::nullopt, std::nullopt},
      {"index", twoTo32, 0, 32, 1},
      {"index", twoTo32, 0, 64, 0},
      {"index", 5, 5, std::nullopt, 1},
      {"index", -1, -1, std::nullopt, 1},
      {"uindex", -1, 0xffffffff, std::nullopt, std::nullopt},
      {"uindex", -1, 0xffffffff, 32, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.dtype) + " " + std::to_string(c.lhs) + " eq " +
                 std::to_string(c.rhs));
    mlir::Attribute attrs[] = {simd(c.dtype, {c.lhs}), simd(c.dtype, {c.rhs})};
    // For uindex, -1 is 2^64 - 1. It differs from 0xffffffff at 64 bits, but the low halves are
    // the same 32 one-bits, so the fold declines without a width and gives 1 at 32 bits.
    SIMDAttr folded = BROX::Detail::foldSIMDOp<IndexFold::SameAtBothWidths>(
        attrs, dtype(c.dtype), dtype("bool"), c.width, equalTo);
    if (!c.expected) {
      EXPECT_FALSE(folded);
      continue;
    }
    ASSERT_TRUE(folded);
    EXPECT_EQ(values(folded), std::vector<int64_t>{*c.expected});
  }

  // Index signedness: -1 lt 0 for index, not for uindex.
  mlir::Attribute signedIndex[] = {simd("index", {-1}), simd("index", {0})};
  EXPECT_EQ(
      values(BROX::Detail::foldSIMDOp<IndexFold::SameAtBothWidths>(
          signedIndex, dtype("index"), dtype("bool"), std::nullopt, lessThan)),
      std::vector<int64_t>{1});
  mlir::Attribute unsignedIndex[] = {simd("uindex", {-1}), simd("uindex", {0})};
  // As uindex, -1 is the largest value at either width, so both runs answer 0 and the fold goes
  // through.
  EXPECT_EQ(values(BROX::Detail::foldSIMDOp<IndexFold::SameAtBothWidths>(
                unsignedIndex, dtype("uindex"), dtype("bool"), std::nullopt,
                lessThan)),
            std::vector<int64_t>{0});
}

TEST_F(FoldUtilsTest, IndexResultsAgreeInTheirLow32Bits) {
  const int64_t twoTo32 = int64_t(1) << 32;
  auto divide = [](const llvm::APSInt &a,
                   const llvm::APSInt &b) -> std::optional<llvm::APSInt> {
    // Division by zero has no answer, so the rule declines. The check matters in the 32-bit run
    // too, where a nonzero 64-bit divisor can shrink to zero.
    if (b.isZero())
      return std::nullopt;
    // Signed division truncates toward zero, so -7 / 2 is -3.
    return llvm::APSInt(a.isSigned() ? a.sdiv(b) : a.udiv(b), a.isUnsigned());
  };
  struct Case {
    int64_t lhs, rhs;
    std::optional<unsigned> width;
    std::optional<int64_t> expected;
  } cases[] = {
      // 2^32 / 2: 2^31 at 64 bits, 0 on the low halves.
      {twoTo32, 2, std::nullopt, std::nullopt},
      // a divisor whose low half is zero declines in the 32-bit run.
      {10, twoTo32, std::nullopt, std::nullopt},
      {-7, 2, std::nullopt, -3},
      {1000, 10, std::nullopt, 100},
      // At a 32-bit width, 2^32 is 0 and the result is sign-extended.
      {twoTo32 + 6, 2, 32, 3},
      {twoTo32, 2, 64, int64_t(1) << 31},
  };
  // Without a width, the low 32 bits of the 64-bit result must equal the 32-bit result. 2^32 / 2
  // leaves 0x80000000 against 0 and declines, while -3 has the same low half in both runs. With
  // width 32, 2^32 + 6 is cut to 6 and gives 3.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.lhs) + " / " + std::to_string(c.rhs));
    mlir::Attribute attrs[] = {simd("index", {c.lhs}), simd("index", {c.rhs})};
    SIMDAttr folded = BROX::Detail::foldSIMDOp<IndexFold::IndexResult>(
        attrs, dtype("index"), dtype("index"), c.width, divide);
    if (!c.expected) {
      EXPECT_FALSE(folded);
      continue;
    }
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded.getValues()[0].getIndexVal(), *c.expected);
  }
}

} // namespace

namespace {

//===----------------------------------------------------------------------===//
// MLIR folding through a rule
//===----------------------------------------------------------------------===//

TEST_F(FoldUtilsTest, FoldOpWithTargetSeesValuesAndTheModulesTarget) {
  mlir::OpBuilder builder(&context);
  mlir::Location loc = builder.getUnknownLoc();
  auto module = mlir::ModuleOp::create(loc);
  TargetInfoAttr target = makeTarget(context, "e-p:64:64", 32);
  // The target is set on the module, so the driver has to find it from the operation; this works
  // because the addition is inserted into the module's body.
  setTargetInfo(module, target);
  builder.setInsertionPointToEnd(module.getBody());
  mlir::Value lhs = mlir::index::ConstantOp::create(builder, loc, 4);
  mlir::Value rhs = mlir::index::ConstantOp::create(builder, loc, 0);
  mlir::Operation *add = mlir::index::AddOp::create(builder, loc, lhs, rhs);
  // The second entry is null although that operand is defined by a constant operation: the rule
  // sees what the caller passes, not what defines the operand.
  mlir::Attribute constants[] = {builder.getIndexAttr(4), nullptr};

  TargetInfoAttr seen;
  size_t seenValues = 0;
  auto identity = [&](FoldValues operands, TargetInfoAttr t) {
    seen = t;
    seenValues = operands.getValues().size();
    // Answers x + 0 with the SSA value of x and ignores the attribute that is also there.
    return FoldValue(operands.getValue(0));
  };
  mlir::OpFoldResult folded = foldOpWithTarget(add, constants, identity);
  EXPECT_EQ(seen, target);
  EXPECT_EQ(seenValues, 2u);
  EXPECT_EQ(llvm::dyn_cast_if_present<mlir::Value>(folded), lhs);

  // An attribute wins over a value, and nothing stays nothing.
  auto both = [&](FoldValues operands, TargetInfoAttr) { return operands[0]; };
  EXPECT_EQ(llvm::dyn_cast_if_present<mlir::Attribute>(
                foldOpWithTarget(add, constants, both)),
            constants[0]);
  auto none = [](FoldValues, TargetInfoAttr) { return FoldValue(); };
  EXPECT_FALSE(foldOpWithTarget(add, constants, none));
  // Erasing the module also destroys the constants and the addition inside it.
  module->erase();
}

//===----------------------------------------------------------------------===//
// Equality of constants across targets
//===----------------------------------------------------------------------===//

class ConstantEqualityTest : public FoldUtilsTest {
protected:
  // An empty answer means the constants cannot be decided. Both sides are prepared with the same
  // target, because keys made for different index widths must not be compared.
  std::optional<bool> equal(mlir::TypedAttr lhs, mlir::TypedAttr rhs,
                            TargetInfoAttr target = {}) {
    PreparedConstant l(lhs, target), r(rhs, target);
    return areSimpleConstantsEqual(l, r);
  }
  // The element type comes from the first value, so the list must not be empty and its values
  // should share one type.
  mlir::TypedAttr list(llvm::ArrayRef<mlir::TypedAttr> values) {
    mlir::Type element = values.front().getType();
    return ParamListAttr::get(&context, values,
                              ParamListType::get(&context, element));
  }
};

TEST_F(ConstantEqualityTest, IndexDataDependsOnTheTarget) {
  const int64_t twoTo32 = int64_t(1) << 32;
  TargetInfoAttr wide = makeTarget(context, "e-p:64:64");
  TargetInfoAttr narrow = makeTarget(context, "e-p:64:64", 32);
  TargetInfoAttr pointer32 = makeTarget(context, "e-p:32:32");
  // 2^32 and 0 differ at 64 bits and agree at 32, so their equality depends on the target.
  SIMDAttr big = simd("index", {twoTo32}), zero = simd("index", {0});
  struct Case {
    const char *name;
    mlir::TypedAttr lhs, rhs;
    TargetInfoAttr target;
    std::optional<bool> expected;
  } cases[] = {
      {"no target", big, zero, {}, std::nullopt},
      {"64-bit index", big, zero, wide, false},
      {"32-bit index", big, zero, narrow, true},
      {"32-bit pointers", big, zero, pointer32, true},
      {"nested, no target", list({big}), list({zero}), {}, std::nullopt},
      {"nested, 32-bit index", list({big}), list({zero}), narrow, true},
      {"identical index data", big, big, {}, true},
      {"different at both widths", simd("index", {1}), zero, {}, false},
      // The bits agree, the dtypes do not.
      {"uindex and index",
       simd("uindex", {-1}),
       simd("index", {-1}),
       {},
       false},
      {"no index data", simd("si32", {1}), simd("si32", {2}), {}, false},
      {"no index data, same", simd("si32", {1}), simd("si32", {1}), {}, true},
  };
  // An undecided answer arises just where the widths disagree. 1 and 0 differ at both, so that row
  // is false even without a target. The list rows show that index data is also found inside nested
  // values.
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(equal(row.lhs, row.rhs, row.target), row.expected);
  }
}

TEST_F(ConstantEqualityTest, UnknownsLeaveTheAnswerOpen) {
  mlir::TypedAttr unknown =
      UnknownAttr::get(&context, simd("si32", {0}).getType());
  // The unknown sits two lists deep, so finding it takes a walk through the nested values.
  mlir::TypedAttr deep = list({list({simd("si32", {1}), unknown})});
  mlir::TypedAttr plain = list({list({simd("si32", {1}), simd("si32", {2})})});
  EXPECT_EQ(equal(deep, plain), std::nullopt);
  EXPECT_EQ(equal(plain, deep), std::nullopt);
  // Even an identical value: the unknown may stand for different values.
  EXPECT_EQ(equal(deep, deep), std::nullopt);
  EXPECT_EQ(equal(plain, plain), true);
}

TEST_F(ConstantEqualityTest, LeafScanStopsAtTheFirstUnknown) {
  mlir::Type si32 = simd("si32", {0}).getType();
  mlir::TypedAttr unknown = UnknownAttr::get(&context, si32);
  SIMDAttr index = simd("index", {1});
  mlir::TypedAttr indexFirst = list({list({index}), list({unknown})});
  mlir::TypedAttr unknownFirst = list({list({unknown}), list({index})});
  // The scan meets the index first and then the unknown, so both flags are set.
  NonCanonicalLeaves leaves = findNonCanonicalLeaves(indexFirst);
  EXPECT_TRUE(leaves.hasUnknown);
  EXPECT_TRUE(leaves.hasIndexData);
  // Here the unknown comes first and the scan ends before the index. `hasIndexData` is therefore
  // conclusive only while `hasUnknown` is false.
  leaves = findNonCanonicalLeaves(unknownFirst);
  EXPECT_TRUE(leaves.hasUnknown);
  EXPECT_FALSE(leaves.hasIndexData);
  leaves = findNonCanonicalLeaves(list({index}));
  EXPECT_FALSE(leaves.hasUnknown);
  EXPECT_TRUE(leaves.hasIndexData);
  EXPECT_TRUE(containsUnknownValue(unknownFirst));
  EXPECT_FALSE(containsUnknownValue(list({index})));
  // A null attribute is accepted and contains no unknown.
  EXPECT_FALSE(containsUnknownValue(mlir::Attribute()));
}

TEST_F(ConstantEqualityTest, KeysRewriteIndexDataOnly) {
  const int64_t twoTo32 = int64_t(1) << 32;
  PreparedConstant plain(simd("si32", {7}));
  EXPECT_FALSE(plain.isTargetDependent());
  // Without index data the key is the value itself, and so is the 32-bit key.
  EXPECT_EQ(plain.getKey(), plain.getValue());
  EXPECT_EQ(plain.get32BitKey(), plain.getValue());

  PreparedConstant index(list({simd("index", {twoTo32 + 5})}));
  EXPECT_TRUE(index.isTargetDependent());
  EXPECT_EQ(index.getKey(), index.getValue());
  // With no target, getKey() keeps the 64-bit data, while the 32-bit key cuts 2^32 + 5 down to 5
  // inside the list.
  EXPECT_EQ(index.get32BitKey(), list({simd("index", {5})}));
  // Keys are computed once.
  EXPECT_EQ(index.get32BitKey(), index.get32BitKey());

  PreparedConstant narrow(simd("index", {-1}),
                          makeTarget(context, "e-p:64:64", 32));
  // At width 32 the low half is extended back to 64 bits by the dtype's signedness: index -1 stays
  // -1, while uindex -1 becomes 0xffffffff.
  EXPECT_EQ(narrow.getKey(), simd("index", {-1}));
  PreparedConstant unsignedNarrow(simd("uindex", {-1}),
                                  makeTarget(context, "e-p:64:64", 32));
  EXPECT_EQ(unsignedNarrow.getKey(), simd("uindex", {0xffffffff}));
}

TEST_F(ConstantEqualityTest, BrokenContractsStop) {
  mlir::TypedAttr unknown =
      UnknownAttr::get(&context, simd("si32", {0}).getType());
  // Preparing an unknown is allowed; asking for target dependence or a key is not, because the
  // scan that ended at the unknown cannot vouch for the remaining leaves.
  PreparedConstant withUnknown(unknown);
  EXPECT_DEATH((void)withUnknown.isTargetDependent(), "leaf scan stops");
  EXPECT_DEATH((void)withUnknown.getKey(), "leaf scan stops");
  PreparedConstant withTarget(simd("index", {1}),
                              makeTarget(context, "e-p:64:64"));
  // With a known index width the constant has one key at that width, so there is no separate
  // 32-bit key to ask for.
  EXPECT_DEATH((void)withTarget.get32BitKey(), "32-bit key");
  PreparedConstant without(simd("index", {1}));
  // One side is prepared for 64 bits and the other for no known width, so comparing their keys
  // would mix two meanings of index data.
  EXPECT_DEATH((void)areSimpleConstantsEqual(withTarget, without),
               "keys prepared at different index bit widths do not compare");
}

} // namespace
