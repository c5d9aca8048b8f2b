//===- ClosureStructsTest.cpp - Structs synthesized for closures ----------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/ClosureEmitter.h"

#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// Builds one struct with two compile-time parameters through the closure emitter, then checks both
// halves of the result: the operation placed in the file module and the declaration found in the
// file's scope. SetUp starts the front end before the test body uses its context, state and file.
class ClosureStructsTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }
};

TEST_F(ClosureStructsTest, ASynthesizedStructLeadsItsFileModule) {
  mlir::Type typeType = mlir::parseType("!brox.type", &context);
  ParamDeclAttr t = ParamDeclAttr::get(name("T"), typeType);
  ParamDeclAttr n =
      ParamDeclAttr::get(name("N"), mlir::IndexType::get(&context));
  // N goes in ahead of T although T is made first, so the checks on positions 0 and 1 show that
  // the struct keeps the order of the list it is given.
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
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front(), &decl);
}

} // namespace
