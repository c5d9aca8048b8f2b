//===- TypeCheckedParamsTest.cpp - Type-checked parameter lists -----------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"

#include "Dialect/BROX/IR/BROXDialect.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <deque>
#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks how a hand-built list of parsed parameters turns into typed entries, defaults,
// constraints and declarations. Each test fills a ParsedParamList with param() and node(), hands
// it to TypeCheckedParamList::create together with a function declaration that serves as the
// scope, and then compares the getters of the result and the collected messages. No source text is
// parsed, so a source offset passed to at() is what identifies an entry in locations and in
// declarations. Constraints are looked at only after emitBodyConstraints() has run on the created
// list.
class TypeCheckedParamsTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
    dialect = context.getLoadedDialect<BROXDialect>();
    fn = addFn("f", file);
    // The declaration is made by hand and not by the resolver, so its state has to be set by hand
    // too before lists are created in it.
    fn->setResolvedness(DeclResolvedness::body);
  }

  /// A node that emits as `value`; kept alive for the test.
  ExprNode *node(AnyValue value, unsigned offset = 20) {
    // The offset defaults to 20 for every node, so a test that cares about where an expression is
    // located must pass its own.
    return &nodes.emplace_back(at(offset), std::move(value));
  }
  // A type expression is a node whose value is the type itself. The same kind of node given as a
  // default or a condition therefore yields a value of the wrong sort, which several tests rely
  // on.
  ExprNode *typeNode(mlir::Type type) { return node(PValue(type)); }

  // Builds one entry as the parser would leave it. A null `type` means that no annotation was
  // written and a null `init` that there is no default. Variadic and convention settings are not
  // covered here; tests set them on the returned entry before using it.
  ParsedArgument param(llvm::StringRef paramName, ExprNode *type,
                       unsigned offset,
                       ParsedArgument::KWArgHandling handling =
                           ParsedArgument::PositionalOrKeyword,
                       ExprNode *init = nullptr) {
    ParsedArgument entry;
    entry.loc = at(offset);
    entry.name = name(paramName);
    entry.typeExpr = type;
    entry.initExpr = init;
    entry.kwArgHandling = handling;
    return entry;
  }

  mlir::Type i64;
  BROXDialect *dialect = nullptr;
  ASTDecl *fn = nullptr;
  // Parsed entries hold raw pointers to these nodes. A deque keeps its elements in place when it
  // grows at the end, whereas a vector could move them and leave earlier pointers dangling.
  std::deque<SyntheticNode> nodes;
};

// An empty list is valid: create() succeeds, emitting constraints adds nothing, and the attribute
// is still built.
TEST_F(TypeCheckedParamsTest, AnEmptyListHasNoEntries) {
  ParsedParamList parsed;
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list);
  list->emitBodyConstraints();
  PogListAttr attr = list->getParamListAttr();
  EXPECT_TRUE(attr.getPogs().empty());
  EXPECT_TRUE(attr.getBodyConstraints().empty());
  // A list with a variadic parameter reports read_mem here (see
  // AVariadicParameterCarriesItsElementConvention), so a list without one must report something
  // else.
  EXPECT_NE(attr.getOrigVariadicConvention(), ArgConvention::read_mem);
  EXPECT_THAT(messages, IsEmpty());
}

// Uses one parameter of each handling in the order inferred, positional-only, positional or
// keyword, keyword-only, each at its own offset so that the parallel lists can be matched up.
TEST_F(TypeCheckedParamsTest, ParametersAreTypedKindedAndDeclared) {
  ParsedParamList parsed;
  parsed.params.push_back(
      param("T", typeNode(i64), 10, ParsedArgument::Inferred));
  parsed.params.push_back(
      param("a", typeNode(i64), 12, ParsedArgument::PositionalOnly));
  parsed.params.push_back(param("b", typeNode(i64), 14));
  parsed.params.push_back(
      param("c", typeNode(i64), 16, ParsedArgument::KeywordOnly));
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list);
  EXPECT_THAT(messages, IsEmpty());
  // The getters return parallel lists: index 1 is "a" in the names, kinds, locations, parameters
  // and defaults alike. An entry missing from one of them would shift everything behind it.
  EXPECT_THAT(list->getNames(),
              ElementsAre(name("T"), name("a"), name("b"), name("c")));
  EXPECT_THAT(list->getPassingKinds(),
              ElementsAre(PassingKind::inferred, PassingKind::pos,
                          PassingKind::pos_or_kw, PassingKind::kw));
  EXPECT_THAT(list->getLocations(),
              ElementsAre(at(10), at(12), at(14), at(16)));
  ASSERT_EQ(list->getParams().size(), 4u);
  // Nothing outside shadows "a", so its declaration keeps the name.
  EXPECT_EQ(list->getParams()[1].getName(), name("a"));
  EXPECT_EQ(list->getParams()[1].getType(), i64);
  // A parameter without a default still takes a slot, holding a null attribute, which keeps the
  // defaults parallel to the parameters.
  EXPECT_THAT(list->getDefaults(),
              ElementsAre(mlir::TypedAttr(), mlir::TypedAttr(),
                          mlir::TypedAttr(), mlir::TypedAttr()));

  // Each parameter is a value of the declaration's scope.
  ASTDecl *declared = nullptr;
  // The declaration is searched by parent and location because offset 12 belongs to "a" alone in
  // this list.
  for (ASTDecl *candidate : resolver->getAllDecls())
    if (candidate->getParent() == fn && candidate->getLoc() == at(12))
      declared = candidate;
  ASSERT_TRUE(declared);
  // std::get requires the declaration to hold an attribute value, and the null-tolerant cast then
  // turns a missing or different attribute into a test failure instead of a crash.
  auto ref = llvm::dyn_cast_or_null<ParamDeclRefAttr>(
      std::get<mlir::TypedAttr>(declared->getValue()));
  ASSERT_TRUE(ref);
  // The reference is compared with the name stored in the list and not with the literal "a", since
  // the two have to agree for lookups to reach the right parameter.
  EXPECT_EQ(ref.getName(), list->getParams()[1].getName());

  PogListAttr attr = list->getParamListAttr();
  EXPECT_EQ(attr.getPogs().size(), 4u);
  EXPECT_NE(attr.getOrigVariadicConvention(), ArgConvention::read_mem);
}

// Checking goes on after the first bad entry: both "a" and "b" are reported, in list order, and
// only then does create() return no list.
TEST_F(TypeCheckedParamsTest, FailingParametersAreAllReported) {
  ParsedParamList parsed;
  parsed.params.push_back(param("a", nullptr, 10));
  ParsedArgument byRef = param("b", typeNode(i64), 12);
  // The convention must be set before push_back, which stores a copy; changing `byRef` afterwards
  // would not reach the list.
  byRef.convention = ParsedArgument::Ref;
  parsed.params.push_back(byRef);
  ParsedArgument fine = param("c", typeNode(i64), 14);
  parsed.params.push_back(fine);
  EXPECT_FALSE(TypeCheckedParamList::create(parsed, *fn));
  EXPECT_THAT(messages,
              ElementsAre("parameters must always have a type",
                          "parameters must always be passed by-value"));
  // create() marks failures in the caller's own entries. "c" stays unmarked although the list as a
  // whole is rejected, so the flag tells which parameter was at fault.
  EXPECT_TRUE(parsed.params[0].erroneous);
  EXPECT_FALSE(parsed.params[2].erroneous);
}

// The annotation of "a" evaluates to the value 3 where a type is needed. The list fails, but both
// names are declared all the same, so that later uses of "a" do not add an unknown-name error.
TEST_F(TypeCheckedParamsTest, AParameterWhoseTypeFailsIsStillDeclared) {
  ParsedParamList parsed;
  ParsedArgument notAType = param("a", node(PValue(intValue(3))), 10);
  // Made variadic so that the clearing of this property on failure can be observed below.
  notAType.vararg = ParsedArgument::PosVararg;
  parsed.params.push_back(notAType);
  parsed.params.push_back(param("b", typeNode(i64), 12));
  EXPECT_FALSE(TypeCheckedParamList::create(parsed, *fn));
  EXPECT_THAT(messages, ElementsAre("expected a type, not a value"));
  // It is no longer variadic, and its name still resolves, to an error type.
  EXPECT_FALSE(parsed.params[0].isVariadic());
  unsigned declared = 0;
  // Counts the children of `fn`, each of which must be a parameter reference.
  for (ASTDecl *candidate : resolver->getAllDecls()) {
    if (candidate->getParent() != fn)
      continue;
    ++declared;
    auto ref = llvm::cast<ParamDeclRefAttr>(
        std::get<mlir::TypedAttr>(candidate->getValue()));
    // Comparing two booleans checks both directions at once: the entry at offset 10 must have the
    // error type, and the other one must not.
    EXPECT_EQ(llvm::isa<TypeCheckErrorType>(ref.getType()),
              candidate->getLoc() == at(10));
  }
  // The failed parameter counts as well; with only "b" declared this would be 1.
  EXPECT_EQ(declared, 2u);
}

// "a" has the default 3, which is kept as it is. The default of "b" is the type i64, which cannot
// become a value of type i64, so that entry is marked erroneous while the list survives.
TEST_F(TypeCheckedParamsTest, DefaultsAreCompileTimeValues) {
  ParsedParamList parsed;
  parsed.params.push_back(param("a", typeNode(i64), 10,
                                ParsedArgument::PositionalOrKeyword,
                                node(PValue(intValue(3)))));
  // A type is no value of an integer type.
  parsed.params.push_back(param("b", typeNode(i64), 12,
                                ParsedArgument::PositionalOrKeyword,
                                node(PValue(i64))));
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list) << "a failed default does not fail the list";
  ASSERT_EQ(list->getDefaults().size(), 2u);
  EXPECT_EQ(list->getDefaults()[0], intValue(3));
  // A failed default is replaced by an unknown value of the declared type. It is not null, so the
  // entry can still be told apart from one that was written without a default.
  EXPECT_EQ(list->getDefaults()[1], UnknownAttr::get(i64));
  EXPECT_FALSE(parsed.params[0].erroneous);
  EXPECT_TRUE(parsed.params[1].erroneous);
  EXPECT_EQ(messages.size(), 1u);
}

// One row describes a pair of entries: "a" with an optional default, followed by "b", which has
// none and is the one being checked.
struct OrderingCase {
  const char *label;
  ParsedArgument::KWArgHandling earlierHandling;
  // When set, "a" has the default 1; otherwise its slot in the defaults is null.
  bool earlierHasDefault;
  ParsedArgument::KWArgHandling handling;
  bool variadic;
  // Chooses between the words "parameter" and "argument" in the message. It is passed to
  // emitDefault apart from the context the emitter was created with.
  ExprContext context;
  /// "" when no error is expected.
  const char *message;
  /// 0 null, 1 unknown of the declared type, 2 unknown of None.
  int result;
};

// Adjacent literals are joined, so the expected message is one line.
const char *const kParamOrder = "required positional parameter follows "
                                "optional positional parameter; change the "
                                "ordering";
// The first three rows are errors and the other five are accepted. An error needs a positional
// entry with a default followed by a non-variadic positional entry without one. Keyword-only and
// inferred entries may follow an optional one, and a default on an inferred entry does not make
// later positional ones optional. An accepted variadic entry gets an unknown None instead of null.
const OrderingCase kOrderingCases[] = {
    {"required after optional", ParsedArgument::PositionalOrKeyword, true,
     ParsedArgument::PositionalOrKeyword, false, EC_DefaultParameter,
     kParamOrder, 1},
    {"positional-only after optional", ParsedArgument::PositionalOrKeyword,
     true, ParsedArgument::PositionalOnly, false, EC_DefaultParameter,
     kParamOrder, 1},
    {"argument wording", ParsedArgument::PositionalOrKeyword, true,
     ParsedArgument::PositionalOrKeyword, false, EC_DefaultArgument,
     "required positional argument follows optional positional argument; "
     "change the ordering",
     1},
    {"keyword-only after optional", ParsedArgument::PositionalOrKeyword, true,
     ParsedArgument::KeywordOnly, false, EC_DefaultParameter, "", 0},
    {"inferred after optional", ParsedArgument::PositionalOrKeyword, true,
     ParsedArgument::Inferred, false, EC_DefaultParameter, "", 0},
    {"variadic after optional", ParsedArgument::PositionalOrKeyword, true,
     ParsedArgument::PositionalOrKeyword, true, EC_DefaultParameter, "", 2},
    {"after a required one", ParsedArgument::PositionalOrKeyword, false,
     ParsedArgument::PositionalOrKeyword, false, EC_DefaultParameter, "", 0},
    {"after an inferred default", ParsedArgument::Inferred, true,
     ParsedArgument::PositionalOrKeyword, false, EC_DefaultParameter, "", 0},
};

// Calls emitDefault directly, since a full list could not show the returned attribute and the
// error flag for a single entry in isolation.
TEST_F(TypeCheckedParamsTest, RequiredAfterOptionalOrdering) {
  IREmitter emitter(*fn, EC_DefaultParameter);
  for (const OrderingCase &row : kOrderingCases) {
    SCOPED_TRACE(row.label);
    // Messages pile up across rows, so without this a row would also see the errors of the rows
    // before it.
    messages.clear();
    // The entries are rebuilt for each row because emitDefault sets the error flag on them, and a
    // flag left from an earlier row would spoil the check at the end.
    llvm::SmallVector<ParsedArgument, 2> entries = {
        param("a", typeNode(i64), 10, row.earlierHandling),
        param("b", typeNode(i64), 12, row.handling)};
    if (row.variadic)
      entries[1].vararg = ParsedArgument::PosVararg;
    mlir::TypedAttr earlier = row.earlierHasDefault ? intValue(1) : nullptr;
    // Index 1 selects "b", and the defaults passed cover only the entries before it. In the first
    // row these are {1}, so a required "b" is reported and the result is an unknown i64.
    mlir::TypedAttr result =
        emitDefault(entries, 1, i64, {earlier}, emitter, row.context);
    mlir::TypedAttr expected;
    // Code 0 falls through both branches and leaves `expected` null, meaning no default and no
    // error replacement.
    if (row.result == 1)
      expected = UnknownAttr::get(i64);
    else if (row.result == 2)
      expected = UnknownAttr::get(state->getNoneType());
    EXPECT_EQ(result, expected);
    // An empty string starts with the terminator, so the first character alone tells whether an
    // error is expected.
    if (*row.message)
      EXPECT_THAT(messages, ElementsAre(row.message));
    else
      EXPECT_THAT(messages, IsEmpty());
    // The entry is flagged exactly in the rows that have a message; the variadic row yields an
    // unknown value yet stays unflagged.
    EXPECT_EQ(entries[1].erroneous, *row.message != 0);
  }
}

TEST_F(TypeCheckedParamsTest, OrderingPairsEachEntryWithItsOwnDefault) {
  // The defaults given are those of the entries only: an entry past them has
  // no default to be seen, whatever the list it belongs to holds elsewhere.
  IREmitter emitter(*fn, EC_DefaultParameter);
  // Three required positional entries; the calls below check "c" at index 2 and differ only in the
  // default given for "b".
  llvm::SmallVector<ParsedArgument, 3> entries = {
      param("a", typeNode(i64), 10), param("b", typeNode(i64), 12),
      param("c", typeNode(i64), 14)};
  EXPECT_FALSE(emitDefault(entries, 2, i64,
                           {mlir::TypedAttr(), mlir::TypedAttr()}, emitter,
                           EC_DefaultParameter));
  EXPECT_THAT(messages, IsEmpty());
  // Now slot 1 holds 2, so "b" counts as optional and the required "c" behind it is an error. The
  // call before left no message, so exactly one is expected afterwards.
  EXPECT_EQ(emitDefault(entries, 2, i64, {mlir::TypedAttr(), intValue(2)},
                        emitter, EC_DefaultParameter),
            UnknownAttr::get(i64));
  EXPECT_THAT(messages, ElementsAre(kParamOrder));
}

// The variadic setting has to appear both as the kind of the entry and as the element convention
// on the attribute of the whole list.
TEST_F(TypeCheckedParamsTest, AVariadicParameterCarriesItsElementConvention) {
  ParsedParamList parsed;
  ParsedArgument rest = param("rest", typeNode(i64), 10);
  rest.vararg = ParsedArgument::PosVararg;
  parsed.params.push_back(rest);
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list);
  EXPECT_THAT(list->getVariadicKinds(), ElementsAre(VariadicKind::pos_vararg));
  EXPECT_EQ(list->getParamListAttr().getOrigVariadicConvention(),
            ArgConvention::read_mem);
}

// Gives one usable condition and one that is a type. create() accepts both, and after
// emitBodyConstraints() only the usable one is left, so a bad condition costs the list nothing but
// that condition.
TEST_F(TypeCheckedParamsTest, TrailingConstraintsBecomeBodyConstraints) {
  ParsedParamList parsed;
  mlir::TypedAttr truth = dialect->getScalarBool(true);
  // The fields are the location, the condition and the message. The message must come out
  // unchanged on the resulting constraint.
  parsed.constraints.push_back({at(30), node(PValue(truth)), name("why")});
  // A type is no condition.
  parsed.constraints.push_back({at(32), node(PValue(i64), 32), {}});
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list);
  list->emitBodyConstraints();
  ASSERT_EQ(list->getConstraints().size(), 1u);
  ConstraintAttr constraint = list->getConstraints()[0];
  EXPECT_EQ(constraint.getProposition(), truth);
  EXPECT_EQ(constraint.getMessage(), name("why"));
  EXPECT_EQ(list->getParamListAttr().getBodyConstraints().size(), 1u);
  ASSERT_FALSE(messages.empty());
  // Only the last message is compared, because more specific errors from evaluating the condition
  // may come before it.
  EXPECT_EQ(messages.back(), "failed to emit constraint expression");
}

} // namespace

namespace {

TEST_F(TypeCheckedParamsTest,
       DeferredConstraintsAreDecidedAfterTheTrailingOnes) {
  // A boolean that is known only by the name "N". It has no fixed truth value, so a constraint on
  // it can be settled only by other evidence.
  auto flag = ParamDeclRefAttr::get(name("N"), dialect->getScalarBoolType());
  // Builds the constraint to defer, with no message and always at offset 40, so that both halves
  // of the test defer the same one.
  auto deferredOn = [&](mlir::TypedAttr proposition) {
    return ConstraintAttr::get(
        proposition, mlir::LocationAttr(state->translateLocation(at(40))),
        mlir::StringAttr());
  };

  // Undecided: reported with a note asking for the clause.
  {
    ParsedParamList parsed;
    std::optional<TypeCheckedParamList> list =
        TypeCheckedParamList::create(parsed, *fn);
    ASSERT_TRUE(list);
    // Deferring must come before emitBodyConstraints(), which is the step that decides what was
    // deferred.
    list->getDeferredTypingContext().defer(deferredOn(flag), at(40));
    list->emitBodyConstraints();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "invalid bindings in signature: lacking "
                                "evidence to prove correctness");
    EXPECT_THAT(
        messages.back(),
        ::testing::StartsWith("add a trailing 'where' clause that requires "));
    // A deferred constraint that could not be decided is reported but not added to the list.
    EXPECT_TRUE(list->getConstraints().empty());
  }

  // A trailing clause that requires it supplies the evidence.
  messages.clear();
  // The second list gets a function of its own, so that nothing declared for the first one is in
  // scope.
  ASTDecl *other = addFn("g", file);
  other->setResolvedness(DeclResolvedness::body);
  ParsedParamList parsed;
  // The clause uses the same attribute as the deferred constraint, which makes it direct evidence
  // for it.
  parsed.constraints.push_back(
      {at(30), node(PValue(mlir::TypedAttr(flag))), {}});
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *other);
  ASSERT_TRUE(list);
  list->getDeferredTypingContext().defer(deferredOn(flag), at(40));
  list->emitBodyConstraints();
  EXPECT_THAT(messages, IsEmpty());
  // One constraint in total: the deferred one is proved by the trailing clause and not stored
  // beside it.
  EXPECT_EQ(list->getConstraints().size(), 1u);
}

} // namespace

namespace {

// A condition of the right type is still refused when its value exists only at run time, since
// constraints are compile-time attributes.
TEST_F(TypeCheckedParamsTest, ARunTimeConditionIsNoBodyConstraint) {
  mlir::Block block;
  // A block argument has no compile-time value. The block owns it and is declared first, so it
  // outlives the list that refers to it.
  mlir::Value runTime = block.addArgument(dialect->getScalarBoolType(),
                                          state->translateLocation(at(30)));
  ParsedParamList parsed;
  parsed.constraints.push_back({at(30), node(SRValue(runTime), 30), {}});
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list);
  list->emitBodyConstraints();
  EXPECT_THAT(messages,
              ElementsAre("cannot use a dynamic value in 'requires' clause"));
  EXPECT_TRUE(list->getConstraints().empty());
}

} // namespace

namespace {

/// Automatic parameterization of a parameter typed with a struct whose
/// parameters were left open, over struct types built by hand so that each
/// case controls the signature exactly.
class ImplicitTypeParamsTest : public TypeCheckedParamsTest {
protected:
  /// The struct `Box` with every parameter of `types` open, named `names`.
  LIT::StructType openStruct(llvm::ArrayRef<mlir::Type> types,
                             llvm::ArrayRef<llvm::StringRef> names) {
    llvm::SmallVector<mlir::StringAttr, 4> nameAttrs;
    llvm::SmallVector<mlir::TypedAttr, 4> unbound;
    // An UnboundAttr of the parameter's own type marks it as open. zip stops at the shorter range
    // while the kinds below are counted from `types`, so both arrays must have the same length.
    for (auto [type, text] : llvm::zip(types, names)) {
      nameAttrs.push_back(name(text));
      unbound.push_back(UnboundAttr::get(type));
    }
    llvm::SmallVector<PassingKind, 4> kinds(types.size(),
                                            PassingKind::pos_or_kw);
    // The signature carries the types, names and kinds of the parameters; names such as "x.n" in
    // the tests are built from the names given here.
    auto signature = TypeSignatureType::get(
        &context, types, PogListAttr::get(&context, nameAttrs, kinds));
    return LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "Box"),
                                unbound, signature);
  }
};

// Two open parameters of `Box` become two new inferred parameters of the list, and the returned
// type is `Box` bound to them.
TEST_F(ImplicitTypeParamsTest, OpenStructParametersBecomeInferredParameters) {
  ParsedParamList parsed;
  parsed.params.push_back(
      param("K", typeNode(i64), 10, ParsedArgument::Inferred));
  parsed.params.push_back(param("a", typeNode(i64), 12));
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list);

  LIT::StructType box = openStruct({i64, i64}, {"n", "m"});
  // "x" is the name of the entry whose type is being opened and serves as the prefix of the new
  // names.
  ASTType bound = addImplicitTypeParams(name("x"), ASTType(box), *list,
                                        /*isVariadic=*/false, at(14),
                                        /*expandGenerators=*/false);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(bound);

  // The block goes right after the leading inferred parameter.
  ASSERT_EQ(list->getParams().size(), 4u);
  ParamDeclAttr n = list->getParams()[1], m = list->getParams()[2];
  // Only the start of the name is checked, so a suffix that keeps names unique is allowed.
  EXPECT_TRUE(n.getName().getValue().starts_with("x.n")) << n.getName().str();
  EXPECT_TRUE(m.getName().getValue().starts_with("x.m")) << m.getName().str();
  EXPECT_NE(n.getName(), m.getName());
  EXPECT_EQ(n.getType(), i64);
  EXPECT_THAT(list->getNames(),
              ElementsAre(name("K"), n.getName(), m.getName(), name("a")));
  EXPECT_THAT(list->getPassingKinds(),
              ElementsAre(PassingKind::inferred, PassingKind::inferred,
                          PassingKind::inferred, PassingKind::pos_or_kw));
  // The added parameters were not written in the source, so their locations are empty, while "K"
  // and "a" keep theirs.
  EXPECT_THAT(list->getLocations(),
              ElementsAre(at(10), llvm::SMLoc(), llvm::SMLoc(), at(12)));
  EXPECT_THAT(list->getVariadicKinds(),
              ElementsAre(VariadicKind::not_vararg, VariadicKind::not_vararg,
                          VariadicKind::not_vararg, VariadicKind::not_vararg));
  EXPECT_EQ(list->getDefaults().size(), 4u);

  // The struct is bound to the new parameters, in order.
  auto boundStruct = llvm::dyn_cast<LIT::StructType>(bound.getMlirType());
  ASSERT_TRUE(boundStruct);
  EXPECT_THAT(boundStruct.getParamValues(),
              ElementsAre(mlir::TypedAttr(ParamDeclRefAttr::get(n)),
                          mlir::TypedAttr(ParamDeclRefAttr::get(m))));

  // The meta type of the struct is bound the same way and stays a meta
  // type.
  ASTType boundMeta = addImplicitTypeParams(
      name("y"), ASTType(MetaType::get(box)), *list, /*isVariadic=*/false,
      at(16), /*expandGenerators=*/false);
  ASSERT_TRUE(boundMeta);
  auto meta = llvm::dyn_cast<StructMetaType>(boundMeta.getMlirType());
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta.getParamValues().size(), 2u);
  EXPECT_FALSE(llvm::isa<UnboundAttr>(meta.getParamValues()[0]));
  // The second call adds its own two parameters instead of sharing those of "x": 4 + 2 = 6.
  EXPECT_EQ(list->getParams().size(), 6u);
}

TEST_F(ImplicitTypeParamsTest,
       ClosedTypesAndVariadicElementsGoUnchangedOrLast) {
  ParsedParamList parsed;
  parsed.params.push_back(param("a", typeNode(i64), 12));
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list);

  // Nothing open: the type as given, no parameter added.
  EXPECT_EQ(addImplicitTypeParams(name("x"), ASTType(i64), *list, false, at(14),
                                  false),
            ASTType(i64));
  // A null type gives a null type back, without a message and without a new parameter.
  EXPECT_FALSE(
      addImplicitTypeParams(name("x"), ASTType(), *list, false, at(14), false));
  EXPECT_EQ(list->getParams().size(), 1u);

  // Without inferred parameters a block goes in front; for the element of a
  // variadic parameter it goes last and is implicit.
  ASSERT_TRUE(addImplicitTypeParams(name("x"),
                                    ASTType(openStruct({i64}, {"n"})), *list,
                                    false, at(14), false));
  ASSERT_TRUE(addImplicitTypeParams(name("v"),
                                    ASTType(openStruct({i64}, {"n"})), *list,
                                    true, at(16), false));
  // The first call puts "x.n" at index 0 and pushes "a" to index 1; the second appends "v.n" at
  // index 2. Its kind is implicit and not inferred because it belongs to a variadic element.
  EXPECT_THAT(list->getPassingKinds(),
              ElementsAre(PassingKind::inferred, PassingKind::pos_or_kw,
                          PassingKind::implicit));
  EXPECT_EQ(list->getNames()[1], name("a"));
  EXPECT_TRUE(list->getNames()[2].getValue().starts_with("v.n"));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ImplicitTypeParamsTest,
       AnInferredParameterCannotDependOnAPositionalOne) {
  ParsedParamList parsed;
  parsed.params.push_back(param("a", typeNode(i64), 12));
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list);
  // Taken before any insertion, since afterwards index 0 no longer refers to "a".
  ParamDeclAttr a = list->getParams()[0];

  // The struct's parameter is typed by the value of "a".
  mlir::Type dependent = ParamType::get(ParamDeclRefAttr::get(a));
  LIT::StructType box = openStruct({dependent}, {"n"});
  // The new parameter would be inferred and stand in front of "a", yet its type needs the value of
  // "a", so the call fails.
  EXPECT_FALSE(addImplicitTypeParams(name("x"), ASTType(box), *list,
                                     /*isVariadic=*/false, at(14),
                                     /*expandGenerators=*/false));
  EXPECT_THAT(messages, ElementsAre("inferred parameter of type 'a' cannot "
                                    "depend on non-inferred parameter 'a'"));
  // The failing parameter is still inserted, with the error type.
  ASSERT_EQ(list->getParams().size(), 2u);
  // The insertion still happened in front: index 0 is the failed parameter and "a" has moved to
  // index 1.
  EXPECT_EQ(list->getParams()[0].getType(), state->getTypeCheckErrorType());

  // As the element of a variadic parameter the dependency is allowed.
  messages.clear();
  // Here the block goes behind "a", so a type that depends on "a" refers to something that comes
  // earlier.
  EXPECT_TRUE(addImplicitTypeParams(name("v"), ASTType(box), *list,
                                    /*isVariadic=*/true, at(16),
                                    /*expandGenerators=*/false));
  EXPECT_THAT(messages, IsEmpty());
}

// A generator has one input "k" and the body i64. Left alone it is an ordinary closed type;
// expanded, its input becomes a parameter and its body becomes the resulting type.
TEST_F(ImplicitTypeParamsTest, GeneratorsExpandOnlyWhenAsked) {
  ParsedParamList parsed;
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list);
  auto generator = GeneratorType::get(
      &context, {i64}, i64,
      PogListAttr::get(&context, {name("k")}, {PassingKind::pos_or_kw}));

  EXPECT_EQ(addImplicitTypeParams(name("g"), ASTType(generator), *list,
                                  /*isVariadic=*/false, at(14),
                                  /*expandGenerators=*/false),
            ASTType(generator));
  // The first call must leave the list untouched, otherwise the count of 1 after the second call
  // would prove nothing.
  EXPECT_TRUE(list->getParams().empty());

  ASTType body = addImplicitTypeParams(name("g"), ASTType(generator), *list,
                                       /*isVariadic=*/false, at(14),
                                       /*expandGenerators=*/true);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(body, ASTType(i64));
  ASSERT_EQ(list->getParams().size(), 1u);
  EXPECT_TRUE(list->getNames()[0].getValue().starts_with("g.k"));
  EXPECT_EQ(list->getParams()[0].getType(), i64);
  EXPECT_THAT(list->getPassingKinds(), ElementsAre(PassingKind::inferred));
}

// Covers a struct whose second parameter has a type that depends on its first one.
TEST_F(ImplicitTypeParamsTest, LaterInputsSeeTheParametersOfEarlierOnes) {
  ParsedParamList parsed;
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(parsed, *fn);
  ASSERT_TRUE(list);
  // The second parameter is typed by the value of the first, by position.
  mlir::Type byFirst = ParamType::get(ParamIndexRefAttr::get(0, i64));
  ASSERT_TRUE(addImplicitTypeParams(
      name("x"), ASTType(openStruct({i64, byFirst}, {"n", "m"})), *list,
      /*isVariadic=*/false, at(14),
      /*expandGenerators=*/false));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_EQ(list->getParams().size(), 2u);
  ParamDeclAttr n = list->getParams()[0];
  // The reference to position 0 has been replaced by a reference to the new parameter by name.
  // Positions belong to the struct's own signature and would mean something else in this list.
  EXPECT_EQ(list->getParams()[1].getType(),
            ParamType::get(ParamDeclRefAttr::get(n)));
}

} // namespace
