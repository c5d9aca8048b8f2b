//===- ParamMatcherTest.cpp - Inferring parameters by structural matching -===//

#include "InferenceFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/ParamMatcher.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITAttrs.h"

#include "gmock/gmock.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using Q::BROX::ParamIndexRefAttr;
using Q::BROX::PogListAttr;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

namespace {

// Matches actual types and values against declared ones that contain parameter references, then
// checks both the bindings that result and the reason kept for a failure. A test builds fresh
// state with makeState, which must come before any use of the matcher, and then drives the
// matcher. Successful matches write into the binding slots of the shared inference object, so
// later matches in the same test see what earlier ones inferred. Failures leave a reason on the
// matcher, which the helpers read as a kind or render as diagnostic text.
class ParamMatcherTest : public InferenceTest {
protected:
  /// The type of the type values of non-struct types.
  mlir::Type typeType() { return PValue(boolType()).get().getType(); }
  /// The type a reference to a type parameter denotes.
  mlir::Type typeParam(uint64_t index) {
    // A reference is a value, so it has to be wrapped to stand where a type is expected.
    // typeParam(0) is thus the type that slot 0 will denote once it is bound.
    return Q::BROX::ParamType::get(ref(index, typeType()));
  }
  // Creates one empty binding slot per entry of types, where the entry is the type that slot's
  // value must have. Calling it again drops all earlier bindings and any recorded failure, because
  // both objects are replaced. The returned reference stays valid only until the next call.
  TestInference &makeState(llvm::ArrayRef<mlir::Type> types) {
    inference = std::make_unique<TestInference>(
        *file, types, PogListAttr::get(&context, types.size()), at(10),
        /*discardDiag=*/true, nullptr);
    // Built after the inference object because it works on that object by reference.
    matcher = std::make_unique<ParamMatcher>(&node, *inference, false);
    return *inference;
  }
  // Call this only after a failed match, since the reason is dereferenced. A successful first
  // match leaves none.
  MatchFailure::Kind failureKind() const {
    EXPECT_TRUE(matcher->getFailureReason());
    return matcher->getFailureReason()->getKind();
  }
  /// The first message of "no match" with the recorded explanation.
  std::vector<std::string> explain() {
    // Messages from an earlier call would otherwise be counted among the results.
    messages.clear();
    {
      // The inner block ends the diagnostic's life before messages is read, so the text has been
      // delivered by then. It is emitted through the fixture's state because the inference object
      // was created to discard its own diagnostics.
      ZarnInflightDiag diag = state->emitError(at(12), "no match");
      matcher->getFailureReason()->addExplanation(diag);
    }
    return messages;
  }

  // Members are destroyed in reverse order, so the matcher goes first, then the inference object
  // and the node it was given. Keep this order when adding members.
  SyntheticNode node{llvm::SMLoc(), AnyValue()};
  std::unique_ptr<TestInference> inference;
  std::unique_ptr<ParamMatcher> matcher;
};

// The first match fills slot 0 with bool. The later ones compare against that value instead of
// binding again, and a mismatch must leave the slot as it was.
TEST_F(ParamMatcherTest, ATypeBindsAnEmptyParameter) {
  TestInference &inf = makeState({typeType()});
  ASSERT_TRUE(mlir::succeeded(matcher->matchTypes(boolType(), typeParam(0))));
  EXPECT_EQ(inf.getBindings()[0], PValue(boolType()).get());
  EXPECT_FALSE(matcher->getFailureReason());
  // What was inferred is used at once: the same type agrees, another not.
  EXPECT_TRUE(mlir::succeeded(matcher->matchTypes(boolType(), typeParam(0))));
  EXPECT_TRUE(mlir::failed(matcher->matchTypes(indexType(), typeParam(0))));
  EXPECT_EQ(inf.getBindings()[0], PValue(boolType()).get());
}

TEST_F(ParamMatcherTest, FunctionTypesBindThroughTheirBinderAndConflict) {
  TestInference &inf = makeState({typeType()});
  // Inside the function type generator the inferred parameter is one binder
  // further out.
  auto fnOf = [&](mlir::Type argument) {
    // The function type takes the one argument and has no results. The generator around it
    // declares no parameters of its own, yet still counts as a binder.
    auto body = Q::BROX::FuncType::get(&context, {argument}, {});
    return FnTypeGeneratorType(Q::BROX::GeneratorType::get(
        &context, {}, body, PogListAttr::get(&context)));
  };
  // The last argument of ref is the number of binders to step over. Slot 0 is written with 0 at
  // the top level and with 1 inside this generator.
  FnTypeGeneratorType declared =
      fnOf(Q::BROX::ParamType::get(ref(0, typeType(), 1)));
  ASSERT_TRUE(
      mlir::succeeded(matcher->matchFunctionTypes(fnOf(boolType()), declared)));
  EXPECT_EQ(inf.getBindings()[0], PValue(boolType()).get());
  // Entering the generator raises the depth, and leaving must lower it again. If it stayed at 1, a
  // later top-level reference to slot 0 would be taken for one of another binder.
  EXPECT_EQ(matcher->getDepth(), 0u);

  // Compared as they stand, the two function types need two values.
  EXPECT_TRUE(
      mlir::failed(matcher->matchFunctionTypes(fnOf(indexType()), declared)));
  // The depth has to be restored on the failing path too.
  EXPECT_EQ(matcher->getDepth(), 0u);
  ASSERT_EQ(failureKind(), MatchFailure::kValueConflict);
  // The conflict keeps the slot and both values: slot 0 held bool from the first match, and the
  // second asked for index.
  const auto *conflict =
      matcher->getFailureReason()->getIf<MatchFailure::ValueConflict>();
  EXPECT_EQ(conflict->index, 0u);
  EXPECT_EQ(conflict->held, PValue(boolType()).get());
  EXPECT_EQ(conflict->actual, PValue(indexType()).get());
  std::vector<std::string> text = explain();
  // The conflict yields two messages, the error itself and a separate hint about `rebind`.
  ASSERT_THAT(text, SizeIs(2));
  EXPECT_THAT(text[0], HasSubstr("no match, it inferred to two different "
                                 "values: "));
  EXPECT_THAT(text[0], HasSubstr(" and "));
  EXPECT_EQ(text[1], "try `rebind` them to one type if they will be "
                     "concretized to the same type");
  EXPECT_EQ(inf.getBindings()[0], PValue(boolType()).get());

  // Different argument counts do not match.
  auto twoArgs = FnTypeGeneratorType(Q::BROX::GeneratorType::get(
      &context, {},
      Q::BROX::FuncType::get(&context, {boolType(), boolType()}, {}),
      PogListAttr::get(&context)));
  // The first argument, bool, would agree with slot 0, so the count alone causes this failure. Its
  // reason replaces the value conflict recorded before.
  EXPECT_TRUE(mlir::failed(matcher->matchFunctionTypes(twoArgs, declared)));
  EXPECT_EQ(failureKind(), MatchFailure::kUnclassified);
}

// The matcher is at depth 0 here, so a reference one binder out is not one of its slots. It is
// accepted without a comparison, and slot 0 must stay empty even though the index is also 0.
TEST_F(ParamMatcherTest, AReferenceOfAnotherBinderMatchesAnything) {
  TestInference &inf = makeState({boolType()});
  EXPECT_TRUE(mlir::succeeded(
      matcher->matchParams(constant(true), ref(0, boolType(), 1))));
  EXPECT_FALSE(inf.getBindings()[0]);
}

TEST_F(ParamMatcherTest, FailureKindsAndTheirExplanations) {
  TestInference &inf = makeState({boolType(), indexType()});
  // Marks slot 0 as explicitly left open, so a value that fits its type is still refused.
  inf.unbound.insert(0);
  EXPECT_TRUE(
      mlir::failed(matcher->matchParams(constant(true), ref(0, boolType()))));
  ASSERT_EQ(failureKind(), MatchFailure::kUnboundButInferrable);
  EXPECT_EQ(explain(), std::vector<std::string>{
                           "no match, it overwrites an explicitly unbound "
                           "parameter '_' at #0"});
  EXPECT_FALSE(inf.getBindings()[0]);

  // A declared side left unmatched that mentions an inferred parameter.
  mlir::Type sized = Q::BROX::SIMDType::get(
      &context, ref(1, indexType()),
      llvm::cast<Q::BROX::SIMDType>(boolType()).getDType());
  // An index type and a SIMD type differ in kind, so matching never gets to bind the size. Slot 1
  // is still empty and is mentioned in the declared type, which makes it the slot to report.
  EXPECT_TRUE(mlir::failed(matcher->matchTypes(indexType(), sized)));
  ASSERT_EQ(failureKind(), MatchFailure::kDependsOnUnresolved);
  EXPECT_EQ(matcher->getFailureReason()
                ->getIf<MatchFailure::DependsOnUnresolved>()
                ->index,
            1u);
  std::vector<std::string> text = explain();
  ASSERT_THAT(text, SizeIs(1));
  EXPECT_THAT(text[0],
              HasSubstr("no match, it depends on an unresolved parameter "));

  // Anything else is unclassified and explains nothing.
  EXPECT_TRUE(mlir::failed(matcher->matchTypes(indexType(), boolType())));
  ASSERT_EQ(failureKind(), MatchFailure::kUnclassified);
  EXPECT_EQ(explain(), std::vector<std::string>{"no match"});

  // A diagnostic that was dropped gets nothing appended.
  messages.clear();
  {
    ZarnInflightDiag dropped = state->emitError(at(12), "dropped");
    dropped.abandon();
    matcher->getFailureReason()->addExplanation(dropped);
  }
  EXPECT_THAT(messages, IsEmpty());
}

// S is declared without any conformance to T, so its value cannot fill a slot whose type is the
// bound T. The reason keeps the bound as expected and the value's own type as actual.
TEST_F(ParamMatcherTest, ATypeOutsideATraitBoundIsATypeConflict) {
  ASSERT_TRUE(state);
  ASTDecl *traitDecl = trait("T", file);
  ASTDecl *structDecl = addStruct("S", file);
  TraitType bound = traitOf({traitDecl});
  makeState({bound});
  mlir::TypedAttr structValue = typeOf(structDecl).getPValue();
  EXPECT_TRUE(mlir::failed(matcher->matchParams(structValue, ref(0, bound))));
  ASSERT_EQ(failureKind(), MatchFailure::kTypeConflict);
  const auto *conflict =
      matcher->getFailureReason()->getIf<MatchFailure::TypeConflict>();
  EXPECT_EQ(conflict->index, 0u);
  EXPECT_EQ(conflict->expected, mlir::Type(bound));
  EXPECT_EQ(conflict->actual, structValue.getType());
  std::vector<std::string> text = explain();
  // Only the first message is fixed here; further notes may follow it.
  ASSERT_THAT(text, Not(IsEmpty()));
  EXPECT_THAT(text[0], HasSubstr("no match, argument type "));
  EXPECT_THAT(text[0], HasSubstr(" does not conform to trait "));

  // Declared as anything but a parameter reference, the conflict is not
  // classified.
  EXPECT_TRUE(mlir::failed(matcher->matchParams(
      structValue, Q::BROX::ParamDeclRefAttr::get(name("U"), bound))));
  EXPECT_EQ(failureKind(), MatchFailure::kUnclassified);
}

TEST_F(ParamMatcherTest, ATypeHeldUnderAContainersBoundNamesItself) {
  ASSERT_TRUE(state);
  ASTDecl *wanted = trait("Wanted", file);
  ASTDecl *held = trait("Held", file);
  ASTDecl *structDecl = addStruct("S", file);
  TraitType bound = traitOf({wanted});
  makeState({bound});
  // The element of a container (`List[S]`) is typed by the container's own
  // bound, not by the struct it stands for.
  mlir::TypedAttr structValue = typeOf(structDecl).getPValue();
  // The upcast changes only the type the value is seen under, from that of S to the bound Held.
  // The conflict must look through it, or the message would name Held instead of S.
  mlir::TypedAttr element =
      Q::BROX::UpcastAttr::get(traitOf({held}), structValue);
  EXPECT_TRUE(mlir::failed(matcher->matchParams(element, ref(0, bound))));
  ASSERT_EQ(failureKind(), MatchFailure::kTypeConflict);
  const auto *conflict =
      matcher->getFailureReason()->getIf<MatchFailure::TypeConflict>();
  EXPECT_EQ(conflict->expected, mlir::Type(bound));
  EXPECT_EQ(conflict->actual, structValue.getType());
  std::vector<std::string> text = explain();
  ASSERT_THAT(text, Not(IsEmpty()));
  EXPECT_THAT(text[0], HasSubstr(", argument type 'S' does not conform to "
                                 "trait 'Wanted'"));
  EXPECT_THAT(text[0], Not(HasSubstr("Held")));
}

// A scope remembers the state at its opening, and revert returns to that point rather than to an
// empty state. Slot 0 and the conversion count of 1 are set beforehand to show the difference.
TEST_F(ParamMatcherTest, RevertingAScopeTakesBackOnlyWhatItInferred) {
  TestInference &inf = makeState({boolType(), boolType(), typeType()});
  ASSERT_TRUE(mlir::succeeded(
      matcher->matchParams(constant(true), ref(0, boolType()))));
  inf.numConversions = 1;
  {
    ParamMatcher::FailableScope scope(*matcher);
    ASSERT_TRUE(mlir::succeeded(
        matcher->matchParams(constant(false), ref(1, boolType()))));
    // The count goes from 1 to 3 here, and revert must bring it back to 1.
    inf.numConversions += 2;
    // A nested step that would change an earlier binding fails instead.
    EXPECT_TRUE(mlir::failed(
        matcher->matchParams(constant(false), ref(0, boolType()))));
    scope.revert();
  }
  // Reverting drops the failure reason as well, so the next attempt starts without one.
  EXPECT_FALSE(matcher->getFailureReason());
  EXPECT_EQ(inf.getBindings()[0], constant(true));
  EXPECT_FALSE(inf.getBindings()[1]);
  EXPECT_EQ(inf.numConversions, 1u);

  // A scope closed without reverting keeps everything.
  {
    ParamMatcher::FailableScope scope(*matcher);
    ASSERT_TRUE(mlir::succeeded(
        matcher->matchParams(constant(false), ref(1, boolType()))));
  }
  EXPECT_EQ(inf.getBindings()[1], constant(false));
}

// Shows how to try an alternative and still report the first failure: save, revert, try again,
// then restore. Slot 2 is marked unbound so that the first attempt fails with a kind that differs
// from the alternative's.
TEST_F(ParamMatcherTest, ASavedFailureIsRestored) {
  TestInference &inf = makeState({boolType(), typeType(), boolType()});
  inf.unbound.insert(2);
  ASSERT_TRUE(mlir::succeeded(
      matcher->matchParams(constant(true), ref(0, boolType()))));
  ParamMatcher::FailableScope scope(*matcher);
  ASSERT_TRUE(mlir::succeeded(matcher->matchTypes(boolType(), typeParam(1))));
  inf.numConversions = 4;
  ASSERT_TRUE(
      mlir::failed(matcher->matchParams(constant(false), ref(2, boolType()))));
  // The save must come before the revert, which wipes the binding of slot 1, the count of 4 and
  // the failure reason.
  ParamMatcher::FailableScope::SavedStateTy saved = scope.save();
  scope.revert();
  EXPECT_FALSE(inf.getBindings()[1]);
  EXPECT_EQ(inf.numConversions, 0u);
  // An alternative that fails too, then back to the first failure.
  ASSERT_TRUE(mlir::failed(matcher->matchTypes(indexType(), boolType())));
  // Restoring brings back all three together and replaces the unclassified failure of the
  // alternative. Slot 0 was bound before the scope opened and is untouched throughout.
  ParamMatcher::FailableScope::restore(saved, *matcher);
  EXPECT_EQ(failureKind(), MatchFailure::kUnboundButInferrable);
  EXPECT_EQ(inf.getBindings()[0], constant(true));
  EXPECT_EQ(inf.getBindings()[1], PValue(boolType()).get());
  EXPECT_EQ(inf.numConversions, 4u);
}

TEST_F(ParamMatcherTest, RevertOutsideAFailureIsABrokenInvariant) {
  makeState({boolType()});
  ParamMatcher::FailableScope scope(*matcher);
  // No match has failed, so there is no reason to revert from. The death test runs the call in a
  // child process, and the scope in this process still closes normally.
  EXPECT_DEATH(scope.revert(), "revert is meant for the failure path");
}

TEST_F(ParamMatcherTest, PreAlignmentSeesThroughRebindsToTheSameType) {
  mlir::TypedAttr rebind = Q::BROX::ParamOperatorAttr::getUniqued(
      &context, Q::BROX::POC::rebind, {constant(true)}, boolType());
  // The rebind turns a bool into a bool, so it can be stripped to the constant under it. A value
  // without a rebind comes back unchanged.
  EXPECT_EQ(ParamMatcher::preAlignParam(rebind), constant(true));
  EXPECT_EQ(ParamMatcher::preAlignParam(constant(false)), constant(false));
}

TEST_F(ParamMatcherTest, OneFieldStructsAreKnownByDeclarationNotByName) {
  // A user's struct named like a builtin one is built through its
  // constructor, of which there is none here: no match, nothing inferred.
  ASTDecl *userBool = addStruct("Bool", file);
  mlir::Type structType = typeOf(userBool).getMlirType();
  TestInference &inf = makeState({structType});
  mlir::TypedAttr field = StructExtractAttr::get(
      ref(0, structType), name("_mlir_value"), indexType());
  // Makes sure that building the attribute did not fold it into another kind, which would make the
  // matches below test something else.
  ASSERT_TRUE(llvm::isa<StructExtractAttr>(field));
  mlir::TypedAttr actual = mlir::IntegerAttr::get(indexType(), 3);
  EXPECT_TRUE(mlir::failed(matcher->matchSingleEltStruct(actual, field)));
  EXPECT_EQ(failureKind(), MatchFailure::kUnclassified);
  EXPECT_FALSE(inf.getBindings()[0]);
  // The same field of the same struct matches through the struct values.
  EXPECT_TRUE(mlir::succeeded(matcher->matchSingleEltStruct(field, field)));
}

// Each row feeds the matcher input that is malformed or does not line up. It has to fail with an
// ordinary unclassified reason and bind nothing.
TEST_F(ParamMatcherTest, DamagedValuesFailUnclassified) {
  TestInference &inf = makeState({boolType()});
  struct Row {
    const char *what;
    std::function<mlir::LogicalResult()> match;
  } rows[] = {
      {"reference beyond the parameters",
       [&] {
         // Only slot 0 exists, so index 3 is out of range.
         return matcher->matchParams(constant(true), ref(3, boolType()));
       }},
      {"null declared one-field struct",
       [&] { return matcher->matchSingleEltStruct(constant(true), {}); }},
      {"null actual value",
       [&] { return matcher->matchParams({}, ref(0, boolType())); }},
      {"lists of different lengths",
       [&] {
         // One element is matched against two. The first pair alone would bind slot 0 to true, so
         // the final check on that slot also shows that a length mismatch leaves no partial
         // binding.
         auto listType = Q::BROX::ParamListType::get(boolType());
         return matcher->matchParams(
             Q::BROX::ParamListAttr::get(&context, {constant(true)}, listType),
             Q::BROX::ParamListAttr::get(
                 &context, {ref(0, boolType()), constant(true)}, listType));
       }},
  };
  for (Row &row : rows) {
    // Without this, the reason left by the previous row would satisfy the check even if the
    // current row recorded none.
    matcher->clearFailureReason();
    EXPECT_TRUE(mlir::failed(row.match())) << row.what;
    EXPECT_EQ(failureKind(), MatchFailure::kUnclassified) << row.what;
  }
  EXPECT_FALSE(inf.getBindings()[0]);
}

} // namespace
