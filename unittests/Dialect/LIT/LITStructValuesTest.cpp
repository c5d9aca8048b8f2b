//===- LITStructValuesTest.cpp --------------------------------------------===//
//
// Struct values and field extraction: the one-field rule, the folds of an
// extraction, extraction by declared field and the order of extractions.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::BROX::ParameterAttr;

namespace {

class LITStructValuesTest : public DialectTestFixture {
protected:
  LITStructValuesTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  LIT::StructType structType(llvm::StringRef name) {
    return LIT::StructType::get(FlatSymbolRefAttr::get(&context, name), {},
                                LIT::TypeSignatureType::get(&context));
  }
  StringAttr str(llvm::StringRef text) {
    return StringAttr::get(&context, text);
  }
  TypedAttr number(int64_t value, Type type = {}) {
    return IntegerAttr::get(type ? type : IndexType::get(&context), value);
  }
  TypedAttr symbolic(LIT::StructType type) {
    return Q::BROX::ParamDeclRefAttr::get(str("S"), type);
  }
  TypedAttr extract(TypedAttr value, llvm::StringRef field, Type type = {}) {
    return LIT::StructExtractAttr::get(value, str(field),
                                       type ? type : IndexType::get(&context));
  }
};

TEST_F(LITStructValuesTest, OneFieldRule) {
  LIT::StructType p = structType("P");
  TypedAttr s = symbolic(p);
  EXPECT_EQ(LIT::LITStructAttr::get({{str("x"), extract(s, "x")}}, p), s);
  // Another name, another struct type or a second field keep a struct value.
  EXPECT_TRUE(llvm::isa<LIT::LITStructAttr>(
      LIT::LITStructAttr::get({{str("y"), extract(s, "x")}}, p)));
  EXPECT_TRUE(llvm::isa<LIT::LITStructAttr>(
      LIT::LITStructAttr::get({{str("x"), extract(s, "x")}}, structType("Q"))));
  EXPECT_TRUE(llvm::isa<LIT::LITStructAttr>(LIT::LITStructAttr::get(
      {{str("x"), extract(s, "x")}, {str("y"), extract(s, "y")}}, p)));
}

TEST_F(LITStructValuesTest, ExtractionFolds) {
  LIT::StructType p = structType("P");
  Type i32 = IntegerType::get(&context, 32);
  TypedAttr literal = LIT::LITStructAttr::get(
      {{str("x"), number(1)}, {str("y"), number(2, i32)}}, p);
  EXPECT_EQ(extract(literal, "y", i32), number(2, i32));
  EXPECT_EQ(extract(literal, "x"), number(1));
  // A missing field and a field of another type are no error: they stay
  // extractions.
  EXPECT_TRUE(llvm::isa<LIT::StructExtractAttr>(extract(literal, "z")));
  EXPECT_TRUE(llvm::isa<LIT::StructExtractAttr>(extract(literal, "x", i32)));
  EXPECT_EQ(extract(Q::BROX::UnknownAttr::get(p), "x", i32),
            Q::BROX::UnknownAttr::get(i32));
  // Made without folding, an extraction reads back as the field.
  auto unfolded = LIT::StructExtractAttr::getFromBytecode(
      literal, str("x"), IndexType::get(&context));
  EXPECT_EQ(parseAttr(printed(Attribute(unfolded))), number(1));
  // Substituting a literal for the struct value folds the extraction.
  TypedAttr open = extract(symbolic(p), "y", i32);
  llvm::SmallVector<Attribute> parts = {literal, str("y")};
  EXPECT_EQ(open.replaceImmediateSubElements(parts, {i32}), number(2, i32));
}

TEST_F(LITStructValuesTest, ExtractionByDeclaredField) {
  mlir::OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.struct.decl @Q<T: !brox.type> {
      lit.struct.field a : i32
      lit.struct.field b : !brox.param<T>
    }
  )");
  ASSERT_TRUE(module);
  auto decl = *module->getOps<LIT::StructDeclOp>().begin();
  llvm::SmallVector<LIT::StructFieldOp> fields(decl.getFieldDecls());
  ASSERT_EQ(fields.size(), 2u);
  Type i32 = IntegerType::get(&context, 32);
  Type i64 = IntegerType::get(&context, 64);
  auto q = llvm::cast<LIT::StructType>(
      parseType("!lit.struct<@Q<:!brox.type i64>>"));
  // The field's type is seen through the struct type's parameter values, so
  // a literal value folds to its field.
  TypedAttr literal = LIT::LITStructAttr::get(
      {{str("a"), number(1, i32)}, {str("b"), number(7, i64)}}, q);
  EXPECT_EQ(LIT::StructExtractAttr::get(literal, fields[1]), number(7, i64));
  EXPECT_EQ(LIT::StructExtractAttr::get(literal, fields[0]), number(1, i32));
  // A symbolic value stays an extraction of that field with that type.
  TypedAttr open = LIT::StructExtractAttr::get(symbolic(q), fields[1]);
  auto extraction = llvm::dyn_cast<LIT::StructExtractAttr>(open);
  ASSERT_TRUE(extraction);
  EXPECT_EQ(extraction.getField(), str("b"));
  EXPECT_EQ(extraction.getType(), i64);
  EXPECT_EQ(extraction.getStructValue(), symbolic(q));
}

TEST_F(LITStructValuesTest, Constants) {
  LIT::StructType p = structType("P");
  EXPECT_TRUE(ParameterAttr::isSimpleConstant(LIT::LITStructAttr::get({}, p)));
  EXPECT_TRUE(ParameterAttr::isSimpleConstant(
      LIT::LITStructAttr::get({{str("x"), number(1)}}, p)));
  EXPECT_FALSE(ParameterAttr::isSimpleConstant(
      LIT::LITStructAttr::get({{str("x"), extract(symbolic(p), "y")}}, p)));
  EXPECT_FALSE(ParameterAttr::isSimpleConstant(extract(symbolic(p), "y")));
}

TEST_F(LITStructValuesTest, ExtractionOrder) {
  LIT::StructType p = structType("P");
  TypedAttr s = symbolic(p);
  TypedAttr t = Q::BROX::ParamDeclRefAttr::get(str("T"), p);
  auto less = [](TypedAttr lhs, TypedAttr rhs) {
    return ParameterAttr::compare(lhs, rhs);
  };
  EXPECT_TRUE(less(extract(t, "a"), extract(s, "ab")));
  EXPECT_TRUE(less(extract(s, "ab"), extract(t, "b")));
  EXPECT_FALSE(less(extract(t, "b"), extract(s, "a")));
  EXPECT_NE(less(extract(s, "a"), extract(t, "a")),
            less(extract(t, "a"), extract(s, "a")));
  EXPECT_EQ(less(extract(s, "a"), extract(t, "a")), less(s, t));
}

} // namespace
