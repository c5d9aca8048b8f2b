//===- NominalConformanceTest.cpp - Does a declared type have a trait -----===//

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/Traits.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringExtras.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class NominalConformanceTest : public ConformanceTest {
protected:
  void SetUp() override {
    start();
    a = trait("A", file);
    b = trait("B", file);
  }

  mlir::Type boolType() { return SIMDType::getScalarBoolType(&context); }
  mlir::TypedAttr boolConstant(bool value) {
    return SIMDAttr::getScalarBool(&context, value);
  }
  mlir::TypedAttr flag(llvm::StringRef flagName) {
    return ParamDeclRefAttr::get(name(flagName), boolType());
  }
  ConstraintAttr constraint(mlir::TypedAttr proposition, unsigned line = 1) {
    return ConstraintAttr::get(
        proposition, mlir::FileLineColLoc::get(&context, "t.zarn", line, 1),
        mlir::StringAttr());
  }

  /// A struct of `file` with the Boolean parameters `params`, parsed from
  /// its text so that it has its signature.
  ASTDecl *parametricStruct(llvm::StringRef structName,
                            llvm::ArrayRef<llvm::StringRef> params) {
    std::string text = ("lit.struct.decl @" + structName).str();
    if (!params.empty()) {
      text += "<";
      llvm::ListSeparator comma;
      for (llvm::StringRef param : params)
        text += (llvm::Twine(comma) + param + ": !brox.scalar<bool>").str();
      text += ">";
    }
    text += " {\n}\n";
    mlir::ParserConfig config(&context);
    mlir::OwningOpRef<mlir::ModuleOp> parsed =
        mlir::parseSourceString<mlir::ModuleOp>(text, config);
    if (!parsed) {
      ADD_FAILURE() << "cannot parse " << text;
      return nullptr;
    }
    mlir::Operation *op = &parsed->getBody()->front();
    op->remove();
    mlir::OpBuilder builder = endOf(file);
    builder.insert(op);
    return resolver->addDecl(op, at(2), name(structName), file, {}, {}, -1);
  }

  /// Gives `structDecl` the composition of `traits`, each under its
  /// constraint (null for unconditionally), as written: not normalised.
  void provide(ASTDecl *structDecl,
               llvm::ArrayRef<std::pair<ASTDecl *, ConstraintAttr>> traits) {
    llvm::SmallVector<TraitSymbolAttr> symbols;
    llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> conditions;
    for (auto [traitDecl, condition] : traits) {
      symbols.push_back(symbolOf(traitDecl));
      conditions[symbolOf(traitDecl)] =
          condition ? condition : constraint(boolConstant(true));
    }
    sortAndDeduplicateTraitSymbols(symbols);
    llvm::SmallVector<ConstraintAttr> constraints;
    for (TraitSymbolAttr symbol : symbols)
      constraints.push_back(conditions.lookup(symbol));
    structDecl->getOpAs<StructDeclOp>().setCanonicalTrait(
        TraitType::get(&context, symbols, constraints));
  }

  ASTType boundTo(ASTDecl *structDecl, llvm::ArrayRef<bool> values) {
    llvm::SmallVector<mlir::TypedAttr> bound;
    for (bool value : values)
      bound.push_back(boolConstant(value));
    return ASTType(structDecl->getOpAs<StructDeclOp>().bindReference(bound));
  }

  /// An extension of `structDecl` in `file` that adds `traits`.
  ASTDecl *extend(ASTDecl *structDecl, llvm::ArrayRef<ASTDecl *> traits) {
    mlir::OpBuilder builder = endOf(file);
    auto structOp = structDecl->getOpAs<StructDeclOp>();
    std::string symName = ("extension:" + structOp.getSymName()).str();
    auto op = ExtensionDeclOp::create(builder, builder.getUnknownLoc(), symName,
                                      structOp.getSymName());
    op.setTargetStructAttr(structDecl->getSymbolRef());
    op.setCanonicalTraitAttr(mlir::TypeAttr::get(traitOf(traits)));
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(7), name(symName),
                                      file, {}, {}, -1);
    resolver->aliasDeclInParent(decl, state->getExtensionName());
    return decl;
  }

  TriState ask(ASTDecl *decl, TraitType trait, ASTType type,
               llvm::ArrayRef<ConstraintAttr> assumptions = {},
               ConstraintFailure *failure = nullptr) {
    return decl->doesNominalTypeConformTo(trait, type, assumptions, failure);
  }

  ASTDecl *a = nullptr;
  ASTDecl *b = nullptr;
};

TEST_F(NominalConformanceTest, TheExactCompositionAndTheEmptyOneAreMet) {
  ASTDecl *exact = addStruct("Exact", file);
  exact->getOpAs<StructDeclOp>().setCanonicalTrait(traitOf({a}));
  EXPECT_EQ(ask(exact, traitOf({a}), typeOf(exact)), TriState::Yes);

  TraitType none = TraitType::get(&context, {});
  ASTDecl *plain = addStruct("Plain", file);
  for (ASTDecl *decl : {plain, exact, a, file})
    EXPECT_EQ(ask(decl, none, ASTType()), TriState::Yes);
  // A module provides no trait.
  EXPECT_EQ(ask(file, traitOf({a}), ASTType()), TriState::No);
  EXPECT_EQ(ask(plain, traitOf({a}), typeOf(plain)), TriState::No);
  // A trait provides its composition.
  ASTDecl *refining = trait("Refining", file, {a});
  EXPECT_EQ(ask(refining, traitOf({a}), ASTType()), TriState::Yes);
  EXPECT_EQ(ask(refining, traitOf({b}), ASTType()), TriState::No);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(NominalConformanceTest, AConditionalConformanceFollowsTheBindings) {
  ASTDecl *box = parametricStruct("Box", {"flag"});
  ASSERT_TRUE(box);
  ConstraintAttr condition = constraint(flag("flag"), 3);
  provide(box, {{a, condition}});

  struct Case {
    const char *name;
    ASTType type;
    TriState answer;
    std::vector<ConstraintAttr> failed, unproven;
  } cases[] = {
      {"Holds", boundTo(box, {true}), TriState::Yes, {}, {}},
      {"Fails", boundTo(box, {false}), TriState::No, {condition}, {}},
      {"Unbound", typeOf(box), TriState::Inconclusive, {}, {condition}},
      {"NoType", ASTType(), TriState::Inconclusive, {}, {condition}},
  };
  for (const Case &c : cases) {
    ConstraintFailure failure;
    EXPECT_EQ(ask(box, traitOf({a}), c.type, {}, &failure), c.answer) << c.name;
    EXPECT_EQ(std::vector<ConstraintAttr>(failure.failed.begin(),
                                          failure.failed.end()),
              c.failed)
        << c.name;
    EXPECT_EQ(std::vector<ConstraintAttr>(failure.unproven.begin(),
                                          failure.unproven.end()),
              c.unproven)
        << c.name;
    // The same answer without a record.
    EXPECT_EQ(ask(box, traitOf({a}), c.type), c.answer) << c.name;
  }
  // The condition assumed where the question is asked meets it.
  EXPECT_EQ(ask(box, traitOf({a}), ASTType(), {condition}), TriState::Yes);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(NominalConformanceTest, AnExtensionAddsItsTraitsUnconditionally) {
  ASTDecl *box = parametricStruct("Box", {"flag"});
  ASSERT_TRUE(box);
  provide(box, {{a, constraint(flag("flag"))}});
  ASTDecl *extension = extend(box, {a, b});
  for (ASTType type :
       {boundTo(box, {true}), boundTo(box, {false}), typeOf(box), ASTType()})
    EXPECT_EQ(ask(box, traitOf({a, b}), type), TriState::Yes);
  EXPECT_GE(extension->getResolvedness(), DeclResolvedness::signature);

  // An extension that fails to resolve is not counted, and the answer is
  // not kept.
  ASTDecl *other = parametricStruct("Other", {});
  ASTDecl *broken = extend(other, {a});
  resolver->failing.insert(broken);
  EXPECT_EQ(ask(other, traitOf({a}), typeOf(other)), TriState::No);
  EXPECT_EQ(
      state->getCachedNominalConformance(other, traitOf({a}), typeOf(other)),
      std::nullopt);
}

TEST_F(NominalConformanceTest, ARequirementKnownNotToApplyIsNotRequired) {
  ASTDecl *plain = addStruct("Plain", file);
  ConstraintAttr onlyIf = constraint(flag("p"));
  TraitType conditional = TraitType::get(&context, {symbolOf(a)}, {onlyIf});
  ConstraintAttr notP = constraint(ParamOperatorAttr::getNot(flag("p")));
  EXPECT_EQ(ask(plain, conditional, typeOf(plain), {notP}), TriState::Yes);
  EXPECT_EQ(ask(plain, conditional, typeOf(plain)), TriState::No);
}

TEST_F(NominalConformanceTest, ABoundedParameterConformsByAssumption) {
  ASTType param(ParamType::get(boundedBy("T", traitOf({a}))));
  ASSERT_EQ(param.getDecl(*state), a);
  EXPECT_EQ(ask(a, traitOf({a}), param), TriState::Yes);
  EXPECT_EQ(ask(a, traitOf({b}), param), TriState::Inconclusive);
  ConstraintAttr conformsToB = constraint(TypeConformsToTraitAttr::get(
      boundedBy("T", traitOf({a})), traitOf({b}).getPValue()));
  EXPECT_EQ(ask(a, traitOf({b}), param, {conformsToB}), TriState::Yes);
  EXPECT_EQ(ask(a, traitOf({a, b}), param, {conformsToB}), TriState::Yes);
  // Without a declaration of its own a struct type has no such way out.
  ASTDecl *plain = addStruct("Plain", file);
  EXPECT_EQ(ask(plain, traitOf({b}), typeOf(plain), {conformsToB}),
            TriState::No);
}

TEST_F(NominalConformanceTest, EveryFailingConstraintIsRecordedOnce) {
  ASTDecl *pair = parametricStruct("Pair", {"p", "q"});
  ASSERT_TRUE(pair);
  ConstraintAttr onP = constraint(flag("p"), 2);
  ConstraintAttr onQ = constraint(flag("q"), 3);
  provide(pair, {{a, onP}, {b, onQ}});
  ConstraintFailure failure;
  EXPECT_EQ(
      ask(pair, traitOf({a, b}), boundTo(pair, {false, false}), {}, &failure),
      TriState::No);
  EXPECT_THAT(failure.failed, ElementsAre(onP, onQ));
  EXPECT_THAT(failure.unproven, IsEmpty());
  // One failed, one open: no.
  EXPECT_EQ(ask(pair, traitOf({a, b}), ASTType(),
                {constraint(ParamOperatorAttr::getNot(flag("p")))}, &failure),
            TriState::No);
  EXPECT_THAT(failure.failed, ElementsAre(onP));
  EXPECT_THAT(failure.unproven, ElementsAre(onQ));

  // One constraint reached through two traits is recorded once.
  ASTDecl *shared = parametricStruct("Shared", {"p"});
  ASSERT_TRUE(shared);
  provide(shared, {{a, onP}, {b, onP}});
  EXPECT_EQ(
      ask(shared, traitOf({a, b}), boundTo(shared, {false}), {}, &failure),
      TriState::No);
  EXPECT_THAT(failure.failed, ElementsAre(onP));
}

TEST_F(NominalConformanceTest, AConformanceThatCanNeverHoldIsNone) {
  // The opt-out written `A where False`: no conformance to A, nothing to
  // explain, even where the assumptions contradict themselves.
  ASTDecl *optedOut = addStruct("OptedOut", file);
  provide(optedOut, {{a, constraint(boolConstant(false))}, {b, {}}});
  ConstraintAttr contradiction = constraint(boolConstant(false), 9);
  for (llvm::ArrayRef<ConstraintAttr> assumptions :
       {llvm::ArrayRef<ConstraintAttr>(),
        llvm::ArrayRef<ConstraintAttr>(contradiction)}) {
    ConstraintFailure failure;
    EXPECT_EQ(
        ask(optedOut, traitOf({a}), typeOf(optedOut), assumptions, &failure),
        TriState::No);
    EXPECT_THAT(failure.failed, IsEmpty());
    EXPECT_THAT(failure.unproven, IsEmpty());
    EXPECT_EQ(ask(optedOut, traitOf({b}), typeOf(optedOut), assumptions),
              TriState::Yes);
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(NominalConformanceTest, UnconditionalAnswersAreCached) {
  ASTDecl *box = parametricStruct("Box", {"flag"});
  ASSERT_TRUE(box);
  ConstraintAttr condition = constraint(flag("flag"), 4);
  provide(box, {{a, condition}});
  ASTType yes = boundTo(box, {true});
  ASTType no = boundTo(box, {false});
  TraitType wanted = traitOf({a});

  EXPECT_EQ(ask(box, wanted, yes), TriState::Yes);
  EXPECT_EQ(ask(box, wanted, no), TriState::No);
  EXPECT_EQ(ask(box, wanted, typeOf(box)), TriState::Inconclusive);
  EXPECT_EQ(ask(box, wanted, ASTType(), {condition}), TriState::Yes);
  EXPECT_EQ(state->getCachedNominalConformance(box, wanted, yes), true);
  EXPECT_EQ(state->getCachedNominalConformance(box, wanted, no), false);
  // Neither an open answer nor one under assumptions is kept.
  EXPECT_EQ(state->getCachedNominalConformance(box, wanted, typeOf(box)),
            std::nullopt);
  EXPECT_EQ(state->getCachedNominalConformance(box, wanted, ASTType()),
            std::nullopt);

  // A cached yes clears the caller's record.
  ConstraintFailure failure;
  failure.failed.push_back(condition);
  failure.unproven.push_back(condition);
  EXPECT_EQ(ask(box, wanted, yes, {}, &failure), TriState::Yes);
  EXPECT_THAT(failure.failed, IsEmpty());
  EXPECT_THAT(failure.unproven, IsEmpty());
  // A cached no is computed again to fill the record.
  EXPECT_EQ(ask(box, wanted, no, {}, &failure), TriState::No);
  EXPECT_THAT(failure.failed, ElementsAre(condition));

  // The cache answers from then on, whatever the declaration says now.
  provide(box, {});
  EXPECT_EQ(ask(box, wanted, yes), TriState::Yes);
  EXPECT_EQ(
      doesNominalTypeConformToUncached(box, wanted, yes, {}, nullptr, nullptr),
      TriState::No);
}

TEST_F(NominalConformanceTest,
       ADeclarationThatFailsToResolveConformsToNothing) {
  ASTDecl *broken = addStruct("Broken", file);
  provide(broken, {{a, {}}});
  resolver->failing.insert(broken);
  ConstraintFailure failure;
  EXPECT_EQ(ask(broken, traitOf({a}), ASTType(), {}, &failure), TriState::No);
  EXPECT_THAT(failure.failed, IsEmpty());
  EXPECT_THAT(failure.unproven, IsEmpty());
  EXPECT_EQ(state->getCachedNominalConformance(broken, traitOf({a}), ASTType()),
            std::nullopt);
}

TEST_F(NominalConformanceTest, ADeclarationOfAnotherKindIsABrokenInvariant) {
  ASTDecl *fn = addFn("f", file);
  EXPECT_DEATH(ask(fn, traitOf({a}), ASTType()), "Invalid decl kind");
}

} // namespace
