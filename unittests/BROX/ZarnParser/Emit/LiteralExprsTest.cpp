//===- LiteralExprsTest.cpp - `Self` and `_` as literals ------------------===//
//
// `Self` names the type of the nearest enclosing struct, trait or extension
// once that declaration's signature is known; elsewhere it is an error. `_`
// is a place that drops what is stored into it, and nothing to read.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class LiteralExprsTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  /// `Self` at offset 12, emitted in `decl` as a compile-time value.
  AnyValue emitSelf(ASTDecl &decl) {
    SimpleLiteralNode node(ExprNode::kSelfLiteral, at(12));
    IREmitter emitter(decl, EC_ComptimeInitializer);
    return emitter.emitExpr(&node, EC_ComptimeInitializer);
  }
};

TEST_F(LiteralExprsTest, SelfIsTheEnclosingStructsType) {
  ASTDecl *structDecl = addStruct("S", file);
  structDecl->setResolvedness(DeclResolvedness::signature);
  mlir::Type self =
      ASTDecl::computeSelfTypeForStruct(structDecl->getOpAs<StructDeclOp>());
  structDecl->setTypeDeclSelf(self);
  ASTDecl *method = addFn("m", structDecl);
  method->setResolvedness(DeclResolvedness::body);
  AnyValue value = emitSelf(*method);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(value.getIfPValue());
  EXPECT_EQ(value.getIfPValue().get(), PValue(self).get());
}

TEST_F(LiteralExprsTest, SelfOutsideATypeIsAnError) {
  ASTDecl *fn = addFn("f", file);
  fn->setResolvedness(DeclResolvedness::body);
  EXPECT_FALSE(emitSelf(*fn));
  EXPECT_THAT(messages, ElementsAre("'Self' type may only be used inside a "
                                    "struct, trait, or extension"));
}

// A struct head that names `Self` is read before the struct has one.
TEST_F(LiteralExprsTest, SelfBeforeItsStructHasASignatureIsAnError) {
  ASTDecl *structDecl = addStruct("S", file);
  EXPECT_FALSE(emitSelf(*structDecl));
  EXPECT_THAT(messages,
              ElementsAre("'Self' type is not available in this context"));
}

// As an assignment target `_` is a place of the stored value's type that
// keeps nothing; as a value it is an error.
TEST_F(LiteralExprsTest, TheDiscardPatternIsOnlyAPlace) {
  ASTDecl *fn = addFn("f", file);
  fn->setResolvedness(DeclResolvedness::body);
  SimpleLiteralNode node(ExprNode::kDiscardLiteral, at(12));
  IREmitter emitter(*fn, EC_Assignment);
  ASTType type(SIMDType::getScalarBoolType(&context));
  ExprDest place(LValueInitializerType{type}, EC_Assignment);
  AnyValue target = emitter.emitExpr(&node, place);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(target.getIfDLValue());
  EXPECT_EQ(target.getIfDLValue().getType(), type);

  EXPECT_FALSE(emitter.emitExpr(&node, EC_Assignment));
  EXPECT_THAT(messages, ElementsAre("cannot read from discard pattern '_'"));
}

} // namespace
