//===- ParamInfTest.cpp - Inferring a callee's compile-time parameters ----===//
//
// Struct inference from explicit bindings over hand-built parameter lists,
// and the inference of one call candidate from its operands, with every
// message at its text.
//
//===----------------------------------------------------------------------===//

#include "InferenceFixture.h"

#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/ParamBindings.h"
#include "BROX/ZarnParser/ParamInf.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "gmock/gmock.h"

#include <array>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

namespace {

/// One entry of a hand-built parameter list.
struct Param {
  // Only the name and type must be given. The rest default to an ordinary required parameter, so
  // {"a", boolType()} can be passed by position or by keyword.
  const char *name;
  mlir::Type type;
  PassingKind kind = PassingKind::pos_or_kw;
  // Null means there is no default, so leaving the parameter out is an error unless its kind or an
  // ellipsis lets it stay open.
  mlir::TypedAttr defaultValue = {};
  VariadicKind variadic = VariadicKind::not_vararg;
};

// Gathers what one struct inference needs: a parameter list, the bindings written against it and
// the expression nodes they point to. Tests fill a ParamBindings through bind(), run
// inferStruct(), then check the returned values, lastUnbound and the messages collected by the
// base fixture.
class ParamInfTest : public InferenceTest {
protected:
  void SetUp() override {
    InferenceTest::SetUp();
    // Tests dereference site without checking it, so it has to be filled before any test body
    // runs.
    site.emplace(at(20), AnyValue());
  }

  // Splits the list into parallel arrays in which entry i of each describes parameter i. The types
  // are not part of the result; typesOf() supplies them separately in the same order.
  PogListAttr pogsOf(llvm::ArrayRef<Param> params,
                     llvm::ArrayRef<ConstraintAttr> constraints = {}) {
    llvm::SmallVector<mlir::StringAttr> names;
    llvm::SmallVector<PassingKind> kinds;
    llvm::SmallVector<VariadicKind> variadics;
    llvm::SmallVector<mlir::TypedAttr> defaults;
    for (const Param &param : params) {
      names.push_back(name(param.name));
      kinds.push_back(param.kind);
      variadics.push_back(param.variadic);
      // Null defaults are pushed too, or the later entries would slide onto the wrong parameters.
      defaults.push_back(param.defaultValue);
    }
    return PogListAttr::get(&context, names, kinds, variadics, defaults,
                            std::nullopt, constraints);
  }
  llvm::SmallVector<mlir::Type> typesOf(llvm::ArrayRef<Param> params) {
    llvm::SmallVector<mlir::Type> types;
    for (const Param &param : params)
      types.push_back(param.type);
    return types;
  }
  /// A binding written at `offset`.
  void bind(ParamBindings &bindings, mlir::TypedAttr value,
            llvm::StringRef keyword = {}, unsigned offset = 30) {
    // The bindings receive a raw pointer, so the fixture owns the node for the whole test. Holding
    // it through unique_ptr keeps its address fixed when the vector grows.
    nodes.push_back(std::make_unique<SyntheticNode>(at(offset), AnyValue()));
    // An empty keyword becomes a null name, which makes the binding positional.
    bindings.add(nodes.back().get(), PValue(value),
                 keyword.empty() ? mlir::StringAttr() : name(keyword));
  }
  /// The values struct inference gives `params` from `bindings`; null
  /// values after a failure.
  VerifiedParamBindings inferStruct(const ParamBindings &bindings,
                                    llvm::ArrayRef<Param> params,
                                    ASTDecl *callee = nullptr,
                                    llvm::ArrayRef<ConstraintAttr> body = {}) {
    // A named local rather than a temporary, so the array lives as long as the inference object,
    // which is queried again after it has run.
    llvm::SmallVector<mlir::Type> types = typesOf(params);
    ParamInf inference(bindings, types, pogsOf(params, body),
                       /*allowImplicitConversions=*/true, callee,
                       /*discardDiags=*/false);
    VerifiedParamBindings result = inference.inferForStruct();
    // Cleared on each call, so a test that infers twice sees only the flags of the latest run.
    // They are recorded after a failure as well.
    lastUnbound.clear();
    for (size_t i = 0; i != params.size(); ++i)
      lastUnbound.push_back(inference.isExplicitlyUnbound(i));
    return result;
  }
  mlir::TypedAttr index(int64_t value) {
    return mlir::IntegerAttr::get(indexType(), value);
  }
  // The marker carries the parameter's type, so an open boolean and an open index compare as
  // different values.
  mlir::TypedAttr unbound(mlir::Type type) { return UnboundAttr::get(type); }
  ConstraintAttr constraint(mlir::TypedAttr proposition) {
    return ConstraintAttr::get(proposition, mlir::UnknownLoc::get(&context),
                               mlir::StringAttr());
  }
  // Builds the proposition as an attribute for the inference to solve or check; nothing is
  // compared here.
  mlir::TypedAttr eq(mlir::TypedAttr lhs, mlir::TypedAttr rhs) {
    return ParamOperatorAttr::get(POC::eq, lhs, rhs);
  }

  std::optional<SyntheticNode> site;
  std::vector<std::unique_ptr<SyntheticNode>> nodes;
  std::vector<bool> lastUnbound;
};

TEST_F(ParamInfTest, ExplicitBindingsFillPositionalAndKeywordParameters) {
  ParamBindings bindings(*file, &*site);
  bind(bindings, constant(true));
  // Bound by name although it would also be next by position.
  bind(bindings, index(3), "n");
  VerifiedParamBindings verified =
      inferStruct(bindings, {{"flag", boolType()}, {"n", indexType()}});
  ASSERT_TRUE(verified);
  EXPECT_THAT(verified.values.getValue(),
              ElementsAre(constant(true), index(3)));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParamInfTest, AnUnderscoreLeavesAStructParameterUnbound) {
  ParamBindings bindings(*file, &*site);
  // The marker takes up the first position, so the false that follows goes to 'b' and not to 'a'.
  bind(bindings, unbound(boolType()));
  bind(bindings, constant(false));
  VerifiedParamBindings verified =
      inferStruct(bindings, {{"a", boolType()}, {"b", boolType()}});
  ASSERT_TRUE(verified);
  EXPECT_THAT(verified.values.getValue(),
              ElementsAre(unbound(boolType()), constant(false)));
  EXPECT_THAT(lastUnbound, ElementsAre(true, false));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParamInfTest, AnOmittedParameterIsReportedUnlessAnEllipsisEndsTheList) {
  ASTDecl *structDecl = addStruct("S", file);
  // With one binding, 'b' is the first parameter lacking both a value and a default. 'c' can fall
  // back on true, so the failure names 'b' alone.
  Param params[] = {{"a", boolType()},
                    {"b", boolType()},
                    {"c", boolType(), PassingKind::pos_or_kw, constant(true)}};
  {
    ParamBindings bindings(*file, &*site);
    bind(bindings, constant(true));
    EXPECT_FALSE(inferStruct(bindings, params, structDecl));
  }
  EXPECT_THAT(messages,
              ElementsAre("'S' failed to infer parameter 'b', specify the "
                          "parameter or use '_' or '...' to unbind the "
                          "parameter explicitly",
                          "'S' declared here"));

  // After an ellipsis what is left stays open, defaults included.
  messages.clear();
  ParamBindings bindings(*file, &*site);
  bind(bindings, constant(true));
  // The same single binding now succeeds: 'a' is true, while 'b' and 'c' stay unbound.
  bindings.setBindingKind(ParamBindings::kWithEllipsis);
  VerifiedParamBindings verified = inferStruct(bindings, params, structDecl);
  ASSERT_TRUE(verified);
  EXPECT_THAT(
      verified.values.getValue(),
      ElementsAre(constant(true), unbound(boolType()), unbound(boolType())));
  // Parameters left open by the ellipsis do not count as explicitly unbound, unlike one bound to
  // an underscore.
  EXPECT_THAT(lastUnbound, ElementsAre(false, false, false));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParamInfTest, DefaultsMayNameEarlierParameters) {
  // The default of 'b' refers to parameter 0, so it must be replaced by the value bound to 'a':
  // with 'a' false, 'b' becomes false as well. The keyword-only 'n' takes its plain default of 7.
  Param params[] = {
      {"a", boolType()},
      {"b", boolType(), PassingKind::pos_or_kw, ref(0, boolType())},
      {"n", indexType(), PassingKind::kw, index(7)}};
  ParamBindings bindings(*file, &*site);
  bind(bindings, constant(false));
  VerifiedParamBindings verified = inferStruct(bindings, params);
  ASSERT_TRUE(verified);
  EXPECT_THAT(verified.values.getValue(),
              ElementsAre(constant(false), constant(false), index(7)));
  EXPECT_THAT(messages, IsEmpty());
}

// The same empty bindings would be an error for a required parameter of the default kind.
TEST_F(ParamInfTest, InferredAndImplicitParametersMayStayUnbound) {
  ParamBindings bindings(*file, &*site);
  VerifiedParamBindings verified =
      inferStruct(bindings, {{"i", boolType(), PassingKind::inferred},
                             {"m", indexType(), PassingKind::implicit}});
  ASSERT_TRUE(verified);
  EXPECT_THAT(verified.values.getValue(),
              ElementsAre(unbound(boolType()), unbound(indexType())));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParamInfTest, AMissingKeywordOnlyParameterIsNamed) {
  ASTDecl *structDecl = addStruct("S", file);
  ParamBindings bindings(*file, &*site);
  bind(bindings, constant(true));
  EXPECT_FALSE(inferStruct(
      bindings, {{"a", boolType()}, {"k", indexType(), PassingKind::kw}},
      structDecl));
  // Keyword-only parameters have their own wording, without the advice to unbind them.
  EXPECT_THAT(messages,
              ElementsAre("missing required keyword-only parameter: 'k'",
                          "'S' declared here"));
}

TEST_F(ParamInfTest, EqualityChainsBindInAnyOrder) {
  // The first constraint says x == y and the second y == true. Taken in that order, x == y tells
  // nothing until y is known, so it has to be used again once the second has given y its value.
  ConstraintAttr first = constraint(eq(ref(0, boolType()), ref(1, boolType())));
  ConstraintAttr second = constraint(eq(ref(1, boolType()), constant(true)));
  Param params[] = {{"x", boolType(), PassingKind::inferred},
                    {"y", boolType(), PassingKind::inferred}};
  for (auto order : {std::array<ConstraintAttr, 2>{first, second},
                     std::array<ConstraintAttr, 2>{second, first}}) {
    ParamBindings bindings(*file, &*site);
    VerifiedParamBindings verified =
        inferStruct(bindings, params, nullptr, order);
    ASSERT_TRUE(verified);
    EXPECT_THAT(verified.values.getValue(),
                ElementsAre(constant(true), constant(true)));
    // Both constraints mention only bound parameters: both were checked.
    EXPECT_TRUE(verified.dischargedConstraints.all());
  }
  EXPECT_THAT(messages, IsEmpty());

  // A conjunction is looked into; what contradicts the bound values is
  // refuted afterwards.
  ParamBindings bindings(*file, &*site);
  // With x false, x == y asks for a false y while y == true asks for the opposite, so no value of
  // y satisfies both halves.
  bind(bindings, constant(false), "x");
  ConstraintAttr both = constraint(ParamOperatorAttr::get(
      POC::and_, eq(ref(0, boolType()), ref(1, boolType())),
      eq(ref(1, boolType()), constant(true))));
  EXPECT_FALSE(inferStruct(bindings, params, nullptr, {both}));
  EXPECT_THAT(messages, Not(IsEmpty()));
}

TEST_F(ParamInfTest, ABindingOfTheWrongTypeIsReported) {
  ASTDecl *structDecl = addStruct("S", file);
  ParamBindings bindings(*file, &*site);
  bind(bindings, index(3));
  EXPECT_FALSE(inferStruct(bindings, {{"a", boolType()}}, structDecl));
  // Stops the test here if the count is off, as the checks below index into the messages.
  ASSERT_THAT(messages, SizeIs(2));
  EXPECT_EQ(messages[0],
            "'S' parameter 'a' has '__mlir_type.`!brox.scalar<bool>`' "
            "type, but value has type '__mlir_type.index'");
  EXPECT_EQ(messages[1], "'S' declared here");
}

TEST_F(ParamInfTest, BindingsThatAreNoCompileTimeValuesAreRejected) {
  // The constant operation gives a run-time value even though its operand is known at compile
  // time.
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(module->getBody());
  mlir::Value reg =
      ParamConstantOp::create(
          builder, builder.getUnknownLoc(),
          llvm::cast<mlir::TypedAttr>(SingletonAttr::get(indexType())))
          .getResult();
  {
    ParamBindings bindings(*file, &*site);
    nodes.push_back(std::make_unique<SyntheticNode>(at(31), AnyValue()));
    // Added directly because bind() wraps its argument as a compile-time value.
    bindings.add(nodes.back().get(), SRValue(reg), {});
    EXPECT_FALSE(inferStruct(bindings, {{"n", indexType()}}));
  }
  {
    ParamBindings bindings(*file, &*site);
    // The unpacked value meets 'n', which is not variadic and so cannot take an expanded sequence.
    bind(bindings, UnpackedAttr::get(index(1), false, indexType()));
    EXPECT_FALSE(inferStruct(bindings, {{"n", indexType()}}));
  }
  {
    ParamBindings bindings(*file, &*site);
    // The keyword matches no parameter name, so only the keyword variadic could collect it.
    bind(bindings, index(1), "extra");
    EXPECT_FALSE(inferStruct(bindings, {{"kw",
                                         indexType(),
                                         PassingKind::pos_or_kw,
                                         {},
                                         VariadicKind::kw_vararg}}));
  }
  // The messages are not cleared between the blocks, so this also checks that each failure reports
  // exactly once and in order. No callee is passed, hence no "declared here" note.
  EXPECT_THAT(messages,
              ElementsAre("cannot use a dynamic value in a parameter list",
                          "invalid unpack in non-variadic parameter binding",
                          "Keyword variadics are not supported for "
                          "parameters"));
}

} // namespace
