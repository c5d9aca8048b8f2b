//===- LITSymbolTableContextTest.cpp --------------------------------------===//
//
// The symbol-table evaluation context over lit declarations: struct and
// function lookups with the core context behind them, conformance queries
// decided by trait bounds, and downcasts of type values.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITSymbolTableContext.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/BuiltinOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::BROX::DowncastAttr;
using Q::BROX::ParamDeclRefAttr;
using Q::BROX::TraitSymbolAttr;
using Q::BROX::TypeConformsToTraitAttr;
using Q::BROX::TypeParamAttr;
using Q::BROX::UpcastAttr;

namespace {

constexpr llvm::StringLiteral kModule = R"(
  lit.struct.decl @S<T: !brox.type> {
  }
  lit.fn @f() {
    lit.end_fn
  }
  brox.struct.generator @Pair<T: !brox.type, n: index> : !brox.type = !brox.struct_inst<"Pair"(a: i32, b: index)> {
    brox.conformance @Copyable {}
  }
  brox.generator @g<N: index>() {
    brox.return
  })";

class LITSymbolTableContextTest : public DialectTestFixture {
protected:
  void SetUp() override {
    module = parseModule(kModule);
    ASSERT_TRUE(module);
    evaluation.emplace(*module, symbolTables);
  }

  Type typeType() { return Q::BROX::TypeType::get(&context); }
  TraitSymbolAttr trait(StringRef name) {
    return TraitSymbolAttr::get(FlatSymbolRefAttr::get(&context, name));
  }
  /// The trait bound of the named traits, in the order given.
  LIT::TraitType bound(ArrayRef<StringRef> names) {
    SmallVector<TraitSymbolAttr> symbols;
    for (StringRef name : names)
      symbols.push_back(trait(name));
    return LIT::TraitType::get(&context, symbols);
  }
  /// A parameter of type `type`: a value of unknown identity.
  TypedAttr param(StringRef name, Type type) {
    return ParamDeclRefAttr::get(StringAttr::get(&context, name), type);
  }
  /// The lit struct type `name<i32>` as a type value.
  TypedAttr structValue(StringRef name) {
    TypedAttr i32 =
        TypeParamAttr::get(IntegerType::get(&context, 32), typeType());
    auto type =
        LIT::StructType::get(FlatSymbolRefAttr::get(&context, name), {i32},
                             LIT::TypeSignatureType::get(&context));
    return TypeParamAttr::get(type, typeType());
  }
  TypedAttr conforms(TypedAttr value, ArrayRef<StringRef> traits) {
    return TypeConformsToTraitAttr::get(value, bound(traits).getPValue());
  }
  TypedAttr boolean(bool value) {
    return Q::BROX::SIMDAttr::getScalarBool(&context, value);
  }
  std::optional<TypedAttr> evaluate(TypedAttr value) {
    auto expr = dyn_cast<Q::BROX::ContextuallyEvaluatedAttrInterface>(value);
    EXPECT_TRUE(expr) << printed(value);
    if (!expr)
      return std::nullopt;
    return evaluation->evaluateExpression(expr);
  }
  std::optional<TypedAttr> contextSpecific(TypedAttr value) {
    auto expr = dyn_cast<Q::BROX::ContextuallyEvaluatedAttrInterface>(value);
    EXPECT_TRUE(expr) << printed(value);
    if (!expr)
      return std::nullopt;
    return evaluation->evaluateContextSpecific(expr);
  }

  OwningOpRef<ModuleOp> module;
  SymbolTableCollection symbolTables;
  std::optional<LIT::LITSymTabEvaluationContext> evaluation;
};

TEST_F(LITSymbolTableContextTest, StructTypeValuesResolveToTheirDeclaration) {
  TypedAttr value = structValue("S");
  std::optional<Q::BROX::ResolvedStructHandle> handle =
      evaluation->resolveStructOp(value, false);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->structDecl.getOperation(),
            SymbolTable::lookupSymbolIn(*module, "S"));
  auto type = cast<LIT::StructType>(cast<TypeParamAttr>(value).getTypeValue());
  EXPECT_EQ(handle->paramValues, type.getParamValues());
  EXPECT_EQ(handle->astDecl, nullptr);
  EXPECT_EQ(handle->instanceOp, nullptr);

  // A core struct generator is the core context's to resolve.
  TypedAttr genref = Q::BROX::TypeGeneratorRefAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "Pair"),
      {TypeParamAttr::get(IntegerType::get(&context, 32), typeType()),
       IntegerAttr::get(IndexType::get(&context), 4)},
      typeType());
  std::optional<Q::BROX::ResolvedStructHandle> core =
      evaluation->resolveStructOp(genref, false);
  ASSERT_TRUE(core);
  EXPECT_EQ(core->structDecl.getOperation(),
            SymbolTable::lookupSymbolIn(*module, "Pair"));

  // A lit struct type naming no declaration, or a function, and a value
  // that is no type resolve to nothing.
  for (TypedAttr other :
       {structValue("Missing"), structValue("f"), param("x", typeType())})
    EXPECT_FALSE(evaluation->resolveStructOp(other, false)) << printed(other);
}

TEST_F(LITSymbolTableContextTest, FunctionSymbolsResolveToLitAndCoreFunctions) {
  auto lookup = [&](StringRef name) {
    return evaluation->resolveFunctionDecl(
        FlatSymbolRefAttr::get(&context, name));
  };
  EXPECT_EQ(lookup("f").getOperation(),
            SymbolTable::lookupSymbolIn(*module, "f"));
  EXPECT_EQ(lookup("g").getOperation(),
            SymbolTable::lookupSymbolIn(*module, "g"));
  EXPECT_FALSE(lookup("S"));
  EXPECT_FALSE(lookup("Missing"));
}

TEST_F(LITSymbolTableContextTest, ATraitBoundDecidesConformanceWhenItSuffices) {
  LIT::TraitType ab = bound({"A", "B"});
  struct Case {
    const char *name;
    TypedAttr query;
    std::optional<bool> answer;
  };
  const Case cases[] = {
      {"all traits in the bound", conforms(param("x", ab), {"A"}), true},
      {"the whole bound", conforms(param("x", ab), {"B", "A"}), true},
      {"no traits asked", conforms(param("x", ab), {}), true},
      {"one trait missing", conforms(param("x", bound({"A"})), {"A", "B"}),
       std::nullopt},
      {"a list of bounded values",
       conforms(param("xs", Q::BROX::ParamListType::get(&context, ab)), {"B"}),
       true},
      {"through an upcast",
       conforms(UpcastAttr::get(bound({"A"}), param("x", ab)), {"B"}), true},
      {"no trait bound", conforms(param("x", typeType()), {"A"}), std::nullopt},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(isa<TypeConformsToTraitAttr>(c.query)) << c.name;
    auto query = cast<TypeConformsToTraitAttr>(c.query);
    std::optional<TypedAttr> simplified =
        LIT::simplifyConformsToAgainstTypeValue(query);
    EXPECT_EQ(simplified.has_value(), c.answer.has_value()) << c.name;
    if (c.answer) {
      EXPECT_EQ(*simplified, boolean(*c.answer)) << c.name;
      EXPECT_EQ(evaluate(c.query), std::optional<TypedAttr>(boolean(true)))
          << c.name;
    }
  }

  // Trait symbols that are not known: the queried trait is a parameter.
  auto unknown = cast<TypeConformsToTraitAttr>(
      TypeConformsToTraitAttr::get(param("x", ab), param("Tr", ab)));
  EXPECT_FALSE(LIT::simplifyConformsToAgainstTypeValue(unknown));
}

TEST_F(LITSymbolTableContextTest, AnUndecidedQueryGoesToTheCoreEvaluation) {
  // The struct has no conformance to A: the core evaluation, resolving the
  // struct through this context, answers false. The core context alone
  // would not find a lit struct.
  TypedAttr query = conforms(structValue("S"), {"A"});
  EXPECT_EQ(contextSpecific(query), std::nullopt);
  EXPECT_EQ(evaluate(query), std::optional<TypedAttr>(boolean(false)));
  Q::BROX::SymTabEvaluationContext core(*module, symbolTables);
  EXPECT_EQ(core.evaluateExpression(
                cast<Q::BROX::ContextuallyEvaluatedAttrInterface>(query)),
            std::nullopt);
}

TEST_F(LITSymbolTableContextTest, DowncastsOfStructTypeValuesFold) {
  LIT::TraitType a = bound({"A"});
  // Also when the declaration is not in the symbol table.
  for (StringRef name : {"S", "Missing"}) {
    TypedAttr input = structValue(name);
    TypedAttr downcast = DowncastAttr::get(a, input);
    ASSERT_TRUE(isa<DowncastAttr>(downcast)) << printed(downcast);
    TypedAttr expected =
        TypeParamAttr::get(cast<TypeParamAttr>(input).getTypeValue(), Type(a));
    EXPECT_EQ(LIT::foldDowncastToStructType(cast<DowncastAttr>(downcast)),
              expected)
        << name.str();
    EXPECT_EQ(contextSpecific(downcast), std::optional<TypedAttr>(expected))
        << name.str();
  }
}

TEST_F(LITSymbolTableContextTest, DowncastsBetweenTraitBoundsFold) {
  LIT::TraitType ab = bound({"A", "B"}), a = bound({"A"}), b = bound({"B"});
  // {A, B} to {A}: the value has the traits already.
  TypedAttr wide = param("x", ab);
  TypedAttr toA = DowncastAttr::get(a, wide);
  ASSERT_TRUE(isa<DowncastAttr>(toA)) << printed(toA);
  EXPECT_EQ(contextSpecific(toA),
            std::optional<TypedAttr>(UpcastAttr::get(a, wide)));

  // {A} to {B}: through {A, B}, in canonical order whatever order the
  // bounds were written in.
  TypedAttr narrow = param("y", a);
  TypedAttr toB = DowncastAttr::get(b, narrow);
  ASSERT_TRUE(isa<DowncastAttr>(toB)) << printed(toB);
  TypedAttr expected = UpcastAttr::get(b, DowncastAttr::get(ab, narrow));
  EXPECT_EQ(contextSpecific(toB), std::optional<TypedAttr>(expected));
  TypedAttr fromB = DowncastAttr::get(a, param("z", b));
  EXPECT_EQ(contextSpecific(fromB),
            std::optional<TypedAttr>(
                UpcastAttr::get(a, DowncastAttr::get(ab, param("z", b)))));

  // A parameter of unknown bound, or a target that is no trait bound.
  TypedAttr unknown = DowncastAttr::get(a, param("t", typeType()));
  ASSERT_TRUE(isa<DowncastAttr>(unknown)) << printed(unknown);
  EXPECT_EQ(contextSpecific(unknown), std::nullopt);
  EXPECT_FALSE(LIT::foldDowncastToStructType(cast<DowncastAttr>(unknown)));
}

} // namespace
