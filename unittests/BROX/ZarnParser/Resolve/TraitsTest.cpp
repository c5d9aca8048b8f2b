//===- TraitsTest.cpp - Trait compositions and meta-type bounds -----------===//
//
// The traits are hand-built declarations that the scripted resolver looks
// up: each with the canonical composition the test gives it.
//
//===----------------------------------------------------------------------===//

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Resolve/Traits.h"

#include "gmock/gmock.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using Q::BROX::ConstraintAttr;
using Q::BROX::POC;
using Q::BROX::TraitSymbolAttr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Tests the operations on sets of trait symbols: completing a set with what its traits imply,
// reducing it to the fewest traits that imply the rest, joining conditions, and merging the bounds
// of two meta types. The expected values rest on the fixture's traits, where copyable brings
// movable along and hashable stands alone. Conditions are built from named flags. The merge tests
// bring the other parts together, since a merged bound is a canonical set whose conditions are
// fused.
class TraitsTest : public ThreeTraitsTest {
protected:
  // The constraint an unconditional trait carries when others in its composition are conditional.
  // It has no location or message, and since attributes are uniqued by content it compares equal
  // to one the resolver builds.
  ConstraintAttr alwaysTrue() {
    return ConstraintAttr::get(Q::BROX::SIMDAttr::getScalarBool(&context, true),
                               mlir::UnknownLoc::get(&context),
                               mlir::StringAttr());
  }
  /// The meta type of `structDecl`'s type values.
  ASTType metaOf(ASTDecl *structDecl) {
    return ASTType(MetaType::get(typeOf(structDecl).getMlirType()));
  }
};

TEST_F(TraitsTest, CanonicalCompositions) {
  llvm::SmallVector<TraitSymbolAttr> symbols = {symbolOf(movable),
                                                symbolOf(copyable)};
  canonicalizeTraitCompositionSymbols(*state, symbols);
  // Both compositions, each trait once, by name.
  EXPECT_THAT(symbols, ElementsAre(symbolOf(copyable), symbolOf(movable)));

  // One symbol grows to two, because copyable implies movable.
  llvm::SmallVector<TraitSymbolAttr> single = {symbolOf(copyable)};
  canonicalizeTraitCompositionSymbols(*state, single);
  EXPECT_THAT(single, ElementsAre(symbolOf(copyable), symbolOf(movable)));
}

TEST_F(TraitsTest, MinimalCompositions) {
  // Movable is dropped because copyable implies it. This undoes what canonicalizing adds.
  EXPECT_THAT(reduceTraitCompositionSymbols(
                  *state, {symbolOf(movable), symbolOf(copyable)}),
              ElementsAre(symbolOf(copyable)));
  // A trait listed twice is kept once; unrelated traits stay, in canonical
  // order.
  EXPECT_THAT(
      reduceTraitCompositionSymbols(
          *state, {symbolOf(movable), symbolOf(hashable), symbolOf(movable)}),
      ElementsAre(symbolOf(hashable), symbolOf(movable)));
  EXPECT_THAT(reduceTraitCompositionSymbols(*state, {}), IsEmpty());
}

TEST_F(TraitsTest, MinimalCompositionsOfChainsAndDiamonds) {
  // T0 <- T1 <- ... <- T7, and Base <- L, R <- D.
  llvm::SmallVector<ASTDecl *> chain;
  // Each trait refines the one before it. The reference to the last element is used up inside
  // trait() before push_back may move the storage.
  for (int i = 0; i < 8; ++i)
    chain.push_back(trait("T" + std::to_string(i), file,
                          chain.empty() ? llvm::ArrayRef<ASTDecl *>()
                                        : llvm::ArrayRef(chain.back())));
  ASTDecl *base = trait("Base", file);
  ASTDecl *left = trait("L", file, {base});
  ASTDecl *right = trait("R", file, {base});
  ASTDecl *diamond = trait("D", file, {left, right});
  // Returns a copy of the symbols, since the cases below sort and extend their lists while the
  // trait's own array cannot change.
  auto compositionOf = [](ASTDecl *decl) {
    llvm::ArrayRef<TraitSymbolAttr> symbols =
        decl->getOpAs<TraitDeclOp>().getCanonicalTrait().getSymbols();
    return llvm::SmallVector<TraitSymbolAttr>(symbols);
  };
  auto symbolsOf = [&](llvm::ArrayRef<ASTDecl *> decls) {
    llvm::SmallVector<TraitSymbolAttr> symbols;
    for (ASTDecl *decl : decls)
      symbols.push_back(symbolOf(decl));
    return symbols;
  };
  // The same set as the composition but sorted by name, so the result cannot depend on the order
  // in which ancestors were gathered.
  llvm::SmallVector<TraitSymbolAttr> sortedChain = compositionOf(chain[7]);
  sortAndDeduplicateTraitSymbols(sortedChain);
  llvm::SmallVector<TraitSymbolAttr> repeated = compositionOf(chain[7]);
  repeated.push_back(symbolOf(chain[7]));
  llvm::SmallVector<TraitSymbolAttr> diamondAndMore = compositionOf(diamond);
  diamondAndMore.push_back(symbolOf(hashable));

  struct Case {
    const char *what;
    llvm::SmallVector<TraitSymbolAttr> given;
    llvm::SmallVector<TraitSymbolAttr> reduced;
  };
  // A trait survives only if no other trait in the list implies it. Of T2, T5 and T0 only T5 is
  // left, as it refines the other two. For R, Base and L, Base goes, while L and R stay because
  // neither implies the other, and they come out in name order.
  Case cases[] = {
      {"a trait's own composition", compositionOf(chain[7]),
       symbolsOf({chain[7]})},
      {"the same, in another order", sortedChain, symbolsOf({chain[7]})},
      {"the same, a trait twice", repeated, symbolsOf({chain[7]})},
      {"part of a chain", symbolsOf({chain[2], chain[5], chain[0]}),
       symbolsOf({chain[5]})},
      {"a diamond's composition", compositionOf(diamond), symbolsOf({diamond})},
      {"both sides of a diamond", symbolsOf({right, base, left}),
       symbolsOf({left, right})},
      {"a composition and an unrelated trait", diamondAndMore,
       symbolsOf({diamond, hashable})},
  };
  for (const Case &c : cases)
    EXPECT_EQ(reduceTraitCompositionSymbols(*state, c.given), c.reduced)
        << c.what;
}

TEST_F(TraitsTest, CompositionsWithConstraints) {
  llvm::SmallVector<TraitSymbolAttr> symbols = {symbolOf(hashable),
                                                symbolOf(copyable)};
  llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> none;
  // Without any condition the result is empty rather than a list of true values, although the
  // symbols themselves are still completed with movable.
  EXPECT_THAT(canonicalizeTraitSymbolsAndConstraints(*state, symbols, none),
              IsEmpty());
  EXPECT_THAT(symbols, ElementsAre(symbolOf(copyable), symbolOf(hashable),
                                   symbolOf(movable)));

  ConstraintAttr onlyIfP = constraint(flag("p"), 20, "p holds");
  llvm::SmallVector<TraitSymbolAttr> conditional = {symbolOf(copyable),
                                                    symbolOf(hashable)};
  llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> map;
  map[symbolOf(hashable)] = onlyIfP;
  // One condition is enough to give every symbol an entry. The list runs parallel to the canonical
  // symbols copyable, hashable, movable, so the condition lands at index 1 between two true
  // values.
  EXPECT_THAT(canonicalizeTraitSymbolsAndConstraints(*state, conditional, map),
              ElementsAre(alwaysTrue(), onlyIfP, alwaysTrue()));
}

TEST_F(TraitsTest, FusedConstraints) {
  ConstraintAttr p = constraint(flag("p"), 20, "first");
  // A single constraint comes back as it is, with its location and message.
  EXPECT_EQ(fuseConstraints(*state, {p}), p);
  ConstraintAttr q = constraint(flag("q"), 30, "second");
  ConstraintAttr both = fuseConstraints(*state, {p, q});
  EXPECT_EQ(both.getProposition(),
            Q::BROX::ParamOperatorAttr::get(
                &context, POC::and_, {flag("p"), flag("q")},
                Q::BROX::SIMDType::getScalarBoolType(&context)));
  // Neither message describes the joined condition, so it has none. Both locations are kept
  // instead, in the order given.
  EXPECT_FALSE(both.getMessage());
  auto fused = mlir::dyn_cast<mlir::FusedLoc>(both.getLoc());
  ASSERT_TRUE(fused);
  EXPECT_THAT(fused.getLocations(), ElementsAre(mlir::Location(p.getLoc()),
                                                mlir::Location(q.getLoc())));
}

TEST_F(TraitsTest, NoConstraintsToFuse) {
  // An empty list is a broken precondition and ends the process; it is not read as a condition
  // that always holds. Callers must have at least one constraint.
  EXPECT_DEATH((void)fuseConstraints(*state, {}),
               "cannot fuse zero constraints");
}

TEST_F(TraitsTest, MergedBounds) {
  // Bounds are canonical compositions.
  TraitType copyableAndHashable = traitOf({copyable, hashable, movable});
  TraitType copyableOnly = traitOf({copyable, movable});
  // A type merged with itself is unchanged.
  EXPECT_EQ(mergeTwoMetaTypeBounds(*state, ASTType(copyableAndHashable),
                                   ASTType(copyableAndHashable)),
            mlir::Type(copyableAndHashable));
  // Two traits merge to the traits they share.
  EXPECT_EQ(mergeTwoMetaTypeBounds(*state, ASTType(copyableAndHashable),
                                   ASTType(copyableOnly)),
            mlir::Type(copyableOnly));

  // Structs merge to the traits both conform to; none in common gives the
  // empty composition.
  ASTDecl *first = addStruct("First", file);
  ASTDecl *second = addStruct("Second", file);
  ASTDecl *third = addStruct("Third", file);
  // `First` conforms to copyable and hashable, `Second` to copyable only. They share copyable and,
  // through it, movable.
  conform(first, copyable);
  conform(first, hashable);
  conform(second, copyable);
  conform(third, hashable);
  EXPECT_EQ(mergeTwoMetaTypeBounds(*state, metaOf(first), metaOf(second)),
            mlir::Type(copyableOnly));
  // With nothing in common the result is a valid trait type without symbols, not null.
  EXPECT_EQ(mergeTwoMetaTypeBounds(*state, metaOf(second), metaOf(third)),
            mlir::Type(TraitType::get(&context, {})));
  // A struct and a trait merge the same way.
  EXPECT_EQ(mergeTwoMetaTypeBounds(*state, metaOf(third),
                                   ASTType(copyableAndHashable)),
            mlir::Type(traitOf({hashable})));
}

TEST_F(TraitsTest, MergedConditionalBounds) {
  // Hashable under p on one side and under q on the other: required under
  // both.
  ConstraintAttr p = constraint(flag("p"), 20);
  ConstraintAttr q = constraint(flag("q"), 30);
  // The constraints are matched to symbols by position, so only hashable depends on p here.
  TraitType lhs = TraitType::get(
      &context, {symbolOf(copyable), symbolOf(hashable), symbolOf(movable)},
      {alwaysTrue(), p, alwaysTrue()});
  TraitType rhs = TraitType::get(&context, {symbolOf(hashable)}, {q});
  auto merged = mlir::dyn_cast<TraitType>(
      mergeTwoMetaTypeBounds(*state, ASTType(lhs), ASTType(rhs)));
  ASSERT_TRUE(merged);
  // Copyable and movable are missing on the other side, so they are dropped along with their true
  // constraints.
  EXPECT_THAT(merged.getSymbols(), ElementsAre(symbolOf(hashable)));
  ASSERT_EQ(merged.getConstraints().size(), 1u);
  // Hashable's constraint moves from index 1 to 0, keeping step with its symbol. The left side's
  // condition comes first in the fused one.
  EXPECT_EQ(merged.getConstraints()[0], fuseConstraints(*state, {p, q}));
}

TEST_F(TraitsTest, MergedInstancesOfAConditionalConformance) {
  // `Box[b]` is Hashable where b holds; instances for x and for y are both
  // Hashable where x and y hold.
  mlir::Type boolType = Q::BROX::SIMDType::getScalarBoolType(&context);
  ASTDecl *box = addStruct("Box", file);
  auto op = box->getOpAs<StructDeclOp>();
  op.setSignature(TypeSignatureType::get(
      &context, {boolType},
      Q::BROX::PogListAttr::get(&context, {name("b")},
                                {Q::BROX::PassingKind::pos})));
  auto b = Q::BROX::ParamDeclAttr::get(llvm::StringRef("b"), boolType);
  op.setParams({b});
  // The condition refers to the struct's own parameter b, so it has no fixed meaning until an
  // instance supplies a value for b.
  ConstraintAttr whereB =
      constraint(Q::BROX::ParamDeclRefAttr::get(b), 20, "b holds");
  op.setCanonicalTrait(
      TraitType::get(&context, {symbolOf(hashable)}, {whereB}));
  auto instance = [&](llvm::StringRef flagName) {
    // Binding the parameter list gives `Box[x]` or `Box[y]`, for which the struct's condition has
    // to be read with that flag in place of b.
    return ASTType(MetaType::get(op.bindReference({flag(flagName)})));
  };
  auto merged = mlir::dyn_cast<TraitType>(
      mergeTwoMetaTypeBounds(*state, instance("x"), instance("y")));
  ASSERT_TRUE(merged);
  EXPECT_THAT(merged.getSymbols(), ElementsAre(symbolOf(hashable)));
  ASSERT_EQ(merged.getConstraints().size(), 1u);
  // Parameter b must be gone from the result: each side's condition becomes x or y first, and the
  // two are then joined with `and`.
  EXPECT_EQ(merged.getConstraints()[0].getProposition(),
            Q::BROX::ParamOperatorAttr::get(&context, POC::and_,
                                            {flag("x"), flag("y")}, boolType));
  // The same instance twice is itself.
  EXPECT_EQ(mergeTwoMetaTypeBounds(*state, instance("x"), instance("x")),
            instance("x").getMlirType());
}

TEST_F(TraitsTest, BoundsFromAssumptions) {
  // T is declared as a plain type without a bound, so whatever is found must come from the
  // assumptions.
  mlir::TypedAttr t = Q::BROX::ParamDeclRefAttr::get(
      name("T"), Q::BROX::TypeType::get(&context));
  // With no assumptions there is no bound, and the result is null rather than an empty
  // composition.
  EXPECT_FALSE(getTraitBoundFromAssumptions(t, *state, {}));
  ConstraintAttr assumption = constraint(
      Q::BROX::TypeConformsToTraitAttr::get(t, traitOf({copyable}).getPValue()),
      20);
  // The bound is canonical: it holds what its traits imply.
  EXPECT_EQ(getTraitBoundFromAssumptions(t, *state, {assumption}),
            traitOf({copyable, movable}));
  mlir::TypedAttr u = Q::BROX::ParamDeclRefAttr::get(
      name("U"), Q::BROX::TypeType::get(&context));
  // The assumption speaks of T, so it gives U nothing; assumptions are matched to the value asked
  // about.
  EXPECT_FALSE(getTraitBoundFromAssumptions(u, *state, {assumption}));
}

} // namespace
