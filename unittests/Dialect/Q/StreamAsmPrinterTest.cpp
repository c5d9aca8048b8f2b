//===- StreamAsmPrinterTest.cpp -------------------------------------------===//

#include "Dialect/Q/IR/StreamAsmPrinter.h"

#include "Dialect/Q/IR/QArrayAttrs.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "Dialect/Q/IR/QDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinDialect.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/Support/raw_ostream.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <functional>
#include <limits>
#include <string>

using namespace mlir;
using namespace Q;

namespace {

class StreamAsmPrinterTest : public Q::Testing::DialectTestFixture {
protected:
  /// What `print` writes through a stream printer.
  static std::string print(const std::function<void(AsmPrinter &)> &print) {
    std::string text;
    llvm::raw_string_ostream os(text);
    StreamAsmPrinter printer(os);
    print(printer);
    return text;
  }
};

TEST_F(StreamAsmPrinterTest, KeywordsAreBareAndOtherTextsQuoted) {
  struct Case {
    const char *text;
    const char *expected;
  };
  const Case cases[] = {
      {"target", "target"},
      {"type.array", "type.array"},
      {"abc_1.x", "abc_1.x"},
      {"_x$y", "_x$y"},
      {"1abc", "\"1abc\""},
      {"$x", "\"$x\""},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a-b", "\"a-b\""},
      // Bytes above 0x7F are no letters, whatever the sign of char.
      {"\xC3\xA9t\xC3\xA9", "\"\\C3\\A9t\\C3\\A9\""},
      {"a\xFF", "\"a\\FF\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(print([&](AsmPrinter &p) { p.printKeywordOrString(c.text); }),
              c.expected);
  }
}

TEST_F(StreamAsmPrinterTest, StringsAndSymbolsAreEscaped) {
  EXPECT_EQ(print([](AsmPrinter &p) { p.printString("a\t\"b\\c\n"); }),
            "\"a\\09\\22b\\\\c\\0A\"");
  EXPECT_EQ(print([](AsmPrinter &p) { p.printString(""); }), "\"\"");
  EXPECT_EQ(print([](AsmPrinter &p) { p.printSymbolName("main"); }), "@main");
  EXPECT_EQ(print([](AsmPrinter &p) { p.printSymbolName("my fn"); }),
            "@\"my fn\"");
}

/// A printer whose keyword rule quotes everything.
class QuotingPrinter : public StreamAsmPrinter {
public:
  using StreamAsmPrinter::StreamAsmPrinter;
  void printKeywordOrString(StringRef keyword) override {
    printString(keyword);
  }
};

TEST_F(StreamAsmPrinterTest, SymbolNamesFollowTheKeywordRule) {
  std::string text;
  llvm::raw_string_ostream os(text);
  QuotingPrinter printer(os);
  printer.printSymbolName("main");
  EXPECT_EQ(text, "@\"main\"");
}

TEST_F(StreamAsmPrinterTest, FloatsReadBackToTheSameBits) {
  auto printFloat = [](const llvm::APFloat &value) {
    return print([&](AsmPrinter &p) { p.printFloat(value); });
  };
  EXPECT_EQ(printFloat(llvm::APFloat(1.0)), "1.000000e+00");
  EXPECT_EQ(printFloat(llvm::APFloat(-0.0)), "-0.000000e+00");
  EXPECT_EQ(printFloat(llvm::APFloat(1.5f)), "1.500000e+00");

  // Six digits lose a third; the default form keeps it and has a point.
  llvm::APFloat third(1.0 / 3.0);
  std::string text = printFloat(third);
  EXPECT_NE(text, "3.333333e-01");
  EXPECT_NE(text.find('.'), std::string::npos) << text;
  llvm::APFloat parsed(llvm::APFloat::IEEEdouble());
  ASSERT_TRUE(
      bool(parsed.convertFromString(text, llvm::APFloat::rmNearestTiesToEven)));
  EXPECT_TRUE(parsed.bitwiseIsEqual(third)) << text;

  // A whole number whose default form has no point would read back as an
  // integer: it is written as its bits.
  EXPECT_EQ(printFloat(llvm::APFloat(123456789.0)), "0x419D6F3454000000");

  EXPECT_EQ(printFloat(llvm::APFloat::getInf(llvm::APFloat::IEEEsingle())),
            "0x7F800000");
  EXPECT_EQ(printFloat(llvm::APFloat::getInf(llvm::APFloat::IEEEsingle(),
                                             /*Negative=*/true)),
            "0xFF800000");
  EXPECT_EQ(printFloat(llvm::APFloat::getNaN(llvm::APFloat::IEEEsingle())),
            "0x7FC00000");
  EXPECT_EQ(printFloat(llvm::APFloat::getNaN(llvm::APFloat::IEEEdouble(),
                                             /*Negative=*/false,
                                             /*payload=*/5)),
            "0x7FF8000000000005");
  EXPECT_EQ(printFloat(llvm::APFloat::getInf(llvm::APFloat::IEEEhalf())),
            "0x7C00");
}

TEST_F(StreamAsmPrinterTest, AttributesAndTypesUseMLIRsPrinter) {
  Builder b(&context);
  Attribute typed = b.getI32IntegerAttr(7);
  EXPECT_EQ(print([&](AsmPrinter &p) { p.printAttribute(typed); }), "7 : i32");
  EXPECT_EQ(print([&](AsmPrinter &p) { p.printAttributeWithoutType(typed); }),
            "7");
  EXPECT_EQ(print([&](AsmPrinter &p) {
              p.printType(ArrayType::get(2, b.getF32Type()));
            }),
            "!Q.array<2xf32>");
  EXPECT_EQ(print([&](AsmPrinter &p) {
              p.printNamedAttribute(b.getNamedAttr("n", typed));
              p.printNewline();
              p.printNamedAttribute(
                  b.getNamedAttr("odd name", b.getUnitAttr()));
            }),
            "n = 7 : i32\n\"odd name\"");

  // Nothing has an alias.
  EXPECT_EQ(print([&](AsmPrinter &p) {
              EXPECT_TRUE(failed(p.printAlias(typed)));
              EXPECT_TRUE(failed(p.printAlias(b.getI32Type())));
            }),
            "");
}

TEST_F(StreamAsmPrinterTest, CustomPrintersWriteTheirBodies) {
  Builder b(&context);
  auto array = IntArrayElementsAttr::get(
      RankedTensorType::get({2}, b.getI32Type()),
      llvm::ArrayRef<llvm::APInt>{llvm::APInt(32, 1),
                                  llvm::APInt(32, -2, true)});
  EXPECT_EQ(print([&](AsmPrinter &p) { array.print(p); }), "<1, -2>");

  auto floats = FloatArrayElementsAttr::get(
      RankedTensorType::get({2}, b.getF32Type()),
      {llvm::APFloat(0.5f),
       llvm::APFloat::getInf(llvm::APFloat::IEEEsingle())});
  EXPECT_EQ(print([&](AsmPrinter &p) { floats.print(p); }),
            "<5.000000e-01, 0x7F800000>");

  // Nested attributes print in full, never as aliases.
  auto spec = DeviceSpecAttr::get(
      &context, DeviceRefAttr::get(&context, "gpu", 1),
      TargetInfoAttr::get(&context, llvm::Triple("x86_64-unknown-linux-gnu"),
                          "skylake", "default", "", Q::DataLayout(),
                          llvm::Reloc::Static, 0, std::nullopt, "", "", ""));
  EXPECT_EQ(print([&](AsmPrinter &p) { spec.print(p); }),
            "<ref = <\"gpu\", 1>, target = <triple = "
            "\"x86_64-unknown-linux-gnu\", arch = \"skylake\">>");
}

TEST_F(StreamAsmPrinterTest, ResourceHandlesPrintTheirKey) {
  auto blob = HeapAsmResourceBlob::allocateAndCopyInferAlign<uint8_t>(
      llvm::ArrayRef<uint8_t>{1, 2, 3, 4});
  auto attr = DenseResourceElementsAttr::get(
      RankedTensorType::get({4}, IntegerType::get(&context, 8)), "weights",
      std::move(blob));
  std::string key =
      print([&](AsmPrinter &p) { p.printResourceHandle(attr.getRawHandle()); });
  EXPECT_EQ(key, attr.getRawHandle().getKey());
  EXPECT_EQ(StringRef(key).take_front(7), "weights");
}

} // namespace
