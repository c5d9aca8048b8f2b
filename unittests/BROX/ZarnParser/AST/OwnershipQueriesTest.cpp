//===- OwnershipQueriesTest.cpp - Copy, move, triviality, passability -----===//

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Modules/ModuleState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::IsEmpty;

namespace {

/// A run with a hand-built `std` whose prelude holds the builtin traits and
/// `Bool`.
class OwnershipQueriesTest : public ConformanceTest {
protected:
  // Builds the `std` package by hand, since `conformsToBuiltinTrait` takes only a trait's name and
  // the tests expect it to find the declarations made here. The builtins flag is set before
  // `start()`, and the package comes before the prelude because the prelude is created inside that
  // package's module state.
  void SetUp() override {
    enableBuiltins = true;
    start();
    ASTDecl *stdDecl = state->createPackage("/nowhere/std", "std");
    prelude = state
                  ->createFileModuleState(name("prelude"),
                                          *state->getModuleState(stdDecl),
                                          mlir::UnknownLoc::get(&context),
                                          at(10), {}, {}, std::nullopt)
                  .decl;
    // This trait is declared without a parent. A struct conforming to it is nevertheless expected
    // to count as register passable, so that answer cannot come from trait inheritance.
    trivialRegister = trait("TrivialRegisterPassable", prelude);
    registerPassable = trait("RegisterPassable", prelude);
    // The next three traits form a chain and have to be created in this order, because each one
    // passes the previous pointer as its parent. A struct that lists only `ImplicitlyCopyable`
    // thereby also conforms to `Copyable` and `Movable`.
    movable = trait("Movable", prelude);
    copyable = trait("Copyable", prelude, {movable});
    implicitlyCopyable = trait("ImplicitlyCopyable", prelude, {copyable});
    deinitable = trait("Deinitable", prelude);
    boolDecl = addStruct("Bool", prelude);
  }

  // Declares the struct in `file`, outside the prelude, and adds one unconditional conformance per
  // trait. An empty list gives a struct that conforms to nothing, which the tests use as the
  // negative case.
  ASTDecl *structConforming(llvm::StringRef structName,
                            llvm::ArrayRef<ASTDecl *> traits) {
    ASTDecl *decl = addStruct(structName, file);
    for (ASTDecl *trait : traits)
      conform(decl, trait);
    return decl;
  }
  // Gives the three-way answer (trivial, passable, memory only) that the boolean queries on
  // `ASTType` each reduce to yes or no.
  TypeConvention level(ASTType type) {
    return type.getRegisterPassability(at(40), *state);
  }
  /// A value of the builtin `Bool` holding `flag`.
  mlir::TypedAttr boolValue(bool flag) {
    // A single `_mlir_value` field holding a scalar boolean is the shape that the triviality query
    // can read. The `TwoFields` and `NotABoolean` rows further down each break one half of that
    // shape.
    return LITStructAttr::get(
        {{name("_mlir_value"), SIMDAttr::getScalarBool(&context, flag)}},
        llvm::cast<LIT::StructType>(typeOf(boolDecl).getMlirType()));
  }
  /// Records that `structDecl` conforms to `trait` with the witness
  /// `member` = `value`.
  void conformWithWitness(ASTDecl *structDecl, ASTDecl *trait,
                          llvm::StringRef member, mlir::TypedAttr value) {
    // The conformance has to exist first, because the witness is inserted at the end of the first
    // block of its body. Use this instead of `conform`, not after it, for the same struct and
    // trait.
    ASTDecl *conformance = conform(structDecl, trait);
    auto op = conformance->getOpAs<ConformanceOp>();
    mlir::OpBuilder builder =
        mlir::OpBuilder::atBlockEnd(&op.getBody().front());
    WitnessOp::create(builder, builder.getUnknownLoc(), name(member), value);
  }

  // Filled in by `SetUp`. GoogleTest constructs a new fixture object for each test, so these
  // pointers belong to a single run, and tests may compare them by identity.
  ASTDecl *prelude = nullptr;
  ASTDecl *trivialRegister = nullptr, *registerPassable = nullptr,
          *movable = nullptr, *copyable = nullptr,
          *implicitlyCopyable = nullptr, *deinitable = nullptr;
  ASTDecl *boolDecl = nullptr;
};

// Covers the three conventions with one struct each, then checks that the boolean queries agree
// with them. A trivial type also counts as register passable, while the reverse does not hold:
// `Registered` is passable but not trivial.
TEST_F(OwnershipQueriesTest, StructsArePassedAsTheirConformancesSay) {
  ASTType trivial = typeOf(structConforming("Trivial", {trivialRegister}));
  ASTType registered =
      typeOf(structConforming("Registered", {registerPassable}));
  ASTType plain = typeOf(structConforming("Plain", {}));
  EXPECT_EQ(level(trivial), TypeConvention::register_passable_trivial);
  EXPECT_EQ(level(registered), TypeConvention::register_passable);
  EXPECT_EQ(level(plain), TypeConvention::memory_only);

  // With unconditional conformances nothing is left open, so `mightBe` equals `registerPassable`
  // in these rows. The two differ only in the tests with an open condition or a weak bound.
  struct Case {
    ASTType type;
    bool trivial, registerPassable, mightBe;
  } cases[] = {{trivial, true, true, true},
               {registered, false, true, true},
               {plain, false, false, false}};
  for (const Case &c : cases) {
    EXPECT_EQ(c.type.isTrivial(at(40), *state), c.trivial);
    EXPECT_EQ(c.type.isTrivialRegisterType(at(40), *state), c.trivial);
    EXPECT_EQ(c.type.isRegisterPassable(at(40), *state), c.registerPassable);
    EXPECT_EQ(c.type.mightBeRegisterPassable(at(40), *state), c.mightBe);
  }
  // A negative answer is an ordinary result: asking about `Plain` must not leave a diagnostic
  // behind.
  EXPECT_THAT(messages, IsEmpty());
}

// The condition can be neither proved nor refuted here. The definite query therefore says false
// and the "might be" query says true, so callers must not read false from the first as proof that
// the type lives in memory.
TEST_F(OwnershipQueriesTest, AnOpenRegisterPassableConditionIsTheFallback) {
  ASTDecl *decl = structConforming("Conditional", {});
  // The condition is set directly on the struct operation. The struct has no conformances at all,
  // so the "might be" answer can come only from this attribute.
  decl->getOpAs<StructDeclOp>().setRegisterPassableConstraintAttr(
      ConstraintAttr::get(openProposition(), mlir::UnknownLoc::get(&context),
                          mlir::StringAttr()));
  ASTType type = typeOf(decl);
  EXPECT_FALSE(type.isRegisterPassable(at(40), *state));
  EXPECT_TRUE(type.mightBeRegisterPassable(at(40), *state));
}

// For a type parameter only the bound is known. `AnyType` says nothing about passing, which leaves
// the question open, whereas a bound of `RegisterPassable` or `TrivialRegisterPassable` settles it
// without knowing the concrete type.
TEST_F(OwnershipQueriesTest, ATraitBoundedParameterIsTheFallbackUnlessBound) {
  ASTDecl *anyType = trait("AnyType", prelude);
  ASTType onlyAny(boundedBy("T", traitOf({anyType})));
  EXPECT_FALSE(onlyAny.isRegisterPassable(at(40), *state));
  EXPECT_TRUE(onlyAny.mightBeRegisterPassable(at(40), *state));

  ASTType registered(boundedBy("R", traitOf({registerPassable})));
  EXPECT_EQ(level(registered), TypeConvention::register_passable);
  ASTType trivial(boundedBy("V", traitOf({trivialRegister})));
  EXPECT_EQ(level(trivial), TypeConvention::register_passable_trivial);
}

// A downcast views a type through another trait, and both sides count towards the result.
// `Trivial` seen as `Wider` keeps its stronger trivial level, and `Plain`, memory only by itself,
// is raised to passable because `Wider` refines `RegisterPassable`.
TEST_F(OwnershipQueriesTest, ADowncastOfATrivialTypeStaysTrivial) {
  ASTDecl *wider = trait("Wider", prelude, {registerPassable});
  ASTType trivial = typeOf(structConforming("Trivial", {trivialRegister}));
  ASTType seen(DowncastAttr::get(traitOf({wider}), trivial.getPValue()));
  // Guards the premise: if the downcast had folded back to the struct type, the next check would
  // merely repeat the plain struct query.
  ASSERT_TRUE(llvm::isa<ParamType>(seen.getMlirType()));
  EXPECT_EQ(level(seen), TypeConvention::register_passable_trivial);

  ASTType plain = typeOf(structConforming("Plain", {}));
  ASTType bounded(DowncastAttr::get(traitOf({wider}), plain.getPValue()));
  EXPECT_EQ(level(bounded), TypeConvention::register_passable);
}

// The module type carries just a symbol reference, and `getDecl` must lead from it back to the
// same declaration object, not to an equal copy.
TEST_F(OwnershipQueriesTest, ModulesLiveInMemory) {
  ASTType moduleType(ModuleType::get(file->getSymbolRef()));
  EXPECT_EQ(moduleType.getDecl(*state), file);
  EXPECT_EQ(level(moduleType), TypeConvention::memory_only);
}

TEST_F(OwnershipQueriesTest, WithoutBuiltinTraitsUndeclaredTypesAreTrivial) {
  // A type no declaration stands for, with no trait to ask.
  resolver->failing.insert(prelude);
  // The last test of this file asks about the same 64-bit integer with the prelude left alone and
  // finds it not trivial. The trivial answer here thus depends on the prelude being in `failing`.
  ASTType i64(mlir::IntegerType::get(&context, 64));
  EXPECT_EQ(level(i64), TypeConvention::register_passable_trivial);
  EXPECT_TRUE(i64.isCopyable(at(40), *state, /*implicit=*/true, file));
  EXPECT_TRUE(i64.isMovable(at(40), *state, file));
}

// `Implicit` lists one trait and gets all three abilities through the parent chain, while
// `Registered` shows that register passability brings moving but no kind of copying.
TEST_F(OwnershipQueriesTest, CopyAndMoveFollowTheTraits) {
  struct Case {
    const char *name;
    std::vector<ASTDecl *> traits;
    bool implicitCopy, explicitCopy, move;
  } cases[] = {
      {"Nothing", {}, false, false, false},
      {"MoveOnly", {movable}, false, false, true},
      {"Explicit", {copyable, movable}, false, true, true},
      {"Implicit", {implicitlyCopyable}, true, true, true},
      // Trivial types need no trait at all.
      {"Trivial", {trivialRegister}, true, true, true},
      {"Registered", {registerPassable}, false, false, true},
  };
  // Row names double as struct names in one shared module, so a new row needs a name of its own.
  for (const Case &c : cases) {
    ASTType type = typeOf(structConforming(c.name, c.traits));
    EXPECT_EQ(type.isImplicitlyCopyable(at(40), *state, file), c.implicitCopy)
        << c.name;
    EXPECT_EQ(type.isExplicitlyCopyable(at(40), *state, file), c.explicitCopy)
        << c.name;
    EXPECT_EQ(type.isMovable(at(40), *state, file), c.move) << c.name;
  }
}

// The query returns the answer together with the trait declaration it found. An unknown name gives
// `No` and a null declaration, so the second part must be checked before use.
TEST_F(OwnershipQueriesTest, ConformanceToABuiltinTraitNamesTheTrait) {
  ASTType type = typeOf(structConforming("S", {copyable}));
  auto [answer, decl] =
      type.conformsToBuiltinTrait("Copyable", at(40), *state, {});
  EXPECT_EQ(answer, TriState::Yes);
  EXPECT_EQ(decl, copyable);
  auto [missing, none] =
      type.conformsToBuiltinTrait("Missing", at(40), *state, {});
  EXPECT_EQ(missing, TriState::No);
  EXPECT_EQ(none, nullptr);
  // A conformance under a condition holds where the condition is assumed.
  ASTDecl *conditional = addStruct("Conditional", file);
  // The constraint is read back from the recorded conformance, so the assumption passed below is
  // the very attribute the query has to match. Without it the same question is `Inconclusive`, not
  // `No`.
  ConstraintAttr assumed = conform(conditional, copyable, openProposition())
                               ->getOpAs<ConformanceOp>()
                               .getConstraint();
  EXPECT_EQ(typeOf(conditional)
                .conformsToBuiltinTrait("Copyable", at(40), *state, {})
                .first,
            TriState::Inconclusive);
  EXPECT_EQ(typeOf(conditional)
                .conformsToBuiltinTrait("Copyable", at(40), *state, {assumed})
                .first,
            TriState::Yes);
}

// Asks for a conformance from inside the resolver's callback, while the struct's body is still
// being resolved. A missing conformance may yet turn up at that point, so the answer must be
// `Inconclusive` and must not mark the declaration erroneous.
TEST_F(OwnershipQueriesTest, AStructBeingResolvedAnswersWithWhatIsKnown) {
  ASTDecl *decl = structConforming("Busy", {});
  // Empty until the callback has asked. If the callback never ran for this struct, the comparison
  // below would fail instead of passing unnoticed.
  std::optional<TriState> asked;
  resolver->onResolve = [&](ASTDecl *resolving) {
    // Only the first answer is kept, so a later callback for the same struct cannot overwrite it.
    if (resolving == decl && !asked)
      asked =
          typeOf(decl).doesConformTo(traitOf({copyable}), *state, {}, nullptr);
  };
  ASSERT_TRUE(resolver->resolve(decl, DeclResolvedness::body, at(40)));
  EXPECT_EQ(asked, TriState::Inconclusive);
  EXPECT_FALSE(decl->isErroneous());
  // Once resolved, the answer is definite.
  EXPECT_EQ(
      typeOf(decl).doesConformTo(traitOf({copyable}), *state, {}, nullptr),
      TriState::No);
}

TEST_F(OwnershipQueriesTest, TrivialTypesHaveOnlyTrivialSpecialFunctions) {
  ASTType trivial = typeOf(structConforming("Trivial", {trivialRegister}));
  // Answered before the kind is looked at.
  for (SpecialFunctionKind kind :
       {SpecialFunctionKind::kCopyInit, SpecialFunctionKind::kMoveInit,
        SpecialFunctionKind::kDeinit, SpecialFunctionKind::kNormal})
    EXPECT_EQ(trivial.isSpecialFunctionTrivial(at(40), kind, *state),
              TriState::Yes);
  EXPECT_TRUE(
      trivial.isProvablyImplicitlyTriviallyCopyable(at(40), *state, file));
}

// Whether destruction is trivial is read from the `__del__is_trivial` witness. Only a constant
// boolean of the expected shape gives `Yes` or `No`; anything unreadable is `Inconclusive`.
TEST_F(OwnershipQueriesTest, TrivialityIsTheFoldedWitnessOfTheConformance) {
  mlir::Type boolType = typeOf(boolDecl).getMlirType();
  // Both fields are true, so the row is rejected for its number of fields and not for a value.
  mlir::TypedAttr twoFields = LITStructAttr::get(
      {{name("_mlir_value"), SIMDAttr::getScalarBool(&context, true)},
       {name("other"), SIMDAttr::getScalarBool(&context, true)}},
      llvm::cast<LIT::StructType>(boolType));
  mlir::TypedAttr notABoolean =
      LITStructAttr::get({{name("_mlir_value"), intValue(1)}},
                         llvm::cast<LIT::StructType>(boolType));
  // A reference to a parameter has the right type but no constant value, so it cannot be folded to
  // true or false.
  mlir::TypedAttr unfolded = ParamDeclRefAttr::get("b", boolType);
  struct Case {
    const char *name;
    mlir::TypedAttr witness;
    TriState answer;
  } cases[] = {
      {"False", boolValue(false), TriState::No},
      {"True", boolValue(true), TriState::Yes},
      {"NoWitness", {}, TriState::Inconclusive},
      {"Unfolded", unfolded, TriState::Inconclusive},
      {"TwoFields", twoFields, TriState::Inconclusive},
      {"NotABoolean", notABoolean, TriState::Inconclusive},
  };
  for (const Case &c : cases) {
    ASTDecl *decl = addStruct(c.name, file);
    // A null witness marks the row that has the conformance but no witness inside it.
    if (c.witness)
      conformWithWitness(decl, deinitable, "__del__is_trivial", c.witness);
    else
      conform(decl, deinitable);
    EXPECT_EQ(typeOf(decl).isSpecialFunctionTrivial(
                  at(40), SpecialFunctionKind::kDeinit, *state),
              c.answer)
        << c.name;
  }
  // Without any `Deinitable` conformance the answer is a definite `No`, unlike the `NoWitness`
  // row, where the conformance exists but does not say.
  ASTDecl *none = addStruct("NotDeinitable", file);
  EXPECT_EQ(typeOf(none).isSpecialFunctionTrivial(
                at(40), SpecialFunctionKind::kDeinit, *state),
            TriState::No);
  EXPECT_THAT(messages, IsEmpty());
}

// Both structs are implicitly copyable and differ only in the witness value. The witness is stored
// on a separate `Copyable` conformance, because that is the trait it belongs to, not
// `ImplicitlyCopyable`.
TEST_F(OwnershipQueriesTest, TriviallyCopyableNeedsATrivialCopy) {
  ASTDecl *trivialCopy = structConforming("TrivialCopy", {implicitlyCopyable});
  conformWithWitness(trivialCopy, copyable, "__copy_ctor_is_trivial",
                     boolValue(true));
  ASTDecl *costlyCopy = structConforming("CostlyCopy", {implicitlyCopyable});
  conformWithWitness(costlyCopy, copyable, "__copy_ctor_is_trivial",
                     boolValue(false));
  EXPECT_TRUE(typeOf(trivialCopy)
                  .isProvablyImplicitlyTriviallyCopyable(at(40), *state, file));
  EXPECT_FALSE(
      typeOf(costlyCopy)
          .isProvablyImplicitlyTriviallyCopyable(at(40), *state, file));
}

// `EXPECT_DEATH` runs its statement in a child process, so the state of this run survives both
// calls. `Plain` is needed for the second one: a trivial type is answered before the kind is
// examined and would not stop.
TEST_F(OwnershipQueriesTest, BrokenCallsStopTheProcess) {
  ASTType plain = typeOf(structConforming("Plain", {}));
  EXPECT_DEATH(ASTType::getRegisterPassability(ASTType(), at(40), *state,
                                               TypeConvention::memory_only),
               "getRegisterPassability called with null mlirType");
  EXPECT_DEATH(plain.isSpecialFunctionTrivial(
                   at(40), SpecialFunctionKind::kBool, *state),
               "Invalid special function kind");
}

TEST_F(OwnershipQueriesTest, AnMLIRTypeHasOnlyTrivialSpecialFunctions) {
  // The library's traits exist, and its stub for MLIR types does not claim
  // them: the type is not a trivial register type, yet it has no
  // declaration whose members copying, moving or destroying would run.
  ASTType i64(mlir::IntegerType::get(&context, 64));
  // Rules out the shortcut for trivial types. If this held, the loop below would pass without
  // reaching the case of a type that has no declaration.
  ASSERT_FALSE(i64.isTrivial(at(40), *state));
  for (SpecialFunctionKind kind :
       {SpecialFunctionKind::kCopyInit, SpecialFunctionKind::kMoveInit,
        SpecialFunctionKind::kDeinit})
    EXPECT_EQ(i64.isSpecialFunctionTrivial(at(40), kind, *state),
              TriState::Yes);
}

} // namespace
