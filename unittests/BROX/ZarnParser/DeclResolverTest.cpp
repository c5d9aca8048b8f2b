//===- DeclResolverTest.cpp - Declaration records and locations -----------===//

#include "FrontEndFixture.h"

#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/Location.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using DeclResolverTest = FrontEndTest;

// Covers both ways into the list: a named value, which is also found by lookup, and an unlisted
// record, which still takes its place in the list.
TEST_F(DeclResolverTest, RecordsAreListedInCreationOrder) {
  start();
  // Counted after start(), so records that already exist do not matter and the check is on the
  // growth by two.
  size_t before = resolver->getAllDecls().size();
  ASTDecl *a = addValue("a", intValue(1), file);
  ASTDecl *b =
      resolver->createUnlistedDecl(DeclValue(), at(3), file, {}, {}, -1);
  ASSERT_EQ(resolver->getAllDecls().size(), before + 2);
  EXPECT_EQ(resolver->getAllDecls().end()[-2], a);
  EXPECT_EQ(resolver->getAllDecls().back(), b);
  EXPECT_EQ(a->getResolvedness(), DeclResolvedness::body);
  // A record made directly starts unparsed, whereas addValue hands back one resolved to its body.
  EXPECT_EQ(b->getResolvedness(), DeclResolvedness::unparsed);
  EXPECT_THAT(file->lookupInCurrentScope("a"), ElementsAre(a));
}

TEST_F(DeclResolverTest, ErroneousPlaceholders) {
  start();
  ASTDecl *listed = resolver->addErroneousDecl("bad", at(1), file, false);
  // The last argument keeps the placeholder out of its parent's scope: "hidden" exists as a
  // record, but lookup by name finds nothing.
  ASTDecl *unlisted = resolver->addErroneousDecl("hidden", at(2), file, true);
  for (ASTDecl *decl : {listed, unlisted}) {
    EXPECT_TRUE(decl->isErroneous());
    EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::body);
    // A placeholder carries the constant true as its value, so code that reads the value gets a
    // typed attribute and not null.
    EXPECT_EQ(decl->getCompiledValue(),
              llvm::cast<mlir::TypedAttr>(mlir::BoolAttr::get(&context, true)));
  }
  EXPECT_THAT(file->lookupInCurrentScope("bad"), ElementsAre(listed));
  EXPECT_THAT(file->lookupInCurrentScope("hidden"), IsEmpty());
  // The value of an earlier error stays silent.
  auto errorValue = Q::BROX::TypeParamAttr::get(
      TypeCheckErrorType::get(&context), TypeCheckErrorType::get(&context));
  ASTDecl *fromError = resolver->createUnlistedDecl(
      DeclValue(llvm::cast<mlir::TypedAttr>(errorValue)), at(4), file, {}, {},
      0);
  // A value of the type-check error type is enough to mark the declaration erroneous. The ordinary
  // integer value below is the counterexample.
  EXPECT_TRUE(fromError->isErroneous());
  EXPECT_FALSE(addValue("ok", intValue(1), file)->isErroneous());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DeclResolverTest, BytecodeRecordsCarryTheirLevel) {
  start();
  mlir::OpBuilder builder = endOf(file);
  auto loc = mlir::FileLineColLoc::get(&context, "t.zarn", 1, 5);
  auto op = StructDeclOp::create(builder, loc, "B");
  ASTDecl *decl = resolver->addBytecodeDecl(op.getOperation(), name("B"), file,
                                            DeclResolvedness::signature);
  EXPECT_TRUE(decl->isFromBytecode());
  EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::signature);
  EXPECT_FALSE(decl->hasSourceText());
  EXPECT_EQ(decl->getLoc(), at(4));
  EXPECT_EQ(resolver->getDeclForTypeSymbol(decl->getSymbolRef()), decl);
}

// Each guard sets the context for its scope and restores the previous one when destroyed, so the
// value goes from null to outer to inner and back in reverse order.
TEST_F(DeclResolverTest, DiagnosticContextGuardsNest) {
  start();
  ASTDecl *outer = addStruct("S", file);
  ASTDecl *inner = addFn("f", outer);
  EXPECT_EQ(resolver->getDiagnosticDeclContext(), nullptr);
  {
    DeclResolver::DiagnosticDeclContextChanger first(outer);
    EXPECT_EQ(resolver->getDiagnosticDeclContext(), outer);
    {
      DeclResolver::DiagnosticDeclContextChanger second(inner);
      EXPECT_EQ(resolver->getDiagnosticDeclContext(), inner);
      // A guard given null leaves the current context in place instead of clearing it, which lets
      // callers pass a declaration that may be absent.
      DeclResolver::DiagnosticDeclContextChanger none(nullptr);
      EXPECT_EQ(resolver->getDiagnosticDeclContext(), inner);
    }
    EXPECT_EQ(resolver->getDiagnosticDeclContext(), outer);
  }
  EXPECT_EQ(resolver->getDiagnosticDeclContext(), nullptr);
}

TEST_F(DeclResolverTest, LocationsAndBuffers) {
  start();
  // Buffer ids in llvm::SourceMgr start at 1, which leaves 0 free to mean that no buffer has this
  // name.
  EXPECT_EQ(state->getBufferIdForIdentifier("t.zarn"), 1u);
  EXPECT_EQ(state->getBufferIdForIdentifier("other.zarn"), 0u);
  auto translated =
      llvm::dyn_cast<mlir::FileLineColLoc>(state->translateLocation(at(3)));
  ASSERT_TRUE(translated);
  EXPECT_EQ(translated.getLine(), 1u);
  // Offset 3 on the first line is column 4.
  EXPECT_EQ(translated.getColumn(), 4u);
  auto made = llvm::dyn_cast<mlir::FileLineColLoc>(
      state->createLocation("t.zarn", 2, 7));
  ASSERT_TRUE(made);
  EXPECT_EQ(made.getLine(), 2u);
  EXPECT_EQ(made.getColumn(), 7u);
  EXPECT_EQ(made.getFilename(), translated.getFilename());
}

TEST_F(DeclResolverTest, ParameterReferencesOfATypeAreCollected) {
  start();
  mlir::Type index = mlir::IndexType::get(&context);
  auto n = Q::BROX::ParamDeclRefAttr::get(llvm::StringRef("N"), index);
  llvm::SmallVector<Q::BROX::ParamDeclRefAttr> refs;
  state->collectParamRefsInType(Q::BROX::ParamType::get(n), refs);
  EXPECT_THAT(refs, ElementsAre(n));
  // Emptied first, so that the next check sees just what a plain index type contributes.
  refs.clear();
  state->collectParamRefsInType(index, refs);
  EXPECT_THAT(refs, IsEmpty());
}

TEST_F(DeclResolverTest, SymbolLookupNeedsAnOperation) {
  start();
  ASTDecl *s = addStruct("S", file);
  EXPECT_EQ(state->lookupSymbolIn(file, name("S")), s->getOp());
  // A name with no symbol gives null. Asking a declaration that has no operation is a fatal error
  // instead, which is why the checks below are death tests.
  EXPECT_EQ(state->lookupSymbolIn(file, name("T")), nullptr);
  ASTDecl *value = addValue("v", intValue(1), file);
  EXPECT_DEATH(state->lookupSymbolIn(value, name("S")),
               "decl is not an operation");
  EXPECT_DEATH(state->uniquifyNameAndAddToParentSymbolTable(nullptr),
               "Cannot set a symbol for non-operation decl");
}

} // namespace
