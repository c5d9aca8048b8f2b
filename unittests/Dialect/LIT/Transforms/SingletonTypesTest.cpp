//===- SingletonTypesTest.cpp - Parameter types with exactly one value ----===//
//
// Origins, origin sets (also under sugar) and structs of a hand-made
// declaration table: which have one value, what it is, the answers kept per
// struct, structs that contain themselves, and flat struct references.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/SingletonTypes.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::LIT;
using Q::Testing::printed;

namespace {

using Q::BROX::LIT::StructType;

// Asks one helper whether a type has exactly one value and what that value is, and compares the
// answer with an attribute built by hand. Struct fields come from `decls`, filled through `add`,
// or from declaration operations placed in `module` and entered in `symbolTable`. The helper is
// constructed over all three while they are still empty, and the tests fill them afterwards. Since
// answers are kept per struct, each test declares its structs before the first question about
// them.
class SingletonTypesTest : public Q::Testing::DialectTestFixture {
protected:
  SingletonTypesTest()
      : b(&context), module(ModuleOp::create(UnknownLoc::get(&context))),
        symbolTable(*module), helper(*module, symbolTable, decls) {}

  StringAttr S(StringRef text) { return b.getStringAttr(text); }
  OriginType origin(bool isMutable = true) {
    return OriginType::get(&context, isMutable);
  }
  // The struct type has no parameters and an empty signature, so two types built from the same
  // symbol are the same uniqued type and compare equal.
  StructType structType(SymbolRefAttr symbol) {
    return StructType::get(symbol, {}, TypeSignatureType::get(&context));
  }
  StructType structType(StringRef name) {
    return structType(FlatSymbolRefAttr::get(&context, name));
  }
  /// Records a struct in the table under `name`.
  void add(StringRef name, ArrayRef<StructDecl::Field> fields) {
    // The name is used as the table key exactly as written: `m::Inner` is one flat string, not a
    // nested symbol.
    StructDecl decl(UnknownLoc::get(&context));
    decl.memoryOnly = b.getBoolAttr(false);
    decl.minAlignment = b.getIndexAttr(1);
    decl.fields.assign(fields.begin(), fields.end());
    // A refused record, such as a second one under the same name, fails the test, but `ASSERT`
    // only leaves this helper; the calling test goes on.
    ASSERT_TRUE(succeeded(decls.add(S(name), std::move(decl))));
  }
  /// `type` written under the alias `name`.
  Type sugared(StringRef name, Type type) {
    // Wraps the type as a parameter value, pairs it with a reference to `name` as the written
    // form, and turns the resulting sugar back into a type. `SugarAttr::strip` undoes it.
    TypedAttr meta = TypeParamAttr::get(type, TypeType::get(&context));
    TypedAttr written = ParamDeclRefAttr::get(S(name), meta.getType());
    return ParamType::getFromBytecode(SugarAttr::get(
        &context, SugarKind::alias, StringAttr(), written, meta, meta));
  }

  Builder b;
  // Members are initialised in the order declared here. `symbolTable` is built from the module and
  // `helper` is given the module, `symbolTable` and `decls`, so `helper` must stay last.
  OwningOpRef<ModuleOp> module;
  SymbolTable symbolTable;
  StructDecls decls;
  SingletonTypeHelper helper;
};

// An origin, mutable or not, has the "any origin" of its own type as its value; for an origin set
// it is the empty set.
TEST_F(SingletonTypesTest, OriginsAndOriginSetsHaveOneValue) {
  EXPECT_TRUE(helper.isSingletonType(origin()));
  EXPECT_EQ(helper.getSingletonValue(origin(false)),
            AnyOriginAttr::get(origin(false)));
  OriginSetType set = OriginSetType::get(&context);
  EXPECT_TRUE(helper.isSingletonType(set));
  EXPECT_EQ(helper.getSingletonValue(set),
            OriginSetAttr::get(&context, {}, set));
}

TEST_F(SingletonTypesTest, SugarIsLookedThroughAndTheValueRebound) {
  Type alias = sugared("MyOrigin", origin());
  // Guards the rest of the test: if the alias were the same type as the plain origin, the checks
  // below would pass without any sugar being looked through.
  ASSERT_NE(alias, Type(origin()));
  ASSERT_EQ(SugarAttr::strip(alias), Type(origin()));
  TypedAttr value = helper.getSingletonValue(alias);
  ASSERT_TRUE(value);
  EXPECT_EQ(value.getType(), alias);
  // The value found for the stripped type is rebound so that it has the alias type the caller
  // asked about, not the type underneath.
  EXPECT_EQ(value, getRebind(AnyOriginAttr::get(origin()), alias));
  EXPECT_TRUE(helper.isSingletonType(alias));
  // Sugar does not make a type a singleton; the answer is that of the type below it, here `index`.
  EXPECT_FALSE(helper.isSingletonType(sugared("Count", b.getIndexType())));
}

TEST_F(SingletonTypesTest, OtherTypesHaveNoSingleValue) {
  const Type types[] = {
      b.getIndexType(), b.getI1Type(), Q::BROX::NoneType::get(&context),
      RefType::getAnyOrigin(b.getIndexType(), true), TypeType::get(&context)};
  for (Type type : types) {
    EXPECT_FALSE(helper.isSingletonType(type)) << printed(type);
    // Without a single value the result is a null attribute, so callers can test it directly.
    EXPECT_FALSE(helper.getSingletonValue(type)) << printed(type);
  }
}

TEST_F(SingletonTypesTest, StructsOfSingletonFieldsHaveOneValue) {
  add("m::Inner", {{S("o"), origin()}});
  add("m::Outer", {{S("inner"), structType("m::Inner")},
                   {S("set"), OriginSetType::get(&context)}});
  add("Empty", {});
  // A nested reference is looked up under its flat name.
  StructType inner = structType(SymbolRefAttr::get(
      &context, "m", {FlatSymbolRefAttr::get(&context, "Inner")}));
  TypedAttr innerValue = helper.getSingletonValue(inner);
  // `@m::@Inner` finds the record `m::Inner`, yet the value is typed with the nested reference as
  // asked, not with the flat name.
  EXPECT_EQ(innerValue,
            LITStructAttr::get(
                &context, {{S("o"), AnyOriginAttr::get(origin())}}, inner));

  StructType outer = structType("m::Outer");
  const SingletonTypeHelper::FieldValues *fields =
      helper.lookupStructSingletonFields(outer.getSymbol());
  // `ASSERT` because the pointer is dereferenced next and the entries are then indexed, which
  // needs both of them present.
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->size(), 2u);
  EXPECT_EQ((*fields)[0].first, S("inner"));
  EXPECT_EQ((*fields)[0].second,
            helper.getSingletonValue(structType("m::Inner")));
  EXPECT_EQ((*fields)[1].second,
            OriginSetAttr::get(&context, {}, OriginSetType::get(&context)));
  // The answer is kept: the second query gives the same entry.
  EXPECT_EQ(helper.lookupStructSingletonFields(outer.getSymbol()), fields);

  // With no fields there is none that could have a second value, so an empty struct counts as a
  // singleton whose value lists no fields.
  TypedAttr empty = helper.getSingletonValue(structType("Empty"));
  EXPECT_EQ(empty, LITStructAttr::get(&context, {}, structType("Empty")));
}

// An `index` field has many values, so the origin beside it does not help, and the answer carries
// over to a struct holding `Mixed`. `Mixed` is asked twice so that a negative answer is also
// checked once it has been worked out.
TEST_F(SingletonTypesTest, OneOtherFieldMakesAStructNonSingleton) {
  add("Mixed", {{S("o"), origin()}, {S("n"), b.getIndexType()}});
  add("HoldsMixed", {{S("m"), structType("Mixed")}});
  EXPECT_FALSE(helper.isSingletonType(structType("Mixed")));
  EXPECT_FALSE(helper.isSingletonType(structType("Mixed")));
  EXPECT_FALSE(helper.getSingletonValue(structType("HoldsMixed")));
}

// Apart from the self reference, `Self` has only an origin field, so the cycle alone decides the
// answer. `A` and `B` hold each other: asking `A` passes through `B`, and `B` asked afterwards
// must still say no.
TEST_F(SingletonTypesTest, StructsContainingThemselvesAreNotSingletons) {
  add("Self", {{S("o"), origin()}, {S("self"), structType("Self")}});
  add("A", {{S("b"), structType("B")}});
  add("B", {{S("a"), structType("A")}});
  EXPECT_FALSE(helper.isSingletonType(structType("Self")));
  EXPECT_FALSE(helper.isSingletonType(structType("Self")));
  EXPECT_FALSE(helper.isSingletonType(structType("A")));
  EXPECT_FALSE(helper.isSingletonType(structType("B")));
}

TEST_F(SingletonTypesTest, StructsOutsideTheTableAreReadFromTheModule) {
  OpBuilder builder(module->getBodyRegion());
  auto declare = [&](StringRef name, Type fieldType) {
    auto decl = StructDeclOp::create(builder, UnknownLoc::get(&context), name);
    // `symbolTable` was built while the module was empty and does not notice operations created
    // later, so each declaration has to be entered by hand.
    symbolTable.insert(decl);
    // Puts the insertion point back in the module body when the lambda returns; without it the
    // second declaration would be created inside the first one's field block.
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(&decl.getFields().front());
    StructFieldOp::create(builder, UnknownLoc::get(&context), "f", fieldType,
                          DocStringAttr());
  };
  declare("P", origin());
  declare("Q", b.getIndexType());
  // `decls` has no record of `P`, so its field `f` can only have been read from the declaration
  // operation.
  EXPECT_EQ(helper.getSingletonValue(structType("P")),
            LITStructAttr::get(&context,
                               {{S("f"), AnyOriginAttr::get(origin())}},
                               structType("P")));
  EXPECT_FALSE(helper.isSingletonType(structType("Q")));
}

// The death check runs the query in a child process, which must end with this message on its error
// output; the helper built here is left untouched.
TEST_F(SingletonTypesTest, UnknownStructIsAnInternalError) {
  EXPECT_DEATH((void)helper.isSingletonType(structType("Nowhere")),
               "names no struct declaration");
}

TEST_F(SingletonTypesTest, NestedReferencesFlattenToOneName) {
  auto flat = FlatSymbolRefAttr::get(&context, "S");
  EXPECT_EQ(flattenSymbolRefAttr(flat), flat);
  // The parts are joined with `::`, so `@pkg::@m::@S` becomes the single name `pkg::m::S`. A
  // reference that is already flat comes back unchanged.
  SymbolRefAttr nested =
      SymbolRefAttr::get(&context, "pkg",
                         {FlatSymbolRefAttr::get(&context, "m"),
                          FlatSymbolRefAttr::get(&context, "S")});
  EXPECT_EQ(flattenSymbolRefAttr(nested),
            FlatSymbolRefAttr::get(&context, "pkg::m::S"));
}

} // namespace
