//===- SharedStateCachesTest.cpp - Closure tables and answer caches -------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Closures/Captures.h"
#include "BROX/ZarnParser/Parse/Signatures.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Support/IPInt.h"

#include "mlir/AsmParser/AsmParser.h"

#include "State/SharedStateImpl.h"
#include "TestUtils/DebugOutputCapture.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <functional>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;

namespace {

// Checks the tables that a run's shared state keeps: what closures capture, thunks built per key,
// and answers kept so that they need not be worked out again. The usual path is to fill a table,
// read it back, make the changes listed by changesOf one after another, and ask again after each.
// Answers that rest on declarations must then be gone, while answers that rest only on uniqued
// values or on text must still be there, with the table no larger than before. Some tests reach
// the tables through getImpl to plant an entry or count entries, because a recomputed answer looks
// the same as a kept one from outside.
class SharedStateCachesTest : public FrontEndTest {
protected:
  // GoogleTest builds a new fixture object and calls this before each test body, so the bodies can
  // use state, file and context without setting them up.
  void SetUp() override { start(); }

  // Makes a list of one captured parameter, always of type i64. The tests tell lists apart by the
  // parameter's name, so each list they record needs a name of its own.
  SharedState::ParamCaptureList params(llvm::StringRef paramName) {
    return {{name(paramName), mlir::IntegerType::get(&context, 64)}};
  }

  /// The kinds of declaration change after which no kept answer may be
  /// used, each made to `user`, a function in the file.
  struct Change {
    // Streamed into the failure message, so that a failing round of a loop says which change it
    // was about.
    const char *what;
    // Held back as a function so that a test can fill its table and check it first, then make the
    // change. It captures the fixture or the declaration by pointer and must not outlive them.
    std::function<void()> make;
  };
  // Nothing changes while the list is built, only when make is called. The changes add up on the
  // same user: once the fourth has marked it erroneous, the later ones work on a declaration that
  // has failed. A test therefore refills its table in each round and does not count on a fresh
  // user.
  std::vector<Change> changesOf(ASTDecl *user) {
    mlir::Type i64 = mlir::IntegerType::get(&context, 64);
    // Several of these leave the declaration as it was: the value is replaced by itself, a user
    // added to the file is moved to the file, and the name table is only asked for. Kept answers
    // must go because the call was made, not because a comparison found a difference.
    return {
        {"a new declaration", [this] { addFn("later", file); }},
        {"a declaration resolved further",
         [user] { user->setResolvedness(DeclResolvedness::body); }},
        {"a declaration holding another value",
         [user] { user->replaceValue(user->getValue()); }},
        {"a declaration that failed", [user] { user->setErroneous(); }},
        {"a declaration moved", [this, user] { user->setParent(file); }},
        {"a name table written",
         [this] { (void)file->getOrCreateNameTable(); }},
        {"a scope that knows more",
         [this, user] {
           // The assumption is a bare reference to a boolean parameter, which is enough to make
           // the scope know more. Translating its position goes through the shared state as well,
           // so a test that counts translated positions must already have asked for at(0).
           user->insertKnownAssumptions({Q::BROX::ConstraintAttr::get(
               Q::BROX::ParamDeclRefAttr::get(
                   name("flag"),
                   Q::BROX::SIMDType::getScalarBoolType(&context)),
               state->translateLocation(at(0)), mlir::StringAttr())});
         }},
        {"a wildcard import added",
         [user] { user->addUnresolvedWildcardImport({}); }},
        {"a struct given its type",
         [user, i64] { user->setTypeDeclSelf(i64); }},
        {"members resolved", [user] { user->setChildrenResolved(); }},
    };
  }
};

// A capture is recorded in the closure that uses the variable and in each function between it and
// the one that owns the variable, but not in the owner. With outer around middle around lambda,
// the two variables below give a distance of one and of two.
TEST_F(SharedStateCachesTest, CapturesReachEveryClosureBetweenUseAndVariable) {
  ASTDecl *outer = addFn("outer", file);
  ASTDecl *middle = addFn("middle", outer);
  ASTDecl *lambda = addFn("lambda", middle);
  // The number marks the capture, so that the check on the kept value can tell the first record
  // for a name from a later one.
  auto scalar = [&](int64_t value) {
    return PValue(
        mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), value));
  };
  // The last argument is the owner: near belongs to middle, far to outer. Seen from lambda, near
  // has no function in between and far has middle in between.
  ASTDecl *near = addValue("near", scalar(1).get(), middle);
  ASTDecl *far = addValue("far", scalar(2).get(), outer);

  // Asking creates nothing.
  EXPECT_FALSE(state->captureInstanceExistsInScope(*lambda, "near"));

  // A variable of the function right around the lambda is the lambda's only.
  state->addCaptureToScope(*lambda, near,
                           {scalar(1), CaptureConvention::Imm, "near"});
  // middle owns near and reads it directly, so it needs no capture.
  EXPECT_TRUE(state->captureInstanceExistsInScope(*lambda, "near"));
  EXPECT_FALSE(state->captureInstanceExistsInScope(*middle, "near"));

  // One two levels out is captured by the function in between as well.
  state->addCaptureToScope(*lambda, far,
                           {scalar(2), CaptureConvention::Mut, "far"});
  // For middle to hand far on to lambda it must hold far itself, hence the second record. outer
  // declares far and gets none.
  EXPECT_TRUE(state->captureInstanceExistsInScope(*middle, "far"));
  EXPECT_FALSE(state->captureInstanceExistsInScope(*outer, "far"));

  // The first capture of a name stays.
  state->addCaptureToScope(*lambda, near,
                           {scalar(3), CaptureConvention::Ref, "near"});
  // Three captures were added to lambda but only two names, so two entries remain. The walk below
  // also relies on the map giving names in the order they were first added: near, then far.
  SharedState::CaptureMap &captures = state->getCaptureRangeInScope(*lambda);
  ASSERT_EQ(captures.size(), 2u);
  auto first = captures.begin();
  EXPECT_EQ(first->first, "near");
  // The later capture of near came with Ref and the value 3. Both the convention and the value
  // must still be those of the first, Imm and 1.
  EXPECT_EQ(first->second.convention, CaptureConvention::Imm);
  EXPECT_EQ(first->second.value.getIfPValue(), scalar(1));
  EXPECT_EQ(std::next(first)->first, "far");
  // The one entry in middle is far, passed through on its way to lambda. Asking for the range of
  // outer, where nothing was recorded, gives an empty map.
  EXPECT_EQ(state->getCaptureRangeInScope(*middle).size(), 1u);
  EXPECT_TRUE(state->getCaptureRangeInScope(*outer).empty());
}

// A closure without a default reports Unwritten, so a caller can tell that no default was set from
// one that was. In contrast to captures by name, where the first stays, the last default set wins.
TEST_F(SharedStateCachesTest, DefaultCaptureConventionsAreSetAndReplaced) {
  ASTDecl *closure = addFn("closure", file);
  ASTDecl *other = addFn("other", file);
  EXPECT_EQ(state->defaultCaptureConventionInScope(*closure),
            CaptureConvention::Unwritten);
  // Pins the number behind the enumerator as well as its name, so a change in the numbering fails
  // here.
  EXPECT_EQ(uint8_t(state->defaultCaptureConventionInScope(*closure)), 6u);
  state->setDefaultCaptureForScope(*closure, CaptureConvention::Mut);
  EXPECT_EQ(state->defaultCaptureConventionInScope(*closure),
            CaptureConvention::Mut);
  // The closure already has Mut as its default, so this tests replacing a record and not just
  // adding one.
  state->setDefaultCaptureForScope(*closure, CaptureConvention::Ref);
  EXPECT_EQ(state->defaultCaptureConventionInScope(*closure),
            CaptureConvention::Ref);
  // The default belongs to one closure: its neighbour in the same file still has none after both
  // calls.
  EXPECT_EQ(state->defaultCaptureConventionInScope(*other),
            CaptureConvention::Unwritten);
}

// A lookup starts at an operation and climbs through the declarations around it until one has a
// record for the name. Two nests are used: inner in outer, and lambda in method in the struct S.
TEST_F(SharedStateCachesTest, ParameterCapturesComeFromTheInnermostRecord) {
  ASTDecl *outer = addFn("outer", file);
  ASTDecl *inner = addFn("inner", outer);
  ASTDecl *structDecl = addStruct("S", file);
  ASTDecl *method = addFn("method", structDecl);
  ASTDecl *lambda = addFn("lambda", method);
  mlir::StringAttr t = name("T");

  // A name without a record gives an empty list, so an element may be read only once a record is
  // known to exist.
  EXPECT_THAT(state->lookupClosureCaptureFromOp(inner->getOp(), t), IsEmpty());

  // The record is put on outer but asked for from inner, which has none, so it is found by
  // climbing one level.
  state->addClosureParamCaptures(*outer, t, params("outerT"));
  EXPECT_THAT(
      state->lookupClosureCaptureFromOp(inner->getOp(), t),
      ElementsAre(Pair(name("outerT"),
                       mlir::Type(mlir::IntegerType::get(&context, 64)))));
  // With records on both levels the nearer one answers, and outerT is hidden though still
  // recorded.
  state->addClosureParamCaptures(*inner, t, params("innerT"));
  EXPECT_EQ(state->lookupClosureCaptureFromOp(inner->getOp(), t)[0].first,
            name("innerT"));
  // A second list for the name replaces the first.
  state->addClosureParamCaptures(*inner, t, params("againT"));
  EXPECT_EQ(state->lookupClosureCaptureFromOp(inner->getOp(), t)[0].first,
            name("againT"));
  // Replacing the whole map drops the names not in it.
  SharedState::ParamCaptureMap replacement;
  // The new map knows U only. A later question about T from inner must then pass over inner's map
  // and reach outer's record: the search goes on when a scope has records but none for the name,
  // and does not stop at the first scope with any record.
  replacement[name("U")] = params("u");
  state->setClosureParamCaptures(*inner, std::move(replacement));
  // againT went with the old map, so the answer is outer's record again, which was hidden but
  // never removed.
  EXPECT_EQ(state->lookupClosureCaptureFromOp(inner->getOp(), t)[0].first,
            name("outerT"));
  // The same map does answer for U, which shows that it was put in place and that inner was not
  // just cleared.
  EXPECT_EQ(
      state->lookupClosureCaptureFromOp(inner->getOp(), name("U"))[0].first,
      name("u"));

  // Without a record in the functions around it, the struct's counts.
  EXPECT_THAT(state->lookupClosureCaptureFromOp(lambda->getOp(), t), IsEmpty());
  // From lambda the climb passes method, which has no record yet, and ends at the struct.
  state->addClosureParamCaptures(*structDecl, t, params("structT"));
  EXPECT_EQ(state->lookupClosureCaptureFromOp(lambda->getOp(), t)[0].first,
            name("structT"));
  // A record on the method lies nearer to lambda than the struct's and hides it, just as inner's
  // hid outer's.
  state->addClosureParamCaptures(*method, t, params("methodT"));
  EXPECT_EQ(state->lookupClosureCaptureFromOp(lambda->getOp(), t)[0].first,
            name("methodT"));
}

// A thunk is found by its key alone. The builder runs only when the key has no entry, and it is
// handed the top-level declaration no matter who asks.
TEST_F(SharedStateCachesTest, ThunksAreBuiltOncePerKeyAtTheTopLevel) {
  // Counts the runs of the plain builder, which is how the test tells a thunk that was found from
  // one that was built again.
  unsigned built = 0;
  // The function is named after its key, so thunks for different keys are different operations.
  auto builder = [&](mlir::Attribute key, ASTDecl &where, llvm::SMLoc) {
    ++built;
    EXPECT_EQ(&where, top);
    return createFn(llvm::cast<mlir::StringAttr>(key).getValue(), file);
  };
  mlir::Attribute a = name("a"), b = name("b");
  // The first two calls differ only in position, at(0) and at(1), and must give the same function:
  // the position is not part of the key.
  FnOp first = state->getOrCreateFunctionThunk(a, builder, at(0));
  FnOp again = state->getOrCreateFunctionThunk(a, builder, at(1));
  FnOp other = state->getOrCreateFunctionThunk(b, builder, at(0));
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_EQ(built, 2u);

  // A builder that makes further thunks leaves every entry in place.
  auto nesting = [&](mlir::Attribute key, ASTDecl &, llvm::SMLoc) {
    // These 64 entries go into the table while the entry for outer is still being made, which is
    // enough to make a growing table move its contents. A reference into the table taken before
    // the builder ran could not be used after it.
    for (unsigned i = 0; i < 64; ++i)
      (void)state->getOrCreateFunctionThunk(name("n" + std::to_string(i)),
                                            builder, at(0));
    return createFn(llvm::cast<mlir::StringAttr>(key).getValue(), file);
  };
  FnOp outer = state->getOrCreateFunctionThunk(name("outer"), nesting, at(0));
  // The plain builder is passed this time. As the entry for outer exists it must not run, which
  // the count below confirms.
  EXPECT_EQ(state->getOrCreateFunctionThunk(name("outer"), builder, at(0)),
            outer);
  // Two runs for a and b and 64 for n0 to n63. The nesting builder does not count itself, and the
  // second question about outer built nothing.
  EXPECT_EQ(built, 66u);
}

// A construction's value is kept under a sequence of words. It rests on what the declarations say,
// so a change to one of them must drop the whole table and not only the entries that name it.
TEST_F(SharedStateCachesTest, FoldedConstructionsLastUntilADeclarationChanges) {
  ASTDecl *user = addFn("user", file);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  mlir::TypedAttr seven = mlir::IntegerAttr::get(i64, 7);
  mlir::TypedAttr eight = mlir::IntegerAttr::get(i64, 8);
  // The second key is the first with one more word. The length must count when keys are compared,
  // or the two would answer for each other.
  const uintptr_t first[] = {reinterpret_cast<uintptr_t>(user), 1};
  const uintptr_t second[] = {reinterpret_cast<uintptr_t>(user), 1, 2};
  // A key without an entry gives a null attribute, which is what the checks for false test.
  EXPECT_FALSE(state->lookupFoldedConstruction(first));
  state->rememberFoldedConstruction(first, seven);
  state->rememberFoldedConstruction(second, eight);
  EXPECT_EQ(state->lookupFoldedConstruction(first), seven);
  EXPECT_EQ(state->lookupFoldedConstruction(second), eight);
  // Asked once more after the longer key was read, to show that reading one entry does not
  // displace the other.
  EXPECT_EQ(state->lookupFoldedConstruction(first), seven);

  // Whatever may change what a call resolves to drops every kept value.
  for (const Change &change : changesOf(user)) {
    // Filled anew in each round, because the change of the round before has emptied the table.
    state->rememberFoldedConstruction(first, seven);
    state->rememberFoldedConstruction(second, eight);
    // Without this check the round would prove nothing: a table that failed to keep the value
    // would also give the empty answer expected after the change.
    ASSERT_EQ(state->lookupFoldedConstruction(first), seven) << change.what;
    change.make();
    EXPECT_FALSE(state->lookupFoldedConstruction(first)) << change.what;
    EXPECT_FALSE(state->lookupFoldedConstruction(second)) << change.what;
  }
}

// Callees of operators follow the same rules as folded constructions but live in a table of their
// own, so one key can have an answer in one table and none in the other.
TEST_F(SharedStateCachesTest, ResolvedOperatorsLastUntilADeclarationChanges) {
  ASTDecl *user = addFn("user", file);
  mlir::TypedAttr seven = intValue(7);
  mlir::TypedAttr eight = intValue(8);
  const uintptr_t first[] = {reinterpret_cast<uintptr_t>(user), 1};
  const uintptr_t longer[] = {reinterpret_cast<uintptr_t>(user), 1, 2};
  EXPECT_FALSE(state->lookupResolvedOperator(first));
  {
    // The caller's key may go once the callee is kept.
    llvm::SmallVector<uintptr_t> temporary(std::begin(first), std::end(first));
    // The table has to copy the words of the key, since the vector passed here is gone before the
    // first lookup.
    state->rememberResolvedOperator(temporary, seven);
    // Two words replace two words, so they are written over the old ones in the same storage. A
    // table that held on to the caller's memory would now see 9, 9 and miss the key.
    temporary.assign({9, 9});
  }
  state->rememberResolvedOperator(longer, eight);
  EXPECT_EQ(state->lookupResolvedOperator(first), seven);
  EXPECT_EQ(state->lookupResolvedOperator(longer), eight);
  // Constructions folded under the same key are apart.
  EXPECT_FALSE(state->lookupFoldedConstruction(first));

  // Whatever may change what a call resolves to drops every kept callee.
  for (const Change &change : changesOf(user)) {
    state->rememberResolvedOperator(first, seven);
    state->rememberResolvedOperator(longer, eight);
    // Confirms that the callee was kept in this round, so that its absence after the change is due
    // to the change.
    ASSERT_EQ(state->lookupResolvedOperator(first), seven) << change.what;
    change.make();
    EXPECT_FALSE(state->lookupResolvedOperator(first)) << change.what;
    EXPECT_FALSE(state->lookupResolvedOperator(longer)) << change.what;
  }
}

// Binding a literal's struct to a value is kept by struct and value. The test plants an answer
// that is plainly wrong: while it comes back the table was used, and when the right type comes
// back the binding was made anew.
TEST_F(SharedStateCachesTest, BoundLiteralTypesLastUntilADeclarationChanges) {
  ASTDecl *user = addFn("user", file);
  ASTDecl *literal = addStruct("L", file);
  auto structOp = literal->getOpAs<StructDeclOp>();
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  mlir::Type paramTypes[] = {i64};
  mlir::StringAttr paramNames[] = {name("value")};
  Q::BROX::PassingKind kinds[] = {Q::BROX::PassingKind::pos_or_kw};
  // Gives the struct a single i64 parameter. Without it there would be nothing for the values
  // below to be bound to.
  structOp.setSignature(TypeSignatureType::get(
      &context, paramTypes,
      Q::BROX::PogListAttr::get(&context, paramNames, kinds)));
  SharedState::Impl &impl = state->getImpl();
  // Reads the declaration generation at each call and not once up front, so a question asked after
  // a change carries the generation after that change.
  auto bind = [&](mlir::TypedAttr value) {
    return impl.bindLiteralType(state->getDeclGeneration(), literal, structOp,
                                value);
  };

  // Each value gets the struct bound to it.
  mlir::Type one = bind(intValue(1));
  // The expected type is made by binding the struct directly. Types are uniqued, so equal bindings
  // are the same type and can be compared.
  EXPECT_EQ(one, mlir::Type(structOp.bindReference({intValue(1)})));
  mlir::Type two = bind(intValue(2));
  EXPECT_EQ(two, mlir::Type(structOp.bindReference({intValue(2)})));
  EXPECT_NE(one, two);
  EXPECT_EQ(bind(intValue(1)), one);

  // A kept type is what the next question with its value gets.
  impl.boundLiteralTypes[{literal, intValue(1)}] = i64;
  EXPECT_EQ(bind(intValue(1)), i64);
  EXPECT_EQ(bind(intValue(2)), two);

  for (const Change &change : changesOf(user)) {
    // The planted entry carries no generation of its own, so the table must already be up to date
    // with the present one. The question at the end of the previous round, or the ones before the
    // loop, saw to that.
    impl.boundLiteralTypes[{literal, intValue(1)}] = i64;
    ASSERT_EQ(bind(intValue(1)), i64) << change.what;
    change.make();
    // Getting the real binding shows that the planted i64 was dropped and the type worked out
    // again.
    EXPECT_EQ(bind(intValue(1)), one) << change.what;
  }
}

// Only conversions found to be plain are remembered. The answer false therefore means that nothing
// is known, not that the conversion is impossible.
TEST_F(SharedStateCachesTest, PlainConversionsLastUntilADeclarationChanges) {
  ASTDecl *user = addFn("user", file);
  ASTDecl *other = addFn("other", file);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  mlir::Type i8 = mlir::IntegerType::get(&context, 8);
  mlir::Type i1 = mlir::IntegerType::get(&context, 1);
  SharedState::Impl &impl = state->getImpl();
  auto known = [&](mlir::Type source, mlir::Type target, ASTDecl *scope) {
    return impl.isPlainConversion(state->getDeclGeneration(), source, target,
                                  scope);
  };
  // Records i8 to i64 as seen from user, under the generation of the moment, so that calling it
  // again after a change makes a valid entry.
  auto remember = [&] {
    impl.rememberPlainConversion(state->getDeclGeneration(), i8, i64, user);
  };
  EXPECT_FALSE(known(i8, i64, user));

  // A finding holds for its two types, in its order, and its scope only.
  remember();
  EXPECT_TRUE(known(i8, i64, user));
  struct Other {
    const char *what;
    mlir::Type source, target;
    ASTDecl *scope;
  };
  // One finding for i8 to i64 in user is on record. The rows swap its types or replace one part of
  // the key, so a table that ignored the order, a type or the scope would answer true for one of
  // them.
  for (const Other &key : {Other{"reversed", i64, i8, user},
                           Other{"another source", i1, i64, user},
                           Other{"another target", i8, i1, user},
                           Other{"another scope", i8, i64, other}})
    EXPECT_FALSE(known(key.source, key.target, key.scope)) << key.what;

  // Whatever may change what a conversion resolves to drops the findings.
  for (const Change &change : changesOf(user)) {
    remember();
    // The finding must be known before the change, or its absence afterwards would say nothing.
    ASSERT_TRUE(known(i8, i64, user)) << change.what;
    change.make();
    EXPECT_FALSE(known(i8, i64, user)) << change.what;
  }
}

// The answer for a type is kept together with the fallback convention it was asked with, since the
// same type may get another answer under another fallback.
TEST_F(SharedStateCachesTest,
       RegisterPassabilitiesLastUntilADeclarationChanges) {
  using Convention = TypeConvention;
  ASTDecl *user = addFn("user", file);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  mlir::Type i8 = mlir::IntegerType::get(&context, 8);
  // An absent answer is nullopt and not one of the conventions, so it cannot be taken for a
  // finding.
  EXPECT_EQ(state->lookupRegisterPassability(i64, Convention::memory_only),
            std::nullopt);

  // Asking keeps the answer, under the fallback it was asked with only.
  ASTType asked(i64);
  // No fallback is passed here, and the answer turns up under memory_only in the next check: that
  // is the fallback used when none is named. The question itself fills the table.
  Convention found = asked.getRegisterPassability(at(0), *state);
  EXPECT_EQ(state->lookupRegisterPassability(i64, Convention::memory_only),
            found);
  EXPECT_EQ(
      state->lookupRegisterPassability(i64, Convention::register_passable),
      std::nullopt);
  EXPECT_EQ(state->lookupRegisterPassability(i8, Convention::memory_only),
            std::nullopt);

  // A kept answer is what the next question gets.
  state->rememberRegisterPassability(i8, Convention::memory_only,
                                     Convention::register_passable);
  EXPECT_EQ(ASTType(i8).getRegisterPassability(at(0), *state),
            Convention::register_passable);

  for (const Change &change : changesOf(user)) {
    // The two entries differ in type and in fallback, so the checks after the change show that the
    // table is emptied under both fallbacks.
    state->rememberRegisterPassability(i64, Convention::memory_only,
                                       Convention::register_passable);
    state->rememberRegisterPassability(i8, Convention::register_passable,
                                       Convention::memory_only);
    ASSERT_EQ(state->lookupRegisterPassability(i64, Convention::memory_only),
              Convention::register_passable)
        << change.what;
    change.make();
    EXPECT_EQ(state->lookupRegisterPassability(i64, Convention::memory_only),
              std::nullopt)
        << change.what;
    EXPECT_EQ(
        state->lookupRegisterPassability(i8, Convention::register_passable),
        std::nullopt)
        << change.what;
  }
}

// The type a struct declares is kept by its declaration. A lookup by name still has to find the
// declaration, and then takes the kept type where there is one.
TEST_F(SharedStateCachesTest, DeclaredStructTypesLastUntilADeclarationChanges) {
  ASTDecl *user = addFn("user", file);
  ASTDecl *structDecl = addStruct("S", file);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  EXPECT_FALSE(state->lookupDeclaredStructType(structDecl));

  // Asking keeps the type the struct declares.
  ASTType declared = state->lookupBuiltinType("S", *file, at(0));
  // S has no parameters, so the declared type is the struct's reference bound to nothing.
  ASSERT_EQ(declared,
            ASTType(structDecl->getOpAs<StructDeclOp>().bindReference({})));
  EXPECT_EQ(state->lookupDeclaredStructType(structDecl),
            declared.getMlirType());
  // The table is asked about a function here. It has no declared struct type, and the entry for S
  // must not answer for it.
  EXPECT_FALSE(state->lookupDeclaredStructType(user));

  // A kept answer is what the next question gets.
  state->rememberDeclaredStructType(structDecl, i64);
  // i64 is plainly not the type of S, so getting it proves that the lookup by name went through
  // the table.
  EXPECT_EQ(state->lookupBuiltinType("S", *file, at(0)).getMlirType(), i64);

  for (const Change &change : changesOf(user)) {
    state->rememberDeclaredStructType(structDecl, i64);
    ASSERT_EQ(state->lookupDeclaredStructType(structDecl), i64) << change.what;
    change.make();
    EXPECT_FALSE(state->lookupDeclaredStructType(structDecl)) << change.what;
    // Asking again works out the real type and keeps it once more, which is why the next round
    // first overwrites it with i64.
    EXPECT_EQ(state->lookupBuiltinType("S", *file, at(0)), declared)
        << change.what;
  }
}

// These answers rest on the words of the key and on nothing else, so there is no generation to
// check and an entry stays for the whole run.
TEST_F(SharedStateCachesTest, OriginsSubstitutionsAreKeptUnderTheWholeKey) {
  ASTDecl *user = addFn("user", file);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  mlir::Type i8 = mlir::IntegerType::get(&context, 8);
  // The three keys test both ways of mixing entries up: longer begins with all of first, and other
  // has the same length but differs in its last word.
  const uintptr_t first[] = {1, 2};
  const uintptr_t longer[] = {1, 2, 3};
  const uintptr_t other[] = {1, 3};
  EXPECT_FALSE(state->lookupOriginsSubstitution(first));
  {
    // The caller's key may go once the answer is kept.
    llvm::SmallVector<uintptr_t> temporary(std::begin(first), std::end(first));
    // As the answer outlives the caller's vector, the key must be copied. Writing 9, 9 over the
    // vector would expose a table that only pointed at it.
    state->rememberOriginsSubstitution(temporary, i64);
    temporary.assign({9, 9});
  }
  state->rememberOriginsSubstitution(longer, i8);
  EXPECT_EQ(state->lookupOriginsSubstitution(first), i64);
  EXPECT_EQ(state->lookupOriginsSubstitution(longer), i8);
  EXPECT_FALSE(state->lookupOriginsSubstitution(other));

  // The answer depends on the uniqued values of the key alone: no change of
  // a declaration drops it.
  for (const Change &change : changesOf(user)) {
    // The changes pile up without the table being refilled, so the entries made before the loop
    // must last through every one of them.
    change.make();
    EXPECT_EQ(state->lookupOriginsSubstitution(first), i64) << change.what;
    EXPECT_EQ(state->lookupOriginsSubstitution(longer), i8) << change.what;
  }
}

// The finder remembers types that turned out to hold no origin and skips them later. A type that
// does hold one is not remembered that way, as its origins have to be reported each time.
TEST_F(SharedStateCachesTest, TheOriginFinderKeepsWhatHoldsNoOriginForTheRun) {
  ASTDecl *user = addFn("user", file);
  CachedOriginFinder &finder = state->getOriginFinder();
  // The same finder must be handed out again, or what one question learned would be lost to the
  // next.
  ASSERT_EQ(&state->getOriginFinder(), &finder);
  mlir::Type plain =
      mlir::parseType("!brox.struct<(i32, !brox.struct<(i64, i8)>)>", &context);
  mlir::Type ref = mlir::parseType(
      "!lit.ref<!brox.struct<(i32, !brox.struct<(i64, i8)>)>, mut "
      "#lit.any.origin : !lit.origin<true>>",
      &context);
  ASSERT_TRUE(plain && ref);
  EXPECT_THAT(finder.findOriginsIn(plain, {}), IsEmpty());
  // The type is made of five distinct types: the outer struct, i32, the inner struct, i64 and i8.
  // At least four being known shows that the parts are remembered too, not just the type asked
  // about.
  EXPECT_GE(finder.getNumKnownOriginFree(), 4u);
  EXPECT_EQ(finder.findOriginsIn(ref, {}).size(), 1u);
  // Taken after both searches, so any growth in the loop would mean that a type was searched again
  // as if it were new.
  size_t known = finder.getNumKnownOriginFree();

  // Types are uniqued and never change: no change of a declaration makes
  // what held no origin hold one, and what holds one is found every time.
  for (const Change &change : changesOf(user)) {
    change.make();
    EXPECT_THAT(state->getOriginFinder().findOriginsIn(plain, {}), IsEmpty())
        << change.what;
    EXPECT_EQ(state->getOriginFinder().findOriginsIn(ref, {}).size(), 1u)
        << change.what;
    EXPECT_EQ(finder.getNumKnownOriginFree(), known) << change.what;
  }
}

// Two tables take part: the finder remembers the parts without origins, and the shared state keeps
// the final answer for each type asked about.
TEST_F(SharedStateCachesTest, MaterializabilityIsAskedOfTheRunsOriginFinder) {
  ASTDecl *user = addFn("user", file);
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  // Stands for an origin still to be worked out. It has the type of a mutable origin, so it fits
  // where a known origin would.
  auto unknown =
      Q::BROX::UnknownAttr::get(Q::BROX::LIT::OriginType::get(&context, true));
  struct Case {
    const char *what;
    mlir::Type type;
    bool unmaterializable;
  };
  // The second row keeps the test honest: it is a reference with an origin too, yet it can be
  // materialized. What makes the difference in the third row is that the origin is unknown, not
  // that there is one.
  const Case cases[] = {
      {"a struct of plain fields",
       mlir::parseType("!brox.struct<(i16, !brox.struct<(i64, i1)>)>",
                       &context),
       false},
      {"a reference to any origin",
       mlir::parseType("!lit.ref<!brox.struct<(i16, i1)>, mut "
                       "#lit.any.origin : !lit.origin<true>>",
                       &context),
       false},
      {"a reference to an origin not known yet", RefType::get(i32, unknown, 0u),
       true},
  };
  CachedOriginFinder &finder = state->getOriginFinder();
  SharedState::Impl &impl = state->getImpl();
  // Counted from here, since the table need not be empty when the test begins.
  size_t answers = impl.unmaterializableOriginHolders.size();
  for (const Case &c : cases) {
    ASSERT_TRUE(c.type) << c.what;
    EXPECT_EQ(ASTType(c.type).containsUnmaterializableOrigins(*state),
              c.unmaterializable)
        << c.what;
  }
  // The parts found to hold no origin stay known to the run's finder, so
  // the next statement asking about the same types does not search them;
  // the answer for each type is kept too.
  size_t known = finder.getNumKnownOriginFree();
  EXPECT_GE(known, 3u);
  // Three types were asked about and three answers added. The types nested in them get no answers
  // of their own in this table.
  EXPECT_EQ(impl.unmaterializableOriginHolders.size(),
            answers + std::size(cases));

  // Types are uniqued and never change, so no change of a declaration
  // changes an answer or makes the finder search again.
  for (const Change &change : changesOf(user)) {
    change.make();
    for (const Case &c : cases)
      EXPECT_EQ(ASTType(c.type).containsUnmaterializableOrigins(*state),
                c.unmaterializable)
          << change.what << ": " << c.what;
    // An equal count shows that repeating the questions taught the finder nothing new.
    EXPECT_EQ(finder.getNumKnownOriginFree(), known) << change.what;
  }
  EXPECT_EQ(impl.unmaterializableOriginHolders.size(),
            answers + std::size(cases));
}

// A type is left alone when evaluating it without bindings would give the same type back. The
// answer is a property of the type, so the call takes neither a scope nor a generation.
TEST_F(SharedStateCachesTest, WhatEvaluationLeavesAloneIsKnownByTheTypeAlone) {
  ASTDecl *user = addFn("user", file);
  mlir::Type boolType = Q::BROX::SIMDType::getScalarBoolType(&context);
  // Makes a boolean reference by index. A reference on its own is left alone, while an operator
  // applied to two of them is not.
  auto outside = [&](uint64_t index) {
    return Q::BROX::ParamIndexRefAttr::get(&context, 1, index, boolType);
  };
  // Wraps the conjunction of the two references so that it can stand where a type is expected,
  // both by itself and as the target of a pointer in the last row.
  mlir::Type expression =
      Q::BROX::ParamType::get(Q::BROX::ParamOperatorAttr::get(
          &context, Q::BROX::POC::and_, {outside(0), outside(1)}, boolType));
  struct Row {
    const char *what;
    mlir::Type type;
    bool leftAlone;
  } rows[] = {
      {"a pointer to a scalar", Q::BROX::PointerType::get(boolType, 0u), true},
      {"a function signature",
       mlir::parseType("!brox.generator<<>!lit.fn<(\"x\": !brox.scalar<bool>) "
                       "-> !brox.scalar<index>> metadata #brox.pog_list<[]>>",
                       &context),
       true},
      {"a reference to a value from outside",
       Q::BROX::ParamType::get(outside(0)), true},
      {"an expression evaluation may fold", expression, false},
      {"a pointer to such an expression",
       Q::BROX::PointerType::get(expression, 0u), false},
  };
  SharedState::Impl &impl = state->getImpl();
  for (const Row &row : rows) {
    ASSERT_TRUE(row.type) << row.what;
    // The first and last rows are both pointers and differ only in what they point to: one
    // expression anywhere inside is enough to make the whole type one that evaluation may change.
    EXPECT_EQ(impl.isLeftAloneWithoutBindings(row.type), row.leftAlone)
        << row.what;
  }
  // No change of a declaration changes what a uniqued type holds.
  for (const Change &change : changesOf(user)) {
    change.make();
    for (const Row &row : rows)
      EXPECT_EQ(impl.isLeftAloneWithoutBindings(row.type), row.leftAlone)
          << row.what << " after " << change.what;
  }
}

// A translated position is kept by its place in the source text. Only places inside a known buffer
// are kept; others are translated each time and leave the table as it is.
TEST_F(SharedStateCachesTest, TranslatedPositionsStayWhileBuffersAreAdded) {
  ASTDecl *user = addFn("user", file);
  // The same object seen as its base class, whose translation gives the answer to compare with.
  Q::Diags &uncached = *state;
  unsigned second = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("a\nbc d\n", "u.zarn"), {});
  // The buffer holds seven characters. Offset 4 is the space in its second line, and offset 7 lies
  // just past the last line break, which still counts as part of the buffer.
  const char *secondStart = sourceMgr.getMemoryBuffer(second)->getBufferStart();
  // Has storage of its own, so a pointer into it is a valid address that belongs to no source
  // buffer.
  std::string outsideText = "not a buffer";
  struct Row {
    const char *what;
    llvm::SMLoc loc;
    // Says whether asking about this position should add an entry; it does not affect the answer
    // that is expected.
    bool kept;
  } rows[] = {
      {"the first position", at(0), true},
      {"a position inside the line", at(5), true},
      {"the next position", at(6), true},
      {"a later line of another buffer",
       llvm::SMLoc::getFromPointer(secondStart + 4), true},
      {"the end of that buffer", llvm::SMLoc::getFromPointer(secondStart + 7),
       true},
      {"no position", llvm::SMLoc(), false},
      {"a position outside every buffer",
       llvm::SMLoc::getFromPointer(outsideText.data()), false},
  };
  SharedState::Impl &impl = state->getImpl();
  size_t before = impl.translatedLocations.size();
  size_t kept = 0;
  for (const Row &row : rows) {
    EXPECT_EQ(state->translateLocation(row.loc),
              uncached.translateLocation(row.loc))
        << row.what;
    // Adds one for each row marked as kept. Five of the seven are, so the table must have grown by
    // five.
    kept += row.kept;
  }
  EXPECT_EQ(impl.translatedLocations.size(), before + kept);

  // The source manager only adds buffers and never changes one: a buffer
  // added later, or a change of a declaration, changes no answer, and a
  // position asked again is not kept twice.
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("later\n", "v.zarn"), {});
  for (const Change &change : changesOf(user)) {
    change.make();
    for (const Row &row : rows)
      EXPECT_EQ(state->translateLocation(row.loc),
                uncached.translateLocation(row.loc))
          << row.what << " after " << change.what;
  }
  // Still five more than at the start. One of the changes translates at(0) as well, but that
  // position was the first row and already had its entry.
  EXPECT_EQ(impl.translatedLocations.size(), before + kept);
}

// The table only shortens the way to the context's own attribute, so each answer is compared with
// the one the context gives for the same text.
TEST_F(SharedStateCachesTest, NamesAreTheContextsAttributesForTheRun) {
  ASTDecl *user = addFn("user", file);
  // Names that share a start, differ in case, are empty or long, and one
  // whose text lives in a buffer that is gone when it is asked again.
  std::string temporary = "__iadd__";
  std::vector<std::string> names = {
      "x", "xs", "X", "", "__iadd__", std::string(300, 'n'), temporary};
  SharedState::Impl &impl = state->getImpl();
  // The fixture's own work may have kept names already, so the test counts from here.
  size_t before = impl.nameAttrs.size();
  for (const std::string &text : names)
    EXPECT_EQ(state->getNameAttr(text), mlir::StringAttr::get(&context, text))
        << text;
  // "__iadd__" twice: each distinct name is kept once.
  EXPECT_EQ(impl.nameAttrs.size(), before + names.size() - 1);
  temporary.assign("overwritten");

  // A name's attribute is the context's: no declaration change, and no
  // change of the text it was first asked with, changes it.
  for (const Change &change : changesOf(user)) {
    change.make();
    // These texts lie at other addresses than the strings asked about first, so an entry can only
    // be found by comparing characters.
    for (llvm::StringRef text : {"x", "xs", "X", "", "__iadd__"})
      EXPECT_EQ(state->getNameAttr(text), mlir::StringAttr::get(&context, text))
          << text.str() << " after " << change.what;
  }
  EXPECT_EQ(state->getNameAttr("__iadd__").getValue(), "__iadd__");
  EXPECT_EQ(impl.nameAttrs.size(), before + names.size() - 1);
}

// Two tables filled by type: whether a witness lookup occurs anywhere in a type, and which symbol
// a function literal type names.
TEST_F(SharedStateCachesTest, WitnessLookupsAndLiteralSymbolsAreKeptByType) {
  ASTDecl *user = addFn("user", file);
  mlir::Type boolType = Q::BROX::SIMDType::getScalarBoolType(&context);
  auto witness = Q::BROX::GetWitnessAttr::get(
      Q::BROX::ParamDeclRefAttr::get(name("T"),
                                     Q::BROX::TypeType::get(&context)),
      Q::BROX::TraitSymbolAttr::get(mlir::SymbolRefAttr::get(name("Shape"))),
      name("area"), boolType);
  // A witness lookup is a value. Wrapping it gives a type that holds it, which the last row then
  // puts one level deeper behind a pointer.
  mlir::Type holding = Q::BROX::ParamType::get(witness);
  struct Row {
    const char *what;
    mlir::Type type;
    bool holds;
  } rows[] = {
      {"a scalar", boolType, false},
      {"a pointer to a scalar", Q::BROX::PointerType::get(boolType, 0u), false},
      {"a witness lookup", holding, true},
      {"a pointer to one", Q::BROX::PointerType::get(holding, 0u), true},
  };
  auto empty = Q::BROX::FuncType::get(mlir::FunctionType::get(&context, {}, {}),
                                      {}, Q::BROX::FnEffects::none, {}, {});
  // A generator without inputs around a literal for the function f. The cast asserts that this is
  // the form whose symbol can be asked for.
  auto literal = llvm::cast<Q::BROX::FuncLiteralTypeGeneratorType>(
      Q::BROX::GeneratorType::get(
          &context, {},
          Q::BROX::FuncLiteralType::get(Q::BROX::FuncSymbolAttr::get(
              &context, mlir::FlatSymbolRefAttr::get(name("f")), {}, empty)),
          Q::BROX::PogListAttr()));
  SharedState::Impl &impl = state->getImpl();
  for (const Row &row : rows)
    EXPECT_EQ(state->holdsWitnessLookup(row.type), row.holds) << row.what;
  EXPECT_EQ(state->getLiteralSymbolConstant(literal),
            literal.getSymbolConstantAttr());
  size_t holders = impl.witnessLookupHolders.size();
  // Not an exact count, because parts of a type may get entries too. The exact comparison comes
  // after the loop, where repeated questions must add nothing.
  EXPECT_GE(holders, std::size(rows));
  // One literal was asked about and there is one entry, so nothing had been kept here before.
  EXPECT_EQ(impl.literalSymbolConstants.size(), 1u);

  // Both depend on the uniqued type alone: no change of a declaration
  // changes an answer or asks the type again.
  for (const Change &change : changesOf(user)) {
    change.make();
    for (const Row &row : rows)
      EXPECT_EQ(state->holdsWitnessLookup(row.type), row.holds)
          << row.what << " after " << change.what;
    EXPECT_EQ(state->getLiteralSymbolConstant(literal),
              literal.getSymbolConstantAttr())
        << change.what;
  }
  EXPECT_EQ(impl.witnessLookupHolders.size(), holders);
  EXPECT_EQ(impl.literalSymbolConstants.size(), 1u);
}

// The canonical form of a type is the type without its sugar. It is kept under the type as it was
// given, sugar included.
TEST_F(SharedStateCachesTest, CanonicalTypesAreKeptByType) {
  ASTDecl *user = addFn("user", file);
  mlir::Builder b(&context);
  auto index = [&](int64_t n) -> mlir::TypedAttr { return b.getIndexAttr(n); };
  auto holder = [&](mlir::TypedAttr value) -> mlir::Type {
    return Q::BROX::ParamType::get(&context, value);
  };
  // The sugar carries 1 and 2, and the canonical form must hold 2. The last row, a plain holder of
  // 1, makes sure that a real 1 is left as it is.
  mlir::TypedAttr sugared =
      Q::BROX::SugarAttr::get(&context, Q::BROX::SugarKind::alias,
                              mlir::StringAttr(), index(1), index(2), index(2));
  struct Row {
    const char *what;
    mlir::Type type;
    mlir::Type canonical;
  } rows[] = {
      {"a plain type", b.getI64Type(), b.getI64Type()},
      {"a type holding sugar", holder(sugared), holder(index(2))},
      {"the same without it", holder(index(2)), holder(index(2))},
      {"a type holding another value", holder(index(1)), holder(index(1))},
  };
  SharedState::Impl &impl = state->getImpl();
  size_t before = impl.canonicalTypes.size();
  for (const Row &row : rows)
    EXPECT_EQ(state->getCanonicalType(row.type), row.canonical) << row.what;
  // A null type comes back as null and must not get an entry, which the count below checks along
  // with the rows.
  EXPECT_EQ(state->getCanonicalType(mlir::Type()), mlir::Type());
  // Four rows, four entries. The second and third share a canonical form but are different types,
  // so each has its own.
  EXPECT_EQ(impl.canonicalTypes.size(), before + std::size(rows));

  // The form depends on the uniqued type alone: no change of a declaration
  // changes it or asks the dialect again.
  for (const Change &change : changesOf(user)) {
    change.make();
    for (const Row &row : rows)
      EXPECT_EQ(state->getCanonicalType(row.type), row.canonical)
          << row.what << " after " << change.what;
  }
  EXPECT_EQ(impl.canonicalTypes.size(), before + std::size(rows));
}

// The value of an integer literal is kept under its spelling, so two spellings of one number are
// two entries with equal values.
TEST_F(SharedStateCachesTest, IntLiteralValuesAreKeptBySpelling) {
  ASTDecl *user = addFn("user", file);
  // Builds the expected attribute from an unsigned number, so the expected values are never
  // negative.
  auto value = [&](uint64_t number) -> mlir::TypedAttr {
    return Q::BROX::POP::IntLiteralAttr::get(&context, Q::IPInt(number));
  };
  // Each radix, digits apart, a value whose top bit is set in the bits
  // its digits take, and one value in two spellings.
  struct Row {
    const char *spelling;
    uint64_t value;
  } rows[] = {{"0", 0},     {"7", 7},     {"1_000", 1000},
              {"0x10", 16}, {"16", 16},   {"0xFF", 255},
              {"0b101", 5}, {"0o17", 15}, {"0xdead_beef", 0xdeadbeef}};
  // The rows cover the prefixes and the digit separator: 0b101 is 4 + 1, and 0o17 is 8 + 7. 0xFF
  // fills all eight bits of its two digits and must read as 255, not as minus one.
  SharedState::Impl &impl = state->getImpl();
  size_t before = impl.intLiteralValues.size();
  for (const Row &row : rows)
    EXPECT_EQ(state->getIntLiteralValue(row.spelling), value(row.value))
        << row.spelling;
  // Nine spellings give nine entries, though 0x10 and 16 both stand for 16.
  EXPECT_EQ(impl.intLiteralValues.size(), before + std::size(rows));

  // The value depends on the text alone: no change of a declaration, and
  // no change of the text it was first asked with, changes it.
  std::string temporary = "42";
  EXPECT_EQ(state->getIntLiteralValue(temporary), value(42));
  // The new text has the same length and is written over the old one. If the table kept the
  // caller's characters as its key, the entry for 42 would now read 43.
  temporary.assign("43");
  for (const Change &change : changesOf(user)) {
    change.make();
    for (const Row &row : rows)
      EXPECT_EQ(state->getIntLiteralValue(row.spelling), value(row.value))
          << row.spelling << " after " << change.what;
    EXPECT_EQ(state->getIntLiteralValue("42"), value(42)) << change.what;
  }
  // The first question about this spelling. It must be worked out from the new text and not
  // answered with the 42 kept when the string was first used.
  EXPECT_EQ(state->getIntLiteralValue(temporary), value(43));
  // The two further entries are 42 and 43, both asked through the same string at different times.
  EXPECT_EQ(impl.intLiteralValues.size(), before + std::size(rows) + 2);
}

// A callee is direct when it comes down to a symbol that can be called as it stands. A null answer
// means that it does not, and is kept like any other so the callee is not examined again.
TEST_F(SharedStateCachesTest, DirectCalleesAreKeptByValue) {
  ASTDecl *user = addFn("user", file);
  auto empty = Q::BROX::FuncType::get(mlir::FunctionType::get(&context, {}, {}),
                                      {}, Q::BROX::FnEffects::none, {}, {});
  auto target = Q::BROX::FuncSymbolAttr::get(
      &context, mlir::FlatSymbolRefAttr::get(name("f")), {}, empty);
  // The literal's type already says which function it is, so its single value carries no more than
  // that type. The generator around it takes no inputs.
  auto literalValue =
      Q::BROX::SingletonAttr::get(Q::BROX::FuncLiteralType::get(target));
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  auto literal = Q::BROX::GeneratorAttr::get({}, literalValue, {});
  auto literalType =
      llvm::cast<Q::BROX::FuncLiteralTypeGeneratorType>(literal.getType());
  // Taken from the type of the literal. It serves both as the answer expected for the literal and
  // as a callee of its own, which must give itself back.
  Q::BROX::SymbolConstantAttr symbol = literalType.getSymbolConstantAttr();
  struct Row {
    const char *what;
    mlir::TypedAttr callee;
    mlir::TypedAttr direct;
  } rows[] = {
      {"a function literal", literal, symbol},
      {"the symbol it names", symbol, symbol},
      {"a function literal with an input left",
       Q::BROX::GeneratorAttr::get({i64}, literalValue, {}),
       {}},
      {"a value that is not a function", mlir::IntegerAttr::get(i64, 1), {}},
  };
  SharedState::Impl &impl = state->getImpl();
  size_t before = impl.directCallees.size();
  for (const Row &row : rows)
    EXPECT_EQ(state->getDirectCallee(row.callee), row.direct) << row.what;
  // Four callees, four entries: the two without a direct symbol are counted as well.
  EXPECT_EQ(impl.directCallees.size(), before + std::size(rows));

  // The answer depends on the uniqued callee alone: no change of a
  // declaration changes it or asks the callee again.
  for (const Change &change : changesOf(user)) {
    change.make();
    for (const Row &row : rows)
      EXPECT_EQ(state->getDirectCallee(row.callee), row.direct)
          << row.what << " after " << change.what;
  }
  EXPECT_EQ(impl.directCallees.size(), before + std::size(rows));
}

// The question is whether an origin is known to be read-only. The answer false covers both an
// origin known to be mutable and one whose mutability is open, so it must not be read as saying
// that the origin is mutable.
TEST_F(SharedStateCachesTest, ReadOnlyOriginsAreKeptByValue) {
  ASTDecl *user = addFn("user", file);
  // The flag is the mutability: true for an origin that may be written through, false for one that
  // may only be read.
  auto mutableType = OriginType::get(&context, true);
  auto immutableType = OriginType::get(&context, false);
  mlir::TypedAttr mutableOrigin =
      Q::BROX::ParamDeclRefAttr::get(name("a"), mutableType);
  mlir::TypedAttr readOnlyOrigin =
      Q::BROX::ParamDeclRefAttr::get(name("b"), immutableType);
  // A mutability that is a parameter is not known either way.
  auto unknownType = OriginType::get(Q::BROX::ParamDeclRefAttr::get(
      name("N"), Q::BROX::SIMDType::getScalarBoolType(&context)));
  // In the cast row the origin underneath is mutable and the answer is still true, so it is the
  // type the cast gives that decides. The last row has a parameter as its mutability and so cannot
  // be called read-only.
  struct Row {
    const char *what;
    mlir::TypedAttr origin;
    bool readOnly;
  } rows[] = {
      {"a mutable origin", mutableOrigin, false},
      {"a read-only origin", readOnlyOrigin, true},
      {"a mutable origin cast to read-only",
       OriginMutCastAttr::get(mutableOrigin, mlir::Type(immutableType)), true},
      {"any read-only origin", AnyOriginAttr::get(immutableType), true},
      {"any mutable origin", AnyOriginAttr::get(mutableType), false},
      {"an origin of unknown mutability", AnyOriginAttr::get(unknownType),
       false},
  };
  SharedState::Impl &impl = state->getImpl();
  size_t before = impl.readOnlyOrigins.size();
  for (const Row &row : rows)
    EXPECT_EQ(state->isKnownReadOnlyOrigin(row.origin), row.readOnly)
        << row.what;
  // Six origins, six entries. Both answers are kept, so an origin found not to be read-only is not
  // looked at again either.
  EXPECT_EQ(impl.readOnlyOrigins.size(), before + std::size(rows));

  // The answer depends on the uniqued value alone: no change of a
  // declaration changes it or asks the value again.
  for (const Change &change : changesOf(user)) {
    change.make();
    for (const Row &row : rows)
      EXPECT_EQ(state->isKnownReadOnlyOrigin(row.origin), row.readOnly)
          << row.what << " after " << change.what;
  }
  EXPECT_EQ(impl.readOnlyOrigins.size(), before + std::size(rows));
}

// Two tables expect to be told the same answer for a key each time. When told another they keep
// the first and write a debug message, so a disagreement shows up without changing what later
// questions get.
TEST_F(SharedStateCachesTest, AChangedAnswerKeepsTheFirstWithADebugMessage) {
  mlir::Type i1 = mlir::IntegerType::get(&context, 1);
  mlir::Type i8 = mlir::IntegerType::get(&context, 8);
  // nullopt stands for a pair not asked about yet, which keeps it apart from a kept false.
  EXPECT_EQ(state->getCachedImplicitConvertibility(i1, i8), std::nullopt);
  state->cacheImplicitConvertibility(i1, i8, true);
  // Storing the same answer twice is allowed and leaves the entry as it was.
  state->cacheImplicitConvertibility(i1, i8, true);
  EXPECT_EQ(state->getCachedImplicitConvertibility(i1, i8), true);
  // Keys are ordered pairs.
  EXPECT_EQ(state->getCachedImplicitConvertibility(i8, i1), std::nullopt);

  {
    // Collects what is written under this debug type while it is in scope. The block ends it
    // before the second capture is set up further down.
    Q::Testing::DebugOutputCapture capture("zarn-parser");
    state->cacheImplicitConvertibility(i1, i8, false);
    EXPECT_THAT(capture.take(),
                HasSubstr("implicit convertibility cache disagrees"));
  }
  // The false passed inside the block has left no trace in the table.
  EXPECT_EQ(state->getCachedImplicitConvertibility(i1, i8), true);

  ASTDecl *nominal = addStruct("S", file);
  auto trait =
      llvm::cast<TraitType>(mlir::parseType("!lit.trait<@T>", &context));
  ASSERT_TRUE(trait);
  // The key has three parts: the declaration, the trait and the type. The answer kept for i8 below
  // therefore leaves i1 unanswered.
  EXPECT_EQ(state->getCachedNominalConformance(nominal, trait, i8),
            std::nullopt);
  state->cacheNominalConformance(nominal, trait, i8, false);
  EXPECT_EQ(state->getCachedNominalConformance(nominal, trait, i8), false);
  EXPECT_EQ(state->getCachedNominalConformance(nominal, trait, i1),
            std::nullopt);
  {
    Q::Testing::DebugOutputCapture capture("zarn-parser");
    // The other way round from the first table: false is on record and true arrives. The first
    // answer stays because it was first, not because one of the two is preferred.
    state->cacheNominalConformance(nominal, trait, i8, true);
    EXPECT_THAT(capture.take(), HasSubstr("nominal conformance cache"));
  }
  EXPECT_EQ(state->getCachedNominalConformance(nominal, trait, i8), false);
}

} // namespace
