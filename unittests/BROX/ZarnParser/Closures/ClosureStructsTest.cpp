//===- ClosureStructsTest.cpp - Structs synthesized for closures ----------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Closures/ClosureEmitter.h"

#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;

namespace {

// Checks two results of the closure emitter: a synthesized struct that must lead its file module
// and be found in the file's scope, and a forwarding call that must be refused. The second test
// builds a forwarder by hand, asks for a call inside it, then reads the collected messages and the
// forwarder's block to see that the refusal left one report and no operation.
class ClosureStructsTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }
};

TEST_F(ClosureStructsTest, ASynthesizedStructLeadsItsFileModule) {
  mlir::Type typeType = mlir::parseType("!brox.type", &context);
  ParamDeclAttr t = ParamDeclAttr::get(name("T"), typeType);
  ParamDeclAttr n =
      ParamDeclAttr::get(name("N"), mlir::IndexType::get(&context));
  // Parameters and passing kinds are two lists of equal length, here N, T and inferred, pos_or_kw;
  // the checks below expect N at 0 and T at 1.
  auto [decl, op] = ClosureEmitter::createStruct(
      *state, *file, name("Wrapper"), {n, t}, at(5),
      {PassingKind::inferred, PassingKind::pos_or_kw});

  auto module = file->getOpAs<FileModuleOp>();
  EXPECT_EQ(&module.getBody()->front(), op.getOperation());
  EXPECT_TRUE(op.getSynthetic());
  EXPECT_EQ(op.getSymName(), "Wrapper");
  ASSERT_EQ(op.getParams().size(), 2u);
  EXPECT_EQ(op.getParams()[0], n);
  EXPECT_EQ(op.getParams()[1], t);
  EXPECT_EQ(op.getSignature().getParamTypes().size(), 2u);

  EXPECT_EQ(decl.getParent(), file);
  EXPECT_EQ(decl.getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(decl.getTypeDeclSelf(), ASTDecl::computeSelfTypeForStruct(op));
  llvm::ArrayRef<ASTDecl *> found = file->lookupInCurrentScope("Wrapper");
  // This must stop the test on a failed lookup, because front() may not be called on an empty
  // list.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front(), &decl);
}

// A callee signature comes from user code: arguments it does not describe
// one by one are reported at the forwarder, which gets no call.
TEST_F(ClosureStructsTest, AForwarderReportsArgumentsItsCalleeDoesNotDescribe) {
  auto signature = llvm::cast<FuncTypeGeneratorType>(mlir::parseType(
      "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
      &context));
  mlir::OpBuilder builder = endOf(file);
  auto fn = FnOp::create(builder, builder.getUnknownLoc(), name("forward"),
                         name("forward"), signature);
  ASTDecl *decl = resolver->addDecl(fn.getOperation(), at(3), name("forward"),
                                    file, {}, {}, -1);
  decl->setResolvedness(DeclResolvedness::body);
  mlir::Block &entry = fn.getBodyRegion().front();
  // The builder points into the forwarder's own block, so an operation emitted before the refusal
  // would make the final emptiness check fail.
  mlir::ImplicitLocOpBuilder atEntry(fn.getLoc(),
                                     mlir::OpBuilder::atBlockEnd(&entry));

  // The callee takes one i64, written without an argument name, while the forwarder itself takes
  // no arguments.
  auto callee = llvm::cast<FuncTypeGeneratorType>(mlir::parseType(
      "!brox.generator<<>!lit.fn<(i64) -> ()> metadata #brox.pog_list<[]>>",
      &context));
  EXPECT_TRUE(mlir::failed(ClosureEmitter::emitForwardingCall(
      atEntry, *decl, state->getNoneAttr(), callee, mlir::Type(), {})));
  EXPECT_THAT(messages, ElementsAre("cannot forward a call whose argument "
                                    "list does not describe each argument"));
  EXPECT_TRUE(entry.empty());
}

} // namespace
