//===- ExprConversionsTest.cpp - Zero-cost and implicit conversions -------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprConversions.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using Q::BROX::TriState;

// Checks which types convert into which, both as questions that build nothing and as emissions
// that deliver a converted value. Helpers build origins, references and function types that differ
// in one property at a time, and zeroCost asks whether one type can be read as another without any
// work. Implicit conversions go through a cache in the shared state, so several tests plant or
// read cache entries and depend on the order of their queries. A last test covers the choice of
// file module for a converted value. Many cases are tables whose first field names the row in a
// failure.
class ExprConversionsTest : public Testing::FrontEndTest {
protected:
  void SetUp() override {
    start();
    // The node carries an empty value; valueOf uses it as the source node paired with each value
    // to convert.
    node = std::make_unique<SyntheticNode>(at(3), AnyValue());
  }

  /// A compile-time value at the test's node.
  ASTExprAnd<CValue> valueOf(mlir::TypedAttr attr) {
    return {CValue(PValue(attr)), node.get()};
  }

  OriginType originType(bool isMutable) {
    return OriginType::get(&context, isMutable);
  }
  // An origin is a reference to a named parameter, so two calls with different names stand for two
  // unrelated origins.
  mlir::TypedAttr origin(llvm::StringRef text, bool isMutable) {
    return ParamDeclRefAttr::get(name(text), originType(isMutable));
  }
  // A null element type selects i32. The address space is 0, so a test that needs another one
  // calls RefType::get itself.
  RefType ref(mlir::TypedAttr origin, mlir::Type element = {}) {
    return RefType::get(element ? element : i32(), origin, 0u);
  }
  mlir::Type i32() { return mlir::IntegerType::get(&context, 32); }
  mlir::Type i64() { return mlir::IntegerType::get(&context, 64); }

  /// A function type over `args`, each named and passed as given.
  FnTypeGeneratorType
  fnType(llvm::ArrayRef<std::pair<llvm::StringRef, PassingKind>> args,
         mlir::TypedAttr captures = {}) {
    // Each argument is an i32, so two function types with equally many arguments can differ only
    // in names, passing kinds and captures.
    llvm::SmallVector<mlir::Type> inputs(args.size(), i32());
    llvm::SmallVector<PogMetadataAttr> pogs;
    for (auto [argName, kind] : args)
      pogs.push_back(PogMetadataAttr::get(name(argName), kind,
                                          VariadicKind::not_vararg, {}));
    auto values = mlir::FunctionType::get(&context, inputs, {});
    // Without a captures argument this passes a null attribute, which gives a function type that
    // records no capture origins.
    auto metadata = FnMetaOriginDataAttr::get(&context, 0, captures);
    FuncType body = FuncType::get(values, {}, FnEffects(), metadata,
                                  PogListAttr::get(&context, pogs));
    return FuncTypeGeneratorType::get({}, body, PogListAttr::get(&context));
  }

  // Asks in the scope of the file module and emits nothing.
  TriState zeroCost(mlir::Type from, mlir::Type to) {
    return IREmitter::canZeroCostConvert(from, to, *state, *file);
  }

  std::unique_ptr<SyntheticNode> node;
};

TEST_F(ExprConversionsTest, ConventionsConvertible) {
  using C = ArgConvention;
  // Each of these is tried against each row, so 7 expected conventions times 8 actual ones give 56
  // checks.
  const C actuals[] = {C::read,       C::read_mem, C::owned, C::owned_in_mem,
                       C::deinit_mem, C::mut,      C::ref,   C::mutref};
  struct Row {
    C expected;
    std::vector<C> accepted;
  };
  // The rows list what is accepted, and anything missing must be refused. Both read conventions
  // are accepted in each row. Otherwise a convention takes itself, and the two in-memory owning
  // ones also take each other; a plain owned is accepted by none of the rows.
  const Row rows[] = {
      {C::read, {C::read, C::read_mem}},
      {C::read_mem, {C::read, C::read_mem}},
      {C::owned_in_mem, {C::owned_in_mem, C::deinit_mem, C::read, C::read_mem}},
      {C::deinit_mem, {C::owned_in_mem, C::deinit_mem, C::read, C::read_mem}},
      {C::mut, {C::mut, C::read, C::read_mem}},
      {C::ref, {C::ref, C::read, C::read_mem}},
      {C::mutref, {C::mutref, C::read, C::read_mem}},
  };
  // For expected mut and actual ref, the accepted list is {mut, read, read_mem}; ref is not in it,
  // so the function has to return false.
  for (const Row &row : rows)
    for (C actual : actuals)
      EXPECT_EQ(checkConventionsConvertible(row.expected, actual),
                llvm::is_contained(row.accepted, actual))
          << stringifyArgConvention(row.expected).str() << " <- "
          << stringifyArgConvention(actual).str();
  EXPECT_TRUE(checkConventionsConvertible(C::byref_error, C::byref_error));
}

TEST_F(ExprConversionsTest, TypeValuesConvertToTheTypeOfAllTypes) {
  auto typeType = TypeType::get(&context);
  // The struct is known by its symbol alone; no declaration for "S" exists in this test.
  auto structType =
      LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "S"), {},
                           TypeSignatureType::get(&context));
  EXPECT_EQ(zeroCost(MetaType::get(structType), typeType), TriState::Yes);
  EXPECT_EQ(zeroCost(NonStructTypeType::get(&context), typeType),
            TriState::Yes);
  // i32 is a type, not the type of a type value, so it does not convert to the type of all types.
  EXPECT_EQ(zeroCost(i32(), typeType), TriState::No);
  // An empty optional differs from a no: the target is not the type of all types, so this rule has
  // no answer to give.
  EXPECT_EQ(isValidUpCastToTypeType(*state, i32(), i64()), std::nullopt);
  EXPECT_EQ(zeroCost(i32(), i32()), TriState::Yes);
  EXPECT_EQ(zeroCost(i32(), i64()), TriState::No);
}

TEST_F(ExprConversionsTest, OriginMutability) {
  // Whenever the target is mutable the source must be too.
  EXPECT_EQ(zeroCost(originType(true), originType(false)), TriState::Yes);
  // Mutability can be given up but not gained.
  EXPECT_EQ(zeroCost(originType(false), originType(true)), TriState::No);
}

TEST_F(ExprConversionsTest, References) {
  mlir::TypedAttr a = origin("a", true);
  mlir::TypedAttr b = origin("b", true);
  // The union covers both origins and is itself mutable, so a reference into it may point at
  // either one.
  mlir::TypedAttr aOrB = OriginUnionAttr::get({a, b}, originType(true));
  // The same origin "a" seen as immutable, not a different origin.
  mlir::TypedAttr readOnlyA = OriginMutCastAttr::get(a, false);
  struct Row {
    const char *what;
    RefType from, to;
    TriState answer;
  };
  // A reference may become less specific but not more. One to "a" fits the union of "a" and "b",
  // while one to the union might point at "b" and so does not fit "a". The element type and the
  // address space must match exactly; those two rows change nothing else.
  const Row rows[] = {
      {"any origin", RefType::getAnyOrigin(i32(), true), ref(a), TriState::Yes},
      {"mutable to immutable", ref(a), ref(readOnlyA), TriState::Yes},
      {"immutable to mutable", ref(readOnlyA), ref(a), TriState::No},
      {"into a union", ref(a), ref(aOrB), TriState::Yes},
      {"another origin", ref(a), ref(b), TriState::No},
      {"a union into one member", ref(aOrB), ref(a), TriState::No},
      {"another element", ref(a), ref(a, i64()), TriState::No},
      {"another address space", ref(a), RefType::get(i32(), a, 1u),
       TriState::No},
  };
  for (const Row &row : rows)
    EXPECT_EQ(zeroCost(row.from, row.to), row.answer) << row.what;
}

TEST_F(ExprConversionsTest, FunctionTypes) {
  auto pos = PassingKind::pos_or_kw;
  auto kw = PassingKind::kw;
  mlir::TypedAttr captures = OriginSetAttr::get(&context, {origin("c", false)});
  // A positional argument can be renamed, because callers may pass it by position. The
  // keyword-only rows below show the contrast: there the name is part of the type.
  EXPECT_EQ(zeroCost(fnType({{"x", pos}}), fnType({{"y", pos}})),
            TriState::Yes);
  EXPECT_EQ(zeroCost(fnType({{"x", kw}}), fnType({{"y", kw}})), TriState::No);
  EXPECT_EQ(zeroCost(fnType({{"x", kw}}), fnType({{"x", kw}})), TriState::Yes);
  // Both types agree except for the captured origins, so dropping those costs nothing.
  EXPECT_EQ(zeroCost(fnType({{"x", pos}}, captures), fnType({{"x", pos}})),
            TriState::Yes);
  EXPECT_EQ(zeroCost(fnType({{"x", pos}}), fnType({})), TriState::No);
  FuncType body = fnType({{"x", pos}}, captures).getBody();
  // Once the captures are taken out, the metadata must be the same attribute that a type built
  // without captures has.
  EXPECT_EQ(withoutCaptureOrigins(body.getMetadataAttr()),
            fnType({{"x", pos}}).getBody().getMetadataAttr());
}

TEST_F(ExprConversionsTest, CompileTimeValuesAreRetyped) {
  mlir::TypedAttr a = origin("a", true);
  // Works on the attribute alone, so no emitter instance or insertion point is needed.
  PValue cast =
      IREmitter::emitZeroCostConvert(PValue(a), originType(false), *state);
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast.getType().getMlirType(), mlir::Type(originType(false)));
  // The conversion wraps the origin in a mutability cast; stripping that must lead back to "a"
  // itself.
  EXPECT_EQ(OriginMutCastAttr::strip(cast.get()), a);
}

TEST_F(ExprConversionsTest, ACachedAnswerIsServedAndTheFirstStays) {
  // i32 to i64 has no rule: only the cache can say yes.
  mlir::TypedAttr value = intValue(1);
  ASTType source = value.getType();
  // The first query meets an empty cache and gets the computed answer, no.
  EXPECT_FALSE(
      IREmitter::canImplicitlyConvertToType(valueOf(value), i32(), *file, {}));
  // The implicit-constructor answer depends on the scope: not cached.
  EXPECT_EQ(state->getCachedImplicitConvertibility(source, i32()),
            std::nullopt);
  // Plants a yes that the rules would not give, so a yes from the next query can have come from
  // the cache alone.
  state->cacheImplicitConvertibility(source, i32(), true);
  EXPECT_TRUE(
      IREmitter::canImplicitlyConvertToType(valueOf(value), i32(), *file, {}));
  // A stored yes is served even to a caller asking for the reason.
  ConversionFailure failure;
  EXPECT_TRUE(IREmitter::canImplicitlyConvertToType(
      valueOf(value), i32(), *file, {}, nullptr, &failure));
  // A yes leaves no reason behind, even though the caller passed a record for one.
  EXPECT_FALSE(failure.hasReason());
}

TEST_F(ExprConversionsTest, AStoredNoIsRecomputedForAReason) {
  // The type value of a struct that conforms to nothing, against a trait.
  ASTDecl *structDecl = addStruct("S", file);
  ASTDecl *traitDecl = addTrait("T", file);
  (void)traitDecl;
  auto structType =
      LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "S"), {},
                           TypeSignatureType::get(&context));
  (void)structDecl;
  mlir::Type structMeta = MetaType::get(structType);
  auto trait = TraitType::get(mlir::SymbolRefAttr::get(&context, "T"));
  // The struct used as a value: its content is the struct type and its own type is the struct's
  // meta type, which is the source type of the conversion.
  mlir::TypedAttr typeValue = TypeParamAttr::get(structType, structMeta);
  ASSERT_EQ(typeValue.getType(), structMeta);

  EXPECT_FALSE(IREmitter::canImplicitlyConvertToType(valueOf(typeValue), trait,
                                                     *file, {}));
  // Unlike the constructor case in the previous test, this answer is stored: a missing conformance
  // is cached for the pair of types.
  EXPECT_EQ(state->getCachedImplicitConvertibility(structMeta, trait), false);
  // The questions report nothing and build nothing.
  EXPECT_TRUE(messages.empty());
  size_t opCount = 0;
  // The walk also visits nested operations, so one added at any depth would change the count
  // compared below.
  module->walk([&](mlir::Operation *) { ++opCount; });

  ConversionFailure failure;
  EXPECT_FALSE(IREmitter::canImplicitlyConvertToType(
      valueOf(typeValue), trait, *file, {}, nullptr, &failure));
  // The cached no holds no explanation, so the reason here shows that the conversion was worked
  // out again.
  EXPECT_EQ(failure.getReason(),
            ConversionFailure::Reason::UnsatisfiedConformance);
  // The recomputation agrees with the stored entry, and the entry is still there afterwards.
  EXPECT_EQ(state->getCachedImplicitConvertibility(structMeta, trait), false);
  size_t opCountAfter = 0;
  module->walk([&](mlir::Operation *) { ++opCountAfter; });
  EXPECT_EQ(opCountAfter, opCount);
  EXPECT_TRUE(messages.empty());

  // A record that already holds a reason is emptied by a yes.
  EXPECT_TRUE(IREmitter::canImplicitlyConvertToType(
      valueOf(typeValue), structMeta, *file, {}, nullptr, &failure));
  EXPECT_FALSE(failure.hasReason());
}

TEST_F(ExprConversionsTest, AGeneratorWithoutInputsConvertsToItsBody) {
  // A generator with an empty input list around the constant 1; its type is a generator type and
  // not the type of the constant.
  mlir::TypedAttr value = GeneratorAttr::get({}, intValue(1), {});
  auto generator = llvm::dyn_cast<GeneratorType>(value.getType());
  ASSERT_TRUE(generator);
  EXPECT_TRUE(
      IREmitter::canImplicitlyConvertToType(valueOf(value), i64(), *file, {}));
  // Without body constraints the answer holds for the two types alone.
  EXPECT_EQ(state->getCachedImplicitConvertibility(generator, i64()), true);
}

TEST_F(ExprConversionsTest, AContradictedEntryStaysWithoutAbort) {
  mlir::TypedAttr value = GeneratorAttr::get({}, intValue(1), {});
  auto generator = llvm::dyn_cast<GeneratorType>(value.getType());
  ASSERT_TRUE(generator);
  // Contradicts the computed answer: the previous test gets a yes for the same two types. It must
  // be planted before the first query, because the first entry is the one that stays.
  state->cacheImplicitConvertibility(generator, i64(), false);
  // The planted no is served without a look at the rules.
  EXPECT_FALSE(
      IREmitter::canImplicitlyConvertToType(valueOf(value), i64(), *file, {}));
  // A caller asking for the reason recomputes; the first entry stays.
  ConversionFailure failure;
  EXPECT_TRUE(IREmitter::canImplicitlyConvertToType(
      valueOf(value), i64(), *file, {}, nullptr, &failure));
  EXPECT_EQ(state->getCachedImplicitConvertibility(generator, i64()), false);
}

TEST_F(ExprConversionsTest, EmittedConversions) {
  IREmitter emitter(*file, EC_InvalidContext);
  mlir::TypedAttr a = origin("a", true);
  auto set = OriginSetType::get(&context);
  ExprDest dest(ASTType(set), EC_InvalidContext);
  // A single origin converted to the set type becomes a set with that one member, still as a
  // compile-time value.
  CValue result = emitter.emitImplicitConversionToType(valueOf(a), set, dest);
  ASSERT_TRUE(result.getIfPValue());
  EXPECT_EQ(result.getIfPValue().get(), OriginSetAttr::get(&context, {a}));
  // Delivering the result uses up the destination, so it no longer asks for a type.
  EXPECT_FALSE(dest.isSpecified());

  // An erroneous type has been reported before: nothing more.
  ExprDest errorDest(ASTType(i32()), EC_InvalidContext);
  // The result is empty, and the silence is checked below: a second message would repeat an error
  // that was already reported.
  EXPECT_FALSE(emitter.emitImplicitConversionToType(
      valueOf(a), state->getTypeCheckErrorType(), errorDest));
  EXPECT_TRUE(messages.empty());
}

TEST_F(ExprConversionsTest, ParameterListsOfNonTypesDoNotConvert) {
  IREmitter emitter(*file, EC_InvalidContext);
  auto trait = TraitType::get(mlir::SymbolRefAttr::get(&context, "T"));
  // The two list types differ in their element type: i64 values on one side, types bounded by a
  // trait on the other. The integers 1 and 2 are not types, so they cannot meet the bound.
  auto from = ParamListType::get(i64());
  auto to = ParamListType::get(trait);
  mlir::TypedAttr list =
      ParamListAttr::get(&context, {intValue(1), intValue(2)}, from);
  ExprDest dest(ASTType(to), EC_InvalidContext);
  EXPECT_FALSE(emitter.emitImplicitConversionToType(valueOf(list), to, dest));
  ASSERT_EQ(messages.size(), 1u);
  // The text between the two checked parts is left open, so the test does not depend on how the
  // types are printed.
  EXPECT_THAT(messages.front(), ::testing::StartsWith("can not convert "));
  EXPECT_THAT(messages.front(), ::testing::HasSubstr(" to "));
}

} // namespace

namespace {

TEST_F(ExprConversionsTest, MetaTypeUpCasts) {
  mlir::Location loc = mlir::UnknownLoc::get(&context);
  auto t = TraitType::get(mlir::SymbolRefAttr::get(&context, "T"));
  auto u = TraitType::get(mlir::SymbolRefAttr::get(&context, "U"));
  // Joins the symbols of both traits into one bound, so a parameter with this bound has to conform
  // to T and to U.
  auto tu =
      TraitType::get(&context,
                     {TraitSymbolAttr::get(t.getSymbols()[0].getSymbol()),
                      TraitSymbolAttr::get(u.getSymbols()[0].getSymbol())},
                     {});
  struct Row {
    const char *what;
    mlir::Type from, to;
    // Empty when the pair is no question about meta types at all, as in the last row; this is
    // distinct from a no.
    std::optional<TriState> answer;
  };
  // A type that meets both T and U surely meets T, so the joint bound converts to the single one.
  // In the other direction nothing is known about U, so the answer is no. Wrapping both bounds in
  // MetaType does not change the outcome.
  const Row rows[] = {
      {"same bound", t, t, TriState::Yes},
      {"a wider bound holds a narrower one", tu, t, TriState::Yes},
      {"a narrower bound does not hold a wider one", t, tu, TriState::No},
      {"bounds as meta types", MetaType::get(tu), MetaType::get(t),
       TriState::Yes},
      {"a non-struct type without the stub struct",
       NonStructTypeType::get(&context), t, TriState::No},
      {"the type of all types", MetaType::get(t), TypeType::get(&context),
       TriState::Yes},
      {"a plain type to the type of all types", i32(), TypeType::get(&context),
       TriState::No},
      {"not a trait bound", i32(), MetaType::get(t), std::nullopt},
  };
  for (const Row &row : rows) {
    // Starts as true so that the check for false below proves that the call wrote to it.
    bool usedAssumptions = true;
    EXPECT_EQ(IREmitter::canMetaTypeUpCastTo(*state, loc, row.from, row.to,
                                             file, &usedAssumptions),
              row.answer)
        << row.what;
    EXPECT_FALSE(usedAssumptions) << row.what;
  }
}

TEST_F(ExprConversionsTest, TypeValueCastsAreStripped) {
  auto t = TraitType::get(mlir::SymbolRefAttr::get(&context, "T"));
  auto u = TraitType::get(mlir::SymbolRefAttr::get(&context, "U"));
  auto tu =
      TraitType::get(&context,
                     {TraitSymbolAttr::get(t.getSymbols()[0].getSymbol()),
                      TraitSymbolAttr::get(u.getSymbols()[0].getSymbol())},
                     {});
  // A type parameter bounded by both traits, seen through one of them.
  mlir::TypedAttr param = ParamDeclRefAttr::get(name("X"), tu);
  mlir::TypedAttr cast = UpcastAttr::get(t, param);
  // Makes sure the cast was really built and not folded away, since the stripping check below
  // would otherwise prove nothing.
  ASSERT_TRUE(llvm::isa<UpcastAttr>(cast));
  EXPECT_EQ(stripTypeValueCasts(cast), param);
  // A value without a cast comes back unchanged, and so does the integer below, which is not a
  // type value at all.
  EXPECT_EQ(stripTypeValueCasts(param), param);
  EXPECT_EQ(stripTypeValueCasts(intValue(3)), intValue(3));
  // Two parameter types that differ only by the cast are one type.
  EXPECT_EQ(zeroCost(ParamType::get(cast), ParamType::get(param)),
            TriState::Yes);
  // X and Y have the same bound but are different parameters, so their types are not
  // interchangeable.
  EXPECT_EQ(zeroCost(ParamType::get(param),
                     ParamType::get(ParamDeclRefAttr::get(name("Y"), tu))),
            TriState::No);
}

TEST_F(ExprConversionsTest, ADischargedGeneratorWithoutInputsIsItsBody) {
  mlir::TypedAttr value = GeneratorAttr::get({}, intValue(1), {});
  // With no inputs to bind and no constraints to meet, discharging the generator leaves its body,
  // the constant 1.
  EXPECT_EQ(emitFullConstraintDischarge(PValue(value), *state).get(),
            intValue(1));
  // The emission reaches the same value.
  IREmitter emitter(*file, EC_InvalidContext);
  ExprDest dest(ASTType(i64()), EC_InvalidContext);
  CValue result =
      emitter.emitImplicitConversionToType(valueOf(value), i64(), dest);
  EXPECT_EQ(result.getIfPValue().get(), intValue(1));
}

TEST_F(ExprConversionsTest, EmissionErrors) {
  IREmitter emitter(*file, EC_InvalidContext);
  auto t = TraitType::get(mlir::SymbolRefAttr::get(&context, "T"));
  // One parameter of the struct is left unbound, so the type is not concrete and no value of it
  // can be built.
  auto generic = LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "Box"),
                                      {UnboundAttr::get(i64())},
                                      TypeSignatureType::get(&context));
  struct Row {
    const char *what;
    mlir::TypedAttr value;
    mlir::Type type;
    const char *message;
  };
  const Row rows[] = {
      {"a parametric destination", intValue(1), generic,
       "cannot construct a value with parametric type: "},
      {"a raw type bound without the stub struct",
       TypeParamAttr::get(i32(), NonStructTypeType::get(&context)), t,
       "malformed builtin._stubs.__MLIRType"},
  };
  for (const Row &row : rows) {
    // Each row expects exactly one message, so those of the row before must go first.
    messages.clear();
    ExprDest dest(ASTType(row.type), EC_InvalidContext);
    EXPECT_FALSE(emitter.emitImplicitConversionToType(valueOf(row.value),
                                                      row.type, dest))
        << row.what;
    // A failed emission also releases the destination, just as a successful one does.
    EXPECT_FALSE(dest.isSpecified()) << row.what;
    ASSERT_EQ(messages.size(), 1u) << row.what;
    EXPECT_THAT(messages.front(), ::testing::StartsWith(row.message))
        << row.what;
  }
}

} // namespace

// A closure extension goes into the file module around the declaration that
// converts; a declaration outside every file module finds the one around the
// IR of the value it converts, and a value without IR, or IR outside every
// file module, finds none.
TEST_F(ExprConversionsTest, TheFileModuleOfAValue) {
  ASTDecl *fnDecl = addFn("f", file);
  mlir::Location unknown = mlir::UnknownLoc::get(&context);
  // The block is needed to own the argument below; through it, the value leads back to the
  // function and on to the file module.
  mlir::Block &body = fnDecl->getOpAs<FnOp>().getBodyRegion().emplaceBlock();
  CValue inFile = SRValue(body.addArgument(i64(), unknown));
  // The function "g" is created directly under top, so walking outward from its argument meets no
  // file module.
  mlir::Block &outside = createFn("g", top).getBodyRegion().emplaceBlock();
  CValue notInFile = SRValue(outside.addArgument(i64(), unknown));
  CValue constant = PValue(intValue(1));

  // The declaration is decisive when it lies in a file module: the first row finds one although
  // its constant has no IR. The other rows use top, so the value decides: the argument of "f"
  // leads to the file, while the constant and the argument of "g" lead to null.
  struct Case {
    const char *what;
    ASTDecl *decl;
    CValue value;
    ASTDecl *expected;
  } cases[] = {
      {"inside a file module", fnDecl, constant, file},
      {"outside, a value of the file", top, inFile, file},
      {"outside, a value without IR", top, constant, nullptr},
      {"outside, a value of no file", top, notInFile, nullptr},
  };
  for (const Case &c : cases)
    EXPECT_EQ(getFileModuleForValue(*state, *c.decl, c.value), c.expected)
        << c.what;
}
