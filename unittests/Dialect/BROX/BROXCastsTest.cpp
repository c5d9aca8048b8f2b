//===- BROXCastsTest.cpp - Builtin conversion casts and SIMD splats -------===//
//
// The conversion check of both cast directions, the folds of constants and
// of opposite casts, the splat fold, the SIMD types of builtin types, the
// splat builders, and the casts' own builders, checks and rebuilds.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Q/IR/QArrayAttrs.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

// Holds the one context that each test builds its types and attributes in. MLIR uniques both per
// context, so EXPECT_EQ on two handles compares identity, and an attribute built twice from equal
// parts compares equal. The helpers keep the tables below short: `si`, `ui`, `simd` and `scalar`
// name types, `constant` makes known values, and `ref` makes values that stay symbolic.
class BROXCastsTest : public Q::Testing::DialectTestFixture {
protected:
  // `context` is inherited, and base classes are constructed before members, so its address can be
  // handed to the builder here.
  BROXCastsTest() : b(&context) {}

  // A reference to a named parameter has a type but no value, which makes it the operand of choice
  // wherever a cast must stay symbolic instead of folding to a constant.
  TypedAttr ref(StringRef name, Type type) {
    return ParamDeclRefAttr::get(&context, b.getStringAttr(name), type);
  }
  // Takes the IR spelling, such as `si32`. The optional is dereferenced unchecked, so a name that
  // does not parse must not be passed.
  BROXDType dtype(StringRef name) { return *BROXDType::getFromString(name); }
  SIMDType simd(int64_t count, StringRef name) {
    return SIMDType::get(&context, count, dtype(name));
  }
  SIMDType scalar(StringRef name) { return simd(1, name); }
  // Signed `si32` and signless `i32` are different MLIR types. This gives the signed one, and
  // `b.getI32Type()` gives the signless one.
  Type si(unsigned width) { return b.getIntegerType(width, true); }
  Type ui(unsigned width) { return b.getIntegerType(width, false); }
  // Makes one lane per value, so the lane count follows from the list: `{1, 2, 3, 4}` with `si32`
  // has the type `simd(4, "si32")`. The final `cast` asserts that the builder really gave a
  // constant.
  SIMDAttr constant(StringRef name, ArrayRef<int64_t> values) {
    SmallVector<DTypeValue> data;
    BROXDType d = dtype(name);
    // Index-like dtypes hold their lanes in 64 bits here, while the others use their own width: -2
    // as `index` becomes a 64-bit APInt, 5 as `si32` a 32-bit one.
    unsigned width = d.isIndexLike() ? 64 : d.getWidthInBits();
    for (int64_t v : values)
      data.emplace_back(APInt(width, v, /*isSigned=*/true), d);
    return cast<SIMDAttr>(
        SIMDAttr::get(data, simd(static_cast<int64_t>(values.size()), name)));
  }
  // Gives the text that the check reports, or an empty string when it reports none. The check's
  // own result is dropped, so an accepted pairing shows up in the table as `""`.
  std::string conversionMessage(SIMDType simdType, Type builtin,
                                bool toBuiltin) {
    // The check takes a callback that receives the message text, whereas `diagnose` supplies an
    // emitter that opens a diagnostic. The inner lambda joins the two by streaming the text into a
    // fresh diagnostic.
    return diagnose([&](auto emitError) {
      (void)verifyConversionCast(
          [&](const llvm::Twine &text) { return emitError() << text; },
          simdType, builtin, toBuiltin);
    });
  }

  OpBuilder b;
};

TEST_F(BROXCastsTest, ConversionCheckOfBothDirections) {
  Type i32 = b.getI32Type(), f32 = b.getF32Type(), index = b.getIndexType();
  // The dtype is known and the lane count is the parameter `N`, so element types can be compared
  // but lengths cannot.
  SIMDType unresolvedCount =
      SIMDType::get(&context, ref("N", index),
                    DTypeConstantAttr::get(&context, dtype("f32")));
  // The reverse case: one lane is known, and the dtype is the parameter `D`.
  SIMDType unresolvedDType = SIMDType::get(&context, b.getIndexAttr(1),
                                           ref("D", DTypeType::get(&context)));
  // `toBuiltin` picks the direction, which changes only "from" and "to" in the two pairs of rows
  // that differ in nothing else. An empty `expected` means that the pairing is accepted.
  struct Case {
    const char *name;
    SIMDType simdType;
    Type builtin;
    bool toBuiltin;
    std::string expected;
  };
  // An integer dtype pairs with the signless type of its width or the one of equal signedness, so
  // `si32` takes `i32` and `si32` but not `ui32`. `bool` takes `i1` and refuses `si1`, and
  // `address` refuses `i64`. A symbolic dtype is let through, since there is nothing to compare
  // yet. A symbolic count still needs a fixed rank 1 vector, because a builtin scalar fits only a
  // count known to be one. The 2x2 matrix has four elements like its SIMD type and is refused for
  // its rank.
  std::vector<Case> cases = {
      {"si32 to i32", scalar("si32"), i32, true, ""},
      {"si32 to si32", scalar("si32"), si(32), true, ""},
      {"si32 to ui32", scalar("si32"), ui(32), true,
       "cannot convert from scalar dtype si32 to ui32"},
      {"si32 from ui32", scalar("si32"), ui(32), false,
       "cannot convert to scalar dtype si32 from ui32"},
      {"si32 to i64", scalar("si32"), b.getI64Type(), true,
       "cannot convert from scalar dtype si32 to i64"},
      {"uindex to index", scalar("uindex"), index, true, ""},
      {"uindex to i64", scalar("uindex"), b.getI64Type(), true,
       "cannot convert from scalar dtype uindex to i64"},
      {"bool to i1", scalar("bool"), b.getI1Type(), true, ""},
      {"bool to si1", scalar("bool"), si(1), true,
       "cannot convert from scalar dtype bool to si1"},
      {"f32 to f32", scalar("f32"), f32, true, ""},
      {"f32 to f16", scalar("f32"), b.getF16Type(), true,
       "cannot convert from scalar dtype f32 to f16"},
      {"address to i64", scalar("address"), b.getI64Type(), true,
       "cannot convert from scalar dtype address to i64"},
      {"a symbolic dtype", unresolvedDType, i32, true, ""},
      {"a symbolic count to a vector", unresolvedCount,
       VectorType::get({4}, f32), true, ""},
      {"a symbolic count to a scalar", unresolvedCount, f32, true,
       "expected a rank 1 non-scalable vector"},
      {"a scalable vector", unresolvedCount, VectorType::get({4}, f32, {true}),
       true, "expected a rank 1 non-scalable vector"},
      {"a matrix", simd(4, "f32"), VectorType::get({2, 2}, f32), true,
       "expected a rank 1 non-scalable vector"},
      {"eight lanes to four", simd(8, "f32"), VectorType::get({4}, f32), true,
       "expected vector<8xT>"},
      {"four si32 to f32 lanes", simd(4, "si32"), VectorType::get({4}, f32),
       true, "cannot convert from SIMD dtype si32 to vector element f32"},
      {"four si32 from f32 lanes", simd(4, "si32"), VectorType::get({4}, f32),
       false, "cannot convert to SIMD dtype si32 from vector element f32"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(conversionMessage(c.simdType, c.builtin, c.toBuiltin), c.expected)
        << c.name;
}

TEST_F(BROXCastsTest, ConstantsFoldIntoSIMDValues) {
  // Reads the lanes back as plain integers. A null or still symbolic result gives an empty list,
  // so a fold that did not happen fails the comparison instead of crashing. Bool lanes are read
  // through `getBoolVal` and come out as 0 or 1.
  auto values = [](TypedAttr folded) {
    std::vector<int64_t> out;
    if (auto simdValue = dyn_cast_if_present<SIMDAttr>(folded))
      for (const DTypeValue &v : simdValue.getValues())
        out.push_back(v.getDType().isBool() ? int64_t(v.getBoolVal())
                                            : v.getIntVal().getExtValue());
    return out;
  };
  Type index = b.getIndexType();
  EXPECT_EQ(
      values(foldCastFromBuiltin(b.getIntegerAttr(si(32), -5), scalar("si32"))),
      std::vector<int64_t>{-5});
  EXPECT_EQ(values(foldCastFromBuiltin(b.getIndexAttr(7), scalar("index"))),
            std::vector<int64_t>{7});
  // Builtin `index` carries no sign, so the same constant folds into `index` and `uindex` alike.
  EXPECT_EQ(values(foldCastFromBuiltin(b.getIndexAttr(7), scalar("uindex"))),
            std::vector<int64_t>{7});
  EXPECT_EQ(values(foldCastFromBuiltin(b.getBoolAttr(true), scalar("bool"))),
            std::vector<int64_t>{1});
  // `values` reads integer lanes only, so the float is checked by hand. 1.5 has an exact binary
  // form, which makes the exact comparison valid.
  auto real = dyn_cast_if_present<SIMDAttr>(
      foldCastFromBuiltin(b.getF32FloatAttr(1.5), scalar("f32")));
  ASSERT_TRUE(real);
  EXPECT_EQ(real.getValues()[0].getFloatVal().convertToFloat(), 1.5f);
  // Every non-zero lane of an i1 vector is true.
  auto lanes = Q::IntArrayElementsAttr::get(
      VectorType::get({3}, b.getI1Type()),
      ArrayRef<APInt>{APInt(1, 1), APInt(1, 0), APInt(1, 1)});
  EXPECT_EQ(
      values(foldCastFromBuiltin(cast<TypedAttr>(lanes), simd(3, "bool"))),
      (std::vector<int64_t>{1, 0, 1}));
  // Index vectors have an elements attribute of their own, with 64-bit integers instead of APInts.
  // The -4 shows that the sign survives the fold.
  auto indices = Q::IndexArrayElementsAttr::get(VectorType::get({2}, index),
                                                ArrayRef<int64_t>{3, -4});
  EXPECT_EQ(
      values(foldCastFromBuiltin(cast<TypedAttr>(indices), simd(2, "index"))),
      (std::vector<int64_t>{3, -4}));
  // A scalar fills no wider type, and a symbolic dtype folds nothing.
  EXPECT_FALSE(foldCastFromBuiltin(b.getIndexAttr(7), simd(4, "index")));
  SIMDType symbolic = SIMDType::get(&context, b.getIndexAttr(1),
                                    ref("D", DTypeType::get(&context)));
  EXPECT_FALSE(foldCastFromBuiltin(b.getIndexAttr(7), symbolic));
  // With a symbolic dtype only opposite casts cancel.
  TypedAttr y = ref("y", symbolic);
  // `y` has no known value, so the builder keeps the cast, and the next fold has something to
  // cancel.
  auto back = dyn_cast<CastToBuiltinAttr>(CastToBuiltinAttr::get(y, si(32)));
  ASSERT_TRUE(back);
  // The target is exactly the type of `y`, so the pair drops out without the dtype `D` ever being
  // known.
  EXPECT_EQ(foldCastFromBuiltin(back, symbolic), y);
  // The inner value is an `si32` and the target is `i64`, so these casts are not opposites. The
  // constant 7 alone is not enough to fold them.
  EXPECT_FALSE(foldCastToBuiltin(
      CastFromBuiltinAttr::get(&context, b.getIntegerAttr(si(32), 7), symbolic),
      b.getI64Type()));
  // A constant of another kind than the dtype's does not fold.
  EXPECT_FALSE(foldCastFromBuiltin(b.getF32FloatAttr(1), scalar("si32")));
  // The width has to match as well: a 1 of type `si16` would fit into `si32`, but a cast does not
  // extend it.
  EXPECT_FALSE(
      foldCastFromBuiltin(b.getIntegerAttr(si(16), 1), scalar("si32")));
}

TEST_F(BROXCastsTest, SIMDValuesFoldIntoBuiltinConstants) {
  // The result takes the builtin type asked for, so the signed lane comes back as a signless `i32`
  // constant.
  EXPECT_EQ(foldCastToBuiltin(constant("si32", {5}), b.getI32Type()),
            b.getI32IntegerAttr(5));
  EXPECT_EQ(foldCastToBuiltin(constant("index", {-2}), b.getIndexType()),
            b.getIndexAttr(-2));
  EXPECT_EQ(
      foldCastToBuiltin(SIMDAttr::getScalarBool(&context, true), b.getI1Type()),
      b.getBoolAttr(true));
  // More than one lane folds into an elements attribute, whose values must keep the lane order.
  // The vector's elements are the signed `si32` here, unlike the signless scalar above.
  TypedAttr four = foldCastToBuiltin(constant("si32", {1, 2, 3, 4}),
                                     VectorType::get({4}, si(32)));
  auto array = dyn_cast_if_present<Q::IntArrayElementsAttr>(four);
  ASSERT_TRUE(array);
  std::vector<int64_t> got;
  for (const APInt &v : array.getValues())
    got.push_back(v.getSExtValue());
  EXPECT_EQ(got, (std::vector<int64_t>{1, 2, 3, 4}));
  // A pairing the check refuses does not fold: nothing is made up.
  EXPECT_FALSE(foldCastToBuiltin(constant("si32", {5}), ui(32)));
  // Two lanes have no scalar form, even though each lane alone would convert to `i32`.
  EXPECT_FALSE(foldCastToBuiltin(constant("si32", {1, 2}), b.getI32Type()));
}

TEST_F(BROXCastsTest, OppositeCastsCancel) {
  Type index = b.getIndexType();
  // A reference keeps the first cast from folding to a constant, so what is tested is the
  // cancelling of the pair alone.
  TypedAttr x = ref("x", index);
  TypedAttr from = CastFromBuiltinAttr::get(x);
  ASSERT_TRUE(isa<CastFromBuiltinAttr>(from));
  EXPECT_EQ(foldCastToBuiltin(from, index), x);
  // The builder gives the same result as the direct fold, so building the second cast never leaves
  // the pair behind.
  EXPECT_EQ(CastToBuiltinAttr::get(from, index), x);
  TypedAttr y = ref("y", scalar("index"));
  // No result type is given, so it is inferred from the dtype: `index` gives the builtin `index`.
  TypedAttr to = CastToBuiltinAttr::get(y);
  ASSERT_TRUE(isa<CastToBuiltinAttr>(to));
  EXPECT_EQ(foldCastFromBuiltin(to, scalar("index")), y);
  EXPECT_EQ(CastFromBuiltinAttr::get(to), y);
  // Back to another builtin type than the value's own, the cast stays.
  TypedAttr s = ref("s", si(32));
  // `s` is an `si32` and the target is `i32`. Dropping both casts would yield a value whose type
  // is not the one asked for.
  TypedAttr signless =
      CastToBuiltinAttr::get(CastFromBuiltinAttr::get(s), b.getI32Type());
  EXPECT_TRUE(isa<CastToBuiltinAttr>(signless));
}

TEST_F(BROXCastsTest, SplatFoldsOnlyOneValueWithinTheCap) {
  SIMDAttr five = constant("si32", {5});
  // The scalar is passed as a Value, as a constant attribute, or, as here, as the constant with a
  // null Value. A null result means that there is no fold.
  OpFoldResult four = foldSIMDSplat(Value(), five, simd(4, "si32"));
  // The fold result holds either an Attribute or a Value. The inner cast picks out the attribute,
  // the outer one asks for a SIMD constant, and both pass null on, so any other outcome ends at
  // the ASSERT below.
  auto folded =
      dyn_cast_if_present<SIMDAttr>(llvm::dyn_cast_if_present<Attribute>(four));
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded.getValues().size(), 4u);
  // One lane: the scalar itself, constant or not.
  EXPECT_EQ(llvm::dyn_cast_if_present<Attribute>(
                foldSIMDSplat(Value(), five, scalar("si32"))),
            Attribute(five));
  // A block argument is a Value with no defining operation, so nothing about it is constant. The
  // block owns the argument and has to outlive its uses.
  Block block;
  Value arg = block.addArgument(scalar("si32"), UnknownLoc::get(&context));
  EXPECT_EQ(llvm::dyn_cast_if_present<Value>(
                foldSIMDSplat(arg, Attribute(), scalar("si32"))),
            arg);
  // A wider constant is no scalar, and a symbolic count folds nothing.
  EXPECT_FALSE(
      foldSIMDSplat(Value(), constant("si32", {1, 2, 3, 4}), simd(4, "si32")));
  SIMDType counted =
      SIMDType::get(&context, ref("N", b.getIndexType()),
                    DTypeConstantAttr::get(&context, dtype("si32")));
  EXPECT_FALSE(foldSIMDSplat(Value(), five, counted));
  // The same argument that folds to itself for one lane does not fold for four, as there is no
  // constant to repeat.
  EXPECT_FALSE(foldSIMDSplat(arg, Attribute(), simd(4, "si32")));
  // The splat attribute keeps a wider constant symbolic too.
  TypedAttr splat =
      SIMDSplatAttr::get(&context, constant("si32", {1, 2}), simd(4, "si32"));
  EXPECT_TRUE(isa<SIMDSplatAttr>(splat));
}

// A null `expected` means that the type has no SIMD form. Signless `i32` has none because it does
// not say which of `si32` and `ui32` is meant, while `i1` maps to `bool`. `index` maps as a scalar
// but not as a vector element. Scalable and rank 2 vectors, and types that are SIMD already, have
// none either.
TEST_F(BROXCastsTest, EquivalentSIMDTypes) {
  struct Case {
    Type builtin;
    Type expected;
  };
  std::vector<Case> cases = {
      {b.getI32Type(), Type()},
      {si(32), scalar("si32")},
      {ui(8), scalar("ui8")},
      {b.getI1Type(), scalar("bool")},
      {b.getIndexType(), scalar("index")},
      {b.getF32Type(), scalar("f32")},
      {VectorType::get({4}, b.getF16Type()), simd(4, "f16")},
      {VectorType::get({4}, b.getIndexType()), Type()},
      {VectorType::get({4}, b.getF16Type(), {true}), Type()},
      {VectorType::get({2, 2}, si(8)), Type()},
      {StringType::get(&context), Type()},
      {scalar("si32"), Type()},
  };
  // The conversion to `Type` lets a null SIMD type compare equal to the null `Type()` in the
  // table.
  for (const Case &c : cases)
    EXPECT_EQ(Type(getEquivalentSIMDType(c.builtin)), c.expected)
        << Q::Testing::printed(c.builtin);
}

TEST_F(BROXCastsTest, IntegerLiteralSplats) {
  // Gives the raw bits of the first lane, which stands for the others in a splat. No value means
  // that the result is null or not a constant.
  auto lane = [&](uint64_t literal, SIMDType type) -> std::optional<APInt> {
    auto value =
        dyn_cast_if_present<SIMDAttr>(splatIntLiteralToSIMD(literal, type));
    if (!value)
      return std::nullopt;
    return value.getValues().front().getData();
  };
  // All 64 bits set, which is how -1 looks as an unsigned literal. The checks below differ in how
  // this pattern is narrowed or widened.
  uint64_t minusOne = ~uint64_t(0);
  // A literal wider than an unsigned dtype keeps its low bits.
  EXPECT_EQ(lane(minusOne, scalar("ui8")), APInt(8, 255));
  EXPECT_EQ(lane(minusOne, scalar("si8")), APInt(8, 255));
  // 300 is 256 + 44, and the low eight bits keep the 44.
  EXPECT_EQ(lane(300, scalar("ui8")), APInt(8, 44));
  EXPECT_EQ(lane(minusOne, scalar("ui32")), APInt(32, 0xFFFFFFFFu));
  EXPECT_EQ(lane(minusOne, scalar("index")), APInt(64, minusOne));
  // Widening follows the dtype's sign: for `si128` the literal is -1 and all 128 bits are set,
  // while for `ui128` it is 2^64 - 1 and the upper 64 bits stay zero.
  EXPECT_EQ(lane(minusOne, scalar("si128")), APInt::getAllOnes(128));
  EXPECT_EQ(lane(minusOne, scalar("ui128")), APInt(128, minusOne).zext(128));
  // A bool is 0 or 1: the literal's lowest bit.
  EXPECT_EQ(lane(minusOne, scalar("bool")), APInt(8, 1));
  // 2 is binary 10, so the lane is false although the literal is not zero.
  EXPECT_EQ(lane(2, scalar("bool")), APInt(8, 0));
  auto four =
      dyn_cast_if_present<SIMDAttr>(splatIntLiteralToSIMD(5, simd(4, "si16")));
  ASSERT_TRUE(four);
  EXPECT_EQ(four.getValues().size(), 4u);
  EXPECT_FALSE(splatIntLiteralToSIMD(1, scalar("f32")));
  SIMDType symbolicDType = SIMDType::get(&context, b.getIndexAttr(1),
                                         ref("D", DTypeType::get(&context)));
  // Without a dtype there is no width to fit the literal to, so not even a symbolic splat is made.
  EXPECT_FALSE(splatIntLiteralToSIMD(1, symbolicDType));
  SIMDType counted =
      SIMDType::get(&context, ref("N", b.getIndexType()),
                    DTypeConstantAttr::get(&context, dtype("si32")));
  // With the dtype known the lane can be made, and only the number of copies is open. The result
  // is therefore a symbolic splat, where `foldSIMDSplat` gives null for such a count.
  EXPECT_TRUE(
      isa_and_present<SIMDSplatAttr>(splatIntLiteralToSIMD(1, counted)));
}

TEST_F(BROXCastsTest, BuiltinValueSplats) {
  TypedAttr four = b.getIndexAttr(4);
  // Two steps in one call: the constant is cast to a scalar `si32`, and that scalar is repeated
  // for the count, which is passed as an index attribute.
  auto folded = dyn_cast_if_present<SIMDAttr>(
      splatBuiltinToSIMD(b.getIntegerAttr(si(32), 5), four));
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded.getType(), simd(4, "si32"));
  TypedAttr x = ref("x", si(32));
  auto symbolic =
      dyn_cast_if_present<SIMDSplatAttr>(splatBuiltinToSIMD(x, four));
  ASSERT_TRUE(symbolic);
  // The splat holds the cast value and not `x` itself, because a splat repeats a SIMD scalar.
  EXPECT_EQ(symbolic.getArg(), CastFromBuiltinAttr::get(x));
  // Signless `i32` has no SIMD form, so there is no cast to repeat and the result is null.
  EXPECT_FALSE(splatBuiltinToSIMD(ref("y", b.getI32Type()), four));
  // One lane: the cast itself.
  EXPECT_EQ(splatBuiltinToSIMD(x, b.getIndexAttr(1)),
            CastFromBuiltinAttr::get(x));
}

TEST_F(BROXCastsTest, CastFromBuiltinBuilders) {
  TypedAttr five = b.getIntegerAttr(si(32), 5);
  EXPECT_EQ(CastFromBuiltinAttr::get(five), constant("si32", {5}));
  // A written form is kept as the cast of the written form.
  TypedAttr alias = SugarAttr::get(&context, SugarKind::alias, StringAttr(),
                                   ref("five", si(32)), five, five);
  ASSERT_TRUE(isa<SugarAttr>(alias));
  // The cast is applied to both sides: the value folds to the constant 5, and the written side
  // remains a cast of the reference. The kind turns from `alias` into `preserved`.
  TypedAttr sugared = CastFromBuiltinAttr::get(&context, alias, scalar("si32"));
  EXPECT_EQ(SugarAttr::strip(sugared), constant("si32", {5}));
  auto sugar = dyn_cast<SugarAttr>(sugared);
  ASSERT_TRUE(sugar);
  EXPECT_EQ(sugar.getKind(), SugarKind::preserved);
  auto written = dyn_cast<CastFromBuiltinAttr>(sugar.getSugared());
  ASSERT_TRUE(written);
  EXPECT_EQ(written.getArg(), ref("five", si(32)));

  // An expression over builtin values is in SIMD form already: its cast
  // into that form is the expression inside.
  TypedAttr a = ref("a", b.getIndexType()), c = ref("c", b.getIndexType());
  auto sum = dyn_castPE(POC::add, CastFromBuiltinAttr::get(
                                      ParamOperatorAttr::get(POC::add, a, c)));
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum.getType(), scalar("index"));
  // Looks for the cast of `a` among the operands without naming a position, so the check holds in
  // whatever order the sum keeps them.
  EXPECT_TRUE(
      llvm::is_contained(sum.getOperands(), CastFromBuiltinAttr::get(a)));

  // A conditional takes the cast into its branches.
  TypedAttr p = ref("p", SIMDType::getScalarBoolType(&context));
  TypedAttr x = ref("x", si(32)), y = ref("y", si(32));
  TypedAttr cond =
      ParamOperatorAttr::get(&context, POC::cond, {p, x, y}, si(32));
  ASSERT_TRUE(dyn_castPE(POC::cond, cond));
  auto pushed = dyn_castPE(POC::cond, CastFromBuiltinAttr::get(cond));
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed.getType(), scalar("si32"));
  // Operand 0 is the condition; 1 and 2 are the branches, in the order in which they were given.
  EXPECT_EQ(pushed.getOperands()[1], CastFromBuiltinAttr::get(x));
  EXPECT_EQ(pushed.getOperands()[2], CastFromBuiltinAttr::get(y));
  // And back: the cast to the builtin type goes into the branches as well.
  auto back = dyn_castPE(POC::cond, CastToBuiltinAttr::get(pushed, si(32)));
  ASSERT_TRUE(back);
  // In each branch the two casts cancel, so `x` and `y` return, and uniquing makes the rebuilt
  // conditional the very attribute built at the start.
  EXPECT_EQ(back, cond);
}

TEST_F(BROXCastsTest, InferredBuiltinTypes) {
  // Integer dtypes infer the signed or unsigned builtin type and not the signless one, although
  // the conversion check accepts both.
  EXPECT_EQ(CastToBuiltinAttr::getInferredResultType(ref("v", simd(4, "si32"))),
            Type(VectorType::get({4}, si(32))));
  EXPECT_EQ(CastToBuiltinAttr::getInferredResultType(ref("b", scalar("bool"))),
            b.getI1Type());
  EXPECT_EQ(
      CastToBuiltinAttr::getInferredResultType(ref("u", scalar("uindex"))),
      b.getIndexType());
  // `address` has no builtin counterpart, so no type can be inferred.
  EXPECT_FALSE(
      CastToBuiltinAttr::getInferredResultType(ref("a", scalar("address"))));
  SIMDType counted =
      SIMDType::get(&context, ref("N", b.getIndexType()),
                    DTypeConstantAttr::get(&context, dtype("si32")));
  EXPECT_FALSE(CastToBuiltinAttr::getInferredResultType(ref("w", counted)));
  // Without an inferred type the one-argument builder has no result type to use and gives null.
  EXPECT_FALSE(CastToBuiltinAttr::get(ref("w", counted)));
  EXPECT_EQ(CastFromBuiltinAttr::getInferredResultType(ref("i", si(8))),
            scalar("si8"));
}

TEST_F(BROXCastsTest, CheckedBuildersReportAndGiveNull) {
  TypedAttr x = ref("x", b.getIndexType());
  struct Case {
    const char *name;
    // The lambdas capture `x` and the fixture by reference, so they may only run inside this test.
    // Each takes the emitter as a parameter so that `diagnose` can collect the text.
    std::function<TypedAttr(function_ref<InFlightDiagnostic()>)> build;
    std::string expected;
  };
  // The third row gives four lanes to a scalar `index`, which needs a vector. The last gives no
  // result type, so the failure comes from inferring one for `i32`.
  std::vector<Case> cases = {
      {"to builtin of a builtin value",
       [&](auto emitError) {
         return CastToBuiltinAttr::getChecked(emitError, x, b.getIndexType());
       },
       "Invalid operand type: must be SIMDType"},
      {"to builtin of another width",
       [&](auto emitError) {
         return CastToBuiltinAttr::getChecked(
             emitError, ref("s", scalar("si32")), b.getI64Type());
       },
       "cannot convert from scalar dtype si32 to i64"},
      {"from builtin into four lanes",
       [&](auto emitError) {
         return CastFromBuiltinAttr::getChecked(emitError, x, simd(4, "index"));
       },
       "expected a rank 1 non-scalable vector"},
      {"from a type without a SIMD form",
       [&](auto emitError) {
         return CastFromBuiltinAttr::getChecked(emitError,
                                                ref("i", b.getI32Type()));
       },
       "type i32 has no SIMD form; use a signed or unsigned integer, index or "
       "float type"},
  };
  for (const Case &c : cases) {
    TypedAttr built;
    // The result is stored from inside the callback, so the text and the attribute checked below
    // come from one and the same call.
    EXPECT_EQ(diagnose([&](auto emitError) { built = c.build(emitError); }),
              c.expected)
        << c.name;
    EXPECT_FALSE(built) << c.name;
  }
}

TEST_F(BROXCastsTest, ConstancyAndRebuilds) {
  SIMDType symbolic = SIMDType::get(&context, b.getIndexAttr(1),
                                    ref("D", DTypeType::get(&context)));
  // The operand is known, but the dtype `D` is not, so the cast cannot fold and stays as an
  // attribute around a constant.
  TypedAttr ofConstant =
      CastFromBuiltinAttr::get(&context, b.getIntegerAttr(si(32), 5), symbolic);
  ASSERT_TRUE(isa<CastFromBuiltinAttr>(ofConstant));
  // Constancy follows the operand: a cast that could not fold still counts as constant when what
  // it casts is one, and a cast of a reference does not.
  EXPECT_TRUE(ParameterAttr::isSimpleConstant(ofConstant));
  TypedAttr ofRef = CastFromBuiltinAttr::get(ref("x", si(32)));
  EXPECT_FALSE(ParameterAttr::isSimpleConstant(ofRef));
  EXPECT_TRUE(cast<ParameterAttr>(ofRef).validateForElaborator());

  // A rebuild with parts that do not convert gives no attribute.
  auto to = cast<CastToBuiltinAttr>(
      CastToBuiltinAttr::get(ref("s", scalar("si32")), b.getI32Type()));
  // The parts of a cast are its operand and its result type. Replacing `i32` by `i64` under an
  // `si32` operand makes a pairing that the check refuses, and the result is null.
  EXPECT_FALSE(to.replaceImmediateSubElements({to.getArg()}, {b.getI64Type()}));
  // Rebuilding from the unchanged parts must give the same uniqued attribute back.
  EXPECT_EQ(to.replaceImmediateSubElements({to.getArg()}, {b.getI32Type()}),
            to);
  auto from = cast<CastFromBuiltinAttr>(ofRef);
  EXPECT_FALSE(
      from.replaceImmediateSubElements({from.getArg()}, {simd(4, "si32")}));
}

TEST_F(BROXCastsTest, ValueCastsAndEnvironmentsVerify) {
  // A list type on one side and plain `index` on the other break the rule from both ends: the
  // upcast has the wrong operand, the downcast the wrong target. Both report the same text.
  Type list = ParamListType::get(b.getIndexType());
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_FALSE(UpcastAttr::getChecked(emitError, list,
                                                  ref("x", b.getIndexType())));
            }),
            "must be casting from a variadic type to a variadic type");
  EXPECT_EQ(diagnose([&](auto emitError) {
              (void)DowncastAttr::verify(emitError, b.getIndexType(),
                                         ref("l", list));
            }),
            "must be casting from a variadic type to a variadic type");
  // Checks a dictionary with the single key `K`, which is why the messages below name it. An empty
  // string means that the value is accepted.
  auto env = [&](Attribute value) {
    return diagnose([&](auto emitError) {
      (void)EnvAttr::verify(emitError,
                            b.getDictionaryAttr({b.getNamedAttr("K", value)}));
    });
  };
  // An environment is no value.
  EXPECT_FALSE(isa<TypedAttr>(EnvAttr::get(&context, b.getDictionaryAttr({}))));
  EXPECT_EQ(env(b.getIndexAttr(1)), "");
  // The type on the string attribute decides: the same text "v" passes with the dialect's string
  // type and is refused below as the builder makes it by default.
  EXPECT_EQ(env(StringAttr::get(b.getStringAttr("v").getValue(),
                                StringType::get(&context))),
            "");
  EXPECT_EQ(env(b.getUnitAttr()), "");
  // The type counts here too, not the value: 1 is accepted as `index` and refused as `i64`.
  EXPECT_EQ(env(b.getI64IntegerAttr(1)),
            "environment value \"K\" is an integer not of `index` type");
  EXPECT_EQ(env(b.getStringAttr("v")),
            "environment value \"K\" is a string not of `!brox.string` type");
  EXPECT_EQ(env(b.getF32FloatAttr(1)),
            "environment value \"K\" is neither an index, string, or unit "
            "attribute");
}

} // namespace
