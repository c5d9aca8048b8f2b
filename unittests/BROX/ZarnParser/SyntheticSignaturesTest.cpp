//===- SyntheticSignaturesTest.cpp - Signatures shown by notes -----------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/SignatureModel.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// Operations made by the fixture's helpers have no place in the source, so a note on them shows a
// signature rebuilt from the operation. `signature` calls the synthesizer directly; `noteLine`
// gets the text through a note, which adds the "# note - synthetic signature" suffix.
class SyntheticSignaturesTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  /// The custom line of the one note attached at `decl`.
  std::string noteLine(const ASTDecl &decl) {
    ZarnInflightDiag diag = state->emitError(at(0), "error");
    diag.attachNote(decl);
    EXPECT_EQ(diag.getMessages().size(), 2u);
    std::string line = diag.getMessages().back().customLineText;
    // The error exists just to carry the note, so it is dropped unreported once the line is
    // copied.
    diag.abandon();
    return line;
  }

  std::string signature(const ASTDecl &decl) {
    return synthesizeDeclSignature(decl.getOp(), *state,
                                   const_cast<ASTDecl *>(&decl));
  }

  ConstraintAttr constraint(mlir::TypedAttr proposition) {
    return ConstraintAttr::get(proposition, mlir::UnknownLoc::get(&context),
                               {});
  }
};

TEST_F(SyntheticSignaturesTest, DeclarationsOutsideTheSourceShowSignatures) {
  ASTDecl *trait = addTrait("Shape", file);
  ASTDecl *structDecl = addStruct("Point", file);
  EXPECT_EQ(noteLine(*trait), "trait Shape    # note - synthetic signature");
  EXPECT_EQ(noteLine(*structDecl),
            "struct Point    # note - synthetic signature");
}

TEST_F(SyntheticSignaturesTest, TraitNamesAreDemangled) {
  // The expected text keeps the part after the last dot.
  ASTDecl *trait = addTrait("pkg.mod.Shape", file);
  EXPECT_EQ(signature(*trait), "trait Shape");
}

TEST_F(SyntheticSignaturesTest, DeclarationsInTheSourceShowTheirLine) {
  ASTDecl *structDecl = addStruct("Point", file);
  // With a location inside the buffer the note can show the real source line, and the custom line
  // stays empty.
  structDecl->getOp()->setLoc(state->translateLocation(at(2)));
  EXPECT_EQ(noteLine(*structDecl), "");
}

TEST_F(SyntheticSignaturesTest, ValuesWithoutOperationGetNoSignature) {
  ASTDecl *inSource = addValue("v", intValue(1), file);
  EXPECT_EQ(noteLine(*inSource), "");
  // A position in no buffer is an unknown place, with nothing to show.
  ASTDecl *nowhere = resolver->addFullyResolvedDecl(intValue(2), name("w"),
                                                    llvm::SMLoc(), file);
  EXPECT_EQ(noteLine(*nowhere), "");
  // A null operation gives an empty string.
  EXPECT_EQ(synthesizeDeclSignature(nullptr, *state, nullptr), "");
}

TEST_F(SyntheticSignaturesTest, StructParametersAndWhereClause) {
  ASTDecl *structDecl = addStruct("Vec", file);
  auto op = llvm::cast<StructDeclOp>(structDecl->getOp());
  mlir::Type index = mlir::IndexType::get(&context);
  auto truth =
      llvm::cast<mlir::TypedAttr>(SIMDAttr::getScalarBool(&context, true));
  // Implicit parameters and those with a mangled name are not listed.
  auto list = PogListAttr::get(
      &context, {name("n"), name("m"), name("k`1"), name("origin")},
      {PassingKind::pos, PassingKind::pos_or_kw, PassingKind::pos_or_kw,
       PassingKind::implicit},
      {}, {}, std::nullopt, {constraint(truth)});
  // Types, names and passing kinds are parallel lists of four. `n` is positional only, so "/"
  // follows it; `m` prints plainly; "k`1" and the implicit `origin` are dropped together with
  // their types. The constraint is printed as "where True" even though it holds trivially.
  op.setSignature(
      TypeSignatureType::get(&context, {index, index, index, index}, list));
  std::string indexText = ASTType(index).getAsString({state.get(), {}});
  EXPECT_EQ(signature(*structDecl), "struct Vec[n: " + indexText + ", /, m: " +
                                        indexText + "] where True");
}

TEST_F(SyntheticSignaturesTest, NonParametricAliasHasNoSignature) {
  mlir::OpBuilder builder = endOf(file);
  auto op = AliasDeclOp::create(
      builder, builder.getUnknownLoc(),
      ParamDeclAttr::get(name("Size"), intValue(4).getType()), intValue(4));
  ASTDecl *alias = resolver->addDecl(op.getOperation(), at(7), name("Size"),
                                     file, {}, {}, -1);
  EXPECT_EQ(signature(*alias), "");
  // An empty signature leaves the custom line empty too, without a lone suffix.
  EXPECT_EQ(noteLine(*alias), "");
}

TEST_F(SyntheticSignaturesTest, OtherOperationsHaveNoSignature) {
  ASTDecl *fn = addFn("f", file);
  EXPECT_EQ(signature(*file), "");
  // A generated function still gets its note, without stopping.
  llvm::cast<FnOp>(fn->getOp()).setSynthetic(true);
  // The returned line is ignored; what counts is that noteLine still finds two messages, the error
  // and its note.
  noteLine(*fn);
}

} // namespace
