//===- POPFoldUtilsTest.cpp - Constant folds of pop operations ------------===//
//
// Each fold runs its table three times: without a target and with 64- and
// 32-bit index widths. Values are written as the core dialect writes SIMD
// constants; "none" means the fold declines.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/Utils/POPUtils.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

#include "gtest/gtest.h"

#include <array>
#include <optional>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::POP;
using Q::Testing::printed;

namespace {

/// The index widths every table runs at: none, 64 and 32 bits.
constexpr std::array<std::optional<int64_t>, 3> kWidths = {std::nullopt, 64,
                                                           32};

// Helpers for the fold tests below. They turn short text into attributes and types, and turn fold
// results back into text, so most tables compare strings. The expected and the actual side go
// through the same printer, so a row may spell a value in any form the parser accepts.
class POPFoldUtilsTest : public Q::Testing::DialectTestFixture {
protected:
  /// "#brox.simd<values> : type", parsed.
  TypedAttr simd(StringRef values, StringRef type) {
    // The pieces join into one attribute text: values "5" and type "!brox.scalar<si32>" give
    // "#brox.simd<5> : !brox.scalar<si32>". Float elements need their own quotes inside `values`.
    // A text that does not parse records a failure and returns null, and callers that go on to ask
    // the result for its type need a non-null one.
    std::string text = "#brox.simd<" + values.str() + "> : " + type.str();
    auto attr = dyn_cast_if_present<TypedAttr>(parseAttr(text));
    EXPECT_TRUE(attr) << text;
    return attr;
  }

  SIMDType type(StringRef text) {
    // A text that parses to some other kind of type is reported in the same way as one that does
    // not parse at all, and null is returned.
    auto parsed = dyn_cast_if_present<SIMDType>(parseType(text));
    EXPECT_TRUE(parsed) << text.str();
    return parsed;
  }

  /// A target whose index is `width` bits wide, or null.
  TargetInfoAttr target(std::optional<int64_t> width) {
    // The null attribute stands for compiling without a known target, which is the first column of
    // the result tables.
    if (!width)
      return {};
    // Just the index width varies between calls. The triple and the data layout stay the same at
    // 32 bits, so a difference between the 64- and 32-bit columns comes from `index_bit_width`
    // alone.
    std::string text =
        "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\", "
        "data_layout = \"e-m:e-p:64:64-i64:64-n32:64-S128\", "
        "index_bit_width = " +
        std::to_string(*width) + ">";
    return cast<TargetInfoAttr>(parseAttr(text));
  }

  // A reference to a named parameter. It has a type but no known value, so the tests use it as the
  // operand that is typed and still not a constant.
  TypedAttr ref(StringRef name, Type type) {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                 type);
  }

  /// `value` behind an alias sugar.
  TypedAttr sugared(TypedAttr value) {
    // The alias reference takes the value's own type, so the sugared attribute differs from the
    // bare one by its wrapper and not by its type. The tests use it to tell folds that look
    // through sugar from those that decline on it.
    return SugarAttr::get(&context, SugarKind::alias, StringAttr(),
                          ref("alias", value.getType()), value, value);
  }

  /// The text of an expected result: "none" stays, a value list with its
  /// type is parsed and printed as the fold's result would be.
  std::string expected(StringRef values, StringRef type) {
    // This check must come before parsing, because "none" is not a value list. It also lets a row
    // that expects "none" leave its type text empty, as the f32 row of the reduction table does.
    if (values == "none")
      return "none";
    return printed(simd(values, type));
  }

  // A null attribute is how a declined fold arrives here, and it maps to the same word the tables
  // use.
  static std::string show(Attribute attr) {
    return attr ? printed(attr) : std::string("none");
  }
  static std::string show(OpFoldResult result) {
    if (!result)
      return "none";
    // The null check above has to run first, since this step only separates an attribute from an
    // SSA value. An SSA value gets a fixed marker that matches no printed constant, so a fold that
    // returns one by surprise fails the comparison with readable text.
    if (auto attr = dyn_cast<Attribute>(result))
      return printed(attr);
    return "<ssa value>";
  }
  static std::string show(const FoldValue &result) {
    if (!result)
      return "none";
    // A fold value can carry an attribute, an SSA value or both. The attribute is printed when
    // there is one, and the marker appears when the result holds just a value.
    if (!result.getAttr())
      return "<ssa value>";
    return printed(result.getAttr());
  }
};

//===----------------------------------------------------------------------===//
// getScalarIndexValue
//===----------------------------------------------------------------------===//

TEST_F(POPFoldUtilsTest, ScalarIndexValues) {
  // The value decides whether a read succeeds, not the storage width: -7 held in 128 bits is
  // accepted, while 1 shifted left by 64 is refused. Signedness decides how the bits are read, so
  // ui8 255 stays 255 and si8 -1 stays -1. SIMD constants must be scalars of dtype index, and
  // sugar is not looked through here, unlike in foldCast.
  Builder b(&context);
  auto sized = [&](unsigned width, IntegerType::SignednessSemantics s) {
    return IntegerType::get(&context, width, s);
  };
  // The pattern with just the top bit of 64 set. Read as unsigned it is 2^63, one more than the
  // largest int64_t, and the read fails; read as signed it is -9223372036854775808 and fits. Two
  // rows share it to show that the type alone changes the outcome.
  llvm::APInt twoTo63 = llvm::APInt::getSignedMinValue(64);
  struct Case {
    TypedAttr value;
    // Either the decimal result or the full error message, so successes and failures share one
    // table.
    std::string expected;
  } cases[] = {
      {b.getI64IntegerAttr(5), "5"},
      {b.getIndexAttr(-3), "-3"},
      {IntegerAttr::get(sized(8, IntegerType::Signed), -1), "-1"},
      {IntegerAttr::get(sized(8, IntegerType::Unsigned), 255), "255"},
      {IntegerAttr::get(sized(64, IntegerType::Unsigned), twoTo63),
       "expected an integer that fits in 64 bits"},
      {IntegerAttr::get(sized(64, IntegerType::Signed), twoTo63),
       "-9223372036854775808"},
      {IntegerAttr::get(sized(128, IntegerType::Signless),
                        llvm::APInt(128, 1).shl(64)),
       "expected an integer that fits in 64 bits"},
      {IntegerAttr::get(sized(128, IntegerType::Signless),
                        llvm::APInt(128, -7, /*isSigned=*/true)),
       "-7"},
      {simd("7", "!brox.scalar<index>"), "7"},
      {simd("-2", "!brox.scalar<index>"), "-2"},
      {simd("1, 2", "!brox.simd<2, index>"), "expected a scalar SIMD value"},
      {simd("1", "!brox.scalar<uindex>"), "expected an index-typed SIMD value"},
      {simd("1", "!brox.scalar<si64>"), "expected an index-typed SIMD value"},
      {b.getStringAttr("x"), "expected an integer or scalar SIMD"},
      {sugared(simd("7", "!brox.scalar<index>")),
       "expected an integer or scalar SIMD"},
  };
  for (const Case &c : cases) {
    ErrorOr<int64_t> result = getScalarIndexValue(c.value);
    // The result is tested before it is dereferenced, and a failed read supplies its message
    // instead. Both arms become a string for the comparison below.
    std::string text =
        result ? std::to_string(*result) : std::string(result.getError());
    EXPECT_EQ(text, c.expected) << printed(c.value);
  }
  // A null value breaks the function's precondition and ends the process with this message,
  // whereas an attribute of the wrong kind comes back as an ordinary error.
  EXPECT_DEATH((void)getScalarIndexValue(TypedAttr()),
               "expected a value to read an index from");
}

//===----------------------------------------------------------------------===//
// foldCast
//===----------------------------------------------------------------------===//

TEST_F(POPFoldUtilsTest, CastTable) {
  // Integer casts extend by the source's signedness and then keep the low bits: si8 -1 to ui32 is
  // 4294967295, and 300 to si8 is 0x12C cut to 0x2C, which is 44. Floats truncate toward zero and
  // decline when the result does not fit, and one bad lane declines the whole vector. Integers
  // round to the nearest float, ties to even, so 16777217 becomes 16777216.0.
  struct Case {
    // `from` and `to` are bare dtype names. The loop builds the full SIMD types around them with
    // the element count of `values`.
    const char *values, *from, *to;
    // The entries follow the order of kWidths. For a source of dtype index they can differ:
    // 2147483648 to si64 stays positive at 64 bits, is -2147483648 at 32 bits, and so declines
    // when the width is unknown. To si32 the low 32 bits decide in both readings, and the three
    // entries agree.
    std::array<const char *, 3> results; // none, W=64, W=32
  } cases[] = {
      {"-1", "si8", "ui32", {"4294967295", "4294967295", "4294967295"}},
      {"255", "ui8", "si32", {"255", "255", "255"}},
      {"300", "si32", "si8", {"44", "44", "44"}},
      {"\"2.9\", \"-2.9\"", "f32", "si8", {"2, -2", "2, -2", "2, -2"}},
      {"\"300.0\"", "f32", "si8", {"none", "none", "none"}},
      {"\"NaN\"", "f32", "si8", {"none", "none", "none"}},
      {"\"inf\"", "f32", "si32", {"none", "none", "none"}},
      {"\"-1.0\"", "f32", "ui8", {"none", "none", "none"}},
      {"true", "bool", "si8", {"1", "1", "1"}},
      {"true, false",
       "bool",
       "f32",
       {"\"1.0\", \"0.0\"", "\"1.0\", \"0.0\"", "\"1.0\", \"0.0\""}},
      {"16777217",
       "si32",
       "f32",
       {"\"16777216.0\"", "\"16777216.0\"", "\"16777216.0\""}},
      {"\"1.0e300\"", "f64", "f32", {"\"inf\"", "\"inf\"", "\"inf\""}},
      {"\"NaN\", \"-0.0\", \"0.5\"",
       "f32",
       "bool",
       {"true, false, true", "true, false, true", "true, false, true"}},
      {"0, 3", "si32", "bool", {"false, true", "false, true", "false, true"}},
      {"255", "ui8", "index", {"255", "255", "255"}},
      {"-1",
       "si8",
       "uindex",
       {"18446744073709551615", "18446744073709551615",
        "18446744073709551615"}},
      {"-1", "si8", "index", {"-1", "-1", "-1"}},
      {"340282366920938463463374607431768211455",
       "ui128",
       "uindex",
       {"18446744073709551615", "18446744073709551615",
        "18446744073709551615"}},
      {"340282366920938463463374607431768211455",
       "ui128",
       "index",
       {"-1", "-1", "-1"}},
      {"18446744073709551621", "ui128", "index", {"5", "5", "5"}},
      {"2147483648", "index", "si64", {"none", "2147483648", "-2147483648"}},
      {"2147483648",
       "index",
       "si32",
       {"-2147483648", "-2147483648", "-2147483648"}},
      {"4294967295",
       "uindex",
       "f64",
       {"\"4294967295.0\"", "\"4294967295.0\"", "\"4294967295.0\""}},
      {"2147483648",
       "index",
       "f64",
       {"none", "\"2147483648.0\"", "\"-2147483648.0\""}},
      // With a width the value is cut to it; without one both readings
      // must agree.
      {"4294967296", "index", "bool", {"none", "true", "false"}},
      {"5", "index", "bool", {"true", "true", "true"}},
      {"\"1.0e19\"", "f32", "uindex", {"none", "none", "none"}},
      {"\"-1.0\"",
       "f32",
       "uindex",
       {"18446744073709551615", "18446744073709551615",
        "18446744073709551615"}},
      {"-1",
       "index",
       "uindex",
       {"18446744073709551615", "18446744073709551615",
        "18446744073709551615"}},
      {"7", "uindex", "address", {"7", "7", "7"}},
      {"true", "bool", "uindex", {"1", "1", "1"}},
      {"\"1.0\", \"2.0\", \"NaN\", \"3.0\"",
       "f32",
       "si32",
       {"none", "none", "none"}},
      // Small formats decline where LLVM's float library cannot make the
      // value: no zero in f8e8m0fnu, no sign there, no NaN in f4e2m1fn.
      // Overflows give NaN where there is no infinity and decline where
      // there is no NaN either.
      {"false", "bool", "f8e8m0fnu", {"none", "none", "none"}},
      {"\"-1.0\"", "f32", "f8e8m0fnu", {"none", "none", "none"}},
      {"\"0.5\"", "f32", "f8e8m0fnu", {"\"0.5\"", "\"0.5\"", "\"0.5\""}},
      {"\"NaN\"", "f32", "f4e2m1fn", {"none", "none", "none"}},
      {"\"1.0e30\"", "f32", "f4e2m1fn", {"none", "none", "none"}},
      {"\"6.0\"", "f32", "f4e2m1fn", {"\"6.0\"", "\"6.0\"", "\"6.0\""}},
      {"\"1.0e30\"", "f32", "f8e4m3fn", {"\"NaN\"", "\"NaN\"", "\"NaN\""}},
      {"\"inf\"", "f32", "f8e4m3fn", {"\"NaN\"", "\"NaN\"", "\"NaN\""}},
      {"\"inf\"", "f32", "f6e3m2fn", {"none", "none", "none"}},
      {"0", "si32", "f8e8m0fnu", {"none", "none", "none"}},
      {"-4", "si32", "f8e8m0fnu", {"none", "none", "none"}},
      {"4", "si32", "f8e8m0fnu", {"\"4.0\"", "\"4.0\"", "\"4.0\""}},
      {"\"2.0\"", "f32", "f4e2m1fn", {"\"2.0\"", "\"2.0\"", "\"2.0\""}},
      {"-3", "si8", "f6e3m2fn", {"\"-3.0\"", "\"-3.0\"", "\"-3.0\""}},
      {"\"3.0\"", "f4e2m1fn", "f32", {"\"3.0\"", "\"3.0\"", "\"3.0\""}},
  };
  for (const Case &c : cases) {
    // The element count is the number of commas plus one, so "2.9", "-2.9" gives 2. An element
    // must therefore not contain a comma itself.
    TypedAttr value = simd(
        c.values, ("!brox.simd<" +
                   std::to_string(llvm::count(StringRef(c.values), ',') + 1) +
                   ", " + c.from + ">"));
    SIMDType valueType = cast<SIMDType>(value.getType());
    std::string count = std::to_string(valueType.getResolvedSize().value());
    // The destination takes its element count from the parsed source type, since these casts
    // change the dtype and keep the number of lanes.
    SIMDType dest =
        type(("!brox.simd<" + count + ", " + std::string(c.to) + ">"));
    for (size_t w = 0; w < kWidths.size(); ++w) {
      std::string want =
          expected(c.results[w], "!brox.simd<" + count + ", " + c.to + ">");
      // The destination is passed twice, as the requested type and as the output type. They are
      // equal in this table; CastIdentityAndDeclines passes different ones, where the requested
      // dtype is still a parameter.
      EXPECT_EQ(show(foldCast(value, dest, valueType, dest, kWidths[w])), want)
          << c.values << " : " << c.from << " -> " << c.to << " at width "
          << (kWidths[w] ? std::to_string(*kWidths[w]) : "none");
    }
  }
}

// Covers what the table cannot: sugared and symbolic sources, a destination whose dtype is
// unresolved, and widths out of range.
TEST_F(POPFoldUtilsTest, CastIdentityAndDeclines) {
  TypedAttr five = simd("5", "!brox.scalar<si32>");
  SIMDType si32 = type("!brox.scalar<si32>");
  SIMDType f32 = type("!brox.scalar<f32>");
  // Equal dtypes give the constant with its sugar stripped.
  EXPECT_EQ(show(foldCast(sugared(five), si32, si32, si32, {})), show(five));
  // A sugared constant converts like the bare one.
  EXPECT_EQ(show(foldCast(sugared(five), f32, si32, f32, {})),
            expected("\"5.0\"", "!brox.scalar<f32>"));
  // A value that is no constant is kept exactly when the source type is the
  // output type.
  TypedAttr symbolic = ref("x", si32);
  EXPECT_EQ(show(foldCast(symbolic, si32, si32, si32, {})), show(symbolic));
  // With another output dtype the symbolic value would have to be converted, which needs its
  // elements, so the fold declines.
  EXPECT_EQ(show(foldCast(symbolic, f32, si32, f32, {})), "none");
  // An unresolved destination dtype takes the same shortcut.
  SIMDType open =
      type("!brox.simd<1, #brox.param.decl.ref<\"D\"> : !brox.dtype>");
  // The requested dtype is the unresolved parameter D, but the output type si32 equals the source
  // type, and that is enough to return the value.
  EXPECT_EQ(show(foldCast(five, open, si32, si32, {})), show(five));
  TypedAttr written = sugared(five);
  // The attributes are compared directly, not as text, because this path must return the very
  // attribute it was given, sugar included. When both dtypes are resolved and equal, as in the
  // first check of this test, the sugar is removed instead.
  EXPECT_EQ(foldCast(written, open, si32, si32, {}), OpFoldResult(written));
  // An unresolved dtype with an output type that differs from the source leaves no conversion to
  // pick, so even a plain constant declines.
  EXPECT_EQ(show(foldCast(five, open, si32, f32, {})), "none");
  // Destinations without a rule decline: complex floats, complex integers.
  for (const char *dest :
       {"!brox.scalar<complex<f32>>", "!brox.scalar<complex<si32>>"}) {
    SIMDType destType = type(dest);
    EXPECT_EQ(show(foldCast(five, destType, si32, destType, {})), "none")
        << dest;
  }
  // Index widths no index can have decline index conversions.
  TypedAttr index = simd("5", "!brox.scalar<index>");
  SIMDType indexType = type("!brox.scalar<index>");
  // The constant 5 would fit si32 at any sensible width, so the refusal comes from the width
  // itself. 0 and 65 lie just outside the range 1 to 64.
  EXPECT_EQ(show(foldCast(index, si32, indexType, si32, 0)), "none");
  EXPECT_EQ(show(foldCast(index, si32, indexType, si32, 65)), "none");
}

//===----------------------------------------------------------------------===//
// Shifts and absolute values
//===----------------------------------------------------------------------===//

struct BinaryCase {
  // One type text serves both operands and the expected result, so rows whose operands differ in
  // type need a test of their own.
  const char *lhs, *rhs, *type;
  std::array<const char *, 3> results; // none, W=64, W=32
};

// A shift amount must be at least 0 and below the element width. An amount outside that range in
// one lane declines the whole vector, as the 32 among four si32 lanes shows. For index operands
// the width of the target sets the limit, so 1 shifted left by 32 folds at 64 bits and declines at
// 32.
TEST_F(POPFoldUtilsTest, ShiftTable) {
  // Bits shifted past the top are dropped: 1 << 7 in si8 is -128. Without a target the 64-bit
  // answer is kept if its low 32 bits match the 32-bit answer. For 1 << 31 both are 0x80000000, so
  // 2147483648 is returned; for 1 << 63 the 32-bit shift has no answer, so the fold declines.
  BinaryCase shl[] = {
      {"1", "7", "!brox.scalar<si8>", {"-128", "-128", "-128"}},
      {"1", "8", "!brox.scalar<si8>", {"none", "none", "none"}},
      {"1", "-1", "!brox.scalar<si8>", {"none", "none", "none"}},
      {"1, 1, 1, 1",
       "1, 2, 32, 3",
       "!brox.simd<4, si32>",
       {"none", "none", "none"}},
      {"1, 1", "1, 2", "!brox.simd<2, si32>", {"2, 4", "2, 4", "2, 4"}},
      {"1",
       "63",
       "!brox.scalar<index>",
       {"none", "-9223372036854775808", "none"}},
      {"1",
       "31",
       "!brox.scalar<index>",
       {"2147483648", "2147483648", "-2147483648"}},
      {"1", "32", "!brox.scalar<index>", {"none", "4294967296", "none"}},
      {"3", "1", "!brox.scalar<uindex>", {"6", "6", "6"}},
  };
  // Signed elements shift in copies of the sign and unsigned ones shift in zeros: si8 -128 >> 1 is
  // -64 and ui8 200 >> 1 is 100. All ones in uindex shifted by 1 has the low half 0xFFFFFFFF at 64
  // bits but is 0x7FFFFFFF at 32, so it declines without a width. Shifting si8 -1 by 8 declines
  // too, although a repeated sign would suggest -1.
  BinaryCase shr[] = {
      {"200", "1", "!brox.scalar<ui8>", {"100", "100", "100"}},
      {"-128", "1", "!brox.scalar<si8>", {"-64", "-64", "-64"}},
      {"-1", "7", "!brox.scalar<si8>", {"-1", "-1", "-1"}},
      {"-1", "8", "!brox.scalar<si8>", {"none", "none", "none"}},
      {"-1", "1", "!brox.scalar<index>", {"-1", "-1", "-1"}},
      {"18446744073709551615",
       "1",
       "!brox.scalar<uindex>",
       {"none", "9223372036854775807", "2147483647"}},
      {"12", "2", "!brox.scalar<address>", {"3", "3", "3"}},
  };
  // Both folds have the same signature, so function pointers let one loop run both tables. The
  // pointer is compared again below to name the direction in a failure message.
  for (auto [fold, table] :
       {std::pair{&foldSIMDShl, llvm::ArrayRef<BinaryCase>(shl)},
        std::pair{&foldSIMDShr, llvm::ArrayRef<BinaryCase>(shr)}}) {
    for (const BinaryCase &c : table) {
      Attribute operands[] = {simd(c.lhs, c.type), simd(c.rhs, c.type)};
      for (size_t w = 0; w < kWidths.size(); ++w)
        EXPECT_EQ(show(fold(FoldValues(operands), target(kWidths[w]))),
                  expected(c.results[w], c.type))
            << c.lhs << " shifted by " << c.rhs << " : " << c.type
            << (fold == &foldSIMDShl ? " left" : " right") << " at width "
            << (kWidths[w] ? std::to_string(*kWidths[w]) : "none");
    }
  }
}

// Pairs of fixed-width integers may mix, but floats, bools, an index paired with a fixed-width
// integer and unequal element counts all decline. Sugar on either side declines as well.
TEST_F(POPFoldUtilsTest, ShiftsDeclineOutsideTheirRules) {
  TypedAttr si32 = simd("1", "!brox.scalar<si32>");
  TypedAttr amount = simd("2", "!brox.scalar<ui8>");
  Attribute mixed[] = {si32, amount};
  // Integer dtypes may differ; the amount is read at its own width.
  EXPECT_EQ(show(foldSIMDShl(FoldValues(mixed), {})),
            expected("4", "!brox.scalar<si32>"));
  struct Case {
    TypedAttr lhs, rhs;
  } cases[] = {
      {simd("\"1.0\"", "!brox.scalar<f32>"),
       simd("\"1.0\"", "!brox.scalar<f32>")},
      {simd("true", "!brox.scalar<bool>"), simd("true", "!brox.scalar<bool>")},
      {simd("1", "!brox.scalar<index>"), simd("1", "!brox.scalar<si64>")},
      {si32, simd("1", "!brox.scalar<index>")},
      {simd("1, 1", "!brox.simd<2, si32>"), amount},
      {sugared(si32), amount},
      {si32, sugared(amount)},
      {ref("x", si32.getType()), amount},
  };
  for (const Case &c : cases) {
    Attribute operands[] = {c.lhs, c.rhs};
    // The left shift runs without a target and the right shift with a 64-bit one. The pair of
    // index and si64 declines in the second call too, so knowing that the widths are equal does
    // not make the dtypes compatible.
    EXPECT_EQ(show(foldSIMDShl(FoldValues(operands), {})), "none")
        << printed(c.lhs) << " << " << printed(c.rhs);
    EXPECT_EQ(show(foldSIMDShr(FoldValues(operands), target(64))), "none")
        << printed(c.lhs) << " >> " << printed(c.rhs);
  }
  Attribute one[] = {si32};
  // The operand count is a precondition of the caller, not a reason to decline, so a single
  // operand ends the process.
  EXPECT_DEATH(foldSIMDShl(FoldValues(one), {}),
               "expected binary shift operands");
  EXPECT_DEATH(foldSIMDShr(FoldValues(one), {}),
               "expected binary shift operands");
}

// The minimum of a signed type has no positive counterpart and wraps to itself, as -2147483648
// does in si32. For index 4294967291 the low 32 bits are 0xFFFFFFFB, which is -5 at 32 bits and
// gives 5; the 64-bit answer has a different low half, so the fold declines without a width.
TEST_F(POPFoldUtilsTest, AbsTable) {
  struct Case {
    const char *values, *type;
    std::array<const char *, 3> results;
  } cases[] = {
      {"-5, 5, -2147483648",
       "!brox.simd<3, si32>",
       {"5, 5, -2147483648", "5, 5, -2147483648", "5, 5, -2147483648"}},
      {"\"-0.0\", \"-inf\", \"1.5\", \"-2.0\"",
       "!brox.simd<4, f32>",
       {"\"0.0\", \"inf\", \"1.5\", \"2.0\"",
        "\"0.0\", \"inf\", \"1.5\", \"2.0\"",
        "\"0.0\", \"inf\", \"1.5\", \"2.0\""}},
      // The negative quiet NaN loses its sign and keeps its payload.
      {"\"0xFFC00001\"",
       "!brox.scalar<f32>",
       {"\"0x7FC00001\"", "\"0x7FC00001\"", "\"0x7FC00001\""}},
      {"-5", "!brox.scalar<index>", {"5", "5", "5"}},
      {"4294967291", "!brox.scalar<index>", {"none", "4294967291", "5"}},
      // The minimum wraps to itself; its low half is 0 either way.
      {"-9223372036854775808",
       "!brox.scalar<index>",
       {"-9223372036854775808", "-9223372036854775808", "0"}},
  };
  for (const Case &c : cases) {
    Attribute operands[] = {simd(c.values, c.type)};
    for (size_t w = 0; w < kWidths.size(); ++w)
      EXPECT_EQ(show(foldSIMDAbs(FoldValues(operands), target(kWidths[w]))),
                expected(c.results[w], c.type))
          << c.values << " : " << c.type << " at width "
          << (kWidths[w] ? std::to_string(*kWidths[w]) : "none");
  }
}

// Unsigned, bool and address elements have no sign to drop, so the fold returns its operand and
// builds no new constant. The uindex row runs with a 32-bit target and still comes back with all
// 64 bits, so this path does not cut the value to the index width.
TEST_F(POPFoldUtilsTest, AbsOfUnsignedIsTheOperand) {
  // The block owns the arguments added in the loop, so it has to live as long as they are used.
  // One argument is added per text, with that text's type.
  mlir::Block block;
  for (const char *text :
       {"#brox.simd<200, 1> : !brox.simd<2, ui8>",
        "#brox.simd<true, false> : !brox.simd<2, bool>",
        "#brox.simd<18446744073709551615> : !brox.scalar<uindex>",
        "#brox.simd<7> : !brox.scalar<address>"}) {
    auto value = cast<TypedAttr>(parseAttr(text));
    Attribute operands[] = {value};
    FoldValue result = foldSIMDAbs(FoldValues(operands), target(32));
    EXPECT_EQ(result.getAttr(), value) << text;
    // The operand was passed as an attribute alone, so the result must not claim an SSA value.
    EXPECT_FALSE(result.getValue()) << text;
    // With an SSA operand the result is that operand, value and attribute.
    BlockArgument arg =
        block.addArgument(value.getType(), UnknownLoc::get(&context));
    FoldValue withValue =
        foldSIMDAbs(FoldValues(operands, ValueRange(arg)), TargetInfoAttr());
    EXPECT_EQ(withValue.getValue(), arg) << text;
    EXPECT_EQ(withValue.getAttr(), value) << text;
  }
  for (TypedAttr declined :
       {sugared(simd("-1", "!brox.scalar<si32>")),
        ref("x", simd("1", "!brox.scalar<si32>").getType())}) {
    Attribute operands[] = {declined};
    // Both operands are signed, so the answer would need the actual elements. The fold looks
    // neither through the sugar nor behind the parameter reference.
    EXPECT_FALSE(foldSIMDAbs(FoldValues(operands), {})) << printed(declined);
  }
  Attribute two[] = {simd("1", "!brox.scalar<si32>"),
                     simd("1", "!brox.scalar<si32>")};
  EXPECT_DEATH(foldSIMDAbs(FoldValues(two), {}), "expected unary abs operand");
}

//===----------------------------------------------------------------------===//
// Rounding and division
//===----------------------------------------------------------------------===//

TEST_F(POPFoldUtilsTest, RoundTable) {
  // The rows hold floats, whose rounding does not depend on the index width, so one result per row
  // is enough and the fold runs without a target. Ties go to the even neighbour: 2.5 gives 2, 3.5
  // gives 4 and -2.5 gives -2. A result of zero keeps the sign of its input, so -0.4 gives -0.0.
  struct Case {
    const char *values, *type, *result;
  } cases[] = {
      {"\"2.5\", \"3.5\", \"-2.5\", \"0.5\", \"-0.4\", \"1.0e30\", \"NaN\"",
       "!brox.simd<7, f32>",
       "\"2.0\", \"4.0\", \"-2.0\", \"0.0\", \"-0.0\", \"1.0e30\", \"NaN\""},
      {"\"2.5\", \"-7.5\"", "!brox.simd<2, f64>", "\"2.0\", \"-8.0\""},
      {"\"2.5\"", "!brox.scalar<f16>", "\"2.0\""},
      {"\"2.5\"", "!brox.scalar<bf16>", "\"2.0\""},
      {"\"-inf\"", "!brox.scalar<f32>", "\"-inf\""},
      // f8e8m0fnu has no zero: 0.5 would round to one.
      {"\"0.5\"", "!brox.scalar<f8e8m0fnu>", "none"},
      {"\"4.0\"", "!brox.scalar<f8e8m0fnu>", "\"4.0\""},
      {"\"1.5\"", "!brox.scalar<f4e2m1fn>", "\"2.0\""},
      // In f8e3m4 16 is beyond the largest value, 15.5.
      {"\"15.5\", \"0.25\", \"-2.5\"", "!brox.simd<3, f8e3m4>",
       "\"inf\", \"0.0\", \"-2.0\""},
      // f6e2m3fn has neither infinity nor NaN for the 8 that 7.5 rounds to.
      {"\"7.5\"", "!brox.scalar<f6e2m3fn>", "none"},
      {"\"6.5\"", "!brox.scalar<f6e2m3fn>", "\"6.0\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(show(foldSIMDRound(simd(c.values, c.type), {})),
              expected(c.result, c.type))
        << c.values << " : " << c.type;
}

// Integers, bools and index values are already whole numbers and come back as they were passed,
// with sugar kept; the last one in the list checks that.
TEST_F(POPFoldUtilsTest, RoundKeepsIntegralValuesAsPassed) {
  for (TypedAttr value :
       {simd("5", "!brox.scalar<si32>"), simd("true", "!brox.scalar<bool>"),
        simd("-3", "!brox.scalar<index>"),
        sugared(simd("5", "!brox.scalar<si32>"))})
    EXPECT_EQ(show(foldSIMDRound(value, target(64))), show(value));
  TypedAttr half = simd("\"2.5\"", "!brox.scalar<f32>");
  // A float has to be computed, so its sugar is looked through and the result is a bare constant.
  EXPECT_EQ(show(foldSIMDRound(sugared(half), {})),
            expected("\"2.0\"", "!brox.scalar<f32>"));
  // A missing operand, a parameter reference and an attribute that is no SIMD constant are all
  // accepted and decline. The fold can be called with whatever attribute is at hand, null
  // included.
  EXPECT_EQ(show(foldSIMDRound(Attribute(), {})), "none");
  EXPECT_EQ(show(foldSIMDRound(ref("x", half.getType()), {})), "none");
  EXPECT_EQ(show(foldSIMDRound(StringAttr::get(&context, "x"), {})), "none");
}

// Plain division truncates toward zero and floor division rounds down, so they differ when the
// signs differ and there is a remainder: -7 / 2 is -3 and -4. An integer zero divisor in one lane
// declines the whole vector, while f32 follows IEEE rules and gives infinity or NaN. Bools divide
// by true in the plain form, and the floor form declines on them.
TEST_F(POPFoldUtilsTest, DivisionTable) {
  struct Case {
    const char *lhs, *rhs, *type;
    // Index operands are cut to the width before dividing. 4294967296 / 2 is 2147483648 at 64 bits
    // but 0 / 2 = 0 at 32, so it declines without a width. 5 / 4294967296 is 0 at 64 bits, while
    // at 32 bits the divisor becomes zero and the fold declines there too.
    std::array<const char *, 3> div, floordiv; // none, W=64, W=32
  } cases[] = {
      {"7, -7, 7, -7, -8, 0",
       "2, 2, -2, -2, 2, -5",
       "!brox.simd<6, si32>",
       {"3, -3, -3, 3, -4, 0", "3, -3, -3, 3, -4, 0", "3, -3, -3, 3, -4, 0"},
       {"3, -4, -4, 3, -4, 0", "3, -4, -4, 3, -4, 0", "3, -4, -4, 3, -4, 0"}},
      {"250", "7", "!brox.scalar<ui8>", {"35", "35", "35"}, {"35", "35", "35"}},
      {"4, 4",
       "2, 0",
       "!brox.simd<2, si32>",
       {"none", "none", "none"},
       {"none", "none", "none"}},
      {"-128",
       "-1",
       "!brox.scalar<si8>",
       {"-128", "-128", "-128"},
       {"-128", "-128", "-128"}},
      {"\"1.0\", \"-1.0\", \"0.0\", \"-7.0\", \"7.0\", \"-0.5\", \"0.5\"",
       "\"0.0\", \"0.0\", \"0.0\", \"2.0\", \"2.0\", \"1.0\", \"1.0\"",
       "!brox.simd<7, f32>",
       {"\"inf\", \"-inf\", \"NaN\", \"-3.5\", \"3.5\", \"-0.5\", \"0.5\"",
        "\"inf\", \"-inf\", \"NaN\", \"-3.5\", \"3.5\", \"-0.5\", \"0.5\"",
        "\"inf\", \"-inf\", \"NaN\", \"-3.5\", \"3.5\", \"-0.5\", \"0.5\""},
       {"\"inf\", \"-inf\", \"NaN\", \"-4.0\", \"3.0\", \"-1.0\", \"0.0\"",
        "\"inf\", \"-inf\", \"NaN\", \"-4.0\", \"3.0\", \"-1.0\", \"0.0\"",
        "\"inf\", \"-inf\", \"NaN\", \"-4.0\", \"3.0\", \"-1.0\", \"0.0\""}},
      {"true, false",
       "true, true",
       "!brox.simd<2, bool>",
       {"true, false", "true, false", "true, false"},
       {"none", "none", "none"}},
      {"true",
       "false",
       "!brox.scalar<bool>",
       {"none", "none", "none"},
       {"none", "none", "none"}},
      {"7", "2", "!brox.scalar<index>", {"3", "3", "3"}, {"3", "3", "3"}},
      {"-7",
       "2",
       "!brox.scalar<index>",
       {"-3", "-3", "-3"},
       {"-4", "-4", "-4"}},
      {"4294967296",
       "2",
       "!brox.scalar<uindex>",
       {"none", "2147483648", "0"},
       {"none", "2147483648", "0"}},
      {"5",
       "4294967296",
       "!brox.scalar<index>",
       {"none", "0", "none"},
       {"none", "0", "none"}},
      {"4294967295",
       "2",
       "!brox.scalar<uindex>",
       {"2147483647", "2147483647", "2147483647"},
       {"2147483647", "2147483647", "2147483647"}},
      // In f4e2m1fn, which has no infinity and no NaN, a zero divisor
      // declines.
      {"\"1.0\"",
       "\"0.0\"",
       "!brox.scalar<f4e2m1fn>",
       {"none", "none", "none"},
       {"none", "none", "none"}},
      {"\"3.0\"",
       "\"2.0\"",
       "!brox.scalar<f4e2m1fn>",
       {"\"1.5\"", "\"1.5\"", "\"1.5\""},
       {"\"1.0\"", "\"1.0\"", "\"1.0\""}},
      // f8e4m3fn has a NaN but no infinity.
      {"\"1.0\", \"448.0\"",
       "\"0.0\", \"0.5\"",
       "!brox.simd<2, f8e4m3fn>",
       {"\"NaN\", \"NaN\"", "\"NaN\", \"NaN\"", "\"NaN\", \"NaN\""},
       {"\"NaN\", \"NaN\"", "\"NaN\", \"NaN\"", "\"NaN\", \"NaN\""}},
  };
  for (const Case &c : cases) {
    Attribute operands[] = {simd(c.lhs, c.type), simd(c.rhs, c.type)};
    for (size_t w = 0; w < kWidths.size(); ++w) {
      // One label serves both checks below, and the second puts "floor" in front of it.
      std::string where = std::string(c.lhs) + " / " + c.rhs + " : " + c.type +
                          " at width " +
                          (kWidths[w] ? std::to_string(*kWidths[w]) : "none");
      EXPECT_EQ(show(foldSIMDDiv(FoldValues(operands), target(kWidths[w]))),
                expected(c.div[w], c.type))
          << where;
      EXPECT_EQ(
          show(foldSIMDFloorDiv(FoldValues(operands), target(kWidths[w]))),
          expected(c.floordiv[w], c.type))
          << "floor " << where;
    }
  }
}

// Division is stricter than shifting: si32 with si64 declines here, while a shift accepts integers
// of different widths. Differing float formats and element counts decline as well, and sugar is
// not looked through.
TEST_F(POPFoldUtilsTest, DivisionDeclinesOutsideItsRules) {
  TypedAttr si32 = simd("6", "!brox.scalar<si32>");
  struct Case {
    TypedAttr lhs, rhs;
  } cases[] = {
      {si32, simd("2", "!brox.scalar<si64>")},
      {si32, simd("2", "!brox.scalar<index>")},
      {simd("\"1.0\"", "!brox.scalar<f32>"),
       simd("\"1.0\"", "!brox.scalar<f64>")},
      {simd("6, 6", "!brox.simd<2, si32>"), simd("2", "!brox.scalar<si32>")},
      {sugared(si32), si32},
      {si32, ref("x", si32.getType())},
  };
  for (const Case &c : cases) {
    Attribute operands[] = {c.lhs, c.rhs};
    EXPECT_FALSE(foldSIMDDiv(FoldValues(operands), {}))
        << printed(c.lhs) << " / " << printed(c.rhs);
    EXPECT_FALSE(foldSIMDFloorDiv(FoldValues(operands), target(32)))
        << printed(c.lhs) << " // " << printed(c.rhs);
  }
  // An index dividend reads a uindex divisor at its own signedness.
  Attribute mixed[] = {simd("-7", "!brox.scalar<index>"),
                       simd("2", "!brox.scalar<uindex>")};
  // The dividend stays signed and the result is an index: -7 / 2 is -3.5 and its floor is -4. Read
  // as unsigned, the same bits would give 9223372036854775804.
  EXPECT_EQ(show(foldSIMDFloorDiv(FoldValues(mixed), target(64))),
            expected("-4", "!brox.scalar<index>"));
  Attribute one[] = {si32};
  EXPECT_DEATH(foldSIMDDiv(FoldValues(one), {}),
               "expected binary div operands");
  EXPECT_DEATH(foldSIMDFloorDiv(FoldValues(one), {}),
               "expected binary floordiv operands");
}

/// `value` in double, exact for every format but f64 itself. Special
/// values are made directly: LLVM's conversion reads some of the small
/// formats' NaNs as infinities.
llvm::APFloat inDouble(llvm::APFloat value) {
  // The estimates are computed and compared in double because APFloat arithmetic and comparison
  // need both sides in the same format.
  const llvm::fltSemantics &dbl = llvm::APFloat::IEEEdouble();
  // The sign and payload of a NaN are dropped here, so callers can learn from the result that a
  // value is NaN and nothing more about it.
  if (value.isNaN())
    return llvm::APFloat::getQNaN(dbl);
  if (value.isInfinity())
    return llvm::APFloat::getInf(dbl, value.isNegative());
  // The conversion requires this flag, but it carries no news: the finite values of the narrower
  // formats all fit in double without rounding.
  bool losesInfo;
  (void)value.convert(llvm::APFloat::IEEEdouble(),
                      llvm::APFloat::rmNearestTiesToEven, &losesInfo);
  return value;
}

/// Every float format: casts, division, rounding and absolute values of
/// special and extreme values either decline or answer a value of the kind
/// the same computation in double gives (NaN, infinity, zero, its sign).
/// Overflows give infinity, NaN where there is no infinity, and decline
/// where there is no NaN either.
TEST_F(POPFoldUtilsTest, FloatFoldsHoldInEveryFormat) {
  // The list is used for sources and for destinations, so a format added here is cast to and from
  // all the others as well as divided and rounded.
  const char *formats[] = {"f4e2m1fn",   "f6e2m3fn", "f6e3m2fn",   "f8e8m0fnu",
                           "f8e3m4",     "f8e4m3fn", "f8e4m3fnuz", "f8e5m2",
                           "f8e5m2fnuz", "f16",      "bf16",       "f32",
                           "f64"};
  // Checks the class of a result, not its exact digits: `estimate` is the same computation done in
  // double or, for casts, the source value. The lambda must return void, because the ASSERT inside
  // it leaves with a plain return; a failure there ends this one check and the loops go on.
  auto expectConsistent = [](Attribute result, llvm::APFloat estimate,
                             const std::string &what) {
    auto constant = dyn_cast_if_present<SIMDAttr>(result);
    // A declined fold passes, so this test alone does not show that a fold ever succeeds. The
    // tables above pin down which inputs have to fold.
    if (!constant)
      return;
    ASSERT_EQ(constant.getValues().size(), 1u) << what;
    const DTypeValue &element = constant.getValues().front();
    if (!element.getDType().isFloat())
      return;
    llvm::APFloat value = element.getFloatVal();
    const llvm::fltSemantics &semantics = value.getSemantics();
    // Casts hand over the source value in its own format, so it is brought to double before the
    // comparison with the destination's largest value.
    estimate = inDouble(std::move(estimate));
    // Overflow is judged against the result's own format. In f8e4m3fn 448 / 0.5 is 896, above the
    // largest value 448. An infinite estimate counts as well, and NaN is left out because it has
    // no order. A finite estimate just above the largest value that rounded back down to it would
    // fail here, so keep such inputs out of the lists.
    bool overflowed =
        !estimate.isNaN() &&
        abs(estimate).compare(inDouble(llvm::APFloat::getLargest(semantics))) ==
            llvm::APFloat::cmpGreaterThan;
    // NaN is handled first, since the later branches rely on an estimate that can be compared. The
    // overflow branch then picks what is expected from what the format has: infinity, else NaN,
    // else no fold at all.
    if (estimate.isNaN()) {
      EXPECT_TRUE(value.isNaN()) << what;
    } else if (overflowed) {
      if (llvm::APFloat::semanticsHasInf(semantics))
        EXPECT_TRUE(value.isInfinity()) << what;
      else if (llvm::APFloat::semanticsHasNaN(semantics))
        EXPECT_TRUE(value.isNaN()) << what;
      else
        ADD_FAILURE() << "an overflow without NaN folded: " << what;
    } else if (estimate.isInfinity()) {
      EXPECT_TRUE(value.isInfinity()) << what;
    } else if (estimate.isZero()) {
      EXPECT_TRUE(value.isZero()) << what;
    } else {
      // A nonzero finite estimate may still become zero, for example when the smallest f64 is cast
      // to f16, so just NaN and infinity are ruled out here.
      EXPECT_FALSE(value.isNaN() || value.isInfinity()) << what;
    }
    // The fnuz formats have no negative zero.
    bool hasSign = llvm::APFloat::semanticsHasSignedRepr(semantics) &&
                   (!value.isZero() ||
                    llvm::APFloat::getZero(semantics, true).isNegative());
    // Signs are compared when neither side is NaN, which also leaves out overflows answered with
    // NaN. For a format without signs or a zero without one there is nothing to compare.
    if (!value.isNaN() && !estimate.isNaN() && hasSign)
      EXPECT_EQ(value.isNegative(), estimate.isNegative()) << what;
  };
  for (const char *format : formats) {
    std::optional<BROXDType> dtype = BROXDType::getFromString(format);
    ASSERT_TRUE(dtype) << format;
    const llvm::fltSemantics &semantics = *dtype->getFloatSemantics();
    // These four exist in all the listed formats. The optional ones below are added after asking
    // the format, so f8e8m0fnu gets no zero and no negative value, and f4e2m1fn no NaN and no
    // infinity.
    std::vector<llvm::APFloat> values = {
        llvm::APFloat::getLargest(semantics),
        llvm::APFloat::getSmallestNormalized(semantics),
        llvm::APFloat::getSmallest(semantics),
        llvm::APFloat::getOne(semantics)};
    if (llvm::APFloat::semanticsHasZero(semantics))
      values.push_back(llvm::APFloat::getZero(semantics));
    if (llvm::APFloat::semanticsHasSignedRepr(semantics))
      values.push_back(llvm::APFloat::getLargest(semantics, true));
    if (llvm::APFloat::semanticsHasNaN(semantics))
      values.push_back(llvm::APFloat::getNaN(semantics));
    // Negative infinity is used so that the sign checks also cover an infinite operand.
    if (llvm::APFloat::semanticsHasInf(semantics))
      values.push_back(llvm::APFloat::getInf(semantics, true));
    SIMDType scalar = SIMDType::get(&context, 1, *dtype);
    for (const llvm::APFloat &lhs : values) {
      std::string where = std::string(format) + " " +
                          std::to_string(inDouble(lhs).convertToDouble());
      TypedAttr l = SIMDAttr::get(DTypeValue(lhs, *dtype), scalar);
      // Rounding happens in double, where the answer may lie beyond the source format: f8e3m4 15.5
      // rounds to 16, which expectConsistent then treats as an overflow.
      llvm::APFloat rounded = inDouble(lhs);
      (void)rounded.roundToIntegral(llvm::APFloat::rmNearestTiesToEven);
      // The cast yields null for a declined fold, which the checker accepts, so no separate test
      // is needed.
      expectConsistent(dyn_cast_if_present<Attribute>(foldSIMDRound(l, {})),
                       rounded, "round " + where);
      Attribute one[] = {l};
      expectConsistent(foldSIMDAbs(FoldValues(one), {}).getAttr(),
                       abs(inDouble(lhs)), "abs " + where);
      for (const char *dest : formats) {
        SIMDType destType =
            SIMDType::get(&context, 1, *BROXDType::getFromString(dest));
        expectConsistent(dyn_cast_if_present<Attribute>(
                             foldCast(l, destType, scalar, destType, {})),
                         lhs, "cast " + where + " to " + dest);
      }
      for (const llvm::APFloat &rhs : values) {
        Attribute operands[] = {l,
                                SIMDAttr::get(DTypeValue(rhs, *dtype), scalar)};
        // The quotient is computed in double and serves twice. It must be checked against plain
        // division first, because the step after that rounds it down in place to become the
        // estimate for floor division.
        llvm::APFloat quotient = inDouble(lhs);
        (void)quotient.divide(inDouble(rhs),
                              llvm::APFloat::rmNearestTiesToEven);
        std::string division =
            where + " / " + std::to_string(inDouble(rhs).convertToDouble());
        expectConsistent(foldSIMDDiv(FoldValues(operands), {}).getAttr(),
                         quotient, division);
        (void)quotient.roundToIntegral(llvm::APFloat::rmTowardNegative);
        expectConsistent(foldSIMDFloorDiv(FoldValues(operands), {}).getAttr(),
                         quotient, "floor " + division);
      }
    }
  }
  // Integers into every format.
  for (const char *dest : formats) {
    SIMDType destType =
        SIMDType::get(&context, 1, *BROXDType::getFromString(dest));
    // Zero, both signs and the two ends of si8. Zero and the negatives reach formats that cannot
    // hold them, and 127 and -128 overflow the smallest ones, such as f4e2m1fn with its largest
    // value 6. Double holds all five exactly, so the estimate has no rounding of its own.
    for (int64_t value : {0, -1, 1, 127, -128}) {
      TypedAttr source = simd(std::to_string(value), "!brox.scalar<si8>");
      llvm::APFloat estimate(static_cast<double>(value));
      expectConsistent(dyn_cast_if_present<Attribute>(foldCast(
                           source, destType, cast<SIMDType>(source.getType()),
                           destType, {})),
                       estimate,
                       "cast " + std::to_string(value) + " to " + dest);
    }
  }
}

//===----------------------------------------------------------------------===//
// Reductions
//===----------------------------------------------------------------------===//

TEST_F(POPFoldUtilsTest, ReductionTable) {
  // The reductions combine all lanes bit by bit: 7, 6, 14 and 15 give 15 with or, and 0111 & 0110
  // & 1110 & 1111 = 6 with and. Index values need no width here, and floats decline. The result
  // type is the scalar of the same dtype.
  struct Case {
    const char *values, *type, *orResult, *andResult, *resultType;
  } cases[] = {
      {"1, 2, 4, 8", "!brox.simd<4, si8>", "15", "0", "!brox.scalar<si8>"},
      {"7, 6, 14, 15", "!brox.simd<4, si8>", "15", "6", "!brox.scalar<si8>"},
      {"true, false, true, true", "!brox.simd<4, bool>", "true", "false",
       "!brox.scalar<bool>"},
      {"false, false, false, false", "!brox.simd<4, bool>", "false", "false",
       "!brox.scalar<bool>"},
      {"-1, 5", "!brox.simd<2, index>", "-1", "5", "!brox.scalar<index>"},
      {"255, 1", "!brox.simd<2, ui8>", "255", "1", "!brox.scalar<ui8>"},
      {"4, 12", "!brox.simd<2, address>", "12", "4", "!brox.scalar<address>"},
      {"\"1.0\", \"2.0\"", "!brox.simd<2, f32>", "none", "none", ""},
  };
  for (const Case &c : cases) {
    TypedAttr constant = simd(c.values, c.type);
    auto vectorType = cast<SIMDType>(constant.getType());
    // A null SSA value is passed, so the answer has to come from the constant alone.
    EXPECT_EQ(show(foldSIMDReduceOr(Value(), constant, vectorType)),
              expected(c.orResult, c.resultType))
        << "or of " << c.values;
    EXPECT_EQ(show(foldSIMDReduceAnd(Value(), constant, vectorType)),
              expected(c.andResult, c.resultType))
        << "and of " << c.values;
  }
}

// With one lane there is nothing to combine, so the operand itself is the answer whatever its
// dtype; f32 works here although the table shows it declining with two lanes.
TEST_F(POPFoldUtilsTest, ReductionsOfOneElementAndOfNonConstants) {
  TypedAttr one = simd("\"1.5\"", "!brox.scalar<f32>");
  auto oneType = cast<SIMDType>(one.getType());
  mlir::Block block;
  BlockArgument arg = block.addArgument(oneType, UnknownLoc::get(&context));
  // Both forms of the operand are given and the constant is preferred.
  EXPECT_EQ(foldSIMDReduceOr(arg, one, oneType), OpFoldResult(one));
  // Without a constant the SSA value is returned, so this fold succeeds even for an operand
  // unknown at compile time.
  EXPECT_EQ(foldSIMDReduceAnd(arg, Attribute(), oneType), OpFoldResult(arg));
  // Whatever the constant is, a one-element vector reduces to it.
  TypedAttr symbolic = ref("x", oneType);
  EXPECT_EQ(foldSIMDReduceAnd(Value(), symbolic, oneType),
            OpFoldResult(symbolic));

  SIMDType four = type("!brox.simd<4, si32>");
  BlockArgument vector = block.addArgument(four, UnknownLoc::get(&context));
  // With four lanes the elements have to be known. A missing constant, a parameter reference and a
  // sugared constant all decline, and the SSA value is not returned because its type is still the
  // whole vector.
  EXPECT_FALSE(foldSIMDReduceOr(vector, Attribute(), four));
  EXPECT_FALSE(foldSIMDReduceAnd(vector, ref("y", four), four));
  TypedAttr constant = simd("1, 2, 3, 4", "!brox.simd<4, si32>");
  EXPECT_FALSE(foldSIMDReduceOr(vector, sugared(constant), four));
  // An empty vector has nothing to reduce.
  SIMDType none = type("!brox.simd<0, si32>");
  // The constant is built directly from an empty element list and not from text. The fold must not
  // look for a first element to start from.
  TypedAttr empty = SIMDAttr::get(ArrayRef<DTypeValue>(), none);
  EXPECT_FALSE(foldSIMDReduceOr(Value(), empty, none));
}

} // namespace
