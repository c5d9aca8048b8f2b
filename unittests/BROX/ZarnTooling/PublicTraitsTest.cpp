//===- PublicTraitsTest.cpp - Public traits, children and parent traits ---===//

#include "DocPackageFixture.h"

#include "BROX/ZarnTooling/PublicFunctions.h"
#include "BROX/ZarnTooling/PublicTraits.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"

#include "llvm/Support/FormatVariadic.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX::LIT;
using Q::Testing::DocPackageTest;
using Q::Testing::ToolingTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks what a trait becomes as public documentation: its Markdown, its JSON, the order of its
// functions and its list of parents. One test reads the shared fixture package, while the
// TraitsTest cases write a small module, parse and resolve it through load(), and pick traits out
// of it by name. A PublicTraitDecl wraps the declaration, and names() reduces the arrays of its
// toJSON() result to plain name lists. load() has to run before that, because it creates the
// parser that toJSON() is given. The sort ranks behind the function order are also checked alone,
// without a parser.
std::string print(llvm::json::Value value) {
  return llvm::formatv("{0:2}", value).str();
}

TEST_F(DocPackageTest, TraitRendersMarkdownAndJSON) {
  PublicTraitDecl shape(decl("shapes", "Shape"));
  EXPECT_EQ(shape.getFullMarkdownString(*parser),
            "### trait `Shape`\n"
            "\n---\n\n###\nSomething with an area.\n\n"
            "\n---\n\n###\n```zarn\ntrait Shape\n```");
  // The comparison is on text. It is stable because LLVM's JSON writer emits object keys in sorted
  // order, so a new key belongs at its alphabetical place with the same two-space indentation.
  EXPECT_EQ(print(shape.toJSON(*parser)), R"json({
  "aliases": [],
  "deprecated": "",
  "description": "",
  "fields": [],
  "functions": [
    {
      "kind": "function",
      "name": "area",
      "overloads": [
        {
          "args": [
            {
              "convention": "imm",
              "description": "",
              "kind": "argument",
              "name": "self",
              "passingKind": "pos_or_kw",
              "type": "_Self"
            }
          ],
          "async": false,
          "constraints": "",
          "deprecated": "",
          "description": "",
          "hasDefaultImplementation": false,
          "isImplicitConversion": false,
          "isStabilityTracked": false,
          "isStable": false,
          "isStatic": false,
          "kind": "function",
          "name": "area",
          "parameters": [],
          "raises": false,
          "raisesDoc": "",
          "returns": {
            "type": "Int"
          },
          "signature": "def area(self) -> Int",
          "sinceVersion": "",
          "summary": "The area."
        }
      ]
    }
  ],
  "isStabilityTracked": false,
  "isStable": false,
  "kind": "trait",
  "name": "Shape",
  "parentTraits": [
    {
      "name": "AnyType",
      "path": "/std/prelude/AnyType"
    }
  ],
  "sinceVersion": "",
  "summary": "Something with an area."
})json");
}

/// Traits of a module written for one test, resolved.
class TraitsTest : public ToolingTest {
protected:
  // Parses the source as traits.zarn, which gives the module the name "traits", and resolves
  // everything in it. Each call replaces the parser and so destroys the previous context. If
  // parsing gives null, the expectation fails, resolving is skipped and null goes back, so that
  // the caller's ASSERT_TRUE ends the test.
  ASTDecl *load(llvm::StringRef source) {
    parser = makeContext();
    std::string file = tree.write("traits.zarn", source);
    module = parser->parseFileOrPackageNonRecursive(file);
    EXPECT_NE(module, nullptr);
    if (module)
      parser->getSharedState().getDeclResolver().resolveAllWithin(module);
    return module;
  }

  // Keeps the order of the array. A null list gives an empty result, so a missing key and an empty
  // array look alike here. Entries must be objects with a string "name", since both lookups are
  // dereferenced directly.
  std::vector<std::string> names(const llvm::json::Array *list) {
    std::vector<std::string> result;
    if (list)
      for (const llvm::json::Value &entry : *list)
        result.push_back(entry.getAsObject()->getString("name")->str());
    return result;
  }

  std::unique_ptr<ZarnParserContext> parser;
  ASTDecl *module = nullptr;
};

TEST_F(TraitsTest, ChildrenPutSpecialMethodsFirstAndHidePrivateOnes) {
  ASSERT_TRUE(load(R"zarn(
trait Ordered:
    def b(self):
        ...

    def a(self, x: Int):
        ...

    def __eq__(self, other: Self) -> Bool:
        ...

    def _hidden(self):
        ...

    def a(self, x: Bool):
        ...

    def __init__(out self):
        ...
)zarn"));
  ASSERT_THAT(messages, IsEmpty());
  ASTDecl *ordered = only(module, "Ordered");
  // The source order is b, a, __eq__, _hidden, a, __init__. Special methods move to the front by
  // rank, _hidden is dropped, and b stays ahead of a because ordinary names tie and keep their
  // source order.
  auto functions = extractChildDecls<PublicFunctionDecl, FnOp>(*ordered);
  std::vector<std::string> order;
  for (const PublicFunctionDecl &fn : functions)
    order.push_back(fn.getName().str());
  // Both overloads of a sit together under the one name-table entry.
  EXPECT_THAT(order, ElementsAre("__init__", "__eq__", "b", "a", "a"));

  // toJSON() folds the overloads of one name into one entry, so the five declarations above become
  // four functions.
  llvm::json::Object json = PublicTraitDecl(ordered).toJSON(*parser);
  EXPECT_THAT(names(json.getArray("functions")),
              ElementsAre("__init__", "__eq__", "b", "a"));
  // The last entry is a, and it has to hold both the x: Int and the x: Bool form.
  EXPECT_EQ(json.getArray("functions")
                ->back()
                .getAsObject()
                ->getArray("overloads")
                ->size(),
            2u);
}

// Base declares the destructor, Child only inherits it, and Owner inherits it and declares it
// again. Only the purely inherited one may be missing from the output.
TEST_F(TraitsTest, InheritedDestructorIsLeftOut) {
  ASSERT_TRUE(load(R"zarn(
trait Base:
    def __deinit__(deinit self):
        ...

trait Child(Base):
    def run(self):
        ...

trait Owner(Base):
    def __deinit__(deinit self):
        ...
)zarn"));
  ASSERT_THAT(messages, IsEmpty());
  EXPECT_THAT(names(PublicTraitDecl(only(module, "Base"))
                        .toJSON(*parser)
                        .getArray("functions")),
              ElementsAre("__deinit__"));
  // Contains is used instead of ElementsAre, so this pins run and the absent destructor but leaves
  // other inherited functions open.
  std::vector<std::string> child = names(PublicTraitDecl(only(module, "Child"))
                                             .toJSON(*parser)
                                             .getArray("functions"));
  EXPECT_THAT(child, ::testing::Not(::testing::Contains("__deinit__")));
  EXPECT_THAT(child, ::testing::Contains("run"));
  EXPECT_THAT(names(PublicTraitDecl(only(module, "Owner"))
                        .toJSON(*parser)
                        .getArray("functions")),
              ElementsAre("__deinit__"));
}

TEST_F(TraitsTest, ParentTraitsAreSortedByNameAndNeverListTheTrait) {
  ASSERT_TRUE(load(R"zarn(
trait B:
    pass

trait Abcd:
    pass

trait Abc:
    pass

trait Child(B, Abcd, Abc, B):
    """A trait with parents.

    Parameters:
        none: Stays in the description.
    """
    pass
)zarn"));
  ASSERT_THAT(messages, IsEmpty());
  PublicTraitDecl child(only(module, "Child"));
  // The first sentence goes to the summary. The Parameters section stays because Child has no
  // parameter it could describe, and only the common docstring indentation is removed.
  EXPECT_EQ(child.getDescription(),
            "Parameters:\n    none: Stays in the description.");
  llvm::json::Object json = child.toJSON(*parser);
  const llvm::json::Array *parents = json.getArray("parentTraits");
  ASSERT_NE(parents, nullptr);
  // Every trait refines AnyType, which the standard prelude declares.
  EXPECT_THAT(names(parents), ElementsAre("Abc", "Abcd", "AnyType", "B"));
  for (const llvm::json::Value &parent : *parents) {
    // get() returns null only for an absent key, so an empty condition would fail as well.
    EXPECT_EQ(parent.getAsObject()->get("condition"), nullptr);
    // The module "traits" declares the others, so each has a page under it.
    llvm::StringRef name = *parent.getAsObject()->getString("name");
    EXPECT_EQ(parent.getAsObject()->getString("path"),
              name == "AnyType" ? "/std/prelude/AnyType"
                                : ("/traits/" + name).str());
  }
  EXPECT_EQ(child.getDeclarationSnippet(*parser), "trait Child");
}

// Only the relation between ranks matters, not their values. Ordinary names share one rank
// whatever their spelling, and __custom__ shares it too: double underscores alone do not make a
// method special.
TEST(ChildSortRankTest, SpecialMethodsComeFirstByKind) {
  EXPECT_LT(getChildSortRank("__new__"), getChildSortRank("__init__"));
  EXPECT_LT(getChildSortRank("__init__"), getChildSortRank("__deinit__"));
  EXPECT_LT(getChildSortRank("__ior__"), getChildSortRank("a"));
  EXPECT_EQ(getChildSortRank("a"), getChildSortRank("zebra"));
  EXPECT_EQ(getChildSortRank("__custom__"), getChildSortRank("a"));
}

} // namespace
