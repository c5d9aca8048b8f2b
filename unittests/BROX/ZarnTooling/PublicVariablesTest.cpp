//===- PublicVariablesTest.cpp - Public variables, parameters, arguments --===//
//
// Variables of the fixture package's function, parameters and arguments
// built from signature records, compound trait types and their metadata.
//
//===----------------------------------------------------------------------===//

#include "DocPackageFixture.h"

#include "BROX/ZarnTooling/PublicAliases.h"
#include "BROX/ZarnTooling/PublicVariables.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>

using namespace Q;
using Q::BROX::ArgumentConvention;
using Q::BROX::ArgumentInfo;
using Q::BROX::ParameterInfo;
using Q::BROX::PassingKind;
using Q::BROX::VariadicKind;
using Q::BROX::LIT::ASTDecl;
using Q::Testing::DocPackageTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks how variables, parameters and arguments are documented as a declaration snippet, Markdown
// and JSON. Variables wrap declarations of the fixture package, while parameters and arguments are
// built from records filled in by hand, together with the shared state and an owner declaration.
// Type names are looked up from that owner, so it decides which paths show up in the JSON. A
// compound trait type is first split as plain text, and its parts are then resolved one by one.
// Expected JSON is compared whole, as compact text with sorted keys.
std::string json(const llvm::json::Object &object) {
  std::string text;
  llvm::raw_string_ostream(text)
      << llvm::json::Value(llvm::json::Object(object));
  return text;
}

// The separator is an ampersand with a plain space on each side, so "A&B" is one part and the tab
// and newline in "B\t&\nC" do not split it. Text without a separator comes back untouched, even
// when it is empty or padded. Once a separator is found, parts are trimmed and empty ones dropped:
// "Shape & " gives one part and " & " gives none.
TEST(PublicCompoundTraitTest, Parts) {
  struct Case {
    const char *text;
    std::vector<std::string> parts;
  } cases[] = {
      {"Shape", {"Shape"}},
      {"  Shape ", {"  Shape "}},
      {"", {""}},
      {"Shape & Movable", {"Shape", "Movable"}},
      {"A &  B\t&\nC", {"A", "B\t&\nC"}},
      {"A & B & C", {"A", "B", "C"}},
      {"Shape & ", {"Shape"}},
      {" & ", {}},
      {" &  & ", {}},
      {"A&B", {"A&B"}},
  };
  for (const Case &c : cases) {
    llvm::SmallVector<std::string, 1> parts = parseCompoundTraitType(c.text);
    EXPECT_EQ(std::vector<std::string>(parts.begin(), parts.end()), c.parts)
        << c.text;
  }
}

class PublicVariablesTest : public DocPackageTest {
protected:
  PublicParameterDecl
  parameter(const char *name, const char *type,
            VariadicKind variadic = VariadicKind::not_vararg) {
    ParameterInfo info;
    info.name = name;
    info.type = type;
    info.variadicKind = variadic;
    // Box is the owner because its module sees Shape. The reference is a local whose address goes
    // to the constructor, and the result is used after it is gone, so the result must not hold on
    // to that address.
    ZarnASTDeclRef owner(decl("shapes", "Box"));
    return PublicParameterDecl(std::move(info), state(), &owner);
  }
};

TEST_F(PublicVariablesTest, VariablesOfAFunction) {
  ASTDecl *plain = decl("mathx", "plain");
  ASSERT_NE(plain, nullptr);
  for (const char *name : {"total", "other"}) {
    // The types come from the declarations in the function body, and Int also yields its path in
    // the JSON.
    PublicVariableDecl variable(only(plain, name));
    EXPECT_EQ(variable.getKind(), PublicDecl::Kind::Variable);
    // A variable has no documentation section.
    EXPECT_EQ(variable.getFullMarkdownString(*parser),
              (llvm::Twine("### variable `") + name +
               "`\n\n---\n\n###\n```zarn\nvar " + name + ": Int\n```")
                  .str());
    EXPECT_EQ(json(variable.toJSON(*parser)),
              (llvm::Twine(R"({"deprecated":"","kind":"variable","name":")") +
               name + R"(","path":"/std/prelude/Int","type":"Int"})")
                  .str());
  }
  // A declaration of another kind shows no type.
  PublicVariableDecl box(decl("shapes", "Box"));
  // Without a type the snippet drops the colon, and the JSON keeps an empty "type" but has no
  // "path".
  EXPECT_EQ(box.getDeclarationSnippet(*parser), "var Box");
  EXPECT_EQ(json(box.toJSON(*parser)),
            R"({"deprecated":"","kind":"variable","name":"Box","type":""})");
  // An argument the body uses as given has no operation of its own.
  EXPECT_DEATH(PublicVariableDecl(only(decl("mathx", "scale"), "x")),
               "a public variable needs a declaration operation");
}

// The number of parts decides the shape of the JSON. Two parts, or none as for " & ", give a
// "traits" array, while exactly one gives none. "Shape & " is then looked up with its separator
// still in it, finds nothing and so has no path.
TEST_F(PublicVariablesTest, ParameterTypes) {
  struct Case {
    const char *type, *json;
  } cases[] = {
      {"Shape", R"({"description":"","kind":"parameter","name":"T",)"
                R"("passingKind":"pos_or_kw","path":"/docpkg/shapes/Shape",)"
                R"("type":"Shape"})"},
      // Compound: the whole text and each trait, in order.
      {"Shape & Movable",
       R"({"description":"","kind":"parameter","name":"T",)"
       R"("passingKind":"pos_or_kw","traits":[)"
       R"({"path":"/docpkg/shapes/Shape","type":"Shape"},)"
       R"({"path":"/std/prelude/Movable","type":"Movable"}],)"
       R"("type":"Shape & Movable"})"},
      {" & ", R"({"description":"","kind":"parameter","name":"T",)"
              R"("passingKind":"pos_or_kw","traits":[],"type":" & "})"},
      // One part: the metadata of the whole text, separator included.
      {"Shape & ", R"({"description":"","kind":"parameter","name":"T",)"
                   R"("passingKind":"pos_or_kw","type":"Shape & "})"},
      {"Missing[Int]", R"({"description":"","kind":"parameter","name":"T",)"
                       R"("passingKind":"pos_or_kw","type":"Missing[Int]"})"},
      {"\xff", "{\"description\":\"\",\"kind\":\"parameter\",\"name\":\"T\","
               "\"passingKind\":\"pos_or_kw\",\"type\":\"\xef\xbf\xbd\"}"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(json(parameter("T", c.type).toJSON(*parser)), c.json) << c.type;
  // A single trait is described by the parameter's own type and path, so the list of trait
  // metadata stays empty.
  EXPECT_THAT(parameter("T", "Shape").getTraitMetadata(), IsEmpty());
  EXPECT_EQ(parameter("T", "Shape & Movable").getTraitMetadata().size(), 2u);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(PublicVariablesTest, ParameterNamesAndDocumentation) {
  PublicParameterDecl keywords =
      parameter("kw", "Int", VariadicKind::kw_vararg);
  // getName() is the bare name. The stars that mark a variadic parameter are added only when the
  // JSON name or the snippet is made, two for kw_vararg and one for pos_vararg.
  EXPECT_EQ(keywords.getName(), "kw");
  EXPECT_EQ(*keywords.toJSON(*parser).getString("name"), "**kw");
  EXPECT_EQ(keywords.getDeclarationSnippet(*parser), "**kw: Int");
  PublicParameterDecl positional =
      parameter("rest", "Int", VariadicKind::pos_vararg);
  EXPECT_EQ(*positional.toJSON(*parser).getString("name"), "*rest");

  keywords.setDescription("The keywords.");
  EXPECT_EQ(keywords.getMarkdownDocString(), "The keywords.\n");
  // The heading uses the bare name, while the code block shows the starred form.
  EXPECT_EQ(keywords.getFullMarkdownString(*parser),
            "### parameter `kw`\n\n---\n\n###\nThe keywords.\n\n\n"
            "---\n\n###\n```zarn\n**kw: Int\n```");
  EXPECT_EQ(*keywords.toJSON(*parser).getString("description"),
            "The keywords.");
  // A copy is taken whole and then goes its own way.
  PublicParameterDecl copy = keywords;
  copy.setDescription("");
  // An empty description gives an empty string, not a lone newline.
  EXPECT_EQ(copy.getMarkdownDocString(), "");
  EXPECT_EQ(keywords.getDescription(), "The keywords.");
  // The key is left out when the parameter has no default, rather than written as an empty string.
  EXPECT_EQ(keywords.toJSON(*parser).get("default"), nullptr);
}

TEST_F(PublicVariablesTest, Arguments) {
  // The owner is a function in mathx this time, so the same compound type as above resolves only
  // in part.
  ZarnASTDeclRef owner(decl("mathx", "scale"));
  struct Case {
    // The convention is written before the name in the snippet except for imm, which is left out:
    // "x: Int" beside "mut self". The JSON names it in each case.
    ArgumentConvention convention;
    // The prefix brings its own trailing space: "ref" followed by "[o] " and "r" makes "ref[o] r".
    // It shows in the snippet only, not in the JSON.
    const char *name, *refPrefix, *type;
    // For self the snippet prints the word self and no type, even though the record's name is
    // empty. The JSON keeps the empty name and the type.
    bool isSelf;
    const char *snippet, *json;
  } cases[] = {
      {ArgumentConvention::imm, "x", "", "Int", false, "x: Int",
       R"({"convention":"imm","description":"","kind":"argument","name":"x",)"
       R"("passingKind":"pos_or_kw","path":"/std/prelude/Int","type":"Int"})"},
      {ArgumentConvention::mut, "", "", "Self", true, "mut self",
       R"({"convention":"mut","description":"","kind":"argument","name":"",)"
       R"("passingKind":"pos_or_kw","type":"Self"})"},
      {ArgumentConvention::ref, "r", "[o] ", "Int", false, "ref[o] r: Int",
       R"({"convention":"ref","description":"","kind":"argument","name":"r",)"
       R"("passingKind":"pos_or_kw","path":"/std/prelude/Int","type":"Int"})"},
      // The function's module does not see the package's trait; the
      // builtin trait is seen everywhere.
      {ArgumentConvention::out, "o", "", "Shape & Movable", false,
       "out o: Shape & Movable",
       R"({"convention":"out","description":"","kind":"argument","name":"o",)"
       R"("passingKind":"pos_or_kw","traits":[{"type":"Shape"},)"
       R"({"path":"/std/prelude/Movable","type":"Movable"}],)"
       R"("type":"Shape & Movable"})"},
  };
  for (const Case &c : cases) {
    ArgumentInfo info;
    info.name = c.name;
    info.refPrefix = c.refPrefix;
    info.type = c.type;
    info.convention = c.convention;
    info.isSelf = c.isSelf;
    // The record is moved into the declaration, so each case fills a fresh one.
    PublicArgumentDecl argument(std::move(info), state(), &owner);
    EXPECT_EQ(argument.getKind(), PublicDecl::Kind::Argument);
    EXPECT_EQ(argument.getDeclarationSnippet(*parser), c.snippet);
    EXPECT_EQ(json(argument.toJSON(*parser)), c.json) << c.snippet;
    EXPECT_EQ(argument.getMarkdownDocString(), "");
  }
}

TEST_F(PublicVariablesTest, ParameterListsOfSignatures) {
  // The list the alias made through `populatePublicParameterDecls`.
  PublicAliasDecl bounded(decl("shapes", "Bounded"));
  std::vector<std::string> names;
  for (const PublicParameterDecl &p : bounded.getParameters())
    names.push_back(p.getDeclarationSnippet(*parser));
  EXPECT_THAT(names, ElementsAre("U: AnyType", "n: Int = 4"));
  // The passing kind does not show in the snippet "n: Int = 4", so it is read from the record.
  EXPECT_EQ(bounded.getParameters()[1].getInfo().passingKind, PassingKind::kw);
}

} // namespace
