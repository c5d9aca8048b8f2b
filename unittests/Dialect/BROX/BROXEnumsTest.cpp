//===- BROXEnumsTest.cpp --------------------------------------------------===//

#include "Dialect/BROX/IR/BROXEnums.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <utility>
#include <vector>

using namespace Q::BROX;

namespace {

using KeywordTable = std::vector<std::pair<uint32_t, llvm::StringRef>>;

/// Every listed value has its keyword both ways; every other value up to a
/// few past the last has none.
template <typename EnumT, typename StringifyFn, typename SymbolizeFn>
void checkKeywords(const KeywordTable &table, StringifyFn stringify,
                   SymbolizeFn symbolize) {
  // Tracks the highest listed number, which sets the range of the search for gaps below. The table
  // must have at least one row because its front is read at the end, but the rows may come in any
  // order.
  uint32_t last = 0;
  for (auto [value, keyword] : table) {
    SCOPED_TRACE(keyword.str());
    EXPECT_EQ(stringify(static_cast<EnumT>(value)), keyword);
    // Asserted before use, as the lines after it dereference the optional. A missing keyword
    // therefore ends this call and skips the remaining rows.
    std::optional<EnumT> back = symbolize(keyword);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(static_cast<uint32_t>(*back), value);
    // The lookup by number has to agree with the lookup by word, so that a stored number and a
    // printed keyword lead to the same enumerator.
    EXPECT_EQ(symbolizeEnumValue<EnumT>(value), back);
    // Whole, case-sensitive words only.
    EXPECT_FALSE(symbolize(keyword.upper()).has_value());
    // Neither padding nor a shortened word is accepted. The second check assumes that no keyword
    // is another one plus a single character; such a pair in a table would make it fail.
    EXPECT_FALSE(symbolize(keyword.str() + " ").has_value());
    EXPECT_FALSE(symbolize(keyword.drop_back()).has_value());
    last = std::max(last, value);
  }
  EXPECT_FALSE(symbolize("").has_value());
  // Covers the gaps between listed numbers and four numbers past the end. With `EmitAs` the last
  // is 5, so 6 to 9 are tried as well, and an enumerator added there without a table row is
  // noticed.
  for (uint32_t value = 0; value <= last + 4; ++value) {
    bool listed =
        llvm::any_of(table, [&](auto &row) { return row.first == value; });
    if (listed)
      continue;
    SCOPED_TRACE(value);
    // An unlisted number prints as the empty string, which no reader accepts, so it cannot come
    // back as some other enumerator.
    EXPECT_EQ(stringify(static_cast<EnumT>(value)), "");
    EXPECT_FALSE(symbolizeEnumValue<EnumT>(value).has_value());
  }
  // A stored number beyond 32 bits is no enumerator, even when its low bits
  // are one.
  EXPECT_FALSE(
      symbolizeEnumValue<EnumT>((uint64_t(1) << 32) | table.front().first)
          .has_value());
}

// These numbers are fixed along with the words, so renumbering the enum fails here even if the
// spelling stays. The lambda selects the form of the symbolizer that takes a string.
TEST(BROXEnumsTest, EmitAsKeywords) {
  checkKeywords<EmitAs>({{0, "asm"},
                         {1, "llvm"},
                         {2, "llvm-opt"},
                         {3, "object"},
                         {4, "llvm-bitcode"},
                         {5, "llvm-opt-bitcode"}},
                        stringifyEmitAs,
                        [](llvm::StringRef s) { return symbolizeEmitAs(s); });
}

// These are the enum's own spellings, which tell register and memory forms apart, such as "read"
// and "read_mem". The words shown to users come from `getUserSyntax` and merge such pairs.
TEST(BROXEnumsTest, ArgConventionKeywords) {
  checkKeywords<ArgConvention>({{0, "read"},
                                {1, "read_mem"},
                                {2, "owned"},
                                {3, "owned_in_mem"},
                                {4, "deinit_mem"},
                                {5, "mut"},
                                {6, "ref"},
                                {7, "mutref"},
                                {8, "byref_result"},
                                {9, "byref_error"}},
                               stringifyArgConvention, [](llvm::StringRef s) {
                                 return symbolizeArgConvention(s);
                               });
}

// For closure methods "none" is the last number, 4, so a zero value means "call" and not the
// absence of a method.
TEST(BROXEnumsTest, ClosureMethodAndCmpPredicateKeywords) {
  checkKeywords<ClosureMethod>(
      {{0, "call"}, {1, "del"}, {2, "move"}, {3, "copy"}, {4, "none"}},
      stringifyClosureMethod,
      [](llvm::StringRef s) { return symbolizeClosureMethod(s); });
  // Numbering puts both strict comparisons before the inclusive ones: "gt" is 3 and "le" is 4.
  checkKeywords<CmpPredicate>(
      {{0, "eq"}, {1, "ne"}, {2, "lt"}, {3, "gt"}, {4, "le"}, {5, "ge"}},
      stringifyCmpPredicate,
      [](llvm::StringRef s) { return symbolizeCmpPredicate(s); });
}

// Here zero is the ordinary case in several enums: "pos_or_kw", "none", "not_vararg" and
// "not_exported". That is the reverse of closure methods.
TEST(BROXEnumsTest, PassingTailVariadicExportSugarKeywords) {
  checkKeywords<PassingKind>({{0, "pos_or_kw"},
                              {1, "pos"},
                              {2, "kw"},
                              {3, "implicit"},
                              {4, "inferred"}},
                             stringifyPassingKind, [](llvm::StringRef s) {
                               return symbolizePassingKind(s);
                             });
  checkKeywords<TailKind>(
      {{0, "none"}, {1, "musttail"}, {2, "notail"}, {3, "tail"}},
      stringifyTailKind,
      [](llvm::StringRef s) { return symbolizeTailKind(s); });
  checkKeywords<VariadicKind>({{0, "not_vararg"},
                               {1, "pos_vararg"},
                               {2, "pack_vararg"},
                               {3, "kw_vararg"}},
                              stringifyVariadicKind, [](llvm::StringRef s) {
                                return symbolizeVariadicKind(s);
                              });
  checkKeywords<ExportKind>(
      {{0, "not_exported"}, {1, "exported"}}, stringifyExportKind,
      [](llvm::StringRef s) { return symbolizeExportKind(s); });
  // "alias" is also the ending of "member_alias", so this table depends on whole words being
  // matched.
  checkKeywords<SugarKind>(
      {{0, "aibuiltin"}, {1, "preserved"}, {2, "member_alias"}, {3, "alias"}},
      stringifySugarKind,
      [](llvm::StringRef s) { return symbolizeSugarKind(s); });
}

// The codes have holes at 15, 28 to 33 and 38. Later operations keep their numbers across a hole,
// so the rows must not be closed up.
TEST(BROXEnumsTest, POCKeywordsSkipReservedCodes) {
  KeywordTable table = {{0, "add"},
                        {1, "mul"},
                        {2, "mul_no_wrap"},
                        {3, "and"},
                        {4, "or"},
                        {5, "xor"},
                        {6, "max"},
                        {7, "min"},
                        {8, "shl"},
                        {9, "shr"},
                        {10, "div"},
                        {11, "mod"},
                        {12, "eq"},
                        {13, "lt"},
                        {14, "le"},
                        {16, "cond"},
                        {17, "current_target"},
                        {18, "target_has_feature"},
                        {19, "target_get_field"},
                        {20, "accelerator_arch"},
                        {21, "cross_compilation"},
                        {22, "get_env"},
                        {23, "get_sizeof"},
                        {24, "get_alignof"},
                        {25, "apply"},
                        {26, "apply_result_slot"},
                        {27, "rebind"},
                        {34, "ptr_bitcast"},
                        {35, "load_from_mem"},
                        {36, "variadic_ptr_map"},
                        {37, "variadic_ptrremove_map"},
                        {39, "attr_to_str"},
                        {40, "data_to_str"},
                        {41, "string_address"},
                        {42, "str_concat"},
                        {43, "function_get_arg_types"},
                        {44, "div_s"},
                        {45, "div_u"},
                        {46, "ceil_div_s"},
                        {47, "ceil_div_u"},
                        {48, "floor_div_s"},
                        {49, "rem_s"},
                        {50, "rem_u"}};
  // Codes 0 to 50 are 51 numbers, and eight of them are unused, which leaves 43. The count catches
  // a row dropped from the table by accident.
  EXPECT_EQ(table.size(), 43u);
  checkKeywords<POC>(table, stringifyPOC,
                     [](llvm::StringRef s) { return symbolizePOC(s); });
  // Names the holes explicitly, together with 51, the first number past the end. Giving one of
  // them a meaning has to be a visible change here.
  for (uint32_t reserved : {15u, 28u, 29u, 30u, 31u, 32u, 33u, 38u, 51u})
    EXPECT_EQ(stringifyPOC(static_cast<POC>(reserved)), "") << reserved;
  // The shared helper tries only the fully upper-case form, so a single capital letter is tried
  // separately.
  EXPECT_FALSE(symbolizePOC("Add").has_value());
}

// Does not use `checkKeywords`, which requires each unlisted number to have no enumerator. Level 0
// is valid but has no word, and a row with an empty word would contradict the helper's check that
// "" reads as nothing.
TEST(BROXEnumsTest, InlineLevelKeywords) {
  KeywordTable table = {{1, "always_inline"},
                        {2, "always_inline_no_debug"},
                        {3, "always_inline_builtin"},
                        {4, "no_inline"}};
  for (auto [value, keyword] : table) {
    EXPECT_EQ(stringifyInlineLevel(static_cast<InlineLevel>(value)), keyword);
    EXPECT_EQ(symbolizeInlineLevel(keyword),
              std::optional<InlineLevel>(static_cast<InlineLevel>(value)));
  }
  // The default level is written as nothing at all.
  EXPECT_EQ(stringifyInlineLevel(InlineLevel::Default), "");
  // Since the default is written by leaving the word out, spelling it as "default" is rejected and
  // not treated as a synonym.
  EXPECT_FALSE(symbolizeInlineLevel("default").has_value());
}

// `InlineLevelAttr` adds no storage of its own: it is a view of an ordinary integer attribute, and
// the cast decides by type and value whether one qualifies.
TEST(BROXEnumsTest, InlineLevelAttrIsASignlessI32HoldingALevel) {
  mlir::MLIRContext context;
  mlir::Builder builder(&context);
  struct Case {
    mlir::Attribute attr;
    bool isLevel;
  };
  // 0 and 4 are the ends of the valid range, with 5 and -1 just outside it. The value 1 would be a
  // level, so those rows fail purely on type: `i64`, signed `si32` and `index` are each refused.
  Case cases[] = {
      {builder.getI32IntegerAttr(0), true},
      {builder.getI32IntegerAttr(4), true},
      {builder.getI32IntegerAttr(5), false},
      {builder.getI32IntegerAttr(-1), false},
      {builder.getI64IntegerAttr(1), false},
      {builder.getIntegerAttr(builder.getIntegerType(32, /*isSigned=*/true), 1),
       false},
      {builder.getIndexAttr(1), false},
      {builder.getStringAttr("always_inline"), false},
  };
  for (const Case &c : cases) {
    std::string text;
    // The text serves only as the failure message. The temporary stream is destroyed at the end of
    // the statement, so `text` is complete when it is used.
    llvm::raw_string_ostream(text) << c.attr;
    EXPECT_EQ(mlir::isa<InlineLevelAttr>(c.attr), c.isLevel) << text;
  }

  InlineLevelAttr attr = InlineLevelAttr::get(&context, InlineLevel::NoInline);
  EXPECT_EQ(attr.getValue(), InlineLevel::NoInline);
  // The typed wrapper equals the plain `i32` attribute with value 4, so code that builds either
  // form gets the same uniqued object.
  EXPECT_EQ(mlir::Attribute(attr), builder.getI32IntegerAttr(4));
}

TEST(BROXEnumsTest, FnEffectsText) {
  struct Case {
    uint16_t bits;
    llvm::StringRef text;
  };
  // Words appear in ascending bit order: throws 1, async 2, capturing 4, refresult 32, cabi 512.
  // The last row is their sum, 1 + 2 + 4 + 32 + 512 = 551. With no bit set the text is "none", not
  // an empty string.
  Case cases[] = {{0, "none"},
                  {1, "throws"},
                  {3, "throws|async"},
                  {4, "capturing"},
                  {32, "refresult"},
                  {512, "cabi"},
                  {512 | 1, "throws|cabi"},
                  {551, "throws|async|capturing|refresult|cabi"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.str());
    EXPECT_EQ(impl::stringifyFnEffects(static_cast<FnEffects>(c.bits)), c.text);
    std::optional<FnEffects> back = impl::symbolizeFnEffects(c.text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(static_cast<uint16_t>(*back), c.bits);
  }
}

// The reader is more lenient than the printer: it takes the effects in any order and allows
// whitespace around each word.
TEST(BROXEnumsTest, FnEffectsReading) {
  struct Case {
    llvm::StringRef text;
    std::optional<uint16_t> bits;
  };
  // " async | throws " gives 2 | 1 = 3, and a repeated word sets the same bit again, so it stays
  // 1. An empty item between bars is an error. "none" stands only alone and exact: combined with
  // another word, or with a trailing space, it is refused.
  Case cases[] = {
      {" async | throws ", 3},
      {"\tthrows\n|\vcabi\f\r", 513},
      {"throws|throws", 1},
      {"throws||async", std::nullopt},
      {"", std::nullopt},
      {"|", std::nullopt},
      {"none|throws", std::nullopt},
      {"Throws", std::nullopt},
      {"none ", std::nullopt},
      {"register_passable", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.str());
    std::optional<FnEffects> effects = impl::symbolizeFnEffects(c.text);
    // Comparing presence first makes the dereference of `c.bits` below valid, since both optionals
    // are then either full or empty.
    ASSERT_EQ(effects.has_value(), c.bits.has_value());
    if (effects)
      EXPECT_EQ(static_cast<uint16_t>(*effects), *c.bits);
  }
}

TEST(BROXEnumsTest, StoredFnEffectsAreChecked) {
  struct Case {
    uint64_t bits;
    bool valid;
  };
  // The accepted values stay within the mask 551, and each refused one has a bit outside it: 552
  // is 512 + 32 + 8, where 8 is no effect. 0x10001 would become 1, "throws", if cut to 16 bits, so
  // the check has to come before narrowing.
  Case cases[] = {{0, true},       {551, true},      {512, true},
                  {8, false},      {552, false},     {1024, false},
                  {0x8000, false}, {0x10001, false}, {~uint64_t(0), false}};
  for (const Case &c : cases) {
    std::optional<FnEffects> effects = symbolizeFnEffectsBits(c.bits);
    EXPECT_EQ(effects.has_value(), c.valid) << c.bits;
    // Whatever a reader accepts, the printer can write.
    if (effects)
      EXPECT_FALSE(impl::stringifyFnEffects(*effects).empty());
  }
}

} // namespace
