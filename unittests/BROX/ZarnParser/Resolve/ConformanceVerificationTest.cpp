//===- ConformanceVerificationTest.cpp - Structs checked against traits ---===//
//
// Hand-declared traits with method and compile-time member requirements,
// structs and extensions that implement some of them, and the conformance
// declarations between them: the witness tables a verification builds, the
// one error that lists every unmet requirement, the kept outcome of a
// verification, the register-passability check, defaulted members and the
// discharge of method constraints under a conformance constraint.
//
//===----------------------------------------------------------------------===//

#include "CallsFixture.h"

#include "BROX/ZarnParser/Resolve/Traits.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "llvm/ADT/DenseSet.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks structs against traits on hand-built declarations, without parsing any Zarn source. A
// typical test makes a trait and a struct, declares members and methods in them, adds a
// conformance with `conform` and passes everything to `verify`. It then reads two results: the
// diagnostics in `messages` and the witnesses in the conformance's body. Declarations are placed
// by offsets into a single line, so offset 60 is reported as 1:61, and the offsets tell which
// declaration a note points at. The last test leaves out the verification and asks directly
// whether method constraints are discharged.
constexpr const char *kMethodI1 =
    "lit.fn @\"m(i1)\"(%x: i1) -> i1 attributes {sourceName = \"m\"} {\n"
    "  lit.end_fn\n}";
// A second requirement with its own name and type. Diagnostics call it by its source name, 'n',
// while a method's witness is named by the full symbol.
constexpr const char *kMethodIndex =
    "lit.fn @\"n(index)\"(%x: index) -> index attributes {sourceName = "
    "\"n\"} {\n  lit.end_fn\n}";

// The helpers set resolvedness by hand because no resolver step runs over these declarations
// beforehand. Structs, traits and extensions are marked as resolved to their body, aliases and
// conformances only to their signature. Most helpers append to the end of their parent, so the
// order of calls in a test is also the order of operations in the body.
class ConformanceVerificationTest : public CallsTest {
protected:
  /// A struct without parameters whose body is resolved.
  ASTDecl *makeStruct(llvm::StringRef symName, unsigned offset,
                      TypeConvention convention = TypeConvention::memory_only) {
    ASTDecl *decl = addStruct(symName, file, offset);
    auto op = decl->getOpAs<StructDeclOp>();
    op.setSignature(
        TypeSignatureType::get(&context, {}, PogListAttr::get(&context)));
    op.setParams({});
    op.setConvention(convention);
    // The headline error of a failed verification is expected at this location, for example 1:61
    // for a struct made at offset 60.
    op->setLoc(state->translateLocation(at(offset)));
    // Comes after the signature and the empty parameter list are set, since Self is the reference
    // to this struct bound with no arguments.
    decl->setTypeDeclSelf(op.bindReference({}));
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
  /// A trait with its Self parameter, refining `refined`, body resolved.
  ASTDecl *makeTrait(llvm::StringRef symName, unsigned offset,
                     llvm::ArrayRef<ASTDecl *> refined = {}) {
    ASTDecl *decl = addTrait(symName, file);
    decl->setSourceText(at(offset), {}, {});
    auto op = decl->getOpAs<TraitDeclOp>();
    op->setLoc(state->translateLocation(at(offset)));
    // `symbols` takes the whole canonical composition of each refined trait, so indirect ancestors
    // are included, while `parents` holds just the traits named directly in `refined`.
    llvm::SmallVector<TraitSymbolAttr, 6> symbols;
    llvm::DenseSet<TraitSymbolAttr> parents;
    for (ASTDecl *parent : refined) {
      for (TraitSymbolAttr symbol :
           parent->getOpAs<TraitDeclOp>().getCanonicalTrait().getSymbols())
        symbols.push_back(symbol);
      parents.insert(symbolOf(parent));
    }
    // `EXPECT` and not `ASSERT`: a fatal gtest assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(resolver->addSelfTypeToTrait(op, *decl, symbols, parents));
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
  TraitSymbolAttr symbolOf(ASTDecl *trait) {
    return TraitSymbolAttr::get(trait->getSymbolRef());
  }
  /// A compile-time member `memberName` of type `type`, with `value` when
  /// given, declared in `parent` at `offset`.
  ASTDecl *addAlias(llvm::StringRef memberName, mlir::Type type,
                    mlir::TypedAttr value, ASTDecl *parent, unsigned offset) {
    mlir::OpBuilder builder = endOf(parent);
    mlir::ImplicitLocOpBuilder located(state->translateLocation(at(offset)),
                                       builder);
    auto op = AliasDeclOp::create(located, ParamDeclAttr::get(memberName, type),
                                  value);
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(offset),
                                      name(memberName), parent, {}, {}, -1);
    // Stops at the signature on purpose: the tests of defaulted members check that verification
    // raises the level to body.
    decl->setResolvedness(DeclResolvedness::signature);
    return decl;
  }
  /// The conformance of `structDecl` to `trait` in `owner` (the struct or
  /// one of its extensions), under `constraint` when given.
  std::pair<ConformanceOp, ASTDecl *> conform(ASTDecl *owner, ASTDecl *trait,
                                              ConstraintAttr constraint = {}) {
    mlir::OpBuilder builder = endOf(owner);
    auto op = ConformanceOp::create(
        builder, builder.getUnknownLoc(), symbolOf(trait),
        TraitSymbolArrayAttr::get(&context, {}), constraint);
    // Witnesses are read from the first block of the body, so the block must exist even when the
    // table stays empty.
    op.getBody().emplaceBlock();
    ASTDecl *decl = resolver->createUnlistedDecl(op.getOperation(), at(9),
                                                 owner, {}, {}, -1);
    // The declaration is created without a name and then filed under the trait's flattened symbol,
    // which keeps several conformances of one struct apart.
    resolver->aliasDeclInParent(
        decl, name(Q::getFlattenedSymbolName(trait->getSymbolRef())));
    decl->setResolvedness(DeclResolvedness::signature);
    return {op, decl};
  }
  /// An extension of `target` adding `trait`, body resolved.
  ASTDecl *extend(ASTDecl *target, ASTDecl *trait, unsigned offset) {
    mlir::OpBuilder builder = endOf(file);
    auto op =
        ExtensionDeclOp::create(builder, builder.getUnknownLoc(), "S_ext", "S");
    op.setTargetStructAttr(target->getSymbolRef());
    op.setCanonicalTrait(TraitType::get(&context, {symbolOf(trait)}));
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(offset), name("S"),
                                      file, {}, {}, -1);
    // The extension can be found in the file under three names: that of the struct it extends, a
    // prefixed form of it, and the general name for extensions.
    resolver->aliasDeclInParent(decl, name("extension:S"));
    resolver->aliasDeclInParent(decl, state->getExtensionName());
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
  ConstraintAttr constraintOf(mlir::TypedAttr proposition, unsigned offset,
                              llvm::StringRef message = "") {
    // Without a text the message is a null attribute and not an empty string, so the result equals
    // a constraint that never had a message.
    return ConstraintAttr::get(
        proposition, state->translateLocation(at(offset)),
        message.empty() ? mlir::StringAttr() : name(message));
  }
  // A reference to a boolean parameter that has no value here. A condition built on it is neither
  // true nor false by itself and can only be settled by another constraint over the same name.
  mlir::TypedAttr flag(llvm::StringRef flagName) {
    return ParamDeclRefAttr::get(name(flagName),
                                 SIMDType::getScalarBoolType(&context));
  }
  mlir::TypedAttr indexValue(int64_t value) {
    return mlir::IntegerAttr::get(indexType(), value);
  }

  /// Runs the verification; a pending error is reported before returning.
  bool verify(ASTDecl *structDecl, ASTDecl *trait, ConformanceOp conformance,
              ASTDecl *conformanceDecl) {
    std::optional<ZarnInflightDiag> diag;
    bool conforms = verifyAndBuildConformance(
        *structDecl, symbolOf(trait), diag, conformance, *conformanceDecl);
    if (conforms)
      EXPECT_FALSE(diag) << "a conformance that holds reports nothing";
    return conforms;
  }
  /// The witness names of `conformance`, in order.
  static std::vector<std::string> witnessNames(ConformanceOp conformance) {
    std::vector<std::string> names;
    for (mlir::Operation &op : conformance.getBody().front())
      if (auto witness = llvm::dyn_cast<WitnessOp>(op))
        names.push_back(witness.getSymName().str());
    return names;
  }
};

TEST_F(ConformanceVerificationTest,
       AConformingStructGetsOneWitnessPerRequirement) {
  ASTDecl *trait = makeTrait("T", 20);
  addAlias("N", indexType(), {}, trait, 30);
  ASTDecl *required = declare(kMethodI1, trait, "m", 40);
  ASTDecl *s = makeStruct("S", 60);
  // The struct supplies N with the value 3, and the witness must carry that same attribute.
  ASTDecl *value = addAlias("N", indexType(), indexValue(3), s, 70);
  ASTDecl *method = declare(kMethodI1, s, "m", 80);
  auto [conformance, conformanceDecl] = conform(s, trait);

  ASSERT_TRUE(verify(s, trait, conformance, conformanceDecl));
  EXPECT_THAT(messages, IsEmpty());
  // Members and methods in the trait's order; a method by its symbol.
  EXPECT_THAT(witnessNames(conformance),
              ElementsAre("N", required->getOpAs<FnOp>().getSymName()->str()));
  auto witnesses = conformance.getBody().front().getOps<WitnessOp>();
  auto it = witnesses.begin();
  EXPECT_EQ((*it).getValue(), value->getOpAs<AliasDeclOp>().getValueAttr());
  ++it;
  EXPECT_TRUE((*it).getValue());
  (void)method;

  // A second verification finds the table built and adds nothing.
  EXPECT_TRUE(verify(s, trait, conformance, conformanceDecl));
  // A table built twice would hold four witnesses.
  EXPECT_EQ(witnessNames(conformance).size(), 2u);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ConformanceVerificationTest, EveryUnmetRequirementIsANoteOnOneError) {
  // Requirements m, K and n stand at offsets 30, 40 and 50, and the struct implements only m. The
  // notes therefore point at 1:41 and 1:51, followed by the trait itself at 1:21.
  ASTDecl *trait = makeTrait("T", 20);
  declare(kMethodI1, trait, "m", 30);
  addAlias("K", indexType(), {}, trait, 40);
  declare(kMethodIndex, trait, "n", 50);
  ASTDecl *s = makeStruct("S", 60);
  declare(kMethodI1, s, "m", 70);
  auto [conformance, conformanceDecl] = conform(s, trait);

  EXPECT_FALSE(verify(s, trait, conformance, conformanceDecl));
  EXPECT_THAT(
      messages,
      ElementsAre("1:61: error: 'S' does not implement all requirements for "
                  "'T'",
                  "1:41: note: required member 'K' is not specified",
                  "1:51: note: required function 'n' is not implemented",
                  "1:21: note: trait 'T' declared here"));
  // What was met before the failure stays in the table.
  EXPECT_EQ(witnessNames(conformance).size(), 1u);

  // The failure is kept: a second verification fails without a report, and
  // the witness already there does not make it pass.
  messages.clear();
  // Calls the function directly and not through `verify`, because `diag` itself must be seen to
  // stay empty after a failure.
  std::optional<ZarnInflightDiag> diag;
  EXPECT_FALSE(verifyAndBuildConformance(*s, symbolOf(trait), diag, conformance,
                                         *conformanceDecl));
  EXPECT_FALSE(diag);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ConformanceVerificationTest, ATraitGottenThroughAParentIsNamed) {
  ASTDecl *base = makeTrait("Base", 20);
  declare(kMethodIndex, base, "n", 30);
  ASTDecl *derived = makeTrait("Derived", 40, {base});
  ASTDecl *s = makeStruct("S", 60);
  // Records that S has Base because of Derived. The entry's own location is offset 65, but the
  // last note is expected at 1:41, where Derived is declared.
  s->getTraitConformanceLineage(/*create=*/true)
      ->try_emplace(symbolOf(base), symbolOf(derived), at(65));
  auto [conformance, conformanceDecl] = conform(s, base);

  EXPECT_FALSE(verify(s, base, conformance, conformanceDecl));
  EXPECT_THAT(
      messages,
      ElementsAre("1:61: error: 'S' does not implement all requirements for "
                  "'Base'",
                  "1:31: note: required function 'n' is not implemented",
                  "1:21: note: trait 'Base' declared here",
                  "1:41: note: inherited through 'Derived' here"));
}

TEST_F(ConformanceVerificationTest, ExtensionsSupplyMethodsButNotMembers) {
  ASTDecl *trait = makeTrait("T", 20);
  declare(kMethodI1, trait, "m", 30);
  addAlias("K", indexType(), {}, trait, 40);
  ASTDecl *s = makeStruct("S", 60);
  ASTDecl *extension = extend(s, trait, 90);
  // The extension offers both m and K, and the conformance belongs to it as well. Only m is
  // accepted: K is still reported as unspecified, and the error stands at the struct, not at the
  // extension.
  declare(kMethodI1, extension, "m", 100);
  addAlias("K", indexType(), indexValue(1), extension, 110);
  auto [conformance, conformanceDecl] = conform(extension, trait);

  EXPECT_FALSE(verify(s, trait, conformance, conformanceDecl));
  EXPECT_THAT(
      messages,
      ElementsAre("1:61: error: 'S' does not implement all requirements for "
                  "'T'",
                  "1:41: note: required member 'K' is not specified",
                  "1:21: note: trait 'T' declared here"));
  // The single witness is the method found in the extension.
  EXPECT_EQ(witnessNames(conformance).size(), 1u);
}

TEST_F(ConformanceVerificationTest, InheritedRequirementsAreNotCheckedAgain) {
  ASTDecl *trait = makeTrait("T", 20);
  ASTDecl *inherited = declare(kMethodI1, trait, "m", 30);
  // The struct has neither m nor K, so checking either one would make the verification fail.
  // Success with an empty table shows that both marked requirements were skipped.
  inherited->getOpAs<FnOp>().setInheritedFromAttr(symbolOf(trait));
  ASTDecl *member = addAlias("K", indexType(), {}, trait, 40);
  member->getOpAs<AliasDeclOp>().setInheritedFromAttr(symbolOf(trait));
  ASTDecl *s = makeStruct("S", 60);
  auto [conformance, conformanceDecl] = conform(s, trait);

  EXPECT_TRUE(verify(s, trait, conformance, conformanceDecl));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_THAT(witnessNames(conformance), IsEmpty());
}

TEST_F(ConformanceVerificationTest,
       AMemoryOnlyStructIsNoRegisterPassableTrait) {
  ASTDecl *trait = makeTrait("Reg", 20);
  trait->getOpAs<TraitDeclOp>().setConvention(
      TypeConvention::register_passable);
  // The struct lacks n, so a check of the requirements would add a note about it. The single
  // message expected below shows that the passability failure ends the verification first.
  declare(kMethodIndex, trait, "n", 30);
  ASTDecl *s = makeStruct("S", 60);
  auto [conformance, conformanceDecl] = conform(s, trait);

  EXPECT_FALSE(verify(s, trait, conformance, conformanceDecl));
  // No requirement is checked.
  EXPECT_THAT(messages,
              ElementsAre("1:61: error: a struct must be register passable in "
                          "order to inherit from a register passable trait"));

  // Register passable where the conformance applies: accepted as far as
  // passing goes, and then checked.
  messages.clear();
  ASTDecl *c = makeStruct("C", 120);
  // C is still declared memory only, but is register passable under p, which is also the condition
  // of its conformance. The two constraints have different offsets, 125 and 126, so they match by
  // proposition and not as identical attributes.
  c->getOpAs<StructDeclOp>().setRegisterPassableConstraintAttr(
      constraintOf(flag("p"), 125));
  auto [conditional, conditionalDecl] =
      conform(c, trait, constraintOf(flag("p"), 126));
  // The failure is now about the missing n, which proves that the passability check let the struct
  // through.
  EXPECT_FALSE(verify(c, trait, conditional, conditionalDecl));
  EXPECT_THAT(messages, ElementsAre("1:121: error: 'C' does not implement all "
                                    "requirements for 'Reg'",
                                    "1:31: note: required function 'n' is not "
                                    "implemented",
                                    "1:21: note: trait 'Reg' declared here"));
}

TEST_F(ConformanceVerificationTest, ADefaultedMemberBecomesTheStructsOwn) {
  ASTDecl *trait = makeTrait("T", 20);
  ASTDecl *member = addAlias("K", indexType(), indexValue(7), trait, 30);
  auto traitAlias = member->getOpAs<AliasDeclOp>();
  traitAlias.setDefaultedAssociatedAlias(true);
  ASTDecl *s = makeStruct("S", 60);
  // The struct body lists the trait's default under the member's name.
  ASTDecl *copied = resolver->addDecl(traitAlias.getOperation(), at(30),
                                      name("K"), s, {}, {}, -1);
  declare(kMethodI1, s, "m", 70);
  auto [conformance, conformanceDecl] = conform(s, trait);
  // A second conformance follows the first, so the position check below can tell "before the first
  // conformance" from "before the last operation".
  auto [second, secondDecl] = conform(s, makeTrait("U", 40));

  ASSERT_TRUE(verify(s, trait, conformance, conformanceDecl));
  EXPECT_THAT(messages, IsEmpty());
  auto instance = copied->getOpAs<AliasDeclOp>();
  ASSERT_TRUE(instance);
  // The struct's declaration now refers to an operation of its own, so later changes to it don't
  // reach the trait.
  EXPECT_NE(instance, traitAlias);
  EXPECT_EQ(copied->getResolvedness(), DeclResolvedness::body);
  // The copy stands before the first conformance; the trait keeps its own.
  EXPECT_EQ(instance->getParentOp(), s->getOp());
  // The copy lands after the method and directly in front of the conformance to T.
  EXPECT_EQ(instance->getNextNode(), conformance.getOperation());
  EXPECT_EQ(traitAlias->getParentOp(), trait->getOp());
  EXPECT_EQ(instance.getValueAttr(), indexValue(7));
  EXPECT_THAT(witnessNames(conformance), ElementsAre("K"));
  (void)second;
  (void)secondDecl;
}

TEST_F(ConformanceVerificationTest, ADefaultedMemberTheStructHoldsIsNotCopied) {
  ASTDecl *trait = makeTrait("T", 20);
  addAlias("K", indexType(), {}, trait, 30);
  ASTDecl *s = makeStruct("S", 60);
  // A copy already made in the struct and resolved only to its signature.
  ASTDecl *held = addAlias("K", indexType(), indexValue(5), s, 70);
  held->getOpAs<AliasDeclOp>().setDefaultedAssociatedAlias(true);
  auto [conformance, conformanceDecl] = conform(s, trait);

  ASSERT_TRUE(verify(s, trait, conformance, conformanceDecl));
  // Counts the aliases in the struct's body; another copy would make it two.
  unsigned aliases = 0;
  for (mlir::Operation &op : s->getOp()->getRegion(0).front())
    aliases += llvm::isa<AliasDeclOp>(op);
  EXPECT_EQ(aliases, 1u);
  // Although nothing is copied, the level still rises from signature to body.
  EXPECT_EQ(held->getResolvedness(), DeclResolvedness::body);
  EXPECT_THAT(witnessNames(conformance), ElementsAre("K"));
}

TEST_F(ConformanceVerificationTest, AMemberValueMustConvertToTheRequiredType) {
  ASTDecl *trait = makeTrait("T", 20);
  addAlias("K", indexType(), {}, trait, 30);
  ASTDecl *s = makeStruct("S", 60);
  // The member exists and has a value, but a boolean one where the trait asks for an index. The
  // note must therefore be about the type and not about a missing member.
  addAlias("K", SIMDType::getScalarBoolType(&context),
           SIMDAttr::getScalarBool(&context, true), s, 70);
  auto [conformance, conformanceDecl] = conform(s, trait);

  EXPECT_FALSE(verify(s, trait, conformance, conformanceDecl));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0],
            "1:61: error: 'S' does not implement all requirements for 'T'");
  // Only the start and end of the note are compared, which leaves the spelling of the boolean type
  // open.
  EXPECT_THAT(messages[1],
              ::testing::StartsWith("1:31: note: comptime member 'K' type "));
  EXPECT_THAT(messages[1],
              ::testing::EndsWith("does not conform to trait's required type "
                                  "'__mlir_type.index'"));
}

TEST_F(ConformanceVerificationTest, MethodConstraintsUnderTheConformance) {
  ASTDecl *s = makeStruct("S", 60);
  // Declares a method m and rebuilds its function type with `constraints`, keeping parameter types
  // and body as they were, so the cases differ in nothing but the constraints.
  auto fnWith = [&](llvm::ArrayRef<ConstraintAttr> constraints) {
    FnOp fn = declare(kMethodI1, s, "m", 70)->getOpAs<FnOp>();
    FnTypeGeneratorType generator = fn.getFuncTypeGenerator();
    PogListAttr list = PogListAttr::get(
        &context, generator.getInputParamTypes().size(), constraints);
    fn.setFuncTypeGenerator(FnTypeGeneratorType(FuncTypeGeneratorType::get(
        generator.getInputParamTypes(), generator.getBody(), list)));
    return fn;
  };
  ConstraintAttr whereA = constraintOf(flag("a"), 11);
  ConstraintAttr whereNotA =
      constraintOf(ParamOperatorAttr::getNot(flag("a")), 12, "a must not hold");
  ConstraintAttr whereB = constraintOf(flag("b"), 13);
  // One row of the table: the method's constraints, the constraint of the conformance (null when
  // unconditional), the verdict, and the method constraint to be named as contradicted, which is
  // null unless the verdict is No.
  struct Case {
    const char *name;
    llvm::SmallVector<ConstraintAttr, 2> body;
    ConstraintAttr conformance;
    TriState expected;
    ConstraintAttr contradicted;
  };
  // Conformance holds under a. A method that needs a is proven, one that needs not a is refuted,
  // and one that needs b stays open. With b and not a together the verdict is No: the open b comes
  // first but must not end the search, since one refuted constraint is enough. Without a
  // conformance constraint nothing is known about a, so even that stays open.
  const Case cases[] = {
      {"no constraints", {}, whereA, TriState::Yes, {}},
      {"proven", {whereA}, whereA, TriState::Yes, {}},
      {"refuted", {whereNotA}, whereA, TriState::No, whereNotA},
      {"refuted after an open one",
       {whereB, whereNotA},
       whereA,
       TriState::No,
       whereNotA},
      {"open", {whereB}, whereA, TriState::Inconclusive, {}},
      {"open without conformance constraint",
       {whereA},
       {},
       TriState::Inconclusive,
       {}},
  };
  for (const Case &c : cases) {
    FnOp fn = fnWith(c.body);
    // Starts as null for each case, so a constraint named by one case can't pass for the result of
    // the next.
    ConstraintAttr contradicted;
    EXPECT_EQ(canDischargeMethodConstraints(fn, c.conformance, &contradicted),
              c.expected)
        << c.name;
    EXPECT_EQ(contradicted, c.contradicted) << c.name;
  }
}

} // namespace
