//===- ZarnASTRefTest.cpp - Declaration and type handles ------------------===//

#include "ToolingFixture.h"

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "BROX/ZarnParser/Emit/IRValues.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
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
    EXPECT_THAT(ZarnASTDeclRef(c.decl).getName(),
                Optional(llvm::StringRef(c.name)))
        << c.name;
  }
  // The parameter is found as one; the argument is the function's own.
  EXPECT_TRUE(getIfParameter(only(only(module, "Box"), "T")));
  EXPECT_TRUE(getIfNotOwnedFunctionArgument(only(add, "a")));
  EXPECT_FALSE(getIfParameter(only(add, "a")));
}

TEST_F(HandlesTest, TypesOfDeclarations) {
  ASTDecl *add = only(module, "add");
  struct Case {
    ASTDecl *decl;
    const char *text;
  } cases[] = {
      {only(module, "Point"), "Point"},
      {only(module, "Box"), "Box[T]"},
      {only(module, "Shape"), "_Self"},
      {add, "def(a: Int, b: Int) thin -> Int"},
      {only(module, "old"), "def() thin -> None"},
      {only(add, "total"), "ref[total] Int"},
  };
  for (const Case &c : cases) {
    ZarnASTTypeRef type = ZarnASTDeclRef(c.decl).getType();
    ASSERT_TRUE(type) << c.text;
    EXPECT_EQ(type.getAsString(state()), c.text);
  }
  // Aliases, fields, modules and values have no type of their own.
  for (ASTDecl *decl : {only(module, "Width"), only(only(module, "Point"), "x"),
                        module, only(add, "a")})
    EXPECT_FALSE(ZarnASTDeclRef(decl).getType());
}

TEST_F(HandlesTest, TypesNameTheirDeclarations) {
  ASTDecl *point = only(module, "Point");
  ASTDecl *box = only(module, "Box");
  ZarnASTTypeRef pointType = ZarnASTDeclRef(point).getType();
  EXPECT_EQ(pointType.getDecl(state()), point);
  EXPECT_EQ(parser->getDecl(pointType), ZarnASTDeclRef(point));
  EXPECT_EQ(ZarnASTDeclRef(box).getType().getDecl(state()), box);
  // A function type names no declaration.
  EXPECT_EQ(ZarnASTDeclRef(only(module, "add")).getType().getDecl(state()),
            nullptr);
  EXPECT_FALSE(parser->getDecl(ZarnASTTypeRef()));

  ZarnASTTypeRef total =
      ZarnASTDeclRef(only(only(module, "add"), "total")).getType();
  ZarnASTTypeRef element(total.getReferenceElementType());
  EXPECT_EQ(element.getAsString(state()), "Int");
  ASTDecl *intDecl = element.getDecl(state());
  ASSERT_NE(intDecl, nullptr);
  EXPECT_THAT(ZarnASTDeclRef(intDecl).getName(),
              Optional(llvm::StringRef("Int")));
  EXPECT_NE(ZarnASTDeclRef(intDecl).getParent(), ZarnASTDeclRef(module));
}

TEST_F(HandlesTest, OnlyReferencesHaveAnElementType) {
  ZarnASTTypeRef point = ZarnASTDeclRef(only(module, "Point")).getType();
  EXPECT_DEATH((void)point.getReferenceElementType(),
               "only a reference type has an element type");
}

TEST_F(HandlesTest, ParentsAndChildren) {
  ASTDecl *point = only(module, "Point");
  ASTDecl *x = only(point, "x");
  EXPECT_EQ(ZarnASTDeclRef(x).getParent(), ZarnASTDeclRef(point));
  EXPECT_EQ(ZarnASTDeclRef(point).getParent(), ZarnASTDeclRef(module));
  ASTDecl *root = state().getTopLevelDecl();
  EXPECT_FALSE(ZarnASTDeclRef(root).getParent());

  // The written members come first, in the order of the text, then what
  // the struct was given.
  auto children = ZarnASTDeclRef(point).getChildren();
  std::vector<std::string> names;
  for (ZarnASTDeclRef::ChildEntry entry : children) {
    names.push_back(entry.name.str());
    EXPECT_EQ(entry.decls, point->lookupInCurrentScope(entry.name));
  }
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "x");
  EXPECT_EQ(names[1], "get");
  EXPECT_EQ(children.end() - children.begin(),
            static_cast<ptrdiff_t>(point->getNameTable()->size()));
  EXPECT_EQ((*(children.begin() + 1)).name, "get");
  EXPECT_TRUE(children.begin() < children.end());

  // A field has no scope.
  auto none = ZarnASTDeclRef(x).getChildren();
  EXPECT_TRUE(none.begin() == none.end());
}

TEST_F(HandlesTest, IteratorsOfDifferentDeclarationsDoNotCompare) {
  auto point = ZarnASTDeclRef(only(module, "Point")).getChildren();
  auto add = ZarnASTDeclRef(only(module, "add")).getChildren();
  EXPECT_DEATH((void)(point.begin() == add.begin()), "incompatible iterators");
  EXPECT_DEATH((void)(point.begin() < add.end()), "incompatible iterators");
}

TEST_F(HandlesTest, DeprecationWarnings) {
  EXPECT_THAT(ZarnASTDeclRef(only(module, "old")).getDeprecationWarning(),
              Optional(llvm::StringRef("'old' is deprecated")));
  for (ASTDecl *decl :
       {only(module, "add"), only(module, "Width"), only(module, "Point"),
        only(only(module, "Point"), "x"), module})
    EXPECT_EQ(ZarnASTDeclRef(decl).getDeprecationWarning(), std::nullopt);
  ZarnASTDeclRef argument(only(only(module, "add"), "a"));
  EXPECT_DEATH((void)argument.getDeprecationWarning(),
               "only a declaration operation carries a deprecation warning");
}

TEST_F(HandlesTest, NullHandles) {
  ZarnASTDeclRef null;
  EXPECT_EQ(null.getShared(), nullptr);
  EXPECT_EQ(ZarnASTDeclRef(module).getShared(), &state());
  EXPECT_DEATH((void)null.getName(), "a declaration handle must not be null");
  EXPECT_DEATH((void)null.getType(), "a declaration handle must not be null");
  EXPECT_DEATH((void)null.getChildren(),
               "a declaration handle must not be null");
}

TEST_F(HandlesTest, DeclarationsHaveTheirPublicForm) {
  struct Case {
    ASTDecl *decl;
    PublicDecl::Kind kind;
  } cases[] = {
      {module, PublicDecl::Kind::Module},
      {only(module, "add"), PublicDecl::Kind::Function},
      {only(module, "Point"), PublicDecl::Kind::Struct},
  };
  for (const Case &c : cases) {
    std::unique_ptr<PublicDecl> made = ZarnASTDeclRef(c.decl).getDecl();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getKind(), c.kind);
  }
}

/// Declarations made by hand in the module, for the shapes the parser does
/// not produce on its own.
class HandBuiltDeclsTest : public HandlesTest {
protected:
  mlir::StringAttr name(llvm::StringRef text) {
    return mlir::StringAttr::get(&context, text);
  }
  DeclResolver &resolver() { return state().getDeclResolver(); }
  /// A function in the module whose two arguments are named x and y.
  FnOp createFn(llvm::StringRef symName, mlir::StringAttr sourceName) {
    auto generator = llvm::cast<Q::BROX::FuncTypeGeneratorType>(
        mlir::parseType("!brox.generator<<>!lit.fn<(\"x\": i1, \"y\": i1) -> "
                        "()> metadata #brox.pog_list<[]>>",
                        &context));
    mlir::OpBuilder builder = module->getDeclEndBuilder();
    return FnOp::create(builder, builder.getUnknownLoc(), name(symName),
                        sourceName, generator);
  }
  ASTDecl *addValue(llvm::StringRef valueName, DeclValue value,
                    ASTDecl *parent) {
    return resolver().addFullyResolvedDecl(std::move(value), valueName,
                                           llvm::SMLoc(), parent);
  }
};

TEST_F(HandBuiltDeclsTest, OperationsWithoutANameHaveNone) {
  FnOp unnamed = createFn("unnamed_fn", mlir::StringAttr());
  ASTDecl *fn = resolver().addDecl(unnamed.getOperation(), llvm::SMLoc(),
                                   name("unnamed"), module, {}, {}, -1);
  EXPECT_EQ(ZarnASTDeclRef(fn).getName(), std::nullopt);

  mlir::OpBuilder builder = module->getDeclEndBuilder();
  auto import = UnresolvedImportOp::create(
      builder, builder.getUnknownLoc(),
      ImportPathAttr::get(&context, 0, {"elsewhere"}), name("imported"),
      name("imported"), {}, {});
  ASTDecl *pending = resolver().addDecl(import.getOperation(), llvm::SMLoc(),
                                        name("imported"), module, {}, {}, -1);
  EXPECT_EQ(ZarnASTDeclRef(pending).getName(), std::nullopt);
}

TEST_F(HandBuiltDeclsTest, AliasesAreNamedByTheBareParameterName) {
  struct Case {
    const char *stored;
    const char *name;
  } cases[] = {
      {"outer.inner.Width`3", "Width"},
      {"Width`", "Width"},
      {"Width", "Width"},
  };
  for (const Case &c : cases) {
    mlir::OpBuilder builder = module->getDeclEndBuilder();
    auto alias = AliasDeclOp::create(
        builder, builder.getUnknownLoc(),
        Q::BROX::ParamDeclAttr::get(llvm::StringRef(c.stored),
                                    mlir::IndexType::get(&context)),
        mlir::TypedAttr());
    ASTDecl *decl = resolver().addDecl(alias.getOperation(), llvm::SMLoc(),
                                       name(c.name), module, {}, {}, -1);
    EXPECT_THAT(ZarnASTDeclRef(decl).getName(),
                Optional(llvm::StringRef(c.name)))
        << c.stored;
  }
}

TEST_F(HandBuiltDeclsTest, DetachedSignatureArgumentsCountValueEntries) {
  FnOp fn = createFn("scoped_fn", name("scoped"));
  ASTDecl *scope = resolver().addDecl(fn.getOperation(), llvm::SMLoc(),
                                      name("scoped"), module, {}, {}, -1);
  // A signature block not attached to a body yet.
  mlir::Block detached;
  mlir::Type i1 = mlir::IntegerType::get(&context, 1);
  mlir::BlockArgument first =
      detached.addArgument(i1, mlir::UnknownLoc::get(&context));
  mlir::BlockArgument second =
      detached.addArgument(i1, mlir::UnknownLoc::get(&context));
  auto param = Q::BROX::ParamDeclAttr::get(llvm::StringRef("P"),
                                           mlir::IndexType::get(&context));
  ASTDecl *paramDecl = addValue(
      "P", mlir::TypedAttr(Q::BROX::ParamDeclRefAttr::get(param)), scope);
  ASTDecl *x = addValue("x", CValue(SBValue(first)), scope);
  // Entries that hold no argument value are not counted.
  addValue("nothing", DeclValue(), scope);
  addValue("constant",
           CValue(PValue(mlir::TypedAttr(mlir::IntegerAttr::get(i1, 1)))),
           scope);
  ASTDecl *y = addValue("y", CValue(SBValue(second)), scope);

  EXPECT_EQ(getDeclArgIndex(*x, first), 0u);
  EXPECT_EQ(getDeclArgIndex(*y, second), 1u);
  EXPECT_THAT(ZarnASTDeclRef(x).getName(), Optional(llvm::StringRef("x")));
  EXPECT_THAT(ZarnASTDeclRef(y).getName(), Optional(llvm::StringRef("y")));
  EXPECT_THAT(ZarnASTDeclRef(paramDecl).getName(),
              Optional(llvm::StringRef("P")));

  // An argument the scope does not list has no index, hence no name.
  mlir::BlockArgument stray =
      detached.addArgument(i1, mlir::UnknownLoc::get(&context));
  ASTDecl *loose = addValue("loose", CValue(SBValue(stray)), module);
  EXPECT_EQ(getDeclArgIndex(*x, stray), std::nullopt);
  EXPECT_EQ(ZarnASTDeclRef(loose).getName(), std::nullopt);
}

TEST_F(HandBuiltDeclsTest, BodyArgumentsAreNamedThroughARebind) {
  FnOp fn = createFn("body_fn", name("body"));
  ASTDecl *scope = resolver().addDecl(fn.getOperation(), llvm::SMLoc(),
                                      name("body"), module, {}, {}, -1);
  mlir::Type i1 = mlir::IntegerType::get(&context, 1);
  mlir::Block *body = new mlir::Block();
  fn.getBodyRegion().push_back(body);
  body->addArgument(i1, mlir::UnknownLoc::get(&context));
  mlir::BlockArgument second =
      body->addArgument(i1, mlir::UnknownLoc::get(&context));
  // The front end may retype an argument before the body sees it.
  mlir::OpBuilder builder(&context);
  builder.setInsertionPointToEnd(body);
  auto rebind =
      Q::BROX::RebindOp::create(builder, builder.getUnknownLoc(), i1, second);
  ASTDecl *y = addValue("renamed", CValue(SBValue(rebind.getResult())), scope);
  EXPECT_EQ(getIfNotOwnedFunctionArgument(y), second);
  EXPECT_EQ(getDeclArgIndex(*y, second), 1u);
  // The name is the signature's, not the one the scope lists it under.
  EXPECT_THAT(ZarnASTDeclRef(y).getName(), Optional(llvm::StringRef("y")));
}

TEST_F(HandBuiltDeclsTest, ArgumentsOfScopesWithoutSignatureHaveNoName) {
  mlir::Block detached;
  mlir::BlockArgument argument = detached.addArgument(
      mlir::IntegerType::get(&context, 1), mlir::UnknownLoc::get(&context));
  ASTDecl *point = only(module, "Point");
  ASTDecl *value = addValue("v", CValue(SBValue(argument)), point);
  EXPECT_TRUE(getIfNotOwnedFunctionArgument(value));
  EXPECT_EQ(getSignatureFromDecl(point), FnTypeGeneratorType());
  EXPECT_EQ(ZarnASTDeclRef(value).getName(), std::nullopt);
  EXPECT_EQ(getSignatureFromDecl(nullptr), FnTypeGeneratorType());
}

} // namespace
