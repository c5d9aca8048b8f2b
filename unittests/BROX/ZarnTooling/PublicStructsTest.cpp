//===- PublicStructsTest.cpp - Public structs -----------------------------===//

#include "DocPackageFixture.h"

#include "BROX/ZarnTooling/PublicStructs.h"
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

// Checks the Markdown, JSON and declaration snippets of structs, with most attention to the list
// of traits. A struct's traits are gathered from its own header, from what those traits bring
// along, from the prelude and from extensions, and then shown in name order, with a condition
// where one applies. Box from the fixture package covers the complete output, while
// StructsTest::load parses and resolves a short source for each special case and must run before
// parser or module is used. The last test needs no source at all, as it only maps conventions to
// keywords.
std::string print(llvm::json::Value value) {
  return llvm::formatv("{0:2}", value).str();
}

TEST_F(DocPackageTest, ParametricStructRendersMarkdown) {
  PublicStructDecl box(decl("shapes", "Box"));
  // The traits follow the signature as a "#" comment inside the code block, so they are not part
  // of the signature itself. The constraint from the doc string gets its own section, and the
  // fields do not appear in the Markdown.
  EXPECT_EQ(box.getFullMarkdownString(*parser),
            "### struct `Box`\n"
            "\n---\n\n###\n"
            "A box of values.\n"
            "\n#### Parameters:\n"
            "&nbsp;&nbsp;T: The element type.\n"
            "\\\n"
            "&nbsp;&nbsp;flag: Whether the box is a shape.\n"
            "\n#### Constraints:\n"
            "&nbsp;&nbsp;Only a flagged box is a shape.\n"
            "\n"
            "\n---\n\n###\n```zarn\n"
            "struct Box[T: AnyType, flag: Bool]\n"
            "# Traits: AnyType, Deinitable, Movable, Shape (where flag)\n"
            "```");
}

TEST_F(DocPackageTest, ParametricStructConvertsToJSON) {
  PublicStructDecl box(decl("shapes", "Box"));
  llvm::SmallVector<std::pair<uint32_t, uint32_t>> ranges;
  // The ranges are half open offsets into the returned text. "struct Box[" takes 11 characters, so
  // "T: AnyType" spans 11 to 21, and after the comma and space "flag: Bool" spans 23 to 33.
  std::string signature = box.getSignature(*parser, &ranges);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(llvm::StringRef(signature).slice(ranges[0].first, ranges[0].second),
            "T: AnyType");
  EXPECT_EQ(llvm::StringRef(signature).slice(ranges[1].first, ranges[1].second),
            "flag: Bool");
  // Methods are grouped into overload sets even when there is just one. The self argument has no
  // "path", since its type is "Self", and the undocumented result has no "doc" key, although other
  // missing texts are empty strings. Only Shape has a "condition", because the other three traits
  // hold for every Box. LLVM sorts the keys when printing, so only array order depends on toJSON.
  EXPECT_EQ(print(box.toJSON(*parser)), R"json({
  "aliases": [],
  "constraints": "Only a flagged box is a shape.",
  "convention": "memory_only",
  "deprecated": "",
  "description": "",
  "fields": [
    {
      "description": "Note:\n    Never negative.",
      "kind": "field",
      "name": "count",
      "summary": "How many values there are.",
      "type": "Int"
    },
    {
      "description": "",
      "kind": "field",
      "name": "label",
      "summary": "The label's width.",
      "type": "Int"
    },
    {
      "description": "",
      "kind": "field",
      "name": "spare",
      "summary": "",
      "type": "Int"
    }
  ],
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
              "type": "Self"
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
          "summary": ""
        }
      ]
    }
  ],
  "isStabilityTracked": false,
  "isStable": false,
  "kind": "struct",
  "name": "Box",
  "parameters": [
    {
      "description": "The element type.",
      "kind": "parameter",
      "name": "T",
      "passingKind": "pos_or_kw",
      "path": "/std/prelude/AnyType",
      "type": "AnyType"
    },
    {
      "description": "Whether the box is a shape.",
      "kind": "parameter",
      "name": "flag",
      "passingKind": "pos_or_kw",
      "path": "/std/prelude/Bool",
      "type": "Bool"
    }
  ],
  "parentTraits": [
    {
      "name": "AnyType",
      "path": "/std/prelude/AnyType"
    },
    {
      "name": "Deinitable",
      "path": "/std/prelude/Deinitable"
    },
    {
      "name": "Movable",
      "path": "/std/prelude/Movable"
    },
    {
      "condition": "flag",
      "name": "Shape",
      "path": "/docpkg/shapes/Shape"
    }
  ],
  "signature": "struct Box[T: AnyType, flag: Bool]",
  "sinceVersion": "",
  "summary": "A box of values."
})json");
}

/// Structs of a module written for one test, resolved.
class StructsTest : public ToolingTest {
protected:
  // Gives null after a recorded failure if parsing fails, which is why callers use ASSERT_TRUE.
  // Unlike its counterpart for functions it always resolves, because the trait lists checked here
  // are those of resolved structs.
  ASTDecl *load(llvm::StringRef source) {
    parser = makeContext();
    std::string file = tree.write("structs.zarn", source);
    module = parser->parseFileOrPackageNonRecursive(file);
    EXPECT_NE(module, nullptr);
    if (module)
      parser->getSharedState().getDeclResolver().resolveAllWithin(module);
    return module;
  }

  // Has to stay alive while module and the structs found in it are in use, and is passed to each
  // rendering call. A new load replaces both members.
  std::unique_ptr<ZarnParserContext> parser;
  ASTDecl *module = nullptr;
};

TEST_F(StructsTest, SnippetListsResolvedTraitsInNameOrder) {
  ASSERT_TRUE(load(R"zarn(
trait B:
    pass

trait A:
    pass

struct Both[flag: Bool](B, A where flag):
    pass

struct Plain(TrivialRegisterPassable):
    """Only a summary.

    Parameters:
        none: Matches nothing.
    """
    var z: Int
    var a: Int
)zarn"));
  ASSERT_THAT(messages, IsEmpty());
  // The source declares and lists B before A, so the expected order can only come from sorting by
  // name: A, AnyType, B, and so on. The condition stays attached to A when it moves to the front.
  PublicStructDecl both(only(module, "Both"));
  // Every struct conforms to the prelude's AnyType, Deinitable and Movable.
  EXPECT_EQ(both.getDeclarationSnippet(*parser),
            "struct Both[flag: Bool]\n"
            "# Traits: A (where flag), AnyType, B, Deinitable, Movable");
  // Only traits with a condition have an entry, so B and the three prelude traits add nothing to
  // the count.
  EXPECT_EQ(both.getConformanceConditions().size(), 1u);

  // Traits without conditions; fields keep their order.
  PublicStructDecl plain(only(module, "Plain"));
  // One trait is named in the source but seven are listed: three that every struct has,
  // TrivialRegisterPassable itself, and Copyable, ImplicitlyCopyable and RegisterPassable, which
  // come with it.
  EXPECT_EQ(plain.getDeclarationSnippet(*parser),
            "struct Plain\n# Traits: AnyType, Copyable, Deinitable, "
            "ImplicitlyCopyable, Movable, RegisterPassable, "
            "TrivialRegisterPassable");
  llvm::json::Object json = plain.toJSON(*parser);
  // The convention follows from the trait; Box, which lacks it, is "memory_only".
  EXPECT_EQ(json.getString("convention"), "register_passable_trivial");
  // The doc string documents a parameter that the struct does not have. That section must not
  // spill over into the description.
  EXPECT_EQ(json.getString("description"), "");
  std::vector<std::string> fields;
  for (const llvm::json::Value &field : *json.getArray("fields"))
    fields.push_back(field.getAsObject()->getString("name")->str());
  // z comes before a as in the source. Sorting fields like traits would misstate the order of
  // declaration.
  EXPECT_THAT(fields, ElementsAre("z", "a"));
  std::vector<std::string> parents;
  for (const llvm::json::Value &parent : *json.getArray("parentTraits")) {
    // A trait that always holds has no "condition" key at all, rather than an empty one.
    EXPECT_EQ(parent.getAsObject()->get("condition"), nullptr);
    parents.push_back(parent.getAsObject()->getString("name")->str());
  }
  EXPECT_THAT(parents,
              ElementsAre("AnyType", "Copyable", "Deinitable",
                          "ImplicitlyCopyable", "Movable", "RegisterPassable",
                          "TrivialRegisterPassable"));
}

// The traits an extension in the struct's module adds are the struct's:
// the snippet and the JSON's parents list them beside its own.
TEST_F(StructsTest, TraitsOfExtensionsAreListed) {
  // The first extension adds a trait and a method, the second only a method, so the second must
  // leave the trait list unchanged.
  ASSERT_TRUE(load(R"zarn(
trait Shown:
    def shown(self) -> Int:
        return 1

trait Told:
    pass

struct Pt(Told):
    var x: Int

__extension Pt(Shown):
    def doubled(self) -> Int:
        return self.x * 2

__extension Pt:
    def tripled(self) -> Int:
        return self.x * 3
)zarn"));
  ASSERT_THAT(messages, IsEmpty());
  PublicStructDecl pt(only(module, "Pt"));
  // Told comes from the struct and Shown from the extension. They are merged before sorting, and
  // nothing in the output tells them apart.
  EXPECT_EQ(pt.getDeclarationSnippet(*parser),
            "struct Pt\n# Traits: AnyType, Deinitable, Movable, Shown, Told");
  llvm::json::Object json = pt.toJSON(*parser);
  std::vector<std::string> parents;
  for (const llvm::json::Value &parent : *json.getArray("parentTraits"))
    parents.push_back(parent.getAsObject()->getString("name")->str());
  EXPECT_THAT(parents,
              ElementsAre("AnyType", "Deinitable", "Movable", "Shown", "Told"));
}

// A plain TEST, since the function takes just the enum value and needs neither parser nor files.
TEST(ConventionKeywordTest, EveryConventionHasItsKeyword) {
  EXPECT_EQ(getConventionKeyword(TypeConvention::memory_only), "memory_only");
  EXPECT_EQ(getConventionKeyword(TypeConvention::register_passable),
            "register_passable");
  EXPECT_EQ(getConventionKeyword(TypeConvention::register_passable_trivial),
            "register_passable_trivial");
  // An unspecified convention is valid input and gives an empty string.
  EXPECT_EQ(getConventionKeyword(TypeConvention::unspecified), "");
}

} // namespace
