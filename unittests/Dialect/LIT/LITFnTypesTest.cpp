//===- LITFnTypesTest.cpp -------------------------------------------------===//
//
// The origin metadata of function types and the text of lit function types:
// uniquing and text of the metadata, the signature rules it adds to the
// core function type, growing the capture set, and what the signature
// reader builds.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/Builders.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::BROX::ArgConvention;
using Q::BROX::FnEffects;
using Q::BROX::FuncType;
using Q::BROX::PogListAttr;

namespace {

class LITFnTypesTest : public DialectTestFixture {
protected:
  LITFnTypesTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  LIT::FnMetaOriginDataAttr meta(size_t count = 0, TypedAttr captures = {},
                                 bool nested = false, bool interior = false) {
    return LIT::FnMetaOriginDataAttr::get(&context, count, captures, nested,
                                          interior);
  }
  TypedAttr emptySet() { return LIT::OriginSetAttr::get(&context, {}); }
  TypedAttr anyOrigin(bool isMutable = true) {
    return LIT::AnyOriginAttr::get(&context, isMutable);
  }
  TypedAttr setOf(llvm::ArrayRef<TypedAttr> origins) {
    return LIT::OriginSetAttr::get(&context, origins);
  }
  TypedAttr symbolicSet(llvm::StringRef name) {
    return Q::BROX::ParamDeclRefAttr::get(StringAttr::get(&context, name),
                                          LIT::OriginSetType::get(&context));
  }
  Type ref(bool isMutable = true) {
    return LIT::RefType::getAnyOrigin(IntegerType::get(&context, 64),
                                      isMutable);
  }
  Type i32() { return IntegerType::get(&context, 32); }
};

TEST_F(LITFnTypesTest, MetadataIsUniquedWithTheEmptySetByDefault) {
  LIT::FnMetaOriginDataAttr plain = meta();
  EXPECT_EQ(plain.getCaptureOrigins(), emptySet());
  EXPECT_EQ(plain, meta(0, emptySet()));
  EXPECT_EQ(printed(Attribute(plain)), "#lit.fn_meta_origin_data<0>");
  EXPECT_EQ(parseAttr(printed(Attribute(plain))), plain);

  auto asInterface = [](Attribute attr) {
    return llvm::cast<Q::BROX::FnMetadataAttrInterface>(attr);
  };
  EXPECT_TRUE(plain.equals(asInterface(meta())));
  EXPECT_FALSE(plain.equals(asInterface(meta(1))));
  EXPECT_FALSE(plain.equals(asInterface(meta(0, {}, true))));
  EXPECT_FALSE(plain.equals(Q::BROX::FnMetadataAttrInterface()));
}

TEST_F(LITFnTypesTest, EveryCombinationOfCapturesAndFlagsReadsBack) {
  for (TypedAttr captures : {emptySet(), setOf({anyOrigin()})})
    for (bool nested : {false, true})
      for (bool interior : {false, true}) {
        LIT::FnMetaOriginDataAttr attr = meta(2, captures, nested, interior);
        std::string text = printed(Attribute(attr));
        EXPECT_EQ(parseAttr(text), attr) << text;
      }
}

TEST_F(LITFnTypesTest, CaptureOriginsAreTheOnlySubElement) {
  TypedAttr captures = setOf({anyOrigin()});
  LIT::FnMetaOriginDataAttr attr = meta(3, captures, true, false);
  EXPECT_EQ(walked(attr), std::vector<std::string>{printed(captures)});
  EXPECT_EQ(rebuiltFromWalk(attr), attr);
}

TEST_F(LITFnTypesTest, VerifyFuncTypeAppliesTheSignatureRules) {
  Type r = ref();
  struct Case {
    const char *name;
    std::vector<Type> arguments;
    std::vector<ArgConvention> conventions;
    FnEffects effects;
    std::string message;
  };
  const Case cases[] = {
      {"no arguments", {}, {}, FnEffects::none, ""},
      {"count first",
       {i32(), i32()},
       {ArgConvention::read, ArgConvention::read, ArgConvention::read},
       FnEffects::none,
       "number of arguments does not match number of input conventions: 2 != "
       "3"},
      {"read and owned take any type",
       {i32(), i32()},
       {ArgConvention::read, ArgConvention::owned},
       FnEffects::none,
       ""},
      {"placement before type",
       {r, r},
       {ArgConvention::byref_result, ArgConvention::read},
       FnEffects::none,
       "'byref_result' argument must be the last argument"},
      {"last result slot needs a reference",
       {i32(), i32()},
       {ArgConvention::read, ArgConvention::byref_result},
       FnEffects::none,
       "argument #1 with convention 'byref_result' in signature type should "
       "be a `!lit.ref` but got: i32"},
      {"first problem only",
       {r, i32(), i32()},
       {ArgConvention::mut, ArgConvention::mut, ArgConvention::ref},
       FnEffects::none,
       "argument #1 with convention 'mut' in signature type should be a "
       "`!lit.ref` but got: i32"},
      {"error slot needs throws",
       {r},
       {ArgConvention::byref_error},
       FnEffects::none,
       "func type with 'byref_error' argument must be 'throws'"},
      {"one error slot",
       {r, r},
       {ArgConvention::byref_error, ArgConvention::byref_error},
       FnEffects::throws,
       "func type cannot have more than one argument with 'byref_error'"},
      {"error slot before the result slot",
       {r, i32(), r},
       {ArgConvention::byref_error, ArgConvention::read,
        ArgConvention::byref_result},
       FnEffects::throws,
       "'byref_error' argument must be the last argument before any "
       "`byref_result` argument"},
      {"both slots",
       {i32(), r, r},
       {ArgConvention::read, ArgConvention::byref_error,
        ArgConvention::byref_result},
       FnEffects::throws,
       ""},
  };
  LIT::FnMetaOriginDataAttr metadata = meta();
  for (const Case &c : cases) {
    auto values = FunctionType::get(&context, c.arguments, {});
    EXPECT_EQ(diagnose([&](auto emitError) {
                return metadata.verifyFuncType(emitError, values, c.conventions,
                                               c.effects);
              }),
              c.message)
        << c.name;
  }
}

TEST_F(LITFnTypesTest, ArgumentListsTheTextCannotWriteAreRejected) {
  auto values = FunctionType::get(&context, {ref()}, {});
  auto constraint = Q::BROX::ConstraintAttr::get(
      Q::BROX::SIMDAttr::getScalarBool(&context, true),
      UnknownLoc::get(&context), StringAttr());
  PogListAttr constrained = PogListAttr::get(&context, 1, {constraint});
  EXPECT_EQ(diagnose([&](auto emitError) {
              return FuncType::getChecked(emitError, values,
                                          {ArgConvention::read_mem},
                                          FnEffects::none, meta(), constrained);
            }),
            "a lit function type has no body constraints; move them to the "
            "generator");

  auto variadic = [&](ArgConvention elements) {
    return PogListAttr::get(&context, {StringAttr::get(&context, "xs")},
                            {Q::BROX::PassingKind::pos_or_kw},
                            {Q::BROX::VariadicKind::pos_vararg}, {}, elements,
                            {});
  };
  EXPECT_EQ(diagnose([&](auto emitError) {
              return FuncType::getChecked(emitError, values,
                                          {ArgConvention::mut}, FnEffects::none,
                                          meta(), variadic(ArgConvention::mut));
            }),
            "variadic argument #0 has convention 'mut' but its elements are "
            "passed 'mut'; give it the convention 'read_mem'");
  EXPECT_EQ(diagnose([&](auto emitError) {
              return FuncType::getChecked(
                  emitError, values, {ArgConvention::read_mem}, FnEffects::none,
                  meta(), variadic(ArgConvention::owned_in_mem));
            }),
            "variadic argument #0 has convention 'read_mem' but its elements "
            "are passed 'owned_in_mem'; give it the convention "
            "'owned_in_mem'");
  EXPECT_EQ(diagnose([&](auto emitError) {
              return FuncType::getChecked(
                  emitError, values, {ArgConvention::read_mem}, FnEffects::none,
                  meta(), variadic(ArgConvention::mut));
            }),
            "");
}

TEST_F(LITFnTypesTest, AddCaptureOriginsKeepsTheRest) {
  LIT::FnMetaOriginDataAttr base = meta(2, {}, true, true);
  TypedAttr symbolic = symbolicSet("S");
  LIT::FnMetaOriginDataAttr grown = base.addCaptureOrigins(symbolic);
  EXPECT_EQ(grown.getNumImplicitOriginDecls(), 2u);
  EXPECT_TRUE(grown.getIsNestedOriginsReadOnly());
  EXPECT_TRUE(grown.getDefinesInteriorOrigins());
  EXPECT_EQ(grown.getCaptureOrigins(), symbolic);

  TypedAttr one = setOf({anyOrigin()});
  EXPECT_EQ(meta().addCaptureOrigins(one).getCaptureOrigins(), one);
}

TEST_F(LITFnTypesTest, TheReaderBuildsWhatTheTextSays) {
  auto parseFn = [&](llvm::StringRef text) {
    return llvm::dyn_cast_if_present<FuncType>(parseType(text));
  };
  FuncType origins =
      parseFn("!lit.fn<[2]:{mut #lit.any.origin : !lit.origin<true>}:"
              "no_nested_origin_exclusivity defines_interior_origins() -> ()>");
  ASSERT_TRUE(origins);
  auto metadata = llvm::cast<LIT::FnMetaOriginDataAttr>(origins.getMetadata());
  EXPECT_EQ(metadata, meta(2, setOf({anyOrigin()}), true, true));

  // A variadic argument is passed by memory; its written convention is the
  // one of its elements, except that owned_in_mem stays.
  FuncType pack = parseFn("!lit.fn<(!lit.ref<i64, mut #lit.any.origin> "
                          "owned|pack_vararg) -> ()>");
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack.getArgConvention(0), ArgConvention::read_mem);
  EXPECT_EQ(pack.getVariadicConvention(0), ArgConvention::owned);
  EXPECT_TRUE(pack.isPack(0));
  FuncType inMemory = parseFn("!lit.fn<(!lit.ref<i64, mut #lit.any.origin> "
                              "owned_in_mem|pos_vararg) -> ()>");
  ASSERT_TRUE(inMemory);
  EXPECT_EQ(inMemory.getArgConvention(0), ArgConvention::owned_in_mem);
  EXPECT_EQ(inMemory.getVariadicConvention(0), ArgConvention::owned_in_mem);

  // A default of a reference passed by reference has the element type.
  FuncType byRef = parseFn(
      "!lit.fn<(\"x\": !lit.ref<i64, mut #lit.any.origin> mut = 4) -> ()>");
  ASSERT_TRUE(byRef);
  TypedAttr value = byRef.getArgListAttrs().getDefault(0);
  ASSERT_TRUE(value);
  EXPECT_EQ(value.getType(), IntegerType::get(&context, 64));
  EXPECT_EQ(byRef.getArgName(0), "x");
}

TEST_F(LITFnTypesTest, BuiltTypesReadBack) {
  MLIRContext *ctx = &context;
  auto values = FunctionType::get(ctx, {i32(), ref()}, {i32()});
  PogListAttr named = PogListAttr::get(
      ctx, {StringAttr::get(ctx, "a"), StringAttr::get(ctx, "b")},
      {Q::BROX::PassingKind::pos, Q::BROX::PassingKind::kw});
  const FuncType types[] = {
      // The empty list: unnamed positional-only arguments.
      FuncType::get(values, {ArgConvention::read, ArgConvention::mut},
                    FnEffects::none, meta(), PogListAttr()),
      FuncType::get(values, {ArgConvention::owned, ArgConvention::ref},
                    FnEffects::throws, meta(1, setOf({anyOrigin(false)}), true),
                    named),
      FuncType::get(FunctionType::get(ctx, {}, {}), {}, FnEffects::none,
                    meta(0, {}, false, true), PogListAttr()),
  };
  for (FuncType type : types) {
    std::string text = printed(Type(type));
    EXPECT_EQ(parseType(text), Type(type)) << text;
  }
}

} // namespace
