//===- LITTypePredicatesTest.cpp ------------------------------------------===//
//
// Whether a type is a type of types and whether a value is a type, over every
// kind the predicates name.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Feeds hand-built types and parameters to the LIT predicates and compares each answer with a
// fixed expectation. The helpers nest: `valueOf` makes a parameter out of a type, `paramTypeOver`
// turns such a parameter back into a type, and `meta` lifts a type by one level. Tests about types
// pass these directly, while tests about values first wrap them with `valueOf` or `typeValue`. The
// constructor loads the LIT dialect because the helpers ask the context for types that the dialect
// registers.
class LITTypePredicatesTest : public DialectTestFixture {
protected:
  LITTypePredicatesTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  Type typeType() { return Q::BROX::TypeType::get(&context); }
  Type nonStruct() { return Q::BROX::NonStructTypeType::get(&context); }
  Type i32() { return IntegerType::get(&context, 32); }
  Type structType() {
    return LIT::StructType::get(FlatSymbolRefAttr::get(&context, "S"), {},
                                LIT::TypeSignatureType::get(&context));
  }
  Type traitType() {
    return LIT::TraitType::get(FlatSymbolRefAttr::get(&context, "Tr"));
  }
  Type meta(Type type) { return LIT::MetaType::get(type); }
  Type generator(Type body) {
    // A null `body` is passed through unchanged, which the row for a generator without a body
    // relies on.
    return Q::BROX::GeneratorType::get(&context, {}, body, Attribute());
  }
  Type fnLiteralGenerator() {
    return generator(parseType("!brox.func.literal<:!brox.func<() -> ()> "
                               "#brox.func.symbol<@f>>"));
  }
  /// A parameter of type `type`.
  TypedAttr valueOf(Type type, llvm::StringRef name = "v") {
    return Q::BROX::ParamDeclRefAttr::get(StringAttr::get(&context, name),
                                          type);
  }
  /// The type a parameter whose type is `type` stands for.
  Type paramTypeOver(Type type) {
    // Two steps: `paramTypeOver(meta(structType()))` first makes a parameter `x` whose type is the
    // struct's meta type, then the type which that parameter names.
    return Q::BROX::ParamType::getFromBytecode(valueOf(type, "x"));
  }
  TypedAttr typeValue(Type type) {
    return Q::BROX::TypeParamAttr::get(type, typeType());
  }
  // The element type is given apart from the values, so a list can be empty and can also hold a
  // value that is no type.
  TypedAttr list(llvm::ArrayRef<TypedAttr> values, Type element) {
    return Q::BROX::ParamListAttr::get(&context, values,
                                       Q::BROX::ParamListType::get(element));
  }
};

TEST_F(LITTypePredicatesTest, MetaTypes) {
  // Stops the test if the parsed text is not classified as a function-literal generator, because
  // the rows built on it would then exercise some other generator.
  ASSERT_TRUE(LIT::FnLiteralTypeGeneratorType::classof(fnLiteralGenerator()));
  struct Case {
    const char *name;
    Type type;
    bool expected;
  };
  // For a generator the body decides: `typeType()` gives true, `i32()` and a null body give false.
  // For `meta(T)` the inner type decides, so a struct passes and i32 does not. A parameter counts
  // when its own type is the meta type of a struct or trait; `paramTypeOver(typeType())` is still
  // false although `typeType()` alone is true.
  const Case cases[] = {
      {"the type of types", typeType(), true},
      {"the type of non-struct types", nonStruct(), true},
      {"a trait bound", traitType(), true},
      {"a struct meta type", meta(structType()), true},
      {"the meta type of a function-literal generator",
       meta(fnLiteralGenerator()), true},
      {"a generator making types", generator(typeType()), true},
      {"a generator making values", generator(i32()), false},
      {"a generator without a body", generator(Type()), false},
      {"the meta type of a type of types", meta(typeType()), true},
      {"the meta type of a value type", meta(i32()), false},
      {"a value type", i32(), false},
      {"a struct type", structType(), false},
      {"a function-literal generator", fnLiteralGenerator(), false},
      {"a parameter of struct meta type", paramTypeOver(meta(structType())),
       true},
      {"a parameter of trait meta type", paramTypeOver(meta(traitType())),
       true},
      {"a parameter of the type of types", paramTypeOver(typeType()), false},
      {"a parameter of a trait bound", paramTypeOver(traitType()), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LIT::isMetaType(c.type), c.expected) << c.name;
}

TEST_F(LITTypePredicatesTest, VariadicsOfMetaTypes) {
  auto listOf = [](Type element) {
    return Q::BROX::ParamListType::get(element);
  };
  // The answer follows the element type, by the same split as for single types: a generator of
  // types passes, i32 does not. The last check shows that a bare meta type is not taken for a list
  // of them.
  EXPECT_TRUE(LIT::isVariadicOfMetaType(listOf(typeType())));
  EXPECT_TRUE(LIT::isVariadicOfMetaType(listOf(generator(typeType()))));
  EXPECT_FALSE(LIT::isVariadicOfMetaType(listOf(i32())));
  EXPECT_FALSE(LIT::isVariadicOfMetaType(typeType()));
}

TEST_F(LITTypePredicatesTest, TypeExpressions) {
  // The two values differ in what they hold: one is the type i32 carried as a value, the other the
  // index number 3.
  TypedAttr i32Value = typeValue(i32());
  TypedAttr number = IntegerAttr::get(IndexType::get(&context), 3);
  EXPECT_TRUE(LIT::isTypeExpr(i32Value));
  EXPECT_TRUE(LIT::isTypeExpr(valueOf(traitType())));
  EXPECT_FALSE(LIT::isTypeExpr(number));

  // Sugar is looked through: an alias of a type is a type.
  TypedAttr alias =
      Q::BROX::SugarAttr::getAlias(valueOf(typeType(), "A"), i32Value);
  // Guards the next check: if `getAlias` returned the bare value, that check would only repeat the
  // one on `i32Value`.
  ASSERT_TRUE(llvm::isa<Q::BROX::SugarAttr>(alias));
  EXPECT_TRUE(LIT::isTypeExpr(alias));

  // Every element has to be a type expression. An empty list therefore passes, the single
  // i32-typed parameter among three values spoils its list, and a type outside a list is refused.
  EXPECT_TRUE(LIT::isVariadicOfTypeExpr(
      list({i32Value, typeValue(IndexType::get(&context))}, typeType())));
  EXPECT_TRUE(LIT::isVariadicOfTypeExpr(list({}, typeType())));
  EXPECT_FALSE(LIT::isVariadicOfTypeExpr(
      list({i32Value, valueOf(typeType()), valueOf(i32())}, typeType())));
  EXPECT_FALSE(LIT::isVariadicOfTypeExpr(i32Value));
}

TEST_F(LITTypePredicatesTest, FirstLevelTypeExpressions) {
  struct Case {
    const char *name;
    TypedAttr value;
    bool expected;
  };
  // Null is a legal input and answers false. Struct and function-literal parameters need two
  // `meta` layers under `paramTypeOver`, since with one the answer is false. A trait bound needs
  // one layer there, because the bound itself already counts without `meta`.
  const Case cases[] = {
      {"null", TypedAttr(), false},
      {"a struct type", valueOf(meta(structType())), true},
      {"a trait bound", valueOf(traitType()), true},
      {"a non-struct type", valueOf(nonStruct()), true},
      {"a function-literal type", valueOf(meta(fnLiteralGenerator())), true},
      // Not counted, unlike for isTypeExpr.
      {"any type", valueOf(typeType()), false},
      {"a generator of types", valueOf(generator(typeType())), false},
      {"a meta type of a type of types", valueOf(meta(typeType())), false},
      // For a parameter, one meta level further up.
      {"a parameter of struct meta meta type",
       valueOf(paramTypeOver(meta(meta(structType())))), true},
      {"a parameter of trait meta type",
       valueOf(paramTypeOver(meta(traitType()))), true},
      {"a parameter of function-literal meta meta type",
       valueOf(paramTypeOver(meta(meta(fnLiteralGenerator())))), true},
      {"a parameter of struct meta type",
       valueOf(paramTypeOver(meta(structType()))), false},
      {"a value", valueOf(i32()), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LIT::isFirstLevelTypeExpr(c.value), c.expected) << c.name;
}

} // namespace
