//===- LITFnTypeQueriesTest.cpp -------------------------------------------===//
//
// The origin queries of function types, the substitution of implicit
// origins, the generator views and the rewriters between named, positional
// and implicit origin references.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "Dialect/BROX/IR/BROXParameters.h"

#include "mlir/IR/Builders.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::BROX::ArgConvention;
using Q::BROX::FnEffects;
using Q::BROX::FuncType;
using Q::BROX::ParamDeclAttr;
using Q::BROX::ParamDeclRefAttr;
using Q::BROX::ParamIndexRefAttr;
using Q::BROX::PogListAttr;

namespace {

class LITFnTypeQueriesTest : public DialectTestFixture {
protected:
  LITFnTypeQueriesTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  FuncType fn(llvm::StringRef text) {
    return llvm::dyn_cast_if_present<FuncType>(parseType(text));
  }
  LIT::OriginType origin(bool isMutable = true) {
    return LIT::OriginType::get(&context, isMutable);
  }
  TypedAttr implicitRef(size_t depth, size_t index) {
    return LIT::ImplicitOriginRefAttr::get(&context, depth, index, origin());
  }
  Type refTo(TypedAttr originValue) {
    return LIT::RefType::get(IntegerType::get(&context, 32), originValue, 0);
  }
  Type i64() { return IntegerType::get(&context, 64); }
};

TEST_F(LITFnTypeQueriesTest, UserResultThrownAndVariadicTypes) {
  const char *ref = "!lit.ref<i64, mut #lit.any.origin>";
  FuncType memoryOnly =
      fn(std::string("!lit.fn<(i32, ") + ref + " byref_result) -> i8>");
  ASSERT_TRUE(memoryOnly);
  EXPECT_EQ(memoryOnly.getUserResultType(), i64());
  FuncType plain = fn("!lit.fn<(i32) -> i8>");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.getUserResultType(), IntegerType::get(&context, 8));
  FuncType none = fn("!lit.fn<(i32) -> ()>");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none.getUserResultType());

  EXPECT_FALSE(plain.getUserThrownType());
  FuncType raising =
      fn("!lit.fn<(!lit.ref<i16, mut #lit.any.origin> byref_error, " +
         std::string(ref) + " byref_result) throws -> ()>");
  ASSERT_TRUE(raising);
  EXPECT_EQ(raising.getUserThrownType(), IntegerType::get(&context, 16));

  FuncType pack = fn("!lit.fn<(i32, !lit.ref<i64, imm #lit.any.origin> "
                     "owned|pack_vararg) -> ()>");
  ASSERT_TRUE(pack);
  EXPECT_FALSE(pack.getIfVariadicListOrPack(0));
  EXPECT_EQ(pack.getIfVariadicListOrPack(1), i64());
}

TEST_F(LITFnTypeQueriesTest, TypesWithoutLitMetadataAnswerTheDefaults) {
  FuncType core = FuncType::get(&context, {i64()}, {});
  EXPECT_EQ(core.getNumImplicitOriginDecls(), 0u);
  EXPECT_EQ(core.getCaptureOrigins(), LIT::OriginSetAttr::get(&context, {}));
  EXPECT_FALSE(core.getIsNestedOriginsReadOnly());
  EXPECT_FALSE(core.getDefinesInteriorOrigins());

  TypedAttr captures = LIT::OriginSetAttr::get(
      &context, {LIT::AnyOriginAttr::get(&context, true)});
  FuncType withCaptures = core.getWithCaptureOrigins(captures);
  EXPECT_EQ(withCaptures.getCaptureOrigins(), captures);
  EXPECT_EQ(withCaptures.getArguments(), core.getArguments());
}

TEST_F(LITFnTypeQueriesTest, ImplicitOriginsAreSubstitutedAtTheirDepth) {
  MLIRContext *ctx = &context;
  auto metadata = LIT::FnMetaOriginDataAttr::get(ctx, 2, {});
  // A nested generator raises the depth: its depth-1 reference names this
  // function type's origin, its depth-0 reference its own body's.
  auto nestedBody = FuncType::get(
      FunctionType::get(
          ctx, {refTo(implicitRef(1, 1)), refTo(implicitRef(0, 0))}, {}),
      {ArgConvention::mut, ArgConvention::mut}, FnEffects::none, metadata,
      PogListAttr());
  auto nested = Q::BROX::GeneratorType::get(ctx, {}, nestedBody, PogListAttr());
  auto type = FuncType::get(
      FunctionType::get(ctx, {refTo(implicitRef(0, 0)), nested}, {}),
      {ArgConvention::mut, ArgConvention::read}, FnEffects::none, metadata,
      PogListAttr());
  TypedAttr a = LIT::AnyOriginAttr::get(ctx, true);
  TypedAttr s = LIT::StaticOriginAttr::get(ctx, origin());
  FunctionType substituted;
  EXPECT_EQ(diagnose([&](auto emitError) {
              substituted =
                  type.substituteImplicitOriginsIntoValues({a, s}, emitError);
              return substituted;
            }),
            "");
  ASSERT_TRUE(substituted);
  EXPECT_EQ(substituted.getInput(0), refTo(a));
  auto newNested = llvm::cast<Q::BROX::GeneratorType>(substituted.getInput(1));
  auto newBody = llvm::cast<FuncType>(newNested.getBody());
  EXPECT_EQ(newBody.getArguments()[0], refTo(s));
  EXPECT_EQ(newBody.getArguments()[1], refTo(implicitRef(0, 0)));

  // Without references the signature comes back as it is.
  FuncType plain = fn("!lit.fn<[2](i32) -> ()>");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.substituteImplicitOriginsIntoValues(
                {a, s}, [&] { return emitError(UnknownLoc::get(ctx)); }),
            plain.getValues());
}

TEST_F(LITFnTypeQueriesTest, OutOfRangeImplicitOriginsAreEachReportedOnce) {
  MLIRContext *ctx = &context;
  auto metadata = LIT::FnMetaOriginDataAttr::get(ctx, 2, {});
  Type two = refTo(implicitRef(0, 2)), three = refTo(implicitRef(0, 3));
  auto type = FuncType::get(
      FunctionType::get(ctx, {two, three, two}, {}),
      {ArgConvention::mut, ArgConvention::mut, ArgConvention::mut},
      FnEffects::none, metadata, PogListAttr());
  TypedAttr a = LIT::AnyOriginAttr::get(ctx, true);
  FunctionType substituted = FunctionType::get(ctx, {}, {});
  std::vector<std::string> errors = collectErrors(context, [&] {
    substituted = type.substituteImplicitOriginsIntoValues(
        {a, a}, [&] { return emitError(UnknownLoc::get(ctx)); });
  });
  EXPECT_FALSE(substituted);
  EXPECT_EQ(errors,
            (std::vector<std::string>{
                "implicit origin reference at depth 0 has an out-of-range "
                "index: 2 >= 2",
                "implicit origin reference at depth 0 has an out-of-range "
                "index: 3 >= 2"}));
}

TEST_F(LITFnTypeQueriesTest, PrependParamsPutsTheParentsFirst) {
  MLIRContext *ctx = &context;
  auto p0 = ParamDeclAttr::get(StringAttr::get(ctx, "p0"), origin());
  auto p1 = ParamDeclAttr::get(StringAttr::get(ctx, "p1"), origin());
  // The body names its own parameter by position and the second parent by
  // name.
  auto body = FuncType::get(
      FunctionType::get(ctx,
                        {refTo(ParamIndexRefAttr::get(ctx, 0, 0, origin())),
                         refTo(ParamDeclRefAttr::get(p1))},
                        {}),
      {ArgConvention::mut, ArgConvention::mut}, FnEffects::none,
      LIT::FnMetaOriginDataAttr::get(ctx, 0, {}), PogListAttr());
  LIT::FnTypeGeneratorType generator(Q::BROX::GeneratorType::get(
      ctx, {origin()}, body,
      PogListAttr::get(ctx, {StringAttr::get(ctx, "o")},
                       {Q::BROX::PassingKind::pos_or_kw})));

  LIT::FnTypeGeneratorType prepended =
      LIT::FnTypeGeneratorType::prependParams(generator, {p0, p1}, {}, {}, {});
  ASSERT_TRUE(prepended);
  EXPECT_EQ(prepended.getInputParamTypes().size(), 3u);
  llvm::ArrayRef<Type> args = prepended.getBody().getArguments();
  EXPECT_EQ(args[0], refTo(ParamIndexRefAttr::get(ctx, 0, 2, origin())));
  EXPECT_EQ(args[1], refTo(ParamIndexRefAttr::get(ctx, 0, 1, origin())));
  PogListAttr list = prepended.getParamListAttrs();
  EXPECT_EQ(list.getName(0).getValue(), "p0");
  EXPECT_EQ(list.getName(1).getValue(), "p1");
  EXPECT_EQ(list.getName(2).getValue(), "o");
  EXPECT_EQ(list.getPassingKind(0), Q::BROX::PassingKind::inferred);

  LIT::FnTypeGeneratorType renamed = LIT::FnTypeGeneratorType::prependParams(
      generator, {p0, p1},
      {StringAttr::get(ctx, "x"), StringAttr::get(ctx, "y")}, {}, {});
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed.getParamListAttrs().getName(1).getValue(), "y");
}

TEST_F(LITFnTypeQueriesTest, NamedOriginsBecomeImplicitOriginReferences) {
  MLIRContext *ctx = &context;
  auto o = ParamDeclAttr::get(StringAttr::get(ctx, "o"), origin());
  auto again = ParamDeclAttr::get(StringAttr::get(ctx, "o"), origin(false));
  auto body = FuncType::get(
      FunctionType::get(ctx, {refTo(ParamDeclRefAttr::get(o))}, {}),
      {ArgConvention::mut}, FnEffects::none,
      LIT::FnMetaOriginDataAttr::get(ctx, 1, {}), PogListAttr());
  LIT::FnTypeGeneratorType generator(
      Q::BROX::GeneratorType::get(ctx, {}, body, PogListAttr()));
  EXPECT_EQ(Type(LIT::FnTypeGeneratorType::replaceImplicitOriginsWithIndexes(
                Type(generator), {}, 1)),
            Type(generator));

  // Inside the body, one scope in, the reference comes out at depth 0.
  LIT::FnTypeGeneratorType replaced =
      generator.replaceImplicitOriginsWithIndexes({o});
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced.getBody().getArguments()[0], refTo(implicitRef(0, 0)));

  // A name declared twice maps to its first declaration; a reference met
  // above the offset stays.
  LIT::NameToImplicitOriginRefRemapper twice({o, again}, 0);
  EXPECT_EQ(twice.replace(Attribute(ParamDeclRefAttr::get(o))),
            Attribute(implicitRef(0, 0)));
  LIT::NameToImplicitOriginRefRemapper offset({o}, 1);
  EXPECT_EQ(offset.replace(Attribute(ParamDeclRefAttr::get(o))),
            Attribute(ParamDeclRefAttr::get(o)));
}

TEST_F(LITFnTypeQueriesTest, ImplicitOriginsBecomeNamedDeclarations) {
  LIT::ImplicitOriginToNameRefAttrReplacer replacer;
  Attribute first = replacer.replace(Attribute(implicitRef(0, 1)));
  Attribute second = replacer.replace(Attribute(implicitRef(0, 0)));
  EXPECT_EQ(replacer.replace(Attribute(implicitRef(0, 1))), first);
  ASSERT_EQ(replacer.getCreatedDecls().size(), 2u);
  EXPECT_EQ(replacer.getCreatedDecls()[0].getName().getValue(), "0_unnamed`");
  EXPECT_EQ(replacer.getCreatedDecls()[1].getName().getValue(), "1_unnamed`");
  EXPECT_EQ(first,
            Attribute(ParamDeclRefAttr::get(replacer.getCreatedDecls()[0])));
  EXPECT_EQ(second,
            Attribute(ParamDeclRefAttr::get(replacer.getCreatedDecls()[1])));
  // Another depth is not this binder's.
  EXPECT_EQ(replacer.replace(Attribute(implicitRef(1, 0))),
            Attribute(implicitRef(1, 0)));
}

TEST_F(LITFnTypeQueriesTest, PositionsBecomeNamesWithinTheList) {
  MLIRContext *ctx = &context;
  PogListAttr list = PogListAttr::get(ctx, {StringAttr::get(ctx, "n")},
                                      {Q::BROX::PassingKind::pos});
  LIT::IndexToDeclRefRemapper remapper(list);
  Attribute inRange = ParamIndexRefAttr::get(ctx, 0, 0, i64());
  EXPECT_EQ(remapper.replace(inRange),
            Attribute(ParamDeclRefAttr::get(StringAttr::get(ctx, "n"), i64())));
  Attribute pastTheList = ParamIndexRefAttr::get(ctx, 0, 1, i64());
  EXPECT_EQ(remapper.replace(pastTheList), pastTheList);
}

TEST_F(LITFnTypeQueriesTest, TheDepthAdjusterMovesImplicitOrigins) {
  Attribute ref = implicitRef(0, 1);
  EXPECT_EQ(Q::BROX::IndexDepthAdjuster(1).replace(ref),
            Attribute(implicitRef(1, 1)));
  EXPECT_EQ(
      Q::BROX::IndexDepthAdjuster(1, /*onlyParamIndexRefs=*/true).replace(ref),
      ref);
  // Moving it out of the binder it names has no meaning.
  EXPECT_FALSE(Q::BROX::IndexDepthAdjuster(-1).replace(ref));
  EXPECT_EQ(
      Q::BROX::IndexDepthAdjuster(-1).replace(Attribute(implicitRef(2, 0))),
      Attribute(implicitRef(1, 0)));
}

} // namespace
