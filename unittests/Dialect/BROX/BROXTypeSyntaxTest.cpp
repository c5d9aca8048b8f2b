//===- BROXTypeSyntaxTest.cpp ---------------------------------------------===//

#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"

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
       "!brox.param<T>"},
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

// A symbol reference reads as a type only through the installed hook.
TEST_F(TypeSyntaxTest, SymbolReferences) {
  auto *dialect = context.getLoadedDialect<BROXDialect>();
  // The lit dialect, loaded with the others, installs a hook of its own.
  dialect->symbolRefTypeParser = nullptr;
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  std::vector<std::string> unhooked = Q::Testing::collectErrors(context, [&] {
    EXPECT_FALSE(mlir::parseType("!brox.pointer<@S>", &context));
  });
  ASSERT_FALSE(unhooked.empty());
  EXPECT_EQ(unhooked.front(), "expected a BROX type");
  dialect->symbolRefTypeParser =
      [&](mlir::AsmParser &parser,
          mlir::SymbolRefAttr symbol) -> llvm::FailureOr<mlir::Type> {
    if (symbol.getRootReference() == "S")
      return i32;
    return parser.emitError(parser.getCurrentLocation(), "unknown struct");
  };
  mlir::Type pointer = parseType("!brox.pointer<@S, 3>");
  ASSERT_TRUE(pointer);
  EXPECT_EQ(llvm::cast<PointerType>(pointer).getElementType(), i32);
  std::vector<std::string> errors = Q::Testing::collectErrors(
      context, [&] { mlir::parseType("!brox.pointer<@T>", &context); });
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "unknown struct");
  dialect->symbolRefTypeParser = nullptr;
}

// Signatures read through a keyword registered for the test: the effects
// read last are kept beside the function type.
FnEffects lastEffects = FnEffects::none;

template <bool OptionalResults>
mlir::Type parseTestSignature(mlir::AsmParser &parser) {
  mlir::FunctionType function;
  FnEffects effects = FnEffects::none;
  mlir::OptionalParseResult result = parseOptionalSignatureValues(
      parser,
      [&](llvm::SmallVectorImpl<mlir::Type> &types) {
        return parser.parseType(types.emplace_back());
      },
      function, effects, OptionalResults);
  if (!result.has_value()) {
    parser.emitError(parser.getCurrentLocation(), "no signature");
    return {};
  }
  if (failed(*result))
    return {};
  lastEffects = effects;
  return function;
}

TEST_F(TypeSyntaxTest, SignatureValues) {
  auto *dialect = context.getLoadedDialect<BROXDialect>();
  dialect->registerKeywordParser("test_signature", parseTestSignature<false>);
  dialect->registerKeywordParser("test_signature_opt",
                                 parseTestSignature<true>);
  mlir::Builder b(&context);
  mlir::Type i32 = b.getI32Type(), i64 = b.getI64Type();
  using impl::FnEffects;
  struct Case {
    const char *text;
    mlir::Type type;
    FnEffects effects;
  } cases[] = {
      {"test_signature(i32) throws | async -> i64",
       b.getFunctionType({i32}, {i64}), FnEffects::throws | FnEffects::async},
      {"test_signature() -> ()", b.getFunctionType({}, {}), FnEffects::none},
      // A trailing bar is consumed and ends the effects; a repeated effect
      // is the same set.
      {"test_signature(i32, i64) cabi | cabi | -> (i32, i64)",
       b.getFunctionType({i32, i64}, {i32, i64}), FnEffects::cabi},
      {"test_signature() capturing refresult -> i32", mlir::Type(),
       FnEffects::none},
      {"test_signature_opt(i32) capturing | refresult",
       b.getFunctionType({i32}, {}),
       FnEffects::capturing | FnEffects::refresult},
      {"test_signature(i32)", mlir::Type(), FnEffects::none},
      {"test_signature(i32) register_passable -> i32", mlir::Type(),
       FnEffects::none},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    lastEffects = FnEffects::none;
    std::vector<std::string> errors;
    mlir::Type type;
    errors = Q::Testing::collectErrors(context, [&] {
      type = mlir::parseType((llvm::Twine("!brox<") + c.text + ">").str(),
                             &context);
    });
    EXPECT_EQ(type, c.type);
    if (c.type)
      EXPECT_EQ(lastEffects, c.effects);
    else
      EXPECT_FALSE(errors.empty());
  }
  std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
    mlir::parseType("!brox<test_signature(i32) register_passable -> i32>",
                    &context);
  });
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(),
            "'register_passable' is not an effect of a signature; remove it");
}

} // namespace
