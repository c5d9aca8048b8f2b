//===- StructBodiesTest.cpp - Special initializers and conformance steps --===//
//
// The lookup of a struct's move or copy initializer among its `__init__`
// overloads, the conformance records of a struct body with the trait
// defaults they bring, and the invariant of the conformance body step about
// where a conformance may stand. Declarations are built by hand and resolve
// as the scripted resolver says; a struct body is read from a line of text.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;

namespace {

class StructBodiesTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    structDecl = addStruct("S", file);
    structDecl->setResolvedness(DeclResolvedness::body);
  }

  /// An `__init__` of the struct whose signature is of kind `kind`.
  ASTDecl *addInit(SpecialFunctionKind kind) {
    ASTDecl *decl = addFn("__init__", structDecl);
    decl->getOpAs<FnOp>().setSpecialFnKindAttr(mlir::IntegerAttr::get(
        mlir::IntegerType::get(&context, 8), static_cast<uint8_t>(kind)));
    return decl;
  }

  /// A trait at its body level, its symbol entered.
  ASTDecl *addResolvedTrait(llvm::StringRef traitName) {
    ASTDecl *trait = addTrait(traitName, file);
    trait->setResolvedness(DeclResolvedness::body);
    return trait;
  }
  Q::BROX::TraitSymbolAttr symbolOf(ASTDecl *trait) {
    return Q::BROX::TraitSymbolAttr::get(trait->getSymbolRef());
  }
  /// A method of `trait`, a default one when `defaulted`.
  ASTDecl *addMethod(ASTDecl *trait, llvm::StringRef methodName,
                     bool defaulted) {
    ASTDecl *decl = addFn(methodName, trait);
    decl->getOpAs<FnOp>().setDefaultedTraitFn(defaulted);
    return decl;
  }
  /// An associated alias of `trait`, with a default when `defaulted`.
  ASTDecl *addAlias(ASTDecl *trait, llvm::StringRef aliasName, bool defaulted,
                    unsigned offset) {
    mlir::OpBuilder builder = endOf(trait);
    auto param = Q::BROX::ParamDeclAttr::get(
        name(aliasName), mlir::IntegerType::get(&context, 64));
    auto alias =
        AliasDeclOp::create(builder, builder.getUnknownLoc(), param,
                            defaulted ? intValue(1) : mlir::TypedAttr());
    alias.setDefaultedAssociatedAlias(defaulted);
    return resolver->addDecl(alias.getOperation(), at(offset), name(aliasName),
                             trait, {}, {}, -1);
  }

  /// A struct `P` of the file conforming to `traits`, at its signature
  /// level, whose body is `body`; the body step's result.
  mlir::LogicalResult resolveStructBody(llvm::ArrayRef<ASTDecl *> traits,
                                        llvm::StringRef body) {
    mlir::OpBuilder builder = endOf(file);
    auto op = StructDeclOp::create(builder, builder.getUnknownLoc(), "P");
    llvm::SmallVector<Q::BROX::TraitSymbolAttr, 4> symbols;
    for (ASTDecl *trait : traits)
      symbols.push_back(symbolOf(trait));
    op.setCanonicalTrait(TraitType::get(&context, symbols, {}));
    conformer = resolver->addDecl(op.getOperation(), at(8), name("P"), file, {},
                                  {}, /*indentation=*/0);
    conformer->setResolvedness(DeclResolvedness::signature);
    std::string text = "struct P:" + body.str() + "\n";
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "p.zarn"), {});
    const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
    Lexer lexer(*state, buffer->getBuffer(), buffer->getBufferStart() + 9);
    return resolver->resolveBody(op, lexer, *conformer);
  }

  /// The names the struct's table lists, in order.
  std::vector<std::string> memberNames() const {
    std::vector<std::string> names;
    for (auto &entry : *conformer->getNameTable())
      names.push_back(entry.first.getValue().str());
    return names;
  }

  ASTDecl *structDecl = nullptr;
  ASTDecl *conformer = nullptr;
};

TEST_F(StructBodiesTest, SpecialInitIsTheFirstOverloadOfItsKindThatResolves) {
  ASTDecl *plain = addInit(SpecialFunctionKind::kInit);
  ASTDecl *broken = addInit(SpecialFunctionKind::kMoveInit);
  ASTDecl *move = addInit(SpecialFunctionKind::kMoveInit);
  ASTDecl *laterMove = addInit(SpecialFunctionKind::kMoveInit);
  resolver->failing.insert(broken);

  EXPECT_EQ(
      resolver->lookupSpecialInit(*structDecl, SpecialFunctionKind::kMoveInit),
      move->getOpAs<FnOp>());
  // The candidates up to the match had their signatures resolved; the walk
  // stops at the first match.
  EXPECT_EQ(plain->getResolvedness(), DeclResolvedness::signature);
  EXPECT_EQ(move->getResolvedness(), DeclResolvedness::signature);
  EXPECT_EQ(laterMove->getResolvedness(), DeclResolvedness::unparsed);
  EXPECT_EQ(
      resolver->lookupSpecialInit(*structDecl, SpecialFunctionKind::kCopyInit),
      FnOp());
}

TEST_F(StructBodiesTest, AStructWithoutInitializersHasNoSpecialInit) {
  addFn("other", structDecl);
  EXPECT_EQ(
      resolver->lookupSpecialInit(*structDecl, SpecialFunctionKind::kMoveInit),
      FnOp());
  EXPECT_TRUE(messages.empty());
}

TEST_F(StructBodiesTest, EachTraitGetsARecordAndBringsItsOwnDefaults) {
  ASTDecl *t = addResolvedTrait("T");
  ASTDecl *u = addResolvedTrait("U");
  ASTDecl *defaultFn = addMethod(t, "f", /*defaulted=*/true);
  addMethod(t, "required", /*defaulted=*/false);
  ASTDecl *defaultAlias = addAlias(t, "K", /*defaulted=*/true, 10);
  addAlias(t, "Open", /*defaulted=*/false, 11);
  ASTDecl *otherFn = addMethod(u, "g", /*defaulted=*/true);

  ASSERT_TRUE(mlir::succeeded(resolveStructBody({t, u}, "\n    pass")));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(conformer->getResolvedness(), DeclResolvedness::body);
  EXPECT_FALSE(conformer->isErroneous());

  // Records first, each under its trait's flattened symbol, then the
  // defaults of that trait.
  EXPECT_THAT(memberNames(), ElementsAre("main::T", "f", "K", "main::U", "g"));
  auto members = conformer->getOpAs<StructDeclOp>()
                     .getBody()
                     ->getOps<Q::BROX::ConformanceOp>();
  std::vector<Q::BROX::TraitSymbolAttr> recorded;
  for (Q::BROX::ConformanceOp conformance : members)
    recorded.push_back(conformance.getTraitSymbol());
  EXPECT_THAT(recorded, ElementsAre(symbolOf(t), symbolOf(u)));

  ASTDecl *record = conformer->lookupInCurrentScope("main::T").front();
  EXPECT_EQ(record->getResolvedness(), DeclResolvedness::signature);
  EXPECT_FALSE(record->hasSourceText());
  // A copied default is the trait's own operation, unread, in the struct.
  ASTDecl *copied = conformer->lookupInCurrentScope("f").front();
  EXPECT_EQ(copied->getOp(), defaultFn->getOp());
  EXPECT_EQ(copied->getParent(), conformer);
  EXPECT_EQ(copied->getResolvedness(), DeclResolvedness::unparsed);
  EXPECT_EQ(conformer->lookupInCurrentScope("K").front()->getOp(),
            defaultAlias->getOp());
  EXPECT_EQ(conformer->lookupInCurrentScope("g").front()->getOp(),
            otherFn->getOp());
}

TEST_F(StructBodiesTest, TheStructsOwnAliasSettlesTwoDefaults) {
  ASTDecl *t = addResolvedTrait("T");
  ASTDecl *u = addResolvedTrait("U");
  addAlias(t, "K", /*defaulted=*/true, 10);
  addAlias(u, "K", /*defaulted=*/true, 11);

  ASSERT_TRUE(
      mlir::succeeded(resolveStructBody({t, u}, "\n    comptime K = 2")));
  EXPECT_TRUE(messages.empty());
  ASTDecl *own = conformer->lookupInCurrentScope("K").front();
  EXPECT_EQ(own->getParent(), conformer);
  EXPECT_TRUE(own->hasSourceText());
  EXPECT_EQ(conformer->lookupInCurrentScope("K").size(), 1u);
}

TEST_F(StructBodiesTest, TwoDefaultsOfOneAliasConflict) {
  ASTDecl *t = addResolvedTrait("T");
  ASTDecl *u = addResolvedTrait("U");
  addAlias(t, "K", /*defaulted=*/true, 10);
  addAlias(u, "K", /*defaulted=*/true, 11);

  EXPECT_TRUE(mlir::failed(resolveStructBody({t, u}, "\n    pass")));
  EXPECT_TRUE(conformer->isErroneous());
  EXPECT_THAT(messages,
              ElementsAre("trait member 'K' has conflicting default "
                          "implementations in U and T; you must implement it "
                          "manually",
                          "original default implementation from trait T here",
                          "conflicting implementation from trait U here"));
}

TEST_F(StructBodiesTest, AConformanceOutsideStructsAndExtensionsStops) {
  mlir::OpBuilder builder = endOf(file);
  auto trait =
      Q::BROX::TraitSymbolAttr::get(mlir::SymbolRefAttr::get(&context, "T"));
  auto conformance = Q::BROX::ConformanceOp::create(
      builder, builder.getUnknownLoc(), trait,
      Q::BROX::TraitSymbolArrayAttr::get(&context, {}));
  conformance.getBody().emplaceBlock();
  ASTDecl *decl = resolver->addDecl(conformance.getOperation(), at(7),
                                    name("T"), file, {}, {}, -1);
  EXPECT_DEATH((void)resolver->resolveBody(conformance, *decl),
               "ConformanceOps are only created inside structs or extensions");
}

} // namespace
