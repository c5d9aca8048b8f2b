//===- ZarnASTRefTest.cpp - Declaration and type handles ------------------===//

#include "ToolingFixture.h"

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "BROX/ZarnParser/IRValues.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/Builders.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX::LIT;
using Q::Testing::ToolingTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

namespace {

constexpr llvm::StringLiteral kHandles = R"zarn(
struct Point:
    var x: Int

    def get(self) -> Int:
        return self.x

struct Box[T: AnyType]:
    var count: Int

trait Shape:
    def area(self) -> Int:
        ...

comptime Width = Int

def add(a: Int, b: Int) -> Int:
    var total = a
    return total

@deprecated("'old' is deprecated")
def old():
    pass
)zarn";

class HandlesTest : public ToolingTest {
protected:
  void SetUp() override {
    parser = makeContext();
    std::string file = tree.write("shapes.zarn", kHandles);
    module = parser->parseFileOrPackageNonRecursive(file);
    ASSERT_NE(module, nullptr);
    parser->getSharedState().getDeclResolver().resolveAllWithin(module);
    ASSERT_THAT(messages, IsEmpty());
  }

  SharedState &state() { return parser->getSharedState(); }

  std::unique_ptr<ZarnParserContext> parser;
  ASTDecl *module = nullptr;
};

TEST_F(HandlesTest, NamesOfDeclarations) {
  ASTDecl *point = only(module, "Point");
  ASTDecl *add = only(module, "add");
  ASSERT_TRUE(point && add);
  struct Case {
    ASTDecl *decl;
    const char *name;
  } cases[] = {
      {module, "shapes"},
      {point, "Point"},
      {only(point, "x"), "x"},
      {only(point, "get"), "get"},
      {only(module, "Shape"), "Shape"},
      {only(module, "Width"), "Width"},
      {add, "add"},
      {only(add, "a"), "a"},
      {only(add, "b"), "b"},
      {only(add, "total"), "total"},
      {only(only(module, "Box"), "T"), "T"},
  };
  for (const Case &c : cases) {
    ASSERT_NE(c.decl, nullptr) << c.name;
    EXPECT_THAT(ZarnASTDeclRef(c.decl).getName(), Optional(llvm::StringRef(c.name)))
        << c.name;
  }
  // The parameter is found as one; the argument is the function's own.
  EXPECT_TRUE(getIfParameter(only(only(module, "Box"), "T")));
  EXPECT_TRUE(getIfNotOwnedFunctionArgument(only(add, "a")));
  EXPECT_FALSE(getIfParameter(only(add, "a")));
}

} // namespace
