//===- PublicFieldsTest.cpp - Public struct fields ------------------------===//
//
// Markdown and JSON of the fields of the fixture package's struct: with a
// doc string holding an informal section, with a summary only, and without
// a doc string.
//
//===----------------------------------------------------------------------===//

#include "DocPackageFixture.h"

#include "BROX/ZarnTooling/PublicFields.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;
using Q::BROX::LIT::ASTDecl;
using Q::Testing::DocPackageTest;

namespace {

std::string json(const llvm::json::Object &object) {
  std::string text;
  llvm::raw_string_ostream(text)
      << llvm::json::Value(llvm::json::Object(object));
  return text;
}

class PublicFieldsTest : public DocPackageTest {};

TEST_F(PublicFieldsTest, FieldsOfTheStruct) {
  ASTDecl *box = decl("shapes", "Box");
  ASSERT_NE(box, nullptr);
  struct Case {
    const char *name, *markdown, *json;
  } cases[] = {
      // Fields know no sections: "Note:" stays as written.
      {"count",
       "### field `count`\n"
       "\n---\n\n###\nHow many values there are.\n\nNote:\n    Never "
       "negative.\n\n"
       "\n---\n\n###\n```zarn\nvar count: Int\n```",
       R"({"description":"Note:\n    Never negative.","kind":"field",)"
       R"("name":"count","summary":"How many values there are.",)"
       R"("type":"Int"})"},
      // The alias the field was declared with is shown as what it names.
      {"label",
       "### field `label`\n"
       "\n---\n\n###\nThe label's width.\n\n"
       "\n---\n\n###\n```zarn\nvar label: Int\n```",
       R"({"description":"","kind":"field","name":"label",)"
       R"("summary":"The label's width.","type":"Int"})"},
      {"spare", "### field `spare`\n\n---\n\n###\n```zarn\nvar spare: Int\n```",
       R"({"description":"","kind":"field","name":"spare","summary":"",)"
       R"("type":"Int"})"},
  };
  for (const Case &c : cases) {
    PublicStructFieldDecl field(only(box, c.name));
    EXPECT_EQ(field.getKind(), PublicDecl::Kind::StructField);
    EXPECT_EQ(field.getFullMarkdownString(*parser), c.markdown) << c.name;
    EXPECT_EQ(json(field.toJSON(*parser)), c.json) << c.name;
  }
  PublicStructFieldDecl spare(only(box, "spare"));
  EXPECT_EQ(spare.getMarkdownDocString(), "");
  PublicStructFieldDecl label(only(box, "label"));
  EXPECT_EQ(label.getMarkdownDocString(), "The label's width.\n");
  // Copies are whole.
  PublicStructFieldDecl copy = label;
  EXPECT_EQ(copy.getFullMarkdownString(*parser),
            label.getFullMarkdownString(*parser));
}

TEST_F(PublicFieldsTest, OnlyFieldsAreFields) {
  EXPECT_DEATH(PublicStructFieldDecl(decl("shapes", "Box")),
               "a public field needs a lit.struct.field");
}

} // namespace
