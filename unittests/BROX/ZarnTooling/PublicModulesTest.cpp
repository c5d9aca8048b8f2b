//===- PublicModulesTest.cpp - Public modules and packages ----------------===//

#include "DocPackageFixture.h"

#include "BROX/ZarnTooling/PublicModules.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"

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

// Checks which members modules and packages list in their JSON, and in which order, mostly by
// reducing each array to its names. A missing array gives an empty list here, so tests that
// require an array to be present but empty dereference getArray themselves. Every entry has to be
// an object with a "name" string, as the lookups are dereferenced unchecked. Package tests use
// either the fixture package or a small tree of files that is written, parsed and resolved before
// it is converted.
std::vector<std::string> names(const llvm::json::Array *list) {
  std::vector<std::string> result;
  if (list)
    for (const llvm::json::Value &entry : *list)
      result.push_back(entry.getAsObject()->getString("name")->str());
  return result;
}

TEST_F(DocPackageTest, ModuleListsItsOwnMembers) {
  PublicModuleDecl shapes(module("shapes"));
  // A module has no declaration to show, yet the Markdown below still ends in a code block, which
  // then holds just an empty line.
  EXPECT_EQ(shapes.getDeclarationSnippet(*parser), "");
  EXPECT_EQ(shapes.getFullMarkdownString(*parser),
            "### module `shapes`\n"
            "\n---\n\n###\nShapes and the aliases around them.\n\n"
            "\n---\n\n###\n```zarn\n\n```");
  llvm::json::Object json = shapes.toJSON(*parser);
  EXPECT_EQ(json.getString("kind"), "module");
  EXPECT_EQ(json.getString("summary"), "Shapes and the aliases around them.");
  EXPECT_EQ(json.getString("description"), "");
  // The aliases are not sorted by name, unlike the modules of a package.
  EXPECT_THAT(names(json.getArray("aliases")),
              ElementsAre("Width", "Pair", "Bounded", "Sized", "Flagged",
                          "Conforming"));
  EXPECT_THAT(names(json.getArray("structs")), ElementsAre("Box"));
  EXPECT_THAT(names(json.getArray("traits")), ElementsAre("Shape"));
  // The array is present even though the module has no functions.
  EXPECT_THAT(*json.getArray("functions"), IsEmpty());
  // Members carry their complete objects.
  const llvm::json::Object *box =
      json.getArray("structs")->front().getAsObject();
  EXPECT_EQ(box->getString("signature"), "struct Box[T: AnyType, flag: Bool]");
  EXPECT_EQ(box->getArray("fields")->size(), 3u);

  // The trait the package's `__init__` imports is not its own.
  llvm::json::Object init =
      PublicModuleDecl(module("__init__")).toJSON(*parser);
  EXPECT_THAT(*init.getArray("traits"), IsEmpty());
  EXPECT_THAT(names(init.getArray("aliases")), ElementsAre("Version"));
}

TEST_F(DocPackageTest, PackageNestsModulesAndPackages) {
  PublicPackageDecl docpkg(package);
  EXPECT_EQ(docpkg.getDeclarationSnippet(*parser), "");
  llvm::json::Object json = docpkg.toJSON(*parser);
  EXPECT_EQ(json.getString("kind"), "package");
  EXPECT_EQ(json.getString("name"), "docpkg");
  EXPECT_EQ(json.getString("summary"),
            "A package whose declarations the documentation tests read.");
  // "__init__" first, the others by name.
  EXPECT_THAT(names(json.getArray("modules")),
              ElementsAre("__init__", "mathx", "shapes"));
  // A nested package appears under "packages" only, not among the modules, and carries its own
  // complete object with the same two arrays.
  EXPECT_THAT(names(json.getArray("packages")), ElementsAre("test_std_mock"));
  const llvm::json::Object *mock =
      json.getArray("packages")->front().getAsObject();
  EXPECT_EQ(mock->getString("kind"), "package");
  EXPECT_THAT(names(mock->getArray("modules")), ElementsAre("__init__", "api"));
  EXPECT_THAT(*mock->getArray("packages"), IsEmpty());
  // Index 1 relies on the order checked above: "__init__", "mathx", "shapes".
  const llvm::json::Object *mathx =
      json.getArray("modules")->data()[1].getAsObject();
  // scale stays in front of plain, so functions are not put in name order either.
  EXPECT_THAT(names(mathx->getArray("functions")),
              ElementsAre("scale", "plain"));
}

/// Packages written for one test.
class PackagesTest : public ToolingTest {};

TEST_F(PackagesTest, PrivateModulesAndUndocumentedSyntheticsAreLeftOut) {
  tree.write("lib/__init__.zarn", "");
  // b is written before a, so the expected order cannot come from the order of writing.
  tree.write("lib/b.zarn", "def f():\n    pass\n");
  tree.write("lib/a.zarn", "comptime X = 1\n");
  // The leading underscore makes this module private, and it must be missing from the list below.
  tree.write("lib/_private.zarn", "comptime Y = 1\n");
  tree.write("lib/inner/__init__.zarn", "");
  std::unique_ptr<ZarnParserContext> parser = makeContext();
  ASTDecl *lib = parser->parseFileOrPackageNonRecursive(tree.at("lib"));
  ASSERT_NE(lib, nullptr);
  // Nothing refers to a or b, because lib's "__init__" is empty. Passing false keeps such
  // unreferenced declarations, which the listing needs.
  parser->getSharedState().getDeclResolver().resolveAllReferencedFrom(
      lib, /*eraseUnreferenced=*/false);
  ASSERT_THAT(messages, IsEmpty());
  llvm::json::Object json = PublicPackageDecl(lib).toJSON(*parser);
  EXPECT_THAT(names(json.getArray("modules")),
              ElementsAre("__init__", "a", "b"));
  EXPECT_THAT(names(json.getArray("packages")), ElementsAre("inner"));
  // Without a doc string the key is still there, holding an empty string.
  EXPECT_EQ(json.getString("summary"), "");
}

} // namespace
