//===- PublicAliasesTest.cpp - Public compile-time aliases ----------------===//
//
// Markdown and JSON of the fixture package's aliases: plain, parametric with
// documented parameters, with a keyword-only defaulted parameter, bounded
// by a trait of the package, in a package's `__init__`, and stable,
// unstable and deprecated in `test_std_mock`; snippet and signature ranges.
//
//===----------------------------------------------------------------------===//

#include "DocPackageFixture.h"

#include "BROX/ZarnTooling/PublicAliases.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;
using Q::BROX::LIT::ASTDecl;
using Q::Testing::DocPackageTest;

namespace {

// Checks the Markdown, JSON, signature and path that a PublicAliasDecl gives, mostly by comparing
// whole texts. Most tests get their alias from the fixture's `alias` helper, which looks a
// declaration up by file and name and wraps it, and then query it with the fixture's `parser`.
// `json` turns an object into one line of text, so that a single literal covers its keys and
// values. One test builds its alias operation by hand under the root declaration, and the last
// gives the constructor a declaration that is no alias and expects the process to stop.
std::string json(const llvm::json::Object &object) {
  std::string text;
  // The temporary stream ends with this statement, so its output is in `text` before the return.
  // json::Value takes an object only by rvalue, hence the explicit copy of the const parameter.
  // Objects print with their keys sorted, so the expected literals list keys alphabetically,
  // whatever order toJSON adds them in.
  llvm::raw_string_ostream(text)
      << llvm::json::Value(llvm::json::Object(object));
  return text;
}

class PublicAliasesTest : public DocPackageTest {
protected:
  PublicAliasDecl alias(llvm::StringRef file, llvm::StringRef name,
                        bool stability = false) {
    ASTDecl *found = decl(file, name, stability);
    // A gtest ASSERT cannot be used in a function that returns a value, so a missing alias ends
    // the whole test program. Tests can therefore use the result without a check.
    if (!found)
      llvm::report_fatal_error("the fixture lacks an alias");
    return PublicAliasDecl(found);
  }
};

TEST_F(PublicAliasesTest, PlainAlias) {
  PublicAliasDecl width = alias("shapes", "Width");
  EXPECT_EQ(width.getKind(), PublicDecl::Kind::Alias);
  EXPECT_EQ(width.getFullMarkdownString(*parser),
            "### alias `Width`\n"
            "\n---\n\n###\nThe width type.\n\n"
            "\n---\n\n###\n```zarn\ncomptime Width = Int\n```");
  // A plain alias has no `type` key, while `parameters` and the empty texts are still written. The
  // value is left out of the signature and has its own key. The anchor is the name in lower case:
  // `Width` gives `#width`.
  EXPECT_EQ(json(width.toJSON(*parser)),
            R"({"deprecated":"","description":"","isStabilityTracked":false,)"
            R"("isStable":false,"kind":"alias","name":"Width",)"
            R"("parameters":[],"path":"/docpkg/shapes/#width",)"
            R"("signature":"comptime Width","sinceVersion":"",)"
            R"("summary":"The width type.","value":"Int"})");
  // In a package's `__init__` the anchor is on the package's page.
  EXPECT_EQ(alias("__init__", "Version").getPath(), "/docpkg/#version");
  EXPECT_EQ(alias("__init__", "Version").getValue(), "3");
}

TEST_F(PublicAliasesTest, ParametricAliasWithDocumentedParameters) {
  PublicAliasDecl pair = alias("shapes", "Pair");
  // "Args:" is not an alias's section: it stays in the description.
  EXPECT_EQ(pair.getFullMarkdownString(*parser),
            "### alias `Pair`\n"
            "\n---\n\n###\n"
            "Picks the second of two types.\n"
            "\nArgs:\n    U: Not recognised here.\n"
            "\n#### Parameters:\n"
            "&nbsp;&nbsp;U: The first type.\n"
            "\\\n"
            "&nbsp;&nbsp;V: The second type.\n\n"
            "\n---\n\n###\n```zarn\n"
            "comptime Pair[U: AnyType, V: AnyType]: AnyType = V\n```");
  // The result type after the closing bracket is part of the snippet but not of the signature;
  // JSON carries it as `type`. The text under "Parameters:" has left the description and sits with
  // each parameter.
  EXPECT_EQ(
      json(pair.toJSON(*parser)),
      R"({"deprecated":"","description":"Args:\n    U: Not recognised here.",)"
      R"("isStabilityTracked":false,"isStable":false,"kind":"alias",)"
      R"("name":"Pair","parameters":[)"
      R"({"description":"The first type.","kind":"parameter","name":"U",)"
      R"("passingKind":"pos_or_kw","path":"/std/prelude/AnyType",)"
      R"("type":"AnyType"},)"
      R"({"description":"The second type.","kind":"parameter","name":"V",)"
      R"("passingKind":"pos_or_kw","path":"/std/prelude/AnyType",)"
      R"("type":"AnyType"}],)"
      R"("path":"/docpkg/shapes/#pair",)"
      R"("signature":"comptime Pair[U: AnyType, V: AnyType]",)"
      R"("sinceVersion":"","summary":"Picks the second of two types.",)"
      R"("type":"AnyType","value":"V"})");
}

TEST_F(PublicAliasesTest, RangesOfParameters) {
  // `parameters` holds the text that each range must cut out of the snippet, in order of
  // declaration. The `*` marker belongs to no range: `Bounded` has just the two ranges `U:
  // AnyType` and `n: Int = 4`.
  struct Case {
    const char *name;
    const char *snippet;
    const char *signature;
    std::vector<const char *> parameters;
  } cases[] = {
      {"Pair",
       "comptime Pair[U: AnyType, V: AnyType]: AnyType = V",
       "comptime Pair[U: AnyType, V: AnyType]",
       {"U: AnyType", "V: AnyType"}},
      {"Bounded",
       "comptime Bounded[U: AnyType, *, n: Int = 4]: AnyType = U",
       "comptime Bounded[U: AnyType, *, n: Int = 4]",
       {"U: AnyType", "n: Int = 4"}},
      {"Sized",
       "comptime Sized[S: Shape]: Shape = S",
       "comptime Sized[S: Shape]",
       {"S: Shape"}},
      {"Width", "comptime Width = Int", "comptime Width", {}},
      // A constraint on no parameter's type is a where clause, after the
      // result type in the snippet and after the parameters in the
      // signature.
      {"Flagged",
       "comptime Flagged[flag: Bool]: AnyStruct[Int] where flag = Int",
       "comptime Flagged[flag: Bool] where flag",
       {"flag: Bool"}},
      // A "conforms to" constraint joins the parameter's type.
      {"Conforming",
       "comptime Conforming[T: AnyType & Shape]: AnyType = T",
       "comptime Conforming[T: AnyType & Shape]",
       {"T: AnyType & Shape"}},
  };
  for (const Case &c : cases) {
    PublicAliasDecl decl = alias("shapes", c.name);
    llvm::SmallVector<std::pair<uint32_t, uint32_t>> snippetRanges,
        signatureRanges;
    std::string snippet = decl.getDeclarationSnippet(*parser, &snippetRanges);
    std::string signature = decl.getSignature(*parser, &signatureRanges);
    EXPECT_EQ(snippet, c.snippet);
    // The range output is optional, and asking for it must not change the text.
    EXPECT_EQ(decl.getDeclarationSnippet(*parser), c.snippet);
    EXPECT_EQ(signature, c.signature);
    // This has to stop the test, since the loop below indexes the ranges by the number of expected
    // parameters.
    ASSERT_EQ(snippetRanges.size(), c.parameters.size()) << c.name;
    // Snippet and signature are the same up to the closing bracket, so the offsets agree and the
    // snippet's ranges can stand for both below.
    EXPECT_EQ(snippetRanges, signatureRanges) << c.name;
    for (size_t i = 0; i < c.parameters.size(); ++i) {
      // Offsets are half-open. For `Pair` the first range is [14, 24): 9 for "comptime ", 4 for
      // the name, 1 for the bracket, then the 10 characters of `U: AnyType`. After ", " the second
      // is [26, 36).
      auto [start, end] = snippetRanges[i];
      ASSERT_LE(end, snippet.size());
      EXPECT_EQ(snippet.substr(start, end - start), c.parameters[i]);
    }
    // `Width` has no brackets and no ranges, and front() of an empty vector is undefined.
    if (!c.parameters.empty())
      // "comptime ", the name and "[".
      EXPECT_EQ(snippetRanges.front().first,
                9 + llvm::StringRef(c.name).size() + 1);
  }
}

TEST_F(PublicAliasesTest, DefaultedKeywordParameterAndTraitBound) {
  PublicAliasDecl bounded = alias("shapes", "Bounded");
  ASSERT_EQ(bounded.getParameters().size(), 2u);
  const PublicParameterDecl &n = bounded.getParameters()[1];
  EXPECT_EQ(n.getDeclarationSnippet(*parser), "n: Int = 4");
  // `passingKind` is `kw` because `n` follows the `*`; the parameters of `Pair` are `pos_or_kw`
  // and have no `default` key.
  EXPECT_EQ(json(n.toJSON(*parser)),
            R"({"default":"4","description":"","kind":"parameter","name":"n",)"
            R"("passingKind":"kw","path":"/std/prelude/Int","type":"Int"})");
  // Without any description the alias has no documentation section.
  EXPECT_EQ(bounded.getMarkdownDocString(), "");
  EXPECT_EQ(bounded.getSummary(), "");
  EXPECT_EQ(bounded.getDescription(), "");

  // A parameter bounded by the package's own trait is documented there.
  PublicAliasDecl sized = alias("shapes", "Sized");
  ASSERT_EQ(sized.getParameters().size(), 1u);
  EXPECT_EQ(sized.getParameters()[0].getTypeMetadata().path,
            "/docpkg/shapes/Shape");
  EXPECT_EQ(sized.getTypeText(), "Shape");
  EXPECT_EQ(sized.getWhereText(), "");
}

TEST_F(PublicAliasesTest, ConstraintsOfParameters) {
  // The where text brings its own leading space, so a missing clause adds nothing at all to the
  // signature.
  EXPECT_EQ(alias("shapes", "Flagged").getWhereText(), " where flag");
  PublicAliasDecl conforming = alias("shapes", "Conforming");
  EXPECT_EQ(conforming.getWhereText(), "");
  ASSERT_EQ(conforming.getParameters().size(), 1u);
  // A type joined from two traits gives a `traits` array with a path for each, in place of the
  // single `path` of a parameter with one type; `type` keeps the joined text.
  EXPECT_EQ(json(conforming.getParameters()[0].toJSON(*parser)),
            R"({"description":"","kind":"parameter","name":"T",)"
            R"("passingKind":"pos_or_kw","traits":[)"
            R"({"path":"/std/prelude/AnyType","type":"AnyType"},)"
            R"({"path":"/docpkg/shapes/Shape","type":"Shape"}],)"
            R"("type":"AnyType & Shape"})");
}

TEST_F(PublicAliasesTest, StabilityAndDeprecation) {
  // The rows keep the facts apart: `Marked` is stable without a version, `Old` is tracked but not
  // stable and carries the deprecation text, and `Width`, looked up without the stability package,
  // has both flags false.
  struct Case {
    const char *file, *name;
    bool stabilityPackage;
    bool tracked, stable;
    const char *since, *deprecated;
  } cases[] = {
      {"api", "Stable", true, true, true, "1.2", ""},
      {"api", "Marked", true, true, true, "", ""},
      {"api", "Unstable", true, true, false, "", ""},
      {"api", "Old", true, true, false, "", "'Old' is deprecated"},
      {"shapes", "Width", false, false, false, "", ""},
  };
  for (const Case &c : cases) {
    PublicAliasDecl decl = alias(c.file, c.name, c.stabilityPackage);
    llvm::json::Object object = decl.toJSON(*parser);
    EXPECT_EQ(object.getBoolean("isStabilityTracked"), c.tracked) << c.name;
    EXPECT_EQ(object.getBoolean("isStable"), c.stable) << c.name;
    // The optional is dereferenced, so toJSON must write this key and `deprecated` even when their
    // texts are empty.
    EXPECT_EQ(*object.getString("sinceVersion"), c.since) << c.name;
    EXPECT_EQ(*object.getString("deprecated"), c.deprecated) << c.name;
  }
  EXPECT_EQ(alias("api", "Stable", true).getPath(),
            "/docpkg/test_std_mock/api/#stable");
}

TEST_F(PublicAliasesTest, AnAliasInNoNamedModuleHasNoPath) {
  // An alias of the unnamed root, as tools may make one.
  ASTDecl *root = state().getTopLevelDecl();
  mlir::OpBuilder builder = root->getDeclEndBuilder();
  auto name = mlir::StringAttr::get(&context, "Loose");
  auto op = BROX::LIT::AliasDeclOp::create(
      builder, builder.getUnknownLoc(),
      BROX::ParamDeclAttr::get(name, mlir::IntegerType::get(&context, 64)),
      mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), 7));
  // The operation alone is only IR. addDecl registers the ASTDecl that PublicAliasDecl wraps, with
  // the unnamed root as its parent.
  ASTDecl *loose = state().getDeclResolver().addDecl(
      op.getOperation(), llvm::SMLoc(), name, root, {}, {}, -1);
  PublicAliasDecl decl(loose);
  EXPECT_EQ(decl.getName(), "Loose");
  EXPECT_EQ(decl.getPath(), "");
  llvm::json::Object object = decl.toJSON(*parser);
  // `get` gives null only for an absent key, so this tells a key left out from one holding an
  // empty text. The empty path seen above must not reach the JSON.
  EXPECT_EQ(object.get("path"), nullptr);
  EXPECT_EQ(object.get("type"), nullptr);
  EXPECT_EQ(*object.getString("signature"), "comptime Loose");
  EXPECT_FALSE(*object.getBoolean("isStabilityTracked"));
}

TEST_F(PublicAliasesTest, OnlyAliasDeclarationsAreAliases) {
  // EXPECT_DEATH runs the statement in a child process and matches what it writes to stderr, so
  // the constructor has to end the process and not merely return.
  EXPECT_DEATH(PublicAliasDecl(decl("shapes", "Box")),
               "a public alias needs a lit.alias.decl");
}

} // namespace
