//===- FStringMLIROpTest.cpp - Operations from f-string templates ---------===//

#include "BROX/ToolCommon/FStringMLIROp.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q::BROX;

namespace {

// Exercises how f-string templates are recognised and rewritten. A text counts as a template by
// the placeholder forms it holds: "%param<0>" does, a plain "%arg0" does not. The scanner copies a
// text and, at each percent sign outside quotes, asks a callback what to write and how far to go
// on.
TEST(FStringMLIROpTest, TemplatesAreToldByTheirPlaceholders) {
  struct Case {
    const char *text;
    bool isTemplate;
  } cases[] = {
      {"%param<0>", true}, {"\"%arg<\"", true}, {"x : %type_of(arg<0>)", true},
      {"%arg0", false},    {"%type", false},    {"", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isFStringTemplate(c.text), c.isTemplate) << c.text;
  EXPECT_EQ(getFStringParamsAttrName(), "fstring_params");
}

/// Replaces "%X" by "<X>" and fails on "%!".
int64_t bracket(llvm::StringRef rest, llvm::raw_ostream &out) {
  if (rest.starts_with("!"))
    return -1;
  if (rest.starts_with("X")) {
    out << "<X>";
    return 1;
  }
  // Zero claims nothing, so the percent sign stays as text and "%Y %" comes out unchanged. A
  // positive result counts the characters taken after the sign.
  return 0;
}

TEST(FStringMLIROpTest, TheScannerSkipsQuotedText) {
  struct Case {
    const char *text;
    const char *scanned;
  } cases[] = {
      {"a %X b", "a <X> b"},
      {"%Y %", "%Y %"},
      {"\"%X\" %X", "\"%X\" <X>"},
      // An escaped quote does not end the string.
      {"\"a\\\"%X\" %X", "\"a\\\"%X\" <X>"},
      // A backslash as the last character is written.
      {"\"a\\", "\"a\\"},
      {"%X%X", "<X><X>"},
  };
  for (const Case &c : cases) {
    std::string out;
    llvm::raw_string_ostream os(out);
    EXPECT_TRUE(scanFStringTemplate(c.text, os, bracket)) << c.text;
    EXPECT_EQ(out, c.scanned) << c.text;
  }
  std::string out;
  llvm::raw_string_ostream os(out);
  // A failing scan stops at "%!" but keeps what it wrote before.
  EXPECT_FALSE(scanFStringTemplate("a %X %! %X", os, bracket));
  EXPECT_EQ(out, "a <X> ");
}

} // namespace
