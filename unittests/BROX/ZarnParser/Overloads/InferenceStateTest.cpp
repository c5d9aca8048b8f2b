//===- InferenceStateTest.cpp - Inference state and verified bindings -----===//

#include "InferenceFixture.h"

#include "BROX/ZarnParser/Overloads/InferenceState.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gmock/gmock.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using Q::BROX::ConstraintAttr;
using Q::BROX::GeneratorType;
using Q::BROX::ParamIndexRefAttr;
using Q::BROX::PogListAttr;
using Q::BROX::UnboundAttr;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

class InferenceStateTest : public InferenceTest {
protected:
  ConstraintAttr constraint(mlir::TypedAttr proposition) {
    return ConstraintAttr::get(proposition, state->translateLocation(at(20)),
                               mlir::StringAttr());
  }
  std::unique_ptr<TestInference>
  makeState(llvm::ArrayRef<mlir::Type> types,
            llvm::ArrayRef<ConstraintAttr> body = {}, bool discard = false) {
    PogListAttr pogs = PogListAttr::get(&context, types.size(), body);
    return std::make_unique<TestInference>(*file, types, pogs, at(10), discard,
                                           nullptr);
  }
};

TEST_F(InferenceStateTest, OneEmptyBindingPerParameter) {
  auto inference = makeState({boolType(), indexType()});
  ASSERT_THAT(inference->getBindings(), SizeIs(2));
  EXPECT_FALSE(inference->getBindings()[0]);
  EXPECT_FALSE(inference->getBindings()[1]);
  EXPECT_EQ(inference->numConversions, 0u);
  EXPECT_THAT(inference->unprovableConstraints, IsEmpty());
}

TEST_F(InferenceStateTest, RecordedValuesAreSubstitutedAndTypedByTheParameter) {
  // The second parameter's type is the first parameter's value.
  mlir::TypedAttr boolValue = PValue(boolType()).get();
  mlir::Type dependent = Q::BROX::ParamType::get(ref(0, boolValue.getType()));
  // The same type behind an alias: equal after canonicalisation only.
  mlir::Type alias = Q::BROX::ParamType::get(Q::BROX::SugarAttr::getAlias(
      Q::BROX::ParamDeclRefAttr::get(name("Alias"), boolValue.getType()),
      boolValue));
  ASSERT_NE(alias, boolType());
  ASSERT_TRUE(Q::BROX::isEqualCanon(alias, boolType()));
  auto inference = makeState({boolValue.getType(), dependent, boolType()});
  ASSERT_TRUE(mlir::succeeded(
      inference->setInferredValue(0, boolValue, /*suppress=*/true)));
  EXPECT_EQ(inference->getBindings()[0], boolValue);

  // A value typed by the reference is substituted with the bindings.
  mlir::TypedAttr value = mlir::cast<mlir::TypedAttr>(
      Q::BROX::UnknownAttr::get(&context, dependent));
  ASSERT_TRUE(mlir::succeeded(
      inference->setInferredValue(1, value, /*suppress=*/true)));
  EXPECT_EQ(inference->getBindings()[1],
            Q::BROX::UnknownAttr::get(&context, boolType()));
  ASSERT_TRUE(mlir::succeeded(inference->setInferredValue(
      2, Q::BROX::ParamDeclRefAttr::get(name("x"), alias), /*suppress=*/true)));
  // The stored binding carries exactly the parameter's type.
  mlir::TypedAttr stored = inference->getBindings()[2];
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored.getType(), boolType());
  EXPECT_EQ(inference->numConversions, 0u);
}

TEST_F(InferenceStateTest, OverwritingWithTheSameValueKeepsTheMemo) {
  auto inference = makeState({boolType()});
  Q::BROX::ParameterEvaluator &evaluator = inference->getEvaluator();
  evaluator.overwriteIndexBinding(0, constant(true));
  mlir::TypedAttr op = Q::BROX::ParamOperatorAttr::get(
      &context, Q::BROX::POC::xor_, {ref(0, boolType()), ref(0, boolType())},
      boolType());
  ASSERT_TRUE(evaluator.replace(op));
  size_t memo = evaluator.getMemoSize();
  ASSERT_GT(memo, 0u);
  evaluator.overwriteIndexBinding(0, constant(true));
  EXPECT_EQ(evaluator.getMemoSize(), memo);
  evaluator.overwriteIndexBinding(0, constant(false));
  EXPECT_EQ(evaluator.getMemoSize(), 0u);
}

TEST_F(InferenceStateTest, ConcretenessFollowsTheBindingsAtTheRightDepth) {
  mlir::TypedAttr unbound =
      mlir::cast<mlir::TypedAttr>(UnboundAttr::get(&context, boolType()));
  llvm::SmallVector<mlir::TypedAttr> bindings = {constant(true), unbound};
  struct Row {
    const char *what;
    mlir::Attribute value;
    bool unresolved;
  } rows[] = {
      {"bound", ref(0, boolType()), false},
      {"unbound", ref(1, boolType()), true},
      {"beyond the bindings", ref(2, boolType()), true},
      {"of another binder", ref(1, boolType(), 1), false},
      {"nested in an operator",
       Q::BROX::ParamOperatorAttr::get(&context, Q::BROX::POC::and_,
                                       {ref(0, boolType()), ref(1, boolType())},
                                       boolType()),
       true},
      {"null", mlir::Attribute(), false},
  };
  for (const Row &row : rows)
    EXPECT_EQ(hasUnresolvedParams(row.value, bindings), row.unresolved)
        << row.what;

  // Inside a generator the state's parameters are one level further out.
  GeneratorType outerRef = GeneratorType::get(
      &context, {boolType()},
      Q::BROX::ParamType::get(ref(1, MetaType::get(boolType()), 1)),
      PogListAttr::get(&context, 1));
  GeneratorType ownRef = GeneratorType::get(
      &context, {boolType()},
      Q::BROX::ParamType::get(ref(1, MetaType::get(boolType()), 0)),
      PogListAttr::get(&context, 1));
  EXPECT_TRUE(hasUnresolvedParams(mlir::Type(outerRef), bindings));
  EXPECT_FALSE(hasUnresolvedParams(mlir::Type(ownRef), bindings));
}

TEST_F(InferenceStateTest, WithoutBodyConstraintsTheMaskStaysEmpty) {
  auto inference = makeState({boolType()});
  ASSERT_TRUE(
      mlir::succeeded(inference->setInferredValue(0, constant(true), true)));
  EXPECT_TRUE(inference->checkBodyConstraints({constraint(constant(true))}));
  EXPECT_EQ(inference->dischargedConstraints.size(), 0u);
  EXPECT_FALSE(inference->checkBodyConstraints({constraint(constant(false))}));
  inference.reset();
  // The refutation, then its note.
  ASSERT_THAT(messages, SizeIs(2));
  EXPECT_EQ(messages[0], "violated constraint");
}

TEST_F(InferenceStateTest, OnlyConcreteBodyConstraintsAreDischarged) {
  mlir::TypedAttr unbound =
      mlir::cast<mlir::TypedAttr>(UnboundAttr::get(&context, boolType()));
  auto inference =
      makeState({boolType(), boolType()},
                {constraint(ref(0, boolType())), constraint(ref(1, boolType())),
                 constraint(ref(5, boolType()))});
  ASSERT_TRUE(
      mlir::succeeded(inference->setInferredValue(0, constant(true), true)));
  ASSERT_TRUE(mlir::succeeded(inference->setInferredValue(1, unbound, true)));
  EXPECT_TRUE(inference->checkBodyConstraints({}));
  ASSERT_EQ(inference->dischargedConstraints.size(), 3u);
  EXPECT_TRUE(inference->dischargedConstraints[0]);
  // One over an unbound parameter waits; one beyond the bindings is not
  // concrete either.
  EXPECT_FALSE(inference->dischargedConstraints[1]);
  EXPECT_FALSE(inference->dischargedConstraints[2]);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(InferenceStateTest, ARefutedBodyConstraintFailsAndIsMarked) {
  for (bool discard : {false, true}) {
    messages.clear();
    auto inference =
        makeState({boolType()}, {constraint(ref(0, boolType()))}, discard);
    ASSERT_TRUE(
        mlir::succeeded(inference->setInferredValue(0, constant(false), true)));
    EXPECT_FALSE(inference->checkBodyConstraints({}));
    ASSERT_EQ(inference->dischargedConstraints.size(), 1u);
    EXPECT_TRUE(inference->dischargedConstraints[0]);
    inference.reset();
    // A speculative inference reports nothing.
    if (discard)
      EXPECT_THAT(messages, IsEmpty());
    else
      EXPECT_THAT(messages, Contains("violated constraint"));
  }
}

TEST_F(InferenceStateTest, VerifiedBindingsSpecialiseGenerators) {
  auto inference = makeState({boolType()});
  EXPECT_FALSE(VerifiedParamBindings());
  ASSERT_TRUE(
      mlir::succeeded(inference->setInferredValue(0, constant(true), true)));
  ASSERT_TRUE(inference->checkBodyConstraints({}));
  VerifiedParamBindings verified = VerifiedParamBindings::fromState(*inference);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified.values.getValue().size(), 1u);

  // A struct-like generator with everything bound collapses to its body.
  GeneratorType structLike = GeneratorType::get(
      &context, {boolType()}, indexType(), PogListAttr::get(&context, 1));
  EXPECT_EQ(verified.specializeGeneratorType(structLike), indexType());
  // A function generator keeps a generator without inputs.
  auto noInputs = llvm::cast<GeneratorType>(mlir::parseType(
      "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
      &context));
  GeneratorType fnGenerator =
      GeneratorType::get(&context, {boolType()}, noInputs.getBody(),
                         PogListAttr::get(&context, 1));
  auto specialized = llvm::dyn_cast<GeneratorType>(
      verified.specializeGeneratorType(fnGenerator));
  ASSERT_TRUE(specialized);
  EXPECT_THAT(specialized.getInputParamTypes(), IsEmpty());
}

TEST_F(InferenceStateTest, SignaturesWithoutInputsAreKeptOnlyWhenLeftAlone) {
  auto inference = makeState({});
  ASSERT_TRUE(inference->checkBodyConstraints({}));
  VerifiedParamBindings verified = VerifiedParamBindings::fromState(*inference);
  ASSERT_TRUE(verified);
  ASSERT_EQ(verified.shared, state.get());

  auto plain = llvm::cast<GeneratorType>(mlir::parseType(
      "!brox.generator<<>!lit.fn<(\"x\": !brox.scalar<bool>) -> "
      "!brox.scalar<index>> metadata #brox.pog_list<[]>>",
      &context));
  // An operator over a value from outside the signature stays an
  // expression that evaluation may yet fold.
  mlir::TypedAttr both = Q::BROX::ParamOperatorAttr::get(
      &context, Q::BROX::POC::and_,
      {ref(0, boolType(), 1), ref(1, boolType(), 1)}, boolType());
  ASSERT_TRUE(llvm::isa<Q::BROX::ParamOperatorAttr>(both));
  GeneratorType withOperator =
      GeneratorType::get(&context, {}, Q::BROX::ParamType::get(both),
                         PogListAttr::get(&context, 0));
  GeneratorType withInput = GeneratorType::get(
      &context, {boolType()}, plain.getBody(), PogListAttr::get(&context, 1));
  struct Row {
    const char *what;
    GeneratorType type;
    bool kept;
  } rows[] = {
      {"a concrete signature", plain, true},
      {"one holding an expression", withOperator, false},
      {"one with an input", withInput, false},
  };
  for (const Row &row : rows) {
    // What the full specialization gives, every time.
    VerifiedParamBindings bindings = verified;
    if (!row.type.getInputParamTypes().empty())
      bindings.values =
          Q::BROX::ParameterExprArrayAttr::get(&context, {constant(true)});
    std::optional<Q::BROX::PartiallySpecializedInputParams> params =
        Q::BROX::PartiallySpecializedInputParams::from(
            row.type.getInputParamTypes(), bindings.values.getValue(),
            bindings.evalContext, nullptr, bindings.dischargedConstraints);
    ASSERT_TRUE(params) << row.what;
    GeneratorType full = row.type.getSpecializedGenerator(*params, nullptr);
    ASSERT_TRUE(full) << row.what;
    // Fully bound, a generator of something other than a function is its
    // body.
    mlir::Type expected = full;
    if (!llvm::isa<Q::BROX::FuncType>(full.getBody()))
      expected = full.getBody();
    for (int use = 0; use != 2; ++use)
      EXPECT_EQ(bindings.specializeGeneratorType(row.type),
                mlir::Type(expected))
          << row.what << ", use " << use;
    EXPECT_EQ(state->isKnownUnchangedBySpecializing(row.type), row.kept)
        << row.what;
  }
}

} // namespace
