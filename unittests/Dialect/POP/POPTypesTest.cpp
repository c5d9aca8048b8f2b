//===- POPTypesTest.cpp ---------------------------------------------------===//
//
// The dialect object and the four types: their constructors, accessors and
// short forms inside the core dialect's type syntax.
//
//===----------------------------------------------------------------------===//

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "mlir/IR/AttributeSupport.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/TypeSupport.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace POP = Q::BROX::POP;

namespace {

using POPTypesTest = DialectTestFixture;

// Checks how the pop dialect and its types look from outside: what loading brings in, which names
// can be looked up, and how types are built, parsed and printed. The first test makes its own
// context, because it has to see the state before the core dialect is loaded; the others use the
// fixture's context. They build types through get and compare them with parsed text, which works
// because MLIR uniques types within a context, and print them to check the short forms.
TEST(POPDialectTest, LoadingItLoadsTheCoreDialect) {
  DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  // Registering only makes a dialect available. This check shows that the core dialect is not
  // loaded yet, so finding it after the next line can come only from loading pop.
  ASSERT_FALSE(context.getLoadedDialect<Q::BROX::BROXDialect>());
  context.getOrLoadDialect<POP::POPDialect>();
  auto *brox = context.getLoadedDialect<Q::BROX::BROXDialect>();
  ASSERT_TRUE(brox);
  // The core dialect finds a name without prefix by the TypeID of the pop type. The same bare name
  // appears when such a type is nested, as in "!pop.array<2, array<3, i32>>".
  EXPECT_EQ(brox->getTypeName(TypeID::get<POP::ArrayType>()), "array");
  EXPECT_EQ(brox->getTypeName(TypeID::get<POP::UnionType>()), "union");
}

TEST_F(POPTypesTest, TheDialectRegistersEveryKind) {
  const char *attributes[] = {"pop.fmf",
                              "pop.global_alloc_addr_space",
                              "pop.atomic_ordering",
                              "pop.bin_op",
                              "pop.int_literal.bin_kind",
                              "pop.int_literal.cmp_pred",
                              "pop.float_literal.special_values",
                              "pop.float_literal.bin_kind",
                              "pop.float_literal.cmp_pred",
                              "pop.union",
                              "pop.array",
                              "pop.int_literal",
                              "pop.int_literal_convert",
                              "pop.int_literal_bin",
                              "pop.int_literal_cmp",
                              "pop.float_literal",
                              "pop.float_literal_isa",
                              "pop.float_literal_convert",
                              "pop.int_to_float_literal",
                              "pop.float_to_int_literal",
                              "pop.float_literal_bin",
                              "pop.float_literal_cmp",
                              "pop.string_size",
                              "pop.string_concat",
                              "pop.cast",
                              "pop.dtype_to_ui8",
                              "pop.dtype_from_ui8",
                              "pop.simd_neg",
                              "pop.simd_floor",
                              "pop.simd_ceil",
                              "pop.simd_trunc",
                              "pop.simd_abs",
                              "pop.simd_round",
                              "pop.simd_sub",
                              "pop.simd_shl",
                              "pop.simd_shr",
                              "pop.simd_reduce_or",
                              "pop.simd_reduce_and",
                              "pop.variadic_to_array"};
  // The count guards the list itself: an entry lost in an edit fails here, while a kind newly
  // registered by the dialect does not.
  EXPECT_EQ(std::size(attributes), 39u);
  for (const char *name : attributes)
    EXPECT_TRUE(AbstractAttribute::lookup(name, &context)) << name;
  // These four names are registered as attributes too. Attributes and types are looked up
  // separately, so finding one says nothing about the other.
  for (const char *name :
       {"pop.array", "pop.union", "pop.int_literal", "pop.float_literal"})
    EXPECT_TRUE(AbstractType::lookup(name, &context)) << name;
  // The lookup is case-sensitive: "pop.union" is found above, "pop.Union" is not.
  EXPECT_FALSE(AbstractAttribute::lookup("pop.Union", &context));
}

TEST_F(POPTypesTest, ArraysResolveTheirLength) {
  Builder b(&context);
  Type i32 = b.getI32Type();
  auto array = POP::ArrayType::get(4, i32);
  EXPECT_EQ(array.getResolvedSize(), 4);
  EXPECT_EQ(array.getElementType(), i32);
  EXPECT_EQ(parseType("!pop.array<4, i32>"), array);
  EXPECT_EQ(parseType("!brox.array<4, i32>"), array);
  auto symbolic = llvm::cast<POP::ArrayType>(parseType("!pop.array<N, i32>"));
  EXPECT_FALSE(symbolic.getResolvedSize());
  EXPECT_EQ(printed(POP::ArrayType::get(2, POP::ArrayType::get(3, i32))),
            "!pop.array<2, array<3, i32>>");
  // The length must be an index attribute, and here it is an i32 one. getChecked reports that
  // through emitError and returns a null type, so the message can be compared.
  std::string error = diagnose([&](auto emitError) {
    EXPECT_FALSE(
        POP::ArrayType::getChecked(emitError, b.getI32IntegerAttr(4), i32));
  });
  EXPECT_EQ(error, "expected size expression to be index type");
}

TEST_F(POPTypesTest, UnionsListTheirMembers) {
  Builder b(&context);
  Type i32 = b.getI32Type(), f32 = b.getF32Type();
  auto empty = POP::UnionType::get(&context, ArrayRef<Type>{});
  EXPECT_TRUE(empty.isResolved());
  EXPECT_EQ(printed(empty), "!pop.union<>");
  auto pair = POP::UnionType::get(&context, {i32, f32});
  EXPECT_EQ(parseType("!pop.union<i32, f32>"), pair);
  EXPECT_EQ(llvm::to_vector(pair.getTypes()), (SmallVector<Type>{i32, f32}));
  // An unresolved member list also gives an empty getTypes, just like the union without members
  // above. Code that has to tell the two apart must ask isResolved.
  auto open = llvm::cast<POP::UnionType>(parseType("!pop.union<[Ts]>"));
  EXPECT_FALSE(open.isResolved());
  EXPECT_TRUE(llvm::to_vector(open.getTypes()).empty());
  EXPECT_EQ(
      printed(POP::UnionType::get(
          &context, {POP::ArrayType::get(2, b.getI8Type()), b.getI64Type()})),
      "!pop.union<array<2, i8>, i64>");
}

TEST_F(POPTypesTest, IntegerLiteralValuesAreBareNumbers) {
  // The first number is -2^128. Neither number carries a type of its own: the element type comes
  // from the array type after the colon, as the element printed alone below shows.
  Attribute value =
      parseAttr("#pop.array<-340282366920938463463374607431768211456, 3> : "
                "!pop.array<2, !pop.int_literal>");
  auto array = llvm::cast<POP::ArrayAttr>(value);
  EXPECT_EQ(printed(array.getValues()[0]),
            "#pop.int_literal<-340282366920938463463374607431768211456> : "
            "!pop.int_literal");
  EXPECT_EQ(printed(value),
            "#pop.array<-340282366920938463463374607431768211456, 3> : "
            "!pop.array<2, !pop.int_literal>");
}

} // namespace
