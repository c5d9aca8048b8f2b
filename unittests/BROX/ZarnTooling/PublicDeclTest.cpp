//===- PublicDeclTest.cpp - The base of public declarations ---------------===//
//
// Kind names, the full markdown's three sections, the shared markdown
// writers and the JSON helpers, over a minimal public declaration whose
// texts the test sets.
//
//===----------------------------------------------------------------------===//

#include "ToolingFixture.h"

#include "BROX/ZarnTooling/PublicDecl.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using Q::Testing::ToolingTest;

namespace {

/// A declaration whose snippet and documentation are given.
class FixedDecl : public PublicDecl {
public:
  FixedDecl(Kind kind, llvm::StringRef name, std::string snippet,
            std::string documentation)
      : PublicDecl(kind, name), snippet(std::move(snippet)),
        documentation(std::move(documentation)) {}

  std::string getDeclarationSnippet(const ZarnParserContext &) const override {
    return snippet;
  }
  llvm::json::Object toJSON(const ZarnParserContext &) const override {
    return llvm::json::Object{{"kind", getKindName(getKind())},
                              {"name", toJSONText(getName())}};
  }
  std::string getMarkdownDocString() const override { return documentation; }

private:
  std::string snippet;
  std::string documentation;
};

/// A declaration that keeps the base's empty documentation.
class UndocumentedDecl : public PublicDecl {
public:
  explicit UndocumentedDecl(llvm::StringRef name)
      : PublicDecl(Kind::Variable, name) {}
  std::string getDeclarationSnippet(const ZarnParserContext &) const override {
    return ("var " + getName()).str();
  }
  llvm::json::Object toJSON(const ZarnParserContext &) const override {
    return {};
  }
};

/// What the list section reads of an entry.
struct Entry {
  llvm::StringRef name;
  llvm::StringRef description;
  llvm::StringRef getName() const { return name; }
  llvm::StringRef getDescription() const { return description; }
};

std::string header(llvm::StringRef summary, llvm::StringRef description) {
  std::string text;
  llvm::raw_string_ostream os(text);
  dumpMarkdownDocumentationHeader(os, summary, description);
  return text;
}

std::string listSection(const std::vector<Entry> &entries) {
  std::string text;
  llvm::raw_string_ostream os(text);
  dumpMarkdownDeclListSection(os, "Parameters", entries);
  return text;
}

TEST(PublicDeclKindTest, KindNames) {
  const char *names[] = {"alias",   "argument",  "function", "module",
                         "package", "parameter", "struct",   "field",
                         "trait",   "variable"};
  for (uint32_t value = 0; value < 10; ++value)
    EXPECT_EQ(getKindName(static_cast<PublicDecl::Kind>(value)), names[value])
        << value;
  EXPECT_EQ(getKindName(PublicDecl::Kind::StructField), "field");
}

TEST(PublicDeclKindTest, AValueOutsideTheKindsStops) {
  EXPECT_DEATH((void)getKindName(static_cast<PublicDecl::Kind>(10)),
               "invalid kind");
}

TEST(PublicDeclMarkdownTest, DocumentationHeader) {
  struct Case {
    const char *summary, *description, *expected;
  } cases[] = {
      {"", "", ""},
      {"Adds.", "", "Adds.\n"},
      {"", "More.", "\nMore.\n"},
      {"Adds.", "Two lines\nhere.", "Adds.\n\nTwo lines\nhere.\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(header(c.summary, c.description), c.expected)
        << c.summary << "|" << c.description;
}

TEST(PublicDeclMarkdownTest, ListSectionSkipsUndescribedEntries) {
  EXPECT_EQ(listSection({}), "");
  EXPECT_EQ(listSection({{"T", ""}, {"n", ""}}), "");
  // The section starts at the first described entry, without a break
  // before it; texts are copied verbatim.
  EXPECT_EQ(
      listSection(
          {{"T", ""}, {"n", "A *count*."}, {"m", ""}, {"k", "Two\nlines."}}),
      "\n#### Parameters:\n"
      "&nbsp;&nbsp;n: A *count*.\n"
      "\\\n"
      "&nbsp;&nbsp;k: Two\nlines.\n");
}

class PublicDeclContextTest : public ToolingTest {};

TEST_F(PublicDeclContextTest, FullMarkdownHasItsSectionsInOrder) {
  std::unique_ptr<ZarnParserContext> ctx = makeContext();
  FixedDecl documented(PublicDecl::Kind::Function, "add", "def add()",
                       "Adds.\n");
  EXPECT_EQ(documented.getFullMarkdownString(*ctx),
            "### function `add`\n"
            "\n---\n\n###\nAdds.\n\n"
            "\n---\n\n###\n```zarn\ndef add()\n```");

  // Without documentation the snippet follows the heading directly; an
  // empty snippet still gets its fenced block, and an unnamed declaration
  // an empty pair of backquotes.
  UndocumentedDecl variable("x");
  EXPECT_EQ(variable.getMarkdownDocString(), "");
  EXPECT_EQ(variable.getFullMarkdownString(*ctx),
            "### variable `x`\n\n---\n\n###\n```zarn\nvar x\n```");
  FixedDecl empty(PublicDecl::Kind::Trait, {}, "", "");
  EXPECT_EQ(empty.getFullMarkdownString(*ctx),
            "### trait ``\n\n---\n\n###\n```zarn\n\n```");
}

TEST_F(PublicDeclContextTest, JSONArraysAndTexts) {
  std::unique_ptr<ZarnParserContext> ctx = makeContext();
  std::vector<FixedDecl> none;
  EXPECT_EQ(llvm::json::Value(toJSONArray(*ctx, none)),
            llvm::json::Value(llvm::json::Array()));

  std::vector<FixedDecl> decls;
  decls.emplace_back(PublicDecl::Kind::Alias, "A", "", "");
  decls.emplace_back(PublicDecl::Kind::Parameter, "T", "", "");
  std::string text;
  llvm::raw_string_ostream(text) << llvm::json::Value(toJSONArray(*ctx, decls));
  EXPECT_EQ(text, R"([{"kind":"alias","name":"A"},)"
                  R"({"kind":"parameter","name":"T"}])");

  // Bytes that are not UTF-8 become U+FFFD; valid texts stay as they are.
  EXPECT_EQ(toJSONText("caf\xc3\xa9"), llvm::json::Value("caf\xc3\xa9"));
  EXPECT_EQ(toJSONText("a\xff"
                       "b"),
            llvm::json::Value("a\xef\xbf\xbd"
                              "b"));
  EXPECT_EQ(toJSONText("\xc3"), llvm::json::Value("\xef\xbf\xbd"));
  FixedDecl broken(PublicDecl::Kind::Variable, "\xfe\xfe", "", "");
  EXPECT_EQ(*broken.toJSON(*ctx).getString("name"), "\xef\xbf\xbd\xef\xbf\xbd");
}

} // namespace
