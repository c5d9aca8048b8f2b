//===- GenericSignatureInferenceTest.cpp - Generic signature fits ---------===//

#include "InferenceFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/GenericSignatureInference.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "gmock/gmock.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

class GenericSignatureInferenceTest : public InferenceTest {
protected:
  /// The type of the type values of non-struct types.
  mlir::Type typeType() { return PValue(boolType()).get().getType(); }
  mlir::Type typeParam(uint64_t index) {
    return ParamType::get(ref(index, typeType()));
  }
  mlir::Type i32() { return mlir::IntegerType::get(&context, 32); }
  mlir::Type i64() { return mlir::IntegerType::get(&context, 64); }
  mlir::TypedAttr typeValue(mlir::Type type) { return PValue(type).get(); }

  /// A signature over parameters of `params` types taking `args`, each
  /// passed as given, and returning `results`.
  FnTypeGeneratorType
  signature(llvm::ArrayRef<mlir::Type> params,
            llvm::ArrayRef<std::pair<mlir::Type, ArgConvention>> args,
            llvm::ArrayRef<mlir::Type> results) {
    llvm::SmallVector<mlir::Type> inputs;
    llvm::SmallVector<ArgConvention> conventions;
    for (auto [type, convention] : args) {
      inputs.push_back(type);
      conventions.push_back(convention);
    }
    auto values = mlir::FunctionType::get(&context, inputs, results);
    return FnTypeGeneratorType(FuncTypeGeneratorType::get(
        params, values, conventions, FnEffects(), mlir::Attribute(),
        PogListAttr::get(&context, params.size()), mlir::Attribute()));
  }

  /// A fresh inference over `generic`'s inputs.
  SpecializeInf &over(FnTypeGeneratorType generic) {
    inference = std::make_unique<SpecializeInf>(
        *file, &node, generic.getInputParamTypes(), generic.getParamListAttrs(),
        at(10), /*discardDiag=*/true);
    return *inference;
  }

  mlir::Type immutableRef(mlir::Type element) {
    return RefType::get(element, AnyOriginAttr::get(&context, false), 0u);
  }
  mlir::Type mutableRef(mlir::Type element) {
    return RefType::get(element, AnyOriginAttr::get(&context, true), 0u);
  }

  SyntheticNode node{llvm::SMLoc(), AnyValue()};
  std::unique_ptr<SpecializeInf> inference;
};

TEST_F(GenericSignatureInferenceTest,
       TheFunctionsOwnParameterBecomesANamedReference) {
  // generic[U](x: U) -> U against f[T](x: T) -> T.
  FnTypeGeneratorType generic = signature(
      {typeType()}, {{typeParam(0), ArgConvention::read}}, {typeParam(0)});
  FnTypeGeneratorType function = signature(
      {typeType()}, {{typeParam(0), ArgConvention::read}}, {typeParam(0)});
  ParamDeclAttr t = ParamDeclAttr::get(name("T"), typeType());
  auto values = over(generic).inferSpecialization(generic, function, {t});
  ASSERT_TRUE(mlir::succeeded(values));
  ASSERT_EQ(values->size(), 1u);
  // U is the type T names, seen through the reference to T by name.
  auto named = sugarDynCast<ParamDeclRefAttr>((*values)[0]);
  ASSERT_TRUE(named);
  EXPECT_EQ(named.getName(), name("T"));
  EXPECT_EQ(named.getType(), typeType());
  EXPECT_FALSE(inference->isExplicitlyUnbound(0));
}

TEST_F(GenericSignatureInferenceTest,
       ConcreteFunctionsBindTheGenericsParameters) {
  FnTypeGeneratorType generic = signature({typeType(), typeType()},
                                          {{typeParam(0), ArgConvention::read},
                                           {typeParam(1), ArgConvention::read}},
                                          {typeParam(0)});
  FnTypeGeneratorType function = signature(
      {}, {{i32(), ArgConvention::read}, {i64(), ArgConvention::read}},
      {i32()});
  auto values = over(generic).inferSpecialization(generic, function, {});
  ASSERT_TRUE(mlir::succeeded(values));
  EXPECT_EQ(*values, (llvm::SmallVector<mlir::TypedAttr>{typeValue(i32()),
                                                         typeValue(i64())}));

  // A result that disagrees with what the arguments bound.
  FnTypeGeneratorType wrongResult = signature(
      {}, {{i32(), ArgConvention::read}, {i64(), ArgConvention::read}},
      {i64()});
  EXPECT_TRUE(mlir::failed(
      over(generic).inferSpecialization(generic, wrongResult, {})));
}

TEST_F(GenericSignatureInferenceTest, AGenericMemoryResultSlotIsSkipped) {
  // generic[U](x: U) -> U returned through memory, against f(x: i32) -> i32
  // returned in a register: one argument fewer on the function's side.
  FnTypeGeneratorType generic =
      signature({typeType()},
                {{typeParam(0), ArgConvention::read},
                 {mutableRef(typeParam(0)), ArgConvention::byref_result}},
                {});
  ASSERT_TRUE(generic.getBody().hasMemoryOnlyResult());
  FnTypeGeneratorType function =
      signature({}, {{i32(), ArgConvention::read}}, {i32()});
  auto values = over(generic).inferSpecialization(generic, function, {});
  ASSERT_TRUE(mlir::succeeded(values));
  EXPECT_EQ(*values, llvm::SmallVector<mlir::TypedAttr>{typeValue(i32())});

  // Without the slot difference the counts must agree.
  FnTypeGeneratorType twoArgs = signature(
      {}, {{i32(), ArgConvention::read}, {i32(), ArgConvention::read}},
      {i32()});
  EXPECT_TRUE(
      mlir::failed(over(generic).inferSpecialization(generic, twoArgs, {})));
}

TEST_F(GenericSignatureInferenceTest,
       AResultSlotOnOneSideOnlyFailsTheConventions) {
  // Only the function returns through memory: no slot difference, so the
  // counts agree and the conventions decide.
  FnTypeGeneratorType generic = signature(
      {}, {{i32(), ArgConvention::read}, {i32(), ArgConvention::read}}, {});
  FnTypeGeneratorType inMemory =
      signature({},
                {{i32(), ArgConvention::read},
                 {mutableRef(i32()), ArgConvention::byref_result}},
                {});
  ASSERT_TRUE(inMemory.getBody().hasMemoryOnlyResult());
  EXPECT_TRUE(
      mlir::failed(over(generic).inferSpecialization(generic, inMemory, {})));
  // The same slot on both sides is accepted.
  EXPECT_TRUE(mlir::succeeded(
      over(inMemory).inferSpecialization(inMemory, inMemory, {})));
}

TEST_F(GenericSignatureInferenceTest,
       AValueForAReferenceTakesAnImmutableAnyOrigin) {
  mlir::Type origin = OriginType::get(&context, false);
  mlir::Type index = mlir::IndexType::get(&context);
  // generic[U, o, a](x: ref[o, a] U) against f(x: i32).
  mlir::Type declared =
      RefType::get(typeParam(0), ref(1, origin), ref(2, index));
  FnTypeGeneratorType generic = signature({typeType(), origin, index},
                                          {{declared, ArgConvention::ref}}, {});
  FnTypeGeneratorType byValue =
      signature({}, {{i32(), ArgConvention::read}}, {});
  auto values = over(generic).inferSpecialization(generic, byValue, {});
  ASSERT_TRUE(mlir::succeeded(values));
  ASSERT_EQ(values->size(), 3u);
  EXPECT_EQ((*values)[0], typeValue(i32()));
  EXPECT_EQ((*values)[1], AnyOriginAttr::get(&context, false));
  EXPECT_EQ((*values)[2], mlir::IntegerAttr::get(index, 0));
  // An owned value is no convention a reference accepts in a signature, but
  // as an argument alone it binds the same way.
  SpecializeInf &owned = over(generic);
  EXPECT_TRUE(owned.matchArgument(i32(), ArgConvention::owned,
                                  ASTType(declared), ArgConvention::ref));
  EXPECT_EQ(owned.getBindings()[1], AnyOriginAttr::get(&context, false));

  // A reference known to be mutable takes no value.
  mlir::Type mutableDeclared = RefType::get(
      typeParam(0), AnyOriginAttr::get(&context, true), ref(1, index));
  FnTypeGeneratorType mutableGeneric = signature(
      {typeType(), index}, {{mutableDeclared, ArgConvention::mutref}}, {});
  FnTypeGeneratorType function =
      signature({}, {{i32(), ArgConvention::read}}, {});
  EXPECT_TRUE(mlir::failed(
      over(mutableGeneric).inferSpecialization(mutableGeneric, function, {})));
}

TEST_F(GenericSignatureInferenceTest, AnUnconstrainedGenericParameterFails) {
  // U occurs only in the result, which is returned through memory by both,
  // so nothing binds it.
  FnTypeGeneratorType generic =
      signature({typeType(), typeType()}, {{typeParam(0), ArgConvention::read}},
                {typeParam(0)});
  FnTypeGeneratorType function =
      signature({}, {{i32(), ArgConvention::read}}, {i32()});
  SpecializeInf &inf = over(generic);
  EXPECT_TRUE(mlir::failed(inf.inferSpecialization(generic, function, {})));
  // What could be inferred stays in the state.
  EXPECT_EQ(inf.getBindings()[0], typeValue(i32()));
  EXPECT_FALSE(inf.getBindings()[1]);
}

TEST_F(GenericSignatureInferenceTest,
       AFunctionOperationIsAskedThroughItsSignature) {
  FnTypeGeneratorType generic = signature(
      {typeType()}, {{typeParam(0), ArgConvention::read}}, {typeParam(0)});
  FnTypeGeneratorType own =
      signature({}, {{i64(), ArgConvention::read}}, {i64()});
  mlir::OpBuilder builder = endOf(file);
  FnOp fn =
      FnOp::create(builder, builder.getUnknownLoc(), name("f"), name("f"), own);
  auto values = over(generic).inferSpecialization(generic, fn);
  ASSERT_TRUE(mlir::succeeded(values));
  EXPECT_EQ(*values, llvm::SmallVector<mlir::TypedAttr>{typeValue(i64())});
}

/// One row of `matchArgument`: how an actual argument is passed and how the
/// declared one is, and whether they fit.
struct ArgumentCase {
  const char *name;
  bool actualIsRef;
  ArgConvention actual;
  bool declaredIsRef;
  ArgConvention declared;
  bool fits;
};

class MatchArgumentTest : public GenericSignatureInferenceTest,
                          public ::testing::WithParamInterface<ArgumentCase> {
protected:
  void SetUp() override { GenericSignatureInferenceTest::SetUp(); }
};

TEST_P(MatchArgumentTest, ConventionsDecideWhatFits) {
  const ArgumentCase &row = GetParam();
  FnTypeGeneratorType generic = signature({}, {}, {});
  SpecializeInf &inf = over(generic);
  mlir::Type actual = row.actualIsRef ? mutableRef(i32()) : i32();
  mlir::Type declared = row.declaredIsRef ? immutableRef(i32()) : i32();
  EXPECT_EQ(
      inf.matchArgument(actual, row.actual, ASTType(declared), row.declared),
      row.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MatchArgumentTest,
    ::testing::Values(
        ArgumentCase{"ReadByRead", false, ArgConvention::read, false,
                     ArgConvention::read, true},
        ArgumentCase{"OwnedInMemStripsItsReference", true,
                     ArgConvention::owned_in_mem, false, ArgConvention::read,
                     true},
        ArgumentCase{"ReadMemTakesTheElement", false, ArgConvention::read, true,
                     ArgConvention::read_mem, true},
        ArgumentCase{"MutNeedsAMutableActual", false, ArgConvention::read, true,
                     ArgConvention::mut, false},
        ArgumentCase{"MutByMutref", true, ArgConvention::mutref, true,
                     ArgConvention::mut, true},
        ArgumentCase{"AValueForAnImmutableRef", false, ArgConvention::read,
                     true, ArgConvention::ref, true},
        ArgumentCase{"AMutableRefForAnImmutableRef", true,
                     ArgConvention::mutref, true, ArgConvention::ref, true},
        ArgumentCase{"AValueInMemoryNeedsAReferenceType", false,
                     ArgConvention::read_mem, true, ArgConvention::ref, false}),
    [](const ::testing::TestParamInfo<ArgumentCase> &info) {
      return std::string(info.param.name);
    });

TEST_F(GenericSignatureInferenceTest,
       ATargetStandsForANonMaterializableStruct) {
  ASTDecl *s = addStruct("S", file);
  s->getOpAs<StructDeclOp>().setNonmaterializableTarget(i32());
  FnTypeGeneratorType generic = signature({typeType()}, {}, {});
  SpecializeInf &inf = over(generic);
  EXPECT_TRUE(inf.matchValueType(typeOf(s), ASTType(i32())));
  EXPECT_FALSE(inf.matchValueType(typeOf(s), ASTType(i64())));
  EXPECT_TRUE(inf.matchValueType(ASTType(i32()), ASTType(i32())));
  EXPECT_FALSE(inf.matchValueType(ASTType(i32()), ASTType(i64())));
  // The struct itself binds a parameter first; the state keeps what it
  // stands for.
  EXPECT_TRUE(inf.matchValueType(typeOf(s), ASTType(typeParam(0))));
  ASSERT_TRUE(inf.getBindings()[0]);
  EXPECT_TRUE(ASTType(inf.getBindings()[0]).isEqualCanon(ASTType(i32())));
}

} // namespace
