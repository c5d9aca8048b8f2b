//===- AliasDeclsTest.cpp - Signature steps of compile-time aliases -------===//
//
// Trait members cannot reach the alias step through a file yet, since trait
// bodies are read elsewhere: each case builds the open `lit.alias.decl` the
// statement parser leaves, in a file module or a trait, and runs the
// signature step over its text as the driver does.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class AliasDeclsTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  /// An open alias named `aliasName` in `parent`, as the statement parser
  /// records it.
  ASTDecl *addAlias(ASTDecl *parent, llvm::StringRef aliasName) {
    mlir::OpBuilder builder = endOf(parent);
    auto paramDecl = Q::BROX::ParamDeclAttr::get(
        parent->mangleParamName(aliasName), UnresolvedType::get(&context));
    auto alias = AliasDeclOp::create(builder, builder.getUnknownLoc(),
                                     paramDecl, mlir::TypedAttr());
    return resolver->addDecl(alias.getOperation(), at(7), name(aliasName),
                             parent, {}, {}, /*indentation=*/0);
  }

  /// Runs the signature step of `decl` over `text`.
  mlir::LogicalResult resolveSignature(ASTDecl *decl, llvm::StringRef text) {
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text.str() + "\n", "a.zarn"), {});
    const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
    Lexer lexer(*state, buffer->getBuffer(), buffer->getBufferStart());
    return resolver->DeclResolver::resolveSignature(
        decl->getOpAs<AliasDeclOp>(), lexer, *decl);
  }

  mlir::Type i1() { return mlir::IntegerType::get(&context, 1); }
};

TEST_F(AliasDeclsTest, ATraitMemberWithATypeAndNoValueDeclaresTheType) {
  ASTDecl *trait = addTrait("T", file);
  trait->setResolvedness(DeclResolvedness::body);
  ASTDecl *decl = addAlias(trait, "X");
  EXPECT_TRUE(
      mlir::succeeded(resolveSignature(decl, "comptime X: __mlir_type.`i1`")));
  auto alias = decl->getOpAs<AliasDeclOp>();
  EXPECT_EQ(alias.getType(), i1());
  EXPECT_FALSE(alias.getValueAttr());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(AliasDeclsTest, AMemberWithoutAValueNeedsATraitAndATraitNeedsAType) {
  struct Case {
    bool inTrait;
    const char *text;
    const char *message;
  } cases[] = {
      {false, "comptime X: __mlir_type.`i1`",
       "only traits may contain a comptime member without an initializer"},
      {true, "comptime X",
       "comptime value without an initializer must have a type"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    ASTDecl *parent = file;
    if (c.inTrait) {
      parent = addTrait("T", file);
      parent->setResolvedness(DeclResolvedness::body);
    }
    ASTDecl *decl = addAlias(parent, "X");
    EXPECT_TRUE(mlir::failed(resolveSignature(decl, c.text)));
    EXPECT_THAT(messages, ElementsAre(c.message));
    // The open alias is left as it was.
    EXPECT_TRUE(
        llvm::isa<UnresolvedType>(decl->getOpAs<AliasDeclOp>().getType()));
  }
}

TEST_F(AliasDeclsTest, AParametricAliasIsAGeneratorOverPositionalReferences) {
  ASTDecl *decl = addAlias(file, "G");
  ASSERT_TRUE(mlir::succeeded(resolveSignature(
      decl, "comptime G[a: __mlir_type.`i1`, b: __mlir_type.`i1`] = b")));
  EXPECT_THAT(messages, IsEmpty());
  auto alias = decl->getOpAs<AliasDeclOp>();
  auto type = llvm::dyn_cast<Q::BROX::GeneratorType>(alias.getType());
  ASSERT_TRUE(type);
  EXPECT_THAT(type.getInputParamTypes(), ElementsAre(i1(), i1()));
  EXPECT_EQ(type.getBody(), i1());
  auto value = llvm::dyn_cast<Q::BROX::GeneratorAttr>(alias.getValueAttr());
  ASSERT_TRUE(value);
  auto ref = llvm::dyn_cast<Q::BROX::ParamIndexRefAttr>(value.getBody());
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref.getDepth(), 0u);
  EXPECT_EQ(ref.getIndex(), 1u);
  EXPECT_EQ(value.getType(), alias.getType());
  // The parameters are declared in the alias's own record.
  decl->setResolvedness(DeclResolvedness::body);
  EXPECT_EQ(decl->lookupInCurrentScope("a").size(), 1u);
  EXPECT_EQ(decl->lookupInCurrentScope("b").size(), 1u);
}

TEST_F(AliasDeclsTest, TheBodyStepOnlyRaisesTheLevel) {
  ASTDecl *decl = addAlias(file, "X");
  decl->setErroneous();
  Lexer lexer(*state, sourceMgr.getMemoryBuffer(1));
  EXPECT_TRUE(mlir::succeeded(
      resolver->resolveBody(decl->getOpAs<AliasDeclOp>(), lexer, *decl)));
  EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::body);
  EXPECT_TRUE(decl->isErroneous());
}

} // namespace
