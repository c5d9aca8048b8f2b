//===- PublicDeclFactoryTest.cpp - The public form of any declaration -----===//

#include "ToolingFixture.h"

#include "BROX/ZarnTooling/PublicDeclFactory.h"
#include "BROX/ZarnTooling/PublicFunctions.h"
#include "BROX/ZarnTooling/PublicVariables.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>

using namespace Q;
using namespace Q::BROX::LIT;
using Q::Testing::ToolingTest;
using ::testing::IsEmpty;

namespace {

// Checks that ZarnASTDeclRef::getDecl turns a declaration into the public form of its kind, or
// into null where it has none. SetUp parses and resolves the source below into `module`; the tests
// then find declarations by name with `only` and `localOf` and compare kinds, often through
// `kindOf`. Later tests register further operations and values with the resolver by hand, to reach
// cases one at a time: variables of kind `arg`, references to parameters, function values and an
// empty value.
constexpr llvm::StringLiteral kEveryKind = R"zarn(
"""Every kind of declaration."""

from std.collections import List
import std.collections as coll

struct Point[T: AnyType]:
    var x: Int

    def move(self, owned_by: Int, var copied: Int) -> Int:
        var local = copied
        return local

trait Shape:
    pass

comptime Width = Int

def scale[factor: Int](x: Int) -> Int:
    return x

def named(x: Int, out r: Int):
    r = x
)zarn";

// gtest makes a new fixture object for each test, and SetUp a new parser and module, so what one
// test adds to the resolver is not seen by the next.
class FactoryTest : public ToolingTest {
protected:
  // A failed ASSERT here makes gtest skip the test body, so the tests may use `module` without
  // checking it.
  void SetUp() override {
    parser = makeContext();
    std::string file = tree.write("kinds.zarn", kEveryKind);
    module = parser->parseFileOrPackageNonRecursive(file);
    ASSERT_NE(module, nullptr);
    // Resolving comes before the check of `messages`, so that the check covers diagnostics of
    // resolving as well as of parsing.
    resolver().resolveAllWithin(module);
    ASSERT_THAT(messages, IsEmpty());
  }

  DeclResolver &resolver() {
    return parser->getSharedState().getDeclResolver();
  }

  /// The kind name of the public form, or "none".
  std::string kindOf(ASTDecl *decl) {
    std::unique_ptr<PublicDecl> made = ZarnASTDeclRef(decl).getDecl();
    return made ? getKindName(made->getKind()).str() : "none";
  }

  /// The local variable declaration `name` of `fn`'s body.
  ASTDecl *localOf(ASTDecl *fn, llvm::StringRef name) {
    // The table keeps a list of declarations for each name, of which the first is taken. The
    // result stays null if the function has no table, no such name or an empty list, so callers
    // assert on it.
    ASTDecl *found = nullptr;
    if (const ASTDecl::NameTable *table = fn->getNameTable())
      for (const auto &entry : *table)
        if (entry.first.getValue() == name && !entry.second.empty())
          found = entry.second.front();
    return found;
  }

  std::unique_ptr<ZarnParserContext> parser;
  ASTDecl *module = nullptr;
};

TEST_F(FactoryTest, EveryDeclarationKindGetsItsPublicForm) {
  ASTDecl *point = only(module, "Point");
  ASTDecl *move = only(point, "move");
  struct Case {
    ASTDecl *decl;
    const char *kind;
  } cases[] = {
      {module, "module"},
      // A name imported from a module is what it names; a bound module
      // import shows as a module.
      {only(module, "List"), "struct"},
      {only(module, "coll"), "module"},
      {point, "struct"},
      {only(point, "x"), "field"},
      {move, "function"},
      {only(module, "Shape"), "trait"},
      {only(module, "Width"), "alias"},
      {only(module, "scale"), "function"},
  };
  for (const Case &c : cases) {
    // `kindOf` and the failure message below both read the declaration, so a null one has to stop
    // the test here.
    ASSERT_NE(c.decl, nullptr) << c.kind;
    EXPECT_EQ(kindOf(c.decl), c.kind)
        << ZarnASTDeclRef(c.decl).getName()->str();
  }
}

TEST_F(FactoryTest, PackagesGetThePackageForm) {
  tree.write("pkg/__init__.zarn", "");
  tree.write("pkg/m.zarn", "comptime X = 1\n");
  // The parser is given the directory, not a file. Nothing resolves the package afterwards: the
  // kind must be known from the parse alone.
  ASTDecl *pkg = parser->parseFileOrPackageNonRecursive(tree.at("pkg"));
  ASSERT_NE(pkg, nullptr);
  EXPECT_EQ(kindOf(pkg), "package");
}

TEST_F(FactoryTest, ArgumentsAreTheirFunctionsArguments) {
  // An argument the body reads as a value, not through a variable.
  ASTDecl *move = only(only(module, "Point"), "move");
  ASTDecl *copied = localOf(move, "copied");
  ASSERT_NE(copied, nullptr);
  // Guards the case under test: a `copied` backed by a variable operation would exercise the
  // lookup that ArgumentVariablesAreFoundByName covers instead.
  ASSERT_FALSE(copied->getOpAs<VarDeclOp>());
  std::unique_ptr<PublicDecl> argument = ZarnASTDeclRef(copied).getDecl();
  ASSERT_NE(argument, nullptr);
  EXPECT_EQ(argument->getKind(), PublicDecl::Kind::Argument);
  EXPECT_EQ(argument->getName(), "copied");

  // A named result returned in registers is a variable of kind `arg` that
  // names no argument: it stays a variable.
  ASTDecl *result = localOf(only(module, "named"), "r");
  ASSERT_NE(result, nullptr);
  auto var = result->getOpAs<VarDeclOp>();
  ASSERT_TRUE(var);
  ASSERT_EQ(var.getKind(), VarDeclKind::arg);
  EXPECT_EQ(kindOf(result), "variable");

  // A local variable stays a variable.
  ASTDecl *local = localOf(move, "local");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(kindOf(local), "variable");

  // An index at or past the argument count has no argument.
  auto function = std::make_unique<PublicFunctionDecl>(ZarnASTDeclRef(move));
  // `move` takes `self`, `owned_by` and `copied`, so the count is 3: index 2 is the last that
  // gives an argument, and 3 gives null. The declaration passed is the same both times, so the
  // index alone decides.
  unsigned count = function->getArguments().size();
  EXPECT_EQ(count, 3u);
  EXPECT_NE(createPublicArgumentDecl(copied, count - 1), nullptr);
  EXPECT_EQ(createPublicArgumentDecl(copied, count), nullptr);
}

TEST_F(FactoryTest, ArgumentVariablesAreFoundByName) {
  ASTDecl *named = only(module, "named");
  auto fn = named->getOpAs<FnOp>();
  ASSERT_TRUE(fn);
  ASTDecl *result = localOf(named, "r");
  ASSERT_NE(result, nullptr);
  auto original = result->getOpAs<VarDeclOp>();
  ASSERT_TRUE(original);
  // Variables of kind `arg`: one of an argument's name, one of a name no
  // argument has.
  struct Case {
    const char *name, *kind;
  } cases[] = {{"x", "argument"}, {"stray", "variable"}};
  for (const Case &c : cases) {
    mlir::OpBuilder builder(fn.getBodyRegion());
    builder.setInsertionPointAfter(original);
    // Cloning the variable of `r` keeps its kind `arg`, so the name is the only thing that differs
    // between the rows. `named` has an argument `x` and none called `stray`.
    auto copy = llvm::cast<VarDeclOp>(builder.clone(*original));
    auto name = mlir::StringAttr::get(&context, c.name);
    copy.setNameAttr(name);
    // The new name goes both into the operation and into the declaration, and `named` is the
    // parent whose arguments are searched.
    ASTDecl *decl = resolver().addDecl(copy.getOperation(), llvm::SMLoc(), name,
                                       named, {}, {}, -1);
    std::unique_ptr<PublicDecl> made = ZarnASTDeclRef(decl).getDecl();
    ASSERT_NE(made, nullptr) << c.name;
    EXPECT_EQ(getKindName(made->getKind()), c.kind) << c.name;
    EXPECT_EQ(made->getName(), c.name);
    copy->erase();
  }
}

TEST_F(FactoryTest, ParametersAreFoundByNameInTheirOwner) {
  ASTDecl *scale = only(module, "scale");
  ASTDecl *point = only(module, "Point");
  // Registers a value that refers to a parameter by its stored name. The declaration itself is
  // called "p" each time, so a result named `factor` or `T` must come from the owner's parameters.
  auto addParam = [&](llvm::StringRef stored, ASTDecl *owner) {
    auto param = Q::BROX::ParamDeclAttr::get(llvm::StringRef(stored),
                                             mlir::IndexType::get(&context));
    return resolver().addFullyResolvedDecl(
        mlir::TypedAttr(Q::BROX::ParamDeclRefAttr::get(param)), "p",
        llvm::SMLoc(), owner);
  };
  // The stored name may carry a prefix and a backquoted suffix: "scale.factor`1" has to find
  // `factor`, while the plain "T" below finds `T`.
  std::unique_ptr<PublicDecl> factor =
      ZarnASTDeclRef(addParam("scale.factor`1", scale)).getDecl();
  ASSERT_NE(factor, nullptr);
  EXPECT_EQ(factor->getKind(), PublicDecl::Kind::Parameter);
  EXPECT_EQ(factor->getName(), "factor");

  std::unique_ptr<PublicDecl> t =
      ZarnASTDeclRef(addParam("T", point)).getDecl();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getName(), "T");

  // No parameter of that name, and an owner without parameters.
  EXPECT_EQ(ZarnASTDeclRef(addParam("missing", scale)).getDecl(), nullptr);
  // `T` was just found in `Point`, so null here shows that the search stays within the given
  // owner.
  EXPECT_EQ(ZarnASTDeclRef(addParam("T", only(module, "Shape"))).getDecl(),
            nullptr);
}

TEST_F(FactoryTest, FunctionValuesAndLooseValues) {
  auto generator = llvm::cast<Q::BROX::FuncTypeGeneratorType>(
      mlir::parseType("!brox.generator<<>!lit.fn<(\"x\": i1) -> ()> metadata "
                      "#brox.pog_list<[]>>",
                      &context));
  ASTDecl *callback = resolver().addFullyResolvedDecl(
      ASTType(mlir::Type(generator)).getPValue(), "callback", llvm::SMLoc(),
      module);
  std::unique_ptr<PublicDecl> fn = ZarnASTDeclRef(callback).getDecl();
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->getKind(), PublicDecl::Kind::Function);
  // The value is a function type with no declared function behind it, so the snippet has no name
  // between `def` and the argument list, although the declaration is called "callback".
  EXPECT_EQ(fn->getDeclarationSnippet(*parser), "def (x: __mlir_type.i1)");

  // A value that is neither a function, an argument nor a parameter.
  ASTDecl *nothing = resolver().addFullyResolvedDecl(DeclValue(), "nothing",
                                                     llvm::SMLoc(), module);
  EXPECT_EQ(ZarnASTDeclRef(nothing).getDecl(), nullptr);
}

} // namespace
