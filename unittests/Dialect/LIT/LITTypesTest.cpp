//===- LITTypesTest.cpp ---------------------------------------------------===//
//
// The types: singletons, the trait bound's normal form and its rebuilds,
// meta types, aliases, and what the parameter-value interface answers.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/LIT/IR/LITDialect.h"

#include "mlir/IR/Builders.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::BROX::ConstraintAttr;
using Q::BROX::TraitSymbolAttr;

namespace {

// Checks LIT types by printing and reparsing them, by rebuilding them from their parts, and by
// asking them through their interfaces. The fixture supplies trait symbols and three sorts of
// constraint: a constant with a source position, a symbolic one that stays undecided, and the
// canonical true. The trait bound tests combine these and compare whole types; MLIR types are
// uniqued, so equality means that two routes reached the same object. The alias tests at the end
// depend on how a symbol is qualified, so they build nested symbols of their own.
class LITTypesTest : public DialectTestFixture {
protected:
  LITTypesTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  TraitSymbolAttr trait(llvm::StringRef name) {
    return TraitSymbolAttr::get(FlatSymbolRefAttr::get(&context, name));
  }
  // `line` goes into the constraint's location, so a case can pass true constants that come from
  // different places.
  ConstraintAttr constant(bool value, unsigned line = 1) {
    return ConstraintAttr::get(
        Q::BROX::SIMDAttr::getScalarBool(&context, value),
        FileLineColLoc::get(&context, "t.zarn", line, 1), StringAttr());
  }
  // The condition names `N`, so it folds to neither true nor false and normalisation has to keep
  // it.
  ConstraintAttr symbolic() {
    return llvm::cast<ConstraintAttr>(
        parseAttr("#brox.constraint<N, loc(\"t.zarn\":9:1)>"));
  }
  // The form a true constraint takes when it must stay in the list: unknown location and a null
  // string, whatever position the input carried.
  ConstraintAttr canonicalTrue() {
    return ConstraintAttr::get(Q::BROX::SIMDAttr::getScalarBool(&context, true),
                               UnknownLoc::get(&context), StringAttr());
  }
};

TEST_F(LITTypesTest, SingletonsReadBackIdentical) {
  const Type singletons[] = {
      LIT::TypeCheckErrorType::get(&context),
      LIT::UnresolvedType::get(&context),
      LIT::EllipsisType::get(&context),
      LIT::NameLookupArgWildcardType::get(&context),
      LIT::MagicMLIRAttrType::get(&context),
      LIT::MagicMLIRDeferredAttrType::get(&context),
      LIT::MagicMLIRDeferredTypeType::get(&context),
      LIT::MagicMLIROpType::get(&context),
      LIT::MagicMLIRTypeType::get(&context),
  };
  // The text alone must lead back to the same uniqued type; the printed form doubles as the
  // failure message.
  for (Type type : singletons)
    EXPECT_EQ(parseType(printed(type)), type) << printed(type);
}

TEST_F(LITTypesTest, TraitBoundNormalForm) {
  ConstraintAttr cond = symbolic();
  struct Case {
    const char *name;
    std::vector<TraitSymbolAttr> symbols;
    std::vector<ConstraintAttr> constraints;
    std::vector<TraitSymbolAttr> expectSymbols;
    std::vector<ConstraintAttr> expectConstraints;
  };
  TraitSymbolAttr a = trait("A"), b = trait("B");
  // Constraints pair with symbols by position. With `{false, cond}` on `{a, b}`, `a` leaves
  // together with its constraint and `{b}`, `{cond}` remain. Two true constants leave an empty
  // list, the same as unconditional. If one real condition remains, the list must stay as long as
  // the symbols, so a true or null entry becomes the canonical true instead of vanishing.
  const Case cases[] = {
      {"unconditional", {a, b}, {}, {a, b}, {}},
      {"order and duplicates kept", {b, a, b}, {}, {b, a, b}, {}},
      {"false drops its trait", {a, b}, {constant(false), cond}, {b}, {cond}},
      {"only true empties the list",
       {a, b},
       {constant(true, 2), constant(true, 3)},
       {a, b},
       {}},
      {"true becomes the canonical true",
       {a, b},
       {constant(true, 4), cond},
       {a, b},
       {canonicalTrue(), cond}},
      {"missing constraint is true",
       {a, b},
       {{}, cond},
       {a, b},
       {canonicalTrue(), cond}},
      {"all false", {a}, {constant(false)}, {}, {}},
  };
  for (const Case &c : cases) {
    auto type =
        LIT::TraitType::canonicalizeAndGet(&context, c.symbols, c.constraints);
    EXPECT_EQ(type.getSymbols(), llvm::ArrayRef(c.expectSymbols)) << c.name;
    EXPECT_EQ(type.getConstraints(), llvm::ArrayRef(c.expectConstraints))
        << c.name;
    // Plain `get` has to normalise as well; otherwise equal bounds built by the two routes would
    // compare as different types.
    EXPECT_EQ(LIT::TraitType::get(&context, c.symbols, c.constraints), type)
        << c.name;
  }
}

TEST_F(LITTypesTest, TraitBoundCountsMustMatch) {
  // One constraint for two symbols cannot be paired, so the checked route reports an error. The
  // call after it pairs one with one and must yield no message.
  EXPECT_EQ(diagnose([&](auto emitError) {
              return LIT::TraitType::canonicalizeAndGetChecked(
                  emitError, &context, {trait("A"), trait("B")},
                  {constant(true)});
            }),
            "constraints array size (1) must match symbols array size (2)");
  EXPECT_EQ(diagnose([&](auto emitError) {
              return LIT::TraitType::canonicalizeAndGetChecked(
                  emitError, &context, {trait("A")}, {symbolic()});
            }),
            "");
}

TEST_F(LITTypesTest, TraitBoundRebuildsInNormalForm) {
  // A plainly uniqued bound with a true constraint, as a damaged store
  // could make it; rebuilding it from its parts normalises it.
  auto bound = LIT::TraitType::canonicalizeAndGet(
      &context, {trait("A"), trait("B")}, {constant(true), symbolic()});
  llvm::SmallVector<Attribute> attrs;
  // The walk visits the symbols before the constraints: entries 0 and 1 are the traits, 2 and 3
  // their constraints, so entry 3 belongs to B.
  bound.walkImmediateSubElements([&](Attribute a) { attrs.push_back(a); },
                                 [](Type) {});
  ASSERT_EQ(attrs.size(), 4u);
  // Replace the symbolic constraint by a false one: trait B goes, and with
  // it the last real condition.
  attrs[3] = constant(false);
  // The replacement list must keep the order and length of the walk. Once B is dropped only A's
  // true constraint is left, so the constraint list empties and the result equals an unconditional
  // bound on A.
  Type rebuilt = bound.replaceImmediateSubElements(attrs, {});
  EXPECT_EQ(rebuilt, LIT::TraitType::get(trait("A")));
}

TEST_F(LITTypesTest, ParameterValueInterfaceAnswers) {
  auto module = LIT::ModuleType::get(FlatSymbolRefAttr::get(&context, "m"));
  auto bound = LIT::TraitType::get(trait("A"));
  auto meta = LIT::MetaType::get(IntegerType::get(&context, 32));
  auto asParam = [](Type type) {
    return llvm::cast<Q::BROX::ParameterTypeInterface>(type);
  };
  // A trait bound counts as a meta type without further wrapping, while the meta type of i32 does
  // not, since i32 is a value type.
  EXPECT_FALSE(asParam(module).isMetaType());
  EXPECT_TRUE(asParam(bound).isMetaType());
  EXPECT_FALSE(asParam(meta).isMetaType());
  // A module type is its own meta type; the bound and the meta type are each wrapped once more.
  EXPECT_EQ(asParam(module).getMetaType(), module);
  EXPECT_EQ(asParam(bound).getMetaType(), LIT::MetaType::get(bound));
  EXPECT_EQ(asParam(meta).getMetaType(), LIT::MetaType::get(meta));
  // Meta types stack two deep at most.
  auto metaMeta = LIT::MetaType::get(meta);
  // The third level is answered with a null type, so a caller climbing the levels has to test the
  // result before using it.
  EXPECT_FALSE(metaMeta.getMetaType());
  EXPECT_EQ(
      llvm::cast<Q::BROX::TraitSymbolInterface>(Type(bound)).getTraitSymbols(),
      bound.getSymbols());
}

TEST_F(LITTypesTest, TraitBoundValue) {
  auto bound = LIT::TraitType::get(trait("A"));
  // The bound as a parameter value holds the bound itself, and that value's type is one level up.
  auto value = llvm::cast<Q::BROX::TypeParamAttr>(bound.getPValue());
  EXPECT_EQ(value.getTypeValue(), bound);
  EXPECT_EQ(value.getType(), LIT::MetaType::get(bound));
}

TEST_F(LITTypesTest, StructAliasNames) {
  struct Case {
    const char *text;
    std::optional<std::string> alias;
  };
  // Only a qualified name gets an alias, taken from the end of its last part: `std.Int` gives
  // `Int`, and `a::b$c` gives `c` because `$` separates too. `@Int` has no qualifier and `Int.`
  // has nothing after its separator, so neither gets one.
  const Case cases[] = {
      {"@Int", std::nullopt},      {"@std::@Int", "Int"},
      {"@\"std.Int\"", "Int"},     {"@\"std.SIMD2\"", "SIMD2"},
      {"@\"Int.\"", std::nullopt}, {"@\"a::b$c\"", "c"},
      {"@\"\"", std::nullopt},
  };
  for (const Case &c : cases) {
    auto symbol = llvm::cast<SymbolRefAttr>(parseAttr(c.text));
    EXPECT_EQ(LIT::getStructAliasName(symbol), c.alias) << c.text;
  }
}

TEST_F(LITTypesTest, TraitBoundAliases) {
  // Builds `@std::@leaf`, because a flat symbol such as the one from `trait` yields no alias name.
  auto qualified = [&](llvm::StringRef leaf) {
    return TraitSymbolAttr::get(SymbolRefAttr::get(
        &context, "std", {FlatSymbolRefAttr::get(&context, leaf)}));
  };
  struct Case {
    LIT::TraitType type;
    const char *alias;
  };
  // Leaf names are joined with `_` in symbol order. The prefix `constrained_` appears for `{true,
  // symbolic}`, where the symbolic condition keeps the constraint list from emptying.
  const Case cases[] = {
      {LIT::TraitType::get(&context, {qualified("Copyable")}), "Copyable"},
      {LIT::TraitType::get(&context, {qualified("A"), qualified("B")}), "A_B"},
      {LIT::TraitType::get(&context, {qualified("A"), qualified("B")},
                           {constant(true), symbolic()}),
       "constrained_A_B"},
      // One trait without an alias name removes the alias.
      {LIT::TraitType::get(&context, {qualified("A"), trait("B")}), nullptr},
      {LIT::TraitType::get(&context, {}), nullptr},
  };
  for (const Case &c : cases) {
    std::string text;
    llvm::raw_string_ostream os(text);
    auto result = llvm::cast<OpAsmTypeInterface>(Type(c.type)).getAlias(os);
    if (!c.alias) {
      // The `continue` after this check also keeps a null `alias` away from the string comparison
      // below.
      EXPECT_EQ(result, OpAsmAliasResult::NoAlias) << printed(c.type);
      continue;
    }
    EXPECT_EQ(result, OpAsmAliasResult::OverridableAlias) << printed(c.type);
    EXPECT_EQ(text, c.alias);
  }
}

} // namespace
