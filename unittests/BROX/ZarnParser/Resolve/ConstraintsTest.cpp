//===- ConstraintsTest.cpp - Constraint discharge and branch assumptions --===//

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Resolve/Constraints.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"

#include "gmock/gmock.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using Q::BROX::ConstraintAttr;
using Q::BROX::POC;
using Q::BROX::TriState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Exercises the discharge of parameter constraints, the rewriting of short-circuit selects into
// `and` and `or`, the assumptions a branch adds, and trait conformance under assumptions. Small
// builders turn named flags into propositions and propositions into constraints, which the tests
// hand to the code under test. `discharge` runs the check with the file as scope and holds the
// diagnostic that a violation opens. Letting go of a held diagnostic delivers it to `messages`, so
// a report has to be released before its text is checked. `SetUp` starts a new state for each
// test.
class ConstraintsTest : public ConformanceTest {
protected:
  void SetUp() override { start(); }

  mlir::Type boolType() {
    return Q::BROX::SIMDType::getScalarBoolType(&context);
  }
  mlir::TypedAttr constant(bool value) {
    return Q::BROX::SIMDAttr::getScalarBool(&context, value);
  }
  // A reference to a named parameter without a value. It counts as neither true nor false until an
  // assumption or an evaluator binding says more, which makes it the usual way to get an undecided
  // proposition.
  mlir::TypedAttr flag(llvm::StringRef flagName) {
    return Q::BROX::ParamDeclRefAttr::get(name(flagName), boolType());
  }
  /// A select as `and` and `or` fold to, built as written.
  mlir::TypedAttr select(mlir::TypedAttr c, mlir::TypedAttr t,
                         mlir::TypedAttr f) {
    return Q::BROX::ParamOperatorAttr::getUniqued(&context, POC::cond,
                                                  {c, t, f}, boolType());
  }
  mlir::TypedAttr andOf(mlir::TypedAttr lhs, mlir::TypedAttr rhs) {
    return Q::BROX::ParamOperatorAttr::get(&context, POC::and_, {lhs, rhs},
                                           boolType());
  }
  mlir::TypedAttr orOf(mlir::TypedAttr lhs, mlir::TypedAttr rhs) {
    return Q::BROX::ParamOperatorAttr::get(&context, POC::or_, {lhs, rhs},
                                           boolType());
  }
  // Equal offsets give equal locations, so a test can compare a constraint's location with `loc`
  // of the offset it was built with.
  mlir::Location loc(unsigned offset) {
    return state->translateLocation(at(offset));
  }
  ConstraintAttr constraint(mlir::TypedAttr proposition, unsigned offset = 20,
                            llvm::StringRef message = "") {
    // An empty message becomes a null attribute, not an empty string. Constraints without a
    // message are then reported without the ": text" ending.
    return ConstraintAttr::get(proposition, loc(offset),
                               message.empty() ? mlir::StringAttr()
                                               : name(message));
  }
  /// Discharges `constraints` in `file`; a violation is reported as "call:".
  TriState discharge(llvm::ArrayRef<ConstraintAttr> constraints,
                     llvm::ArrayRef<ConstraintAttr> written = {},
                     llvm::SmallVectorImpl<ConstraintAttr> *undecided = nullptr,
                     Q::BROX::ParameterEvaluator *evaluator = nullptr,
                     llvm::ArrayRef<ConstraintAttr> extra = {},
                     Q::BROX::PogListAttr params = {}) {
    // The report is held by the caller and made when it lets it go.
    std::optional<ZarnInflightDiag> held;
    // The callback opens the report on demand and returns a reference to it, so the diagnostic has
    // to live in this frame rather than in the callback. `started` shows how often it was opened:
    // two violations in one call should still raise it by one.
    TriState answer = canDischargeConstraintsInScope(
        *file, params, constraints, written,
        [&](std::optional<mlir::Location> where) -> ZarnInflightDiag & {
          EXPECT_FALSE(where);
          ++started;
          return held.emplace(state->emitError(at(10), "call: "));
        },
        undecided, evaluator, extra);
    // Releasing the diagnostic here emits it together with the notes attached during the check, so
    // the caller finds the text in `messages`.
    held.reset();
    return answer;
  }
  // Counts the reports opened over all `discharge` calls of one test; it is not reset between
  // calls.
  unsigned started = 0;
  // Storage for the callbacks of tests that call `canDischargeConstraintsInScope` directly and
  // expect no violation. The callback must return a reference, so it needs an object that outlives
  // it.
  std::optional<ZarnInflightDiag> unused;
};

TEST_F(ConstraintsTest, NothingToDischarge) {
  // An empty list is satisfied, and the report callback is not called for it.
  EXPECT_EQ(discharge({}), TriState::Yes);
  EXPECT_EQ(started, 0u);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ConstraintsTest, ImpliedByTheScopeOrTheCaller) {
  // The file will assume `p`, while `q` comes from the caller's extra list. The last check, `p and
  // q`, therefore holds only if both sources are combined.
  mlir::TypedAttr p = flag("p"), q = flag("q");
  EXPECT_EQ(discharge({constraint(constant(true))}), TriState::Yes);
  // The scope's own assumptions and those of its parents count.
  file->insertKnownAssumptions({constraint(p)});
  // The struct itself assumes nothing, so finding `p` means going up from it to the file.
  ASTDecl *inner = addStruct("S", file);
  llvm::SmallVector<ConstraintAttr> undecided;
  EXPECT_EQ(canDischargeConstraintsInScope(
                *inner, {}, {constraint(p)}, {},
                [&](std::optional<mlir::Location>) -> ZarnInflightDiag & {
                  return unused.emplace(state->emitError(at(10), ""));
                },
                &undecided),
            TriState::Yes);
  // So do the caller's.
  EXPECT_EQ(discharge({constraint(andOf(p, q))}, {}, nullptr, nullptr,
                      {constraint(q)}),
            TriState::Yes);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_THAT(undecided, IsEmpty());
}

TEST_F(ConstraintsTest, TheConstraintOfAConformanceHoldsInIt) {
  ASTDecl *structDecl = addStruct("S", file);
  ASTDecl *traitDecl = trait("T", file);
  // The conformance is declared under the condition `p`. Nothing else in this test assumes `p`, so
  // the Yes below has to come from the conformance record.
  ASTDecl *conformance = conform(structDecl, traitDecl, flag("p"));
  EXPECT_EQ(canDischargeConstraintsInScope(
                *conformance, {}, {constraint(flag("p"))}, {},
                [&](std::optional<mlir::Location>) -> ZarnInflightDiag & {
                  return unused.emplace(state->emitError(at(10), ""));
                }),
            TriState::Yes);
}

TEST_F(ConstraintsTest, ViolatedConstraintsAreOneDiagnostic) {
  EXPECT_EQ(
      discharge({constraint(constant(false), 20, "first"),
                 constraint(constant(true)), constraint(constant(false), 30)}),
      TriState::No);
  // Two of the three constraints are violated but share one report: a plural headline, then a note
  // for each in list order. The true constraint between them gets no note. Without written forms,
  // a note prints the constraint's own value as the expected expression.
  EXPECT_EQ(started, 1u);
  EXPECT_THAT(
      messages,
      ElementsAre("call: violated constraints",
                  "constraint declared here evaluated to False, expected "
                  "'False': first",
                  "constraint declared here evaluated to False, expected "
                  "'False'"));
}

TEST_F(ConstraintsTest, OneViolatedConstraintIsSingular) {
  llvm::SmallVector<ConstraintAttr> undecided;
  // A violation wins over an undecided constraint, which is not handed out.
  EXPECT_EQ(discharge({constraint(flag("open")), constraint(constant(false))},
                      {}, &undecided),
            TriState::No);
  EXPECT_THAT(undecided, IsEmpty());
  // Stops the test here if nothing was reported, since `front()` on an empty list is undefined.
  ASSERT_FALSE(messages.empty());
  // The undecided `open` does not count towards the violations, hence the singular.
  EXPECT_EQ(messages.front(), "call: violated constraint");
}

TEST_F(ConstraintsTest, WrittenConstraintsNameTheirParameters) {
  // Written as `n == 3` with `n` by position; called with n = 4.
  mlir::Type index = mlir::parseType("!brox.scalar<index>", &context);
  // Builds an index constant by parsing its textual form: 3 becomes `#brox.simd<3> :
  // !brox.scalar<index>`.
  auto number = [&](int64_t value) {
    return mlir::cast<mlir::TypedAttr>(mlir::parseAttribute(
        ("#brox.simd<" + llvm::Twine(value) + "> : !brox.scalar<index>").str(),
        &context));
  };
  mlir::TypedAttr byPosition =
      Q::BROX::ParamIndexRefAttr::get(&context, 0, 0, index);
  // The written form still refers to position 0 and not to a name. The parameter list below calls
  // that position `n`, which is how the note comes to print `(eq n, 3)`.
  mlir::TypedAttr written = Q::BROX::ParamOperatorAttr::getUniqued(
      &context, POC::eq, {byPosition, number(3)}, boolType());
  Q::BROX::PogListAttr params = Q::BROX::PogListAttr::get(
      &context, {name("n")}, {Q::BROX::PassingKind::pos});
  // The first list holds the value after substitution, here false because 4 is not 3, and it
  // decides the answer. The written list supplies the expression shown to the user, which would
  // otherwise read just 'False'.
  EXPECT_EQ(discharge({constraint(constant(false), 20, "n must be three")},
                      {constraint(written, 20, "n must be three")}, nullptr,
                      nullptr, {}, params),
            TriState::No);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "constraint declared here evaluated to False, "
                         "expected '(eq n, 3)': n must be three");
}

TEST_F(ConstraintsTest, UndecidedConstraintsInTheirSubstitutedForm) {
  mlir::TypedAttr p = flag("p");
  Q::BROX::ParameterEvaluator evaluator = state->getParameterEvaluator();
  // Substitution turns `p` into `bound`, another flag without a value, so the constraint changes
  // its form but stays undecided.
  evaluator.setDeclBinding(name("p"), flag("bound"));
  llvm::SmallVector<ConstraintAttr> undecided;
  EXPECT_EQ(discharge({constraint(constant(true)), constraint(p, 40, "why")},
                      {}, &undecided, &evaluator),
            TriState::Inconclusive);
  EXPECT_THAT(messages, IsEmpty());
  // The constant true is settled and is not handed out. The remaining constraint carries the
  // substituted proposition, with the location and message of the one passed in.
  ASSERT_EQ(undecided.size(), 1u);
  EXPECT_EQ(undecided[0].getProposition(), flag("bound"));
  EXPECT_EQ(undecided[0].getLoc(), mlir::LocationAttr(loc(40)));
  EXPECT_EQ(undecided[0].getMessage(), name("why"));
  // The evaluator's values can decide a constraint.
  evaluator.setDeclBinding(name("q"), constant(false));
  // `q` has no value of its own; the binding to false makes it a violation rather than an
  // undecided constraint.
  EXPECT_EQ(discharge({constraint(flag("q"))}, {}, nullptr, &evaluator),
            TriState::No);
}

TEST_F(ConstraintsTest, AFailedSubstitutionLeavesTheConstraintUndecided) {
  // A position past the bound ones cannot be given a value.
  Q::BROX::ParameterEvaluator evaluator = state->getParameterEvaluator();
  // Position 0 is bound and position 5 is not.
  evaluator.appendIndexBinding(constant(true));
  mlir::TypedAttr unbound =
      Q::BROX::ParamIndexRefAttr::get(&context, 0, 5, boolType());
  // Confirms the premise: `replace` yields null for this reference. Otherwise the test would pass
  // without reaching the failed substitution.
  ASSERT_FALSE(evaluator.replace(unbound));
  llvm::SmallVector<ConstraintAttr> undecided;
  EXPECT_EQ(discharge({constraint(unbound)}, {}, &undecided, &evaluator),
            TriState::Inconclusive);
  ASSERT_EQ(undecided.size(), 1u);
  // The constraint is handed out with its original proposition, not with the null result of the
  // substitution.
  EXPECT_EQ(undecided[0].getProposition(), unbound);
}

TEST_F(ConstraintsTest, InconclusiveNotes) {
  FnOp fn = createFn("helper", file);
  ASTDecl *fnDecl = resolver->addDecl(fn.getOperation(), at(50), name("helper"),
                                      file, {}, {}, -1);
  fnDecl->setResolvedness(DeclResolvedness::signature);
  // Enters the function under its symbol, so that the note can get from the callee's symbol back
  // to the declaration.
  resolver->finalizeFuncSignature(fn, fnDecl);
  auto callee = Q::BROX::SymbolConstantAttr::get(fnDecl->getSymbolRef(),
                                                 fn.getFuncTypeGenerator(), {});
  // A call without arguments to a function that cannot be folded to a constant, used as one half
  // of the proposition below.
  mlir::TypedAttr call = Q::BROX::ParamOperatorAttr::getUniqued(
      &context, POC::apply, {callee}, boolType());
  {
    // The inner scope ends the diagnostic's life, which emits it before `messages` is read.
    ZarnInflightDiag diag = state->emitError(at(10), "cannot decide");
    emitConstraintInconclusive(*resolver, diag,
                               constraint(andOf(call, flag("p")), 20, "m"));
  }
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "cannot decide");
  // Just the start and the end are compared, which leaves the printed form of the proposition
  // open. The flag `p` adds no note of its own; the call does.
  EXPECT_THAT(messages[1], ::testing::StartsWith(
                               "constraint declared here needs evidence for "));
  EXPECT_THAT(messages[1], ::testing::EndsWith(": m"));
  EXPECT_EQ(messages[2],
            "cannot evaluate call to non-builtin function declared here");
}

TEST_F(ConstraintsTest, FailureNotes) {
  ConstraintFailure failure;
  // Failed and unproven constraints get different wording, the failed ones first. The second
  // constraint has no message, so its note ends after the fixed text.
  failure.failed.push_back(constraint(flag("a"), 20, "needs a"));
  failure.unproven.push_back(constraint(flag("b")));
  {
    ZarnInflightDiag diag = state->emitError(at(10), "does not conform");
    failure.attachNotes(diag);
  }
  EXPECT_THAT(messages, ElementsAre("does not conform",
                                    "failed conditional conformance: needs a",
                                    "unproven conditional conformance"));
}

TEST_F(ConstraintsTest, ShortCircuitSelectsBecomeOperators) {
  mlir::TypedAttr a = flag("a"), b = flag("b"), c = flag("c");
  struct Case {
    const char *name;
    mlir::TypedAttr value;
    mlir::TypedAttr expanded; // null: unchanged
  };
  // With `select(c, t, f)`, `a and b` is "if a then b else a" and `a or b` is "if a then a else
  // b": the condition comes back as one of the branches. `select(a, b, c)` repeats nothing and is
  // left alone. In the last case the outer condition and true branch are the same inner select, so
  // it is an `or` whose left side is itself an `and`.
  const Case cases[] = {
      {"a and b", select(a, b, a), andOf(b, a)},
      {"a or b", select(a, a, b), orOf(a, b)},
      {"neither", select(a, b, c), {}},
      {"a plain flag", a, {}},
      {"(a and b) or c", select(select(a, b, a), select(a, b, a), c),
       orOf(andOf(b, a), c)},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    mlir::TypedAttr result = deShortCircuitCond(test.value);
    if (!test.expanded) {
      // An input without the pattern comes back as the same attribute, with no sugar around it.
      EXPECT_EQ(result, test.value);
      continue;
    }
    auto sugar = mlir::dyn_cast<Q::BROX::SugarAttr>(result);
    ASSERT_TRUE(sugar);
    // The result keeps both forms: the select as the sugared one and the operator as the canonical
    // one. Comparing with the expected operator therefore goes through `getCanonicalAttr`.
    EXPECT_EQ(sugar.getKind(), Q::BROX::SugarKind::preserved);
    EXPECT_EQ(sugar.getSugared(), test.value);
    EXPECT_EQ(Q::BROX::getCanonicalAttr(result),
              Q::BROX::getCanonicalAttr(test.expanded));
  }
}

TEST_F(ConstraintsTest, LongChainsWithoutRecursion) {
  // ((a0 and a1) and a2) ... as `and` folds them, and the same as `or`.
  constexpr unsigned kLength = 100000;
  for (bool isAnd : {true, false}) {
    SCOPED_TRACE(isAnd ? "and" : "or");
    mlir::TypedAttr chain = flag("a0");
    // Each step uses the previous chain twice. Attributes are uniqued, so both uses share one node
    // and the chain grows by one select per flag, although written out in full it would double
    // each time. The result is 99,999 selects deep, enough to exhaust the stack of a recursive
    // walk.
    for (unsigned i = 1; i < kLength; ++i) {
      mlir::TypedAttr next = flag(("a" + llvm::Twine(i)).str());
      chain = isAnd ? select(chain, next, chain) : select(chain, chain, next);
    }
    mlir::TypedAttr result = deShortCircuitCond(chain);
    auto sugar = mlir::dyn_cast<Q::BROX::SugarAttr>(result);
    ASSERT_TRUE(sugar);
    EXPECT_EQ(sugar.getSugared(), chain);
    // The expansion is one operator over every flag of the chain.
    auto expanded = mlir::dyn_cast<Q::BROX::ParamOperatorAttr>(
        Q::BROX::getCanonicalAttr(result));
    ASSERT_TRUE(expanded);
    EXPECT_EQ(expanded.getOpcode(), isAnd ? POC::and_ : POC::or_);
    // The set drops duplicates, so a size equal to the chain length means that each flag is
    // present. The order of the operands is not checked.
    llvm::DenseSet<mlir::Attribute> operands(expanded.getOperands().begin(),
                                             expanded.getOperands().end());
    EXPECT_EQ(operands.size(), kLength);
    EXPECT_TRUE(operands.contains(flag("a0")));
    EXPECT_TRUE(operands.contains(flag("a99999")));
  }
}

TEST_F(ConstraintsTest, BrokenSelectInvariants) {
  EXPECT_DEATH((void)deShortCircuitCond(intValue(1)), "expected scalar<bool>");
  mlir::TypedAttr twoOperands = Q::BROX::ParamOperatorAttr::getUniqued(
      &context, POC::cond, {flag("a"), flag("b")}, boolType());
  // Makes sure the malformed two-operand select was really built, so that the death below comes
  // from the operand check and not from a null input.
  ASSERT_TRUE(mlir::isa_and_present<Q::BROX::ParamOperatorAttr>(twoOperands));
  EXPECT_DEATH((void)deShortCircuitCond(twoOperands),
               "cond should have 3 operands");
}

TEST_F(ConstraintsTest, BranchAssumptions) {
  mlir::TypedAttr a = flag("a"), b = flag("b");
  mlir::TypedAttr condition = select(a, b, a);
  // The flag says whether the condition is negated: false for the then branch, true for the else
  // branch. Both start from the expanded `a and b` rather than from the select.
  ConstraintAttr thenBranch = buildBranchAssumption(condition, false, loc(60));
  EXPECT_EQ(thenBranch.getProposition(), deShortCircuitCond(condition));
  EXPECT_EQ(thenBranch.getLoc(), mlir::LocationAttr(loc(60)));
  EXPECT_FALSE(thenBranch.getMessage());
  ConstraintAttr elseBranch = buildBranchAssumption(condition, true, loc(60));
  EXPECT_EQ(elseBranch.getProposition(),
            Q::BROX::ParamOperatorAttr::getNot(deShortCircuitCond(condition)));
  // Inside the else branch the condition itself is false.
  EXPECT_EQ(isPropositionImplied(
                Q::BROX::getCanonicalAttr(andOf(a, b)),
                {Q::BROX::getCanonicalAttr(elseBranch.getProposition())}),
            TriState::No);
}

TEST_F(ConstraintsTest, ConformanceUnderAssumptions) {
  ASTDecl *base = trait("Base", file);
  ASTDecl *derived = trait("Derived", file, {base});
  ASTDecl *other = trait("Other", file);
  // `T` is a plain type parameter. Its own type promises no trait, so a positive answer has to
  // come from the assumptions.
  mlir::TypedAttr t = Q::BROX::ParamDeclRefAttr::get(
      name("T"), Q::BROX::TypeType::get(&context));
  auto conforms = [&](mlir::TypedAttr value, ASTDecl *to) {
    return Q::BROX::TypeConformsToTraitAttr::get(value,
                                                 traitOf({to}).getPValue());
  };
  llvm::SmallVector<ConstraintAttr> assumptions = {
      constraint(conforms(t, derived))};
  // The assumption names `Derived` alone; `Base` follows because `Derived` inherits from it.
  EXPECT_TRUE(attrConformsToTraitUnderAssumptions(t, traitOf({base}), *state,
                                                  assumptions));
  EXPECT_TRUE(attrConformsToTraitUnderAssumptions(t, traitOf({derived}), *state,
                                                  assumptions));
  EXPECT_FALSE(attrConformsToTraitUnderAssumptions(t, traitOf({other}), *state,
                                                   assumptions));
  // The same question as the first, now without the assumption, which shows that the first answer
  // rested on it.
  EXPECT_FALSE(
      attrConformsToTraitUnderAssumptions(t, traitOf({base}), *state, {}));
  // A value whose type is the trait conforms by its type.
  mlir::TypedAttr bounded = boundedBy("U", traitOf({derived}));
  EXPECT_TRUE(attrConformsToTraitUnderAssumptions(bounded, traitOf({base}),
                                                  *state, {}));
}

} // namespace
