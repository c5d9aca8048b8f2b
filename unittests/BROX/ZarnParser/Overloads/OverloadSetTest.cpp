//===- OverloadSetTest.cpp - Lookup, resolution and ranking of overloads --===//

#include "InferenceFixture.h"
#include "MockParserListener.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadFitness.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::NiceMock;
using ::testing::StartsWith;

namespace {

// Exercises the path a named call takes from a type and a name to one callee: lookup gathers the
// functions of that name, fitness records rank them, and resolution returns the callee or reports
// why there is none. The fixture puts declarations straight into the module at chosen offsets, so
// tests can check the exact place and text of a report. Diagnostics collect in `messages` as plain
// text and gain positions and severities once a test calls `recordDiagnostics`. Silent resolutions
// add a key that must tell apart calls that may resolve differently, and a kept callee that must
// go when declarations change.
constexpr const char *kNoArgs =
    "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>";

// Builds the declarations, operands and fitness records the tests share. Offsets double as report
// positions: `at(n)` is printed as column n + 1, so a use at 60 is reported at 1:61 and an operand
// at 62 at 1:63. Where the two differ, an expected position also tells which expression the report
// was attached to.
class OverloadSetTest : public InferenceTest {
protected:
  /// A function `declName` of `parent` with `signature`, resolved up to its
  /// signature.
  ASTDecl *function(llvm::StringRef symName, llvm::StringRef declName,
                    ASTDecl *parent, unsigned offset,
                    llvm::StringRef signature = kNoArgs) {
    // The signature is given as MLIR text and has to parse to a function generator, which the cast
    // checks in a build with assertions. The default text has no arguments, results or
    // constraints, so a call without operands fits it and a call with one does not.
    auto generator =
        llvm::cast<FuncTypeGeneratorType>(mlir::parseType(signature, &context));
    mlir::OpBuilder builder = endOf(parent);
    auto op = FnOp::create(builder, builder.getUnknownLoc(), name(symName),
                           name(declName), generator);
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(offset),
                                      name(declName), parent, {}, {}, -1);
    // Set by hand because there is no source to resolve the function from. Unlike `candidate`,
    // this helper does not run `finalizeFuncSignature`.
    decl->setResolvedness(DeclResolvedness::signature);
    return decl;
  }

  /// A fitness accepted with the given counters.
  OverloadFitness accepted(uint64_t conversions, bool variadic = false,
                           uint64_t cost = 0, int numValues = 0,
                           llvm::ArrayRef<ConstraintAttr> unprovable = {}) {
    VerifiedParamBindings bindings;
    // A negative count leaves `bindings.values` null, while zero gives an empty array and 2 gives
    // an array of two `true` constants. Null and empty are different states that ranking has to
    // treat alike, so both must be possible here.
    if (numValues >= 0) {
      llvm::SmallVector<mlir::TypedAttr> values(numValues, constant(true));
      bindings.values = ParameterExprArrayAttr::get(&context, values);
    }
    // `getAccepted` takes the cost before the variadic flag, the reverse of this helper's own
    // parameters. A non-empty `unprovable` list is what makes an accepted fitness inconclusive.
    return OverloadFitness::getAccepted(std::move(bindings), unprovable, {},
                                        conversions, cost, variadic);
  }
  OverloadFitness invalid() {
    // The fitness carries its reason as a diagnostic not yet reported. The text is a marker: a
    // test that finds no "dropped" in `messages` knows the reason was discarded with the
    // candidate.
    return OverloadFitness::getInvalid(state->emitError(at(90), "dropped"));
  }
  ConstraintAttr constraint(llvm::StringRef flagName, unsigned offset) {
    // The condition is a bare reference to a bool parameter that the tests bind to nothing, so it
    // can be neither proved nor refuted. `offset` is where the constraint counts as declared,
    // apart from the place of the call.
    return ConstraintAttr::get(
        ParamDeclRefAttr::get(name(flagName), boolType()),
        state->translateLocation(at(offset)), mlir::StringAttr());
  }

  /// Operands of a call at `use` with one compile-time operand per value.
  CallOperands operandsOf(const ExprNode *use,
                          llvm::ArrayRef<const ExprNode *> args,
                          CallSyntax syntax = CallSyntax::kDirectCall) {
    // The expressions in `args` supply just the positions; the value is the constant 1 for each of
    // them. Passing no expressions makes a call without operands.
    llvm::SmallVector<ASTExprAnd<AnyValue>> values;
    for (const ExprNode *arg : args)
      values.push_back({AnyValue(PValue(intValue(1))), arg});
    return CallOperands(syntax, use, ExprDest(EC_CallArgument), values);
  }

  /// A struct of the file module with a stored field.
  ASTDecl *structWithField(llvm::StringRef fieldName) {
    ASTDecl *decl = addStruct("S", file);
    // The members are added by hand, so the struct is marked as resolved up to its body instead of
    // being resolved from source.
    decl->setResolvedness(DeclResolvedness::body);
    mlir::OpBuilder builder = endOf(decl);
    auto field = StructFieldOp::create(
        builder, builder.getUnknownLoc(), name(fieldName),
        mlir::TypeAttr::get(mlir::IntegerType::get(&context, 64)), nullptr,
        nullptr, nullptr);
    resolver->addFullyResolvedDecl(field.getOperation(), name(fieldName),
                                   at(20), decl);
    return decl;
  }
  ASTDecl *extensionOf(ASTDecl *target) {
    mlir::OpBuilder builder = endOf(file);
    // The extended name is fixed to "S", the name `structWithField` uses, so `target` has to come
    // from that helper. The declaration goes in under the state's extension prefix followed by
    // "S", and several extensions of one struct may share that name.
    auto op =
        ExtensionDeclOp::create(builder, builder.getUnknownLoc(), "ext_S", "S");
    op.setTargetStructAttr(target->getSymbolRef());
    std::string reserved = (state->getExtensionName().getValue() + "S").str();
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(30), name(reserved),
                                      file, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
  ASTType structType(ASTDecl *decl) {
    return ASTType(decl->getOpAs<StructDeclOp>().bindReference({}));
  }

  mlir::Type i32() { return mlir::IntegerType::get(&context, 32); }
  mlir::Type i64() { return mlir::IntegerType::get(&context, 64); }
  PValue seven() { return PValue(mlir::IntegerAttr::get(i32(), 7)); }

  /// A function `declName` of the file taking `args` in `conventions`
  /// (`read` when not given) and returning `result`.
  ASTDecl *
  candidate(llvm::StringRef symName, llvm::StringRef declName,
            llvm::ArrayRef<mlir::Type> args, mlir::Type result,
            ImplicitConversionKind conversion = ImplicitConversionKind::none,
            llvm::ArrayRef<ArgConvention> conventions = {},
            llvm::ArrayRef<ConstraintAttr> constraints = {}) {
    // There are names for three arguments, so a longer `args` would read past the end of this
    // array.
    static const char *const argNames[] = {"x", "y", "z"};
    llvm::SmallVector<mlir::StringAttr> names;
    for (size_t i = 0; i < args.size(); ++i)
      names.push_back(name(argNames[i]));
    // `conventions` may be shorter than `args`: the resize fills the rest with `read`. Two
    // arguments and an empty list give `read` twice.
    llvm::SmallVector<ArgConvention> passed(conventions);
    passed.resize(args.size(), ArgConvention::read);
    auto argList = PogListAttr::get(
        &context, names,
        llvm::SmallVector<PassingKind>(args.size(), PassingKind::pos_or_kw));
    // This list names no parameters and serves just to carry the constraints, which belong to the
    // parameter list and not to the argument list.
    auto paramList =
        PogListAttr::get(&context, {}, {}, {}, {}, std::nullopt, constraints);
    // A null `result` must become an empty result list, since a function type cannot hold a null
    // type. Tests pass `{}` for a function that returns nothing.
    llvm::SmallVector<mlir::Type> results;
    if (result)
      results.push_back(result);
    auto generator = FuncTypeGeneratorType::get(
        {}, mlir::FunctionType::get(&context, args, results), passed,
        FnEffects(), FnMetaOriginDataAttr::get(&context, 0, {}), paramList,
        argList);
    mlir::OpBuilder builder = endOf(file);
    FnOp fn = FnOp::create(builder, builder.getUnknownLoc(), name(symName),
                           name(declName), generator);
    fn.setImplicitConversion(conversion);
    ASTDecl *decl = resolver->addDecl(fn.getOperation(), at(40), name(declName),
                                      file, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::signature);
    // Finalizing comes last because it takes both the op, which by now has its conversion kind,
    // and the declaration registered for it.
    resolver->finalizeFuncSignature(fn, decl);
    return decl;
  }
};

//===----------------------------------------------------------------------===//
// Ranking
//===----------------------------------------------------------------------===//

/// One candidate of a ranking case.
struct Candidate {
  // The defaults describe a non-static function that needs no conversions, costs nothing to pass
  // and has an empty list of inferred values. A row therefore writes just the traits that set its
  // candidate apart.
  bool isStatic = false;
  ImplicitConversionKind conversion = ImplicitConversionKind::none;
  uint64_t conversions = 0;
  bool variadic = false;
  uint64_t cost = 0;
  /// -1 for null values.
  int values = 0;
  // Overrides the counters: the test gives such a candidate a rejected fitness and does not read
  // `conversions`, `variadic`, `cost`, `values` or `isInconclusive`.
  bool isInvalid = false;
  // Gives the accepted fitness one constraint that cannot be proved, without changing its
  // counters.
  bool isInconclusive = false;
};

// `name` becomes part of a GoogleTest name, so it must be unique in the table and made of letters,
// digits or underscores. `kept` is compared in order, so it also states that survivors stay in the
// order they came in.
struct RankCase {
  const char *name;
  std::vector<Candidate> candidates;
  /// Indices into `candidates`.
  std::vector<size_t> kept;
  bool inconclusive = false;
};

constexpr Candidate kPlain{};
constexpr Candidate kStatic{.isStatic = true};
constexpr Candidate kImplicit{.conversion = ImplicitConversionKind::implicit};
constexpr Candidate kDeprecated{.conversion =
                                    ImplicitConversionKind::deprecated};
constexpr Candidate kInvalid{.isInvalid = true};

// Conversions outweigh the rest: a variadic candidate with 0 conversions, cost 9 and 4 inferred
// values beats one with 2 conversions and none of those drawbacks. Being static or an implicit
// conversion decides between otherwise equal candidates, so a static one with 0 conversions still
// beats a method with 2. Values of -1 and 0 tie, which is why both are kept, whereas 1 loses to
// -1. Full ties keep both candidates and leave it to the caller to call them ambiguous.
const RankCase kRankCases[] = {
    {"FewerConversionsWin", {{.conversions = 2}, {.conversions = 0}}, {1}},
    {"FewerConversionsWinWhateverElse",
     {{.conversions = 0, .variadic = true, .cost = 9, .values = 4},
      {.conversions = 2}},
     {0}},
    {"ANonVariadicCandidateWins", {{.variadic = true}, kPlain}, {1}},
    {"TheLowerPassingCostWins", {{.cost = 3}, {.cost = 1}}, {1}},
    {"FewerInferredValuesWin", {{.values = 2}, {.values = 0}}, {1}},
    {"NullValuesWin", {{.values = 1}, {.values = -1}}, {1}},
    {"NothingBeatsNullValues", {{.values = -1}, {.values = 0}}, {0, 1}},
    {"AMethodBeatsAStaticOne", {kStatic, kPlain}, {1}},
    {"AMethodBeatsALaterStaticOne", {kPlain, kStatic}, {0}},
    {"TwoStaticOnesStay", {kStatic, kStatic}, {0, 1}},
    {"AFitterStaticOneWins", {{.conversions = 2}, {.isStatic = true}}, {1}},
    {"AFunctionBeatsAnImplicitConstructor", {kImplicit, kPlain}, {1}},
    {"AFunctionBeatsADeprecatedConversion", {kPlain, kDeprecated}, {0}},
    {"TwoConversionsStay", {kImplicit, kDeprecated}, {0, 1}},
    {"EqualCandidatesStay", {kPlain, kPlain}, {0, 1}},
    {"InvalidOnesAreDropped",
     {kInvalid, {.conversions = 2}, kInvalid, {.conversions = 2}},
     {1, 3}},
    {"AnInconclusiveWinnerIsTold", {{.isInconclusive = true}}, {0}, true},
    {"ABetterOneClearsTheInconclusiveFlag",
     {{.conversions = 2, .isInconclusive = true}, kPlain},
     {1}},
};

class FilterForBestCandidatesTest
    : public OverloadSetTest,
      public ::testing::WithParamInterface<RankCase> {};

TEST_P(FilterForBestCandidatesTest, KeepsTheBest) {
  const RankCase &row = GetParam();
  llvm::SmallVector<OverloadSet::CandidateRecord, 4> records;
  std::vector<ASTDecl *> decls;
  // Each candidate needs a real function, because the static flag and the conversion kind are read
  // from the op, while the counters come from the fitness record beside it.
  for (auto [index, candidate] : llvm::enumerate(row.candidates)) {
    std::string sym = "f" + std::to_string(index);
    ASTDecl *decl = function(sym, "f", file, 10 + index);
    auto fn = decl->getOpAs<FnOp>();
    fn.setIsStatic(candidate.isStatic);
    fn.setImplicitConversion(candidate.conversion);
    decls.push_back(decl);
    if (candidate.isInvalid) {
      records.emplace_back(decl, invalid());
      continue;
    }
    llvm::SmallVector<ConstraintAttr> unprovable;
    if (candidate.isInconclusive)
      unprovable.push_back(constraint("p", 40));
    records.emplace_back(decl, accepted(candidate.conversions,
                                        candidate.variadic, candidate.cost,
                                        candidate.values, unprovable));
  }

  // The filter shrinks `records` in place and returns whether what remains is inconclusive, so the
  // return value and the list are checked separately. In the row with two invalid candidates, four
  // records go in and those at indices 1 and 3 come out.
  EXPECT_EQ(OverloadSet::filterForBestCandidates(records), row.inconclusive);
  std::vector<ASTDecl *> kept, expected;
  // Survivors are compared by declaration, as the fitness in a record says nothing about which
  // candidate it belonged to.
  for (OverloadSet::CandidateRecord &record : records)
    kept.push_back(record.first);
  for (size_t index : row.kept)
    expected.push_back(decls[index]);
  EXPECT_EQ(kept, expected);
  // The dropped reasons are never reported.
  EXPECT_THAT(messages, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Rows, FilterForBestCandidatesTest,
                         ::testing::ValuesIn(kRankCases),
                         [](const ::testing::TestParamInfo<RankCase> &info) {
                           // Names the test after its row, so a failure shows the broken rule and
                           // not an index.
                           return std::string(info.param.name);
                         });

//===----------------------------------------------------------------------===//
// Lookup
//===----------------------------------------------------------------------===//

TEST_F(OverloadSetTest, AStructsMethodsComeFromItAndItsExtensions) {
  // Two overloads sit in the struct and a third in an extension of it. The order of the result is
  // part of the check: the struct's own methods in declaration order, then the extension's.
  ASTDecl *structDecl = structWithField("f");
  ASTDecl *first = function("m1", "m", structDecl, 22);
  ASTDecl *second = function("m2", "m", structDecl, 24);
  ASTDecl *extension = extensionOf(structDecl);
  ASTDecl *extended = function("m3", "m", extension, 32);
  // A field of the extension's name in another scope is skipped.
  ASTDecl *other = extensionOf(structDecl);
  resolver->addFullyResolvedDecl(intValue(1), name("m"), at(34), other);
  SyntheticNode use(at(60), AnyValue());

  bool empty = false;
  OverloadSet set =
      OverloadSet::lookup(*file, structType(structDecl), "m", &use,
                          CallSyntax::kMethodCall, [&] { empty = true; });
  // The value of the same name is no candidate and no error.
  EXPECT_THAT(set.getFnDecls(), ElementsAre(first, second, extended));
  // The callback is for a lookup that ends without functions. Skipping the value named "m" must
  // not set it off, nor mark the set erroneous.
  EXPECT_FALSE(empty);
  EXPECT_FALSE(set.getIsErroneous());
  EXPECT_EQ(set.getSyntax(), CallSyntax::kMethodCall);
  EXPECT_EQ(set.getBaseName(), "m");
  EXPECT_EQ(set.getUseExpr(), &use);
  EXPECT_FALSE(set.hasBoundValues());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(OverloadSetTest, AnEmptyLookupCallsBackOnlyWhenNothingElseAnswers) {
  ASTDecl *structDecl = structWithField("f");
  SyntheticNode use(at(60), AnyValue());

  // One counter runs through the three lookups, so each check also shows that the callback ran
  // just once: 1 after the unknown name, 2 after the field, and still 2 after the error type.
  int calls = 0;
  OverloadSet missing =
      OverloadSet::lookup(*file, structType(structDecl), "nothing", &use,
                          CallSyntax::kMethodCall, [&] { ++calls; });
  EXPECT_TRUE(missing.getFnDecls().empty());
  EXPECT_EQ(calls, 1);

  // Only a field: no function, the callback says so.
  OverloadSet field =
      OverloadSet::lookup(*file, structType(structDecl), "f", &use,
                          CallSyntax::kMethodCall, [&] { ++calls; });
  EXPECT_TRUE(field.getFnDecls().empty());
  EXPECT_EQ(calls, 2);

  // The error type has been reported already: an erroneous set, silently.
  OverloadSet erroneous =
      OverloadSet::lookup(*file, ASTType(state->getTypeCheckErrorType()), "f",
                          &use, CallSyntax::kMethodCall, [&] { ++calls; });
  EXPECT_TRUE(erroneous.getIsErroneous());
  EXPECT_EQ(calls, 2);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(OverloadSetTest, OnATraitANonFunctionEndsTheLookup) {
  ASTDecl *traitDecl = trait("T", file);
  traitDecl->setResolvedness(DeclResolvedness::body);
  ASTDecl *method = function("f1", "f", traitDecl, 22);
  // The trait gets a function "f" and a value "v", so the two lookups below differ just in the
  // kind of member they meet.
  resolver->addFullyResolvedDecl(intValue(1), name("v"), at(24), traitDecl);
  // A type parameter bounded by the trait is searched in the trait.
  ASTType bounded(ParamType::get(
      ParamDeclRefAttr::get(name("Self"), traitOf({traitDecl}))));
  SyntheticNode use(at(60), AnyValue());

  // On a struct, a name that belongs to a field alone runs the callback. Here the value ends the
  // search without it, so the counter has to stay 0 over both lookups and the caller gets an empty
  // set that is not erroneous.
  int calls = 0;
  OverloadSet found = OverloadSet::lookup(
      *file, bounded, "f", &use, CallSyntax::kMethodCall, [&] { ++calls; });
  EXPECT_THAT(found.getFnDecls(), ElementsAre(method));

  // The value named first ends the lookup with nothing, and no callback.
  OverloadSet ended = OverloadSet::lookup(
      *file, bounded, "v", &use, CallSyntax::kMethodCall, [&] { ++calls; });
  EXPECT_TRUE(ended.getFnDecls().empty());
  EXPECT_FALSE(ended.getIsErroneous());
  EXPECT_EQ(calls, 0);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(OverloadSetTest, AMethodCallAlsoFindsTheNonMaterializableTarget) {
  // The second struct has the same method name and its own offsets, so the result shows which type
  // a method came from.
  ASTDecl *target = addStruct("T", file, 50);
  target->setResolvedness(DeclResolvedness::body);
  ASTDecl *onTarget = function("tm", "m", target, 52);
  ASTDecl *source = structWithField("f");
  ASTDecl *onSource = function("sm", "m", source, 22);
  // This link is what lets a method call on `source` go on to `target`. The source's own method
  // has to come first in the set.
  source->getOpAs<StructDeclOp>().setNonmaterializableTarget(
      structType(target).getMlirType());
  SyntheticNode use(at(60), AnyValue());

  OverloadSet method = OverloadSet::lookup(*file, structType(source), "m", &use,
                                           CallSyntax::kMethodCall);
  EXPECT_THAT(method.getFnDecls(), ElementsAre(onSource, onTarget));
  // Constructing or converting to the type looks at the type alone.
  for (CallSyntax syntax :
       {CallSyntax::kTypeCall, CallSyntax::kImplicitConvert}) {
    OverloadSet own =
        OverloadSet::lookup(*file, structType(source), "m", &use, syntax);
    EXPECT_THAT(own.getFnDecls(), ElementsAre(onSource));
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(OverloadSetTest, AParametricTypeNotAppliedIsSearchedInItsBody) {
  ASTDecl *structDecl = structWithField("f");
  ASTDecl *method = function("m1", "m", structDecl, 22);
  // Only a struct type's lookup reaches its extensions.
  ASTDecl *extended = function("m2", "m", extensionOf(structDecl), 32);
  mlir::TypedAttr body = structType(structDecl).getPValue();
  // The generator takes one bool parameter that is not bound, and its body is the plain struct
  // type. The lookup goes through to that body, so it yields the struct's method followed by the
  // one from the extension.
  ASTType unapplied(
      ParamType::get(GeneratorAttr::get({boolType()}, body, PogListAttr())));
  SyntheticNode use(at(60), AnyValue());
  OverloadSet set =
      OverloadSet::lookup(*file, unapplied, "m", &use, CallSyntax::kMethodCall);
  EXPECT_THAT(set.getFnDecls(), ElementsAre(method, extended));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(OverloadSetTest, AFailedResolutionMakesTheSetErroneous) {
  ASTDecl *structDecl = structWithField("f");
  ASTDecl *broken = function("g1", "g", structDecl, 22);
  // Makes the resolver fail for this one declaration, though lookup finds it by name.
  resolver->failing.insert(broken);
  SyntheticNode use(at(60), AnyValue());
  bool empty = false;
  OverloadSet set =
      OverloadSet::lookup(*file, structType(structDecl), "g", &use,
                          CallSyntax::kMethodCall, [&] { empty = true; });
  // A failed declaration is no empty result: the set is marked erroneous and the callback stays
  // out, so the caller does not add a "not found" report to a problem of another kind.
  EXPECT_TRUE(set.getIsErroneous());
  EXPECT_FALSE(empty);
}

//===----------------------------------------------------------------------===//
// Resolution and its reports
//===----------------------------------------------------------------------===//

TEST_F(OverloadSetTest, ASetWithoutCandidatesHasNoneFound) {
  SyntheticNode use(at(60), AnyValue());
  OverloadSet set("f", {}, ParamBindings(*file, &use), CallSyntax::kDirectCall);
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // `emitCall` resolves with reports on and returns a null value on failure. An empty candidate
  // list gets its own wording, since there is no candidate whose reason could be given.
  CValue result = set.emitCall(operandsOf(&use, {}), emitter);
  EXPECT_FALSE(result);
  EXPECT_THAT(messages,
              ElementsAre("invalid call to 'f': no candidates found"));
}

TEST_F(OverloadSetTest, TheOneCandidateThatFitsIsTheCallee) {
  ASTDecl *decl = function("f1", "f", file, 10);
  SyntheticNode use(at(60), AnyValue());
  OverloadSet set("f", {decl}, ParamBindings(*file, &use),
                  CallSyntax::kDirectCall);
  IREmitter emitter(*file, EC_ComptimeInitializer);
  CallOperands operands = operandsOf(&use, {});
  // `filterOverloadSet` stops at the callee constant and emits no call. The operands are passed by
  // reference and stay with the test, which clears their destination itself at the end.
  PValue callee = set.filterOverloadSet(operands, /*emitErrors=*/true, emitter);
  ASSERT_TRUE(callee);
  EXPECT_TRUE(llvm::isa<FnTypeGeneratorType>(callee.get().getType()) ||
              llvm::isa<GeneratorType>(callee.get().getType()));
  EXPECT_THAT(messages, IsEmpty());
  operands.getDest().clear();
}

TEST_F(OverloadSetTest, ASetWithoutBindingsTakesThoseOfItsUse) {
  ASTDecl *decl = function("f1", "f", file, 10);
  SyntheticNode use(at(60), AnyValue());
  OverloadSet set("f", {decl}, CallSyntax::kDirectCall);
  // This constructor takes no `ParamBindings`, so the set has neither scope nor use of its own.
  // Resolution must then make do with the use expression in the operands and the scope of the
  // emitter, and still find the same callee.
  EXPECT_FALSE(set.hasParamBindings());
  IREmitter emitter(*file, EC_ComptimeInitializer);
  CallOperands operands = operandsOf(&use, {});
  EXPECT_TRUE(set.filterOverloadSet(operands, /*emitErrors=*/true, emitter));
  EXPECT_THAT(messages, IsEmpty());
  operands.getDest().clear();
}

TEST_F(OverloadSetTest, OneCandidateNotViableTellsItsReason) {
  ASTDecl *decl = function("f1", "f", file, 10);
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode arg(at(62), AnyValue());
  OverloadSet set("f", {decl}, ParamBindings(*file, &use),
                  CallSyntax::kDirectCall);
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // From here on messages carry position and severity. Without this the test could not see whether
  // the error stands at the use or at the operand.
  recordDiagnostics(sourceMgr, messages, /*withRanges=*/false);
  EXPECT_FALSE(set.emitCall(operandsOf(&use, {&arg}), emitter));
  // The candidate failed on the argument, so the error is there.
  ASSERT_EQ(messages.size(), 2u);
  // The function takes no arguments and the call passes one. With a single candidate its reason
  // becomes part of the error itself, and column 63 is the operand at offset 62, not the use at
  // 60.
  EXPECT_EQ(messages[0],
            "1:63: error: invalid call to 'f': unexpected argument");
  EXPECT_THAT(messages[1], ::testing::EndsWith("note: function declared here"));
}

TEST_F(OverloadSetTest, EveryCandidateNotViableHasANote) {
  ASTDecl *first = function("f1", "f", file, 10);
  ASTDecl *second = function("f2", "f", file, 12);
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode arg(at(62), AnyValue());
  OverloadSet set("f", {first, second}, ParamBindings(*file, &use),
                  CallSyntax::kDirectCall);
  IREmitter emitter(*file, EC_ComptimeInitializer);
  recordDiagnostics(sourceMgr, messages, /*withRanges=*/false);
  EXPECT_FALSE(set.emitCall(operandsOf(&use, {&arg}), emitter));
  // One error and one note for each of the two candidates.
  ASSERT_EQ(messages.size(), 3u);
  // With several candidates the error turns general and the reasons move to the notes. Both
  // candidates fail on the operand at offset 62, so the error still stands there.
  EXPECT_EQ(messages[0], "1:63: error: no matching function in call to 'f'");
  EXPECT_THAT(
      messages[1],
      ::testing::EndsWith("note: candidate not viable: unexpected argument"));
  EXPECT_THAT(
      messages[2],
      ::testing::EndsWith("note: candidate not viable: unexpected argument"));
}

TEST_F(OverloadSetTest, NotViableMessagesNameTheCallBySyntax) {
  struct Row {
    CallSyntax syntax;
    const char *message;
  };
  // The syntax alone picks the wording: "value" for parameter bindings and indirect calls,
  // "method" for synthetic method calls and subscripts, and no callee name for initialization,
  // copy and move. Candidates and operands are the same in each row.
  const Row rows[] = {
      {CallSyntax::kParamBindings, "no matching value in call to 'f'"},
      {CallSyntax::kIndirectCall, "no matching value in call to 'f'"},
      {CallSyntax::kMethodCallSynthetic, "no matching method in call to 'f'"},
      {CallSyntax::kSubscript, "no matching method in call to 'f'"},
      {CallSyntax::kTypeCall, "no matching function in initialization"},
      {CallSyntax::kImplicitCopy, "no matching function in implicit copy"},
      {CallSyntax::kImplicitMove, "no matching function in implicit move"},
  };
  ASTDecl *first = function("f1", "f", file, 10);
  ASTDecl *second = function("f2", "f", file, 12);
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode arg(at(62), AnyValue());
  SyntheticNode other(at(64), AnyValue());
  IREmitter emitter(*file, EC_ComptimeInitializer);
  for (const Row &row : rows) {
    // The check below reads the first message, so those of the row before have to go.
    messages.clear();
    OverloadSet set("f", {first, second}, ParamBindings(*file, &use),
                    row.syntax);
    set.setSelfResultType(ASTType(mlir::IntegerType::get(&context, 64)));
    // Two operands, so that no constructor special case applies.
    CallOperands operands = operandsOf(&use, {&arg, &other}, row.syntax);
    EXPECT_FALSE(set.filterOverloadSet(operands, /*emitErrors=*/true, emitter));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), row.message);
    operands.getDest().clear();
  }
}

TEST_F(OverloadSetTest, EquallyFitCandidatesAreAmbiguous) {
  ASTDecl *first = function("f1", "f", file, 10);
  ASTDecl *second = function("f2", "f", file, 12);
  SyntheticNode use(at(60), AnyValue());
  OverloadSet set("f", {first, second}, ParamBindings(*file, &use),
                  CallSyntax::kDirectCall);
  IREmitter emitter(*file, EC_ComptimeInitializer);
  recordDiagnostics(sourceMgr, messages, /*withRanges=*/false);
  // Neither function takes arguments, so both fit a call without operands and nothing ranks one
  // above the other. No operand is to blame, so the error stands at the use: offset 60, column 61.
  EXPECT_FALSE(set.emitCall(operandsOf(&use, {}), emitter));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "1:61: error: ambiguous call to 'f'");
  EXPECT_THAT(messages[1],
              ::testing::EndsWith("note: candidate declared here"));
  EXPECT_THAT(messages[2],
              ::testing::EndsWith("note: candidate declared here"));
}

TEST_F(OverloadSetTest, WithoutReportsEveryFailureIsSilent) {
  ASTDecl *first = function("f1", "f", file, 10);
  ASTDecl *second = function("f2", "f", file, 12);
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode arg(at(62), AnyValue());
  IREmitter emitter(*file, EC_ComptimeInitializer);
  OverloadSet none("f", {}, ParamBindings(*file, &use),
                   CallSyntax::kDirectCall);
  OverloadSet two("f", {first, second}, ParamBindings(*file, &use),
                  CallSyntax::kDirectCall);
  // Two operand lists reach three kinds of failure: `empty` finds no candidates in `none` and an
  // ambiguity in `two`, while `one` has an operand that neither function takes.
  CallOperands empty = operandsOf(&use, {});
  CallOperands one = operandsOf(&use, {&arg});
  EXPECT_FALSE(none.filterOverloadSet(empty, false, emitter));
  EXPECT_FALSE(two.filterOverloadSet(empty, false, emitter));
  EXPECT_FALSE(two.filterOverloadSet(one, false, emitter));
  // An erroneous set stays silent even when reports are asked for.
  OverloadSet erroneous("f", {first, second}, ParamBindings(*file, &use),
                        CallSyntax::kDirectCall, /*isErroneous=*/true);
  // The same set and operands without the flag would be reported as not viable. The flag means
  // that the problem has been dealt with, so the call fails without a second report.
  EXPECT_FALSE(erroneous.filterOverloadSet(one, true, emitter));
  EXPECT_THAT(messages, IsEmpty());
  empty.getDest().clear();
  one.getDest().clear();
}

TEST_F(OverloadSetTest, AnImplicitConversionNoConstructorTakesIsNamed) {
  ASTDecl *init = function("init1", "__init__", file, 10);
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode arg(at(62), AnyValue());
  OverloadSet set("__init__", {init}, ParamBindings(*file, &use),
                  CallSyntax::kImplicitConvert);
  // The self result type is the target of the conversion and supplies the second type in the
  // message. The constructor takes no arguments, so the operand cannot fit it.
  set.setSelfResultType(ASTType(i32()));
  IREmitter emitter(*file, EC_ComptimeInitializer);
  CallOperands operands =
      operandsOf(&use, {&arg}, CallSyntax::kImplicitConvert);
  EXPECT_FALSE(set.filterOverloadSet(operands, true, emitter));
  // The operand is an i64 constant; no note follows.
  EXPECT_THAT(messages, ElementsAre("cannot implicitly convert "
                                    "'__mlir_type.i64' value to "
                                    "'__mlir_type.i32'"));
  operands.getDest().clear();
}

TEST_F(OverloadSetTest, ATypePassedAsAValueIsNotAnInstance) {
  ASTDecl *init = function("init1", "__init__", file, 10);
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode arg(at(62), AnyValue());
  OverloadSet set("__init__", {init}, ParamBindings(*file, &use),
                  CallSyntax::kImplicitConvert);
  set.setSelfResultType(ASTType(i64()));
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // The operand is the type i64 itself, not an i64 number, and the target is i64 too. The plain
  // wording would say that i64 does not convert to i64, so this case has a message of its own.
  CallOperands operands(
      CallSyntax::kImplicitConvert, &use, ExprDest(EC_CallArgument),
      {ASTExprAnd<AnyValue>{AnyValue(PValue(ASTType(i64()).getPValue())),
                            &arg}});
  EXPECT_FALSE(set.filterOverloadSet(operands, true, emitter));
  EXPECT_THAT(messages,
              ElementsAre("cannot implicitly convert '__mlir_type.i64' type "
                          "as a value to an instance of '__mlir_type.i64'; "
                          "did you mean to instantiate '__mlir_type.i64'?"));
}

TEST_F(OverloadSetTest, ConstructingATypeFromItselfNeedsNoConstructor) {
  ASTDecl *init = function("init1", "__init__", file, 10);
  SyntheticNode callee(at(60), AnyValue());
  SyntheticNode arg(at(64), AnyValue());
  // A call as it would be written: callee at 60, opening parenthesis at 63, operand at 64, closing
  // one at 66. The fix-it needs a real `CallNode` to know which part to remove.
  Operand written(&arg, at(64), ArgUnpackStyle::kPositional);
  CallNode call(&callee, at(63), {written}, at(66));
  OverloadSet set("__init__", {init}, ParamBindings(*file, &call),
                  CallSyntax::kTypeCall);
  // The target i32 is also the type of the operand, the constant 7. That match is what turns a
  // failed construction into advice to drop the call.
  set.setSelfResultType(ASTType(i32()));
  IREmitter emitter(*file, EC_ComptimeInitializer);
  CallOperands operands(CallSyntax::kTypeCall, &call, ExprDest(EC_CallArgument),
                        {ASTExprAnd<AnyValue>{AnyValue(seven()), &arg}});
  recordDiagnostics(sourceMgr, messages, /*withRanges=*/false);
  EXPECT_FALSE(set.filterOverloadSet(operands, true, emitter));
  // The error is at the operand; the fix-it removes the callee's token.
  EXPECT_THAT(messages,
              ElementsAre("1:65: error: cannot construct '__mlir_type.i32' "
                          "with itself, you can remove the constructor call "
                          "[fix 60-60 '']"));
}

TEST_F(OverloadSetTest, ADeprecatedConversionWarnsWhenItIsCalled) {
  // A conversion from i32 to i64 marked as deprecated. It is viable, so the call resolves, and the
  // marking shows up just as a warning.
  ASTDecl *init = candidate("init1", "__init__", {i32()}, i64(),
                            ImplicitConversionKind::deprecated);
  SyntheticNode use(at(60), AnyValue());
  OverloadSet set("__init__", {init}, ParamBindings(*file, &use),
                  CallSyntax::kImplicitConvert);
  set.setSelfResultType(ASTType(i64()));
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // The use doubles as the operand's expression, so the warning and both edits belong at offset
  // 60.
  CallOperands operands(CallSyntax::kImplicitConvert, &use,
                        ExprDest(EC_CallArgument),
                        {ASTExprAnd<AnyValue>{AnyValue(seven()), &use}});

  // A speculative resolution chooses the same callee and warns nothing.
  EXPECT_TRUE(set.filterOverloadSet(operands, false, emitter));
  EXPECT_THAT(messages, IsEmpty());

  // Recording positions starts after the silent attempt. The same set and operands are then
  // resolved a second time, so the first attempt must leave them fit for use.
  recordDiagnostics(sourceMgr, messages, /*withRanges=*/false);
  EXPECT_TRUE(set.filterOverloadSet(operands, true, emitter));
  // A warning, a note that carries both edits, and a note at the constructor. The two edits
  // together wrap the expression: the type and an opening parenthesis go before it, a closing
  // parenthesis after it.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "1:61: warning: deprecated implicit conversion from "
                         "'__mlir_type.i32' to '__mlir_type.i64'");
  // The blank test buffer has no token to end, so both edits land at the
  // expression.
  EXPECT_THAT(messages[1],
              StartsWith("1:61: note: call '__mlir_type.i64(...)' explicitly"));
  EXPECT_THAT(messages[1],
              ::testing::HasSubstr("[fix 60-60 '__mlir_type.i64(']"));
  EXPECT_THAT(messages[1], ::testing::HasSubstr("[fix 60-60 ')']"));
  EXPECT_THAT(messages[2],
              ::testing::EndsWith("note: implicit constructor for "
                                  "'__mlir_type.i64' declared here"));
}

TEST_F(OverloadSetTest, AStaticWinnerIsCalledWithoutItsReceiver) {
  // The function has no arguments at all, so it fits the call just as long as the receiver is not
  // counted as an operand.
  ASTDecl *onlyStatic = candidate("s1", "m", {}, {});
  onlyStatic->getOpAs<FnOp>().setIsStatic(true);
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode receiver(at(58), AnyValue());
  IREmitter emitter(*file, EC_ComptimeInitializer);

  OverloadSet statics("m", {onlyStatic}, ParamBindings(*file, &use),
                      CallSyntax::kMethodCall);
  CallOperands operands = operandsOf(&use, {}, CallSyntax::kMethodCall);
  operands.addSelf({AnyValue(seven()), &receiver});
  EXPECT_TRUE(statics.filterOverloadSet(operands, true, emitter));
  // Resolution edits the operand list: once the static function is chosen, the receiver is taken
  // out and the size falls from 1 to 0, matching a function without arguments.
  EXPECT_FALSE(operands.hasSelfOperand());
  EXPECT_EQ(operands.size(), 0u);

  // Equally fit, the method on the receiver wins and keeps it.
  ASTDecl *method = candidate("m1", "m", {i32()}, {});
  OverloadSet both("m", {onlyStatic, method}, ParamBindings(*file, &use),
                   CallSyntax::kMethodCall);
  // A new list is needed because the first one has lost its receiver. The method takes the i32
  // receiver as its one argument, so this time the size stays 1.
  CallOperands again = operandsOf(&use, {}, CallSyntax::kMethodCall);
  again.addSelf({AnyValue(seven()), &receiver});
  EXPECT_TRUE(both.filterOverloadSet(again, true, emitter));
  EXPECT_TRUE(again.hasSelfOperand());
  EXPECT_EQ(again.size(), 1u);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(OverloadSetTest, OperandsGoToMemoryOnceEach) {
  // An i32 passed by reference, as both arguments expect. The conventions below differ, which
  // decides the memory form each operand should get.
  mlir::Type inMemory =
      RefType::get(i32(), AnyOriginAttr::get(&context, true), 0u);
  ASTDecl *decl = candidate(
      "f1", "f", {inMemory, inMemory}, {}, ImplicitConversionKind::none,
      {ArgConvention::read_mem, ArgConvention::owned_in_mem});
  FnTypeGeneratorType signature = decl->getOpAs<FnOp>().getFullSignature();
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode first(at(62), AnyValue());
  SyntheticNode second(at(64), AnyValue());
  CallOperands operands(CallSyntax::kDirectCall, &use,
                        ExprDest(EC_CallArgument),
                        {ASTExprAnd<AnyValue>{AnyValue(seven()), &first},
                         ASTExprAnd<AnyValue>{AnyValue(seven()), &second}});
  // The third entry names the first operand again. By then that operand is already in memory, so
  // the function has to notice it and not convert it a second time.
  llvm::SmallVector<OperandNeedingOrigin> list = {
      {0, 0, ASTType(i32()), signature},
      {1, 1, ASTType(i32()), signature},
      {0, 0, ASTType(i32()), signature}};
  // Without insertion point the operands take compile-time memory forms.
  IREmitter emitter(*file, EC_ComptimeInitializer);
  ASSERT_TRUE(succeeded(OverloadSet::emitOperandsNeedingOriginsToMemory(
      list, operands, emitter)));
  // The form follows the argument's convention: the operand for `read_mem` becomes a PMB value and
  // the one for `owned_in_mem` a PMR value. The expression has to survive the change, or later
  // reports on the operand would lose their place.
  EXPECT_TRUE(operands.getOperands()[0].value.ir.getIfPMBValue());
  EXPECT_TRUE(operands.getOperands()[1].value.ir.getIfPMRValue());
  EXPECT_EQ(operands.getOperands()[0].value.expr, &first);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(OverloadSetTest, ASynthesizedMemberThatCanNeverBeCalledIsNoCandidate) {
  // The constraint in the signature is the constant `false`, so no call can satisfy it.
  ASTDecl *never =
      function("copy1", "f", file, 10,
               "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[] "
               "{<false, loc(\"t.zarn\":1:2)>}>>");
  never->getOpAs<FnOp>().setSynthetic(true);
  ASTDecl *ordinary =
      function("copy2", "f", file, 12,
               "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[] "
               "{<false, loc(\"t.zarn\":1:2)>}>>");
  // It takes both traits: being synthetic and having a constraint that is false. `ordinary` has
  // just the second and "g" has neither, so both remain candidates.
  EXPECT_TRUE(OverloadSet::isNeverCallableSynthesizedCandidate(*never));
  EXPECT_FALSE(OverloadSet::isNeverCallableSynthesizedCandidate(*ordinary));
  EXPECT_FALSE(OverloadSet::isNeverCallableSynthesizedCandidate(
      *function("g", "g", file, 14)));

  SyntheticNode use(at(60), AnyValue());
  SyntheticNode arg(at(62), AnyValue());
  OverloadSet set("f", {never}, ParamBindings(*file, &use),
                  CallSyntax::kDirectCall);
  IREmitter emitter(*file, EC_ComptimeInitializer);
  EXPECT_FALSE(set.emitCall(operandsOf(&use, {&arg}), emitter));
  // The synthesized function is dropped before operands are matched. Otherwise the extra operand
  // would give "unexpected argument" about a function that nobody wrote.
  EXPECT_THAT(messages,
              ElementsAre("invalid call to 'f': no candidates found"));
}

TEST_F(OverloadSetTest, ASpeculativeCalleeReportsNothing) {
  // A nested function referring to itself has no callee constant.
  ASTDecl *outer = function("outer", "outer", file, 10);
  outer->setResolvedness(DeclResolvedness::body);
  ASTDecl *inner = function("inner", "inner", outer, 12);
  SyntheticNode use(at(60), AnyValue());
  // The bindings are scoped to `inner` itself, so asking for its callee is a reference from inside
  // its own body.
  ParamBindings bindings(*inner, &use);
  VerifiedParamBindings none;

  // The answer is the same null callee with or without reports; `emitErrors` decides just whether
  // the reason is told.
  EXPECT_FALSE(OverloadSet::getCallee(*inner, bindings, CallSyntax::kDirectCall,
                                      none, /*emitErrors=*/false));
  EXPECT_THAT(messages, IsEmpty());

  EXPECT_FALSE(OverloadSet::getCallee(*inner, bindings, CallSyntax::kDirectCall,
                                      none, /*emitErrors=*/true));
  EXPECT_THAT(messages,
              ElementsAre("recursive references to nested functions are not "
                          "supported; define 'inner' at file scope",
                          "nested function declared here"));
}

TEST_F(OverloadSetTest, AnInconclusiveWinnerIsDeferredWhereThatIsPossible) {
  // Nothing proves or refutes a free flag.
  ASTDecl *decl = candidate("f1", "f", {}, {}, ImplicitConversionKind::none, {},
                            {constraint("p", 40)});
  SyntheticNode use(at(60), AnyValue());
  OverloadSet set("f", {decl}, ParamBindings(*file, &use),
                  CallSyntax::kDirectCall);

  DeferredTypingContext deferred;
  // The deferring context is what sets this emitter apart from `strict` below. The set and the
  // operands are the same for both.
  IREmitter deferring(*file, EC_ComptimeInitializer, &deferred);
  CallOperands operands = operandsOf(&use, {});
  EXPECT_TRUE(set.filterOverloadSet(operands, true, deferring));
  // The call resolves, and the open constraint is handed to the context to be settled later. It is
  // recorded at the use, offset 60, and not at offset 40 where it was declared.
  ASSERT_EQ(deferred.getDeferredConstraints().size(), 1u);
  EXPECT_EQ(deferred.getDeferredConstraints()[0].loc, at(60));
  EXPECT_THAT(messages, IsEmpty());

  // With nowhere to put the open constraint, the same winner counts as a failure, and the report
  // ends by asking for evidence.
  IREmitter strict(*file, EC_ComptimeInitializer);
  EXPECT_FALSE(set.filterOverloadSet(operands, true, strict));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(),
            "invalid call to 'f': lacking evidence to prove correctness");
  EXPECT_THAT(messages.back(), StartsWith("provide evidence for "));
}

TEST_F(OverloadSetTest, LookupAndResolveFindsTheMember) {
  ASTDecl *structDecl = structWithField("f");
  function("m1", "m", structDecl, 22);
  SyntheticNode use(at(60), AnyValue());
  IREmitter emitter(*file, EC_ComptimeInitializer);
  CallOperands operands = operandsOf(&use, {});
  int empty = 0;
  EXPECT_TRUE(OverloadSet::lookupAndResolve(
      structType(structDecl), "m", operands, [&] { ++empty; }, true, emitter));
  // Reports are on, yet nothing is written for the missing name: telling the user about it is left
  // to the callback, which runs for "n" and not for "m".
  EXPECT_FALSE(OverloadSet::lookupAndResolve(
      structType(structDecl), "n", operands, [&] { ++empty; }, true, emitter));
  EXPECT_EQ(empty, 1);
  EXPECT_THAT(messages, IsEmpty());
}

//===----------------------------------------------------------------------===//
// Silent resolutions kept for reuse
//===----------------------------------------------------------------------===//

/// What an operator call's silent resolution is asked with.
struct SilentCall {
  // A plain record of the inputs, so that a test can copy one call and change a single detail.
  // `keyOf` turns it into an emitter and operands.
  ASTDecl *scope = nullptr;
  bool withBuilder = true;
  ExprContext paramContext = EC_ComptimeInitializer;
  // Takes effect just with `withBuilder` false, as `keyOf` passes it on to the emitter made
  // without a builder.
  DeferredTypingContext *deferred = nullptr;
  ParserListener *listener = nullptr;
  std::string name = "m";
  ASTType base;
  CallSyntax syntax = CallSyntax::kOperator;
  ExprContext destContext = EC_OperatorArgument;
  ASTType expected;
  // When set, it takes precedence over `expected`, and the result goes to this target.
  const ExprNode *target = nullptr;
  const ExprNode *use = nullptr;
  std::vector<OperandValue> operands;
  std::optional<ASTExprAnd<AnyValue>> self;
};

class SilentResolutionTest : public OverloadSetTest {
protected:
  void SetUp() override {
    OverloadSetTest::SetUp();
    // The base set-up runs first because the builder is placed at the end of the module's body.
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
  }

  /// A fresh SSA value of type `type`.
  mlir::Value value(mlir::Type type) {
    // Each call creates a new op, so two values of one type are still distinct, which lets the
    // tests check that a key follows the value and not just its type.
    return ParamConstantOp::create(
               *builder, builder->getUnknownLoc(),
               llvm::cast<mlir::TypedAttr>(SingletonAttr::get(type)))
        .getResult();
  }

  std::optional<llvm::SmallVector<uintptr_t, 16>>
  keyOf(const SilentCall &call) {
    std::optional<IREmitter> emitter;
    // The two forms of emitter are built differently: one works at an insertion point, the other
    // at compile time in a given context. The parameter context and the deferred typing are read
    // just for the second form.
    if (call.withBuilder)
      emitter.emplace(*call.scope, *builder);
    else
      emitter.emplace(*call.scope, call.paramContext, call.deferred);
    // The listener sits on the shared state, so it is set for this one question and removed again
    // before returning. Left in place, it would affect the keys of the calls that follow.
    state->setListener(call.listener);
    ExprDest dest = call.target     ? ExprDest(call.target, call.destContext)
                    : call.expected ? ExprDest(call.expected, call.destContext)
                                    : ExprDest(call.destContext);
    CallOperands operands(call.syntax, call.use, std::move(dest));
    for (const OperandValue &operand : call.operands) {
      operands.add(operand.keyword, operand.value, operand.unpackStyle);
      // `add` takes no read point, so it is filled in afterwards on the operand just added.
      operands.getOperands().back().readPoint = operand.readPoint;
    }
    // The receiver comes after the other operands have been added, and `addSelf` is what puts it
    // in its place.
    if (call.self)
      operands.addSelf(*call.self);
    std::optional<llvm::SmallVector<uintptr_t, 16>> key =
        OverloadSet::getSilentResolutionKey(call.base, call.name, operands,
                                            *emitter);
    operands.getDest().clear();
    state->setListener(nullptr);
    return key;
  }

  std::optional<mlir::OpBuilder> builder;
};

TEST_F(SilentResolutionTest, CallsThatMayResolveApartNeverShareAKey) {
  ASTDecl *other = addFn("other", file);
  // Two values of the same type, so that swapping one for the other changes nothing but the
  // identity of the operand.
  mlir::Value a = value(i64());
  mlir::Value b = value(i64());
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode elsewhere(at(70), AnyValue());
  SyntheticNode lhs(at(62), AnyValue());
  SyntheticNode rhs(at(64), AnyValue());
  DeferredTypingContext deferred;
  NiceMock<MockListener> listener;
  auto positional = [](AnyValue value, const ExprNode *expr) {
    return OperandValue{{}, {value, expr}, ArgUnpackStyle::kPositional};
  };

  // The call the rows are measured against: an operator "m" on i64 with an owned runtime value and
  // a compile-time constant.
  SilentCall base;
  base.scope = file;
  base.base = ASTType(i64());
  base.use = &use;
  base.operands = {positional(AnyValue(SRValue(a)), &lhs),
                   positional(AnyValue(PValue(intValue(1))), &rhs)};

  // One change to the base call and what it should do to the key. With the defaults a row expects
  // a key that differs from the base.
  struct Row {
    const char *what;
    std::function<void(SilentCall &)> change;
    /// Whether the call has a key; false when it is never kept.
    bool keyed = true;
    /// Whether it is the base call as far as resolution can tell.
    bool sameAsBase = false;
  };
  // The method names probe how text is packed into whole words. "__iadd__x" and "__iadd__y" share
  // their first 8 bytes, so a key that kept one 64-bit word of the name would merge them. "m"
  // followed by a zero byte looks like "m" padded with zeros, so the length has to count as well.
  // Rows that end in `false` must give no key, because more than the key's contents bears on the
  // result.
  const Row rows[] = {
      {"the base call", [](SilentCall &) {}, true, true},
      {"the same call at another place",
       [&](SilentCall &call) {
         // Just the expressions change, and they say where something was written. A key that held
         // them would stop equal calls in different places from sharing a resolution.
         call.use = &elsewhere;
         call.operands[0].value.expr = &rhs;
         call.operands[1].value.expr = &lhs;
       },
       true, true},
      {"another scope", [&](SilentCall &call) { call.scope = other; }},
      {"an emitter without builder",
       [](SilentCall &call) { call.withBuilder = false; }},
      {"an emitter without builder in another parameter context",
       [](SilentCall &call) {
         call.withBuilder = false;
         call.paramContext = EC_ParameterList;
       }},
      {"another method", [](SilentCall &call) { call.name = "n"; }},
      {"a method whose name starts with the base one",
       [](SilentCall &call) { call.name = "m_"; }},
      {"a method whose name differs past its first word",
       [](SilentCall &call) { call.name = "__iadd__x"; }},
      {"a method whose name differs in its last byte only",
       [](SilentCall &call) { call.name = "__iadd__y"; }},
      {"a method whose name ends in a zero byte",
       [](SilentCall &call) { call.name = std::string("m\0", 2); }},
      {"another receiver type",
       [&](SilentCall &call) { call.base = ASTType(i32()); }},
      {"the reflected form",
       [](SilentCall &call) { call.syntax = CallSyntax::kReversedOperator; }},
      {"a receiver put first",
       [&](SilentCall &call) {
         // The receiver has the same type and form as the base call's first operand, so a key must
         // show that it is there and not just list operand types.
         call.self = ASTExprAnd<AnyValue>{AnyValue(SRValue(b)), &lhs};
       }},
      {"an expected result type",
       [&](SilentCall &call) { call.expected = ASTType(i64()); }},
      {"another expected result type",
       [&](SilentCall &call) { call.expected = ASTType(i32()); }},
      {"another destination context",
       [](SilentCall &call) { call.destContext = EC_CallArgument; }},
      {"an owned operand borrowed instead",
       [&](SilentCall &call) {
         // The same SSA value, now borrowed instead of owned. The form must be part of the key,
         // since it can decide which overload fits.
         call.operands[0].value.ir = AnyValue(SBValue(a));
       }},
      {"another operand of the same type",
       [&](SilentCall &call) {
         call.operands[0].value.ir = AnyValue(SRValue(b));
       }},
      {"another compile-time value",
       [&](SilentCall &call) {
         call.operands[1].value.ir = AnyValue(PValue(intValue(2)));
       }},
      {"a compile-time value of another type",
       [&](SilentCall &call) {
         // The number is still 1, but of type i32 instead of i64.
         call.operands[1].value.ir =
             AnyValue(PValue(mlir::IntegerAttr::get(i32(), 1)));
       }},
      {"an operand passed by keyword",
       [&](SilentCall &call) {
         call.operands[1].keyword = name("x");
         call.operands[1].unpackStyle = ArgUnpackStyle::kKeyword;
       }},
      {"an operand unpacked",
       [](SilentCall &call) {
         call.operands[1].unpackStyle = ArgUnpackStyle::kPositionalUnpack;
       }},
      {"one operand fewer", [](SilentCall &call) { call.operands.pop_back(); }},
      {"the operands swapped",
       [](SilentCall &call) { std::swap(call.operands[0], call.operands[1]); }},
      {"a result with a place to go",
       [&](SilentCall &call) { call.target = &elsewhere; }, false},
      {"an operand read where it was written",
       [](SilentCall &call) {
         // The record of later writes is empty, but having one at all is enough to rule out a key.
         call.operands[0].readPoint.writes =
             std::make_shared<const LaterWrites>();
       },
       false},
      {"an operand without value",
       [](SilentCall &call) { call.operands[1].value.ir = AnyValue(); }, false},
      {"an emitter that defers typing",
       [&](SilentCall &call) {
         // Both settings are needed: with a builder, `keyOf` would ignore the deferred context.
         call.withBuilder = false;
         call.deferred = &deferred;
       },
       false},
      {"a listener following the calls",
       [&](SilentCall &call) { call.listener = &listener; }, false},
  };

  std::optional<llvm::SmallVector<uintptr_t, 16>> baseKey = keyOf(base);
  ASSERT_TRUE(baseKey);
  std::vector<std::pair<const char *, llvm::SmallVector<uintptr_t, 16>>> seen;
  for (const Row &row : rows) {
    SilentCall call = base;
    row.change(call);
    std::optional<llvm::SmallVector<uintptr_t, 16>> key = keyOf(call);
    // An assertion and not an expectation, because the comparisons below read the key.
    ASSERT_EQ(key.has_value(), row.keyed) << row.what;
    if (!key)
      continue;
    // Rows equal to the base are compared with it alone and then left out of `seen`, where they
    // would clash with one another.
    EXPECT_EQ(*key == *baseKey, row.sameAsBase) << row.what;
    if (row.sameAsBase)
      continue;
    // Comparing with the base is not enough: two changed calls may both differ from it and still
    // share a key, as the two long method names could. Each new key is therefore checked against
    // those gathered before it.
    for (const auto &[what, earlier] : seen)
      EXPECT_NE(*key, earlier) << row.what << " and " << what;
    seen.emplace_back(row.what, *key);
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(SilentResolutionTest, AResolutionIsReusedUntilADeclarationChanges) {
  ASTDecl *structDecl = structWithField("f");
  function("m1", "m", structDecl, 22);
  SyntheticNode use(at(60), AnyValue());
  IREmitter emitter(*file, EC_ComptimeInitializer);
  ASTType type = structType(structDecl);
  CallOperands operands = operandsOf(&use, {}, CallSyntax::kOperator);
  // The key is taken first, so the test can look into the state's table directly. The check below
  // starts from an empty slot, so a later hit can come just from the resolution that follows.
  std::optional<llvm::SmallVector<uintptr_t, 16>> key =
      OverloadSet::getSilentResolutionKey(type, "m", operands, emitter);
  ASSERT_TRUE(key);
  EXPECT_FALSE(state->lookupResolvedOperator(*key));

  // The first resolution is kept under its key and found again.
  PValue callee =
      OverloadSet::lookupAndResolveSilently(type, "m", operands, emitter);
  ASSERT_TRUE(callee);
  // Attributes are uniqued in the MLIR context, so comparing them tells whether both are the same
  // callee.
  EXPECT_EQ(state->lookupResolvedOperator(*key), callee.get());
  EXPECT_EQ(OverloadSet::lookupAndResolveSilently(type, "m", operands, emitter),
            callee);

  // What is kept is what the next resolution with the key gives.
  mlir::TypedAttr planted = intValue(5);
  state->rememberResolvedOperator(*key, planted);
  EXPECT_EQ(
      OverloadSet::lookupAndResolveSilently(type, "m", operands, emitter).get(),
      planted);

  // Once a declaration changes, the call is resolved again.
  addFn("later", file);
  // The new function has nothing to do with "m", yet the entry is gone: a change of declarations
  // drops it without asking which names are affected. The real callee returns, and not the planted
  // 5.
  EXPECT_FALSE(state->lookupResolvedOperator(*key));
  EXPECT_EQ(OverloadSet::lookupAndResolveSilently(type, "m", operands, emitter),
            callee);

  // A resolution that finds nothing keeps nothing.
  std::optional<llvm::SmallVector<uintptr_t, 16>> missing =
      OverloadSet::getSilentResolutionKey(type, "n", operands, emitter);
  // The failing call does have a key, so the empty slot below comes from the failure itself. A
  // kept failure could hide a function added later.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(
      OverloadSet::lookupAndResolveSilently(type, "n", operands, emitter));
  EXPECT_FALSE(state->lookupResolvedOperator(*missing));
  EXPECT_THAT(messages, IsEmpty());
  operands.getDest().clear();
}

TEST_F(OverloadSetTest, LackingEvidenceForOneCandidate) {
  ASTDecl *decl = function("f1", "f", file, 10);
  SyntheticNode use(at(60), AnyValue());
  llvm::SmallVector<OverloadSet::CandidateRecord, 2> records;
  // Accepted without conversions, with one constraint that cannot be settled. The candidate fits
  // otherwise, so the report speaks of evidence and not of a mismatch.
  records.emplace_back(decl, accepted(0, false, 0, 0, {constraint("p", 40)}));
  OverloadSet::emitInconclusiveCandidatesError(*state, &use, "f", records,
                                               /*canDefer=*/true);
  // The report is checked at its start and end: the error, the candidate, the constraint, and last
  // the request for evidence. A lone candidate gets no note about deferral, although `canDefer` is
  // true.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(),
            "invalid call to 'f': lacking evidence to prove correctness");
  EXPECT_EQ(messages[1], "cannot prove constraint for candidate");
  EXPECT_THAT(messages[2],
              StartsWith("constraint declared here needs evidence for "));
  EXPECT_EQ(messages.back(), "provide evidence for the constraint here to aid "
                             "in candidate selection");
}

TEST_F(OverloadSetTest, LackingEvidenceToSelectACandidate) {
  ASTDecl *first = function("f1", "f", file, 10);
  ASTDecl *second = function("f2", "f", file, 12);
  ASTDecl *third = function("f3", "f", file, 14);
  SyntheticNode use(at(60), AnyValue());
  llvm::SmallVector<OverloadSet::CandidateRecord, 3> records;
  // Two candidates with the same counter of 4, of which just the first has open constraints, and a
  // rejected third. The second is valid but cannot win until the first is ruled out.
  records.emplace_back(
      first,
      accepted(4, false, 0, 0, {constraint("p", 40), constraint("q", 42)}));
  records.emplace_back(second, accepted(4));
  records.emplace_back(third, invalid());
  OverloadSet::emitInconclusiveCandidatesError(*state, &use, "", records,
                                               /*canDefer=*/true);
  ASSERT_GE(messages.size(), 4u);
  // The empty name makes this an "indirect call". The counter of 4 is told as 2 conversions, so it
  // runs in steps of two for each implicit conversion.
  EXPECT_EQ(messages.front(),
            "ambiguous indirect call: lacking evidence to select candidate, "
            "each candidate requires 2 implicit conversions, disambiguate "
            "with an explicit cast");
  EXPECT_EQ(messages[1], "cannot prove or disprove constraints for candidate");
  EXPECT_THAT(messages, ::testing::Contains(
                            "candidate is valid but cannot be selected until "
                            "other candidates are disproved"));
  ASSERT_GE(messages.size(), 2u);
  // With two open constraints the text turns plural, and "for or against" replaces "for", as
  // disproving the first candidate would also settle the choice.
  EXPECT_EQ(messages[messages.size() - 2],
            "provide evidence for or against the constraints here to aid in "
            "candidate selection");
  // Added because `canDefer` is true while more than one candidate is still in play.
  EXPECT_EQ(messages.back(), "body constraints cannot be deferred because "
                             "more than one candidate is inconclusive");
  // The invalid candidate's reason is never shown.
  EXPECT_THAT(messages, ::testing::Not(::testing::Contains("dropped")));
}

TEST_F(OverloadSetTest, ACallThroughAValueCannotProveItsConstraint) {
  SyntheticNode use(at(60), AnyValue());
  llvm::SmallVector<OverloadSet::CandidateRecord, 1> records;
  // A call through a value has no declaration, so the record holds null and the report must do
  // without one.
  records.emplace_back(nullptr,
                       accepted(0, false, 0, 0, {constraint("p", 40)}));
  recordDiagnostics(sourceMgr, messages, /*withRanges=*/false);
  OverloadSet::emitInconclusiveCandidatesError(*state, &use, "", records,
                                               /*canDefer=*/false);
  // With no candidate to point at, both notes stand at the use, column 61, and the first leaves
  // out "for candidate".
  EXPECT_THAT(messages,
              ElementsAre("1:61: error: invalid indirect call: lacking "
                          "evidence to prove correctness",
                          "1:61: note: cannot prove constraint",
                          "1:61: note: provide evidence for the constraint "
                          "here to aid in candidate selection"));
}

TEST_F(OverloadSetTest, AConstructorProbeOfATypeWithoutConstructors) {
  ASTDecl *structDecl = structWithField("f");
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode arg(at(62), AnyValue());
  CallOperands operands =
      operandsOf(&use, {&arg}, CallSyntax::kImplicitConvert);
  // The pair keeps two answers apart: whether a constructor was found and whether the question
  // could be answered. A struct without constructors gives a clear no, so the second part is true.
  auto [constructor, answered] =
      OverloadSet::canConstructType(structType(structDecl), operands, *file);
  EXPECT_FALSE(constructor);
  EXPECT_TRUE(answered);

  // For the error type both parts are false: nothing was found, and nothing can be concluded from
  // that. It stays silent like the first probe.
  auto [none, failed] = OverloadSet::canConstructType(
      ASTType(state->getTypeCheckErrorType()), operands, *file);
  EXPECT_FALSE(none);
  EXPECT_FALSE(failed);
  EXPECT_THAT(messages, IsEmpty());
  operands.getDest().clear();
}

//===----------------------------------------------------------------------===//
// Printing
//===----------------------------------------------------------------------===//

/// What `dump` writes to the error stream.
static std::string dumped(const OverloadSet &set) {
  ::testing::internal::CaptureStderr();
  // GoogleTest allows one capture of the error stream at a time, so a caller must end its own
  // capture before it calls this.
  set.dump();
  return ::testing::internal::GetCapturedStderr();
}

TEST_F(OverloadSetTest, DumpListsTheCandidatesAndTheSyntax) {
  ASTDecl *first = function("f1", "f", file, 10);
  SyntheticNode use(at(60), AnyValue());
  ::testing::internal::CaptureStderr();
  // The set prints its candidates through the declaration's own `dump`. Capturing that text first
  // keeps the expected string independent of how a declaration is printed.
  first->dump();
  std::string firstDump = ::testing::internal::GetCapturedStderr();

  OverloadSet erroneous("g", {first}, ParamBindings(*file, &use),
                        CallSyntax::kMethodCall, /*isErroneous=*/true);
  // The text is matched whole, line breaks included. It shows the wording for a set without bound
  // parameters and the marker that an erroneous set ends with.
  EXPECT_EQ(dumped(erroneous), "OverloadSet{ g base name,  functions:\n\t" +
                                   firstDump +
                                   "\nno bound params, method_call call "
                                   "syntax, <ERRONEOUS>\n}\n");
}

TEST_F(OverloadSetTest, DumpShowsTheBoundParameters) {
  SyntheticNode use(at(60), AnyValue());
  SyntheticNode bound(at(62), AnyValue());
  ParamBindings bindings(*file, &use);
  bindings.add(&bound, AnyValue(PValue(intValue(3))), mlir::StringAttr());
  ::testing::internal::CaptureStderr();
  // Has to be dumped before the bindings are moved into the set below.
  bindings.dump();
  std::string bindingsDump = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(bindingsDump, StartsWith("CallOperands{ 1 pos args, 0 kw args"));

  OverloadSet set("f", {}, std::move(bindings), CallSyntax::kDirectCall);
  // One bound value is enough, even for a set without candidates. The dump then shows the bindings
  // in place of "no bound params".
  EXPECT_TRUE(set.hasBoundValues());
  EXPECT_EQ(dumped(set), "OverloadSet{ f base name,  functions:\nparam "
                         "bindings: " +
                             bindingsDump + "direct_call call syntax\n}\n");
}

} // namespace
