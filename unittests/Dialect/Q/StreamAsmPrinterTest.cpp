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
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <string>

#ifndef __has_feature
// A compiler without this builtin could not evaluate the condition below, where a call-like term
// after an unknown name is a syntax error. Defined as 0, the term is just false.
#define __has_feature(x) 0
#endif

// Counts this thread's allocations, so that a test can compare how much
// state two ways of printing build. A sanitizer's runtime defines the
// allocation functions itself, and a second definition would not link.
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer) ||       \
    defined(__SANITIZE_THREAD__) || __has_feature(thread_sanitizer)
#define KELVO_TEST_COUNTS_ALLOCATIONS 0
#else
// At 1 the replaced operator new and countAllocations are compiled; at 0 the test that needs them
// skips itself.
#define KELVO_TEST_COUNTS_ALLOCATIONS 1
// Thread-local, so allocations made by other threads cannot disturb a comparison and the increment
// needs no lock.
static thread_local uint64_t allocationsInThread = 0;

// Replaces the global operator new for the whole test program, not just for this test. The
// library's default array form calls this one, so array allocations are counted as well.
void *operator new(std::size_t size) {
  ++allocationsInThread;
  // malloc(0) may return null, which would look like exhausted memory here. Asking for one byte
  // keeps a zero-sized request valid.
  if (void *memory = std::malloc(size ? size : 1))
    return memory;
  // Does not return: this form of operator new must never hand back null.
  llvm::report_bad_alloc_error("out of memory in a test");
}
#endif

using namespace mlir;
using namespace Q;

namespace {

class StreamAsmPrinterTest : public Q::Testing::DialectTestFixture {
protected:
  /// What `print` writes through a stream printer.
  static std::string print(const std::function<void(AsmPrinter &)> &print) {
    std::string text;
    llvm::raw_string_ostream os(text);
    // The string stream writes straight into text without a buffer, so the string is complete at
    // the return without a flush.
    StreamAsmPrinter printer(os);
    print(printer);
    return text;
  }
};

// A bare word starts with a letter or an underscore and goes on with letters, digits, '_', '$' or
// '.'. So "_x$y" stays bare, while "$x" and "1abc" are quoted for their first character. The empty
// text is quoted too, as it would otherwise vanish from the output.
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
    // The lambda may capture c by reference because print calls it before returning.
    EXPECT_EQ(print([&](AsmPrinter &p) { p.printKeywordOrString(c.text); }),
              c.expected);
  }
}

// Unprintable bytes and the quote become a backslash and two uppercase hex digits: tab is \09, the
// quote \22, newline \0A. A backslash is doubled instead. A symbol name follows the same quoting
// after its '@'.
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

// The base printer writes @main for this name. Getting quotes here shows that printSymbolName goes
// through the virtual printKeywordOrString, so a subclass changes both by overriding one method.
TEST_F(StreamAsmPrinterTest, SymbolNamesFollowTheKeywordRule) {
  std::string text;
  llvm::raw_string_ostream os(text);
  QuotingPrinter printer(os);
  printer.printSymbolName("main");
  EXPECT_EQ(text, "@\"main\"");
}

// Three forms are tried by these values: six digits if they read back exactly, then the longer
// default form if it has a point, then the raw bits in hex. For 123456789.0 six digits would give
// 1.234568e+08, which is another number, and the default form has no point, so the bits are
// written.
TEST_F(StreamAsmPrinterTest, FloatsReadBackToTheSameBits) {
  auto printFloat = [](const llvm::APFloat &value) {
    return print([&](AsmPrinter &p) { p.printFloat(value); });
  };
  EXPECT_EQ(printFloat(llvm::APFloat(1.0)), "1.000000e+00");
  EXPECT_EQ(printFloat(llvm::APFloat(-0.0)), "-0.000000e+00");
  EXPECT_EQ(printFloat(llvm::APFloat(1.5f)), "1.500000e+00");

  // Six digits lose a third; the default form keeps it and has a point.
  llvm::APFloat third(1.0 / 3.0);
  // Read back, 3.333333e-01 would be a different double, so the printer has to move on to the
  // longer form.
  std::string text = printFloat(third);
  EXPECT_NE(text, "3.333333e-01");
  EXPECT_NE(text.find('.'), std::string::npos) << text;
  llvm::APFloat parsed(llvm::APFloat::IEEEdouble());
  // The conversion returns an Expected, and testing it as bool also marks it as checked, which
  // LLVM requires before it is destroyed.
  ASSERT_TRUE(
      bool(parsed.convertFromString(text, llvm::APFloat::rmNearestTiesToEven)));
  // Compares bits, as numeric equality would also accept a zero of the other sign.
  EXPECT_TRUE(parsed.bitwiseIsEqual(third)) << text;

  // A whole number whose default form has no point would read back as an
  // integer: it is written as its bits.
  EXPECT_EQ(printFloat(llvm::APFloat(123456789.0)), "0x419D6F3454000000");

  // Infinities and NaNs are written as their bits, with as many hex digits as the format is wide:
  // 4 for half, 8 for single, 16 for double. The sign is the top bit, turning 0x7F800000 into
  // 0xFF800000, and a NaN's payload stays in the low bits, so 5 ends the double's text.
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
  // A unit attribute carries no value beyond its presence, so only its name is written. The name
  // with a space is quoted, as the keyword rule asks.
  EXPECT_EQ(print([&](AsmPrinter &p) {
              p.printNamedAttribute(b.getNamedAttr("n", typed));
              p.printNewline();
              p.printNamedAttribute(
                  b.getNamedAttr("odd name", b.getUnitAttr()));
            }),
            "n = 7 : i32\n\"odd name\"");

  // Nothing has an alias.
  EXPECT_EQ(print([&](AsmPrinter &p) {
              // Failure tells the caller to print the value in full. Nothing may be written before
              // failing, which the empty expected text checks.
              EXPECT_TRUE(failed(p.printAlias(typed)));
              EXPECT_TRUE(failed(p.printAlias(b.getI32Type())));
            }),
            "");
}

TEST_F(StreamAsmPrinterTest, CustomPrintersWriteTheirBodies) {
  Builder b(&context);
  // The signed flag makes -2 a valid 32-bit value; read as unsigned, it would be far too large for
  // the width. It prints as -2, not as 4294967294.
  auto array = IntArrayElementsAttr::get(
      RankedTensorType::get({2}, b.getI32Type()),
      llvm::ArrayRef<llvm::APInt>{llvm::APInt(32, 1),
                                  llvm::APInt(32, -2, true)});
  EXPECT_EQ(print([&](AsmPrinter &p) { array.print(p); }), "<1, -2>");

  auto floats = FloatArrayElementsAttr::get(
      RankedTensorType::get({2}, b.getF32Type()),
      {llvm::APFloat(0.5f),
       llvm::APFloat::getInf(llvm::APFloat::IEEEsingle())});
  // List elements follow printFloat's rule, so one list can mix decimal text and raw bits.
  EXPECT_EQ(print([&](AsmPrinter &p) { floats.print(p); }),
            "<5.000000e-01, 0x7F800000>");

  // Nested attributes print in full, never as aliases.
  auto spec = DeviceSpecAttr::get(
      &context, DeviceRefAttr::get(&context, "gpu", 1),
      TargetInfoAttr::get(&context, llvm::Triple("x86_64-unknown-linux-gnu"),
                          "skylake", "default", "", Q::DataLayout(),
                          llvm::Reloc::Static, 0, std::nullopt, "", "", ""));
  // Only the triple and the arch of the target show up: the "default" plugin, the empty texts, the
  // static relocation model, the width 0 and the absent index width are left out. The nested
  // attributes print as bodies, without their own mnemonics.
  EXPECT_EQ(print([&](AsmPrinter &p) { spec.print(p); }),
            "<ref = <\"gpu\", 1>, target = <triple = "
            "\"x86_64-unknown-linux-gnu\", arch = \"skylake\">>");
}

TEST_F(StreamAsmPrinterTest, ResourceHandlesPrintTheirKey) {
  // The bytes are copied into the blob, which is then moved into the context's resource storage,
  // so the temporary array need not outlive this statement.
  auto blob = HeapAsmResourceBlob::allocateAndCopyInferAlign<uint8_t>(
      llvm::ArrayRef<uint8_t>{1, 2, 3, 4});
  auto attr = DenseResourceElementsAttr::get(
      RankedTensorType::get({4}, IntegerType::get(&context, 8)), "weights",
      std::move(blob));
  std::string key =
      print([&](AsmPrinter &p) { p.printResourceHandle(attr.getRawHandle()); });
  EXPECT_EQ(key, attr.getRawHandle().getKey());
  // Only the prefix is fixed: MLIR appends a suffix to a key that is already taken in the context.
  EXPECT_EQ(StringRef(key).take_front(7), "weights");
}

/// Types and attributes nested a few levels deep, among them distinct
/// attributes (numbered by the state that prints them) and a resource.
std::vector<std::function<void(AsmPrinter &)>>
nestedValues(MLIRContext &context, std::vector<std::string> &alone) {
  // Texts are appended to `alone` and never cleared, and printers are returned in the same order.
  // Callers that use several calls must join the printers in the order of the calls, or texts and
  // printers no longer line up.
  Builder b(&context);
  Type array = ArrayType::get(2, b.getF32Type());
  Type nested = TupleType::get(
      &context, {TupleType::get(&context, {b.getI32Type(), array}),
                 VectorType::get({4}, b.getF16Type()),
                 FunctionType::get(&context, {array, b.getIndexType()},
                                   {MemRefType::get({2, 3}, b.getI8Type())})});
  // Distinct attributes are not uniqued: another create call gives another identity even for the
  // same referenced value.
  Attribute distinctA = DistinctAttr::create(b.getI64IntegerAttr(1));
  Attribute distinctB = DistinctAttr::create(b.getStringAttr("b"));
  Attribute inArray = b.getArrayAttr({distinctB, TypeAttr::get(nested)});
  Attribute dictionary =
      b.getDictionaryAttr({b.getNamedAttr("t", TypeAttr::get(array)),
                           b.getNamedAttr("v", b.getF64FloatAttr(0.25))});
  Attribute dense =
      DenseElementsAttr::get(RankedTensorType::get({2}, b.getI32Type()),
                             llvm::ArrayRef<int32_t>{3, 4});
  Attribute resource = DenseResourceElementsAttr::get(
      RankedTensorType::get({2}, IntegerType::get(&context, 8)), "bytes",
      HeapAsmResourceBlob::allocateAndCopyInferAlign<uint8_t>(
          llvm::ArrayRef<uint8_t>{5, 6}));

  std::vector<std::function<void(AsmPrinter &)>> printers;
  // Records the text first, through a print call with a state of its own, and then the printer
  // that must reproduce it.
  auto addType = [&](Type type) {
    std::string text;
    llvm::raw_string_ostream os(text);
    type.print(os);
    alone.push_back(text);
    printers.push_back([type](AsmPrinter &p) { p.printType(type); });
  };
  auto addAttribute = [&](Attribute attribute, bool elideType) {
    std::string text;
    llvm::raw_string_ostream os(text);
    attribute.print(os, elideType);
    alone.push_back(text);
    // Captures by value, because the printer runs after this function has returned.
    printers.push_back([attribute, elideType](AsmPrinter &p) {
      if (elideType)
        p.printAttributeWithoutType(attribute);
      else
        p.printAttribute(attribute);
    });
  };
  // The order matters to the test below, which finds distinctA at index 2 and distinctB at index
  // 4. inArray comes before distinctB and already contains it, and nested and distinctA come again
  // at the end, so numbers or names remembered from earlier values would show up in the text.
  addType(nested);
  addType(array);
  addAttribute(distinctA, false);
  addAttribute(inArray, false);
  addAttribute(distinctB, false);
  addAttribute(dictionary, false);
  addAttribute(dense, false);
  addAttribute(dense, true);
  addAttribute(resource, false);
  addType(nested);
  addAttribute(distinctA, false);
  return printers;
}

TEST_F(StreamAsmPrinterTest, EachValuePrintsAsItDoesAlone) {
  // A second context's values may follow the first's through one printer.
  MLIRContext other(Q::Testing::getSystemDialects());
  // The registry only makes dialects available. They must be loaded before nestedValues can create
  // their types and attributes in this context.
  other.loadAllAvailableDialects();
  std::vector<std::string> alone;
  auto printers = nestedValues(context, alone);
  auto others = nestedValues(other, alone);
  // The printers run for the first context, the second, and then the first again, so the shared
  // printer has to switch contexts and come back.
  printers.insert(printers.end(), others.begin(), others.end());
  for (auto &print : nestedValues(context, alone))
    printers.push_back(print);

  std::string expected;
  for (const std::string &text : alone)
    expected += text + "\n";
  // One printer writes the whole sequence, whereas the expected text joins prints that had a state
  // each.
  EXPECT_EQ(print([&](AsmPrinter &p) {
              for (auto &printValue : printers) {
                printValue(p);
                p.printNewline();
              }
            }),
            expected);
  // Distinct attributes print as they do alone, not numbered in turn.
  EXPECT_EQ(alone[2].find("distinct[0]<"), 0u);
  // Index 4 is the second distinct attribute: numbering in turn would have made it distinct[1]. A
  // find result of 0 means the text starts this way.
  EXPECT_EQ(alone[4].find("distinct[0]<"), 0u);
}

#if KELVO_TEST_COUNTS_ALLOCATIONS
// Takes the difference of two readings, so earlier allocations do not matter. Only work done on
// the calling thread is counted.
uint64_t countAllocations(const std::function<void()> &work) {
  uint64_t before = allocationsInThread;
  work();
  return allocationsInThread - before;
}
#endif

TEST_F(StreamAsmPrinterTest, ManyTypesShareOnePrintingState) {
#if !KELVO_TEST_COUNTS_ALLOCATIONS
  GTEST_SKIP() << "a sanitizer's runtime owns the allocation functions";
#else
  Builder b(&context);
  Type type = TupleType::get(
      &context, {ArrayType::get(2, b.getF32Type()), b.getI32Type()});
  constexpr int kTypes = 256;
  std::string shared, separate;
  // Reserved before counting starts, so that growing the output is not mistaken for printing
  // state. The 256 short texts fit well within 65536 bytes.
  shared.reserve(1 << 16);
  separate.reserve(1 << 16);
  uint64_t sharedCount = countAllocations([&] {
    llvm::raw_string_ostream os(shared);
    // Created inside the counted work, so the one shared state is counted whenever it is built.
    StreamAsmPrinter printer(os);
    for (int i = 0; i != kTypes; ++i)
      printer.printType(type);
  });
  uint64_t separateCount = countAllocations([&] {
    llvm::raw_string_ostream os(separate);
    for (int i = 0; i != kTypes; ++i)
      type.print(os);
  });
  // Sharing must not change the text. For the counts, let a state cost S and a print P: sharing
  // costs S + 256P, separate printing 256S + 256P. Twice the first stays below the second as long
  // as 256P < 254S, so the check needs S only slightly above P.
  EXPECT_EQ(shared, separate);
  // Building a state allocates more than printing this type does: one
  // printer printing many types builds one state, where each alone builds
  // its own.
  EXPECT_LT(sharedCount * 2, separateCount);
#endif
}

} // namespace
