//===- ConformanceListsTest.cpp - Conformance lists and their constraints -===//
//
// The traits are hand-built declarations with the canonical compositions the
// tests give them; lists are parsed from text, and constraint records are
// written as the resolution of a list would produce them.
//
//===----------------------------------------------------------------------===//

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Resolve/ConformanceLists.h"

#include "gmock/gmock.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using Q::BROX::ConstraintAttr;
using Q::BROX::TraitSymbolAttr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Takes conformance lists through three stages: text becomes entries, hand-written records become
// a map from trait to constraint, and a struct's canonical trait answers under which condition it
// conforms. The stages are tested apart, so the records given to `build` don't come from `parse`.
// Both helpers empty their own output first and can be called repeatedly in one test. `messages`
// is not emptied by them and keeps growing, so a test that goes on after an expected error clears
// it.
class ConformanceListsTest : public ThreeTraitsTest {
protected:
  // A constant proposition: true stands for an unconditional conformance, false for the opt-out
  // that `ConformanceConditions` queries.
  ConstraintAttr truth(bool value, unsigned offset) {
    return constraint(Q::BROX::SIMDAttr::getScalarBool(&context, value),
                      offset);
  }
  // `isExplicit` decides more than the record itself: `build` also puts the trait of such a record
  // into the explicit set, which an `implied` record leaves alone.
  ParsedTraitConstraint listed(ASTDecl *traitDecl, ConstraintAttr condition) {
    return {symbolOf(traitDecl), condition, /*isExplicit=*/true};
  }
  ParsedTraitConstraint implied(ASTDecl *traitDecl, ConstraintAttr condition) {
    return {symbolOf(traitDecl), condition, /*isExplicit=*/false};
  }
  // Derives the explicit set from the records' own flags, so the two arguments can't disagree.
  // `unconstrainedDecls` is passed separately because nothing in a record expresses it.
  mlir::LogicalResult build(llvm::ArrayRef<ParsedTraitConstraint> records,
                            llvm::ArrayRef<ASTDecl *> unconstrainedDecls = {}) {
    llvm::DenseSet<TraitSymbolAttr> explicitTraits, unconstrained;
    for (const ParsedTraitConstraint &record : records)
      if (record.isExplicit)
        explicitTraits.insert(record.trait);
    for (ASTDecl *decl : unconstrainedDecls)
      unconstrained.insert(symbolOf(decl));
    // Keeps a lookup after this call from finding an entry that an earlier `build` in the same
    // test left behind.
    result.clear();
    return buildTraitConstraintsMap(records, explicitTraits, unconstrained,
                                    result, *state);
  }

  /// Parses `text` as a conformance list; the entries land in `entries`.
  mlir::ParseResult parse(llvm::StringRef text, bool allowWhere = true) {
    // The source manager takes ownership of the copied buffer, so the text outlives this call and
    // the tests can still look at the parser's current token.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "list.zarn"), {});
    lexer = std::make_unique<Lexer>(*state, sourceMgr.getMemoryBuffer(id));
    parser = std::make_unique<ParserBase>(*state, *lexer);
    entries.clear();
    return parseOptionalConformanceListSyntax(*parser, entries, std::nullopt,
                                              allowWhere);
  }

  llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> result;
  // Declared before `parser`, which is built over it: members are destroyed in reverse order, so
  // the parser goes first.
  std::unique_ptr<Lexer> lexer;
  std::unique_ptr<ParserBase> parser;
  llvm::SmallVector<ParsedConformanceEntry, 1> entries;
};

TEST_F(ConformanceListsTest, ParsesEntriesAndConditions) {
  // No list consumes nothing.
  ASSERT_TRUE(mlir::succeeded(parse(":")));
  EXPECT_THAT(entries, IsEmpty());
  EXPECT_TRUE(parser->getToken().is(Token::colon));

  // Empty parentheses are consumed but give the same result as no list: no entries, with the colon
  // as the next token.
  ASSERT_TRUE(mlir::succeeded(parse("():")));
  EXPECT_THAT(entries, IsEmpty());
  EXPECT_TRUE(parser->getToken().is(Token::colon));

  // One trailing comma is one entry.
  ASSERT_TRUE(mlir::succeeded(parse("(Copyable,):")));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].condition);

  // The three forms of an entry: no condition, a bare condition, and a parenthesised pair whose
  // string becomes the message. The comma inside the pair must not split the entry, hence three
  // entries and not four.
  ASSERT_TRUE(mlir::succeeded(parse(
      "(Copyable, Movable where flag, Hashable where (flag, \"why\")):")));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FALSE(entries[0].condition);
  ASSERT_TRUE(entries[1].condition);
  EXPECT_FALSE(entries[1].condition->message);
  ASSERT_TRUE(entries[2].condition);
  EXPECT_EQ(entries[2].condition->message, name("why"));
  EXPECT_TRUE(parser->getToken().is(Token::colon));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ConformanceListsTest, ParseErrors) {
  // The first text uses a `where` form that parses when `allowWhere` is true, so the flag alone
  // causes its error. The second fails even with the flag set, because the colon comes where the
  // closing parenthesis is due.
  struct Case {
    const char *text;
    bool allowWhere;
    const char *message;
  } cases[] = {
      {"(Movable where flag):", false,
       "'where' clauses in conformance lists are only supported on structs"},
      {"(Movable:", true, "expected ')' for conformance list"},
  };
  for (const Case &c : cases) {
    messages.clear();
    EXPECT_TRUE(mlir::failed(parse(c.text, c.allowWhere))) << c.text;
    // `Contains` and not `ElementsAre`: the expected message must be present, but other
    // diagnostics may come with it.
    EXPECT_THAT(messages, ::testing::Contains(std::string(c.message)))
        << c.text;
  }
}

TEST_F(ConformanceListsTest, RepeatedTraitNeedsOneConstraint) {
  // Equal after canonicalisation: accepted, the first stays.
  ConstraintAttr first = constraint(flag("p"), 10);
  EXPECT_TRUE(mlir::succeeded(build(
      {listed(hashable, first), listed(hashable, constraint(flag("p"), 20))})));
  // The two records differ only in their offsets, 10 and 20, so the comparison is with the whole
  // first constraint and not just its proposition.
  EXPECT_EQ(result.lookup(symbolOf(hashable)), first);
  EXPECT_THAT(messages, IsEmpty());

  EXPECT_TRUE(mlir::failed(build(
      {listed(hashable, first), listed(hashable, constraint(flag("q"), 20))})));
  EXPECT_THAT(messages,
              ElementsAre("trait 'Hashable' appears multiple times in the "
                          "conformance list with different constraints"));
}

TEST_F(ConformanceListsTest, DerivedConstraintMustImplyAncestors) {
  // Copyable refines Movable. With p true and q false the struct would be Copyable but not
  // Movable, so listing them under unrelated flags has to fail.
  EXPECT_TRUE(
      mlir::failed(build({listed(copyable, constraint(flag("p"), 10)),
                          listed(movable, constraint(flag("q"), 20))})));
  EXPECT_THAT(messages,
              ElementsAre("constraint for 'Copyable' does not imply "
                          "constraint for ancestor trait 'Movable'; strengthen "
                          "the derived constraint by adding the ancestor's "
                          "constraint with 'and'"));
  // The same condition on both implies itself.
  messages.clear();
  EXPECT_TRUE(
      mlir::succeeded(build({listed(copyable, constraint(flag("p"), 10)),
                             listed(movable, constraint(flag("p"), 20))})));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ConformanceListsTest, PropagatedConstraints) {
  ASTDecl *equatable = trait("Equatable", file);
  ConstraintAttr p = constraint(flag("p"), 10, "needs p");
  // One path: the ancestor gets the path's canonical constraint.
  EXPECT_TRUE(mlir::succeeded(build({implied(equatable, p)})));
  // Proposition and message are compared separately, so the test doesn't fix which location the
  // propagated constraint carries.
  EXPECT_EQ(result.lookup(symbolOf(equatable)).getProposition(),
            p.getProposition());
  EXPECT_EQ(result.lookup(symbolOf(equatable)).getMessage(), name("needs p"));

  // An unconditional path wins over a conditional one.
  EXPECT_TRUE(mlir::succeeded(
      build({implied(equatable, p), implied(equatable, truth(true, 20))})));
  EXPECT_TRUE(isTriviallyTrueConstraint(result.lookup(symbolOf(equatable))));

  // Unconstrained traits are always reached unconditionally.
  EXPECT_TRUE(mlir::succeeded(build({implied(movable, p)}, {movable})));
  EXPECT_TRUE(isTriviallyTrueConstraint(result.lookup(symbolOf(movable))));

  // A listed trait is not overridden by what its descendants imply.
  EXPECT_TRUE(mlir::succeeded(build(
      {listed(equatable, p), implied(equatable, constraint(flag("q"), 20))})));
  // The implied q differs from the listed p, yet this is no error: listing the trait settles which
  // constraint applies.
  EXPECT_EQ(result.lookup(symbolOf(equatable)), p);
  EXPECT_THAT(messages, IsEmpty());

  // The same two constraints as before, but now neither record is listed, so nothing chooses
  // between p and q.
  EXPECT_TRUE(mlir::failed(build(
      {implied(equatable, p), implied(equatable, constraint(flag("q"), 20))})));
  EXPECT_THAT(messages,
              ElementsAre("ancestor trait 'Equatable' is reached via multiple "
                          "inheritance paths with different constraints; it "
                          "must be explicitly listed in the conformance list "
                          "with the desired constraint"));
}

TEST_F(ConformanceListsTest, ErrorsComeInSourceOrder) {
  // Several traits in error: the reports follow the list, on every run.
  llvm::SmallVector<ASTDecl *> traits;
  // Each trait gets two conflicting records, p and q, and so exactly one report. The sets that
  // `build` passes along are hash sets, whose iteration order doesn't follow the list; with 12
  // listed and 12 implied traits, an order taken from hashing would hardly match by chance.
  llvm::SmallVector<ParsedTraitConstraint> records;
  std::vector<std::string> expected;
  for (unsigned i = 0; i < 12; ++i) {
    std::string traitName = "T" + std::to_string(i);
    ASTDecl *decl = trait(traitName, file);
    records.push_back(listed(decl, constraint(flag("p"), 10)));
    records.push_back(listed(decl, constraint(flag("q"), 20)));
    expected.push_back("trait '" + traitName +
                       "' appears multiple times in the conformance list "
                       "with different constraints");
  }
  for (unsigned i = 0; i < 12; ++i) {
    std::string traitName = "U" + std::to_string(i);
    ASTDecl *decl = trait(traitName, file);
    records.push_back(implied(decl, constraint(flag("p"), 10)));
    records.push_back(implied(decl, constraint(flag("q"), 20)));
    expected.push_back("ancestor trait '" + traitName +
                       "' is reached via multiple inheritance paths with "
                       "different constraints; it must be explicitly listed "
                       "in the conformance list with the desired constraint");
  }
  EXPECT_TRUE(mlir::failed(build(records)));
  // Compares the whole vector, so the number of reports (24) and their order both count: T0 to
  // T11, then U0 to U11, as in `records`.
  EXPECT_EQ(messages, expected);
}

TEST_F(ConformanceListsTest, ConformanceConditions) {
  ASTDecl *plain = addStruct("Plain", file);
  auto plainOp = plain->getOpAs<StructDeclOp>();
  plainOp.setCanonicalTrait(traitOf({copyable, movable}));
  // Without constraints every listed trait holds unconditionally.
  std::optional<ConstraintAttr> movableCondition =
      getConformanceCondition(*plain, "Movable");
  ASSERT_TRUE(movableCondition);
  EXPECT_TRUE(isTriviallyTrueConstraint(*movableCondition));
  // Hashable is not in the composition, which gives an empty optional and not a false constraint.
  EXPECT_FALSE(getConformanceCondition(*plain, "Hashable"));

  // A false constraint is the opt-out: no conformance, never an abort.
  ASTDecl *linear = addStruct("Linear", file);
  auto linearOp = linear->getOpAs<StructDeclOp>();
  ConstraintAttr open = constraint(openProposition(), 30);
  // Constraints belong to traits by position: Hashable gets the open one, Movable the false one.
  linearOp.setCanonicalTrait(TraitType::canonicalizeAndGet(
      &context, {symbolOf(hashable), symbolOf(movable)},
      {open, truth(false, 40)}));
  EXPECT_FALSE(getConformanceCondition(*linear, "Movable"));
  std::optional<ConstraintAttr> hashableCondition =
      getConformanceCondition(*linear, "Hashable");
  ASSERT_TRUE(hashableCondition);
  // An undecided condition is handed back for the caller to judge; only the false one is turned
  // into an empty result.
  EXPECT_EQ(hashableCondition->getProposition(), open.getProposition());
}

} // namespace
