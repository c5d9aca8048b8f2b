//===- BROXValueOrderTest.cpp - Sugar, canonical forms, SIMD values, order ===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

// Gathers one builder and shorthand constructors, so a table row can spell a value in a few
// characters. Attributes and types are uniqued in `context`, so EXPECT_EQ on two of them compares
// identity: two values built separately from the same parts are equal, and a value that differs by
// one nested alias is not.
class BROXValueOrderTest : public Q::Testing::DialectTestFixture {
protected:
  // `context` comes from the base fixture, which is constructed before the members here, so the
  // builder can take its address.
  BROXValueOrderTest() : b(&context) {}

  TypedAttr A(int64_t n) { return b.getIndexAttr(n); }
  // The type is signless, so the sign lies in how the bits are read: I(8, 255) has all eight bits
  // set and reads as -1 when taken as signed.
  TypedAttr I(unsigned width, int64_t n) {
    return b.getIntegerAttr(b.getIntegerType(width), n);
  }
  // The type is part of the reference's identity: `x` of type i32 and `x` of type i64 are two
  // different values, which the order tests rely on.
  TypedAttr Ref(StringRef name, Type type) {
    return ParamDeclRefAttr::get(&context, b.getStringAttr(name), type);
  }
  TypedAttr Ref(StringRef name) { return Ref(name, b.getIndexType()); }
  /// The canonical list of the type values of `types`.
  TypedAttr TypeList(ArrayRef<Type> types) {
    SmallVector<TypedAttr> values;
    // Each type is given twice, as the value and as its representation. The constancy table builds
    // a type value by hand where the two differ.
    for (Type type : types)
      values.push_back(cast<TypedAttr>(
          TypeParamAttr::get(&context, type, type, TypeType::get(&context))));
    // The element type is passed explicitly because `types` may be empty, as it is for the struct
    // without fields, and then no value could supply it.
    return List(values, TypeType::get(&context));
  }
  /// The struct of two index fields.
  StructType IndexPair() {
    return StructType::get(&context,
                           TypeList({b.getIndexType(), b.getIndexType()}),
                           b.getBoolAttr(false), A(1), /*isParamPack=*/false);
  }
  // The reference takes the type of `value`, so both sides of the sugar agree. An alias whose two
  // sides have different types is rejected, as the replacement test shows.
  TypedAttr Alias(StringRef name, TypedAttr value) {
    return SugarAttr::getAlias(Ref(name, value.getType()), value);
  }
  // The result is a plain TypedAttr because the factory may hand back `expanded` itself instead of
  // a SugarAttr. Callers that need the sugar must check or cast.
  TypedAttr Sugar(SugarKind kind, TypedAttr sugared, TypedAttr expanded) {
    return SugarAttr::get(&context, kind, {}, sugared, expanded, {});
  }
  TypedAttr List(ArrayRef<TypedAttr> values, Type element) {
    return ParamListAttr::get(&context, values,
                              ParamListType::get(&context, element));
  }
  // Takes a raw dtype code such as BROXDType::kIndex; the overload below takes a finished
  // BROXDType such as si32().
  SIMDType Simd(int64_t count, uint8_t dtype) {
    return SIMDType::get(&context, count, BROXDType(dtype));
  }
  // The dereference requires that the spelling parses, so a helper added for another dtype needs a
  // name that getFromString accepts.
  BROXDType si32() { return *BROXDType::getFromString("si32"); }
  BROXDType f32() { return *BROXDType::getFromString("f32"); }
  // The integer is made as wide as the dtype and `n` is read as signed. With f32() this passes an
  // integer and not an APFloat, which suits the one use that has it: a row where the dtype of the
  // element matters and its number does not.
  DTypeValue V(int64_t n, BROXDType dtype) {
    return DTypeValue(llvm::APInt(dtype.getWidthInBits(), n, true), dtype);
  }
  SIMDType Simd(int64_t count, BROXDType dtype) {
    return SIMDType::get(&context, count, dtype);
  }
  // The double is converted to the format of `type`. Rows that depend on exact NaN bits build an
  // APFloat themselves.
  TypedAttr Float(double value, Type type) {
    return FloatAttr::get(type, value);
  }

  // Being static with this signature, it can be handed to std::sort by name. It takes Attribute
  // and not TypedAttr so that arrays and other untyped attributes can be compared as well.
  static bool less(Attribute l, Attribute r) {
    return ParameterAttr::compare(l, r);
  }

  OpBuilder b;
};

//===----------------------------------------------------------------------===//
// Sugar
//===----------------------------------------------------------------------===//

TEST_F(BROXValueOrderTest, BuiltinSugarIsNotMadeOverReferencesOrIntegers) {
  for (TypedAttr value : {A(3), Ref("p")}) {
    // Builtin sugar over an integer or a reference collapses to the value, with no wrapper left.
    EXPECT_EQ(Sugar(SugarKind::aibuiltin, Ref("call"), value), value);
    // The same operands with the alias kind do stay wrapped, so the collapse depends on the kind
    // of sugar and not just on the value.
    TypedAttr alias = Sugar(SugarKind::alias, Ref("call"), value);
    ASSERT_TRUE(isa<SugarAttr>(alias));
    EXPECT_EQ(cast<SugarAttr>(alias).getCanonical(), value);
  }
}

TEST_F(BROXValueOrderTest, PreservedSugarStoresItsCanonicalExpansion) {
  Type listType = ParamListType::get(&context, b.getIndexType());
  // The alias sits on an element inside the list, so the list is not itself sugar but is still not
  // canonical.
  TypedAttr written = List({Alias("a", A(1)), A(2)}, b.getIndexType());
  auto sugar = dyn_cast<SugarAttr>(
      Sugar(SugarKind::preserved, Ref("w", listType), written));
  ASSERT_TRUE(sugar);
  TypedAttr plain = List({A(1), A(2)}, b.getIndexType());
  EXPECT_EQ(sugar.getCanonical(), plain);
  // The expansion has lost the inner alias: [a = 1, 2] went in and [1, 2] is stored. getExpanded
  // therefore does not give back what was passed in for this kind.
  EXPECT_EQ(sugar.getExpanded(), plain);
  // Alias sugar keeps the expansion as written.
  auto alias =
      cast<SugarAttr>(SugarAttr::getAlias(Ref("w", listType), written));
  EXPECT_EQ(alias.getExpanded(), written);
  EXPECT_EQ(alias.getCanonical(), plain);
}

// The value under test has three layers: alias `a` over preserved sugar `p` over the plain
// reference `q`.
TEST_F(BROXValueOrderTest, StripStopsAtBuiltinSugarOnlyForAliases) {
  TypedAttr plain = Ref("q");
  TypedAttr preserved = Sugar(SugarKind::preserved, Ref("p"), plain);
  ASSERT_TRUE(isa<SugarAttr>(preserved));
  TypedAttr alias = Sugar(SugarKind::alias, Ref("a"), preserved);
  // With aliasesOnly the walk drops `a` and halts at `p`, the first layer that is not an alias.
  // Without the flag, the next check, it goes on to `q`.
  EXPECT_EQ(SugarAttr::strip(alias, /*aliasesOnly=*/true), preserved);
  EXPECT_EQ(SugarAttr::strip(alias), plain);
  // The overload for a plain Attribute must give the same answer as the one for TypedAttr.
  EXPECT_EQ(SugarAttr::strip(Attribute(alias)), Attribute(plain));
  // Null passes through as null, so callers may strip an optional value without testing it first.
  EXPECT_EQ(SugarAttr::strip(TypedAttr()), TypedAttr());
  // A type's top-level sugar goes whatever the flag.
  Type sugaredType = ParamType::get(&context, preserved);
  EXPECT_TRUE(SugarAttr::hasTopLevelSugar(sugaredType));
  Type stripped = SugarAttr::strip(sugaredType, /*aliasesOnly=*/true);
  EXPECT_EQ(stripped, ParamType::get(&context, plain));
  EXPECT_FALSE(SugarAttr::hasTopLevelSugar(stripped));
  // A type without sugar comes back unchanged.
  EXPECT_EQ(SugarAttr::strip(b.getIndexType()), b.getIndexType());
}

// The name of the sugared reference up to the backtick becomes the alias, prefixed with `alias_`.
// For "width`3" that leaves `width`; for "`3" nothing is left, so no alias is offered. Preserved
// sugar gets none even with a usable name.
TEST_F(BROXValueOrderTest, AliasNamesComeFromReferenceNames) {
  struct Row {
    const char *name;
    SugarKind kind;
    const char *alias; // null: no alias
  } rows[] = {
      {"width", SugarKind::alias, "alias_width"},
      {"width`3", SugarKind::alias, "alias_width"},
      {"`3", SugarKind::alias, nullptr},
      {"width", SugarKind::preserved, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // The expansion is a reference to `x` in each row, so the name and the kind are what decide
    // the outcome.
    auto sugar = cast<SugarAttr>(Sugar(row.kind, Ref(row.name), Ref("x")));
    std::string text;
    llvm::raw_string_ostream os(text);
    OpAsmAliasResult result = sugar.getAlias(os);
    if (row.alias) {
      EXPECT_EQ(result, OpAsmAliasResult::OverridableAlias);
      EXPECT_EQ(text, row.alias);
    } else {
      EXPECT_EQ(result, OpAsmAliasResult::NoAlias);
      // Declining an alias must also leave the stream untouched, since a half-written name would
      // otherwise remain in the output.
      EXPECT_EQ(text, "");
    }
  }
}

TEST_F(BROXValueOrderTest, ValuesDifferingOnlyInSugarAreCanonicallyEqual) {
  Type index = b.getIndexType();
  Type listOfIndex = ParamListType::get(&context, index);
  // The alias is two lists down, so canonicalization has to rebuild both the inner and the outer
  // list to remove it.
  TypedAttr deep = List({List({Alias("a", A(1)), A(2)}, index)}, listOfIndex);
  TypedAttr plain = List({List({A(1), A(2)}, index)}, listOfIndex);
  // Plain equality still tells the two apart, because uniquing keeps the sugared list as a
  // separate value. Code that wants to ignore sugar must use isEqualCanon or compare canonical
  // forms.
  EXPECT_NE(deep, plain);
  EXPECT_TRUE(isEqualCanon(deep, plain));
  EXPECT_EQ(getCanonicalAttr(deep), plain);
  // A real difference at the same depth, 3 in place of 2, must not be taken for sugar.
  EXPECT_FALSE(
      isEqualCanon(deep, List({List({A(1), A(3)}, index)}, listOfIndex)));
  // Sugar inside a type.
  Type sugaredType = ParamListType::get(
      &context, ParamType::get(&context, Alias("n", Ref("m"))));
  // The sugar here is in a parameter expression, inside a type, inside the element type of a list
  // type. Canonicalizing a type must therefore reach the attributes it holds.
  EXPECT_EQ(getCanonicalType(sugaredType),
            ParamListType::get(&context, ParamType::get(&context, Ref("m"))));
}

// The value is built from the inside out as rebind(upcast(extension(p))). Each wrapper has its own
// integer type, i1, i9 and i7, and none has the index type of `p`, so no layer is a wrap to the
// same type.
TEST_F(BROXValueOrderTest, IdentityWrappersAreRemovedTogether) {
  TypedAttr plain = Ref("p");
  TypedAttr extension =
      ExtensionAttr::get(&context, b.getIntegerType(7), plain, {});
  TypedAttr upcast = UpcastAttr::get(b.getIntegerType(9), extension);
  ASSERT_TRUE(isa<UpcastAttr>(upcast));
  TypedAttr rebind =
      ParamOperatorAttr::get(&context, POC::rebind, {upcast}, b.getI1Type());
  // One call takes off all three kinds, so a caller need not loop over them.
  EXPECT_EQ(stripIdentityWrappers(rebind), plain);
  EXPECT_EQ(ExtensionAttr::strip(extension), plain);
  // A value that is not an extension is returned as it is and not as null, unlike the lookup of a
  // type reference in the next test.
  EXPECT_EQ(ExtensionAttr::strip(plain), plain);
}

TEST_F(BROXValueOrderTest, TypeReferencesOfTypeValues) {
  Type type = TypeType::get(&context);
  TypedAttr ref = TypeInstanceRefAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "S"), type);
  EXPECT_EQ(getTypeRefForTypeValueIfResolved(ref), ref);
  EXPECT_EQ(getTypeRefForTypeValueIfResolved(Alias("s", ref)), ref);
  // Here the value is i32 and the reference is carried by the type of the value, TypeValueType
  // over `ref`. The lookup must find it there as well as directly and under an alias.
  TypedAttr typeValue = TypeParamAttr::get(TypeValueType::get(&context, ref),
                                           b.getI32Type(), type);
  EXPECT_EQ(getTypeRefForTypeValueIfResolved(typeValue), ref);
  // A value that is no type value gives null, which callers must be ready for.
  EXPECT_EQ(getTypeRefForTypeValueIfResolved(A(1)), TypedAttr());
}

//===----------------------------------------------------------------------===//
// SIMD constants and splats
//===----------------------------------------------------------------------===//

TEST_F(BROXValueOrderTest, SIMDVerifierMessages) {
  SIMDType four = Simd(4, si32());
  SmallVector<DTypeValue> three = {V(1, si32()), V(2, si32()), V(3, si32())};
  // Four elements, so the count check passes and the dtype check is reached. The odd one is third,
  // and the message names the dtype of the first.
  SmallVector<DTypeValue> mixed = {V(1, si32()), V(2, si32()), V(3, f32()),
                                   V(4, si32())};
  SIMDType unresolved = SIMDType::get(Ref("N"), si32());
  // The rows hold ArrayRefs, which do not own their elements, so `three` and `mixed` must be named
  // variables that outlive the table.
  struct Row {
    ArrayRef<DTypeValue> values;
    SIMDType type;
    const char *message;
  } rows[] = {
      {three, four, "wrong number of elements, got 3 but expected 4"},
      {mixed, four,
       "all elements must have dtype si32 but the first element is si32"},
      {three, unresolved, "SIMD attribute requires fully-resolved SIMD type"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    // `diagnose` supplies the emitter and returns the text reported through it. The inner check
    // makes sure that the failure also yields a null attribute.
    EXPECT_EQ(diagnose([&](auto emitError) {
                EXPECT_FALSE(SIMDAttr::getChecked(emitError, &context,
                                                  row.values, row.type));
              }),
              row.message);
  }
}

TEST_F(BROXValueOrderTest, SIMDZeroValues) {
  // Index, unsigned index and address lanes have no zero value here, and neither does a vector
  // whose count is still a parameter. The result is null in all four cases, so it must be tested
  // before use.
  EXPECT_FALSE(SIMDAttr::getZeroValue(Simd(2, BROXDType::kIndex)));
  EXPECT_FALSE(SIMDAttr::getZeroValue(Simd(2, BROXDType::kUIndex)));
  EXPECT_FALSE(SIMDAttr::getZeroValue(Simd(2, BROXDType::kAddress)));
  EXPECT_FALSE(SIMDAttr::getZeroValue(SIMDType::get(Ref("N"), si32())));
  SIMDAttr zero = SIMDAttr::getZeroValue(Simd(3, f32()));
  ASSERT_TRUE(zero);
  ASSERT_EQ(zero.getValues().size(), 3u);
  for (const DTypeValue &value : zero.getValues()) {
    // Positive zero is asked for expressly: -0.0 compares equal to 0.0 as a number, but it has
    // different bits and a different place in the parameter order.
    EXPECT_TRUE(value.getFloatVal().isPosZero());
    EXPECT_EQ(value.getDType(), f32());
  }
  SIMDAttr boolZero = SIMDAttr::getZeroValue(Simd(2, BROXDType::kBool));
  ASSERT_TRUE(boolZero);
  // The last lane is checked to show that the zero fills the whole vector and not just the first
  // lane.
  EXPECT_FALSE(boolZero.getValues()[1].getBoolVal());
}

TEST_F(BROXValueOrderTest, ScalarsAndIntLikeOnes) {
  EXPECT_TRUE(SIMDAttr::getScalarBool(&context, true).getAsBool());
  EXPECT_FALSE(SIMDAttr::getScalarBool(&context, false).getAsBool());
  SIMDAttr seven = SIMDAttr::get(uint64_t(7), Simd(1, si32()));
  EXPECT_EQ(seven.getValues().front().getIntVal(), 7);
  SIMDAttr index = SIMDAttr::get(uint64_t(5), Simd(1, BROXDType::kIndex));
  // Index lanes are stored as 64 bits, whatever the width of the number they were made from.
  EXPECT_EQ(index.getValues().front().getData().getBitWidth(), 64u);

  // A float 1.0 does not count as an integer-like one, although it equals 1. Bool true, checked
  // next, does.
  EXPECT_FALSE(isAllIntLikeOne(
      SIMDAttr::get(DTypeValue(llvm::APFloat(1.0f), f32()), Simd(1, f32()))));
  DTypeValue yes(true, BROXDType(BROXDType::kBool));
  EXPECT_TRUE(
      isAllIntLikeOne(SIMDAttr::get({yes, yes}, Simd(2, BROXDType::kBool))));
  // With no lanes there is nothing that fails to be one, so the answer is true. A caller that
  // needs at least one lane must check the count itself.
  EXPECT_TRUE(
      isAllIntLikeOne(SIMDAttr::get(ArrayRef<DTypeValue>(), Simd(0, si32()))));
  // A single lane that is not one is enough for false, even when the first lane is one.
  EXPECT_FALSE(isAllIntLikeOne(
      SIMDAttr::get({V(1, si32()), V(2, si32())}, Simd(2, si32()))));
}

TEST_F(BROXValueOrderTest, SplatsFoldOnlyWhatTheyCan) {
  // Eight distinct lanes, 10 to 17, so that dropping any of them would show.
  SmallVector<DTypeValue> eight;
  for (int i = 0; i < 8; ++i)
    eight.push_back(V(10 + i, si32()));
  SIMDAttr wide = SIMDAttr::get(eight, Simd(8, si32()));
  // Only a one-value constant is a scalar to repeat: a wider one stays a
  // splat rather than losing all lanes but its first.
  TypedAttr four = SIMDSplatAttr::get(Alias("w", wide), Simd(4, si32()));
  EXPECT_TRUE(isa<SIMDSplatAttr>(four));
  // The contrasting case: a one-lane constant 10 under an alias. The alias is looked through, and
  // a splat to four lanes folds to the constant [10, 10, 10, 10].
  SIMDAttr ten = SIMDAttr::get(V(10, si32()), Simd(1, si32()));
  SmallVector<DTypeValue> tens(4, V(10, si32()));
  EXPECT_EQ(SIMDSplatAttr::get(Alias("t", ten), Simd(4, si32())),
            SIMDAttr::get(tens, Simd(4, si32())));

  // One lane of the same type is the argument itself, sugar and all.
  TypedAttr scalarRef = Ref("x", Simd(1, si32()));
  // The reference is not a constant, so this is no folding of values: argument type and result
  // type are equal and the splat would do nothing.
  EXPECT_EQ(SIMDSplatAttr::get(scalarRef, Simd(1, si32())), scalarRef);
  // One lane of another type is a splat.
  EXPECT_TRUE(isa<SIMDSplatAttr>(SIMDSplatAttr::get(wide, Simd(1, si32()))));
  TypedAttr wideRef = Ref("y", Simd(8, si32()));
  TypedAttr narrowed = SIMDSplatAttr::get(wideRef, Simd(1, si32()));
  ASSERT_TRUE(isa<SIMDSplatAttr>(narrowed));
  // The splat has the requested one-lane type and not the eight-lane type of its operand.
  EXPECT_EQ(narrowed.getType(), Simd(1, si32()));

  // An unknown count keeps the splat symbolic, never per-element storage.
  SIMDType unknown = SIMDType::get(Ref("N"), si32());
  TypedAttr symbolic = SIMDSplatAttr::get(wide, unknown);
  ASSERT_TRUE(isa<SIMDSplatAttr>(symbolic));
  // The operand is a constant, but the count N is not, so the splat as a whole is not constant.
  EXPECT_FALSE(ParameterAttr::isSimpleConstant(symbolic));
  // The reverse case: the count is known and the operand is a reference.
  EXPECT_FALSE(ParameterAttr::isSimpleConstant(
      SIMDSplatAttr::get(Ref("z", Simd(1, si32())), Simd(4, si32()))));
}

TEST_F(BROXValueOrderTest, CheckedSplatsReportTheirErrors) {
  // The lane count is in order, one lane to four, so the dtypes are the one thing that can be
  // reported.
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_FALSE(SIMDSplatAttr::getChecked(
                  emitError, Ref("x", Simd(1, si32())), Simd(4, f32())));
            }),
            "mismatch between value type 'si32' and splat element type 'f32'");
  // A(1) has the index type, not a SIMD type, so there is no element type to compare and another
  // message is due.
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_FALSE(
                  SIMDSplatAttr::getChecked(emitError, A(1), Simd(4, si32())));
            }),
            "requires a SIMD-type operand");
}

//===----------------------------------------------------------------------===//
// Order
//===----------------------------------------------------------------------===//

TEST_F(BROXValueOrderTest, OrderTable) {
  Type f32Type = b.getF32Type();
  TypedAttr sugared = Alias("one", A(1));
  // The operator a + b is compared with its own operand `a`, to show that the kind of value
  // decides before any name does.
  TypedAttr expr = ParamOperatorAttr::get(
      &context, POC::add, {Ref("a"), Ref("b")}, b.getIndexType());
  // Each row: lhs orders strictly before rhs.
  struct Row {
    // Names the rule a row probes; rows that probe the same rule share a label.
    const char *what;
    // Many pairs are picked so that the obvious criterion would give the opposite result. I(8,
    // 100) precedes I(16, -5) because width outranks value; [9, 9] precedes [1, 1, 1] because
    // length outranks elements; f16 9.0 precedes f32 1.0 because the type outranks the number.
    // Positional index 2 precedes 10, as numbers and not as text.
    Attribute lhs, rhs;
  } rows[] = {
      {"expression before reference", expr, Ref("a")},
      {"reference before constant", Ref("a"), A(0)},
      {"signed integers", A(-1), A(0)},
      {"narrower integer type first", I(8, 100), I(16, -5)},
      {"strings by bytes", b.getStringAttr("ab"), b.getStringAttr("abc")},
      {"strings by bytes", b.getStringAttr("abc"), b.getStringAttr("abd")},
      {"negative zero first", Float(-0.0, f32Type), Float(0.0, f32Type)},
      {"numbers before NaN", Float(1e30, f32Type),
       FloatAttr::get(f32Type,
                      llvm::APFloat::getNaN(llvm::APFloat::IEEEsingle()))},
      {"NaNs by bit pattern",
       FloatAttr::get(f32Type, llvm::APFloat::getNaN(
                                   llvm::APFloat::IEEEsingle(), false, 1)),
       FloatAttr::get(f32Type, llvm::APFloat::getNaN(
                                   llvm::APFloat::IEEEsingle(), false, 2))},
      {"float formats by type", Float(9.0, b.getF16Type()),
       Float(1.0, f32Type)},
      {"kinds by name", A(5), b.getStringAttr("a")},
      {"shorter array first", b.getArrayAttr({A(9), A(9)}),
       b.getArrayAttr({A(1), A(1), A(1)})},
      {"reference names", Ref("a"), Ref("ab")},
      {"reference names", Ref("ab"), Ref("b")},
      {"positional depth first",
       ParamIndexRefAttr::get(&context, 0, 9, b.getIndexType()),
       ParamIndexRefAttr::get(&context, 1, 0, b.getIndexType())},
      {"positional index",
       ParamIndexRefAttr::get(&context, 0, 2, b.getIndexType()),
       ParamIndexRefAttr::get(&context, 0, 10, b.getIndexType())},
      {"SIMD elements",
       SIMDAttr::get({V(1, si32()), V(5, si32())}, Simd(2, si32())),
       SIMDAttr::get({V(2, si32()), V(0, si32())}, Simd(2, si32()))},
      {"sugar ignored", sugared, A(2)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(less(row.lhs, row.rhs));
    // The reverse must be false too, or a comparator that returns true for everything would pass
    // the table.
    EXPECT_FALSE(less(row.rhs, row.lhs));
  }
  // Alias `one` over 1 and the bare 1 are neither before nor after each other: values that differ
  // just in sugar tie.
  EXPECT_FALSE(less(sugared, A(1)));
  EXPECT_FALSE(less(A(1), sugared));
  EXPECT_FALSE(less(A(1), A(1)));
  // Same names of different types are still ordered, one way only.
  TypedAttr x32 = Ref("x", b.getI32Type()), x64 = Ref("x", b.getI64Type());
  // Exactly one direction must hold. Which one is left open, so the test pins that the type breaks
  // the tie and not which type comes first.
  EXPECT_NE(less(x32, x64), less(x64, x32));
}

TEST_F(BROXValueOrderTest, SimpleConstants) {
  Type meta = TypeType::get(&context);
  Type parametric = ParamType::get(&context, Ref("T", meta));
  // A builder's reference stands for a parameter, though the parameter
  // collector does not count it.
  Type built = ParamType::get(
      &context, FnGenBuilderParamDeclRefAttr::get(b.getStringAttr("T"), meta));
  // The answers are the same with the memo of one request, asked twice so
  // that the second time finds them remembered, nested in a list the
  // second time.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The memo is not passed to the calls below; it takes effect by being alive while they run. It
    // must therefore stay in this scope, and each round gets a fresh one. Round 0 leaves the
    // optional empty and asks without it.
    std::optional<ConstancyMemo> memo;
    if (round != 0)
      memo.emplace();
    // Round 0 asks once; the later rounds ask twice against the same memo.
    for (int asked = 0; asked < (round == 0 ? 1 : 2); ++asked) {
      // The second time the element is wrapped in one more list type. The outer type is then new
      // to the memo while the part inside it has already been judged.
      auto list = [&](Type element) {
        return asked ? ParamListType::get(&context, element) : element;
      };
      EXPECT_FALSE(ParameterAttr::isSimpleConstant(
          TypeAttr::get(ParamListType::get(&context, list(parametric)))));
      EXPECT_FALSE(ParameterAttr::isSimpleConstant(
          TypeAttr::get(ParamListType::get(&context, list(built)))));
      EXPECT_TRUE(ParameterAttr::isSimpleConstant(
          TypeAttr::get(ParamListType::get(&context, list(b.getI32Type())))));
      // Uninitialized memory has no contents to judge, so its constancy follows from its type
      // alone.
      EXPECT_TRUE(ParameterAttr::isSimpleConstant(
          Q::UninitMemAttr::get(&context, list(b.getI32Type()))));
      EXPECT_FALSE(ParameterAttr::isSimpleConstant(
          Q::UninitMemAttr::get(&context, list(parametric))));
      EXPECT_FALSE(ParameterAttr::isSimpleConstant(
          Q::UninitMemAttr::get(&context, list(built))));
    }
  }
  // A type that binds the positional reference it holds is concrete; one
  // whose reference escapes it is not.
  struct Placeholder {
    // `*(depth,index)` names a parameter by position. Under one generator, `*(0,0)` is bound by
    // that generator, so the type is closed; `*(1,0)` points one level further out and stays open.
    // The bare `*(0,0)` has no generator around it and is open as well.
    const char *type;
    bool constant;
  };
  // The answers must not depend on whether a memo is alive.
  for (bool remembered : {false, true})
    for (const Placeholder &p : {
             Placeholder{"!brox.generator<<type>!brox.param<*(0,0)>>", true},
             Placeholder{"!brox.generator<<type>!brox.param<*(1,0)>>", false},
             Placeholder{"!brox.param<*(0,0)>", false},
             Placeholder{"!brox.simd<N, si32>", false},
             Placeholder{"!brox.simd<4, si32>", true},
         }) {
      SCOPED_TRACE(p.type);
      std::optional<ConstancyMemo> memo;
      if (remembered)
        memo.emplace();
      Type type = parseType(p.type);
      ASSERT_TRUE(type);
      // An unknown value, like uninitialized memory below, is as constant as its type, so both
      // must give the verdict of the row.
      EXPECT_EQ(
          ParameterAttr::isSimpleConstant(UnknownAttr::get(&context, type)),
          p.constant);
      EXPECT_EQ(ParameterAttr::isSimpleConstant(
                    Q::UninitMemAttr::get(&context, type)),
                p.constant);
    }
  // A stored constant is what its stored value is, and orders by it.
  auto stored = [&](TypedAttr value) {
    return Q::StoreToMemAttr::get(value, b.getI64Type());
  };
  EXPECT_TRUE(ParameterAttr::isSimpleConstant(stored(A(1))));
  EXPECT_FALSE(ParameterAttr::isSimpleConstant(stored(Ref("p"))));
  EXPECT_TRUE(less(stored(A(1)), stored(A(2))));
  EXPECT_FALSE(less(stored(A(2)), stored(A(1))));
}

// Every instance of a generic over a long pack asks whether the same list
// is constant; the answer is worked out once per list and context.
TEST_F(BROXValueOrderTest, ConstancyOfLongListsIsRememberedPerList) {
  auto *dialect = context.getLoadedDialect<BROXDialect>();
  ASSERT_TRUE(dialect);
  // This memo belongs to the dialect and so lives as long as the context, unlike ConstancyMemo,
  // which lasts for one request. A reference is taken so that later lookups see new entries.
  SharedValueMemo<bool> &known = dialect->getConstantLists();
  // The memo may already hold entries, so the test counts growth from here and not the total.
  size_t before = known.size();
  Type parametricElement = ParamType::get(&context, Ref("T"));
  for (int64_t count : {16, 32}) {
    SCOPED_TRACE(count);
    SmallVector<TypedAttr> constants, referring;
    // The two ranges do not overlap: for 16 the lists hold 0 to 15 and 16 to 31, for 32 they hold
    // 0 to 31 and 32 to 63. Each row is thus a list of its own and starts out unknown to the memo.
    for (int64_t k = 0; k < count; ++k) {
      constants.push_back(A(k));
      referring.push_back(A(k + count));
    }
    // The reference comes last, so a scan that stopped early would wrongly call the list constant.
    referring.back() = Ref("p");
    struct Row {
      const char *what;
      TypedAttr value;
      bool constant;
    } rows[] = {
        {"constants", List(constants, b.getIndexType()), true},
        {"a reference last", List(referring, b.getIndexType()), false},
        {"constants of a parametric list type",
         ParamListAttr::get(&context, constants,
                            ParamListType::get(&context, parametricElement)),
         false},
    };
    for (const Row &row : rows) {
      SCOPED_TRACE(row.what);
      // The lookup returns an optional, so this tests that there is no entry, not that the answer
      // is false. A remembered false would be a present optional and fail here.
      EXPECT_FALSE(known.lookup(row.value));
      // Asked alone, then with the memo of one request, then inside another
      // value: the same answer, and the one remembered.
      EXPECT_EQ(ParameterAttr::isSimpleConstant(row.value), row.constant);
      EXPECT_EQ(known.lookup(row.value), std::optional(row.constant));
      {
        // The block ends the life of this memo before the nested question below, which is then
        // asked without one.
        ConstancyMemo memo;
        EXPECT_EQ(ParameterAttr::isSimpleConstant(row.value), row.constant);
      }
      // The outer list has two elements, which is short, so asking about it adds no entry. The
      // inner list must be found as already known.
      EXPECT_EQ(ParameterAttr::isSimpleConstant(
                    List({row.value, row.value}, row.value.getType())),
                row.constant);
    }
  }
  // Two counts times three rows make six entries. Asking again and asking from inside another
  // value must add none.
  EXPECT_EQ(known.size(), before + 6);

  // Whether a long list holds a reference of a function-type builder, which
  // stands for a parameter though no collector counts it, is found once per
  // list too, with the memo of a request.
  SharedValueMemo<bool> &builderRefs = dialect->getBuilderRefLists();
  size_t builderBefore = builderRefs.size();
  Type meta = TypeType::get(&context);
  Type built = ParamType::get(
      &context, FnGenBuilderParamDeclRefAttr::get(b.getStringAttr("T"), meta));
  auto typeValue = [&](Type type) -> TypedAttr {
    return TypeParamAttr::get(&context, type, type, meta);
  };
  SmallVector<TypedAttr> types, withBuilder;
  // `types` gets i1 to i16 and `withBuilder` i17 to i32, so the lists share no element. Sixteen
  // entries make them long enough to be remembered.
  for (unsigned k = 1; k <= 16; ++k) {
    types.push_back(typeValue(b.getIntegerType(k)));
    withBuilder.push_back(typeValue(b.getIntegerType(k + 16)));
  }
  // Replaces i32 in the last place, so again the whole list has to be searched.
  withBuilder.back() = typeValue(built);
  for (auto [values, holds] :
       {std::pair(types, false), std::pair(withBuilder, true)}) {
    TypedAttr inner = ParamListAttr::get(&context, values,
                                         ParamListType::get(&context, meta));
    // The list is put inside a type, so the question about constancy reaches it through that type.
    Type holder = MLIRDeferredType::get(&context, inner);
    // Each request has its own memo, so what the second one can share with the first must come
    // from the dialect.
    for (int request = 0; request < 2; ++request) {
      ConstancyMemo memo;
      EXPECT_EQ(ParameterAttr::isSimpleConstant(TypeAttr::get(holder)), !holds);
      // The entry tells whether a builder reference was found, which is the opposite of the
      // constancy checked just above.
      EXPECT_EQ(builderRefs.lookup(inner), std::optional(holds));
    }
  }
  // One entry for each of the two lists, although each was asked about twice.
  EXPECT_EQ(builderRefs.size(), builderBefore + 2);

  // A short list is answered afresh, and not remembered.
  TypedAttr shortList = List({A(1), Ref("q")}, b.getIndexType());
  EXPECT_FALSE(ParameterAttr::isSimpleConstant(shortList));
  // As above, this tests that the entry is absent; the answer itself happens to be false too.
  EXPECT_FALSE(known.lookup(shortList));
  EXPECT_EQ(known.size(), before + 6);
}

/// A pool of values of many kinds, with ties that only hidden data or sugar
/// separate.
TEST_F(BROXValueOrderTest, OrderIsStrictWeakAndSortsPermutationsAlike) {
  Type f32Type = b.getF32Type();
  const llvm::fltSemantics &single = llvm::APFloat::IEEEsingle();
  // Holds near-duplicates on purpose: 1 as an index, under two aliases and as i8, i16, i64 and
  // ui8; both zeros; NaNs of both signs; the same name with two types; and an operator and an
  // array with and without sugar inside.
  std::vector<Attribute> pool = {
      A(-1),
      A(0),
      A(1),
      Alias("one", A(1)),
      Alias("uno", A(1)),
      I(8, 1),
      I(8, -1),
      I(16, 1),
      I(64, 1),
      b.getIntegerAttr(b.getIntegerType(8, false), 1),
      Float(0.0, f32Type),
      Float(-0.0, f32Type),
      Float(1.0, f32Type),
      Float(1.0, b.getF64Type()),
      FloatAttr::get(f32Type, llvm::APFloat::getNaN(single)),
      FloatAttr::get(f32Type, llvm::APFloat::getNaN(single, true)),
      FloatAttr::get(f32Type, llvm::APFloat::getInf(single, true)),
      b.getStringAttr(""),
      b.getStringAttr("a"),
      b.getStringAttr("ab"),
      Ref("a"),
      Ref("a", b.getI32Type()),
      Ref("b"),
      Alias("r", Ref("b")),
      ParamIndexRefAttr::get(&context, 0, 1, b.getIndexType()),
      ParamIndexRefAttr::get(&context, 1, 0, b.getIndexType()),
      ParamOperatorAttr::get(&context, POC::add, {Ref("a"), A(1)},
                             b.getIndexType()),
      ParamOperatorAttr::get(&context, POC::add, {Ref("a"), Alias("o", A(1))},
                             b.getIndexType()),
      SIMDAttr::get({V(1, si32()), V(2, si32())}, Simd(2, si32())),
      SIMDAttr::get({V(2, si32()), V(1, si32())}, Simd(2, si32())),
      SIMDAttr::get(V(7, si32()), Simd(1, si32())),
      b.getArrayAttr({A(1)}),
      b.getArrayAttr({Alias("one", A(1))}),
      b.getArrayAttr({A(2)}),
      TypeAttr::get(b.getI32Type()),
      TypeAttr::get(b.getI64Type()),
      TypeAttr::get(b.getF32Type()),
      b.getUnitAttr()};

  // Neither one is before the other. std::sort treats such values as interchangeable.
  auto equivalent = [&](Attribute l, Attribute r) {
    return !less(l, r) && !less(r, l);
  };
  for (Attribute a : pool) {
    // A value must not precede itself.
    EXPECT_FALSE(less(a, a));
    for (Attribute c : pool) {
      bool ac = less(a, c);
      EXPECT_FALSE(ac && less(c, a));
      // Equivalence is equality up to sugar.
      EXPECT_EQ(equivalent(a, c), getCanonicalAttr(a) == getCanonicalAttr(c));
      // The order and the ties must both be transitive. std::sort requires this of its comparator,
      // and a breach has undefined behavior there. All triples are tried, so the cost grows with
      // the cube of the pool size.
      for (Attribute m : pool) {
        if (less(a, m) && less(m, c))
          EXPECT_TRUE(ac);
        if (equivalent(a, m) && equivalent(m, c))
          EXPECT_TRUE(equivalent(a, c));
      }
    }
  }

  // Takes the vector by value, so sorting leaves the pool and the shuffled copy alone.
  auto sortedCanonical = [&](std::vector<Attribute> values) {
    // std::sort is not stable, so values that tie, such as the aliases of 1, may come out in any
    // order. Taking canonical forms afterwards removes that difference before the results are
    // compared.
    std::sort(values.begin(), values.end(), less);
    std::vector<Attribute> canonical;
    for (Attribute value : values)
      canonical.push_back(getCanonicalAttr(value));
    return canonical;
  };
  std::vector<Attribute> expected = sortedCanonical(pool);
  // A fixed seed makes a failing round come up again in the next run.
  std::mt19937 random(1234);
  for (int round = 0; round < 64; ++round) {
    std::vector<Attribute> shuffled = pool;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    EXPECT_EQ(sortedCanonical(shuffled), expected) << "round " << round;
  }
}

//===----------------------------------------------------------------------===//
// Constant values
//===----------------------------------------------------------------------===//

TEST_F(BROXValueOrderTest, ConstancyOfCoreValues) {
  Type parametricType = ParamType::get(&context, Ref("T"));
  SIMDType concrete = Simd(4, si32());
  SIMDType parametricCount = SIMDType::get(Ref("N"), si32());
  StructType structType = IndexPair();
  StructType emptyStruct =
      StructType::get(&context, TypeList({}), b.getBoolAttr(false), A(1),
                      /*isParamPack=*/false);
  // Both alternatives are the index type, so the same payload A(1) fits at index 0 and at index 1.
  // The order check at the end depends on that.
  VariantType concreteVariant = VariantType::get(
      &context, TypeList({b.getIndexType(), b.getIndexType()}));
  // An alternative that is still a parameter makes every value parametric.
  VariantType parametricVariant =
      VariantType::get(&context, TypeList({b.getIndexType(), parametricType}));
  struct Row {
    const char *what;
    Attribute value;
    bool constant;
  } rows[] = {
      {"SIMD constant", SIMDAttr::getScalarBool(&context, true), true},
      {"SIMD splat of a constant into an unknown count",
       SIMDSplatAttr::get(SIMDAttr::getScalarBool(&context, true),
                          SIMDType::get(Ref("N"), BROXDType(BROXDType::kBool))),
       false},
      {"none", NoneAttr::get(&context), true},
      {"dtype", DTypeConstantAttr::get(&context, si32()), true},
      {"unknown of a concrete type", UnknownAttr::get(&context, concrete),
       true},
      {"unknown of a parametric count",
       UnknownAttr::get(&context, parametricCount), false},
      {"singleton of a parametric type",
       SingletonAttr::get(&context, parametricType), false},
      {"unbound of a concrete type", UnboundAttr::get(&context, concrete),
       true},
      {"type value of a parametric representation",
       TypeParamAttr::get(&context, b.getI32Type(), parametricType,
                          TypeType::get(&context)),
       false},
      {"type value of concrete types",
       TypeParamAttr::get(&context, b.getI32Type(), b.getI32Type(),
                          TypeType::get(&context)),
       true},
      {"struct with a parameter field",
       StructAttr::get(&context, {A(1), Ref("p")}, structType), false},
      {"empty struct", StructAttr::get(&context, {}, emptyStruct), true},
      {"variant of a concrete type",
       VariantAttr::get(&context, A(1), 0, concreteVariant), true},
      {"variant of a parametric type",
       VariantAttr::get(&context, A(1), 0, parametricVariant), false},
      {"list of constants", List({A(1), A(2)}, b.getIndexType()), true},
      {"list with a reference", List({A(1), Ref("p")}, b.getIndexType()),
       false},
      {"empty list", List({}, b.getIndexType()), true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Two rows are easy to misread: a variant whose payload is 1 is still not constant if one of
    // its other alternatives is a parameter, and a true splat into N lanes is not constant because
    // N is unknown.
    EXPECT_EQ(ParameterAttr::isSimpleConstant(row.value), row.constant);
  }
  // Extractions and field definitions are no parameter values.
  EXPECT_FALSE(ParameterAttr::isSimpleConstant(
      StructExtractAttr::get(&context, Ref("s"), A(0), b.getIndexType())));
  // The operands are no excuse here: the field holds the constant 0, and the definition is still
  // not a simple constant.
  EXPECT_FALSE(ParameterAttr::isSimpleConstant(
      StructDefFieldAttr::get(&context, b.getStringAttr("f"), A(0))));
  // Dtype constants order by code; variants by index when all else ties.
  EXPECT_TRUE(
      less(DTypeConstantAttr::get(&context, BROXDType(BROXDType::kBool)),
           DTypeConstantAttr::get(&context, si32())));
  // Type and payload of the two variants are identical, so nothing but the index can separate
  // them.
  Attribute first = VariantAttr::get(&context, A(1), 0, concreteVariant);
  Attribute second = VariantAttr::get(&context, A(1), 1, concreteVariant);
  EXPECT_TRUE(less(first, second));
  EXPECT_FALSE(less(second, first));
}

TEST_F(BROXValueOrderTest, StructExtractionFoldsOnlyWithinTheFields) {
  StructType structType = IndexPair();
  // The field values 10 and 11 differ from the field numbers 0 and 1, so a result cannot be
  // mistaken for the number that was asked for.
  TypedAttr value = StructAttr::get(&context, {A(10), A(11)}, structType);
  Type index = b.getIndexType();
  EXPECT_EQ(StructExtractAttr::get(value, A(1), index), A(11));
  EXPECT_EQ(StructExtractAttr::get(Alias("s", value), A(0), index), A(10));
  // Field numbers that must not fold in a struct of two: 2 is one past the end, -1 is negative,
  // the i8 with all bits set is out of range read either way, and a reference is not known yet.
  for (TypedAttr field : {A(2), A(-1), I(8, 255), Ref("i")}) {
    TypedAttr kept = StructExtractAttr::get(value, field, index);
    ASSERT_TRUE(isa<StructExtractAttr>(kept));
    // The number must be kept exactly as given, not clamped or converted to index.
    EXPECT_EQ(cast<StructExtractAttr>(kept).getFieldNo(), field);
  }
  TypedAttr uninit = Q::UninitMemAttr::get(&context, structType);
  // Any field of uninitialized memory is uninitialized too, so this folds though the field number
  // is unknown. The result has the type asked for, i32, and not the type of a field.
  EXPECT_EQ(StructExtractAttr::get(uninit, Ref("i"), b.getI32Type()),
            Q::UninitMemAttr::get(&context, b.getI32Type()));
  // A substitution that makes the operands known folds the extraction.
  auto symbolic = cast<StructExtractAttr>(
      StructExtractAttr::get(Ref("s", structType), Ref("i"), index));
  // The new attributes are listed in the order the value holds its parts, struct and then field
  // number, followed by the new types. With field 1 known, the second field, 11, comes out.
  Attribute replaced =
      symbolic.replaceImmediateSubElements({value, A(1)}, {index});
  EXPECT_EQ(replaced, A(11));
}

TEST_F(BROXValueOrderTest, ReplacementsThatBreakAValueFail) {
  // Substitution rebuilds through these; a broken value is null, never an
  // abort.
  SIMDAttr pair = SIMDAttr::get({V(1, si32()), V(2, si32())}, Simd(2, si32()));
  // Two elements no longer match a type of three lanes, so the result is null.
  EXPECT_FALSE(pair.replaceImmediateSubElements({}, {Simd(3, si32())}));
  // Putting the same type back must give the very same value, which shows that the null above is
  // due to the type and not to replacement as such.
  EXPECT_EQ(pair.replaceImmediateSubElements({}, {Simd(2, si32())}), pair);

  auto splat = cast<SIMDSplatAttr>(
      SIMDSplatAttr::get(Ref("x", Simd(1, si32())), Simd(4, si32())));
  // An operand that is not SIMD at all fails here, and one with the wrong dtype fails next. These
  // are the two conditions that getChecked reports.
  EXPECT_FALSE(splat.replaceImmediateSubElements({A(1)}, {Simd(4, si32())}));
  EXPECT_FALSE(splat.replaceImmediateSubElements({Ref("x", Simd(1, f32()))},
                                                 {Simd(4, si32())}));
  // A substituted constant folds the splat.
  EXPECT_EQ(
      splat.replaceImmediateSubElements(
          {SIMDAttr::get(V(3, si32()), Simd(1, si32()))}, {Simd(4, si32())}),
      SIMDAttr::get(SmallVector<DTypeValue>(4, V(3, si32())), Simd(4, si32())));

  // An alias has three attribute parts, replaced in the order sugared form, expansion, canonical
  // form.
  auto alias = cast<SugarAttr>(Alias("a", Ref("p")));
  // The expansion becomes i32 while the sugared reference keeps the index type, so the two sides
  // disagree and the result is null.
  EXPECT_FALSE(alias.replaceImmediateSubElements(
      {Ref("a"), Ref("p", b.getI32Type()), Ref("p")}, {}));
  // A valid replacement recomputes the canonical form from the expansion.
  Attribute replaced =
      alias.replaceImmediateSubElements({Ref("a"), Ref("q"), Ref("p")}, {});
  ASSERT_TRUE(isa_and_present<SugarAttr>(replaced));
  // The third part passed in was the outdated `p`, yet the canonical form is `q`: it is worked out
  // from the new expansion, so a substitution cannot leave the two out of step.
  EXPECT_EQ(cast<SugarAttr>(replaced).getCanonical(), Ref("q"));
}

} // namespace
