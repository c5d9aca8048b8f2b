//===- BROXTypeValueTextTest.cpp - Value text of the types of types ------===//
//
// Values of `!brox.type` and `!brox.non_struct_type` are written by the
// types' own hooks: a type value as its type, or `[T, R]` when its
// representation differs. The shared value syntax goes through the hooks.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/Q/IR/StreamAsmPrinter.h"
#include "TestUtils/DialectTestFixture.h"
#include "ValueTestDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <optional>
#include <string>

using namespace mlir;
using namespace Q::BROX;
using Q::Testing::ValueTestDialect;

MLIR_DEFINE_EXPLICIT_TYPE_ID(Q::Testing::ValueTestDialect)

namespace {

class TypeValueTextTest : public Q::Testing::DialectTestFixture {
protected:
  TypeValueTextTest() : b(&context) {
    context.getOrLoadDialect<ValueTestDialect>();
  }
  ~TypeValueTextTest() override { ValueTestDialect::hook = nullptr; }

  /// What reading `text` (followed by ">") gave.
  struct Reading {
    std::optional<bool> outcome; // none: the text is no value of the hook's
    TypedAttr value;
    std::string error;
  };
  /// Reads through the type's hook, or through the shared value syntax when
  /// `shared` is set.
  Reading read(Type type, StringRef text, bool shared = false) {
    Reading reading;
    ValueTestDialect::hook = [&](StringRef, AsmParser &parser) {
      if (shared) {
        reading.outcome =
            succeeded(parseParamValue(parser, reading.value, type));
      } else {
        OptionalParseResult result =
            cast<ParameterTypeInterface>(type).parseValue(parser,
                                                          reading.value);
        if (!result.has_value())
          return false;
        reading.outcome = succeeded(*result);
      }
      return *reading.outcome && succeeded(parser.parseGreater());
    };
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &d) {
      if (reading.error.empty())
        reading.error = d.str();
      return success();
    });
    (void)parseAttribute(("#dvtest.v<" + text + ">").str(), &context);
    return reading;
  }

  /// The hook's text of `value`, none when the hook declines it.
  std::optional<std::string> print(Type type, TypedAttr value,
                                   bool shared = false) {
    std::string text;
    llvm::raw_string_ostream os(text);
    Q::StreamAsmPrinter printer(os);
    if (shared)
      printParamValue(printer, value);
    else if (failed(
                 cast<ParameterTypeInterface>(type).printValue(printer, value)))
      return std::nullopt;
    return text;
  }

  TypedAttr typeValue(Type t, Type r, Type meta) {
    return TypeParamAttr::get(t, r, meta);
  }

  Builder b;
};

TEST_F(TypeValueTextTest, TypeValuesRoundTripAsTheirTypeOrBracketed) {
  Type i8 = b.getIntegerType(8), i32 = b.getIntegerType(32);
  Type simd = mlir::parseType("!brox.simd<4, f32>", &context);
  ASSERT_TRUE(simd);
  struct Case {
    Type typeValue, representation;
    const char *text;
  } cases[] = {
      {i32, i32, "i32"},
      {i8, i32, "[i8, i32]"},
      {simd, simd, nullptr},
      {simd, i32, nullptr},
  };
  for (Type meta :
       {Type(TypeType::get(&context)), Type(NonStructTypeType::get(&context))})
    for (bool shared : {false, true})
      for (const Case &c : cases) {
        TypedAttr value = typeValue(c.typeValue, c.representation, meta);
        ASSERT_TRUE(value);
        std::optional<std::string> text = print(meta, value, shared);
        ASSERT_TRUE(text);
        SCOPED_TRACE(*text);
        if (c.text)
          EXPECT_EQ(*text, c.text);
        // A representation of its own needs the brackets.
        EXPECT_EQ(StringRef(*text).starts_with("["),
                  c.typeValue != c.representation);
        Reading reading = read(meta, *text, shared);
        ASSERT_EQ(reading.outcome, std::optional<bool>(true)) << reading.error;
        EXPECT_EQ(reading.value, value);
        EXPECT_EQ(reading.value.getType(), meta);
        EXPECT_EQ(print(meta, reading.value, shared), text);
      }
}

TEST_F(TypeValueTextTest, OneTypeInBracketsIsItsOwnRepresentation) {
  Type i8 = b.getIntegerType(8);
  for (Type meta : {Type(TypeType::get(&context)),
                    Type(NonStructTypeType::get(&context))}) {
    Reading reading = read(meta, "[i8]");
    ASSERT_EQ(reading.outcome, std::optional<bool>(true)) << reading.error;
    EXPECT_EQ(reading.value, typeValue(i8, i8, meta));
    EXPECT_EQ(print(meta, reading.value), "i8");
  }
}

TEST_F(TypeValueTextTest, ReadersReportTheirErrors) {
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"[]", "expected a type"},
      {"[i8, ]", "expected a type"},
      {"[i8, i32 i64]", "expected ']'"},
      {"[i8 i32]", "expected ']'"},
  };
  for (Type meta :
       {Type(TypeType::get(&context)), Type(NonStructTypeType::get(&context))})
    for (const Case &c : cases) {
      SCOPED_TRACE(c.text);
      Reading reading = read(meta, c.text);
      EXPECT_EQ(reading.outcome, std::optional<bool>(false));
      EXPECT_EQ(reading.error, c.error);
    }
}

TEST_F(TypeValueTextTest, OtherValuesAreLeftToTheSharedSyntax) {
  Type meta = TypeType::get(&context);
  // Text that starts no type is no value of the hook: nothing is reported.
  Reading reading = read(meta, "?");
  EXPECT_FALSE(reading.outcome.has_value());
  EXPECT_EQ(reading.error, "");
  // A value that is no type value is declined by the printer, and the
  // shared syntax writes it so that it reads back.
  TypedAttr reference = ParamDeclRefAttr::get(b.getStringAttr("T"), meta);
  EXPECT_EQ(print(meta, reference), std::nullopt);
  std::optional<std::string> text = print(meta, reference, true);
  ASSERT_TRUE(text);
  Reading shared = read(meta, *text, true);
  ASSERT_EQ(shared.outcome, std::optional<bool>(true)) << shared.error;
  EXPECT_EQ(shared.value, reference);
}

} // namespace
