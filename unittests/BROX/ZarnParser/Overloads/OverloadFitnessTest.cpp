//===- OverloadFitnessTest.cpp - How well one candidate fits a call -------===//

#include "InferenceFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/OverloadFitness.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/Block.h"

#include "gmock/gmock.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

class OverloadFitnessTest : public InferenceTest {
protected:
  mlir::Type i32() { return mlir::IntegerType::get(&context, 32); }
  mlir::Type i64() { return mlir::IntegerType::get(&context, 64); }

  /// An accepted fitness with the given counters and `numValues` inferred
  /// values (null values for -1).
  OverloadFitness accepted(uint64_t conversions, bool variadic, uint64_t cost,
                           int numValues,
                           llvm::ArrayRef<ConstraintAttr> unprovable = {}) {
    VerifiedParamBindings bindings;
    if (numValues >= 0) {
      llvm::SmallVector<mlir::TypedAttr> values(numValues, constant(true));
      bindings.values = ParameterExprArrayAttr::get(&context, values);
    }
    return OverloadFitness::getAccepted(std::move(bindings), unprovable, {},
                                        conversions, cost, variadic);
  }

  ConstraintAttr constraint(mlir::TypedAttr proposition, unsigned offset) {
    return ConstraintAttr::get(
        proposition, state->translateLocation(at(offset)), mlir::StringAttr());
  }
  mlir::TypedAttr flag(llvm::StringRef flagName) {
    return ParamDeclRefAttr::get(name(flagName), boolType());
  }

  /// The messages of the wrong-type error of `value` against `expected`,
  /// argument 0 of `pogs`.
  std::vector<std::string>
  wrongType(AnyValue value, mlir::Type expected,
            CallSyntax syntax = CallSyntax::kDirectCall,
            PogListAttr pogs = {}) {
    messages.clear();
    SyntheticNode node(at(30), value);
    {
      ZarnInflightDiag diag = state->emitError(at(30), "");
      emitWrongTypeDiag(diag, {value, &node}, ASTType(expected), 0, pogs,
                        syntax, *state, *file);
    }
    return messages;
  }

  /// A block argument of `type`: a run-time value for the categories.
  mlir::Value valueOf(mlir::Type type) {
    return block.addArgument(type, mlir::UnknownLoc::get(&context));
  }
  RefType refTo(mlir::Type element, mlir::TypedAttr origin,
                unsigned addressSpace = 0) {
    return RefType::get(element, origin, addressSpace);
  }

  mlir::Block block;
};

TEST_F(OverloadFitnessTest, ValidityFollowsTheReasonAndTheConstraints) {
  OverloadFitness valid = accepted(0, false, 0, 0);
  EXPECT_EQ(valid.getValidity(), OverloadFitness::Validity::kValid);
  EXPECT_FALSE(valid.isInconclusive());
  EXPECT_FALSE(valid.getDiag());

  OverloadFitness inconclusive =
      accepted(0, false, 0, 1, {constraint(flag("p"), 20)});
  EXPECT_EQ(inconclusive.getValidity(),
            OverloadFitness::Validity::kFunctionConstraintInconclusive);
  EXPECT_TRUE(inconclusive.isInconclusive());
  EXPECT_EQ(inconclusive.getUnprovableConstraints().size(), 1u);

  EXPECT_LT(OverloadFitness::Validity::kInvalid,
            OverloadFitness::Validity::kFunctionConstraintInconclusive);
  EXPECT_LT(OverloadFitness::Validity::kFunctionConstraintInconclusive,
            OverloadFitness::Validity::kValid);
}

TEST_F(OverloadFitnessTest, AnInvalidFitnessDropsItsReasonUnlessTaken) {
  {
    OverloadFitness dropped =
        OverloadFitness::getInvalid(state->emitError(at(10), "dropped"));
    EXPECT_EQ(dropped.getValidity(), OverloadFitness::Validity::kInvalid);
    // Moving keeps one reason, in the new place.
    OverloadFitness moved = std::move(dropped);
    EXPECT_EQ(moved.getValidity(), OverloadFitness::Validity::kInvalid);
    ASSERT_TRUE(moved.getDiag());
  }
  EXPECT_THAT(messages, IsEmpty());

  {
    OverloadFitness taken =
        OverloadFitness::getInvalid(state->emitError(at(10), "taken"));
    ZarnInflightDiag diag = taken.takeDiag();
    EXPECT_FALSE(taken.getDiag());
  }
  EXPECT_THAT(messages, ElementsAre("taken"));
}

TEST_F(OverloadFitnessTest, ImplicitConversionsAreTheHalvedCount) {
  EXPECT_EQ(accepted(3, false, 0, 0).getNumImplicitConversions(), 1u);
  EXPECT_EQ(accepted(4, false, 0, 0).getNumImplicitConversions(), 2u);
  EXPECT_EQ(accepted(1, false, 0, 0).getNumImplicitConversions(), 0u);
  EXPECT_EQ(accepted(3, false, 0, 0).getNumConversions(), 3u);
}

/// Two fitnesses as (conversions, variadic, cost, values; -1 for null
/// values) and which of them is better.
struct RankCase {
  const char *name;
  uint64_t conversions[2];
  bool variadic[2];
  uint64_t cost[2];
  int values[2];
  bool firstBetter;
  bool secondBetter;
};

class IsBetterTest : public OverloadFitnessTest,
                     public ::testing::WithParamInterface<RankCase> {};

TEST_P(IsBetterTest, TheFirstDifferenceDecides) {
  const RankCase &row = GetParam();
  OverloadFitness first =
      accepted(row.conversions[0], row.variadic[0], row.cost[0], row.values[0]);
  OverloadFitness second =
      accepted(row.conversions[1], row.variadic[1], row.cost[1], row.values[1]);
  EXPECT_EQ(first.isBetter(second), row.firstBetter);
  EXPECT_EQ(second.isBetter(first), row.secondBetter);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, IsBetterTest,
    ::testing::Values(
        RankCase{"FewerConversionsWinWhateverElse",
                 {0, 2},
                 {true, false},
                 {9, 0},
                 {5, 0},
                 true,
                 false},
        RankCase{"NoVariadicBeatsVariadic",
                 {1, 1},
                 {false, true},
                 {3, 0},
                 {2, 0},
                 true,
                 false},
        RankCase{"ASmallerPassingCostWins",
                 {0, 0},
                 {false, false},
                 {1, 2},
                 {3, 0},
                 true,
                 false},
        RankCase{"FewerInferredValuesWin",
                 {0, 0},
                 {false, false},
                 {0, 0},
                 {1, 2},
                 true,
                 false},
        RankCase{"NullValuesBeatSomeValues",
                 {0, 0},
                 {false, false},
                 {0, 0},
                 {-1, 1},
                 true,
                 false},
        RankCase{"NothingBeatsNullValues",
                 {0, 0},
                 {false, false},
                 {0, 0},
                 {0, -1},
                 false,
                 false},
        RankCase{
            "EqualIsATie", {2, 2}, {true, true}, {1, 1}, {1, 1}, false, false}),
    [](const ::testing::TestParamInfo<RankCase> &info) {
      return std::string(info.param.name);
    });

TEST_F(OverloadFitnessTest, AnInconclusiveCandidateIsRankedLikeAValidOne) {
  OverloadFitness inconclusive =
      accepted(0, false, 0, 0, {constraint(flag("p"), 20)});
  OverloadFitness valid = accepted(2, false, 0, 0);
  EXPECT_TRUE(inconclusive.isBetter(valid));
  EXPECT_FALSE(valid.isBetter(inconclusive));
}

TEST_F(OverloadFitnessTest, UnresolvedValuesAreNamedByTheirKind) {
  using Syntax = InitializerUValue::Syntax;
  struct Row {
    Syntax syntax;
    const char *text;
  };
  for (Row row :
       {Row{Syntax::SliceLiteral, "slice literal"},
        Row{Syntax::ListLiteral, "list literal"},
        Row{Syntax::DictLiteral, "dictionary literal"},
        Row{Syntax::SetInitLiteral, "initializer list or set literal"}}) {
    SyntheticNode node(at(30), AnyValue());
    AnyValue literal = InitializerUValue::create(
        row.syntax, CallOperands(CallSyntax::kDirectCall, &node,
                                 ExprDest(EC_CallArgument)));
    messages.clear();
    {
      ZarnInflightDiag diag = state->emitError(at(30), "a ");
      printUValueTypeInfo(literal, diag);
    }
    EXPECT_THAT(messages, ElementsAre(std::string("a ") + row.text));
  }
  messages.clear();
  {
    ZarnInflightDiag diag = state->emitError(at(30), "a ");
    printUValueTypeInfo(AnyValue(), diag);
  }
  EXPECT_THAT(messages, ElementsAre("a unknown overload"));
}

TEST_F(OverloadFitnessTest, WrongTypeTexts) {
  PValue i32Value(mlir::IntegerAttr::get(i32(), 7));
  auto named =
      PogListAttr::get(&context, {name("x")}, {PassingKind::pos},
                       {VariadicKind::not_vararg}, {}, std::nullopt, {});

  EXPECT_THAT(wrongType(i32Value, i64()),
              ElementsAre("value cannot be converted from '__mlir_type.i32' to "
                          "'__mlir_type.i64'"));
  EXPECT_THAT(
      wrongType(i32Value, i64(), CallSyntax::kDirectCall, named),
      ElementsAre(
          "value passed to x cannot be converted from '__mlir_type.i32' "
          "to '__mlir_type.i64'"));
  // An implicit conversion says only what was converted to what.
  EXPECT_THAT(wrongType(i32Value, i64(), CallSyntax::kImplicitConvert, named),
              ElementsAre("'__mlir_type.i32' value to '__mlir_type.i64'"));
  // The type itself where an instance is expected.
  EXPECT_THAT(
      wrongType(PValue(i64()), i64()),
      ElementsAre(
          "value cannot be converted from type value '__mlir_type.i64' to "
          "an instance of '__mlir_type.i64'; did you mean to instantiate "
          "'__mlir_type.i64'?"));
}

TEST_F(OverloadFitnessTest, TheOperandIsHighlighted) {
  recordDiagnostics(sourceMgr, messages, /*withRanges=*/true);
  PValue i32Value(mlir::IntegerAttr::get(i32(), 7));
  EXPECT_THAT(wrongType(i32Value, i64()),
              ElementsAre(::testing::EndsWith("[range 31-31]")));
  // An implicit conversion is reported at the conversion, as it stands.
  EXPECT_THAT(wrongType(i32Value, i64(), CallSyntax::kImplicitConvert),
              ElementsAre(::testing::Not(::testing::HasSubstr("[range"))));
}

TEST_F(OverloadFitnessTest, AnUnresolvedLiteralIsNamedByItsKind) {
  SyntheticNode node(at(30), AnyValue());
  AnyValue literal = InitializerUValue::create(
      InitializerUValue::Syntax::ListLiteral,
      CallOperands(CallSyntax::kDirectCall, &node, ExprDest(EC_CallArgument)));
  // No advice to resolve an overload: a literal is not one.
  EXPECT_THAT(wrongType(literal, i64()),
              ElementsAre("value cannot be converted from list literal to "
                          "'__mlir_type.i64'"));
  EXPECT_THAT(wrongType(literal, i64(), CallSyntax::kImplicitConvert),
              ElementsAre("list literal value to '__mlir_type.i64'"));
}

TEST_F(OverloadFitnessTest, AReferenceArgumentSaysWhyTheOperandCannotBind) {
  mlir::TypedAttr mutAny = AnyOriginAttr::get(&context, true);
  mlir::TypedAttr immutAny = AnyOriginAttr::get(&context, false);
  RefType expected = refTo(i32(), mutAny);
  const std::string head = "value cannot be converted from '__mlir_type.i32' "
                           "to ref '__mlir_type.i32'";

  // Values without a place in memory: a variable gives them one.
  const std::string rvalue = "cannot bind an RValue to a reference; store the "
                             "value in a variable and pass the variable";
  EXPECT_THAT(wrongType(PValue(mlir::IntegerAttr::get(i32(), 7)), expected),
              ElementsAre(head, rvalue));
  EXPECT_THAT(wrongType(SRValue(valueOf(i32())), expected),
              ElementsAre(head, rvalue));
  EXPECT_THAT(wrongType(SBValue(valueOf(i32())), expected),
              ElementsAre(head, "operand does not have a memory "
                                "representation"));

  // In memory: the first part of the references that differs.
  EXPECT_THAT(wrongType(MLValue(valueOf(refTo(i64(), mutAny))), expected),
              ElementsAre("value cannot be converted from '__mlir_type.i64' to "
                          "ref '__mlir_type.i32'",
                          "operand element type '__mlir_type.i64' doesn't "
                          "match expected element "
                          "type '__mlir_type.i32'"));
  std::vector<std::string> space =
      wrongType(MLValue(valueOf(refTo(i32(), mutAny, 1))), expected);
  ASSERT_EQ(space.size(), 2u);
  EXPECT_EQ(space[0], head);
  EXPECT_EQ(space[1], "operand address space '1' doesn't match expected "
                      "address space '0'");
  std::vector<std::string> mutability =
      wrongType(MBValue(valueOf(refTo(i32(), immutAny))), expected);
  ASSERT_EQ(mutability.size(), 2u);
  EXPECT_EQ(mutability[1], "operand mutability 'False' doesn't match "
                           "expected mutability 'True'");

  // Same element, space and mutability, other origins.
  auto origin = [&](llvm::StringRef originName) {
    return ParamDeclRefAttr::get(name(originName),
                                 OriginType::get(&context, true));
  };
  std::vector<std::string> origins = wrongType(
      MLValue(valueOf(refTo(i32(), origin("a")))), refTo(i32(), origin("b")));
  ASSERT_EQ(origins.size(), 2u);
  EXPECT_EQ(origins[1], "operand origin 'origin_of(a)' doesn't match "
                        "expected origin 'origin_of(b)'");

  // A reference that converts for free gets no note.
  EXPECT_THAT(wrongType(MLValue(valueOf(expected)), refTo(i32(), immutAny)),
              ElementsAre(head));
}

TEST_F(OverloadFitnessTest, AMemoryOnlyResultBoundToAGenericResultIsNamed) {
  auto fnType = [&](bool memoryResult) {
    mlir::FunctionType values =
        memoryResult
            ? mlir::FunctionType::get(
                  &context, {refTo(i32(), AnyOriginAttr::get(&context, true))},
                  {})
            : mlir::FunctionType::get(&context, {}, {i32()});
    llvm::SmallVector<ArgConvention> conventions;
    if (memoryResult)
      conventions.push_back(ArgConvention::byref_result);
    return FuncTypeGeneratorType::get(
        {}, values, conventions, FnEffects(), mlir::Attribute(),
        PogListAttr::get(&context), mlir::Attribute());
  };
  FuncTypeGeneratorType payload = fnType(true), argument = fnType(false);
  std::vector<std::string> text =
      wrongType(SRValue(valueOf(payload)), argument);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[1], "memory-only type bound to generic result type: payload "
                     "returns '__mlir_type.i32' by reference");
  text = wrongType(SRValue(valueOf(argument)), payload);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[1], "memory-only type bound to generic result type: argument "
                     "returns '__mlir_type.i32' by reference");
}

TEST_F(OverloadFitnessTest, UnprovableConstraintsAreReportedWithTheirCount) {
  emitUnprovableConstraintsFromFitness({}, *state, at(10), nullptr);
  EXPECT_THAT(messages, IsEmpty());

  ASTDecl *fn = addFn("f", file, 40);
  emitUnprovableConstraintsFromFitness({constraint(flag("p"), 20)}, *state,
                                       at(10), fn);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            "invalid bindings for 'f': lacking evidence to prove correctness");
  EXPECT_EQ(messages[1], "cannot prove constraint");
  EXPECT_THAT(messages[2],
              StartsWith("constraint declared here needs evidence for "));

  messages.clear();
  emitUnprovableConstraintsFromFitness(
      {constraint(flag("p"), 20), constraint(flag("q"), 22)}, *state, at(10),
      fn);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[1], "cannot prove constraints");

  messages.clear();
  emitUnprovableConstraintsFromFitness({constraint(flag("p"), 20)}, *state,
                                       at(10), nullptr);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], "invalid bindings for parametric value: lacking "
                         "evidence to prove correctness");
  EXPECT_THAT(messages[1],
              StartsWith("constraint declared here needs evidence for "));
}

TEST_F(OverloadFitnessTest, AVariadicOperandTakesTheVariadicConvention) {
  mlir::Type list = refTo(i32(), AnyOriginAttr::get(&context, false));
  auto argList = PogListAttr::get(
      &context, {name("x"), name("xs")}, {PassingKind::pos, PassingKind::pos},
      {VariadicKind::not_vararg, VariadicKind::pos_vararg}, {},
      ArgConvention::owned_in_mem, {});
  auto callee = FnTypeGeneratorType(FuncTypeGeneratorType::get(
      {}, mlir::FunctionType::get(&context, {list, list}, {}),
      {ArgConvention::mut, ArgConvention::read_mem}, FnEffects(),
      mlir::Attribute(), PogListAttr::get(&context), argList));
  OperandNeedingOrigin plain{0, 0, ASTType(i32()), callee};
  OperandNeedingOrigin element{1, 1, ASTType(i32()), callee};
  EXPECT_EQ(plain.getArgConvention(), ArgConvention::mut);
  EXPECT_EQ(element.getArgConvention(), ArgConvention::owned_in_mem);
}

TEST_F(OverloadFitnessTest, TraitAliasesBecomeWitnessesOfTheReceiver) {
  ASTDecl *traitDecl = trait("Container", file);
  auto metaType = NonStructTypeType::get(&context);
  auto addAlias = [&](llvm::StringRef aliasName) {
    mlir::OpBuilder builder = endOf(traitDecl);
    auto op = AliasDeclOp::create(builder, builder.getUnknownLoc(),
                                  ParamDeclAttr::get(name(aliasName), metaType),
                                  mlir::TypedAttr());
    resolver->addDecl(op.getOperation(), at(7), name(aliasName), traitDecl, {},
                      {}, -1);
  };
  addAlias("Element");
  addAlias("Index");
  auto aliasType = [&](llvm::StringRef aliasName) {
    return ParamType::get(ParamDeclRefAttr::get(name(aliasName), metaType));
  };
  FnOp method = createFn("get", traitDecl);
  auto signature = FnTypeGeneratorType(FuncTypeGeneratorType::get(
      {},
      mlir::FunctionType::get(&context, {aliasType("Index")},
                              {aliasType("Element")}),
      {ArgConvention::read}, FnEffects(), mlir::Attribute(),
      PogListAttr::get(&context), mlir::Attribute()));

  // A receiver nothing is known of: the witnesses stay as questions.
  PValue self(boundedBy("T", traitOf({traitDecl})));
  FnTypeGeneratorType substituted = substituteTraitAliasesIntoSignature(
      *resolver, *traitDecl, method, signature, self);
  auto witness = [&](llvm::StringRef aliasName) {
    return ParamType::get(GetWitnessAttr::get(self.get(), symbolOf(traitDecl),
                                              name(aliasName), metaType));
  };
  EXPECT_EQ(substituted.getBody().getArguments()[0], witness("Index"));
  EXPECT_EQ(substituted.getBody().getResults()[0], witness("Element"));
  EXPECT_EQ(substituted.getBody().getArgConventions()[0], ArgConvention::read);

  // A signature that names no alias comes back as it was.
  auto plain = FnTypeGeneratorType(FuncTypeGeneratorType::get(
      {}, mlir::FunctionType::get(&context, {i32()}, {i64()}),
      {ArgConvention::read}, FnEffects(), mlir::Attribute(),
      PogListAttr::get(&context), mlir::Attribute()));
  EXPECT_EQ(substituteTraitAliasesIntoSignature(*resolver, *traitDecl, method,
                                                plain, self),
            plain);
}

/// Candidates of a call built by hand, evaluated against operands.
class EvaluateTest : public OverloadFitnessTest {
protected:
  /// The type of the type values of non-struct types.
  mlir::Type typeType() { return PValue(boolType()).get().getType(); }

  /// A function `fnName` of the file over parameters `params` (passed as
  /// `paramKind`) taking `args` named "x", "y", ... passed `read`, returning
  /// `result` (through memory with `resultInMemory`).
  ASTDecl *
  candidate(llvm::StringRef fnName, llvm::ArrayRef<mlir::Type> params,
            llvm::ArrayRef<mlir::Type> args, mlir::Type result,
            ImplicitConversionKind conversion = ImplicitConversionKind::none,
            PassingKind paramKind = PassingKind::inferred,
            llvm::ArrayRef<ConstraintAttr> constraints = {},
            bool resultInMemory = false) {
    static const char *const argNames[] = {"x", "y", "z"};
    llvm::SmallVector<mlir::StringAttr> names, paramNames;
    llvm::SmallVector<PassingKind> kinds(args.size(), PassingKind::pos_or_kw);
    llvm::SmallVector<mlir::Type> argTypes(args);
    llvm::SmallVector<ArgConvention> conventions(args.size(),
                                                 ArgConvention::read);
    for (size_t i = 0; i < args.size(); ++i)
      names.push_back(name(argNames[i]));
    llvm::SmallVector<mlir::Type> results;
    if (resultInMemory) {
      names.push_back(name("result"));
      kinds.push_back(PassingKind::implicit);
      argTypes.push_back(
          RefType::get(result, AnyOriginAttr::get(&context, true), 0u));
      conventions.push_back(ArgConvention::byref_result);
    } else if (result) {
      results.push_back(result);
    }
    for (size_t i = 0; i < params.size(); ++i)
      paramNames.push_back(name(("T" + llvm::Twine(i)).str()));
    auto argList = PogListAttr::get(&context, names, kinds);
    auto paramList = PogListAttr::get(
        &context, paramNames,
        llvm::SmallVector<PassingKind>(params.size(), paramKind),
        llvm::SmallVector<VariadicKind>(params.size(),
                                        VariadicKind::not_vararg),
        {}, std::nullopt, constraints);
    auto generator = FuncTypeGeneratorType::get(
        params, mlir::FunctionType::get(&context, argTypes, results),
        conventions, FnEffects(), FnMetaOriginDataAttr::get(&context, 0, {}),
        paramList, argList);
    mlir::OpBuilder builder = endOf(file);
    FnOp fn = FnOp::create(builder, builder.getUnknownLoc(), name(fnName),
                           name(fnName), generator);
    fn.setImplicitConversion(conversion);
    ASTDecl *decl = resolver->addDecl(fn.getOperation(), at(40), name(fnName),
                                      file, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::signature);
    resolver->finalizeFuncSignature(fn, decl);
    return decl;
  }

  /// The set of `decls` used at `node` as `syntax`.
  OverloadSet setOf(llvm::ArrayRef<ASTDecl *> decls,
                    CallSyntax syntax = CallSyntax::kDirectCall) {
    return OverloadSet("f", decls, ParamBindings(*file, &node), syntax);
  }
  CallOperands call(llvm::ArrayRef<AnyValue> values,
                    CallSyntax syntax = CallSyntax::kDirectCall) {
    llvm::SmallVector<ASTExprAnd<AnyValue>> operands;
    for (const AnyValue &value : values)
      operands.push_back({value, &node});
    return CallOperands(syntax, &node, ExprDest(EC_CallArgument), operands);
  }
  OverloadFitness evaluate(ASTDecl *decl, OverloadSet &set,
                           CallOperands &operands) {
    return OverloadFitness::evaluate(
        decl->getOpAs<FnOp>().getFullSignature(), decl, set, operands,
        set.getSyntax() != CallSyntax::kImplicitConvert);
  }
  /// The messages of the reason of an invalid fitness.
  std::vector<std::string> reasonOf(OverloadFitness &fitness) {
    EXPECT_EQ(fitness.getValidity(), OverloadFitness::Validity::kInvalid);
    messages.clear();
    if (fitness.getDiag())
      ZarnInflightDiag reason = fitness.takeDiag();
    return messages;
  }

  PValue seven() { return PValue(mlir::IntegerAttr::get(i32(), 7)); }

  SyntheticNode node{llvm::SMLoc(), AnyValue()};
};

TEST_F(EvaluateTest, AFittingCallIsValidAtNoCost) {
  node = SyntheticNode(at(30), AnyValue());
  ASTDecl *f = candidate("f", {}, {i32()}, i32());
  OverloadSet set = setOf({f});
  CallOperands operands = call({seven()});
  OverloadFitness fitness = evaluate(f, set, operands);
  ASSERT_EQ(fitness.getValidity(), OverloadFitness::Validity::kValid);
  EXPECT_TRUE(fitness.getParamBindings());
  EXPECT_EQ(fitness.getNumConversions(), 0u);
  EXPECT_EQ(fitness.getPassingCost(), 0u);
  EXPECT_FALSE(fitness.getUsesVariadic());
  EXPECT_TRUE(fitness.getOperandsNeedingOrigins().empty());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(EvaluateTest, AGenericCandidateInfersAndRanksBelowAConcreteOne) {
  node = SyntheticNode(at(30), AnyValue());
  ASTDecl *concrete = candidate("f", {}, {i32()}, i32());
  ASTDecl *generic =
      candidate("g", {typeType()}, {ParamType::get(ref(0, typeType()))},
                ParamType::get(ref(0, typeType())));
  OverloadSet set = setOf({concrete, generic});
  CallOperands operands = call({seven()});
  OverloadFitness first = evaluate(concrete, set, operands);
  OverloadFitness second = evaluate(generic, set, operands);
  ASSERT_EQ(second.getValidity(), OverloadFitness::Validity::kValid);
  ASSERT_EQ(second.getParamBindings().values.getValue().size(), 1u);
  EXPECT_TRUE(ASTType(second.getParamBindings().values.getValue()[0])
                  .isEqualCanon(ASTType(i32())));
  EXPECT_TRUE(first.isBetter(second));
  EXPECT_FALSE(second.isBetter(first));
}

TEST_F(EvaluateTest, TooManyOperandsFailTheSlotAssignment) {
  node = SyntheticNode(at(30), AnyValue());
  ASTDecl *f = candidate("f", {}, {i32()}, i32());
  OverloadSet set = setOf({f});
  CallOperands operands = call({seven(), seven()});
  OverloadFitness fitness = evaluate(f, set, operands);
  std::vector<std::string> reason = reasonOf(fitness);
  ASSERT_FALSE(reason.empty());
  EXPECT_THAT(reason[0], StartsWith("unexpected "));
}

TEST_F(EvaluateTest, AnOperandOfAnotherTypeIsTheReason) {
  node = SyntheticNode(at(30), AnyValue());
  ASTDecl *f = candidate("f", {}, {i32()}, i32());
  OverloadSet set = setOf({f});
  CallOperands operands = call({PValue(mlir::IntegerAttr::get(i64(), 7))});
  OverloadFitness fitness = evaluate(f, set, operands);
  std::vector<std::string> reason = reasonOf(fitness);
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(reason[0], "value passed to x cannot be converted from "
                       "'__mlir_type.i64' to '__mlir_type.i32'");
}

TEST_F(EvaluateTest, AnImplicitConversionNeedsAConversionCandidate) {
  node = SyntheticNode(at(30), AnyValue());
  ASTDecl *plain = candidate("__init__", {}, {i32()}, i64());
  ASTDecl *marked = candidate("__init__", {}, {i32()}, i64(),
                              ImplicitConversionKind::implicit);
  OverloadSet set = setOf({plain, marked}, CallSyntax::kImplicitConvert);
  set.setSelfResultType(ASTType(i64()));
  CallOperands operands = call({seven()}, CallSyntax::kImplicitConvert);
  OverloadFitness rejected = evaluate(plain, set, operands);
  EXPECT_THAT(reasonOf(rejected),
              ElementsAre("cannot implicitly convert '__mlir_type.i32' to "
                          "'__mlir_type.i64': add an explicit cast"));
  OverloadFitness accepted = evaluate(marked, set, operands);
  EXPECT_EQ(accepted.getValidity(), OverloadFitness::Validity::kValid);
}

TEST_F(EvaluateTest, ACandidateAsAValueIsEvaluatedAgainstItsBindings) {
  node = SyntheticNode(at(30), AnyValue());
  ASTDecl *f = candidate("f", {}, {i32()}, i32());
  OverloadSet set = setOf({f});
  OverloadFitness fitness = OverloadFitness::evaluate(*f, set, PValue());
  ASSERT_EQ(fitness.getValidity(), OverloadFitness::Validity::kValid);
  EXPECT_EQ(fitness.getNumConversions(), 0u);
  EXPECT_EQ(fitness.getPassingCost(), 0u);
  EXPECT_TRUE(fitness.getOperandsNeedingOrigins().empty());

  // An inferred parameter may stay open in a function value; one that must
  // be given is the reason, and nothing is reported.
  mlir::Type argT = ParamType::get(ref(0, typeType()));
  ASTDecl *inferred = candidate("g", {typeType()}, {argT}, i32());
  OverloadSet inferredSet = setOf({inferred});
  OverloadFitness open =
      OverloadFitness::evaluate(*inferred, inferredSet, PValue());
  EXPECT_EQ(open.getValidity(), OverloadFitness::Validity::kValid);
  ASTDecl *required = candidate("h", {typeType()}, {argT}, i32(),
                                ImplicitConversionKind::none, PassingKind::pos);
  OverloadSet requiredSet = setOf({required});
  OverloadFitness missing =
      OverloadFitness::evaluate(*required, requiredSet, PValue());
  EXPECT_THAT(messages, IsEmpty());
  std::vector<std::string> reason = reasonOf(missing);
  ASSERT_FALSE(reason.empty());
  EXPECT_THAT(reason[0], ::testing::HasSubstr("failed to infer parameter "));
}

TEST_F(EvaluateTest, AGenericRegisterResultCannotBecomeMemoryOnly) {
  node = SyntheticNode(at(30), AnyValue());
  ASTDecl *s = addStruct("S", file);
  ASTType structType = typeOf(s);
  ASSERT_FALSE(structType.isRegisterPassable(at(30), *state));
  ASTDecl *anyType = trait("AnyType", file);
  conform(s, anyType);
  TraitType bound = traitOf({anyType});
  mlir::Type t = ParamType::get(ref(0, bound));
  ASTDecl *g = candidate("g", {bound}, {t}, t);
  OverloadSet set = setOf({g});
  CallOperands operands = call({SRValue(valueOf(structType))});
  OverloadFitness fitness = evaluate(g, set, operands);
  EXPECT_THAT(reasonOf(fitness),
              ElementsAre("result cannot bind __TypeOfAllTypes type to "
                          "memory-only type 'S'"));
}

TEST_F(EvaluateTest, AConstraintNothingDecidesMakesTheCandidateInconclusive) {
  node = SyntheticNode(at(30), AnyValue());
  ASTDecl *f =
      candidate("f", {}, {i32()}, i32(), ImplicitConversionKind::none,
                PassingKind::inferred, {constraint(openProposition(), 24)});
  OverloadSet set = setOf({f});
  CallOperands operands = call({seven()});
  OverloadFitness fitness = evaluate(f, set, operands);
  ASSERT_EQ(fitness.getValidity(),
            OverloadFitness::Validity::kFunctionConstraintInconclusive);
  ASSERT_EQ(fitness.getUnprovableConstraints().size(), 1u);
  EXPECT_EQ(fitness.getUnprovableConstraints()[0].getProposition(),
            openProposition());
  EXPECT_FALSE(fitness.getDiag());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(EvaluateTest, AConstructorResultMustCarryTheInferredValues) {
  node = SyntheticNode(at(30), AnyValue());
  mlir::Type index = mlir::IndexType::get(&context);
  ASTDecl *s = addStruct("S", file);
  auto structOp = s->getOpAs<StructDeclOp>();
  structOp.setSignature(TypeSignatureType::get(
      &context, {index},
      PogListAttr::get(&context, {name("N")}, {PassingKind::pos_or_kw})));
  structOp.setParams({ParamDeclAttr::get("N", index)});
  auto indexValue = [&](int64_t value) {
    return mlir::IntegerAttr::get(index, value);
  };
  // A function over N giving S[1] whatever N is, called as S[2]().
  ASTDecl *make =
      candidate("make", {index}, {}, structOp.bindReference({indexValue(1)}),
                ImplicitConversionKind::none, PassingKind::pos, {},
                /*resultInMemory=*/true);
  auto bindN = [&](OverloadSet &set, int64_t value) {
    set.getParamBindings().add(&node, PValue(indexValue(value)),
                               mlir::StringAttr());
  };
  OverloadSet set = setOf({make}, CallSyntax::kTypeCall);
  bindN(set, 2);
  CallOperands operands = call({}, CallSyntax::kTypeCall);
  OverloadFitness fitness = evaluate(make, set, operands);
  std::vector<std::string> reason = reasonOf(fitness);
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(reason[0], "return type 'S[1]' parameter 'N' has value '1' that "
                       "doesn't match expected '2'");

  // The value the result carries, or any call that is no construction.
  OverloadSet same = setOf({make}, CallSyntax::kTypeCall);
  bindN(same, 1);
  CallOperands again = call({}, CallSyntax::kTypeCall);
  EXPECT_EQ(evaluate(make, same, again).getValidity(),
            OverloadFitness::Validity::kValid);
  OverloadSet direct = setOf({make});
  bindN(direct, 2);
  CallOperands plain = call({});
  EXPECT_EQ(evaluate(make, direct, plain).getValidity(),
            OverloadFitness::Validity::kValid);
}

TEST_F(EvaluateTest, AResultSlotWhoseOriginCannotBeInferredIsTheReason) {
  node = SyntheticNode(at(30), AnyValue());
  // The result goes to a place in another address space than the slot's;
  // no message explains that.
  mlir::Type origin = OriginType::get(&context, true);
  mlir::Type slot = RefType::get(i32(), ref(0, origin), 0u);
  auto argList =
      PogListAttr::get(&context, {name("result")}, {PassingKind::implicit});
  auto generator = FuncTypeGeneratorType::get(
      {origin}, mlir::FunctionType::get(&context, {slot}, {}),
      {ArgConvention::byref_result}, FnEffects(),
      FnMetaOriginDataAttr::get(&context, 0, {}),
      PogListAttr::get(&context, {name("o")}, {PassingKind::inferred}),
      argList);
  mlir::OpBuilder builder = endOf(file);
  FnOp fn = FnOp::create(builder, builder.getUnknownLoc(), name("r"), name("r"),
                         generator);
  ASTDecl *decl =
      resolver->addDecl(fn.getOperation(), at(40), name("r"), file, {}, {}, -1);
  decl->setResolvedness(DeclResolvedness::signature);
  resolver->finalizeFuncSignature(fn, decl);

  OverloadSet set = setOf({decl});
  mlir::Value place =
      valueOf(RefType::get(i32(), AnyOriginAttr::get(&context, true), 1u));
  CallOperands elsewhere(CallSyntax::kDirectCall, &node,
                         ExprDest(LValue(MLValue(place)), EC_CallArgument));
  OverloadFitness fitness = evaluate(decl, set, elsewhere);
  EXPECT_THAT(reasonOf(fitness),
              ElementsAre(kArgumentOriginsMismatchMessage.str()));
  elsewhere.getDest().clear();

  // In the slot's own address space the origin is inferred from the place.
  mlir::Value here =
      valueOf(RefType::get(i32(), AnyOriginAttr::get(&context, true), 0u));
  CallOperands same(CallSyntax::kDirectCall, &node,
                    ExprDest(LValue(MLValue(here)), EC_CallArgument));
  OverloadFitness fits = evaluate(decl, set, same);
  ASSERT_EQ(fits.getValidity(), OverloadFitness::Validity::kValid);
  EXPECT_EQ(fits.getParamBindings().values.getValue()[0],
            AnyOriginAttr::get(&context, true));
  same.getDest().clear();
}

TEST_F(EvaluateTest, AClosureCallTakesTheCapturedParameters) {
  node = SyntheticNode(at(30), AnyValue());
  mlir::Type index = mlir::IndexType::get(&context);
  ASTDecl *closureTrait = trait("Closure", file);
  closureTrait->getOpAs<TraitDeclOp>().setDefinesClosure(true);
  // The closure `c`, a parameter of `outer`, captured the parameter K.
  mlir::Type closureType =
      ParamType::get(ParamDeclRefAttr::get(name("c"), traitOf({closureTrait})));
  ASTDecl *outer = addFn("outer", file, 50);
  mlir::Value receiver = outer->getOpAs<FnOp>().getBody()->addArgument(
      closureType, mlir::UnknownLoc::get(&context));
  SharedState::ParamCaptureMap captures;
  captures[name("c")].push_back({name("K"), index});
  state->setClosureParamCaptures(*outer, std::move(captures));

  ASTDecl *method = candidate("__call__", {index}, {closureType}, i32());
  OverloadSet set = setOf({method}, CallSyntax::kMethodCall);
  CallOperands operands = call({SRValue(receiver)}, CallSyntax::kMethodCall);
  OverloadFitness fitness = evaluate(method, set, operands);
  ASSERT_EQ(fitness.getValidity(), OverloadFitness::Validity::kValid);
  EXPECT_EQ(fitness.getParamBindings().values.getValue()[0],
            ParamDeclRefAttr::get(name("K"), index));

  // A parameter the call binds by keyword keeps the written value.
  OverloadSet bound = setOf({method}, CallSyntax::kMethodCall);
  bound.getParamBindings().add(&node, PValue(mlir::IntegerAttr::get(index, 3)),
                               name("T0"));
  CallOperands again = call({SRValue(receiver)}, CallSyntax::kMethodCall);
  OverloadFitness written = evaluate(method, bound, again);
  ASSERT_EQ(written.getValidity(), OverloadFitness::Validity::kValid);
  EXPECT_EQ(written.getParamBindings().values.getValue()[0],
            mlir::IntegerAttr::get(index, 3));
}

} // namespace
