//===- DeclResolutionTest.cpp - Function bodies and synthetic bodies ------===//
//
// Body steps the file entry point cannot reach yet, since trait bodies and
// the decorators that mark functions external are read elsewhere: each case
// builds a `lit.fn` with its declaration by hand, in a file module or a
// trait, and runs the body step over a line of text as the driver does,
// with the lexer after the head's ':'.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Resolve/StructEmitter.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr llvm::StringLiteral kReturnsNone =
    "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>";
constexpr llvm::StringLiteral kReturnsI1 =
    "!brox.generator<<>!lit.fn<() -> i1> metadata #brox.pog_list<[]>>";

class DeclResolutionTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  /// A function of `parent` with the signature `generator`, its body only
  /// the unresolved `lit.end_fn` the statement parser leaves, and its
  /// declaration at its signature level.
  ASTDecl *addFunction(ASTDecl *parent, llvm::StringRef generator) {
    auto type = llvm::cast<Q::BROX::FuncTypeGeneratorType>(
        mlir::parseType(generator, &context));
    mlir::OpBuilder builder = endOf(parent);
    auto fn = FnOp::create(builder, builder.getUnknownLoc(), name("m"),
                           name("m"), type);
    mlir::OpBuilder body =
        mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front());
    EndFnOp::create(body, fn.getLoc(), /*unresolved=*/true);
    ASTDecl *decl =
        resolver->addDecl(fn.getOperation(), at(4), name("m"), parent, {}, {},
                          /*indentation=*/0);
    decl->setResolvedness(DeclResolvedness::signature);
    return decl;
  }

  /// Runs the body step over `body`, the text after the head's ':'.
  mlir::ParseResult resolveBody(ASTDecl *decl, llvm::StringRef body) {
    std::string text = "def m():" + body.str() + "\n";
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "b.zarn"), {});
    const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
    Lexer lexer(*state, buffer->getBuffer(), buffer->getBufferStart() + 8);
    return resolver->resolveBody(decl->getOpAs<FnOp>(), lexer, *decl);
  }

  /// The names of the operations of the function's body, in order.
  static std::vector<std::string> bodyOps(ASTDecl *decl) {
    std::vector<std::string> names;
    for (mlir::Operation &op :
         decl->getOpAs<FnOp>().getBodyRegion().front().getOperations())
      names.push_back(op.getName().getStringRef().str());
    return names;
  }
};

TEST_F(DeclResolutionTest, ARequiredTraitMethodEndsUnreachable) {
  ASTDecl *trait = addTrait("T", file);
  trait->setResolvedness(DeclResolvedness::body);
  ASTDecl *method = addFunction(trait, kReturnsI1);
  EXPECT_TRUE(mlir::succeeded(resolveBody(method, " ...")));
  EXPECT_EQ(method->getResolvedness(), DeclResolvedness::body);
  EXPECT_THAT(bodyOps(method), ElementsAre("brox.unreachable"));
  auto unreachable = llvm::cast<Q::BROX::UnreachableOp>(
      method->getOpAs<FnOp>().getBodyRegion().front().front());
  EXPECT_FALSE(unreachable.getIsAfterUnreachableCall());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DeclResolutionTest, ADefaultTraitMethodWithAResultMustNotPass) {
  ASTDecl *trait = addTrait("T", file);
  trait->setResolvedness(DeclResolvedness::body);
  ASTDecl *method = addFunction(trait, kReturnsI1);
  method->getOpAs<FnOp>().setDefaultedTraitFn(true);
  EXPECT_TRUE(mlir::failed(resolveBody(method, " pass")));
  EXPECT_THAT(messages,
              ElementsAre("trait method with a return type must not use "
                          "'pass'; use '...' to declare the method as required",
                          "in 'm', declared here"));
  // Nothing was emitted, and the failure leaves the record as it was.
  EXPECT_THAT(bodyOps(method), ElementsAre("lit.end_fn"));
  EXPECT_FALSE(method->isErroneous());
}

TEST_F(DeclResolutionTest, ADefaultTraitMethodWithoutAResultIsABody) {
  ASTDecl *trait = addTrait("T", file);
  trait->setResolvedness(DeclResolvedness::body);
  ASTDecl *method = addFunction(trait, kReturnsNone);
  method->getOpAs<FnOp>().setDefaultedTraitFn(true);
  EXPECT_TRUE(mlir::succeeded(resolveBody(method, " pass")));
  EXPECT_THAT(bodyOps(method),
              ElementsAre("brox.param.constant", "lit.return", "lit.end_fn"));
  auto end = llvm::cast<EndFnOp>(
      method->getOpAs<FnOp>().getBodyRegion().front().back());
  EXPECT_FALSE(end.getUnresolved());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DeclResolutionTest, AnExternalFunctionIsDeclarationOnly) {
  struct Case {
    const char *body;
    std::vector<std::string> ops;
    std::vector<std::string> messages;
  } cases[] = {
      {" ...", {"brox.unreachable"}, {}},
      // A body is still emitted, and the step succeeds.
      {" pass",
       {"brox.param.constant", "lit.return", "lit.end_fn"},
       {"unexpected function body in extern function declaration, use "
        "`...`"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    messages.clear();
    ASTDecl *fn = addFunction(file, kReturnsNone);
    fn->getOpAs<FnOp>().setExternal(true);
    EXPECT_TRUE(mlir::succeeded(resolveBody(fn, c.body)));
    EXPECT_EQ(bodyOps(fn), c.ops);
    EXPECT_EQ(messages, c.messages);
  }
}

TEST_F(DeclResolutionTest, OnlyAFunctionReturningNoneGetsAnImplicitReturn) {
  struct Case {
    llvm::StringLiteral generator;
    std::vector<std::string> ops;
  } cases[] = {
      {kReturnsNone, {"brox.param.constant", "lit.return", "lit.end_fn"}},
      {kReturnsI1, {"lit.end_fn"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.generator.str());
    ASTDecl *fn = addFunction(file, c.generator);
    EXPECT_TRUE(mlir::succeeded(resolveBody(fn, " pass")));
    EXPECT_EQ(bodyOps(fn), c.ops);
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DeclResolutionTest, ABodyThatStopsFailsWithoutAReturn) {
  ASTDecl *fn = addFunction(file, kReturnsNone);
  // A body that starts on the next line without indentation is missing.
  EXPECT_TRUE(mlir::succeeded(resolveBody(fn, "\npass")));
  EXPECT_THAT(messages, ElementsAre("body must not be empty; use 'pass' or "
                                    "check that the lines below are "
                                    "indented"));
  messages.clear();
  ASTDecl *stopped = addFunction(file, kReturnsNone);
  EXPECT_TRUE(mlir::failed(resolveBody(stopped, "\n    pass pass")));
  EXPECT_THAT(bodyOps(stopped), ElementsAre("lit.end_fn"));
}

TEST_F(DeclResolutionTest, AWrapperWithoutItsDefaultStopsTheCompiler) {
  ASTDecl *structDecl = addStruct("S", file);
  structDecl->setResolvedness(DeclResolvedness::body);
  FnOp fn = createFn("inherited", structDecl);
  fn.setSynthetic(true);
  fn.setInheritedFromAttr(Q::BROX::TraitSymbolAttr::get(
      mlir::FlatSymbolRefAttr::get(&context, "T")));
  ASTDecl *decl = resolver->addFullyResolvedDecl(
      fn.getOperation(), name("inherited"), at(7), structDecl);
  decl->setResolvedness(DeclResolvedness::signature);
  EXPECT_DEATH((void)resolver->resolveSyntheticBody(fn, *decl),
               "a default method wrapper names no default");
}

TEST_F(DeclResolutionTest, ASynthesizedCopyOrMoveGetsItsBodyWhenResolved) {
  ASTDecl *structDecl = addStruct("S", file);
  structDecl->setTypeDeclSelf(
      ASTDecl::computeSelfTypeForStruct(structDecl->getOpAs<StructDeclOp>()));
  structDecl->setResolvedness(DeclResolvedness::body);
  StructEmitter emitter(*structDecl);
  for (bool isMove : {false, true}) {
    FnOp fn = emitter.synthesizeEmptyMoveOrCopyInit(isMove, {});
    ASSERT_TRUE(fn);
    ASTDecl *decl = structDecl->lookupInCurrentScope("__init__").back();
    ASSERT_EQ(decl->getOp(), fn.getOperation());
    // A failing body would have reported; this one succeeds either way.
    EXPECT_TRUE(mlir::succeeded(resolver->resolveSyntheticBody(fn, *decl)));
    EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::body);
    EXPECT_FALSE(
        llvm::cast<EndFnOp>(fn.getBodyRegion().front().back()).getUnresolved());
    auto structOp = structDecl->getOpAs<StructDeclOp>();
    EXPECT_TRUE(isMove ? bool(structOp.getMoveInitAttr())
                       : bool(structOp.getCopyInitAttr()));
  }
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
