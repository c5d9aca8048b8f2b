//===- DebugInfoEnumsTest.cpp ---------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoEnums.h"

#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>

using namespace Q::DebugInfo;

namespace {

// Checks that the debug-info enumerations convert correctly to text, from text and from raw
// integers. Flag sets are tested in both directions with keyword lists joined by bars, then with
// integers that carry undefined bits; plain enumerations are tested against fixed numbers. The
// tests share no state and run from tables of cases, with each failure traced to its value or text
// where a trace is set. The streaming helper exists because `<<` may add quotes that the stringify
// functions leave out.
template <typename T> std::string streamed(T value) {
  std::string text;
  llvm::raw_string_ostream(text) << value;
  return text;
}

TEST(DebugInfoEnumsTest, FlagSetsPrintQuotedOnlyWithSeveralBits) {
  struct Case {
    uint32_t value;
    const char *text;
    const char *streamed;
  };
  // Names come out from the lowest bit up: 65 is 1 + 64, hence Zero before Artificial. An empty
  // DIFlags set prints as nothing.
  for (const Case &c : {Case{64, "Artificial", "Artificial"},
                        Case{65, "Zero|Artificial", "\"Zero|Artificial\""},
                        Case{1, "Zero", "Zero"}, Case{0, "", ""}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(stringifyDIFlags(DIFlags(c.value)), c.text);
    EXPECT_EQ(streamed(DIFlags(c.value)), c.streamed);
  }
  // Here the empty set has a name, None. The value 3071 is 4095 - 1024, so it sets every defined
  // bit at once and yields eleven names; its null `streamed` skips the quoting check.
  for (const Case &c :
       {Case{0, "None", "None"},
        Case{24, "Definition|Optimized", "\"Definition|Optimized\""},
        Case{2048, "ObjCDirect", "ObjCDirect"},
        Case{3071,
             "Virtual|PureVirtual|LocalToUnit|Definition|Optimized|Pure|"
             "Elemental|Recursive|MainSubprogram|Deleted|ObjCDirect",
             nullptr}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(stringifySubprogramFlags(SubprogramFlags(c.value)), c.text);
    if (c.streamed)
      EXPECT_EQ(streamed(SubprogramFlags(c.value)), c.streamed);
  }
}

TEST(DebugInfoEnumsTest, FlagSetsReadKeywordsJoinedByBars) {
  struct Case {
    const char *text;
    std::optional<uint32_t> value;
  };
  // Order and repetition do not matter, and blanks around a keyword are dropped, but case counts
  // and an empty element spoils the whole text. The empty text is refused too, so the printed form
  // of DIFlags(0) cannot be read back.
  for (const Case &c :
       {Case{"Artificial|Zero", 65}, Case{"Zero|Zero|Artificial", 65},
        Case{" Zero |\tArtificial\n", 65}, Case{"Zero", 1},
        Case{"Zero||Artificial", std::nullopt}, Case{"zero", std::nullopt},
        Case{"Artificial|", std::nullopt}, Case{"", std::nullopt},
        Case{"None", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    std::optional<DIFlags> flags = symbolizeDIFlags(c.text);
    ASSERT_EQ(flags.has_value(), c.value.has_value());
    if (flags)
      EXPECT_EQ(uint32_t(*flags), *c.value);
  }
  // None is accepted only as the entire text: a leading space or a second keyword makes it
  // invalid.
  for (const Case &c :
       {Case{"None", 0}, Case{"Definition", 8},
        Case{"Optimized|Definition", 24}, Case{" None", std::nullopt},
        Case{"None|Definition", std::nullopt}, Case{"definition", std::nullopt},
        Case{"", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    std::optional<SubprogramFlags> flags = symbolizeSubprogramFlags(c.text);
    ASSERT_EQ(flags.has_value(), c.value.has_value());
    if (flags)
      EXPECT_EQ(uint32_t(*flags), *c.value);
  }
}

// Numbers with undefined bits are refused: the bytecode reader relies on it.
TEST(DebugInfoEnumsTest, NumbersWithUndefinedBitsHaveNoValue) {
  EXPECT_EQ(symbolizeDIFlags(uint32_t(65)), DIFlags(65));
  EXPECT_FALSE(symbolizeDIFlags(uint32_t(2)));
  // One defined bit (64) does not rescue a number that also has bit 31 set.
  EXPECT_FALSE(symbolizeDIFlags(uint32_t(0x80000040)));
  EXPECT_EQ(symbolizeSubprogramFlags(uint32_t(3071)), SubprogramFlags(3071));
  // 1024 is the gap inside 3071, so a plain upper bound check would wrongly accept it.
  EXPECT_FALSE(symbolizeSubprogramFlags(uint32_t(1024)));
  EXPECT_FALSE(symbolizeSubprogramFlags(uint32_t(4096)));
}

TEST(DebugInfoEnumsTest, PlainEnumerationsUseLLVMNumbering) {
  struct Case {
    const char *text;
    uint64_t value;
  };
  for (const Case &c :
       {Case{"None", 0}, Case{"Full", 1}, Case{"LineTablesOnly", 2},
        Case{"DebugDirectivesOnly", 3}}) {
    EXPECT_EQ(symbolizeEmissionKind(c.text), EmissionKind(c.value));
    EXPECT_EQ(stringifyEmissionKind(EmissionKind(c.value)), c.text);
  }
  for (const Case &c : {Case{"Default", 0}, Case{"GNU", 1}, Case{"None", 2},
                        Case{"Apple", 3}}) {
    EXPECT_EQ(symbolizeNameTableKind(c.text), NameTableKind(c.value));
    EXPECT_EQ(stringifyNameTableKind(NameTableKind(c.value)), c.text);
  }
  for (const Case &c : {Case{"unknown", 0}, Case{"pkg", 1}, Case{"module", 2},
                        Case{"struct", 3}, Case{"fn", 4}}) {
    EXPECT_EQ(symbolizeSourceNameKind(c.text), SourceNameKind(c.value));
    EXPECT_EQ(stringifySourceNameKind(SourceNameKind(c.value)), c.text);
  }
  EXPECT_FALSE(symbolizeEmissionKind("LineTablesonly"));
  EXPECT_FALSE(symbolizeNameTableKind("gnu"));
  EXPECT_FALSE(symbolizeSourceNameKind("Fn"));
  // 4 is one past the last enumerator: reading it gives no value, and printing it gives empty
  // text.
  EXPECT_FALSE(symbolizeEmissionKind(uint64_t(4)));
  EXPECT_EQ(stringifyEmissionKind(EmissionKind(4)), "");
}

} // namespace
