//===- TrivialityAliasesTest.cpp - Whether life-cycle members are trivial -===//
//
// A struct's triviality alias is made open and computed when the resolver
// first reaches it. These runs have no standard library: `Bool` is declared
// in the test file, and the builtin traits the computation needs past its
// first step are missing, which leaves the alias erroneous.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"

#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

class TrivialityAliasesTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    boolDecl = addStruct("Bool", file, 10);
    mlir::OpBuilder builder = endOf(boolDecl);
    StructFieldOp::create(builder, builder.getUnknownLoc(), "_mlir_value",
                          SIMDType::getScalarBoolType(&context),
                          DocStringAttr());
    boolDecl->setResolvedness(DeclResolvedness::body);
    structDecl = addStruct("S", file, 20);
    structDecl->setResolvedness(DeclResolvedness::body);
  }

  /// A `__deinit__` of `structDecl`; `written` gives it source text, as the
  /// statement parser does, and without it the compiler made it.
  void addDeinit(bool written) {
    FnOp fn = createFn("__deinit__", structDecl);
    fn.setSpecialFnKind(static_cast<uint8_t>(SpecialFunctionKind::kDeinit));
    LexerCursor cursor;
    if (written)
      cursor.curPtr = at(30).getPointer();
    ASTDecl *decl =
        resolver->addDecl(fn.getOperation(), at(30), name("__deinit__"),
                          structDecl, cursor, cursor, 4);
    decl->setResolvedness(DeclResolvedness::signature);
  }

  mlir::Type boolType() {
    return boolDecl->getOpAs<StructDeclOp>().bindReference({});
  }

  ASTDecl *boolDecl = nullptr;
  ASTDecl *structDecl = nullptr;
};

TEST_F(TrivialityAliasesTest, AnAliasStartsOpenAtTheEndOfTheStruct) {
  ASTDecl *alias =
      StructEmitter(*structDecl).synthesizeUnresolvedAlias("__del__is_trivial");
  ASSERT_NE(alias, nullptr);
  auto op = alias->getOpAs<AliasDeclOp>();
  ASSERT_TRUE(op);
  EXPECT_EQ(op->getParentOp(), structDecl->getOp());
  EXPECT_EQ(op->getNextNode(), nullptr);
  EXPECT_EQ(op.getName().getValue(), "__del__is_trivial");
  EXPECT_TRUE(llvm::isa<UnresolvedType>(op.getType()));
  EXPECT_FALSE(op.getValueAttr());
  EXPECT_EQ(alias->getResolvedness(), DeclResolvedness::unparsed);
  EXPECT_FALSE(alias->hasSourceText());
  EXPECT_EQ(alias->getParent(), structDecl);
  EXPECT_EQ(alias->getLoc(), structDecl->getLoc());
  llvm::ArrayRef<ASTDecl *> listed =
      structDecl->lookupInCurrentScope("__del__is_trivial");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front(), alias);
}

TEST_F(TrivialityAliasesTest, AWrittenDestructorIsNeverTrivial) {
  addDeinit(/*written=*/true);
  ASTDecl *alias =
      StructEmitter(*structDecl).synthesizeUnresolvedAlias("__del__is_trivial");
  auto op = alias->getOpAs<AliasDeclOp>();
  EXPECT_TRUE(mlir::succeeded(resolver->resolveSyntheticSignature(op, *alias)));
  EXPECT_FALSE(alias->isErroneous());
  EXPECT_EQ(alias->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(op.getType(), boolType());
  auto value = llvm::dyn_cast_if_present<LITStructAttr>(op.getValueAttr());
  ASSERT_TRUE(value);
  ASSERT_EQ(value.getValues().size(), 1u);
  auto flag = llvm::dyn_cast<SIMDAttr>(value.getValues().front().second);
  ASSERT_TRUE(flag);
  EXPECT_FALSE(flag.getAsBool());
  EXPECT_TRUE(messages.empty());
}

// A synthesized destructor decides nothing: the computation goes on to the
// fields, and without the builtin trait there is no answer.
TEST_F(TrivialityAliasesTest, NoAnswerLeavesTheAliasErroneousButResolved) {
  addDeinit(/*written=*/false);
  ASTDecl *alias =
      StructEmitter(*structDecl).synthesizeUnresolvedAlias("__del__is_trivial");
  auto op = alias->getOpAs<AliasDeclOp>();
  EXPECT_TRUE(mlir::succeeded(resolver->resolveSyntheticSignature(op, *alias)));
  EXPECT_TRUE(alias->isErroneous());
  EXPECT_EQ(alias->getResolvedness(), DeclResolvedness::body);
  EXPECT_TRUE(llvm::isa<UnresolvedType>(op.getType()));
  EXPECT_FALSE(op.getValueAttr());
  EXPECT_TRUE(messages.empty());
}

TEST_F(TrivialityAliasesTest, EachAliasNameAsksItsOwnSpecialFunction) {
  // A written destructor makes only the destructor's alias false.
  addDeinit(/*written=*/true);
  StructEmitter emitter(*structDecl);
  EXPECT_TRUE(emitter.populateSpecialFnIsTrivial(SpecialFunctionKind::kDeinit));
  EXPECT_FALSE(
      emitter.populateSpecialFnIsTrivial(SpecialFunctionKind::kCopyInit));
  EXPECT_FALSE(
      emitter.populateSpecialFnIsTrivial(SpecialFunctionKind::kMoveInit));
}

using TrivialityAliasesDeathTest = TrivialityAliasesTest;

TEST_F(TrivialityAliasesDeathTest, OtherSpecialFunctionsHaveNoAlias) {
  EXPECT_DEATH(StructEmitter(*structDecl)
                   .populateSpecialFnIsTrivial(SpecialFunctionKind::kInit),
               "unknown synthesized alias");
}

} // namespace
