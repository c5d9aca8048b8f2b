//===- TraitDeclsTest.cpp - Trait heads and bodies ------------------------===//
//
// The signature and body steps of trait declarations run over written
// heads: the Self parameter and signature, refinements, conventions,
// destruction messages, head errors and the aliases a refining trait shares
// with its ancestors.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Lex/Lexer.h"

#include "Dialect/BROX/IR/BROXOps.h"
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

// Runs the resolver's own trait steps over short source strings and checks the operations, name
// tables and diagnostics they leave. resolveTrait declares a trait in `file`, lexes its text from
// a separate buffer, and runs the signature step and then the body step. A trait must be resolved
// before another one names it as an ancestor. Members are only declared by those steps, so tests
// that compare or copy member types call resolveMemberSignatures in between. Diagnostics gather in
// `messages` over the whole test unless it is cleared.
class TraitDeclsTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  /// Runs the signature step, and on success the body step, of the trait
  /// `symName` written as `text`.
  ASTDecl *resolveTrait(llvm::StringRef symName, llvm::StringRef text,
                        bool *succeeded = nullptr) {
    ASTDecl *decl = addTrait(symName, file);
    // The source manager owns a copy of the text. Written members keep cursors into it, and
    // resolveMemberSignatures lexes from those after this function has returned, so the buffer
    // must outlive the call.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text.str() + "\n",
                                             symName.str() + ".zarn"),
        {});
    const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
    Lexer lexer(*state, buffer->getBuffer(), buffer->getBufferStart());
    auto op = decl->getOpAs<TraitDeclOp>();
    // The qualified name calls DeclResolver's own step directly, without virtual dispatch to an
    // override in the fixture's resolver.
    bool ok = mlir::succeeded(
        resolver->DeclResolver::resolveSignature(op, lexer, *decl));
    if (ok) {
      // The body step starts from a declaration marked as having its signature, and it reads on
      // with the same lexer from where the head ended.
      decl->setResolvedness(DeclResolvedness::signature);
      ok = mlir::succeeded(
          resolver->DeclResolver::resolveBody(op, lexer, *decl));
    }
    if (succeeded)
      *succeeded = ok;
    // The declaration is returned whether or not the steps succeeded; the outcome is reported only
    // through `succeeded`.
    return decl;
  }

  /// Runs the signature step of each written member of `trait`.
  void resolveMemberSignatures(ASTDecl *trait) {
    for (auto &entry : *trait->getNameTable())
      for (ASTDecl *member : entry.second) {
        // Inherited members have no text of their own, and members past `unparsed` are done.
        // Skipping both lets this run on a trait more than once.
        if (!member->hasSourceText() ||
            member->getResolvedness() != DeclResolvedness::unparsed)
          continue;
        Lexer lexer(*state, member->getCursor());
        // Starting from failure makes a member that is neither a function nor an alias fail the
        // expectation below instead of passing unnoticed.
        mlir::LogicalResult result = mlir::failure();
        if (auto fn = member->getOpAs<FnOp>())
          result = resolver->DeclResolver::resolveSignature(fn, lexer, *member);
        else if (auto alias = member->getOpAs<AliasDeclOp>())
          result =
              resolver->DeclResolver::resolveSignature(alias, lexer, *member);
        EXPECT_TRUE(mlir::succeeded(result));
        member->setResolvedness(DeclResolvedness::signature);
      }
  }

  // Keeps only the last part of each symbol path, so a trait `Base` nested in `main` is listed as
  // "Base". The order of the symbols is kept.
  static std::vector<std::string> symbolNames(TraitType trait) {
    std::vector<std::string> names;
    for (Q::BROX::TraitSymbolAttr symbol : trait.getSymbols())
      names.push_back(symbol.getSymbol().getLeafReference().str());
    return names;
  }
  static std::vector<std::string>
  symbolNames(Q::BROX::TraitSymbolArrayAttr symbols) {
    std::vector<std::string> names;
    for (Q::BROX::TraitSymbolAttr symbol : symbols.getValue())
      names.push_back(symbol.getSymbol().getLeafReference().str());
    return names;
  }
};

TEST_F(TraitDeclsTest, ATraitDeclaresItsSelfParameter) {
  bool ok = false;
  ASTDecl *decl = resolveTrait("T", "trait T:\n    pass", &ok);
  ASSERT_TRUE(ok);
  auto op = decl->getOpAs<TraitDeclOp>();
  ASSERT_EQ(op.getParams().size(), 1u);
  Q::BROX::ParamDeclAttr self = op.getParams().front();
  // The parameter is mangled for its scope; the signature lists it plainly.
  EXPECT_NE(self.getName().getValue(), "_Self");
  EXPECT_TRUE(self.getName().getValue().starts_with("_Self"));
  // Self is bounded by the trait's whole composition, which for a trait without ancestors holds
  // just the trait itself.
  EXPECT_EQ(self.getType(), mlir::Type(op.getCanonicalTrait()));
  Q::BROX::PogListAttr list = op.getSignature().getParamListAttrs();
  ASSERT_EQ(list.getPogs().size(), 1u);
  EXPECT_EQ(list.getPogs().front().getName().getValue(), "_Self");
  EXPECT_EQ(list.getPassingKind(0), Q::BROX::PassingKind::implicit);
  EXPECT_THAT(symbolNames(op.getCanonicalTrait()), ElementsAre("T"));
  // The composition includes the trait, but the list of immediate parents does not, so it is empty
  // here.
  EXPECT_TRUE(op.getImmediateParents().getValue().empty());
  EXPECT_EQ(op.getConvention(), TypeConvention::unspecified);
  // This trait does not refine `Deinitable`, so it gets the default message with its own name
  // filled in.
  EXPECT_EQ(op.getLinearTypeErrorMsg(),
            std::optional<llvm::StringRef>(
                "unhandled explicitly destroyed type 'T'"));
  EXPECT_EQ(decl->getTypeDeclSelf(), ASTDecl::computeSelfTypeForTrait(op));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(TraitDeclsTest, RefinementsGiveTheCanonicalTraitParentsAndConvention) {
  struct Case {
    const char *name;
    const char *text;
    TypeConvention convention;
    std::vector<std::string> parents;
  };
  // Both traits have to be resolved first, because the heads in the table refer to them directly
  // or through an earlier row.
  ASSERT_TRUE(
      resolveTrait("RegisterPassable", "trait RegisterPassable:\n    pass"));
  ASSERT_TRUE(resolveTrait(
      "TrivialRegisterPassable",
      "trait TrivialRegisterPassable(RegisterPassable):\n    pass"));
  // The convention follows from the ancestors at any depth. `Reg` gets register_passable from its
  // one parent; `Triv` has both kinds among its ancestors and the trivial one wins; `Grand` names
  // only `Triv` and still becomes trivial. An empty pair of parentheses counts as no refinement.
  const Case cases[] = {
      {"Reg",
       "trait Reg(RegisterPassable):\n    pass",
       TypeConvention::register_passable,
       {"RegisterPassable"}},
      {"Triv",
       "trait Triv(Reg, TrivialRegisterPassable):\n    pass",
       TypeConvention::register_passable_trivial,
       {"Reg", "TrivialRegisterPassable"}},
      {"Grand",
       "trait Grand(Triv):\n    pass",
       TypeConvention::register_passable_trivial,
       {"Triv"}},
      {"Other", "trait Other():\n    pass", TypeConvention::unspecified, {}},
  };
  // The rows depend on their order: `Triv` names `Reg`, and `Grand` names `Triv`, so a row moved
  // above its ancestor would no longer find it.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    auto op = resolveTrait(c.name, c.text, &ok)->getOpAs<TraitDeclOp>();
    ASSERT_TRUE(ok);
    EXPECT_EQ(op.getConvention(), c.convention);
    // Parents are the traits written in the head, in that order, without the ancestors those bring
    // along.
    EXPECT_EQ(symbolNames(op.getImmediateParents()), c.parents);
  }
  auto triv =
      file->lookupInCurrentScope("Triv").front()->getOpAs<TraitDeclOp>();
  // The canonical composition, unlike the parents, is flattened: `RegisterPassable` is not written
  // in the head of `Triv` but arrives through `Reg`. The order is left open here.
  EXPECT_THAT(symbolNames(triv.getCanonicalTrait()),
              testing::UnorderedElementsAre("Reg", "RegisterPassable", "Triv",
                                            "TrivialRegisterPassable"));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(TraitDeclsTest, OnlyATraitOutsideDeinitableGetsTheLinearMessage) {
  ASSERT_TRUE(resolveTrait("Deinitable", "trait Deinitable:\n    pass"));
  auto op = resolveTrait("D", "trait D(Deinitable):\n    pass")
                ->getOpAs<TraitDeclOp>();
  EXPECT_FALSE(op.getLinearTypeErrorMsg());
  auto own =
      file->lookupInCurrentScope("Deinitable").front()->getOpAs<TraitDeclOp>();
  // `Deinitable` belongs to its own composition, so the rule that exempts its refinements exempts
  // it too.
  EXPECT_FALSE(own.getLinearTypeErrorMsg());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(TraitDeclsTest, BadHeadsFailWithOneError) {
  struct Case {
    const char *name;
    const char *text;
    const char *message;
  };
  const Case cases[] = {
      {"T", "trait T[U: AnyType]:\n    pass",
       "trait declarations do not support parameters; remove the parameter "
       "list"},
      {"U", "trait U(P)\n    pass", "expected ':' in trait definition"},
  };
  // `P` exists so that the second row fails for its missing colon alone and not for an unknown
  // ancestor.
  ASSERT_TRUE(resolveTrait("P", "trait P:\n    pass"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Clearing per row keeps an error of the row before out of the exact match below.
    messages.clear();
    // Starts as true so that the expectation below holds only if resolveTrait reported a failure.
    bool ok = true;
    resolveTrait(c.name, c.text, &ok);
    EXPECT_FALSE(ok);
    EXPECT_THAT(messages, ElementsAre(c.message));
  }
}

TEST_F(TraitDeclsTest, AnEntryThatIsNoTraitMarksTheListsScopeErroneous) {
  addStruct("S", file);
  bool ok = false;
  resolveTrait("T", "trait T(S):\n    pass", &ok);
  // A struct in the refinement list is reported, yet both steps still succeed. The error mark goes
  // to `file`, the scope the list is written in, so callers cannot rely on the result alone.
  EXPECT_TRUE(ok);
  EXPECT_TRUE(file->isErroneous());
  EXPECT_THAT(messages,
              ElementsAre("traits only refine other traits; remove the struct "
                          "type from the refinement list"));
}

TEST_F(TraitDeclsTest, AnAncestorAliasIsOverriddenOrClashes) {
  // The name table exists once the body step has declared the members, so this also checks that
  // `Base` got that far.
  ASSERT_TRUE(resolveTrait("Base", "trait Base:\n"
                                   "    comptime Size: Int\n"
                                   "    comptime Kind: Int")
                  ->getNameTable());
  bool ok = false;
  // `Size` is written again as an alias and overrides the inherited one. `Kind` comes back as a
  // method, which cannot replace an alias, so it is reported. The trait still resolves.
  ASTDecl *child = resolveTrait("Child",
                                "trait Child(Base):\n"
                                "    comptime Size: Int\n"
                                "    def Kind(self): ...",
                                &ok);
  ASSERT_TRUE(ok);
  llvm::ArrayRef<ASTDecl *> size = child->lookupInCurrentScope("Size");
  // The override takes the inherited alias's place in the table; a second entry would make the
  // name ambiguous.
  ASSERT_EQ(size.size(), 1u);
  auto alias = size.front()->getOpAs<AliasDeclOp>();
  ASSERT_TRUE(alias);
  // The overriding alias records the ancestor it overrides as a full symbol path, here `Base`
  // inside `main`.
  EXPECT_EQ(alias->getAttr("parentTraitRef"),
            mlir::SymbolRefAttr::get(
                name("main"), {mlir::FlatSymbolRefAttr::get(name("Base"))}));
  EXPECT_THAT(messages, ElementsAre("invalid redefinition of 'Kind'",
                                    "cannot overload comptime alias with a "
                                    "non-comptime definition"));
}

TEST_F(TraitDeclsTest, AnInheritedMethodSeesTheRefiningSelfAsItsAncestor) {
  addStruct("Int", file);
  ASSERT_TRUE(resolveTrait("Base", "trait Base:\n"
                                   "    def get(self):\n"
                                   "        ..."));
  // The ancestor's method needs its function type before it can be copied, because the copy is
  // made by rewriting that type for the child.
  resolveMemberSignatures(file->lookupInCurrentScope("Base").front());
  ASTDecl *child = resolveTrait("Child", "trait Child(Base):\n    pass");
  llvm::ArrayRef<ASTDecl *> get = child->lookupInCurrentScope("get");
  ASSERT_EQ(get.size(), 1u);
  // Taken before resolving, while the child's declaration still points at the ancestor's
  // operation. The same declaration yields the copy afterwards, so both can be compared.
  auto inherited = get.front()->getOpAs<FnOp>();
  ASSERT_TRUE(inherited);
  ASSERT_TRUE(mlir::succeeded(resolver->DeclResolver::resolveSyntheticSignature(
      inherited, *get.front())));
  auto copy = get.front()->getOpAs<FnOp>();
  ASSERT_TRUE(copy);
  auto childOp = child->getOpAs<TraitDeclOp>();
  EXPECT_EQ(copy->getParentOp(), childOp.getOperation());
  EXPECT_EQ(get.front()->getResolvedness(), DeclResolvedness::body);
  ASSERT_TRUE(copy.getInheritedFrom());
  EXPECT_EQ(copy.getInheritedFrom()->getSymbol().getLeafReference(),
            name("Base"));
  // The receiver's Self, the base's `_Self`, is now the child's seen as the
  // base, which as a type is the child's own Self.
  auto self = llvm::cast<RefType>(copy.getFunctionType().getInputs().front());
  EXPECT_EQ(self.getElementType(), child->getTypeDeclSelf());
  auto original =
      llvm::cast<RefType>(inherited.getFunctionType().getInputs().front());
  // The rewrite must not reach the ancestor: its receiver keeps the type written against its own
  // Self.
  EXPECT_NE(original.getElementType(), child->getTypeDeclSelf());
  // The entry block's argument has to change together with the function type, or the copied body
  // would disagree with its signature.
  EXPECT_EQ(copy.getBodyRegion().front().getArgument(0).getType(),
            mlir::Type(self));
  // The copy has no code to run, so its body is closed with an unreachable terminator.
  EXPECT_TRUE(llvm::isa<Q::BROX::UnreachableOp>(
      copy.getBodyRegion().front().getTerminator()));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(TraitDeclsTest, ACompositionGathersItsTraitsMembers) {
  addStruct("Int", file);
  addStruct("Float", file);
  ASSERT_TRUE(resolveTrait("A", "trait A:\n"
                                "    comptime Item: Int\n"
                                "    def f(self):\n"
                                "        ..."));
  ASSERT_TRUE(resolveTrait("B", "trait B:\n"
                                "    comptime Item: Int\n"
                                "    def g(self):\n"
                                "        ..."));
  ASSERT_TRUE(resolveTrait("C", "trait C:\n"
                                "    comptime Item: Float"));
  auto traitOf = [&](llvm::StringRef trait) {
    return file->lookupInCurrentScope(trait)
        .front()
        ->getOpAs<TraitDeclOp>()
        .getCanonicalTrait();
  };
  auto compose = [&](llvm::StringRef lhs, llvm::StringRef rhs) {
    llvm::SmallVector<Q::BROX::TraitSymbolAttr, 4> symbols;
    // The symbols of both traits are simply joined; ordering and duplicates are left to
    // getCanonicalTrait. Calling traitOf twice is fine, since the type is uniqued and both calls
    // see the same symbol array.
    for (llvm::StringRef trait : {lhs, rhs})
      symbols.append(traitOf(trait).getSymbols().begin(),
                     traitOf(trait).getSymbols().end());
    llvm::DenseMap<Q::BROX::TraitSymbolAttr, Q::BROX::ConstraintAttr> none;
    return resolver->getTraitDecl(resolver->getCanonicalTrait(symbols, none));
  };
  // The members' types must be known before composing, because whether two aliases named `Item`
  // agree is decided by their types.
  for (llvm::StringRef trait : {"A", "B", "C"})
    resolveMemberSignatures(file->lookupInCurrentScope(trait).front());
  // A composition has no written declaration, so its body step takes the trait type and a location
  // instead of an operation and a lexer.
  ASTDecl *ab = compose("A", "B");
  EXPECT_TRUE(mlir::succeeded(resolver->DeclResolver::resolveBody(
      llvm::cast<TraitType>(ab->getIfTypeValue()), *ab, ab->getLoc())));
  EXPECT_EQ(ab->lookupInCurrentScope("f").size(), 1u);
  EXPECT_EQ(ab->lookupInCurrentScope("g").size(), 1u);
  // Both traits declare `Item` as `Int`, so the two merge into one entry.
  EXPECT_EQ(ab->lookupInCurrentScope("Item").size(), 1u);
  EXPECT_THAT(messages, IsEmpty());

  ASTDecl *ac = compose("A", "C");
  // `Item` is `Int` in `A` but `Float` in `C`. No single member can stand for both, so the step
  // fails with one error.
  EXPECT_TRUE(mlir::failed(resolver->DeclResolver::resolveBody(
      llvm::cast<TraitType>(ac->getIfTypeValue()), *ac, ac->getLoc())));
  EXPECT_THAT(messages,
              ElementsAre("trait composition has conflicting types for "
                          "'Item'"));
}

} // namespace
