//===- SyntheticAliasesTest.cpp - Aliases the compiler made ---------------===//
//
// An alias record without text is completed from where it came from: a
// trait's default alias placed in a struct by the struct's conformance to
// that trait, an alias a trait inherits by a copy of its ancestor's alias
// written against the refining trait's `Self`.
//
//===----------------------------------------------------------------------===//

#include "ConformanceFixture.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// Tests how resolveSyntheticSignature completes an alias declaration that has no source text and
// still points at the alias operation of an ancestor trait. SetUp builds a parent trait and a
// child that refines it, each with its own Self parameter, so a value can be traced to one of
// them. Each test first adds `Assoc` to the parent, then registers the same operation again under
// the child or a struct and resolves that second declaration. Failures are scripted by putting a
// declaration in the resolver's `failing` set before the call.
class SyntheticAliasesTest : public ConformanceTest {
protected:
  void SetUp() override {
    start();
    parent = trait("Parent", file);
    child = trait("Child", file, {parent});
    giveSelf(parent, "_Self`1");
    giveSelf(child, "_Self`2");
  }

  /// The trait's `_Self` parameter and its signature level.
  void giveSelf(ASTDecl *traitDecl, llvm::StringRef mangled) {
    auto op = traitDecl->getOpAs<TraitDeclOp>();
    // The parameter's type is the trait's canonical composition, so the trait must already exist
    // with its ancestors. The parameter is set before the Self type is computed, because that
    // computation is handed nothing but the operation.
    op.setParamsAttr(ParamDeclArrayAttr::get(
        &context, {ParamDeclAttr::get(name(mangled), op.getCanonicalTrait())}));
    traitDecl->setResolvedness(DeclResolvedness::body);
    traitDecl->setTypeDeclSelf(ASTDecl::computeSelfTypeForTrait(op));
  }

  // Takes the parameter reference out of the trait's Self type. Both casts demand that giveSelf
  // has run on this trait.
  ParamDeclRefAttr selfOf(ASTDecl *traitDecl) {
    auto type = llvm::cast<ParamType>(traitDecl->getTypeDeclSelf());
    return llvm::cast<ParamDeclRefAttr>(type.getParam());
  }

  /// `comptime Assoc = Self` in `parent`, resolved there.
  AliasDeclOp addParentAlias() {
    mlir::OpBuilder builder = endOf(parent);
    ParamDeclRefAttr self = selfOf(parent);
    auto alias = AliasDeclOp::create(
        builder, builder.getUnknownLoc(),
        ParamDeclAttr::get(name("Assoc"), self.getType()), self);
    // The empty cursors leave the declaration without source text. It is marked as resolved by
    // hand, so the parent's side is complete before anything inherits from it.
    ASTDecl *decl = resolver->addDecl(alias.getOperation(), at(40),
                                      name("Assoc"), parent, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::body);
    return alias;
  }

  ASTDecl *parent = nullptr;
  ASTDecl *child = nullptr;
};

TEST_F(SyntheticAliasesTest, AnInheritedAliasIsCopiedWithTheChildsSelf) {
  AliasDeclOp original = addParentAlias();
  // From here two declarations share one operation. Resolving the inherited one has to give it an
  // operation of its own.
  ASTDecl *inherited = resolver->addDecl(original.getOperation(), at(41),
                                         name("Assoc"), child, {}, {}, -1);
  ASSERT_TRUE(mlir::succeeded(
      resolver->resolveSyntheticSignature(original, *inherited)));
  EXPECT_EQ(inherited->getResolvedness(), DeclResolvedness::body);
  EXPECT_FALSE(inherited->isErroneous());

  auto copy = inherited->getOpAs<AliasDeclOp>();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, original);
  mlir::Block &childBody = child->getOp()->getRegion(0).front();
  // The child's body was empty until now, so the copy is its first operation.
  EXPECT_EQ(copy.getOperation(), &childBody.front());
  EXPECT_EQ(copy.getName(), original.getName());
  // The parent's value is a reference to its own Self, `_Self`1`; in the copy the same value must
  // read as the child's `_Self`2`.
  EXPECT_EQ(copy.getValueAttr(), selfOf(child));
  ASSERT_TRUE(copy.getInheritedFromAttr());
  EXPECT_EQ(copy.getInheritedFromAttr().getSymbol(), parent->getSymbolRef());
  // The ancestor keeps its own alias as it was.
  EXPECT_EQ(original.getValueAttr(), selfOf(parent));
  EXPECT_FALSE(original.getInheritedFromAttr());
  EXPECT_EQ(original->getParentOp(), parent->getOp());
}

TEST_F(SyntheticAliasesTest, AnInheritedAliasFailsWithItsAncestorsAlias) {
  AliasDeclOp original = addParentAlias();
  // The failure is set on the parent's declaration, not on the inherited one, so it has to travel
  // from the ancestor to the alias being resolved.
  resolver->failing.insert(parent->lookupInCurrentScope("Assoc").front());
  ASTDecl *inherited = resolver->addDecl(original.getOperation(), at(41),
                                         name("Assoc"), child, {}, {}, -1);
  EXPECT_TRUE(
      mlir::failed(resolver->resolveSyntheticSignature(original, *inherited)));
  // After a failure the declaration still shares the parent's operation, and no half-made copy is
  // left in the child.
  EXPECT_EQ(inherited->getOp(), original.getOperation());
  EXPECT_TRUE(child->getOp()->getRegion(0).front().empty());
}

TEST_F(SyntheticAliasesTest, ADefaultedAliasInAStructResolvesItsConformance) {
  AliasDeclOp original = addParentAlias();
  original.setDefaultedAssociatedAlias(true);
  ASTDecl *structDecl = addStruct("S", file, 20);
  structDecl->setResolvedness(DeclResolvedness::body);
  ASTDecl *conformance = conform(structDecl, parent);
  // The conformance stops one step short of its body, so finding it at `body` later shows that
  // resolving the alias took it there.
  conformance->setResolvedness(DeclResolvedness::signature);
  ASTDecl *placed = resolver->addDecl(original.getOperation(), at(42),
                                      name("Assoc"), structDecl, {}, {}, -1);
  EXPECT_TRUE(
      mlir::succeeded(resolver->resolveSyntheticSignature(original, *placed)));
  EXPECT_EQ(conformance->getResolvedness(), DeclResolvedness::body);

  // A conformance that cannot be resolved fails the alias with it.
  ASTDecl *other = addStruct("T", file, 24);
  other->setResolvedness(DeclResolvedness::body);
  // The conformance must be listed as failing before the alias is resolved, since that call is
  // what reaches it.
  resolver->failing.insert(conform(other, parent));
  ASTDecl *failed = resolver->addDecl(original.getOperation(), at(43),
                                      name("Assoc"), other, {}, {}, -1);
  EXPECT_TRUE(
      mlir::failed(resolver->resolveSyntheticSignature(original, *failed)));
}

} // namespace
