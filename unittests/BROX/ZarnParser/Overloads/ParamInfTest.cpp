//===- ParamInfTest.cpp - Inferring a callee's compile-time parameters ----===//
//
// Struct inference from explicit bindings over hand-built parameter lists,
// and the inference of one call candidate from its operands, with every
// message at its text.
//
//===----------------------------------------------------------------------===//

#include "InferenceFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Overloads/ParamInf.h"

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
  const char *name;
  mlir::Type type;
  PassingKind kind = PassingKind::pos_or_kw;
  // Null means that the parameter has no default, so leaving it out can be an error. The
  // initializers let most tests write a name and a type alone.
  mlir::TypedAttr defaultValue = {};
  VariadicKind variadic = VariadicKind::not_vararg;
};

// Builds parameter lists by hand and runs the inference over them without parsing any source. The
// helpers keep the types and the parameter attributes in the same order, so index i means the same
// parameter in both, in `ref(i, ...)` and in the resulting values.
class ParamInfTest : public InferenceTest {
protected:
  void SetUp() override {
    InferenceTest::SetUp();
    // The optional puts off creating the node until the base set-up has run, so that its location
    // is asked for only then.
    site.emplace(at(20), AnyValue());
  }

  // Splits the entries into parallel arrays, where position i of each array describes parameter i.
  // Every entry adds one element to each array, a null default included, since a skipped one would
  // shift those after it.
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
      defaults.push_back(param.defaultValue);
    }
    // The convention is given just when a positional or pack variadic is in the list. An entry of
    // kind `kw_vararg` alone leaves it empty.
    std::optional<ArgConvention> variadicConvention;
    if (llvm::any_of(variadics, [](VariadicKind k) {
          return k == VariadicKind::pos_vararg ||
                 k == VariadicKind::pack_vararg;
        }))
      variadicConvention = ArgConvention::read;
    return PogListAttr::get(&context, names, kinds, variadics, defaults,
                            variadicConvention, constraints);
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
    // The nodes are held through unique_ptr, so their addresses stay valid when the vector grows.
    // The bindings are given raw pointers to them.
    nodes.push_back(std::make_unique<SyntheticNode>(at(offset), AnyValue()));
    // An empty keyword becomes a null attribute, which makes the binding positional.
    bindings.add(nodes.back().get(), PValue(value),
                 keyword.empty() ? mlir::StringAttr() : name(keyword));
  }
  /// The values struct inference gives `params` from `bindings`; null
  /// values after a failure.
  VerifiedParamBindings inferStruct(const ParamBindings &bindings,
                                    llvm::ArrayRef<Param> params,
                                    ASTDecl *callee = nullptr,
                                    llvm::ArrayRef<ConstraintAttr> body = {}) {
    llvm::SmallVector<mlir::Type> types = typesOf(params);
    // Implicit conversions are allowed and diagnostics are not discarded, so a failure has its
    // text in `messages`. `body` carries the constraints of the struct, which can supply values as
    // well as be checked.
    ParamInf inference(bindings, types, pogsOf(params, body),
                       /*allowImplicitConversions=*/true, callee,
                       /*discardDiags=*/false);
    VerifiedParamBindings result = inference.inferForStruct();
    // The unbound flags can be asked for only while the inference object lives, so they are copied
    // out here. Each call replaces those of the call before.
    lastUnbound.clear();
    for (size_t i = 0; i != params.size(); ++i)
      lastUnbound.push_back(inference.isExplicitlyUnbound(i));
    return result;
  }
  mlir::TypedAttr index(int64_t value) {
    return mlir::IntegerAttr::get(indexType(), value);
  }
  // Builds the value that a written `_` stands for. It carries the type of its parameter, so two
  // of them are equal only if their types are.
  mlir::TypedAttr unbound(mlir::Type type) { return UnboundAttr::get(type); }
  ConstraintAttr constraint(mlir::TypedAttr proposition) {
    return ConstraintAttr::get(proposition, mlir::UnknownLoc::get(&context),
                               mlir::StringAttr());
  }
  // Builds an equality as an unevaluated compile-time expression, so its sides may refer to
  // parameters whose values are not known yet.
  mlir::TypedAttr eq(mlir::TypedAttr lhs, mlir::TypedAttr rhs) {
    return ParamOperatorAttr::get(POC::eq, lhs, rhs);
  }

  std::optional<SyntheticNode> site;
  // Owns the expression nodes made for bindings and operands until the test ends.
  std::vector<std::unique_ptr<SyntheticNode>> nodes;
  // One flag per parameter, true where the last inference saw an explicit `_`.
  std::vector<bool> lastUnbound;
};

// The results come in the order of the parameter list, not by the way each was written: the
// positional true is value 0 and the keyword n = 3 is value 1.
TEST_F(ParamInfTest, ExplicitBindingsFillPositionalAndKeywordParameters) {
  ParamBindings bindings(*file, &*site);
  bind(bindings, constant(true));
  bind(bindings, index(3), "n");
  VerifiedParamBindings verified =
      inferStruct(bindings, {{"flag", boolType()}, {"n", indexType()}});
  ASSERT_TRUE(verified);
  EXPECT_THAT(verified.values.getValue(),
              ElementsAre(constant(true), index(3)));
  EXPECT_THAT(messages, IsEmpty());
}

// The `_` uses up the first position, so the false after it goes to 'b' and not to 'a'. The
// inference succeeds although 'a' has no value, because it was left open on purpose.
TEST_F(ParamInfTest, AnUnderscoreLeavesAStructParameterUnbound) {
  ParamBindings bindings(*file, &*site);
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
  // 'a' receives the one binding, 'b' is required, and 'c' has a default. The error therefore
  // names 'b' alone.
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
  // The ellipsis is a kind of the whole binding list, not an operand. It turns the failure above
  // into success with 'b' and 'c' unbound, and the default true of 'c' is not used.
  bindings.setBindingKind(ParamBindings::kWithEllipsis);
  VerifiedParamBindings verified = inferStruct(bindings, params, structDecl);
  ASSERT_TRUE(verified);
  EXPECT_THAT(
      verified.values.getValue(),
      ElementsAre(constant(true), unbound(boolType()), unbound(boolType())));
  // Parameters left open by the ellipsis are not flagged as explicitly unbound; that flag is kept
  // for a written `_`.
  EXPECT_THAT(lastUnbound, ElementsAre(false, false, false));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParamInfTest, DefaultsMayNameEarlierParameters) {
  // The default of 'b' refers to parameter 0, so it has to be evaluated after 'a' is bound: a =
  // false gives b = false. The keyword-only 'n' falls back to its own default, 7.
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

// Nothing is bound and there is no ellipsis, yet this is no error. The user did not have to write
// such parameters, so they simply stay unbound, where an ordinary one without a default would be
// reported.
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

// A keyword-only parameter cannot take a positional binding, so 'a' gets the true and 'k' stays
// empty. It has a message of its own, without the advice to use `_` or an ellipsis.
TEST_F(ParamInfTest, AMissingKeywordOnlyParameterIsNamed) {
  ASTDecl *structDecl = addStruct("S", file);
  ParamBindings bindings(*file, &*site);
  bind(bindings, constant(true));
  EXPECT_FALSE(inferStruct(
      bindings, {{"a", boolType()}, {"k", indexType(), PassingKind::kw}},
      structDecl));
  EXPECT_THAT(messages,
              ElementsAre("missing required keyword-only parameter: 'k'",
                          "'S' declared here"));
}

// The constraints x == y and y == true are the sole source of values here. They are meant to work
// as equations that are solved, not just as conditions to be checked.
TEST_F(ParamInfTest, EqualityChainsBindInAnyOrder) {
  ConstraintAttr first = constraint(eq(ref(0, boolType()), ref(1, boolType())));
  ConstraintAttr second = constraint(eq(ref(1, boolType()), constant(true)));
  Param params[] = {{"x", boolType(), PassingKind::inferred},
                    {"y", boolType(), PassingKind::inferred}};
  // With x == y first, neither side is known at the start, so that constraint must be taken up
  // again after y == true has given y its value. In the other order one pass is enough. Both must
  // end in true, true.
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
  // A parameter of kind inferred can still be given by keyword. With x = false, no value of y
  // satisfies both x == y and y == true, so the conjunction has to fail.
  bind(bindings, constant(false), "x");
  ConstraintAttr both = constraint(ParamOperatorAttr::get(
      POC::and_, eq(ref(0, boolType()), ref(1, boolType())),
      eq(ref(1, boolType()), constant(true))));
  // The test requires a failure and some message, and leaves the wording open.
  EXPECT_FALSE(inferStruct(bindings, params, nullptr, {both}));
  EXPECT_THAT(messages, Not(IsEmpty()));
}

// An index does not convert to the bool type, even though implicit conversions are allowed. The
// error is followed by a note that leads to the declaration of 'S'.
TEST_F(ParamInfTest, ABindingOfTheWrongTypeIsReported) {
  ASTDecl *structDecl = addStruct("S", file);
  ParamBindings bindings(*file, &*site);
  bind(bindings, index(3));
  EXPECT_FALSE(inferStruct(bindings, {{"a", boolType()}}, structDecl));
  ASSERT_THAT(messages, SizeIs(2));
  EXPECT_EQ(messages[0],
            "'S' parameter 'a' has '__mlir_type.`!brox.scalar<bool>`' "
            "type, but value has type '__mlir_type.index'");
  EXPECT_EQ(messages[1], "'S' declared here");
}

TEST_F(ParamInfTest, BindingsThatAreNoCompileTimeValuesAreRejected) {
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(module->getBody());
  // The value comes from a constant operation, but as its result it is a register value. The
  // inference goes by that category and refuses it, although the content is known.
  mlir::Value reg =
      ParamConstantOp::create(
          builder, builder.getUnknownLoc(),
          llvm::cast<mlir::TypedAttr>(SingletonAttr::get(indexType())))
          .getResult();
  {
    ParamBindings bindings(*file, &*site);
    nodes.push_back(std::make_unique<SyntheticNode>(at(31), AnyValue()));
    bindings.add(nodes.back().get(), SRValue(reg), {});
    EXPECT_FALSE(inferStruct(bindings, {{"n", indexType()}}));
  }
  {
    ParamBindings bindings(*file, &*site);
    // An unpacked value needs a variadic parameter to spread into, and 'n' is an ordinary one, so
    // the binding is refused although its content has the right type.
    bind(bindings, UnpackedAttr::get(index(1), false, indexType()));
    EXPECT_FALSE(inferStruct(bindings, {{"n", indexType()}}));
  }
  {
    ParamBindings bindings(*file, &*site);
    bind(bindings, index(1), "extra");
    EXPECT_FALSE(inferStruct(bindings, {{"kw",
                                         indexType(),
                                         PassingKind::pos_or_kw,
                                         {},
                                         VariadicKind::kw_vararg}}));
  }
  // The three blocks share one message list, so the texts appear in the order of the blocks, one
  // from each.
  EXPECT_THAT(messages,
              ElementsAre("cannot use a dynamic value in a parameter list",
                          "invalid unpack in non-variadic parameter binding",
                          "Keyword variadics are not supported for "
                          "parameters"));
}

//===----------------------------------------------------------------------===//
// Call candidates
//===----------------------------------------------------------------------===//

/// One argument of a hand-built callee.
struct Arg {
  const char *name;
  mlir::Type type;
  // The defaults describe an ordinary borrowed argument that can be passed by position or by
  // keyword. For the conventions that pass through memory, the tests make `type` a reference type.
  ArgConvention conv = ArgConvention::read;
  PassingKind kind = PassingKind::pos_or_kw;
  mlir::TypedAttr defaultValue = {};
};

// Adds callees and operands to the helpers for parameter lists. A test builds a callee type with
// `callee`, its operands with `call`, and hands both to `infer`, which returns what it needs from
// the short-lived inference object.
class CallParamInfTest : public ParamInfTest {
protected:
  void SetUp() override {
    ParamInfTest::SetUp();
    // Operations made by the tests go to the end of the module body; they supply real register
    // values and places for operands.
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
  }

  /// The callee generator over `params` taking `args` and giving
  /// `results`.
  FnTypeGeneratorType callee(llvm::ArrayRef<Param> params,
                             llvm::ArrayRef<Arg> args,
                             llvm::ArrayRef<mlir::Type> results = {}) {
    // The arrays run in parallel, as those for parameters do: entry i of each describes argument
    // i. No argument is variadic here, so the variadic convention is left empty.
    llvm::SmallVector<mlir::Type> types;
    llvm::SmallVector<ArgConvention> conventions;
    llvm::SmallVector<mlir::StringAttr> names;
    llvm::SmallVector<PassingKind> kinds;
    llvm::SmallVector<VariadicKind> variadics;
    llvm::SmallVector<mlir::TypedAttr> defaults;
    for (const Arg &arg : args) {
      types.push_back(arg.type);
      conventions.push_back(arg.conv);
      names.push_back(name(arg.name));
      kinds.push_back(arg.kind);
      variadics.push_back(VariadicKind::not_vararg);
      defaults.push_back(arg.defaultValue);
    }
    auto argList = PogListAttr::get(&context, names, kinds, variadics, defaults,
                                    std::nullopt, {});
    auto body = FuncType::get(mlir::FunctionType::get(&context, types, results),
                              conventions, FnEffects{}, nullptr, argList);
    // The parameters belong to the generator and the arguments to its body. An argument type can
    // therefore name a parameter by its index, as `typeParam(0)` does.
    return FnTypeGeneratorType(
        GeneratorType::get(&context, typesOf(params), body, pogsOf(params)));
  }

  /// A positional operand written at `offset`.
  ASTExprAnd<AnyValue> operand(AnyValue value, unsigned offset = 40) {
    nodes.push_back(std::make_unique<SyntheticNode>(at(offset), AnyValue()));
    return {std::move(value), nodes.back().get()};
  }
  std::unique_ptr<CallOperands>
  call(llvm::ArrayRef<ASTExprAnd<AnyValue>> positional,
       CallSyntax syntax = CallSyntax::kDirectCall) {
    // The destination says that the result is a call argument, but names neither a type nor a
    // place. Tests of the result slot build CallOperands themselves to pass a real place.
    return std::make_unique<CallOperands>(
        syntax, &*site, ExprDest(EC_CallArgument), positional);
  }

  /// The outcome of inferring `generator`'s parameters for `operands`.
  struct Outcome {
    // Copies of what the inference reports, so that they can be checked after the object is gone.
    VerifiedParamBindings verified;
    uint64_t passingCost = 0;
    uint64_t numConversions = 0;
    bool usesVariadic = false;
    bool heldError = false;
    OperandsNeedingOriginsList needingOrigins;
  };
  // Works in two steps: the operands are first assigned to the arguments, then the parameters are
  // inferred from that assignment. The first step must succeed, since the second reads its result.
  // Failures of the inference itself come back as a null `verified`.
  Outcome infer(FnTypeGeneratorType generator, CallOperands &operands,
                const ParamBindings *explicitBindings = nullptr,
                ASTDecl *calleeDecl = nullptr) {
    Outcome outcome;
    PogAssignment assignment;
    // The optional holds the diagnostic that the assignment opens through the callback, so the
    // returned reference stays valid for the whole call.
    std::optional<OptionalDiag> slot;
    slot.emplace(*state, at(20), /*discard=*/false);
    bool assigned = operands.assignToPogs(
        generator.getBody().getArgListAttrs(), false, assignment,
        [&](llvm::SMLoc loc) -> ZarnInflightDiag & {
          return slot->getDiag()(loc);
        });
    // An EXPECT with an early return is needed because the ASSERT macros of the test library work
    // only in functions that return void.
    EXPECT_TRUE(assigned);
    if (!assigned)
      return outcome;
    ParamBindings empty(*file, &*site);
    const ParamBindings &bindings =
        explicitBindings ? *explicitBindings : empty;
    llvm::SmallVector<mlir::Type> types(generator.getInputParamTypes());
    {
      // `outcome.needingOrigins` is handed in by reference and filled during the inference,
      // whereas the cost and the flags are read from the object after `inferForCall` has run. The
      // block ends the object before the outcome is returned.
      CallParamInf inference(bindings, types, generator.getParamListAttrs(),
                             /*allowImplicitConversions=*/true, calleeDecl,
                             /*discardDiags=*/false, generator, operands,
                             assignment, outcome.needingOrigins);
      outcome.verified = inference.inferForCall();
      outcome.passingCost = inference.getPassingCost();
      outcome.numConversions = inference.numConversions;
      outcome.usesVariadic = inference.getUsesVariadic();
      outcome.heldError = inference.getDiag().hasErrorEmitted();
    }
    return outcome;
  }

  /// The type a reference to type parameter `index` denotes.
  mlir::Type typeParam(uint64_t index) {
    // A reference to the parameter is itself a compile-time value; this wraps it so that it can be
    // used as the type of an argument.
    return ParamType::get(ref(index, typeType()));
  }
  // Taken from a real type used as a value, so it is the type that such values have. Parameters
  // like 'T' are declared with it.
  mlir::Type typeType() { return PValue(boolType()).get().getType(); }
  // Declares a variable and returns its reference, which gives the tests a place in memory as
  // opposed to a temporary.
  mlir::Value slot(mlir::Type type) {
    return VarDeclOp::create(*builder, builder->getUnknownLoc(), type, "v",
                             "v`0", VarDeclKind::var)
        .getResult();
  }

  std::optional<mlir::OpBuilder> builder;
};

// The argument type is just 'T', so the type of the operand decides: a constant of the bool type
// gives T = bool. As T then equals that type, no conversion is counted.
TEST_F(CallParamInfTest, ATypeParameterIsInferredFromAnOperand) {
  FnTypeGeneratorType generator =
      callee({{"T", typeType(), PassingKind::inferred}}, {{"x", typeParam(0)}});
  auto operands = call({operand(PValue(constant(true)))});
  Outcome outcome = infer(generator, *operands);
  ASSERT_TRUE(outcome.verified);
  EXPECT_THAT(outcome.verified.values.getValue(),
              ElementsAre(PValue(boolType()).get()));
  EXPECT_EQ(outcome.numConversions, 0u);
  EXPECT_FALSE(outcome.usesVariadic);
  EXPECT_FALSE(outcome.heldError);
  EXPECT_THAT(outcome.needingOrigins, IsEmpty());
  EXPECT_THAT(messages, IsEmpty());
}

// The operands are taken in order. The constant true makes T the bool type, and the index 3 passed
// to 'y' must then convert to it, which it cannot. T is not widened or inferred anew to suit both.
TEST_F(CallParamInfTest, TwoOperandsThatDisagreeOnAParameterConflict) {
  FnTypeGeneratorType generator =
      callee({{"T", typeType(), PassingKind::inferred}},
             {{"x", typeParam(0)}, {"y", typeParam(0)}});
  auto operands = call(
      {operand(PValue(constant(true)), 40), operand(PValue(index(3)), 44)});
  Outcome outcome = infer(generator, *operands);
  EXPECT_FALSE(outcome.verified);
  EXPECT_TRUE(outcome.heldError);
  // The first operand fixed T; the second is reported against it.
  EXPECT_THAT(messages,
              ElementsAre("value passed to y cannot be converted from "
                          "'__mlir_type.index' to "
                          "'__mlir_type.`!brox.scalar<bool>`'"));
}

TEST_F(CallParamInfTest, PassingCostsFollowCategoryAndConvention) {
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  // An operation result of type i64 serves as the temporary. Unlike the compile-time constants in
  // the table, it exists as a register value.
  mlir::Value reg = ParamConstantOp::create(
                        *builder, builder->getUnknownLoc(),
                        llvm::cast<mlir::TypedAttr>(SingletonAttr::get(i64)))
                        .getResult();
  mlir::Value place = slot(i64);
  // The two reference types differ just in whether their origin is mutable: the borrowing
  // `read_mem` gets the immutable one, the owning conventions the mutable one.
  mlir::Type inMemory =
      RefType::get(i64, AnyOriginAttr::get(&context, false), 0u);
  mlir::Type inMutableMemory =
      RefType::get(i64, AnyOriginAttr::get(&context, true), 0u);
  // A row pairs a kind of value with a convention and gives the cost expected. The argument type
  // must suit the convention, a plain i64 for a register and a reference for memory. With the
  // extra 1 for memory taken off, handing over a place costs 2 and a temporary 0.
  struct Row {
    const char *name;
    AnyValue value;
    ArgConvention conv;
    mlir::Type argType;
    uint64_t cost;
  } rows[] = {
      // A compile-time value is borrowed.
      {"constant read", PValue(intValue(1)), ArgConvention::read, i64, 0},
      {"temporary read", SRValue(reg), ArgConvention::read, i64, 1},
      // Register-passable values passed in memory cost one more.
      {"constant read_mem", PValue(intValue(1)), ArgConvention::read_mem,
       inMemory, 1},
      {"temporary owned_in_mem", SRValue(reg), ArgConvention::owned_in_mem,
       inMutableMemory, 1},
      {"place owned_in_mem", MLValue(place), ArgConvention::owned_in_mem,
       inMutableMemory, 3},
      {"place deinit_mem", MLValue(place), ArgConvention::deinit_mem,
       inMutableMemory, 3},
  };
  for (const Row &row : rows) {
    // Names the row in a failure message, which could not be told from the others otherwise, since
    // they all run the same lines.
    SCOPED_TRACE(row.name);
    // The callee has no parameters, so nothing has to be inferred and the cost depends on the one
    // operand alone.
    FnTypeGeneratorType generator = callee({}, {{"x", row.argType, row.conv}});
    auto operands = call({operand(row.value)});
    Outcome outcome = infer(generator, *operands);
    ASSERT_TRUE(outcome.verified);
    EXPECT_EQ(outcome.passingCost, row.cost);
  }
  EXPECT_THAT(messages, IsEmpty());
}

// Keyword-only entries occur on both sides of the call: 'k' among the parameters and 'x' among the
// arguments. The two are filled from different lists, 'k' from the bindings and 'x' from the
// operands.
TEST_F(CallParamInfTest, KeywordOnlyArgumentsAndParameters) {
  FnTypeGeneratorType generator =
      callee({{"T", typeType(), PassingKind::inferred},
              {"k", boolType(), PassingKind::kw}},
             {{"a", boolType()},
              {"x", typeParam(0), ArgConvention::read, PassingKind::kw}});
  {
    auto operands = call({operand(PValue(constant(true)))});
    // The keyword operand takes part in the inference like a positional one: the index 2 passed to
    // 'x' gives T = index.
    operands->add(name("x"), operand(PValue(index(2))),
                  ArgUnpackStyle::kKeyword);
    ParamBindings bindings(*file, &*site);
    bind(bindings, constant(false), "k");
    Outcome outcome = infer(generator, *operands, &bindings);
    ASSERT_TRUE(outcome.verified);
    EXPECT_THAT(outcome.verified.values.getValue(),
                ElementsAre(PValue(indexType()).get(), constant(false)));
  }
  EXPECT_THAT(messages, IsEmpty());

  // Without its binding the keyword-only parameter is missing.
  auto operands = call({operand(PValue(constant(true)))});
  operands->add(name("x"), operand(PValue(index(2))), ArgUnpackStyle::kKeyword);
  EXPECT_FALSE(infer(generator, *operands).verified);
  EXPECT_THAT(messages,
              ElementsAre("missing required keyword-only parameter: 'k'"));
}

// In a struct type `_` leaves a parameter open for good, but in a call it hands the parameter over
// to the operands. 'T' is then inferred from 'x', while no argument mentions 'U', which must be
// bound explicitly.
TEST_F(CallParamInfTest, AnUnderscoreLeavesTheParameterToTheOperands) {
  Param params[] = {{"T", typeType()}, {"U", typeType()}};
  FnTypeGeneratorType generator = callee(params, {{"x", typeParam(0)}});
  ParamBindings bindings(*file, &*site);
  bind(bindings, unbound(typeType()));
  {
    auto operands = call({operand(PValue(constant(true)))});
    ParamBindings both(*file, &*site);
    bind(both, unbound(typeType()));
    // The `_` before it holds the first position, so this binding reaches 'U'. The result is T =
    // bool from the operand and U = index from the binding.
    bind(both, PValue(indexType()).get());
    Outcome outcome = infer(generator, *operands, &both);
    ASSERT_TRUE(outcome.verified);
    EXPECT_THAT(
        outcome.verified.values.getValue(),
        ElementsAre(PValue(boolType()).get(), PValue(indexType()).get()));
  }
  EXPECT_THAT(messages, IsEmpty());

  // What no operand infers is an error in a call, without the advice
  // struct types get.
  auto operands = call({operand(PValue(constant(true)))});
  // 'T' is still inferred as before, so the single message is about 'U'.
  EXPECT_FALSE(infer(generator, *operands, &bindings).verified);
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_THAT(messages[0], HasSubstr("failed to infer parameter 'U'"));
  EXPECT_THAT(messages[0], Not(HasSubstr("specify the parameter")));
}

// The call passes nothing, so the default 5 of 'x' fills the argument, and its type gives T =
// index. Without that step 'T' would have no source at all.
TEST_F(CallParamInfTest, ADefaultArgumentInfersLikeAnOperand) {
  FnTypeGeneratorType generator =
      callee({{"T", typeType(), PassingKind::inferred}},
             {{"x", typeParam(0), ArgConvention::read, PassingKind::pos_or_kw,
               index(5)}});
  auto operands = call({});
  Outcome outcome = infer(generator, *operands);
  ASSERT_TRUE(outcome.verified);
  EXPECT_THAT(outcome.verified.values.getValue(),
              ElementsAre(PValue(indexType()).get()));
  EXPECT_THAT(messages, IsEmpty());
}

// The same constant is refused twice with different wording: the syntax of a method call blames
// the method and the type of its receiver, a direct call names the argument. A variable is
// accepted by the direct call.
TEST_F(CallParamInfTest, MutableArgumentsNeedPlaces) {
  mlir::Type inMutableMemory =
      RefType::get(boolType(), AnyOriginAttr::get(&context, true), 0u);
  FnTypeGeneratorType generator =
      callee({}, {{"self", inMutableMemory, ArgConvention::mut}});
  {
    auto operands =
        call({operand(PValue(constant(true)))}, CallSyntax::kMethodCall);
    EXPECT_FALSE(infer(generator, *operands).verified);
  }
  {
    auto operands = call({operand(PValue(constant(true)))});
    EXPECT_FALSE(infer(generator, *operands).verified);
  }
  {
    auto operands = call({operand(MLValue(slot(boolType())))});
    EXPECT_TRUE(infer(generator, *operands).verified);
  }
  EXPECT_THAT(messages,
              ElementsAre("invalid use of mutating method on rvalue of type "
                          "'__mlir_type.`!brox.scalar<bool>`'",
                          "value passed to mutable argument self must be "
                          "mutable"));
}

TEST_F(CallParamInfTest, ATemporaryBindsOnlyAnImmutableReference) {
  // The origin in the argument type refers to parameter 0, so passing a value to 'x' must also
  // settle 'o'.
  mlir::TypedAttr immutableOrigin = ref(0, OriginType::get(&context, false));
  FnTypeGeneratorType generator =
      callee({{"o", OriginType::get(&context, false), PassingKind::implicit}},
             {{"x", RefType::get(boolType(), immutableOrigin, 0u),
               ArgConvention::ref}});
  auto operands = call({operand(PValue(constant(true)))});
  Outcome outcome = infer(generator, *operands);
  ASSERT_TRUE(outcome.verified);
  EXPECT_THAT(outcome.verified.values.getValue(),
              ElementsAre(AnyOriginAttr::get(&context, false)));
  // A temporary has no origin yet, so the inference fills in the any-origin and records the
  // operand for the caller to complete. The entry links operand 0 to argument 0 and names the type
  // behind the reference, not the reference itself.
  ASSERT_THAT(outcome.needingOrigins, SizeIs(1));
  EXPECT_EQ(outcome.needingOrigins[0].operandIdx, 0u);
  EXPECT_EQ(outcome.needingOrigins[0].argIdx, 0u);
  EXPECT_EQ(outcome.needingOrigins[0].argType.getMlirType(), boolType());
  EXPECT_THAT(messages, IsEmpty());

  // The same constant cannot bind to a mutable reference, and it fails outright instead of being
  // recorded as needing an origin.
  FnTypeGeneratorType mutating = callee(
      {},
      {{"x", RefType::get(boolType(), AnyOriginAttr::get(&context, true), 0u),
        ArgConvention::mutref}});
  auto temporary = call({operand(PValue(constant(true)))});
  EXPECT_FALSE(infer(mutating, *temporary).verified);
  EXPECT_THAT(messages, ElementsAre("mutable reference argument x cannot "
                                    "bind to temporary value"));
}

TEST_F(CallParamInfTest, TheResultSlotTakesItsOriginFromTheDestination) {
  mlir::TypedAttr origin = ref(0, OriginType::get(&context, true));
  // The result is returned through an implicit argument that no operand fills; it is matched with
  // the destination of the call. Its address space is left open so that the last case can ask for
  // a different one.
  auto resultSlot = [&](mlir::TypedAttr addressSpace) {
    return callee(
        {{"o", OriginType::get(&context, true), PassingKind::implicit}},
        {{"result", RefType::get(boolType(), origin, addressSpace),
          ArgConvention::byref_result, PassingKind::implicit}});
  };
  mlir::TypedAttr zero = mlir::IntegerAttr::get(indexType(), 0);
  {
    // Into a temporary: the call supplies the origin.
    auto operands = call({});
    Outcome outcome = infer(resultSlot(zero), *operands);
    ASSERT_TRUE(outcome.verified);
    ASSERT_THAT(outcome.needingOrigins, SizeIs(1));
    // There is no operand to point at, so a special index marks the entry as belonging to the
    // destination of the call.
    EXPECT_EQ(outcome.needingOrigins[0].operandIdx,
              OperandNeedingOrigin::kExprDestOperandIdx);
    EXPECT_THAT(outcome.verified.values.getValue(),
                ElementsAre(AnyOriginAttr::get(&context, true)));
  }
  mlir::Value place = slot(boolType());
  {
    // Into a place: its origin.
    auto operands = std::make_unique<CallOperands>(
        CallSyntax::kDirectCall, &*site,
        ExprDest(LValue(MLValue(place)), EC_CallArgument));
    Outcome outcome = infer(resultSlot(zero), *operands);
    // The inference reads the destination but does not use it up, so the test clears it by hand
    // before the operands go away.
    operands->getDest().clear();
    ASSERT_TRUE(outcome.verified);
    EXPECT_THAT(outcome.needingOrigins, IsEmpty());
    // 'o' becomes the very origin of the variable, so nothing is recorded as still needing one.
    EXPECT_EQ(outcome.verified.values.getValue()[0],
              llvm::cast<RefType>(place.getType()).getOrigin());
  }
  EXPECT_THAT(messages, IsEmpty());
  {
    // A place in another address space fails with the origins message.
    auto operands = std::make_unique<CallOperands>(
        CallSyntax::kDirectCall, &*site,
        ExprDest(LValue(MLValue(place)), EC_CallArgument));
    // The variable worked with address space 0 above, so asking for 1 is the one difference that
    // makes this case fail.
    Outcome outcome =
        infer(resultSlot(mlir::IntegerAttr::get(indexType(), 1)), *operands);
    operands->getDest().clear();
    EXPECT_FALSE(outcome.verified);
    EXPECT_TRUE(outcome.heldError);
  }
  EXPECT_THAT(messages,
              ElementsAre("argument origins do not match the callee's "
                          "signature"));
}

// The method belongs to a struct, and its declaration is passed along so that the inference can
// treat argument 0 as the receiver.
TEST_F(CallParamInfTest, AStructMethodTakesItsReceiverFromArgumentZero) {
  ASTDecl *structDecl = addStruct("S", file);
  structDecl->setResolvedness(DeclResolvedness::signature);
  mlir::Type self = typeOf(structDecl).getMlirType();
  FnTypeGeneratorType generator = callee({}, {{"self", self}});
  // The method is created inside the body of the struct and then registered under `structDecl`, so
  // that both the operation and the declaration have the struct as their parent.
  mlir::OpBuilder declBuilder = endOf(structDecl);
  FnOp op = FnOp::create(declBuilder, declBuilder.getUnknownLoc(), name("m"),
                         name("m"), generator);
  ASTDecl *method = resolver->addDecl(op.getOperation(), at(9), name("m"),
                                      structDecl, {}, {}, -1);
  method->setResolvedness(DeclResolvedness::signature);
  mlir::Value receiver =
      ParamConstantOp::create(
          *builder, builder->getUnknownLoc(),
          llvm::cast<mlir::TypedAttr>(SingletonAttr::get(self)))
          .getResult();
  // Written as a keyword, the receiver is still the one argument 0 takes.
  auto operands = call({});
  operands->add(name("self"), operand(SRValue(receiver)),
                ArgUnpackStyle::kKeyword);
  Outcome outcome = infer(generator, *operands, nullptr, method);
  EXPECT_TRUE(outcome.verified);
  EXPECT_THAT(messages, IsEmpty());
}

// 'x' comes first but its type depends on 'n' after it, so the parameters cannot be settled in a
// single pass from left to right.
TEST_F(CallParamInfTest, ABindingWaitsForTheParametersItsTypeNames) {
  // The type of `x` names `n`, which only its default gives: the binding is
  // tried again once the default is in, and then fails against the
  // complete type.
  mlir::Type sized = SIMDType::get(&context, ref(1, indexType()),
                                   llvm::cast<SIMDType>(boolType()).getDType());
  FnTypeGeneratorType generator = callee(
      {{"x", sized}, {"n", indexType(), PassingKind::pos_or_kw, index(4)}}, {});
  ParamBindings bindings(*file, &*site);
  // The index 2 fits neither the open nor the completed type. If the binding were judged before
  // the default is in, the message could not show the size 4.
  bind(bindings, index(2), "x");
  auto operands = call({});
  EXPECT_FALSE(infer(generator, *operands, &bindings).verified);
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_THAT(messages[0], HasSubstr("parameter 'x' has "));
  EXPECT_THAT(messages[0], HasSubstr("simd<4"));
  EXPECT_THAT(messages[0], HasSubstr("type, but value has type "
                                     "'__mlir_type.index'"));
}

// The size parameter and the argument are recognized by their reserved names. No 'Int' type is
// declared in this test, so the size has no type to be given in, and the failed lookup is reported
// before the failed inference.
TEST_F(CallParamInfTest, AListLiteralSizeNeedsTheLibraryInt) {
  FnTypeGeneratorType generator = callee(
      {{"__literal_size__", indexType(), PassingKind::inferred}},
      {{"a", boolType()},
       {"__list_literal__", boolType(), ArgConvention::read, PassingKind::kw}});
  auto operands = call({operand(PValue(constant(true)))});
  operands->add(name("__list_literal__"), operand(PValue(constant(true))),
                ArgUnpackStyle::kKeyword);
  EXPECT_FALSE(infer(generator, *operands).verified);
  EXPECT_THAT(messages,
              ElementsAre("could not find an 'Int' type",
                          "cannot infer the size of the list literal with "
                          "a previously diagnosed error"));
}

TEST_F(CallParamInfTest, AnOverloadSetOperandIsResolvedOrRejected) {
  ASTDecl *fnDecl = addFn("g", file);
  // The resolvedness says that the signature of 'g' is complete, which the choice of a function as
  // a value depends on.
  fnDecl->setResolvedness(DeclResolvedness::signature);
  FnTypeGeneratorType generator =
      callee({{"T", typeType(), PassingKind::inferred}}, {{"x", typeParam(0)}});
  {
    // A single function is its own value, and infers like one.
    auto operands = call({operand(AnyValue(OverloadSetUValue::create(
        OverloadSet("g", {fnDecl}, CallSyntax::kDirectCall))))});
    Outcome outcome = infer(generator, *operands);
    ASSERT_TRUE(outcome.verified);
    // T becomes the type of the function itself. The test only requires that a value was found.
    EXPECT_TRUE(outcome.verified.values.getValue()[0]);
  }
  EXPECT_THAT(messages, IsEmpty());

  // A method not called yet cannot stand for a value.
  OverloadSet method("g", {fnDecl}, CallSyntax::kMethodCall);
  // The receiver is what makes the difference to the first case, since the candidate is the same
  // function. The set stays unresolved, 'T' gets no value, and the expected type is printed with
  // the open reference '$0'.
  method.selfValue = operand(PValue(constant(true)));
  auto operands =
      call({operand(AnyValue(OverloadSetUValue::create(std::move(method))))});
  Outcome outcome = infer(generator, *operands);
  EXPECT_FALSE(outcome.verified);
  EXPECT_TRUE(outcome.heldError);
  // The expected type still names the parameter the set was to infer.
  EXPECT_THAT(messages,
              ElementsAre("value passed to x cannot be converted from unknown "
                          "overload to '$0'",
                          "try resolving the overloaded function first"));
}

//===----------------------------------------------------------------------===//
// Variadic parameters over a hand-built builtin "ParameterList"
//===----------------------------------------------------------------------===//

class VariadicParamInfTest : public ParamInfTest {
protected:
  void SetUp() override {
    // Set ahead of the base set-up so that the flag is already in place when that runs.
    enableBuiltins = true;
    ParamInfTest::SetUp();
    ASTDecl *stdDecl = state->createPackage("/nowhere/std", "std");
    // The struct has to be found as a builtin, so the 'prelude' module is created inside a package
    // called 'std'. The path of the package is just a name; the declarations are added by hand
    // below.
    prelude = state
                  ->createFileModuleState(name("prelude"),
                                          *state->getModuleState(stdDecl),
                                          mlir::UnknownLoc::get(&context),
                                          at(10), {}, {}, std::nullopt)
                  .decl;
    anyType = traitOf({trait("AnyType", prelude)});
    listDecl = addStruct("ParameterList", prelude);
    auto op = listDecl->getOpAs<StructDeclOp>();
    // The type of the second parameter depends on the first: 'values' is a list whose elements
    // have the type given as parameter 0.
    mlir::Type values = ParamListType::get(ParamType::get(ref(0, anyType)));
    mlir::StringAttr names[] = {name("type"), name("values")};
    PassingKind kinds[] = {PassingKind::pos_or_kw, PassingKind::pos_or_kw};
    mlir::Type types[] = {anyType, values};
    // The signature refers to the parameters by index and the declared parameters carry their
    // names. Both are set by hand and have to agree in order and types.
    op.setSignature(TypeSignatureType::get(
        &context, types,
        PogListAttr::get(&context, names, kinds, {}, {}, std::nullopt, {})));
    op.setParams({ParamDeclAttr::get("type", anyType),
                  ParamDeclAttr::get("values", values)});
    listDecl->setResolvedness(DeclResolvedness::signature);
    // Looked up once, the struct is known as the builtin.
    (void)state->lookupBuiltinType("ParameterList", *file, at(0));
  }

  /// The parameters of `def f[v: inferred, *xs: Bool]`: the list of values
  /// and the parameter list over them.
  llvm::SmallVector<Param, 2> boolListParams() {
    // The type of 'xs' contains a reference to 'v' at index 0. Collecting the written values for
    // 'xs' thus also determines 'v', which nobody binds directly.
    mlir::Type list = ParamListType::get(boolType());
    // ParameterList expects its element type as a value of the trait AnyType, so the bool type is
    // converted to that first.
    mlir::TypedAttr element =
        UpcastAttr::get(anyType, PValue(boolType()).get());
    mlir::Type variadic = listDecl->getOpAs<StructDeclOp>().bindReference(
        {element, ref(0, list)});
    return {
        {"v", list, PassingKind::inferred},
        {"xs", variadic, PassingKind::pos_or_kw, {}, VariadicKind::pos_vararg}};
  }

  ASTDecl *prelude = nullptr;
  ASTDecl *listDecl = nullptr;
  TraitType anyType;
};

TEST_F(VariadicParamInfTest, ValuesFillTheListAndNoneGiveTheEmptyList) {
  llvm::SmallVector<Param, 2> params = boolListParams();
  mlir::Type list = ParamListType::get(boolType());
  {
    ParamBindings bindings(*file, &*site);
    bind(bindings, constant(true));
    bind(bindings, constant(false));
    VerifiedParamBindings verified = inferStruct(bindings, params);
    ASSERT_TRUE(verified);
    // Two positional values end up as one list: true and false give v = [true, false]. 'xs' itself
    // takes the single value its type has, because the contents are already part of that type.
    EXPECT_EQ(verified.values.getValue()[0],
              ParamListAttr::get(&context, {constant(true), constant(false)},
                                 llvm::cast<ParamListType>(list)));
    EXPECT_TRUE(llvm::isa<SingletonAttr>(verified.values.getValue()[1]));
  }
  {
    ParamBindings bindings(*file, &*site);
    // 'xs' has neither a binding nor a default, yet a variadic may be empty. The result is the
    // empty list and not an unbound parameter or an error.
    VerifiedParamBindings verified = inferStruct(bindings, params);
    ASSERT_TRUE(verified);
    EXPECT_EQ(
        verified.values.getValue()[0],
        ParamListAttr::get(&context, {}, llvm::cast<ParamListType>(list)));
    EXPECT_TRUE(llvm::isa<SingletonAttr>(verified.values.getValue()[1]));
  }
  EXPECT_THAT(messages, IsEmpty());

  ParamBindings bindings(*file, &*site);
  bind(bindings, constant(true));
  // For an ordinary parameter `_` leaves it open, but as an element of a variadic it would leave a
  // gap in the list, so the whole binding is refused even though the first value is fine.
  bind(bindings, unbound(boolType()));
  EXPECT_FALSE(inferStruct(bindings, params));
  EXPECT_THAT(messages, ElementsAre("unbound syntax (i.e. `_`) cannot be "
                                    "passed as a variadic parameter"));
}

} // namespace
