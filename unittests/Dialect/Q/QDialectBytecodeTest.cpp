//===- QDialectBytecodeTest.cpp -------------------------------------------===//
//
// The dialect's entries are checked byte by byte through a small writer and
// reader of MLIR's primitive encodings, and whole files through MLIR's own
// bytecode writer and reader.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Q/IR/QDialectBytecode.h"

#include "Dialect/Q/IR/QAttrs.h"
#include "Dialect/Q/IR/QDialect.h"
#include "Dialect/Q/IR/QTypes.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Bytecode/Encoding.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/MemoryBufferRef.h"
#include "llvm/Support/raw_ostream.h"

#include "TestUtils/BytecodeFileParts.h"
#include "TestUtils/DialectBytecodeSweeps.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;

namespace {

using namespace Q::Testing;

/// Targets hold strings, signed numbers and a presence flag; arrays hold
/// blobs.
class EntryWriter : public TableBytecodeWriter {
public:
  EntryWriter()
      : TableBytecodeWriter({.signedVarInts = true,
                             .flagBytes = true,
                             .strings = true,
                             .blobs = true}) {}
};

/// The dialect reads no optional attribute; one read is a failure of the
/// test, not a damaged entry.
class EntryReader : public TableBytecodeReader {
public:
  using TableBytecodeReader::TableBytecodeReader;

  LogicalResult readOptionalAttribute(Attribute &) override {
    ADD_FAILURE() << "the dialect reads no optional attributes";
    return success();
  }
};

std::vector<Attribute> buildEncodable(MLIRContext &ctx);

using QDialectBytecodeTest =
    DialectBytecodeTest<QDialect, EntryWriter, buildEncodable, EntryReader>;

/// The encodable attributes and types of the tests, built in `ctx`. Types
/// are held as type attributes.
std::vector<Attribute> buildEncodable(MLIRContext &ctx) {
  Builder b(&ctx);
  Type i32 = b.getI32Type();
  auto layout =
      Q::DataLayout::parse("e-m:e-p:64:64-i64:64-i128:128-n32:64-S128");
  EXPECT_TRUE(bool(layout));
  auto shared = PrimitiveArrayAttr::get(
      llvm::ArrayRef<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}, i32);
  auto bytes = [](std::initializer_list<uint8_t> list) {
    return llvm::ArrayRef<uint8_t>(list.begin(), list.size());
  };
  return {
      StringArrayAttr::get(&ctx, {}),
      StringArrayAttr::get(&ctx,
                           {b.getStringAttr("a"), StringAttr::get("b\n", i32)}),
      MultiLineStringAttr::get(&ctx,
                               {b.getStringAttr("first"), b.getStringAttr("")}),
      SymbolRefArrayAttr::get(
          &ctx, {SymbolRefAttr::get(&ctx, "outer",
                                    {FlatSymbolRefAttr::get(&ctx, "inner")}),
                 FlatSymbolRefAttr::get(&ctx, "f")}),
      TypeArrayAttr::get(&ctx, {}),
      TypeArrayAttr::get(&ctx, {i32, ArrayType::get(2, b.getF32Type()),
                                AlignedBytesType::get(&ctx, 4, 2)}),
      shared,
      PrimitiveArrayAttr::get(std::vector<uint8_t>(10, 0xAB),
                              b.getType<Float80Type>()),
      PrimitiveArrayAttr::get(llvm::ArrayRef<uint8_t>{}, b.getF32Type()),
      ArrayElementsAttr::get(&ctx, shared, RankedTensorType::get({2}, i32)),
      ArrayElementsAttr::get(&ctx, shared, ArrayType::get(2, i32)),
      ArrayElementsAttr::get(bytes({1, 2, 255}),
                             AlignedBytesType::get(&ctx, 3, 16)),
      AlignedBytesAttr::get(&ctx, bytes({0x00, 0xFF, 0x10}), 65536),
      AlignedBytesAttr::get(&ctx, {}, 1),
      TargetInfoAttr::get(&ctx, llvm::Triple("x86_64-linux-gnu"), "skylake",
                          "musl", "+avx2,-sse4a", *layout, llvm::Reloc::PIC_,
                          512, int64_t(64), "znver4", "sm_90", "lp64"),
      TargetInfoAttr::get(&ctx, llvm::Triple("riscv64-unknown-linux-gnu"), "",
                          "default", "", Q::DataLayout(), llvm::Reloc::Static,
                          0, std::nullopt, "", "", ""),
      TargetInfoAttr::get(&ctx, llvm::Triple("aarch64-unknown-linux-gnu"), "",
                          "", "", Q::DataLayout(), llvm::Reloc::ROPI_RWPI,
                          65536, int64_t(1), "", "", ""),
      TypeAttr::get(ArrayType::get(0, i32)),
      TypeAttr::get(ArrayType::get(3, ArrayType::get(4, b.getIndexType()))),
      TypeAttr::get(AlignedBytesType::get(&ctx, 0, 0)),
      TypeAttr::get(
          AlignedBytesType::get(&ctx, std::numeric_limits<int64_t>::max(),
                                std::numeric_limits<uint64_t>::max())),
  };
}

INSTANTIATE_TYPED_TEST_SUITE_P(QDialect, DialectBytecodeSweeps,
                               QDialectBytecodeTest);

//===----------------------------------------------------------------------===//
// Entries
//===----------------------------------------------------------------------===//

TEST_F(QDialectBytecodeTest, EntriesHaveTheStoredLayout) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  Type i32 = b.getI32Type();
  StringAttr a = b.getStringAttr("a"), c = b.getStringAttr("c");
  auto primitives =
      PrimitiveArrayAttr::get(llvm::ArrayRef<uint8_t>{7, 0, 0, 0}, i32);
  auto layout = Q::DataLayout::parse("e-i64:64");
  ASSERT_TRUE(bool(layout));
  auto target = [&](std::optional<int64_t> indexBitWidth) {
    return TargetInfoAttr::get(&ctx, llvm::Triple("x86_64-linux-gnu"), "arch",
                               "plugin", "+f", *layout, llvm::Reloc::PIC_, 256,
                               indexBitWidth, "tune", "accel", "abi");
  };
  // 256 zigzags to 512, a two-byte varint.
  Bytes targetStart = {0x0D, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x02, 0x08};
  Bytes targetEnd = {0x0D, 0x0F, 0x11};

  expectLayouts({
      {"empty strings", StringArrayAttr::get(&ctx, {}), {0x01, 0x01}},
      {"empty types", TypeArrayAttr::get(&ctx, {}), {0x03, 0x01}},
      {"strings in order",
       StringArrayAttr::get(&ctx, {c, a, c}),
       {0x01, 0x07, 0x01, 0x03, 0x01},
       {c, a}},
      {"types", TypeArrayAttr::get(&ctx, {i32}), {0x03, 0x03, 0x01}, {}, {i32}},
      {"lines", MultiLineStringAttr::get(&ctx, {a}), {0x0B, 0x03, 0x01}, {a}},
      {"symbols",
       SymbolRefArrayAttr::get(&ctx, {FlatSymbolRefAttr::get(&ctx, "f")}),
       {0x0F, 0x03, 0x01},
       {FlatSymbolRefAttr::get(&ctx, "f")}},
      {"primitives", primitives, {0x05, 0x09, 7, 0, 0, 0, 0x01}, {}, {i32}},
      {"dense array refers to its data",
       ArrayElementsAttr::get(&ctx, primitives, ArrayType::get(1, i32)),
       {0x07, 0x01, 0x01},
       {primitives},
       {ArrayType::get(1, i32)}},
      {"aligned bytes",
       AlignedBytesAttr::get(&ctx, llvm::ArrayRef<uint8_t>{0xDE, 0xAD}, 16),
       {0x09, 0x05, 0xDE, 0xAD, 0x21}},
      {"target without index width", target(std::nullopt),
       concat({targetStart, {0x00}, targetEnd})},
      {"target with index width 64", target(64),
       concat({targetStart, {0x01, 0x81}, targetEnd})},
      {"empty array",
       TypeAttr::get(ArrayType::get(0, i32)),
       {0x01, 0x01, 0x01},
       {},
       {i32}},
      {"array",
       TypeAttr::get(ArrayType::get(10, i32)),
       {0x01, 0x29, 0x01},
       {},
       {i32}},
      {"aligned bytes type",
       TypeAttr::get(AlignedBytesType::get(&ctx, 16, 8)),
       {0x03, 0x21, 0x11}},
  });

  // The target's texts, in field order: the triple as written, not
  // normalized, and the model by name.
  EntryWriter writer;
  ASSERT_TRUE(succeeded(getInterface().writeAttribute(target(64), writer)));
  EXPECT_EQ(writer.strings, std::vector<std::string>(
                                {"x86_64-linux-gnu", "arch", "plugin", "+f",
                                 "e-i64:64", "pic", "tune", "accel", "abi"}));
}

TEST_F(QDialectBytecodeTest, OtherAttributesAndTypesAreLeftToTheTextualForm) {
  MLIRContext &ctx = context;
  auto ref = DeviceRefAttr::get(&ctx, "gpu", 1);
  auto target = TargetInfoAttr::get(
      &ctx, llvm::Triple("x86_64-unknown-linux-gnu"), "skylake", "default", "",
      Q::DataLayout(), llvm::Reloc::Static, 0, std::nullopt, "", "", "");
  auto spec = DeviceSpecAttr::get(&ctx, ref, target);
  for (Attribute attribute :
       {Attribute(ref), Attribute(spec),
        Attribute(
            DeviceInfoAttr::get(&ctx, "gpu", "cuda", "sm_90", "h100", false)),
        Attribute(DeviceSpecCollectionAttr::get(&ctx, ref, {spec})),
        Attribute(InOutSignatureAttr::get(&ctx, "io.m")),
        Attribute(TypeAttr::get(IndexType::get(&ctx)))})
    expectNoEntry(attribute);
}

// A name the front end leaves empty would not print back.
TEST_F(QDialectBytecodeTest, EmptySymbolNamesAreRefused) {
  for (StringRef text :
       {"#Q<symbols[@f, @emptied]>", "#Q<symbols[@outer::@emptied]>"})
    expectEmptiedNameRefused(parseAttribute(text, &context));
}

TEST_F(QDialectBytecodeTest, MalformedEntriesAreErrors) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  Type i32 = b.getI32Type();
  Attribute one = b.getI32IntegerAttr(1);
  StringAttr text = b.getStringAttr("a");
  auto primitives = PrimitiveArrayAttr::get(
      llvm::ArrayRef<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}, i32);
  auto badLayout = Q::DataLayout::parse("e-i64:7");
  ASSERT_FALSE(bool(badLayout));
  auto badModel = symbolizeRelocationModel("large");
  ASSERT_FALSE(bool(badModel));
  auto targetStrings = [](StringRef layout, StringRef model) {
    std::vector<std::string> strings(9);
    strings[0] = "x86_64-unknown-linux-gnu";
    strings[4] = layout.str();
    strings[5] = model.str();
    return strings;
  };
  Bytes targetStart = {0x0D, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x01};
  Bytes targetEnd = {0x0D, 0x0F, 0x11};
  auto target = [&](uint8_t flag) {
    return concat({targetStart, {flag}, targetEnd});
  };
  // A target with the SIMD width `simd` and the index width field `index`
  // (the presence flag and what follows it).
  auto targetWidths = [&](int64_t simd, Bytes index) {
    return concat({{0x0D, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B},
                   varInt(zigzag(simd)),
                   index,
                   targetEnd});
  };
  auto badIndex = [](const char *value) {
    return std::string("'index_bit_width' must be between 1 and 64, got ") +
           value;
  };
  auto badSimd = [](const char *value) {
    return std::string(
               "'simd_bit_width' must be 0 or a multiple of 8 up to 65536, "
               "got ") +
           value;
  };
  Bytes hugeVarInt = concat({{0x00}, Bytes(8, 0xFF)});

  expectMalformedEntries(unknownCodes(8, 2));
  expectMalformedEntries({
      {"flag byte 2",
       false,
       target(2),
       "invalid presence flag 2; expected 0 or 1",
       {},
       {},
       targetStrings("", "static")},
      {"flag byte 255",
       false,
       target(255),
       "invalid presence flag 255; expected 0 or 1",
       {},
       {},
       targetStrings("", "static")},
      {"bad data layout",
       false,
       target(0),
       badLayout.getError(),
       {},
       {},
       targetStrings("e-i64:7", "static")},
      {"unknown relocation model",
       false,
       target(0),
       badModel.getError(),
       {},
       {},
       targetStrings("", "large")},
      // Widths no target has are refused by the attribute's check.
      {"index width 0",
       false,
       targetWidths(0, {0x01, 0x01}),
       badIndex("0"),
       {},
       {},
       targetStrings("", "static")},
      {"index width 65",
       false,
       targetWidths(0, concat({{0x01}, varInt(65)})),
       badIndex("65"),
       {},
       {},
       targetStrings("", "static")},
      {"index width 2^64 - 1",
       false,
       targetWidths(0, concat({{0x01}, varInt(~uint64_t(0))})),
       badIndex("-1"),
       {},
       {},
       targetStrings("", "static")},
      {"SIMD width of no whole bytes",
       false,
       targetWidths(12, {0x00}),
       badSimd("12"),
       {},
       {},
       targetStrings("", "static")},
      {"negative SIMD width",
       false,
       targetWidths(-8, {0x00}),
       badSimd("-8"),
       {},
       {},
       targetStrings("", "static")},
      {"SIMD width beyond 65536",
       false,
       targetWidths(65544, {0x01, 0x81}),
       badSimd("65544"),
       {},
       {},
       targetStrings("", "static")},
      // The largest counts, with nothing behind them: they must not be
      // allocated for.
      {"huge string count", false, concat({{0x01}, hugeVarInt}),
       "unexpected end of data"},
      {"huge type count", false, concat({{0x03}, hugeVarInt}),
       "unexpected end of data"},
      {"string list holding an integer",
       false,
       {0x01, 0x03, 0x01},
       "expected mlir::StringAttr, but got: 1 : i32",
       {one}},
      {"lines holding an integer",
       false,
       {0x0B, 0x03, 0x01},
       "expected mlir::StringAttr, but got: 1 : i32",
       {one}},
      {"symbols holding a string",
       false,
       {0x0F, 0x03, 0x01},
       "expected mlir::SymbolRefAttr, but got: \"a\"",
       {text}},
      {"partial element",
       false,
       {0x05, 0x0B, 1, 2, 3, 4, 5, 0x01},
       "provided raw data has 1 extra bytes",
       {},
       {i32}},
      {"element type not arithmetic",
       false,
       {0x05, 0x01, 0x01},
       "expected integer, index, or float element type",
       {},
       {RankedTensorType::get({1}, i32)}},
      // An i1 element's byte is 0 or 1: text never builds 0xC9, which would
      // print as true yet differ from the attribute text builds.
      {"bits above an i1 element's width",
       false,
       {0x05, 0x03, 0xC9, 0x01},
       "element 0 sets bits above the 1-bit width of 'i1'; the bits that pad "
       "an element to whole bytes must be zero",
       {},
       {b.getI1Type()}},
      {"zero-width element",
       false,
       {0x05, 0x01, 0x01},
       "zero-width element type unsupported",
       {},
       {b.getIntegerType(0)}},
      {"dense data not packed",
       false,
       {0x07, 0x01, 0x01},
       "expected Q::PrimitiveArrayAttr, but got: \"a\"",
       {text},
       {ArrayType::get(1, i32)}},
      {"dense type not shaped",
       false,
       {0x07, 0x01, 0x01},
       "expected mlir::ShapedType, but got: 'i32'",
       {primitives},
       {i32}},
      {"dense type not static",
       false,
       {0x07, 0x01, 0x01},
       "shaped type must have static shape",
       {primitives},
       {RankedTensorType::get({ShapedType::kDynamic}, i32)}},
      {"dense count mismatch",
       false,
       {0x07, 0x01, 0x01},
       "attribute type indicates 3 elements, but array has 2",
       {primitives},
       {ArrayType::get(3, i32)}},
      {"alignment 3",
       false,
       {0x09, 0x03, 0xAA, 0x07},
       "alignment must be a power of two."},
      {"alignment 0",
       false,
       {0x09, 0x03, 0xAA, 0x01},
       "alignment must be a power of two."},
      {"alignment beyond the allocator", false,
       concat({{0x09, 0x03, 0xAA}, varInt(uint64_t(1) << 20)}),
       "alignment 1048576 is larger than the supported maximum of 65536"},
      {"alignment 2^63", false,
       concat({{0x09, 0x03, 0xAA}, varInt(uint64_t(1) << 63)}),
       "alignment 9223372036854775808 is larger than the supported maximum of "
       "65536"},
      {"negative array size",
       true,
       {0x01, 0x03, 0x01},
       "invalid array size: -1",
       {},
       {i32}},
      {"aligned bytes size beyond a dimension", true,
       concat({{0x03}, varInt(uint64_t(1) << 63), {0x03}}),
       "aligned bytes size 9223372036854775808 is larger than the largest "
       "dimension 9223372036854775807"},
  });
}

TEST_F(QDialectBytecodeTest, OptionalValuesReadByTheirFlag) {
  MLIRContext &ctx = context;
  struct Case {
    Bytes bytes;
    std::optional<int64_t> expected;
    bool valid;
  };
  std::vector<Case> cases = {
      {{0x00}, std::nullopt, true},
      {{0x01, 0x81}, 64, true},
      // The width is stored as unsigned and read back as the same bits.
      {concat({{0x01, 0x00}, Bytes(8, 0xFF)}), -1, true},
      {{0x02, 0x81}, std::nullopt, false},
      {{0x01}, std::nullopt, false},
      {{}, std::nullopt, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(llvm::toHex(c.bytes));
    EntryReader reader(&ctx, c.bytes);
    std::optional<int64_t> value = 7;
    LogicalResult result = success();
    collectErrors(ctx,
                  [&] { result = readOptional(reader, value, readIntegral); });
    EXPECT_EQ(succeeded(result), c.valid);
    if (c.valid)
      EXPECT_EQ(value, c.expected);
  }
}

//===----------------------------------------------------------------------===//
// Files
//===----------------------------------------------------------------------===//

TEST_F(QDialectBytecodeTest, FilesRoundTripIntoAFreshContext) {
  OwningOpRef<Operation *> holder = makeHolder(context, encodable(context));
  std::string file = writeFile(*holder);

  std::unique_ptr<MLIRContext> fresh = makeContext();
  OwningOpRef<Operation *> read = readFile(*fresh, file);
  ASSERT_TRUE(read);
  std::vector<Attribute> expected = encodable(*fresh);
  ASSERT_EQ(read->getAttrs().size(), expected.size());
  for (auto [index, attribute] : llvm::enumerate(expected))
    EXPECT_EQ(read->getAttr(("a" + Twine(index)).str()), attribute)
        << "a" << index;

  // Uniquing compares triples normalized; the text itself is kept.
  auto target = cast<TargetInfoAttr>(read->getAttr("a14"));
  EXPECT_EQ(target.getTriple().str(), "x86_64-linux-gnu");
  EXPECT_EQ(target.getDataLayout().getLayoutString(),
            "e-m:e-p:64:64-i64:64-i128:128-n32:64-S128");
  EXPECT_EQ(cast<TargetInfoAttr>(read->getAttr("a15")).getIndexBitWidth(),
            std::nullopt);
}

TEST_F(QDialectBytecodeTest, FilesUseTheDialectEncoding) {
  MLIRContext &ctx = context;
  auto bytes = AlignedBytesAttr::get(
      &ctx, llvm::ArrayRef<uint8_t>{0x5A, 0xA5, 0x3C, 0xC3, 0x99}, 64);
  OwningOpRef<Operation *> holder = makeHolder(ctx, encodable(ctx));
  holder->setAttr("bytes", bytes);
  std::string file = writeFile(*holder);

  // MLIR's writer holds the entry exactly as the dialect laid it out.
  EntryWriter writer;
  ASSERT_TRUE(succeeded(getInterface().writeAttribute(bytes, writer)));
  std::string entry(writer.bytes.begin(), writer.bytes.end());
  EXPECT_NE(StringRef(file).find(entry), StringRef::npos);

  // None of the encodable attributes or types is stored as its text.
  for (StringRef text :
       {"strings[", "multiline[", "symbols[", "type.array[", "primitives_array",
        "dense_array", "aligned_bytes", "Q.target", "Q.array", "triple ="})
    EXPECT_EQ(StringRef(file).find(text), StringRef::npos) << text.str();

  // The data two dense arrays share is stored once.
  EXPECT_EQ(StringRef(file).count(StringRef("\x01\0\0\0\x02\0\0\0", 8)), 1u);

  // A device spec is stored as text, its target within it.
  auto spec = DeviceSpecAttr::get(&ctx, DeviceRefAttr::get(&ctx, "gpu", 1),
                                  cast<TargetInfoAttr>(encodable(ctx)[15]));
  OwningOpRef<Operation *> specHolder = makeHolder(ctx, {spec});
  std::string specFile = writeFile(*specHolder);
  EXPECT_NE(StringRef(specFile).find(
                "#Q.device_spec<ref = <\"gpu\", 1>, target = <triple = "
                "\"riscv64-unknown-linux-gnu\""),
            StringRef::npos);
  std::unique_ptr<MLIRContext> fresh = makeContext();
  OwningOpRef<Operation *> read = readFile(*fresh, specFile);
  ASSERT_TRUE(read);
  EXPECT_EQ(printed(read->getAttr("a0")), printed(spec));
}

// Random bytes, with and without the magic number in front.
TEST_F(QDialectBytecodeTest, RandomBytesAreErrors) {
  MLIRContext &ctx = context;
  std::mt19937 random(42);
  for (int i = 0; i < 200; ++i) {
    std::string garbage = i % 2 ? "ML\xEFR" : "";
    garbage.push_back(char(i % 7));
    for (int j = 0; j < 64; ++j)
      garbage.push_back(char(random()));
    OwningOpRef<Operation *> read;
    std::vector<std::string> errors =
        collectErrors(ctx, [&] { read = readFile(ctx, garbage); });
    EXPECT_FALSE(read);
    EXPECT_FALSE(errors.empty());
  }
}

TEST_F(QDialectBytecodeTest, DamagedFieldsInFilesAreErrors) {
  MLIRContext &ctx = context;
  // Distinctive values locate the fields in the written file: the SIMD
  // width just before the flag byte, the bytes just before the alignment.
  int64_t simdBitWidth = 0xFF00;
  auto target =
      TargetInfoAttr::get(&ctx, llvm::Triple("x86_64-unknown-linux-gnu"), "",
                          "", "", Q::DataLayout(), llvm::Reloc::ROPI,
                          simdBitWidth, std::nullopt, "", "", "");
  auto bytes = AlignedBytesAttr::get(
      &ctx, llvm::ArrayRef<uint8_t>{0x5A, 0xA5, 0x3C, 0xC3, 0x99}, 65536);
  OwningOpRef<Operation *> holder = makeHolder(ctx, {target, bytes});
  std::string file = writeFile(*holder);

  Bytes simd = varInt(zigzag(simdBitWidth));
  std::string flagAt = std::string(simd.begin(), simd.end()) + '\0';
  std::string alignAt = "\x5A\xA5\x3C\xC3\x99";
  Bytes align65536 = varInt(65536);
  ASSERT_EQ(StringRef(file).count(flagAt), 1u);
  ASSERT_EQ(StringRef(file).count(alignAt), 1u);
  size_t flag = file.find(flagAt) + simd.size();
  size_t align = file.find(alignAt) + alignAt.size();
  ASSERT_EQ(file.substr(align, align65536.size()),
            std::string(align65536.begin(), align65536.end()));

  struct Case {
    const char *name;
    size_t offset;
    Bytes replacement;
    std::string error;
  };
  std::vector<Case> cases = {
      {"flag byte 2", flag, {0x02}, "invalid presence flag 2; expected 0 or 1"},
      // The same varint length: 65284 is no whole number of bytes.
      {"SIMD width", flag - simd.size(), varInt(zigzag(0xFF04)),
       "'simd_bit_width' must be 0 or a multiple of 8 up to 65536, got "
       "65284"},
      // Same varint length, so the file's other offsets still hold.
      {"alignment not a power of two", align, varInt(65535),
       "alignment must be a power of two."},
      {"alignment beyond the allocator", align, varInt(1 << 20),
       "alignment 1048576 is larger than the supported maximum of 65536"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    expectDamagedFileError(file, c.offset, c.replacement, c.error);
  }

  // A relocation model outside the six.
  std::string damaged = file;
  size_t model = damaged.find(std::string("ropi\0", 5));
  ASSERT_NE(model, std::string::npos);
  damaged.replace(model, 4, "ropa");
  OwningOpRef<Operation *> read;
  std::vector<std::string> errors =
      collectErrors(ctx, [&] { read = readFile(ctx, damaged); });
  EXPECT_FALSE(read);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(), symbolizeRelocationModel("ropa").getError());
}

//===----------------------------------------------------------------------===//
// Reading one operation
//===----------------------------------------------------------------------===//

TEST_F(QDialectBytecodeTest, ReadsExactlyOneOperation) {
  MLIRContext &ctx = context;
  OwningOpRef<Operation *> holder =
      makeHolder(ctx, {StringArrayAttr::get(&ctx, {})});
  std::string file = writeFile(*holder);

  OwningOpRef<Operation *> read = readFile(ctx, file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getBlock(), nullptr);
  EXPECT_EQ(read->getName().getStringRef(), "test.holder");
  EXPECT_EQ(read->getAttr("a0"), StringArrayAttr::get(&ctx, {}));

  // The IR section is a block: a count of operations (flagged for block
  // arguments) and the operations. Other counts make other valid files.
  std::optional<BytecodeFileParts> parts = BytecodeFileParts::split(file);
  ASSERT_TRUE(parts);
  std::string *irSection = parts->find(bytecode::Section::kIR);
  ASSERT_TRUE(irSection);
  std::string &ir = *irSection;
  ASSERT_EQ(uint8_t(ir.front()), varInt(1 << 1).front());
  std::string op = ir.substr(1);
  for (unsigned count : {0u, 2u, 3u}) {
    SCOPED_TRACE(count);
    Bytes header = varInt(count << 1);
    ir = std::string(header.begin(), header.end());
    for (unsigned i = 0; i < count; ++i)
      ir += op;
    std::string crafted = parts->join();

    Block block;
    ASSERT_TRUE(
        succeeded(readBytecodeFile(llvm::MemoryBufferRef(crafted, "crafted"),
                                   &block, ParserConfig(&ctx))));
    EXPECT_EQ(block.getOperations().size(), count);

    // The file reads, so the refusal has to say why.
    std::vector<std::string> errors;
    errors = collectErrors(ctx, [&] { EXPECT_FALSE(readFile(ctx, crafted)); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("bytecode file holds " +
                                  std::to_string(count) +
                                  " top-level operations instead of one"),
              std::string::npos)
        << errors.front();
  }

  std::vector<std::string> errors =
      collectErrors(ctx, [&] { EXPECT_FALSE(readFile(ctx, "not bytecode")); });
  EXPECT_FALSE(errors.empty());
}

TEST_F(QDialectBytecodeTest, TableCountsBeyondTheirSectionsAreErrors) {
  MLIRContext &ctx = context;
  // A named module has properties; the holder adds attributes and types.
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&ctx), "m");
  module->getBody()->push_back(makeHolder(ctx, encodable(ctx)).release());
  std::string file = writeFile(*module);
  std::optional<BytecodeFileParts> original = BytecodeFileParts::split(file);
  ASSERT_TRUE(original);

  auto withLeadingCount = [](const std::string &section, uint64_t count) {
    BytecodeCursor cursor(llvm::ArrayRef<uint8_t>(
        reinterpret_cast<const uint8_t *>(section.data()), section.size()));
    uint64_t old;
    EXPECT_TRUE(cursor.readVarInt(old));
    Bytes head = varInt(count);
    return std::string(head.begin(), head.end()) +
           section.substr(section.size() - cursor.size());
  };
  // Gives the first attribute group more entries than the two tables hold,
  // with an offset for each, so that only the group's count is wrong.
  auto withOverrunningGroup = [](const std::string &section) {
    llvm::ArrayRef<uint8_t> bytes(
        reinterpret_cast<const uint8_t *>(section.data()), section.size());
    BytecodeCursor cursor(bytes);
    uint64_t numAttributes = 0, numTypes = 0, dialect = 0, numEntries = 0;
    EXPECT_TRUE(cursor.readVarInt(numAttributes) &&
                cursor.readVarInt(numTypes) && cursor.readVarInt(dialect) &&
                cursor.readVarInt(numEntries));
    uint64_t overrun = numAttributes + numTypes + 1;
    Bytes rewritten = concat({varInt(numAttributes), varInt(numTypes),
                              varInt(dialect), varInt(overrun)});
    rewritten.insert(rewritten.end(), bytes.end() - cursor.size(), bytes.end());
    rewritten.insert(rewritten.end(), overrun - numEntries, 0x01);
    return std::string(rewritten.begin(), rewritten.end());
  };

  struct Case {
    const char *table;
    uint8_t section;
    std::function<std::string(const std::string &)> damage;
  };
  const uint64_t huge = uint64_t(1) << 60;
  std::vector<Case> cases = {
      {"string", bytecode::Section::kString,
       [&](const std::string &s) { return withLeadingCount(s, huge); }},
      {"dialect", bytecode::Section::kDialect,
       [&](const std::string &s) { return withLeadingCount(s, huge); }},
      {"properties", bytecode::Section::kProperties,
       [&](const std::string &s) { return withLeadingCount(s, huge); }},
      {"attribute and type offset", bytecode::Section::kAttrTypeOffset,
       [&](const std::string &s) { return withLeadingCount(s, huge); }},
      {"attribute and type offset", bytecode::Section::kAttrTypeOffset,
       withOverrunningGroup},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.table);
    BytecodeFileParts parts = *original;
    std::string *section = parts.find(c.section);
    ASSERT_TRUE(section);
    *section = c.damage(*section);
    std::string damaged = parts.join();
    OwningOpRef<Operation *> read;
    std::vector<std::string> errors =
        collectErrors(ctx, [&] { read = readFile(ctx, damaged); });
    EXPECT_FALSE(read);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), "malformed bytecode: the " +
                                  std::string(c.table) +
                                  " section counts more entries than it holds");
  }
}

} // namespace
