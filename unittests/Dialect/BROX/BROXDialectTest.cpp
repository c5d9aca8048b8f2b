//===- BROXDialectTest.cpp - Registration of the core dialect -------------===//
//
// The registered kinds in their order with their interface sets, the
// pretty-type registry, constant materialisation and the marker types.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"

#include "Dialect/Interp/IR/MemoryableTypeInterface.h"
#include "Dialect/Interp/MemoryTestSupport.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "TestUtils/DialectTestFixture.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OpAsmSupport.h"
#include "mlir/Interfaces/FoldInterfaces.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using Q::Testing::DialectTestFixture;

namespace {

// Fixture for the tests that need a loaded context. Attribute and type checks build their objects
// in its `context`, so equality there means the same uniqued object.
class BROXDialectTest : public DialectTestFixture {
protected:
  // Dereferences the lookup directly, and `getLoadedDialect` returns null for a dialect that is
  // not loaded, so the fixture must have loaded the core dialect before a test body runs.
  BROXDialect &dialect() { return *context.getLoadedDialect<BROXDialect>(); }
};

//===----------------------------------------------------------------------===//
// Attribute kinds
//===----------------------------------------------------------------------===//

enum AttrInterface : unsigned {
  // One bit per interface, so that a set is an OR of flags. The bits are contiguous from 0 to 6,
  // which the counting test relies on when it shifts through seven positions.
  Typed = 1,
  Parameter = 2,
  Contextual = 4,
  DeclRef = 8,
  Callable = 16,
  Scope = 32,
  OpAsm = 64,
};

// The distinct interface combinations that occur in the table. A zero set is still a claim: kinds
// with `kSetA` must lack all seven interfaces. As numbers, `kSetE` is 1 + 2 + 4 = 7 and `kSetG` is
// 1 + 2 + 16 + 8 = 27.
constexpr unsigned kSetA = 0;
constexpr unsigned kSetB = Typed;
constexpr unsigned kSetC = Typed | Contextual;
constexpr unsigned kSetD = Typed | Parameter;
constexpr unsigned kSetE = Typed | Parameter | Contextual;
constexpr unsigned kSetF = Typed | Parameter | Contextual | DeclRef;
constexpr unsigned kSetG = Typed | Parameter | Callable | DeclRef;
constexpr unsigned kSetH = Typed | Parameter | Callable;
constexpr unsigned kSetI = Typed | Parameter | Scope;
constexpr unsigned kSetJ = Typed | Parameter | DeclRef;
constexpr unsigned kSetK = Typed | OpAsm;

// One expected attribute kind: its full registered name, dialect prefix included, and an OR of
// `AttrInterface` bits.
struct AttrRow {
  const char *name;
  unsigned interfaces;
};

// The kinds in registration order with their interface sets.
const AttrRow kAttrRows[] = {
    {"brox.cmp_pred", kSetA},
    {"brox.exprs", kSetA},
    {"brox.param.decl", kSetA},
    {"brox.param.decls", kSetA},
    {"brox.fn_gen_builder.param.decl", kSetA},
    {"brox.fn_gen_builder.param.decl.ref", kSetD},
    {"brox.fn_gen_builder.param.decls", kSetB},
    {"brox.param_list", kSetD},
    {"brox.param_list.reduce", kSetE},
    {"brox.param_list.tabulate", kSetE},
    {"brox.param_list.size", kSetE},
    {"brox.param_list.get", kSetE},
    {"brox.param_list.concat", kSetD},
    {"brox.unknown", kSetD},
    {"brox.singleton", kSetD},
    {"brox.unbound", kSetD},
    {"brox.none", kSetD},
    {"brox.param.decl.ref", kSetD},
    {"brox.param.index.ref", kSetD},
    {"brox.type", kSetD},
    {"brox.type_conforms_to_trait", kSetC},
    {"brox.is_refined_type", kSetC},
    {"brox.upcast", kSetD},
    {"brox.downcast", kSetE},
    {"brox.extension", kSetD},
    {"brox.trait_symbol", kSetA},
    {"brox.trait_symbols", kSetA},
    {"brox.get_witness", kSetE},
    {"brox.compile_offload_closure", kSetE},
    {"brox.get_linkage_name", kSetE},
    {"brox.linkage_name", kSetE},
    {"brox.get_source_name", kSetE},
    {"brox.get_function_parameter_count", kSetE},
    {"brox.get_function_parameter_names", kSetE},
    {"brox.get_function_is_raising", kSetE},
    {"brox.compile_assembly", kSetE},
    {"brox.get_type_name", kSetE},
    {"brox.struct_field_types", kSetE},
    {"brox.struct_field_names", kSetE},
    {"brox.struct_field_index_by_name", kSetE},
    {"brox.struct_field_type_by_name", kSetE},
    {"brox.struct_field_offset_by_index", kSetE},
    {"brox.struct_field_offset_by_name", kSetE},
    {"brox.is_struct_type", kSetC},
    {"brox.fn_type_is_cabi", kSetC},
    {"brox.get_base_type_name", kSetE},
    {"brox.bind_params", kSetD},
    {"brox.genref", kSetF},
    {"brox.instref", kSetD},
    {"brox.trait_ref", kSetD},
    {"brox.dtype.constant", kSetD},
    {"brox.symbol.constant", kSetG},
    {"brox.func_ptr_bitcast", kSetH},
    {"brox.gen", kSetI},
    {"brox.target", kSetD},
    {"brox.struct_def.field", kSetA},
    {"brox.struct", kSetD},
    {"brox.struct.extract", kSetB},
    {"brox.variant", kSetD},
    {"brox.env", kSetA},
    {"brox.param.expr", kSetE},
    {"brox.param.identical", kSetE},
    {"brox.param.mlir_op", kSetD},
    {"brox.decorators", kSetA},
    {"brox.preserved", kSetA},
    {"brox.export", kSetA},
    {"brox.link.dependencies", kSetA},
    {"brox.tailkind", kSetA},
    {"brox.closure_method", kSetA},
    {"brox.closure.symbol", kSetB},
    {"brox.func.symbol", kSetJ},
    {"brox.deferred", kSetB},
    {"brox.attr_ctor_deferred", kSetB},
    {"brox.to_string_deferred", kSetB},
    {"brox.constraint", kSetA},
    {"brox.pog_metadata", kSetA},
    {"brox.fn_metadata", kSetD},
    {"brox.pog_list", kSetA},
    {"brox.llvm.bitcode.lib", kSetA},
    {"brox.llvm.bitcode.libs", kSetA},
    {"brox.sugar", kSetK},
    {"brox.cast_from_builtin", kSetD},
    {"brox.cast_to_builtin", kSetD},
    {"brox.simd", kSetD},
    {"brox.simd_splat", kSetD},
};

// Ties one `AttrInterface` bit to the two ids it is looked up by. The interface id finds an
// attached implementation, while the trait id shows that the kind itself declares the interface.
// An external model would supply only the first.
struct InterfaceIds {
  unsigned bit;
  mlir::TypeID interface;
  mlir::TypeID trait;
};

// Needs an entry for each `AttrInterface` bit. A bit left out here would not be checked by the
// exact-set test, even if rows of the table used it.
std::vector<InterfaceIds> attrInterfaceIds() {
  return {
      {Typed, mlir::TypeID::get<mlir::TypedAttr>(),
       mlir::TypeID::get<mlir::TypedAttr::Trait>()},
      {Parameter, mlir::TypeID::get<ParameterAttr>(),
       mlir::TypeID::get<ParameterAttr::Trait>()},
      {Contextual, mlir::TypeID::get<ContextuallyEvaluatedAttrInterface>(),
       mlir::TypeID::get<ContextuallyEvaluatedAttrInterface::Trait>()},
      {DeclRef, mlir::TypeID::get<DeclRefAttrInterface>(),
       mlir::TypeID::get<DeclRefAttrInterface::Trait>()},
      {Callable, mlir::TypeID::get<CallableSymbolAttrInterface>(),
       mlir::TypeID::get<CallableSymbolAttrInterface::Trait>()},
      {Scope, mlir::TypeID::get<ParameterScopeAttrInterface>(),
       mlir::TypeID::get<ParameterScopeAttrInterface::Trait>()},
      {OpAsm, mlir::TypeID::get<mlir::OpAsmAttrInterface>(),
       mlir::TypeID::get<mlir::OpAsmAttrInterface::Trait>()},
  };
}

// Pins the order as well as the names, which lookups by name cannot do. A new kind must be added
// to the table at the position where it is registered.
TEST_F(BROXDialectTest, AttributeKindsAreRegisteredInTableOrder) {
  llvm::ArrayRef<llvm::StringLiteral> names =
      getAttributeNamesInRegistrationOrder();
  // Fatal on purpose of the next loop: `zip_equal` requires equal lengths, so a missing or extra
  // kind has to end the test here.
  ASSERT_EQ(names.size(), std::size(kAttrRows));
  for (auto [name, row] : llvm::zip_equal(names, kAttrRows))
    EXPECT_EQ(name, row.name);
}

// Checks absence as strictly as presence. A kind that gains an interface fails here until its row
// names a set that includes it.
TEST_F(BROXDialectTest, EachAttributeKindHasExactlyTheInterfacesOfItsSet) {
  std::vector<InterfaceIds> ids = attrInterfaceIds();
  for (const AttrRow &row : kAttrRows) {
    SCOPED_TRACE(row.name);
    // The lookup goes by registered name and yields an empty optional for an unknown one. The
    // assertion after it ends the whole test, not just this row, because `abstract` is
    // dereferenced next.
    auto abstract = mlir::AbstractAttribute::lookup(row.name, &context);
    ASSERT_TRUE(abstract.has_value());
    const mlir::AbstractAttribute &kind = abstract->get();
    EXPECT_EQ(&kind.getDialect(), &dialect());
    for (const InterfaceIds &id : ids) {
      // The conversion to `bool` matters, since the masked value is the bit itself and not 1. For
      // a `kSetE` row and `Contextual`, 7 & 4 is 4, which becomes true and can then be compared
      // with the result of `hasInterface`.
      bool expected = row.interfaces & id.bit;
      EXPECT_EQ(kind.hasInterface(id.interface), expected) << id.bit;
      EXPECT_EQ(kind.hasTrait(id.trait), expected) << id.bit;
    }
  }
}

// Cross-checks the table by totals, without asking the dialect. A row moved to the wrong set by
// mistake changes a total here, so a deliberate change of a set means updating these numbers too.
TEST_F(BROXDialectTest, TypedKindsHaveTheInterfaceCountsOfTheirSets) {
  // One counter per `AttrInterface` bit. An eighth interface needs a larger array, a higher loop
  // bound and another expectation.
  unsigned counts[7] = {};
  for (const AttrRow &row : kAttrRows)
    for (unsigned bit = 0; bit < 7; ++bit)
      counts[bit] += (row.interfaces >> bit) & 1;
  // 85 rows less the 20 with `kSetA` leave 65 typed kinds. Of those, 11 are not parameters: six
  // with `kSetB`, four with `kSetC` and one with `kSetK`, which gives the 54 below.
  EXPECT_EQ(counts[0], 65u);
  EXPECT_EQ(counts[1], 54u);
  // Contextual kinds come from three sets: 24 rows with `kSetE`, four with `kSetC` and one with
  // `kSetF`, 29 in all.
  EXPECT_EQ(counts[2], 29u);
  EXPECT_EQ(counts[3], 3u);
  EXPECT_EQ(counts[4], 2u);
  EXPECT_EQ(counts[5], 1u);
  EXPECT_EQ(counts[6], 1u);
}

// Repeats the check on real instances, through the casts that client code uses. One kind is taken
// from each of four sets: C, E, B and A.
TEST_F(BROXDialectTest, InstancesCastToTheInterfacesOfTheirSet) {
  mlir::Type index = mlir::IndexType::get(&context);
  mlir::TypedAttr unknown = UnknownAttr::get(&context, index);
  // A kind of `kSetC`: typed and contextually evaluated, yet no parameter. That makes it the case
  // where the two interfaces come apart.
  auto isStruct = IsStructTypeAttr::get(&context, unknown,
                                        mlir::IntegerType::get(&context, 1));
  EXPECT_TRUE(llvm::isa<mlir::TypedAttr>(isStruct));
  EXPECT_TRUE(llvm::isa<ContextuallyEvaluatedAttrInterface>(isStruct));
  EXPECT_FALSE(llvm::isa<ParameterAttr>(isStruct));

  auto downcast = DowncastAttr::get(&context, index, unknown);
  EXPECT_TRUE(llvm::isa<mlir::TypedAttr>(downcast));
  EXPECT_TRUE(llvm::isa<ContextuallyEvaluatedAttrInterface>(downcast));
  EXPECT_TRUE(llvm::isa<ParameterAttr>(downcast));

  // `kSetB`, the smallest typed set. Having a type does not by itself make an attribute a
  // parameter.
  auto deferred = DeferredAttr::get(&context, mlir::UnitAttr::get(&context));
  EXPECT_TRUE(llvm::isa<mlir::TypedAttr>(deferred));
  EXPECT_FALSE(llvm::isa<ParameterAttr>(deferred));

  // `kSetA`: a plain attribute that has not even a type, so code handling typed attributes must
  // not cast it unconditionally.
  auto predicate = CmpPredicateAttr::get(&context, CmpPredicate::eq);
  EXPECT_FALSE(llvm::isa<mlir::TypedAttr>(predicate));
  EXPECT_FALSE(llvm::isa<ParameterAttr>(predicate));
}

TEST_F(BROXDialectTest, NoneIsOneInstancePerContext) {
  NoneAttr first = NoneAttr::get(&context);
  EXPECT_EQ(first, NoneAttr::get(&context));
  EXPECT_EQ(first.getType(), NoneType::get(&context));
  // A second context has its own uniquer, so the same kind lives at another address there. `other`
  // stays alive through the comparison, which keeps that address from being released and reused.
  std::unique_ptr<mlir::MLIRContext> other = Q::Testing::makeSystemContext();
  EXPECT_NE(first.getAsOpaquePointer(),
            NoneAttr::get(other.get()).getAsOpaquePointer());
}

// `compare` acts as a strict "comes before". The two names agree up to `brox.param.`, and then `d`
// sorts ahead of `i`. The name "z" and the indices 0, 0 play no part, as the two kinds differ.
TEST_F(BROXDialectTest, KindsOfDifferentClassesOrderByRegisteredName) {
  mlir::Type index = mlir::IndexType::get(&context);
  // "brox.param.decl.ref" precedes "brox.param.index.ref" whatever the
  // contents.
  auto byName = ParamDeclRefAttr::get(
      &context, mlir::StringAttr::get(&context, "z"), index);
  auto byIndex = ParamIndexRefAttr::get(&context, 0, 0, index);
  EXPECT_TRUE(ParameterAttr::compare(byName, byIndex));
  EXPECT_FALSE(ParameterAttr::compare(byIndex, byName));
  // An attribute does not precede itself. Sorting needs this: a comparison that returned true for
  // equal elements would not be a strict weak ordering.
  EXPECT_FALSE(ParameterAttr::compare(byName, byName));
}

TEST_F(BROXDialectTest, WideSIMDConstantsAreUniquedOnTheirValues) {
  BROXDType si128(Q::DType::SI128);
  mlir::Type index = mlir::IndexType::get(&context);
  // Two lanes of the 128-bit signed type, matching the two values in the vectors below.
  auto type = SIMDType::get(&context, mlir::IntegerAttr::get(index, 2),
                            DTypeConstantAttr::get(&context, si128));
  // Bit 100 alone, that is 2^100, does not fit a 64-bit word. `APInt` keeps values this wide in
  // separately allocated memory, so a shallow copy or a hash over one word would show up in this
  // test.
  llvm::APInt wide = llvm::APInt::getOneBitSet(128, 100);
  std::vector<DTypeValue> first = {DTypeValue(wide, si128),
                                   DTypeValue(wide + 1, si128)};
  // Copied before `first` is cleared, so that the same values can be presented again from
  // different memory.
  std::vector<DTypeValue> second = first;
  SIMDAttr attr = SIMDAttr::get(&context, first, type);
  // Destroys the values the attribute was built from. The attribute has to own its copy, or the
  // comparison and the reads that follow would touch freed memory.
  first.clear();
  EXPECT_EQ(attr, SIMDAttr::get(&context, second, type));
  ASSERT_EQ(attr.getValues().size(), 2u);
  EXPECT_EQ(attr.getValues()[1].getData(), wide + 1);
  // Lane 1 goes from 2^100 + 1 to 2^100, a change in the lowest bit only. That must already give a
  // different attribute.
  second[1] = DTypeValue(wide, si128);
  EXPECT_NE(attr, SIMDAttr::get(&context, second, type));
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

enum TypeInterface : unsigned {
  // The same scheme for types, with nine flags from 1 to 256. The names are separate from those of
  // `AttrInterface` because both enums are unscoped and share this namespace.
  ParamTy = 1,
  ScopeTy = 2,
  ContextualTy = 4,
  StructTy = 8,
  SugaredTy = 16,
  TraitTy = 32,
  Layout = 64,
  Memory = 128,
  OpAsmTy = 256,
};

// One expected type: its full registered name and an OR of `TypeInterface` bits, where 0 means
// none of the nine.
struct TypeRow {
  const char *name;
  unsigned interfaces;
};

// In registration order, like the attribute table. No row uses `StructTy` or `SugaredTy`, so for
// these two the interface test proves absence from all the core types, `brox.struct` included.
const TypeRow kTypeRows[] = {
    {"brox.param", OpAsmTy | ParamTy},
    {"brox.typevalue", TraitTy},
    {"brox.type", ParamTy | Memory | Layout},
    {"brox.non_struct_type", ParamTy},
    {"brox.dtype", Layout | Memory},
    {"brox.string", Layout | Memory},
    {"brox.generator", Layout | Memory | ParamTy | ScopeTy},
    {"brox.func_gen_type_builder", 0},
    {"brox.func", Memory | Layout},
    {"brox.func.literal", ParamTy},
    {"brox.pointer", Memory | Layout | ParamTy},
    {"brox.param_list", Layout | Memory | ParamTy},
    {"brox.none", Layout | Memory},
    {"brox.target", 0},
    {"brox.build_info", 0},
    {"brox.struct", Memory | ParamTy | Layout | ContextualTy},
    {"brox.struct_inst", 0},
    {"brox.variant", ParamTy | Memory | Layout},
    {"brox.deferred", Layout},
    {"brox.deferred_type", Layout},
    {"brox.never", Layout},
    {"brox.simd", Layout | Memory | ParamTy},
};

// Compares position by position, so reordering two registrations fails even when the set of types
// is unchanged.
TEST_F(BROXDialectTest, TypesAreRegisteredInCatalogueOrder) {
  llvm::ArrayRef<llvm::StringLiteral> names = getTypeNamesInRegistrationOrder();
  ASSERT_EQ(names.size(), std::size(kTypeRows));
  for (auto [name, row] : llvm::zip_equal(names, kTypeRows))
    EXPECT_EQ(name, row.name);
}

TEST_F(BROXDialectTest, EachTypeHasExactlyTheInterfacesOfItsRow) {
  // Types are checked by interface id alone, without the trait ids used for attributes. All nine
  // flags need an entry, or a flag would go unchecked.
  const std::pair<unsigned, mlir::TypeID> ids[] = {
      {ParamTy, mlir::TypeID::get<ParameterTypeInterface>()},
      {ScopeTy, mlir::TypeID::get<ParameterScopeTypeInterface>()},
      {ContextualTy, mlir::TypeID::get<ContextuallyEvaluatedTypeInterface>()},
      {StructTy, mlir::TypeID::get<StructTypeInterface>()},
      {SugaredTy, mlir::TypeID::get<SugaredTypeInterface>()},
      {TraitTy, mlir::TypeID::get<TraitSymbolInterface>()},
      {Layout, mlir::TypeID::get<Q::DataLayoutInterface>()},
      {Memory, mlir::TypeID::get<Q::MemoryableTypeInterface>()},
      {OpAsmTy, mlir::TypeID::get<mlir::OpAsmTypeInterface>()},
  };
  // Each row is tested against each id, so an unexpected interface fails just as a missing one
  // does. The streamed `bit` tells which of the nine was wrong.
  for (const TypeRow &row : kTypeRows) {
    SCOPED_TRACE(row.name);
    auto abstract = mlir::AbstractType::lookup(row.name, &context);
    ASSERT_TRUE(abstract.has_value());
    for (auto [bit, id] : ids)
      EXPECT_EQ(abstract->get().hasInterface(id), (row.interfaces & bit) != 0)
          << bit;
  }
}

// Types compare by the identity of their storage. A type read from text must therefore be the very
// object that `get` returns, and a parametric type is distinguished by its parameter alone.
TEST_F(BROXDialectTest, SingletonAndParametricTypesAreUniqued) {
  EXPECT_EQ(NoneType::get(&context), parseType("!brox.none"));
  EXPECT_EQ(parseType("!brox.never"), parseType("!brox.never"));
  mlir::Attribute unit = mlir::UnitAttr::get(&context);
  EXPECT_EQ(MLIRDeferredType::get(&context, unit),
            MLIRDeferredType::get(&context, unit));
  EXPECT_NE(
      MLIRDeferredType::get(&context, unit),
      MLIRDeferredType::get(&context, mlir::BoolAttr::get(&context, true)));
}

// Marker types still answer layout queries, with size 0 and alignment 1, the smallest alignment
// there is. Code that sums sizes can thus include them without a special case.
TEST_F(BROXDialectTest, MarkerTypesTakeNoRoom) {
  mlir::Type markers[] = {
      NoneType::get(&context), DeferredType::get(&context),
      MLIRDeferredType::get(&context, mlir::UnitAttr::get(&context)),
      NeverType::get(&context)};
  for (mlir::Type type : markers) {
    auto layout = llvm::cast<Q::DataLayoutInterface>(type);
    // Passing null shows that the answer does not depend on the argument, as nothing behind it
    // could be read.
    EXPECT_EQ(layout.getTypeSize(nullptr), 0u) << Q::Testing::printed(type);
    EXPECT_EQ(layout.getTypeAlign(nullptr), 1u) << Q::Testing::printed(type);
  }
  // These two have no layout at all, which differs from a layout of size 0. Their rows in
  // `kTypeRows` carry no flags, so a cast to the layout interface must be preceded by a check.
  EXPECT_FALSE(llvm::isa<Q::DataLayoutInterface>(TargetType::get(&context)));
  EXPECT_FALSE(llvm::isa<Q::DataLayoutInterface>(BuildInfoType::get(&context)));
}

TEST_F(BROXDialectTest, NoneValuesNeedNoMemory) {
  Q::Testing::MemoryTestState state(&context,
                                    Q::Testing::makeTarget(context, "e"));
  auto none = llvm::cast<Q::MemoryableTypeInterface>(NoneType::get(&context));
  // Adds up the blobs of the four tables at the time of the call. It captures by reference, so
  // calling it after the loop counts whatever the writes and reads may have created.
  auto blobs = [&] {
    return state.heapTable.blobs.size() + state.stackTable.blobs.size() +
           state.constGlobalTable.blobs.size() +
           state.persistentTable.blobs.size();
  };
  // Any address will do: nothing is read or written there.
  for (int64_t address : {int64_t(0), int64_t(-8), int64_t(1) << 60}) {
    // A write reports success though it stores nothing, and the following read rebuilds the value
    // from the type alone. The addresses include null, a negative one and 2^60.
    EXPECT_TRUE(none.writeTo(NoneAttr::get(&context), address, state));
    Q::ErrorOr<mlir::TypedAttr> read = none.readFrom(address, state);
    // Must be fatal, because the result is dereferenced on the next line and holds a value only on
    // success.
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, NoneAttr::get(&context));
  }
  EXPECT_EQ(blobs(), 0u);
}

// The mapping is many to one: ten conventions share six words, so a word does not lead back to one
// convention. These words also differ from the enum's own keywords, where `read` is spelled "read"
// and not "imm". No context is needed, hence the plain `TEST`.
TEST(BROXUserSyntaxTest, ConventionsHaveTheirLanguageWords) {
  const std::pair<ArgConvention, llvm::StringRef> rows[] = {
      {ArgConvention::read, "imm"},
      {ArgConvention::read_mem, "imm"},
      {ArgConvention::owned, "var"},
      {ArgConvention::owned_in_mem, "var"},
      {ArgConvention::deinit_mem, "deinit"},
      {ArgConvention::mut, "mut"},
      {ArgConvention::ref, "ref"},
      {ArgConvention::mutref, "ref"},
      {ArgConvention::byref_result, "out"},
      {ArgConvention::byref_error, "out"},
  };
  for (auto [convention, word] : rows)
    EXPECT_EQ(llvm::StringRef(getUserSyntax(convention)), word);
}

//===----------------------------------------------------------------------===//
// Pretty-type registry
//===----------------------------------------------------------------------===//

TEST_F(BROXDialectTest, RegistryNamesTheKindsRegisteredWithAKeyword) {
  // The registry is keyed by the `TypeID` of the class and returns the bare keyword, without the
  // dialect prefix.
  EXPECT_EQ(dialect().getTypeName(mlir::TypeID::get<PointerType>()),
            std::optional<llvm::StringRef>("pointer"));
  EXPECT_EQ(dialect().getTypeName(mlir::TypeID::get<SIMDType>()),
            std::optional<llvm::StringRef>("simd"));
  // A registered type need not have a keyword. `brox.func` is in `kTypeRows`, but the registry has
  // no entry for it and answers with an empty optional.
  EXPECT_EQ(dialect().getTypeName(mlir::TypeID::get<FuncType>()), std::nullopt);
  // Keywords and type names are different lists: "scalar" is a keyword without a row in
  // `kTypeRows`, and "never" has a row but no keyword here.
  std::vector<std::string> keywords;
  for (llvm::StringRef keyword : dialect().getKeywords())
    keywords.push_back(keyword.str());
  // Sorting makes the check independent of the order of registration. The list is exact, so a new
  // keyword in any loaded dialect has to be inserted below at its sorted place.
  llvm::sort(keywords);
  // "array" and "union" are the pop dialect's, "meta", "origin",
  // "origin.set" and "trait" the lit dialect's, loaded with the others.
  EXPECT_EQ(
      keywords,
      (std::vector<std::string>{
          "array",  "build_info", "dtype",      "meta",       "non_struct_type",
          "none",   "origin",     "origin.set", "param_list", "pointer",
          "scalar", "simd",       "string",     "struct",     "struct_inst",
          "target", "trait",      "type",       "typevalue",  "union",
          "variant"}));
}

// Placeholders for tests that examine registration only. The parser returns a null type, which
// would count as a failed parse, so a test that parses its keyword must supply a real one.
mlir::Type parseNothing(mlir::AsmParser &) { return {}; }
void printNothing(mlir::AsmPrinter &, mlir::Type) {}

TEST_F(BROXDialectTest, KeywordsRegisteredByOtherDialectsParse) {
  // Registers all three parts at once: keyword, parser and printer. The `ModuleOp` id serves
  // merely as a key that belongs to no type, so it cannot collide with a kind that already has a
  // printer.
  dialect().registerPrettyType(
      "other_keyword",
      [](mlir::AsmParser &parser) -> mlir::Type {
        // Returns an existing singleton, so the test can recognise by plain equality that this
        // very parser was run.
        return NeverType::get(parser.getContext());
      },
      mlir::TypeID::get<mlir::ModuleOp>(), printNothing);
  EXPECT_EQ(parseType("!brox.other_keyword"), NeverType::get(&context));
  EXPECT_EQ(dialect().getTypeName(mlir::TypeID::get<mlir::ModuleOp>()),
            std::optional<llvm::StringRef>("other_keyword"));
}

using BROXDialectDeathTest = BROXDialectTest;

// `EXPECT_DEATH` runs its statement in a child process, so the first registration has to happen
// outside it, in the parent. Only the second one, for the same keyword, is expected to stop the
// program.
TEST_F(BROXDialectDeathTest, AKeywordRegisteredTwiceStops) {
  dialect().registerKeywordParser("other_keyword", parseNothing);
  EXPECT_DEATH(dialect().registerKeywordParser("other_keyword", parseNothing),
               "duplicate pretty type keyword: other_keyword");
}

TEST_F(BROXDialectDeathTest, ASecondPrinterForOneKindStops) {
  // The keyword is new, so the duplicate is the printer: `PointerType` is already registered under
  // "pointer". The message names the new keyword and not the old one.
  EXPECT_DEATH(dialect().registerPrettyType("other_pointer", parseNothing,
                                            mlir::TypeID::get<PointerType>(),
                                            printNothing),
               "duplicate printer for: other_pointer");
}

// The fatal call comes first, while some dialects are still unloaded. After loading, the same
// function is called without a death check, so an abort there would fail the test.
TEST_F(BROXDialectDeathTest, ParallelWorkNeedsEveryDialectLoaded) {
  EXPECT_DEATH(assertLoadedForParallelWork(context),
               "parallel work on a context whose dialects are not all loaded");
  loadAllDialectsForParallelWork(context);
  assertLoadedForParallelWork(context);
}

// Loading for parallel work freezes the keyword registry. "origin" is already a keyword in this
// context, yet the expected message is the one about late registration, so the freeze is checked
// before duplicates.
TEST_F(BROXDialectDeathTest, RegistrationAfterLoadingForParallelWorkStops) {
  loadAllDialectsForParallelWork(context);
  EXPECT_TRUE(dialect().isTypeRegistryFrozen());
  EXPECT_DEATH(dialect().registerKeywordParser("origin", parseNothing),
               "pretty type keyword registered after the dialects were "
               "loaded for parallel work: origin");
}

//===----------------------------------------------------------------------===//
// Constant materialisation
//===----------------------------------------------------------------------===//

TEST_F(BROXDialectTest, MaterializationDeclinesValuesOfAnotherType) {
  mlir::OpBuilder builder(&context);
  // The owning reference erases the module and everything in it when the test ends.
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(builder.getUnknownLoc());
  builder.setInsertionPointToEnd(module->getBody());
  mlir::Location loc = builder.getUnknownLoc();
  // An index constant, requested below as `i64`. Materialisation does not convert between types:
  // it declines with null and leaves the caller to cope.
  mlir::Attribute value = builder.getIndexAttr(3);
  EXPECT_EQ(
      dialect().materializeConstant(builder, value, builder.getI64Type(), loc),
      nullptr);
  // A unit attribute carries no type that could match the requested one, so this is declined too.
  EXPECT_EQ(dialect().materializeConstant(builder, builder.getUnitAttr(),
                                          builder.getIndexType(), loc),
            nullptr);
  // Declining must leave no half-built operation behind. A module body has no terminator, so
  // `empty` really means that nothing was inserted.
  EXPECT_TRUE(module->getBody()->empty());
}

/// Makes `func.func` a declaration, as the core declarations are.
struct FuncAsDecl
    : public DeclInterface::ExternalModel<FuncAsDecl, mlir::func::FuncOp> {
  // The stub answers the same for each operation and region, and the notification below stores
  // nothing, so the model keeps no state between calls.
  bool isIsolatedFromAbove(mlir::Operation *, unsigned) const { return false; }
  void notifyKnownIsolatedFromAbove(mlir::Operation *, unsigned) const {}
  // Both parameter queries return empty lists: the function counts as a declaration without
  // parameters, which is enough for the fold hook.
  llvm::ArrayRef<ParamDeclAttr> getInputParams(mlir::Operation *) const {
    return {};
  }
  llvm::SmallVector<ParamDeclAttr, 6> getAllParams(mlir::Operation *) const {
    return {};
  }
};

TEST_F(BROXDialectTest, ConstantsAreMaterializedInsideDeclarations) {
  // Attaches the model to `func.func` for this whole context. It must come before the fold hook is
  // asked, and the `func` dialect has to be loaded, since attaching to an unregistered operation
  // is a fatal error.
  mlir::func::FuncOp::attachInterface<FuncAsDecl>(context);
  mlir::OpBuilder builder(&context);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(builder.getUnknownLoc());
  builder.setInsertionPointToEnd(module->getBody());
  // The body has no blocks yet. That suffices, because the hook is given the region and can judge
  // by the operation that owns it.
  auto func = mlir::func::FuncOp::create(builder, builder.getUnknownLoc(), "f",
                                         builder.getFunctionType({}, {}));
  auto *fold = dialect().getRegisteredInterface<mlir::DialectFoldInterface>();
  ASSERT_NE(fold, nullptr);
  // The folder asks this hook while walking outwards to find the region for a constant. True stops
  // the walk at the declaration, while false for the module shows that the hook does not claim
  // every region.
  EXPECT_TRUE(fold->shouldMaterializeInto(&func.getBody()));
  EXPECT_FALSE(fold->shouldMaterializeInto(&module->getBodyRegion()));
}

} // namespace

// The system's registry loads `lit` with the core dialect; alone, the core
// dialect knows none of the keywords `lit` adds to its text.
TEST(BROXDialectAloneTest, KeywordsOfOtherDialectsAreUnknownUntilTheyLoad) {
  // Inserting only makes the dialect available, and `loadDialect` below actually creates it. The
  // fixture is not used because its context would bring in the other dialects.
  mlir::DialectRegistry registry;
  registry.insert<Q::BROX::BROXDialect>();
  mlir::MLIRContext context(registry, mlir::MLIRContext::Threading::DISABLED);
  context.loadDialect<Q::BROX::BROXDialect>();
  // Guards the premise: if loading the core dialect ever pulled in `lit`, the keywords would exist
  // and the cases below would mean nothing.
  ASSERT_FALSE(context.getLoadedDialect("lit"));
  // `error` is a fragment to be found in the first diagnostic, not its full text, so added wording
  // around it does no harm.
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"!brox.meta", "unknown type `meta` in dialect `brox`"},
      {"#brox.downcast<:@x T> : !brox.type", "expected a BROX type"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      // The first character picks the parser: `!` introduces a type and `#` an attribute. Both
      // parsers return null on failure, which is expected here as well as the diagnostic.
      if (c.text[0] == '!')
        EXPECT_FALSE(mlir::parseType(c.text, &context));
      else
        EXPECT_FALSE(mlir::parseAttribute(c.text, &context));
    });
    // Must be fatal, since `front` may not be called on an empty vector.
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_NE(errors.front().find(c.error), std::string::npos)
        << c.text << ": " << errors.front();
  }
}
