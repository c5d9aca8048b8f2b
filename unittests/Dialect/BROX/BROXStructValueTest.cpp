//===- BROXStructValueTest.cpp - Struct and variant types and values ------===//
//
// How struct and variant types are normalised before uniquing, the builders
// of struct values and extractions, the alternatives of variants, and the
// text readers of both: round trips, every truncation and a table of
// damaged texts, each an error and never a crash.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;
using Q::Testing::collectErrors;
using Q::Testing::printed;

namespace {

class BROXStructValueTest : public Q::Testing::DialectTestFixture {
protected:
  BROXStructValueTest() : b(&context) {}

  Type i(unsigned width) { return b.getIntegerType(width); }
  Type typeType() { return TypeType::get(&context); }
  ParamListType listType(Type element) {
    return ParamListType::get(&context, element);
  }
  /// A type of types other than the plain one.
  Type otherTypeType() {
    return TypeValueType::getFromBytecode(
        ParamDeclRefAttr::get("K", typeType()));
  }
  /// A list of type constants of `types`, each typed by `of`, in a list of
  /// element type `element`.
  ParamListAttr list(ArrayRef<Type> types, Type of, Type element) {
    SmallVector<TypedAttr> values;
    for (Type type : types)
      values.push_back(TypeParamAttr::get(&context, type, type, of));
    return ParamListAttr::get(&context, values, listType(element));
  }

  OpBuilder b;
};

TEST_F(BROXStructValueTest, StructTypesNormaliseOutsidePacks) {
  StructType plain = StructType::get({i(32), i(8)}, false);
  ParamListAttr canonical = StructType::convertTypesToVariadicAttr(
      &context, ArrayRef<Type>{i(32), i(8)});
  EXPECT_EQ(plain.getElementTypesVariadic(), canonical);
  EXPECT_EQ(canonical.getType(), listType(typeType()));
  // Defaults: not memory-only, alignment 1.
  EXPECT_EQ(plain.getIsMemoryOnly(), b.getBoolAttr(false));
  EXPECT_EQ(plain.getMinAlignment(), b.getIndexAttr(1));

  // Type constants typed by another type of types are retyped; the list
  // keeps its own list type.
  ParamListAttr other = list({i(32), i(8)}, otherTypeType(), typeType());
  StructType retyped =
      StructType::get(&context, other, false, TypedAttr(), false);
  EXPECT_EQ(retyped, plain);
  // Packs keep what they were given.
  StructType pack = StructType::get(&context, other, false, TypedAttr(), true);
  StructType canonicalPack =
      StructType::get(&context, canonical, false, TypedAttr(), true);
  EXPECT_NE(pack, canonicalPack);
  EXPECT_EQ(pack.getElementTypesVariadic(), other);
  // A list that needs nothing is kept as the very same attribute.
  EXPECT_EQ(StructType::normalizeVariadicForUniquing(canonical),
            TypedAttr(canonical));
  // Values that are not type constants stay as they are.
  TypedAttr ref = ParamDeclRefAttr::get("T", typeType());
  ParamListAttr mixed = ParamListAttr::get(
      &context,
      {ref, TypeParamAttr::get(&context, i(8), i(8), otherTypeType())},
      listType(typeType()));
  auto normal =
      cast<ParamListAttr>(StructType::normalizeVariadicForUniquing(mixed));
  EXPECT_EQ(normal.getValues()[0], ref);
  EXPECT_EQ(normal.getValues()[1],
            TypedAttr(TypeParamAttr::get(&context, i(8), i(8), typeType())));
  // An element reached through a source-level type value (a field of type
  // `T` with `T` bound to a struct) is the same element as its MLIR type,
  // with or without the other type of types.
  Type source = TypeValueType::getFromBytecode(
      ParamDeclRefAttr::get("Inner", typeType()));
  Type inner = StructType::get({i(64)}, true);
  StructType plainOuter = StructType::get({inner}, true);
  for (Type of : {typeType(), otherTypeType()}) {
    ParamListAttr viaSource = ParamListAttr::get(
        &context, {TypeParamAttr::get(&context, source, inner, of)},
        listType(typeType()));
    StructType outer =
        StructType::get(&context, viaSource, true, TypedAttr(), false);
    EXPECT_EQ(outer, plainOuter);
    EXPECT_EQ(printed(outer), printed(plainOuter));
  }
  // The empty struct comes from the forms that take a context.
  StructType empty =
      StructType::get(&context, ArrayRef<Type>{}, false, TypedAttr());
  EXPECT_TRUE(StructType::isNoneOrEmpty(empty));
  // Replacing sub-elements normalises again.
  Type rebuilt = plain.replaceImmediateSubElements(
      {other, plain.getIsMemoryOnly(), plain.getMinAlignment()}, {});
  EXPECT_EQ(rebuilt, plain);
}

// Every instance that names the struct of a long pack substitutes the same
// list into it; the list's normal form is made once per list and context,
// however many instances and however long the list.
TEST_F(BROXStructValueTest, LongElementListsAreNormalisedOncePerList) {
  auto *dialect = context.getLoadedDialect<BROXDialect>();
  ASSERT_TRUE(dialect);
  SharedValueMemo<Attribute> &lists = dialect->getNormalizedElementLists();
  TypedAttr pack = ParamDeclRefAttr::get("Ts", listType(typeType()));
  StructType open = StructType::get(&context, pack, false, TypedAttr(), false);
  ASSERT_EQ(open.getElementTypesVariadic(), pack);
  size_t before = lists.size();
  std::vector<size_t> remembered;
  for (unsigned count : {64u, 128u}) {
    SCOPED_TRACE(count);
    SmallVector<Type> types;
    for (unsigned k = 1; k <= count; ++k)
      types.push_back(i(k));
    size_t start = lists.size();
    // Bound values typed by another type of types, as a pack's values may
    // be, so that every element needs normalising.
    ParamListAttr bound = list(types, otherTypeType(), typeType());
    ParamListAttr normal =
        StructType::convertTypesToVariadicAttr(&context, ArrayRef<Type>(types));
    ASSERT_NE(bound, normal);
    StructType expected = StructType::get(types, false);
    // One evaluator per instance, as the elaborator makes them.
    for (unsigned instance = 0; instance < count; ++instance) {
      ParameterEvaluator evaluator(
          ArrayRef<ParamDeclAttr>{ParamDeclAttr::get(
              &context, StringAttr::get(&context, "Ts"), listType(typeType()))},
          ArrayRef<TypedAttr>{bound});
      ASSERT_EQ(evaluator.replace(Type(open)), Type(expected));
    }
    remembered.push_back(lists.size() - start);
    EXPECT_EQ(lists.lookup(bound), Attribute(normal));
    EXPECT_EQ(lists.lookup(normal), Attribute(normal));
    EXPECT_EQ(expected.getElementTypesVariadic(), normal);
    EXPECT_EQ(StructType::normalizeVariadicForUniquing(bound), normal);
    EXPECT_EQ(StructType::normalizeVariadicForUniquing(normal), normal);
  }
  // The list and its normal form, for each length and whatever the count of
  // instances.
  EXPECT_EQ(remembered, (std::vector<size_t>{2, 2}));
  EXPECT_EQ(lists.size(), before + 4);

  // A short list is normalised as before, without being remembered; the
  // same long list made in another context is normalised there with that
  // context's values.
  ParamListAttr shortList = list({i(8), i(16)}, otherTypeType(), typeType());
  EXPECT_EQ(StructType::get(&context, shortList, false, TypedAttr(), false),
            StructType::get({i(8), i(16)}, false));
  EXPECT_FALSE(lists.lookup(shortList));
  MLIRContext other(Q::Testing::getSystemDialects());
  other.loadAllAvailableDialects();
  SmallVector<TypedAttr> otherValues;
  SmallVector<Type> otherTypes;
  for (unsigned k = 1; k <= 64; ++k) {
    Type type = IntegerType::get(&other, k);
    otherTypes.push_back(type);
    otherValues.push_back(
        TypeParamAttr::get(&other, type, type,
                           TypeValueType::getFromBytecode(ParamDeclRefAttr::get(
                               "K", TypeType::get(&other)))));
  }
  ParamListAttr otherList = ParamListAttr::get(
      &other, otherValues, ParamListType::get(&other, TypeType::get(&other)));
  auto otherNormal =
      cast<ParamListAttr>(StructType::normalizeVariadicForUniquing(otherList));
  EXPECT_EQ(otherNormal.getContext(), &other);
  EXPECT_EQ(otherNormal,
            StructType::convertTypesToVariadicAttr(&other, otherTypes));
  EXPECT_EQ(lists.size(), before + 4);
}

TEST_F(BROXStructValueTest, VariantsNormaliseExceptFromBytecode) {
  VariantType plain = VariantType::get({i(8), i(32)});
  ParamListAttr other = list({i(8), i(32)}, otherTypeType(), otherTypeType());
  EXPECT_EQ(VariantType::get(&context, other), plain);
  VariantType stored = VariantType::getFromBytecode(other);
  EXPECT_NE(stored, plain);
  EXPECT_EQ(stored.getVariadic(), other);
  EXPECT_EQ(plain.getTypes(), (SmallVector<Type>{i(8), i(32)}));
  EXPECT_EQ(plain.getNumTypes(), 2u);
  EXPECT_EQ(plain.getType(1), i(32));
  EXPECT_EQ(plain.getDiscrSizeInBits(), 8u);
  // A variant of a parameter is stored unchanged.
  TypedAttr open = ParamDeclRefAttr::get("Ts", listType(typeType()));
  EXPECT_EQ(VariantType::get(&context, open).getVariadic(), open);
}

TEST_F(BROXStructValueTest, StructValuesAndExtractions) {
  TypedAttr seven = b.getI32IntegerAttr(7);
  TypedAttr one = b.getI8IntegerAttr(1);
  StructAttr value = StructAttr::get({seven, one});
  EXPECT_EQ(value.getType(), StructType::get({i(32), i(8)}, false));
  EXPECT_EQ(value.getValues(), (ArrayRef<TypedAttr>{seven, one}));
  EXPECT_EQ(StructExtractAttr::get(value, 1u), one);
  // A symbolic struct value gives the extraction typed by its field.
  TypedAttr ref = ParamDeclRefAttr::get("s", value.getType());
  auto extract = dyn_cast<StructExtractAttr>(StructExtractAttr::get(ref, 0u));
  ASSERT_TRUE(extract);
  EXPECT_EQ(extract.getType(), i(32));
  EXPECT_EQ(extract.getFieldNo(), TypedAttr(b.getIndexAttr(0)));
  // Uninitialised memory stays uninitialised, now of the field's type.
  TypedAttr uninit = Q::UninitMemAttr::get(&context, value.getType());
  EXPECT_EQ(StructExtractAttr::get(uninit, 1u),
            TypedAttr(Q::UninitMemAttr::get(&context, i(8))));
  // An extraction typed otherwise than its field is refused, also when it
  // is read from bytecode.
  EXPECT_FALSE(StructExtractAttr::get(value, b.getIndexAttr(0), i(8)));
  EXPECT_FALSE(
      StructExtractAttr::getFromBytecode(value, b.getIndexAttr(0), i(8)));
  // The reader keeps a valid extraction as stored, unfolded.
  StructExtractAttr stored =
      StructExtractAttr::getFromBytecode(value, b.getIndexAttr(1), i(8));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored.getStructValue(), TypedAttr(value));
  EXPECT_EQ(diagnose([&](auto emitError) {
              return StructExtractAttr::verify(emitError, value,
                                               b.getIndexAttr(0), i(8));
            }),
            "struct field 0 has type i32 but the extraction has i8");
}

TEST_F(BROXStructValueTest, TextRoundTrips) {
  const char *texts[] = {
      "#brox.struct<7, 1> : !brox.struct<(i32, i8)>",
      "#brox.struct<> : !brox.struct<()>",
      "#brox.struct<*?> : !brox.struct<(index) memoryOnly align(8)>",
      "#brox.variant<:i32 7, 1> : !brox.variant<i8, i32>",
      "#brox.variant<3, 0> : !brox.variant<index, i32>",
      "#brox.struct.extract<:struct<(index, i32)> { 1, 7 }, *?> : i32",
      "#brox.struct_field_offset_by_index<*?, 1 : index, #brox.unknown : "
      "!brox.target>",
      "#brox.struct_field_types<!brox.struct<(i32)>> : "
      "!brox.param_list<!brox.type>",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    Attribute attr = parseAttr(text);
    ASSERT_TRUE(attr);
    EXPECT_EQ(parseAttr(printed(attr)), attr);
  }
  // The struct value of no fields prints with two blanks in its value text
  // and reads back from the braces alone.
  StructType empty =
      StructType::get(&context, ArrayRef<Type>{}, false, TypedAttr());
  EXPECT_EQ(parseAttr("#brox.struct.extract<:!brox.struct<()> {}, *?> : i32"),
            parseAttr("#brox.struct.extract<:!brox.struct<()> {  }, *?> : "
                      "i32"));
  EXPECT_TRUE(empty);
}

/// Every prefix of every text, and every damaged text, is refused with a
/// message or read; none crashes.
TEST_F(BROXStructValueTest, DamagedText) {
  const char *texts[] = {
      "#brox.struct<7, 1> : !brox.struct<(i32, i8) memoryOnly align(16)>",
      "#brox.variant<:i32 7, 1> : !brox.variant<i8, i32>",
      "#brox.struct.extract<:!brox.struct<(index, i32)> {1, 7}, 1> : i32",
      "#brox.struct_field_offset_by_name<*?, \"a\" : !brox.string, "
      "#brox.unknown : !brox.target>",
      "!brox.struct_inst<\"Pair\"[T, n]<:!brox.type i32, 2>(first: i32) "
      "memoryOnly>",
      "!brox.variant<[#brox.unknown : !brox.param_list<!brox.type>]>",
  };
  for (StringRef text : texts) {
    for (size_t length = 0; length < text.size(); ++length) {
      StringRef prefix = text.take_front(length);
      SCOPED_TRACE(prefix.str());
      std::vector<std::string> errors = collectErrors(context, [&] {
        if (prefix.starts_with("!"))
          EXPECT_FALSE(mlir::parseType(prefix, &context));
        else
          (void)parseAttribute(prefix, &context);
      });
      // A prefix either reads as something shorter or says why not.
      if (prefix.starts_with("!"))
        EXPECT_FALSE(errors.empty());
    }
  }

  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"#brox.struct<7, 1, 2> : !brox.struct<(i32, i8)>", "expected '>'"},
      {"#brox.struct<7> : !brox.struct<(i32, i8)>", "expected ','"},
      {"#brox.struct<> : !brox.struct<(i32, i8)>",
       "struct attribute type requires 2 elements but value has 0"},
      {"#brox.struct<7>", "expected a trailing type"},
      {"#brox.struct<7> : i32", "invalid kind of type specified"},
      {"#brox.variant<:i32 7, 9> : !brox.variant<i8, i32>",
       "variant index 9 is out of bounds"},
      {"#brox.variant<:i32 7, 4294967296> : !brox.variant<i8, i32>",
       "failed to parse BROX_VariantAttr parameter 'index' which is to be a "
       "`unsigned`"},
      {"#brox.variant<:i32 7, -1> : !brox.variant<i8, i32>",
       "failed to parse BROX_VariantAttr parameter 'index' which is to be a "
       "`unsigned`"},
      {"#brox.variant<:i8 7, 1> : !brox.variant<i8, i32>",
       "variant attribute value type i8 does not match type at index 1 which "
       "is i32"},
      {"#brox.variant<7, 0> : !brox.variant<[*?]>",
       "cannot verify variant attribute with non-concrete type"},
      {"#brox.struct.extract<:!brox.struct<(index, i32)> {1, 7}, 1> : i8",
       "struct field 1 has type i32 but the extraction has i8"},
      {"#brox.struct_field_offset_by_index<*?, 1 : index, 3 : index>",
       "target operand must be of `!brox.target` type"},
      {"#brox.struct_field_index_by_name<*?, > : index",
       "failed to parse BROX_StructFieldIndexByNameAttr parameter 'fieldName' "
       "which is to be a `TypedAttr`"},
      {"#brox.struct_field_offset_by_name<*?, \"a\" : !brox.string, >",
       "failed to parse BROX_StructFieldOffsetByNameAttr parameter 'target' "
       "which is to be a `TypedAttr`"},
      {"#brox.struct_field_types<*?> : index",
       "invalid kind of type specified"},
      {"#brox.is_struct_type<*?>", "expected a trailing type"},
      {"!brox.struct<() align(#brox.unknown : i64)>",
       "expected 'index', but got 'i64'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> errors = collectErrors(context, [&] {
      if (StringRef(c.text).starts_with("!"))
        EXPECT_FALSE(mlir::parseType(c.text, &context));
      else
        EXPECT_FALSE(parseAttribute(c.text, &context));
    });
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find(c.message), std::string::npos)
        << errors.front();
  }
}

} // namespace
