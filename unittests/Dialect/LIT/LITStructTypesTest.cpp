//===- LITStructTypesTest.cpp ---------------------------------------------===//
//
// Struct and type-signature types: canonical forms, binding, the mapping of
// declarations to signatures, the symbol check and aliases.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::BROX::ArgConvention;
using Q::BROX::PassingKind;
using Q::BROX::PogListAttr;
using Q::BROX::VariadicKind;

namespace {

// Follows struct types from construction through parameter binding to symbol checks and printed
// aliases. A struct type pairs one value per parameter with a signature describing the parameters
// still unbound, so binding changes both together. The helpers make index-typed numbers and
// unbound placeholders for the values, and signatures with generated names for the rest.
// Comparisons rely on uniquing: a type reached by binding must be the same instance as one built
// directly from the final values.
class LITStructTypesTest : public DialectTestFixture {
protected:
  LITStructTypesTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  Type index() { return IndexType::get(&context); }
  TypedAttr unbound() { return Q::BROX::UnboundAttr::get(index()); }
  TypedAttr number(int64_t value) { return IntegerAttr::get(index(), value); }
  SymbolRefAttr symbol(llvm::StringRef name) {
    return FlatSymbolRefAttr::get(&context, name);
  }
  /// A signature of these parameter types and variadic kinds.
  LIT::TypeSignatureType signature(llvm::ArrayRef<Type> types,
                                   llvm::ArrayRef<VariadicKind> variadic) {
    // Names are generated as p0, p1 and so on, and no parameter has a default. `variadic` must
    // have one entry per type, since the other per-parameter arrays are sized from `types`.
    llvm::SmallVector<StringAttr> names;
    llvm::SmallVector<PassingKind> kinds(types.size(), PassingKind::pos_or_kw);
    llvm::SmallVector<TypedAttr> defaults(types.size(), TypedAttr());
    for (size_t i = 0; i < types.size(); ++i)
      names.push_back(StringAttr::get(&context, "p" + std::to_string(i)));
    bool anyVariadic = llvm::any_of(variadic, [](VariadicKind kind) {
      return kind != VariadicKind::not_vararg;
    });
    // A convention for variadics is given only if some parameter is variadic; otherwise nullopt is
    // passed.
    auto list = PogListAttr::get(
        &context, names, kinds, variadic, defaults,
        anyVariadic ? std::optional(ArgConvention::owned) : std::nullopt, {});
    return LIT::TypeSignatureType::get(&context, types, list);
  }
};

TEST_F(LITStructTypesTest, CanonicalValuesStoreNoCanonicalForm) {
  auto type = LIT::StructType::get(symbol("Foo"), {number(1)},
                                   LIT::TypeSignatureType::get(&context));
  // A null canonical type means that the type is already canonical; the cached accessor then hands
  // back the type it was given.
  EXPECT_FALSE(type.getCanonicalType());
  EXPECT_EQ(type.getCachedCanonicalType(type), type);
  EXPECT_EQ(type.getName().getValue(), "Foo");
  EXPECT_EQ(type.getSymbolRef(), symbol("Foo"));
  EXPECT_EQ(
      llvm::cast<Q::BROX::ParameterTypeInterface>(Type(type)).getMetaType(),
      LIT::MetaType::get(type));
  // Rebuilt from its parts, the type is itself again.
  llvm::SmallVector<Attribute> attrs;
  llvm::SmallVector<Type> types;
  // Replacement matches sub-elements by position, so the two vectors must keep the order in which
  // the walk reported them.
  type.walkImmediateSubElements([&](Attribute a) { attrs.push_back(a); },
                                [&](Type t) { types.push_back(t); });
  EXPECT_EQ(type.replaceImmediateSubElements(attrs, types), type);
}

TEST_F(LITStructTypesTest, BindingShrinksTheSignature) {
  auto sig = signature({index(), index()},
                       {VariadicKind::not_vararg, VariadicKind::not_vararg});
  auto open = LIT::StructType::get(symbol("Foo"), {unbound(), unbound()}, sig);
  // The current values change nothing.
  EXPECT_EQ(open.bindAll({unbound(), unbound()}), open);
  // bindUnbound takes one value for each parameter that is still open. Here 3 fills slot 0 and the
  // placeholder keeps slot 1 open, so the signature goes from two entries to one, in its types and
  // in its list alike.
  LIT::StructType half = open.bindUnbound({number(3), unbound()});
  EXPECT_EQ(half.getParamValues()[0], number(3));
  ASSERT_EQ(half.getSignature().getParamTypes().size(), 1u);
  EXPECT_EQ(half.getSignature().getParamListAttrs().getPogs().size(), 1u);
  // Only one parameter is open now, so one value is enough. The 4 lands in slot 1, giving the
  // values {3, 4} and an empty signature.
  LIT::StructType full = half.bindUnbound({number(4)});
  EXPECT_TRUE(full.getSignature().isEmpty());
  EXPECT_EQ(full, LIT::StructType::get(symbol("Foo"), {number(3), number(4)},
                                       LIT::TypeSignatureType::get(&context)));
  // The meta type view binds its struct.
  auto meta = llvm::cast<LIT::StructMetaType>(LIT::MetaType::get(open));
  // Binding through the meta type gives a meta type again; its getType() is the same struct that
  // direct binding produced.
  EXPECT_EQ(meta.bindUnbound({number(3), unbound()}).getType(), half);
  // The views are chosen by what is wrapped: the meta type of a struct's meta type has a class of
  // its own, and the meta type of a plain index is no struct meta type.
  EXPECT_TRUE(llvm::isa<LIT::StructMetaMetaType>(LIT::MetaType::get(meta)));
  EXPECT_FALSE(llvm::isa<LIT::StructMetaType>(LIT::MetaType::get(index())));
}

TEST_F(LITStructTypesTest, BindingKeepsTheVariadicConventionWhileOneIsLeft) {
  auto sig = signature({index(), index()},
                       {VariadicKind::not_vararg, VariadicKind::pos_vararg});
  EXPECT_EQ(sig.getParamListAttrs().getOrigVariadicConvention(),
            ArgConvention::owned);
  // The first parameter is bound and the variadic second one stays open, so the convention has to
  // survive.
  auto keepsVariadic = sig.bind({number(1), unbound()});
  EXPECT_EQ(keepsVariadic.getParamListAttrs().getOrigVariadicConvention(),
            ArgConvention::owned);
  // Now the variadic is the one bound. The parameter left over is not variadic, and the list
  // reports byref_error in place of the earlier owned.
  auto dropsVariadic = sig.bind({unbound(), number(1)});
  EXPECT_EQ(dropsVariadic.getParamListAttrs().getOrigVariadicConvention(),
            ArgConvention::byref_error);
}

TEST_F(LITStructTypesTest, SignatureCounts) {
  // One parameter type is set against a list with no entries.
  EXPECT_EQ(diagnose([&](auto emitError) {
              return LIT::TypeSignatureType::getChecked(
                  emitError, &context, llvm::ArrayRef<Type>{index()},
                  PogListAttr::get(&context));
            }),
            "number of parameters doesn't match number of input parameter "
            "types");
  auto decls = Q::BROX::ParamDeclArrayAttr::get(
      &context,
      {Q::BROX::ParamDeclAttr::get(StringAttr::get(&context, "N"), index())});
  // Mapping declarations applies the same count rule with the same message: N is one declaration,
  // the list again has no entries.
  EXPECT_EQ(diagnose([&](auto emitError) {
              return LIT::TypeSignatureType::remapToSignature(
                  emitError, decls, PogListAttr::get(&context));
            }),
            "number of parameters doesn't match number of input parameter "
            "types");
  // With a list of size 1 the counts agree, and the type of N becomes the signature's single input
  // type.
  auto remapped = LIT::TypeSignatureType::remapToSignature(
      [&] { return emitError(UnknownLoc::get(&context)); }, decls,
      PogListAttr::get(&context, 1));
  ASSERT_TRUE(remapped);
  EXPECT_EQ(remapped.getInputParamTypes(), llvm::ArrayRef<Type>{index()});
}

TEST_F(LITStructTypesTest, SymbolUses) {
  context.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(R"(
    brox.func @f(%x: i64) -> i64 {
      brox.return %x : i64
    }
  )",
                                                             &context);
  ASSERT_TRUE(module);
  SymbolTableCollection tables;
  // Symbols are looked up from this module through `tables`, so both have to outlive the
  // evaluation context.
  Q::BROX::SymTabEvaluationContext evaluation(*module, tables);
  Location loc = UnknownLoc::get(&context);
  auto check = [&](LIT::StructType type) {
    // The outcome is judged by the diagnostics emitted, not by the returned result. The first
    // message is given back, or an empty string if there was none.
    std::vector<std::string> errors = collectErrors(
        context, [&] { (void)type.verifySymbolUses(evaluation, loc); });
    return errors.empty() ? std::string() : errors.front();
  };
  auto empty = LIT::TypeSignatureType::get(&context);
  EXPECT_EQ(check(LIT::StructType::get(symbol("missing"), {}, empty)),
            "@missing does not reference a BROX type declaration");
  // A function declares no input parameters: a struct naming it with no
  // values passes, with a value the count differs.
  EXPECT_EQ(check(LIT::StructType::get(symbol("f"), {}, empty)), "");
  // Only the presence of an error is required here; its wording is left open.
  EXPECT_NE(check(LIT::StructType::get(symbol("f"), {number(1)}, empty)), "");
}

TEST_F(LITStructTypesTest, Aliases) {
  auto alias = [&](Type type) -> std::string {
    std::string text;
    llvm::raw_string_ostream os(text);
    if (llvm::cast<OpAsmTypeInterface>(type).getAlias(os) ==
        OpAsmAliasResult::NoAlias)
      return "<none>";
    return text;
  };
  // A nested reference, @std::@Int. The alias is taken from its last part alone, giving "Int" for
  // the struct and "mt_Int" for its meta type.
  auto qualified = SymbolRefAttr::get(
      &context, "std", {FlatSymbolRefAttr::get(&context, "Int")});
  auto empty = LIT::TypeSignatureType::get(&context);
  auto plain = LIT::StructType::get(qualified, {}, empty);
  EXPECT_EQ(alias(plain), "Int");
  EXPECT_EQ(alias(LIT::MetaType::get(plain)), "mt_Int");
  // The same name with one parameter value gets no alias, and neither does the meta type built on
  // it.
  auto valued = LIT::StructType::get(qualified, {number(1)}, empty);
  EXPECT_EQ(alias(valued), "<none>");
  EXPECT_EQ(alias(LIT::MetaType::get(valued)), "<none>");
  // The name without an enclosing symbol gets no alias either, even though it has no parameter
  // values.
  EXPECT_EQ(alias(LIT::StructType::get(symbol("Int"), {}, empty)), "<none>");
}

} // namespace
