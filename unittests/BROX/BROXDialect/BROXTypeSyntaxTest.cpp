//===- BROXTypeSyntaxTest.cpp ---------------------------------------------===//

#include "BROX/BROXDialect/BROXTypeSyntax.h"
#include "BROX/BROXDialect/BROXDialect.h"
#include "BROX/BROXDialect/BROXTypes.h"

#include "mlir/IR/Builders.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

class TypeSyntaxTest : public Q::Testing::DialectTestFixture {};

// The short form writes registered keywords bare, a builtin function type
// under its own keyword, and everything else in MLIR's form; written inside
// a pointer, each reads back to the same type.
TEST_F(TypeSyntaxTest, ShortFormsReadBack) {
  mlir::Builder b(&context);
  mlir::Type i32 = b.getI32Type();
  struct Case {
    mlir::Type type;
    const char *text;
  } cases[] = {
      {i32, "i32"},
      {b.getIndexType(), "index"},
      {SIMDType::get(&context, 4, BROXDType(DType::F32)), "simd<4, f32>"},
      {SIMDType::get(&context, 1, BROXDType(DType::SI32)), "scalar<si32>"},
      {PointerType::get(i32, 3u, true), "pointer<i32, 3, nonnull>"},
      {TypeType::get(&context), "type"},
      {b.getFunctionType({i32}, {b.getI64Type()}),
       "function_type<(i32) -> i64>"},
      {b.getFunctionType({}, {}), "function_type<() -> ()>"},
      {ParamType::get(ParamDeclRefAttr::get(&context, b.getStringAttr("T"),
                                            TypeType::get(&context))),
       "!brox.param<#brox.param.decl.ref<\"T\"> : !brox.type>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(getTypeAsString(c.type).getValue(), c.text);
    // The pointer's pointee position reads the short form.
    mlir::Type pointer =
        parseType((llvm::Twine("!brox.pointer<") + c.text + ">").str());
    ASSERT_TRUE(pointer);
    EXPECT_EQ(llvm::cast<PointerType>(pointer).getElementType(), c.type);
  }
}

} // namespace
