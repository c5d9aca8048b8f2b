//===- BROXSIMDValueTextTest.cpp - The value text hooks of SIMD types -----===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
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

// Drives the value hooks of SIMD types in both directions. read() wraps text in a `#dvtest.v<...>`
// attribute so that the type's parseValue runs on a real AsmParser, and print() sends a value
// through printValue into a string.
class SIMDValueTextTest : public Q::Testing::DialectTestFixture {
protected:
  SIMDValueTextTest() : b(&context) {
    context.getOrLoadDialect<ValueTestDialect>();
  }

  // The cast needs `text` to parse as a SIMD type; a null or other type asserts here instead of
  // failing an expectation.
  SIMDType type(StringRef text) {
    return cast<SIMDType>(mlir::parseType(text, &context));
  }

  /// What the type's hook made of `text` (which ends in ">").
  struct Reading {
    // False means the hook took the text on and then failed, which differs from none.
    std::optional<bool> outcome; // none: no value here
    TypedAttr value;
    std::string error;
    // Set only when the hook declined and the generic attribute parser then read the value up to
    // the closing ">".
    bool restParsed = false;
  };
  Reading read(SIMDType simdType, StringRef text) {
    Reading reading;
    // Captures this call's locals by reference, so each read() installs its own closure before
    // parsing.
    ValueTestDialect::hook = [&](StringRef, AsmParser &parser) {
      OptionalParseResult result = cast<ParameterTypeInterface>(Type(simdType))
                                       .parseValue(parser, reading.value);
      if (!result.has_value()) {
        // The shared syntax goes on from where the hook left.
        Attribute rest;
        reading.restParsed = succeeded(parser.parseAttribute(rest)) && rest &&
                             succeeded(parser.parseGreater());
        return reading.restParsed;
      }
      // Recorded before the closing ">" is parsed, so trailing text can fail the attribute without
      // changing the outcome.
      reading.outcome = succeeded(*result);
      return succeeded(*result) && succeeded(parser.parseGreater());
    };
    // Keeps the first diagnostic only, and returning success marks each one as handled so it goes
    // no further.
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &d) {
      if (reading.error.empty())
        reading.error = d.str();
      return success();
    });
    (void)parseAttribute(("#dvtest.v<" + text + ">").str(), &context);
    return reading;
  }

  // Gives none when the type's hook declines to print the value.
  std::optional<std::string> print(SIMDType simdType, TypedAttr value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    Q::StreamAsmPrinter printer(os);
    if (failed(cast<ParameterTypeInterface>(Type(simdType))
                   .printValue(printer, value)))
      return std::nullopt;
    return text;
  }

  OpBuilder b;
};

// Equal lanes print as one scalar, so `<7, 7, 7, 7>` comes back as `7`, while `<1, 2>` stays a
// list. The index and address rows sit at the limits -2^63 and 2^64-1.
TEST_F(SIMDValueTextTest, ConstantsRoundTripThroughTheHooks) {
  struct Case {
    const char *type;
    const char *text;
    const char *printed;
  } cases[] = {
      {"!brox.simd<4, si32>", "7", "7"},
      {"!brox.simd<4, si32>", "<7, 7, 7, 7>", "7"},
      {"!brox.simd<2, si32>", "<1, 2>", "<1, 2>"},
      {"!brox.simd<0, si32>", "<>", "<>"},
      {"!brox.simd<2, bool>", "<true, false>", "<true, false>"},
      {"!brox.simd<1, f32>", "\"1.5\"", "\"1.5\""},
      {"!brox.simd<2, index>", "<-9223372036854775808, 1>",
       "<-9223372036854775808, 1>"},
      {"!brox.simd<1, address>", "18446744073709551615",
       "18446744073709551615"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SIMDType simdType = type(c.type);
    Reading reading = read(simdType, c.text);
    ASSERT_EQ(reading.outcome, std::optional<bool>(true)) << reading.error;
    auto constant = dyn_cast<SIMDAttr>(reading.value);
    ASSERT_TRUE(constant);
    EXPECT_EQ(constant.getType(), simdType);
    std::optional<std::string> printed = print(simdType, constant);
    ASSERT_TRUE(printed);
    EXPECT_EQ(*printed, c.printed);
    // The printed text reads back as the same object.
    Reading again = read(simdType, *printed);
    // Attributes are uniqued in the context, so this equality means the very same object.
    EXPECT_EQ(again.value, reading.value);
  }
}

TEST_F(SIMDValueTextTest, UnresolvedAndUnparsableTypes) {
  // The lane count is the parameter `N`, not a number. The hook therefore declines a bare `7`
  // without a diagnostic, but reports an error once it meets a list.
  SIMDType unresolved = type("!brox.simd<#brox.param.decl.ref<\"N\"> : "
                             "index, si32>");
  // A bare scalar is left to the shared syntax.
  Reading bare = read(unresolved, "7");
  EXPECT_FALSE(bare.outcome.has_value());
  EXPECT_TRUE(bare.restParsed);
  EXPECT_EQ(bare.error, "");

  Reading list = read(unresolved, "<7>");
  EXPECT_EQ(list.outcome, std::optional<bool>(false));
  EXPECT_EQ(list.error, "SIMD constant requires a concrete type");

  // With a known lane count, an unsupported element type is an error even for a bare scalar, not a
  // decline.
  Reading complex = read(type("!brox.simd<2, complex<f32>>"), "7");
  EXPECT_EQ(complex.outcome, std::optional<bool>(false));
  EXPECT_EQ(complex.error,
            "only integer, float, bool, and index dtype constants can be "
            "parsed");

  // 300 is beyond the signed 8-bit maximum of 127.
  Reading wide = read(type("!brox.simd<1, si8>"), "300");
  EXPECT_EQ(wide.outcome, std::optional<bool>(false));
  EXPECT_EQ(wide.error, "integer value doesn't fit into 8 bits: 300");

  // Values that are not constants print through the shared syntax.
  EXPECT_FALSE(print(type("!brox.simd<4, si32>"), b.getIndexAttr(1)));
}

} // namespace
