//===- BROXSubElementsTest.cpp - Walk and replace of brox attributes ------===//
//
// The walk order of every attribute and type kind is part of the canonical
// order of parameter values, so it is pinned here kind by kind. Leaves are
// small builtin values with readable labels: `#n` an index constant, 'x' a
// string, `iN` an integer type, `list<T>` a parameter-list type.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/TargetParser/Triple.h"

#include "gtest/gtest.h"

#include <functional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

// Walks and rebuilds brox attributes and types, comparing the reported sub-elements with fixed
// label lists and the rebuilt values with expected ones. Short builder helpers make the leaves,
// `walked` turns a walk into labels, and `checkReplacement` feeds a walk's own results, then
// altered ones from `bump`, back into `replaceImmediateSubElements`. Two table tests send their
// rows through that path, and the later tests take single kinds whose rebuild folds, refuses or
// stops. Values are made in the one inherited `context`, where equal attributes or types are the
// same instance, so the equality checks compare identity.
class BROXSubElementsTest : public Q::Testing::DialectTestFixture {
protected:
  // `context` is inherited, and base classes are constructed before members, so the builder can
  // take its address here.
  BROXSubElementsTest() : b(&context) {}

  // `label` prints this as `#n`, so `#1` in a table row stands for `A(1)`. Negative values are
  // allowed and serve as out-of-range indices.
  TypedAttr A(int64_t n) { return b.getIndexAttr(n); }
  /// A scalar bool constant, the value of a constraint.
  TypedAttr Bool(bool value) {
    return SIMDAttr::getScalarBool(&context, value);
  }
  // Stands in for an operand whose type matters but whose value does not, such as the generator
  // given to a reduce. `label` shows just `brox.unknown`, so the type is invisible in a walk row,
  // and `bump` returns it unchanged.
  TypedAttr Unknown(Type type) { return UnknownAttr::get(&context, type); }
  StringAttr S(StringRef s) { return b.getStringAttr(s); }
  IntegerType T(unsigned width) { return b.getIntegerType(width); }
  ParamListType PL(unsigned width) {
    return ParamListType::get(&context, T(width));
  }
  FlatSymbolRefAttr Sym(StringRef s) {
    return FlatSymbolRefAttr::get(&context, s);
  }
  TraitSymbolAttr TS(StringRef s) {
    return TraitSymbolAttr::get(&context, Sym(s));
  }
  ParamDeclAttr PD(StringRef name, unsigned width) {
    return ParamDeclAttr::get(&context, S(name), T(width));
  }
  /// A parameter reference, which no rebuild folds.
  TypedAttr Ref(StringRef name, Type type) {
    // The type passed here is not part of the label, which shows just the name. It still matters,
    // because some kinds check the type of their operands. `bump` leaves references alone, so such
    // operands still fit after a replacement.
    return ParamDeclRefAttr::get(&context, S(name), type);
  }
  /// The list of `count` index types as type values.
  ParamListAttr indexTypes(unsigned count) {
    // The source type and the MLIR type of the repeated value are both `index`, so values made by
    // `A` fit structs and variants over this list. They still fit after `bump`, which turns `#4`
    // into `#104` without changing its type.
    Type type = TypeType::get(&context);
    SmallVector<TypedAttr> values(
        count, cast<TypedAttr>(TypeParamAttr::get(&context, b.getIndexType(),
                                                  b.getIndexType(), type)));
    return literalList(values, type);
  }
  ParamListAttr literalList(ArrayRef<TypedAttr> values, Type elementType) {
    // The element type is passed in rather than taken from the values, so that an empty list can
    // be typed too.
    return ParamListAttr::get(&context, values,
                              ParamListType::get(&context, elementType));
  }
  FnMetadataAttr fnMetadata() {
    // With an empty list and a null interface there is nothing to report, so the `fn_metadata` row
    // expects an empty walk.
    return FnMetadataAttr::get(&context, {}, FnEffects::none,
                               FnMetadataAttrInterface());
  }
  PogListAttr pogList() {
    // The argument convention is plain data and does not show up in a walk. A rebuild has to carry
    // it over from the original list.
    return PogListAttr::get(&context, {}, {}, ArgConvention::byref_error);
  }
  FuncType funcType() {
    return FuncType::get(&context, b.getFunctionType({}, {}), fnMetadata(),
                         pogList());
  }
  // The result is an ordinary generator whose body is a function type. The cast changes just the
  // C++ view of it, which is why rows that use it expect the label `brox.generator`.
  FuncTypeGeneratorType funcGenType() {
    return cast<FuncTypeGeneratorType>(
        GeneratorType::get(&context, {}, funcType(), PogListAttr()));
  }
  // A size of one pairs this type with the builtin `index` type in the two builtin cast rows.
  SIMDType scalarIndexType() {
    return SIMDType::get(&context, A(1),
                         DTypeConstantAttr::get(&context, BROXDType::kIndex));
  }
  // The size of four has to agree with the number of values in the `simd` row.
  SIMDType simdType() {
    return SIMDType::get(&context, A(4),
                         DTypeConstantAttr::get(&context, BROXDType::kIndex));
  }

  // Order and the index test matter. In MLIR a `BoolAttr` is an `IntegerAttr` of type `i1`, so
  // without the index test `true` would come out as a number instead of reaching the bool case. A
  // kind with no case here gets its registered name, which says nothing of its contents.
  static std::string label(Attribute attr) {
    if (auto integer = dyn_cast<IntegerAttr>(attr);
        integer && integer.getType().isIndex())
      return "#" + std::to_string(integer.getInt());
    if (auto boolean = dyn_cast<BoolAttr>(attr))
      return boolean.getValue() ? "true" : "false";
    if (auto string = dyn_cast<StringAttr>(attr))
      return "'" + string.getValue().str() + "'";
    if (auto symbol = dyn_cast<FlatSymbolRefAttr>(attr))
      return "@" + symbol.getValue().str();
    if (auto trait = dyn_cast<TraitSymbolAttr>(attr))
      return "trait" + label(trait.getSymbol());
    // A declaration shows its name but not its type. The `param.decl` row is what pins that both
    // are walked.
    if (auto decl = dyn_cast<ParamDeclAttr>(attr))
      return "decl'" + decl.getName().getValue().str() + "'";
    if (auto ref = dyn_cast<ParamDeclRefAttr>(attr))
      return "ref'" + ref.getName().getValue().str() + "'";
    return attr.getAbstractAttribute().getName().str();
  }
  // Lists recurse, so a list of `i3` reads `list<i3>`. Other types fall back to their registered
  // name, as in `list<builtin.index>`.
  static std::string label(Type type) {
    if (auto integer = dyn_cast<IntegerType>(type))
      return "i" + std::to_string(integer.getWidth());
    if (auto list = dyn_cast<ParamListType>(type))
      return "list<" + label(list.getElementType()) + ">";
    return type.getAbstractType().getName().str();
  }

  /// The sub-elements in the order the walk reports them, attributes and
  /// types interleaved as they come.
  template <typename T> static std::vector<std::string> walked(T element) {
    // Both callbacks append to one vector, which keeps the relative order of attributes and types.
    // An upcast, for example, has to give `i3` before `#1`, a difference that two separate vectors
    // would lose.
    std::vector<std::string> seen;
    element.walkImmediateSubElements(
        [&](Attribute attr) { seen.push_back(label(attr)); },
        [&](Type type) { seen.push_back(label(type)); });
    return seen;
  }
  template <typename T>
  static void split(T element, SmallVectorImpl<Attribute> &attrs,
                    SmallVectorImpl<Type> &types) {
    // Gives the shape `replaceImmediateSubElements` takes: attributes and types apart, each group
    // in walk order. Results are appended without clearing, so pass empty vectors.
    element.walkImmediateSubElements(
        [&](Attribute attr) { attrs.push_back(attr); },
        [&](Type type) { types.push_back(type); });
  }

  /// A different value of the same class, where the leaf kind has one.
  Attribute bump(Attribute attr) {
    // The replacement has to stay in the same class and keep the same type, or the rebuild would
    // reject it. Adding 100 does both, so `#1` becomes `#101` and distinct constants stay
    // distinct.
    if (auto integer = dyn_cast<IntegerAttr>(attr);
        integer && integer.getType().isIndex())
      return A(integer.getInt() + 100);
    if (auto boolean = dyn_cast<BoolAttr>(attr))
      return b.getBoolAttr(!boolean.getValue());
    if (auto string = dyn_cast<StringAttr>(attr))
      return S(string.getValue().str() + "2");
    if (auto symbol = dyn_cast<FlatSymbolRefAttr>(attr))
      return Sym(symbol.getValue().str() + "2");
    // Recurses into the symbol, so `trait@T` becomes `trait@T2`. The cast holds because a symbol
    // is bumped to another symbol.
    if (auto trait = dyn_cast<TraitSymbolAttr>(attr))
      return TraitSymbolAttr::get(&context,
                                  cast<SymbolRefAttr>(bump(trait.getSymbol())));
    // Just the name changes, so `decl'a'` becomes `decl'a2'` with its old type.
    if (auto decl = dyn_cast<ParamDeclAttr>(attr))
      return ParamDeclAttr::get(
          &context, cast<StringAttr>(bump(decl.getName())), decl.getType());
    // References, unknowns, generators and other kinds without a case come back as they are. Their
    // types are often tied to the neighbouring operands, and an arbitrary change could make the
    // rebuild fail for reasons unrelated to the walk.
    return attr;
  }
  Type bump(Type type) {
    if (auto integer = dyn_cast<IntegerType>(type))
      return T(integer.getWidth() + 100);
    // The change goes into the element type, so `list<i3>` becomes `list<i103>`, while a list of
    // `index` stays the same.
    if (auto list = dyn_cast<ParamListType>(type))
      return ParamListType::get(&context, bump(list.getElementType()));
    return type;
  }

  /// Replacing every sub-element by itself gives the same instance, and
  /// replacing them by other values of their classes gives an element of the
  /// same kind that walks exactly those values.
  template <typename T> void checkReplacement(T element) {
    SmallVector<Attribute> attrs;
    SmallVector<Type> types;
    split(element, attrs, types);
    // Catches a rebuild that reorders, drops or rewrites a parameter even though nothing was
    // changed.
    EXPECT_EQ(element.replaceImmediateSubElements(attrs, types), element);

    SmallVector<Attribute> newAttrs;
    SmallVector<Type> newTypes;
    for (Attribute attr : attrs)
      newAttrs.push_back(bump(attr));
    for (Type type : types)
      newTypes.push_back(bump(type));
    // The callers pass plain `Attribute` or `Type` values, so `T` is the general class and a
    // rebuild that folded to another kind would still compile. The type ID comparison below is
    // what notices it.
    T rebuilt = element.replaceImmediateSubElements(newAttrs, newTypes);
    // A rebuild may refuse its operands and return null, which must stop here before `getTypeID`
    // is called. The assertion leaves this helper and not the calling test, so the remaining rows
    // still run.
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt.getTypeID(), element.getTypeID());
    SmallVector<Attribute> rebuiltAttrs;
    SmallVector<Type> rebuiltTypes;
    split(rebuilt, rebuiltAttrs, rebuiltTypes);
    // Walking the result shows that entries landed in their own slots. With `#1, #2` replaced by
    // `#101, #102`, a rebuild that swapped two operands would report `#102, #101`.
    EXPECT_EQ(rebuiltAttrs, newAttrs);
    EXPECT_EQ(rebuiltTypes, newTypes);
  }

  OpBuilder b;
};

// One expected walk. `name` omits the `brox.` prefix, and `build` is a callable so that the value
// is created inside the trace scope of its own row.
struct AttrRow {
  const char *name;
  std::function<Attribute()> build;
  std::vector<std::string> walk;
};

// Builds each row's attribute, then checks its registered name, its walk and, for most kinds, its
// replacement. The builders capture locals by reference, so those locals must outlive the loop at
// the end. To add a kind, add a row and raise the count checked after the table.
TEST_F(BROXSubElementsTest, EveryAttributeKindWalksInKeyOrder) {
  MLIRContext *ctx = &context;
  auto target = Q::TargetInfoAttr::get(
      ctx, llvm::Triple("x86_64-unknown-linux-gnu"), "", "", "",
      Q::DataLayout(), llvm::Reloc::Static, 0, std::nullopt, "", "", "");
  auto dict = b.getDictionaryAttr({b.getNamedAttr("k", A(1))});
  // The constraint rows expect this location under the label `builtin.file_line_range`, because in
  // MLIR a line and column location is stored as a file range.
  auto loc = FileLineColLoc::get(ctx, "f", 1, 2);
  const AttrRow rows[] = {
      {"cmp_pred",
       [&] { return CmpPredicateAttr::get(ctx, CmpPredicate::lt); },
       {}},
      {"exprs",
       [&] { return ParameterExprArrayAttr::get(ctx, {A(1), A(2), A(3)}); },
       {"#1", "#2", "#3"}},
      {"param.decl",
       [&] { return ParamDeclAttr::get(ctx, S("n"), T(8)); },
       {"'n'", "i8"}},
      {"param.decls",
       [&] { return ParamDeclArrayAttr::get(ctx, {PD("a", 1), PD("b", 2)}); },
       {"decl'a'", "decl'b'"}},
      {"fn_gen_builder.param.decl",
       [&] { return FnGenBuilderParamDeclAttr::get(ctx, S("n"), T(8)); },
       {"'n'", "i8"}},
      {"fn_gen_builder.param.decl.ref",
       [&] { return FnGenBuilderParamDeclRefAttr::get(ctx, S("n"), T(8)); },
       {"'n'", "i8"}},
      {"fn_gen_builder.param.decls",
       [&] {
         // The same declaration is used twice on purpose: the walk reports it twice, so duplicates
         // are not merged.
         auto decl = FnGenBuilderParamDeclAttr::get(ctx, S("n"), T(8));
         return FnGenBuilderParamDeclArrayAttr::get(ctx, {decl, decl});
       },
       {"brox.fn_gen_builder.param.decl", "brox.fn_gen_builder.param.decl"}},
      {"param_list",
       [&] {
         // The elements come first and the list's own type last. The type stays
         // `list<builtin.index>` after the replacement, which the bumped index constants still
         // match.
         return ParamListAttr::get(
             ctx, {A(1), A(2)}, ParamListType::get(ctx, IndexType::get(ctx)));
       },
       {"#1", "#2", "list<builtin.index>"}},
      {"param_list.reduce",
       [&] {
         // The types are made to agree: the start value is an `index`, the operand is a list of
         // `index`, and the generator takes an `index`, the list and an `index` and returns an
         // `index`. `bump` changes just the start value, to `#101`, so they agree afterwards as
         // well.
         Type index = IndexType::get(ctx);
         Type list = ParamListType::get(ctx, index);
         return ParamListReduceAttr::get(
             ctx, index, A(1), Ref("l", list),
             Unknown(GeneratorType::get(ctx, {index, list, index}, index,
                                        PogListAttr())));
       },
       {"builtin.index", "#1", "ref'l'", "brox.unknown"}},
      {"param_list.tabulate",
       [&] {
         // The count must not be zero, since a rebuild with zero gives an empty list instead of a
         // tabulate. Here 3 becomes 103 and the kind is kept.
         Type index = IndexType::get(ctx);
         return ParamListTabulateAttr::get(
             ctx, ParamListType::get(ctx, index), A(3),
             Unknown(GeneratorType::get(ctx, {index}, index, PogListAttr())));
       },
       {"list<builtin.index>", "#3", "brox.unknown"}},
      {"param_list.size",
       [&] { return ParamListSizeAttr::get(ctx, Ref("l", PL(5))); },
       {"ref'l'"}},
      {"param_list.get",
       [&] { return ParamListGetAttr::get(ctx, T(5), Ref("l", PL(5)), A(1)); },
       {"i5", "ref'l'", "#1"}},
      {"param_list.concat",
       [&] {
         // The operand is a list of lists, so its type wraps the result type once more.
         Type list = ParamListType::get(ctx, IndexType::get(ctx));
         return ParamListConcatAttr::get(
             ctx, cast<ParamListType>(list),
             Ref("l", ParamListType::get(ctx, list)));
       },
       {"list<builtin.index>", "ref'l'"}},
      {"unknown", [&] { return UnknownAttr::get(ctx, T(3)); }, {"i3"}},
      {"singleton", [&] { return SingletonAttr::get(ctx, T(3)); }, {"i3"}},
      {"unbound", [&] { return UnboundAttr::get(ctx, T(3)); }, {"i3"}},
      {"none", [&] { return NoneAttr::get(ctx); }, {}},
      {"param.decl.ref",
       [&] { return ParamDeclRefAttr::get(ctx, S("n"), T(3)); },
       {"'n'", "i3"}},
      {"param.index.ref",
       [&] { return ParamIndexRefAttr::get(ctx, 1, 2, T(3)); },
       {"i3"}},
      {"type",
       [&] { return TypeParamAttr::get(ctx, T(1), T(2), T(3)); },
       {"i1", "i2", "i3"}},
      {"type_conforms_to_trait",
       [&] { return TypeConformsToTraitAttr::get(ctx, A(1), A(2)); },
       {"#1", "#2"}},
      {"is_refined_type",
       [&] { return IsRefinedTypeAttr::get(ctx, A(1), A(2)); },
       {"#1", "#2"}},
      {"upcast",
       [&] { return UpcastAttr::get(ctx, T(3), A(1)); },
       {"i3", "#1"}},
      {"downcast",
       [&] { return DowncastAttr::get(ctx, T(3), A(1)); },
       {"i3", "#1"}},
      {"extension",
       [&] { return ExtensionAttr::get(ctx, T(3), A(1), {A(2), A(3)}); },
       {"i3", "#1", "#2", "#3"}},
      {"trait_symbol", [&] { return TS("T"); }, {"@T"}},
      {"trait_symbols",
       [&] { return TraitSymbolArrayAttr::get(ctx, {TS("T"), TS("U")}); },
       {"trait@T", "trait@U"}},
      {"get_witness",
       [&] { return GetWitnessAttr::get(ctx, A(1), TS("T"), S("w"), T(3)); },
       {"#1", "trait@T", "'w'", "i3"}},
      {"compile_offload_closure",
       [&] {
         return CompileOffloadClosureAttr::get(
             ctx, Ref("t", TargetType::get(ctx)), A(2), T(3));
       },
       {"ref't'", "#2", "i3"}},
      {"get_linkage_name",
       [&] {
         return GetLinkageNameAttr::get(ctx, Ref("t", TargetType::get(ctx)),
                                        A(2), T(3));
       },
       {"ref't'", "#2", "i3"}},
      {"linkage_name",
       [&] { return LinkageNameAttr::get(ctx, A(1), b.getBoolAttr(true)); },
       {"#1", "true"}},
      {"get_source_name",
       [&] { return GetSourceNameAttr::get(ctx, A(1), StringType::get(ctx)); },
       {"#1", "brox.string"}},
      {"get_function_parameter_count",
       [&] {
         return GetFunctionParameterCountAttr::get(ctx, A(1),
                                                   IndexType::get(ctx));
       },
       {"#1", "builtin.index"}},
      {"get_function_parameter_names",
       [&] { return GetFunctionParameterNamesAttr::get(ctx, A(1), PL(3)); },
       {"#1", "list<i3>"}},
      {"get_function_is_raising",
       [&] { return GetFunctionIsRaisingAttr::get(ctx, A(1), T(1)); },
       {"#1", "i1"}},
      {"compile_assembly",
       [&] {
         // The target, kind and options have the types their checks ask
         // for, also after the replacement.
         return CompileAssemblyAttr::get(
             ctx, Ref("t", TargetType::get(ctx)), Ref("k", b.getIndexType()),
             Ref("o", StringType::get(ctx)), b.getBoolAttr(false), A(4), T(5));
       },
       {"ref't'", "ref'k'", "ref'o'", "false", "#4", "i5"}},
      {"get_type_name",
       [&] { return GetTypeNameAttr::get(ctx, A(1), A(2), T(3)); },
       {"#1", "#2", "i3"}},
      {"struct_field_types",
       [&] { return StructFieldTypesAttr::get(ctx, A(1), PL(3)); },
       {"#1", "list<i3>"}},
      {"struct_field_names",
       [&] { return StructFieldNamesAttr::get(ctx, A(1), PL(3)); },
       {"#1", "list<i3>"}},
      {"struct_field_index_by_name",
       [&] {
         return StructFieldIndexByNameAttr::get(ctx, A(1), A(2),
                                                b.getIndexType());
       },
       {"#1", "#2", "builtin.index"}},
      {"struct_field_type_by_name",
       [&] { return StructFieldTypeByNameAttr::get(ctx, A(1), A(2), T(3)); },
       {"#1", "#2", "i3"}},
      {"struct_field_offset_by_index",
       [&] {
         // The target operand must be of the target type.
         return StructFieldOffsetByIndexAttr::get(
             ctx, A(1), A(2), Ref("t", TargetType::get(ctx)));
       },
       {"#1", "#2", "ref't'"}},
      {"struct_field_offset_by_name",
       [&] {
         // The target operand must be of the target type.
         return StructFieldOffsetByNameAttr::get(
             ctx, A(1), A(2), Ref("t", TargetType::get(ctx)));
       },
       {"#1", "#2", "ref't'"}},
      {"is_struct_type",
       [&] { return IsStructTypeAttr::get(ctx, A(1), T(1)); },
       {"#1", "i1"}},
      {"fn_type_is_cabi",
       [&] { return FnTypeIsCABIAttr::get(ctx, A(1), T(1)); },
       {"#1", "i1"}},
      {"get_base_type_name",
       [&] { return GetBaseTypeNameAttr::get(ctx, A(1)); },
       {"#1"}},
      {"bind_params",
       [&] {
         // A symbolic generator of two inputs and one body constraint.
         auto constraint =
             ConstraintAttr::get(SIMDAttr::getScalarBool(ctx, true),
                                 UnknownLoc::get(ctx), b.getStringAttr("c"));
         // The counts line up with the bind below: two `index` inputs for the values 2 and 3, and
         // one constraint beside the single entry of the bool array. The bumped values 102 and 103
         // are still of type `index`.
         Type index = b.getIndexType();
         auto type = GeneratorType::get(ctx, {index, index}, T(4),
                                        PogListAttr::get(ctx, 2, {constraint}));
         return BindParamsAttr::get(ctx, Ref("g", type), {A(2), A(3)},
                                    DenseBoolArrayAttr::get(ctx, {true}));
       },
       {"ref'g'", "#2", "#3", "builtin.dense_array"}},
      {"genref",
       [&] { return TypeGeneratorRefAttr::get(ctx, Sym("g"), {A(1)}, T(3)); },
       {"@g", "#1", "i3"}},
      {"instref",
       [&] { return TypeInstanceRefAttr::get(ctx, Sym("s"), T(3)); },
       {"@s", "i3"}},
      {"trait_ref",
       [&] { return TraitInstanceRefAttr::get(ctx, {TS("T"), TS("U")}, T(3)); },
       {"trait@T", "trait@U", "i3"}},
      {"dtype.constant",
       [&] { return DTypeConstantAttr::get(ctx, BROXDType::kIndex); },
       {}},
      {"symbol.constant",
       [&] {
         return SymbolConstantAttr::get(ctx, Sym("f"), {A(1)}, funcGenType());
       },
       {"@f", "#1", "brox.generator"}},
      {"func_ptr_bitcast",
       [&] {
         auto callee =
             SymbolConstantAttr::get(ctx, Sym("f"), {}, funcGenType());
         // The target type equals the callee's own type, and the row still expects a bitcast. This
         // kind does not vanish for equal types the way an upcast does when it is rebuilt.
         return FuncPtrBitcastAttr::get(ctx, callee, funcGenType());
       },
       {"brox.symbol.constant", "brox.generator"}},
      {"gen",
       [&] { return GeneratorAttr::get(ctx, A(1), {T(2), T(3)}, pogList()); },
       {"#1", "i2", "i3", "brox.pog_list"}},
      {"target",
       [&] { return TargetParamAttr::get(ctx, target); },
       {"Q.target"}},
      {"struct_def.field",
       [&] { return StructDefFieldAttr::get(ctx, S("x"), A(1)); },
       {"'x'", "#1"}},
      {"struct",
       [&] {
         // Two `index` fields match the two values below. The alignment of 3 does not appear in
         // the walk, because a walk of immediate sub-elements reports the struct type as one entry
         // and does not go inside it.
         auto type = StructType::get(ctx, indexTypes(2), b.getBoolAttr(false),
                                     A(3), false);
         return StructAttr::get(ctx, {A(4), A(5)}, type);
       },
       {"#4", "#5", "brox.struct"}},
      {"struct.extract",
       [&] { return StructExtractAttr::get(ctx, A(1), A(2), T(3)); },
       {"#1", "#2", "i3"}},
      {"variant",
       [&] {
         // The 2 selects the last of three `index` alternatives, so the value must be an `index`.
         // That number is plain data, absent from the walk, and the rebuild has to keep it by
         // itself.
         return VariantAttr::get(ctx, A(1), 2,
                                 VariantType::get(ctx, indexTypes(3)));
       },
       {"#1", "brox.variant"}},
      {"env", [&] { return EnvAttr::get(ctx, dict); }, {"builtin.dictionary"}},
      {"param.expr",
       [&] {
         // A rebind of a reference keeps its expression.
         return ParamOperatorAttr::get(ctx, POC::rebind, {Ref("x", T(3))},
                                       T(4));
       },
       {"ref'x'", "i4"}},
      {"param.identical",
       [&] { return ParamIdenticalAttr::get(Ref("a", T(1)), Ref("b", T(1))); },
       {"ref'a'", "ref'b'"}},
      {"param.mlir_op",
       [&] {
         // The operation's function type returns one `i1` and takes nothing. None of this shows in
         // the row, where the generator is a single entry.
         auto oneResult = FuncType::get(ctx, b.getFunctionType({}, {T(1)}),
                                        fnMetadata(), pogList());
         return MLIROpAttr::get(ctx, S("op"), dict,
                                cast<FuncTypeGeneratorType>(GeneratorType::get(
                                    ctx, {}, oneResult, PogListAttr())));
       },
       {"'op'", "builtin.dictionary", "brox.generator"}},
      {"decorators",
       [&] { return DecoratorsAttr::get(ctx, {A(1), A(2)}); },
       {"#1", "#2"}},
      // What a preserved attribute holds is invisible to walks.
      {"preserved", [&] { return PreservedAttr::get(ctx, A(1)); }, {}},
      {"export",
       [&] { return ExportKindAttr::get(ctx, ExportKind::exported); },
       {}},
      {"link.dependencies",
       [&] { return LinkDependencyArrayAttr::get(ctx, {Sym("a"), Sym("b")}); },
       {"@a", "@b"}},
      {"tailkind",
       [&] { return TailKindAttr::get(ctx, TailKind::musttail); },
       {}},
      {"closure_method",
       [&] { return ClosureMethodAttr::get(ctx, ClosureMethod::copy); },
       {}},
      {"closure.symbol",
       [&] {
         // Unlike a plain enum parameter, the method is an attribute of its own, so it takes an
         // entry between the name and the parameters.
         auto method = ClosureMethodAttr::get(ctx, ClosureMethod::call);
         return ClosureSymbolAttr::get(ctx, Sym("p"), S("n"), method, {A(1)},
                                       funcGenType());
       },
       {"@p", "'n'", "brox.closure_method", "#1", "brox.generator"}},
      {"func.symbol",
       [&] { return FuncSymbolAttr::get(ctx, Sym("f"), {A(1)}, funcType()); },
       {"@f", "#1", "brox.func"}},
      {"deferred", [&] { return DeferredAttr::get(ctx, Sym("d")); }, {"@d"}},
      {"attr_ctor_deferred",
       [&] { return AttrCtorDeferredAttr::get(ctx, {S("a"), S("b")}); },
       {"'a'", "'b'"}},
      {"to_string_deferred",
       [&] { return ToStringDeferredAttr::get(ctx, A(1), b.getUnitAttr()); },
       {"#1", "builtin.unit"}},
      {"constraint",
       [&] { return ConstraintAttr::get(ctx, Bool(true), loc, S("m")); },
       {"brox.simd", "builtin.file_line_range", "'m'"}},
      {"pog_metadata",
       [&] {
         // The passing kind and variadic kind are plain enums and give no entry, so just the name
         // and the default value are walked.
         return PogMetadataAttr::get(ctx, S("p"), PassingKind::kw,
                                     VariadicKind::not_vararg, A(1));
       },
       {"'p'", "#1"}},
      {"fn_metadata", [&] { return fnMetadata(); }, {}},
      {"pog_list",
       [&] {
         // One entry of each class shows the order: pog metadata first, then constraints. The
         // argument convention gives no entry.
         auto pog = PogMetadataAttr::get(ctx, S("p"), PassingKind::kw,
                                         VariadicKind::not_vararg, A(1));
         auto constraint = ConstraintAttr::get(ctx, Bool(false), loc, S("m"));
         return PogListAttr::get(ctx, {pog}, {constraint},
                                 ArgConvention::byref_error);
       },
       {"brox.pog_metadata", "brox.constraint"}},
      {"llvm.bitcode.lib",
       [&] {
         return LLVMBitcodeLibAttr::get(ctx, b.getBoolAttr(true), S("l"));
       },
       {"true", "'l'"}},
      {"llvm.bitcode.libs",
       [&] {
         auto lib = LLVMBitcodeLibAttr::get(ctx, b.getBoolAttr(true), S("l"));
         return LLVMBitcodeLibArrayAttr::get(ctx, {lib});
       },
       {"brox.llvm.bitcode.lib"}},
      {"sugar",
       [&] {
         // The canonical form is computed from the expansion.
         return SugarAttr::get(ctx, SugarKind::member_alias, S("m"), A(1), A(2),
                               A(3));
       },
       {"'m'", "#1", "#2", "#2"}},
      // Casts of references, which no rebuild folds.
      {"cast_from_builtin",
       [&] {
         // This row and the next convert between builtin `index` and a size-one SIMD of the index
         // dtype, in opposite directions. `bump` changes neither the references nor these types,
         // so both casts remain valid when rebuilt.
         return CastFromBuiltinAttr::get(ctx, Ref("x", b.getIndexType()),
                                         scalarIndexType());
       },
       {"ref'x'", "brox.simd"}},
      {"cast_to_builtin",
       [&] {
         return CastToBuiltinAttr::get(ctx, Ref("y", scalarIndexType()),
                                       b.getIndexType());
       },
       {"ref'y'", "builtin.index"}},
      {"simd",
       [&] {
         // Four equal lanes match the size of `simdType()`. Lanes are plain data, so the type is
         // the one entry in the walk.
         DTypeValue value(int64_t(1), BROXDType(BROXDType::kIndex));
         return SIMDAttr::get(ctx, {value, value, value, value}, simdType());
       },
       {"brox.simd"}},
      {"simd_splat",
       [&] {
         return SIMDSplatAttr::get(
             ctx,
             Ref("x",
                 SIMDType::get(ctx, A(1),
                               DTypeConstantAttr::get(ctx, BROXDType::kIndex))),
             simdType());
       },
       {"ref'x'", "brox.simd"}},
  };
  ASSERT_EQ(std::size(rows), 85u);
  // The table follows the registration order.
  auto *dialect = context.getLoadedDialect<BROXDialect>();
  ASSERT_TRUE(dialect);
  for (const AttrRow &row : rows) {
    SCOPED_TRACE(row.name);
    Attribute attr = row.build();
    ASSERT_TRUE(attr);
    // A builder that folded its operands would return another kind. The name check reports that
    // directly, before the walks are compared.
    EXPECT_EQ(attr.getAbstractAttribute().getName(),
              std::string("brox.") + row.name);
    EXPECT_EQ(walked(attr), row.walk);
    // The element access recomputes its type, sugar its canonical form and
    // an identity test is decided again; their own tests cover them.
    if (!isa<ParamListGetAttr, SugarAttr, ParamIdenticalAttr>(attr))
      checkReplacement(attr);
  }
}

// The counterpart of `AttrRow` for types, with the same prefix rule for `name` and the same
// delayed `build`.
struct TypeRow {
  const char *name;
  std::function<Type()> build;
  std::vector<std::string> walk;
};

// Runs the type table through the same steps as the attribute table. No row is exempt from the
// replacement check here, so a new kind must be given operands that still rebuild to the same kind
// after `bump`.
TEST_F(BROXSubElementsTest, EveryTypeKindWalksInKeyOrder) {
  MLIRContext *ctx = &context;
  const TypeRow rows[] = {
      {"param",
       [&] { return ParamType::get(ctx, Ref("p", T(3))); },
       {"ref'p'"}},
      {"typevalue", [&] { return TypeValueType::get(ctx, A(1)); }, {"#1"}},
      {"type", [&] { return TypeType::get(ctx); }, {}},
      {"non_struct_type", [&] { return NonStructTypeType::get(ctx); }, {}},
      {"dtype", [&] { return DTypeType::get(ctx); }, {}},
      {"string", [&] { return StringType::get(ctx); }, {}},
      {"generator",
       [&] { return GeneratorType::get(ctx, {T(1), T(2)}, T(3), pogList()); },
       {"i1", "i2", "i3", "brox.pog_list"}},
      {"func_gen_type_builder",
       [&] {
         // Pieces that are not concrete yet keep the builder type.
         return FuncGeneratorTypeBuilderType::get(
             ctx, Unknown(NonStructTypeType::get(ctx)),
             Unknown(ParamListType::get(ctx, TypeType::get(ctx))),
             Unknown(TypeType::get(ctx)), Unknown(NonStructTypeType::get(ctx)));
       },
       {"brox.unknown", "brox.unknown", "brox.unknown", "brox.unknown"}},
      {"func",
       [&] { return funcType(); },
       {"builtin.function", "brox.fn_metadata", "brox.pog_list"}},
      {"func.literal",
       [&] {
         // The function symbol is one entry. Its own name and type lie a level deeper and are not
         // reported.
         return FuncLiteralType::get(
             ctx, FuncSymbolAttr::get(ctx, Sym("f"), {}, funcType()));
       },
       {"brox.func.symbol"}},
      {"pointer",
       [&] { return PointerType::get(ctx, T(8), A(0), true); },
       {"i8", "#0"}},
      {"param_list", [&] { return PL(4); }, {"i4"}},
      {"none", [&] { return Q::BROX::NoneType::get(ctx); }, {}},
      {"target", [&] { return TargetType::get(ctx); }, {}},
      {"build_info", [&] { return BuildInfoType::get(ctx); }, {}},
      {"struct",
       [&] {
         // The reference leaves the element list open. The walked `false` is the memory-only flag,
         // which `bump` turns into `true`. The last argument marks a pack; it is plain data and
         // gives no entry.
         return StructType::get(
             ctx, Ref("e", ParamListType::get(ctx, TypeType::get(ctx))),
             b.getBoolAttr(false), A(3), false);
       },
       {"ref'e'", "false", "#3"}},
      {"struct_inst",
       [&] {
         // The type below holds three arrays of different lengths in a row: two names, two values
         // and one field. With seven entries in total, the rebuild has to cut them at the right
         // places, which is why the lengths are not all equal.
         auto field = StructDefFieldAttr::get(ctx, S("f"), A(3));
         return StructInstanceType::get(ctx, S("s"), {S("p"), S("q")},
                                        {A(1), A(2)}, {field},
                                        b.getBoolAttr(false));
       },
       {"'s'", "'p'", "'q'", "#1", "#2", "brox.struct_def.field", "false"}},
      {"variant", [&] { return VariantType::get(ctx, A(1)); }, {"#1"}},
      {"deferred", [&] { return DeferredType::get(ctx); }, {}},
      {"deferred_type",
       [&] { return MLIRDeferredType::get(ctx, A(1)); },
       {"#1"}},
      {"never", [&] { return NeverType::get(ctx); }, {}},
      {"simd", [&] { return simdType(); }, {"#4", "brox.dtype.constant"}},
  };
  ASSERT_EQ(std::size(rows), 22u);
  for (const TypeRow &row : rows) {
    SCOPED_TRACE(row.name);
    Type type = row.build();
    ASSERT_TRUE(type);
    EXPECT_EQ(type.getAbstractType().getName(),
              std::string("brox.") + row.name);
    EXPECT_EQ(walked(type), row.walk);
    checkReplacement(type);
  }
}

// Plain data is neither walked nor replaced.
TEST_F(BROXSubElementsTest, PlainDataIsKept) {
  auto pred = CmpPredicateAttr::get(&context, CmpPredicate::ge);
  EXPECT_EQ(pred.replaceImmediateSubElements({}, {}), pred);
  auto none = NoneAttr::get(&context);
  EXPECT_EQ(none.replaceImmediateSubElements({}, {}), none);

  // The depth 2 and index 5 differ from each other and from zero, so a rebuild that swapped or
  // reset them would be seen. The walk reports just the type, hence the empty attribute array in
  // the call.
  auto ref = ParamIndexRefAttr::get(&context, 2, 5, T(3));
  auto replaced =
      cast<ParamIndexRefAttr>(ref.replaceImmediateSubElements({}, {T(9)}));
  EXPECT_EQ(replaced.getDepth(), 2u);
  EXPECT_EQ(replaced.getIndex(), 5u);
  EXPECT_EQ(replaced.getType(), T(9));
}

// Arrays of one attribute class take a block of entries; the cursor then
// moves on to the next parameter, and entries beyond the walk are ignored.
TEST_F(BROXSubElementsTest, ArraysTakeBlocksOfEntries) {
  // Two declarations are walked but three replacements are given. The block length comes from the
  // original array, so `x` and `y` are taken and `z` is left over.
  auto decls = ParamDeclArrayAttr::get(&context, {PD("a", 1), PD("b", 2)});
  auto replaced = cast<ParamDeclArrayAttr>(decls.replaceImmediateSubElements(
      {PD("x", 1), PD("y", 2), PD("z", 3)}, {}));
  EXPECT_EQ(replaced.getValue(),
            ArrayRef<ParamDeclAttr>({PD("x", 1), PD("y", 2)}));

  // Packs, so that the list's variadic convention has something to apply to.
  auto pog = [&](StringRef name) {
    return PogMetadataAttr::get(&context, S(name), PassingKind::pos,
                                VariadicKind::pack_vararg, TypedAttr());
  };
  // Uses `n` for both the condition and the line of the location, so constraints 1 and 2 differ:
  // the first holds `true` and the second `false`.
  auto constraint = [&](int64_t n) {
    return ConstraintAttr::get(&context, Bool(n % 2),
                               FileLineColLoc::get(&context, "f", n, 1),
                               S("m"));
  };
  auto list = PogListAttr::get(&context, {pog("a"), pog("b")}, {constraint(1)},
                               ArgConvention::owned);
  // The first two entries fill the pogs and the third fills the constraints. If the cursor did not
  // advance by two after the first array, a pog would be read where a constraint belongs.
  auto rebuilt = cast<PogListAttr>(list.replaceImmediateSubElements(
      {pog("c"), pog("d"), constraint(2)}, {}));
  EXPECT_EQ(rebuilt.getPogs(), ArrayRef<PogMetadataAttr>({pog("c"), pog("d")}));
  EXPECT_EQ(rebuilt.getBodyConstraints(),
            ArrayRef<ConstraintAttr>({constraint(2)}));
  // The convention has no entry in the replacement array, so it has to come from the original
  // list.
  EXPECT_EQ(rebuilt.getOrigVariadicConvention(), ArgConvention::owned);
}

// Null optional parameters are not walked and take no entry.
TEST_F(BROXSubElementsTest, NullParametersTakeNoEntry) {
  auto withDefault = PogMetadataAttr::get(&context, S("p"), PassingKind::kw,
                                          VariadicKind::not_vararg, A(1));
  auto without = PogMetadataAttr::get(&context, S("p"), PassingKind::kw,
                                      VariadicKind::not_vararg, TypedAttr());
  EXPECT_EQ(walked(withDefault), std::vector<std::string>({"'p'", "#1"}));
  EXPECT_EQ(walked(without), std::vector<std::string>({"'p'"}));
  // One entry is enough because the missing default is skipped on rebuild just as it is in the
  // walk. Walk and replacement must agree on this, or the entries after a null parameter would
  // shift by one.
  auto replaced =
      cast<PogMetadataAttr>(without.replaceImmediateSubElements({S("q")}, {}));
  EXPECT_EQ(replaced.getName(), S("q"));
  EXPECT_FALSE(replaced.getDefaultValue());
}

// A replacement array shorter than the walk, or an entry of the wrong class,
// is a broken invariant of the caller.
TEST_F(BROXSubElementsTest, MalformedReplacementsStop) {
  // The expected messages come from assertions inside LLVM's `ArrayRef` and `cast`, so these death
  // tests depend on a build with assertions enabled. The first call gives a type but no attribute
  // for the name.
  auto decl = ParamDeclRefAttr::get(&context, S("n"), T(3));
  EXPECT_DEATH((void)decl.replaceImmediateSubElements({}, {T(4)}),
               "Dropping more elements than exist");
  // The array needs a block of two entries and gets one. It is not shortened to fit.
  auto decls = ParamDeclArrayAttr::get(&context, {PD("a", 1), PD("b", 2)});
  EXPECT_DEATH((void)decls.replaceImmediateSubElements({PD("c", 1)}, {}),
               "Dropping more elements than exist");
  // The number of entries is right, but an index constant stands where the name, a string, is
  // required.
  EXPECT_DEATH((void)decl.replaceImmediateSubElements({A(1)}, {T(4)}),
               "incompatible type");
  // A unit attribute carries no type, so it cannot serve as the typed list operand.
  auto size = ParamListSizeAttr::get(&context, Ref("l", PL(3)));
  EXPECT_DEATH((void)cast<Attribute>(size).replaceImmediateSubElements(
                   {UnitAttr::get(&context)}, {}),
               "incompatible type");
}

// The rebuilds that fold once their operands are literal.
TEST_F(BROXSubElementsTest, ListSizeFoldsOverALiteralList) {
  // The list starts as a reference, so the size stays symbolic until a replacement supplies a
  // literal list. With three elements the result is the constant `#3`, not a size attribute.
  Attribute size = ParamListSizeAttr::get(&context, Ref("l", PL(8)));
  EXPECT_EQ(size.replaceImmediateSubElements(
                {literalList({A(1), A(2), A(3)}, b.getIndexType())}, {}),
            A(3));
  Attribute stays = size.replaceImmediateSubElements({Ref("m", PL(8))}, {});
  ASSERT_TRUE(isa<ParamListSizeAttr>(stays));
  EXPECT_EQ(cast<ParamListSizeAttr>(stays).getParamList(), Ref("m", PL(8)));

  // One upcast around the list is looked through.
  Type wide = ParamListType::get(&context, TypeType::get(&context));
  // The upcast changes the element type but not the length, so the size of this two-element list
  // is still 2.
  TypedAttr list = literalList({A(1), A(2)}, b.getIndexType());
  EXPECT_EQ(size.replaceImmediateSubElements(
                {UpcastAttr::get(&context, wide, list)}, {}),
            A(2));
}

TEST_F(BROXSubElementsTest, ListElementFoldsAtAConstantIndex) {
  TypedAttr list = literalList({A(10), A(11)}, b.getIndexType());
  Attribute get = ParamListGetAttr::get(&context, Type(T(8)), Ref("l", PL(8)),
                                        Ref("i", b.getIndexType()));
  SmallVector<Attribute> attrs;
  SmallVector<Type> types;
  // Confirms the layout the calls below rely on: the list and the index as attributes, and the
  // access type as the single type.
  split(get, attrs, types);
  ASSERT_EQ(attrs.size(), 2u);
  ASSERT_EQ(types.size(), 1u);

  // Element 1 of `{10, 11}` is 11. It is returned as it stands, an `index` constant, although the
  // replacement type was `i5`.
  EXPECT_EQ(get.replaceImmediateSubElements({list, A(1)}, {T(5)}), A(11));
  // With two elements the valid indices are 0 and 1, so 2 and -1 are the nearest values outside on
  // either side. Both leave the access unfolded.
  for (TypedAttr index : {A(2), A(-1)}) {
    SCOPED_TRACE(label(index));
    // Whatever type the replacement gives, the element type of the list is
    // the type of the access.
    Attribute stays = get.replaceImmediateSubElements({list, index}, {T(5)});
    auto access = dyn_cast<ParamListGetAttr>(stays);
    ASSERT_TRUE(access);
    EXPECT_EQ(access.getType(), b.getIndexType());
    EXPECT_EQ(access.getParamList(), list);
    EXPECT_EQ(access.getIndex(), index);
  }
  // An index wider than any list is not an index: the rebuild refuses it
  // instead of folding or stopping.
  TypedAttr wide = IntegerAttr::get(T(128), APInt::getOneBitSet(128, 100));
  // The value is 2 to the power of 100, which does not fit in 64 bits. It has to be rejected
  // before it is read as a machine integer, since `APInt` asserts on such a conversion.
  EXPECT_FALSE(get.replaceImmediateSubElements({list, wide}, {T(5)}));
}

// The cast moves from the list to the element. With `l` a list of `i8` cast to a list of types,
// element `i` of the cast list becomes element `i` of `l`, of type `i8`, cast to the type of
// types. The inner access therefore refers to the list without its cast.
TEST_F(BROXSubElementsTest, ListElementThroughAnUpcastIsAnUpcastElement) {
  Type typeType = TypeType::get(&context);
  Type wide = ParamListType::get(&context, typeType);
  TypedAttr inner = Ref("l", PL(8));
  TypedAttr upcastList = UpcastAttr::get(&context, wide, inner);
  // These operands are placeholders, and the rebuild below replaces them together with the type.
  Attribute get = ParamListGetAttr::get(&context, T(1), Ref("m", PL(1)), A(0));
  Attribute rebuilt = get.replaceImmediateSubElements(
      {upcastList, Ref("i", b.getIndexType())}, {T(1)});
  auto upcast = dyn_cast<UpcastAttr>(rebuilt);
  ASSERT_TRUE(upcast);
  EXPECT_EQ(upcast.getType(), typeType);
  auto access = dyn_cast<ParamListGetAttr>(upcast.getInputTypeValue());
  ASSERT_TRUE(access);
  EXPECT_EQ(access.getParamList(), inner);
  EXPECT_EQ(access.getType(), T(8));
}

TEST_F(BROXSubElementsTest, TabulateOfZeroIsTheEmptyList) {
  TypedAttr mapper = Unknown(
      GeneratorType::get(&context, {b.getIndexType()}, T(8), PogListAttr()));
  Attribute tabulate = ParamListTabulateAttr::get(
      &context, PL(8), Ref("n", b.getIndexType()), mapper);
  // A count of zero needs no call of the mapper, so the result is known even though the mapper is
  // an unknown value. The empty list keeps the element type `i8`. With a count of 2 the elements
  // would depend on the mapper, and the tabulate stays.
  EXPECT_EQ(tabulate.replaceImmediateSubElements({A(0), mapper}, {PL(8)}),
            literalList({}, T(8)));
  EXPECT_TRUE(isa<ParamListTabulateAttr>(
      tabulate.replaceImmediateSubElements({A(2), mapper}, {PL(8)})));
}

TEST_F(BROXSubElementsTest, ConcatOfLiteralListsFlattens) {
  Type indexList = ParamListType::get(&context, b.getIndexType());
  Attribute concat = ParamListConcatAttr::get(
      &context, cast<ParamListType>(indexList),
      Ref("ls", ParamListType::get(&context, indexList)));
  TypedAttr first = literalList({A(1), A(2)}, b.getIndexType());
  TypedAttr second = literalList({A(3)}, b.getIndexType());
  TypedAttr outer = literalList({first, second}, indexList);
  // One level of nesting is removed and the order is kept: `{1, 2}` followed by `{3}` gives `{1,
  // 2, 3}`.
  EXPECT_EQ(concat.replaceImmediateSubElements({outer}, {indexList}),
            literalList({A(1), A(2), A(3)}, b.getIndexType()));
  // Concatenating no lists gives an empty list that still has the element type `index`.
  EXPECT_EQ(concat.replaceImmediateSubElements({literalList({}, indexList)},
                                               {indexList}),
            literalList({}, b.getIndexType()));
  // One element that is not a literal list keeps the whole concatenation.
  TypedAttr mixed = literalList({first, Ref("l", indexList)}, indexList);
  // Folding is all or nothing: the leading literal `{1, 2}` is not merged while the second list is
  // still a reference.
  EXPECT_TRUE(isa<ParamListConcatAttr>(
      concat.replaceImmediateSubElements({mixed}, {indexList})));
}

TEST_F(BROXSubElementsTest, CastsVanishAndCollapse) {
  Type typeType = TypeType::get(&context);
  Attribute upcast = UpcastAttr::get(&context, typeType, Ref("t", T(8)));
  // A value already of the target type is its own cast.
  TypedAttr ofTarget = Ref("u", typeType);
  // The comparison is with the operand itself, so no cast attribute is left around it.
  EXPECT_EQ(upcast.replaceImmediateSubElements({ofTarget}, {typeType}),
            ofTarget);
  // An upcast of an upcast is one upcast of the innermost value.
  TypedAttr innermost = Ref("v", T(4));
  TypedAttr inner = UpcastAttr::get(&context, T(16), innermost);
  // The chain goes from `i4` through `i16` to the type of types. The middle type disappears, and
  // the result casts `v` directly.
  Attribute collapsed = upcast.replaceImmediateSubElements({inner}, {typeType});
  auto single = dyn_cast<UpcastAttr>(collapsed);
  ASSERT_TRUE(single);
  EXPECT_EQ(single.getInputTypeValue(), innermost);
  EXPECT_EQ(single.getType(), typeType);

  // A downcast unwraps downcasts and upcasts alike.
  Attribute downcast = DowncastAttr::get(&context, T(4), Ref("w", typeType));
  // The operand is the upcast of `v` made above. The downcast drops that wrapper and casts `v`, an
  // `i4`, straight to `i2`.
  auto down = dyn_cast<DowncastAttr>(
      downcast.replaceImmediateSubElements({single}, {T(2)}));
  ASSERT_TRUE(down);
  EXPECT_EQ(down.getInputTypeValue(), innermost);
  // Here the target is `i4`, the type of `v`. Once the upcast is removed the types agree, so the
  // downcast disappears as well and `v` is left.
  EXPECT_EQ(downcast.replaceImmediateSubElements({single}, {T(4)}), innermost);
}

// A type value that only wraps a parameter value becomes that value.
TEST_F(BROXSubElementsTest, TypeValueOfAParameterIsTheParameter) {
  Type typeType = TypeType::get(&context);
  TypedAttr param = Ref("p", typeType);
  Type wrapped = ParamType::get(&context, param);
  // Serves just to supply the kind and its three type slots: the type value, the MLIR type and the
  // type of the attribute. The rebuilds below replace all three.
  Attribute typeValue = TypeParamAttr::get(&context, T(1), T(2), typeType);
  EXPECT_EQ(
      typeValue.replaceImmediateSubElements({}, {wrapped, wrapped, typeType}),
      param);
  // Under another type it stays a type value.
  Attribute other =
      typeValue.replaceImmediateSubElements({}, {wrapped, wrapped, T(5)});
  // `p` has the type of types while this attribute must be an `i5`. Returning `p` would change the
  // type of the result, so the wrapper has to stay.
  auto kept = dyn_cast<TypeParamAttr>(other);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept.getTypeValue(), wrapped);

  // The type value of a type value loses the inner wrapping.
  TypedAttr inner = TypeParamAttr::get(&context, T(7), T(7), typeType);
  // The first slot is a type that merely wraps a type value of `i7`. The rebuild stores `i7`
  // itself there, while the second slot, `i2`, is kept as given.
  Type outer = TypeValueType::get(&context, inner);
  auto unwrapped = dyn_cast<TypeParamAttr>(
      typeValue.replaceImmediateSubElements({}, {outer, T(2), typeType}));
  ASSERT_TRUE(unwrapped);
  EXPECT_EQ(unwrapped.getTypeValue(), T(7));
  EXPECT_EQ(unwrapped.getMlirType(), T(2));

  // An upcast of a type value is the type value under the new type.
  auto upcast = dyn_cast<TypeParamAttr>(
      UpcastAttr::get(&context, T(9), Ref("q", T(8)))
          .replaceImmediateSubElements({inner}, {T(9)}));
  // No upcast remains: the type value is rebuilt with `i9` as its type and still holds `i7`.
  ASSERT_TRUE(upcast);
  EXPECT_EQ(upcast.getType(), T(9));
  EXPECT_EQ(upcast.getTypeValue(), T(7));
}

// Substituted operands that the kind cannot hold give no attribute rather
// than stopping the process.
TEST_F(BROXSubElementsTest, RebuildsOverUnfitOperandsGiveNothing) {
  Attribute get = ParamListGetAttr::get(&context, T(8), Ref("l", PL(8)), A(0));
  // An index constant is no list, so there is nothing to access and the rebuild returns null. Code
  // that replaces sub-elements must test the result before using it.
  EXPECT_FALSE(get.replaceImmediateSubElements({A(4), A(0)}, {T(8)}));

  Attribute upcast = UpcastAttr::get(&context, T(3), A(1));
  TypedAttr list = literalList({A(1)}, b.getIndexType());
  // A literal list cannot be cast to a type that is not a list, and on the next line a single
  // constant cannot be cast to a list type.
  EXPECT_FALSE(upcast.replaceImmediateSubElements({list}, {T(3)}));
  EXPECT_FALSE(upcast.replaceImmediateSubElements({A(1)}, {PL(3)}));
  // A list whose elements cannot take the new element type.
  Type indexList = ParamListType::get(&context, b.getIndexType());
  TypedAttr nested = literalList({list}, indexList);
  // The outer cast, from list to list, has the right shape. It fails one level down, where the
  // inner list would have to become an `i3`, the same case as the first refusal above.
  EXPECT_FALSE(upcast.replaceImmediateSubElements({nested}, {PL(3)}));

  // MLIR's generic replacer passes the failure up as no attribute.
  AttrTypeReplacer replacer;
  // Returning no value tells the replacer to leave this attribute and go on into its sub-elements.
  // Just the reference `l` is swapped, for a constant that is not a list.
  replacer.addReplacement([&](Attribute attr) -> std::optional<Attribute> {
    if (attr == Ref("l", PL(8)))
      return A(4);
    return std::nullopt;
  });
  Attribute outer =
      ParameterExprArrayAttr::get(&context, {cast<TypedAttr>(get)});
  // The failure starts two levels down: `l` becomes `#4`, the access over it cannot be rebuilt,
  // and so the surrounding array gives null too.
  EXPECT_FALSE(replacer.replace(outer));
}

TEST_F(BROXSubElementsTest, WitnessLooksThroughCasts) {
  Attribute witness =
      GetWitnessAttr::get(&context, Ref("t", T(8)), TS("Tr"), S("w"), T(3));
  // `v` is an `i4` seen through a cast to `i16`. The rebuilt witness must store `v` itself, so
  // that lookups through the cast and without it give the same attribute.
  TypedAttr value = Ref("v", T(4));
  TypedAttr upcast = UpcastAttr::get(&context, T(16), value);
  auto rebuilt = dyn_cast<GetWitnessAttr>(
      witness.replaceImmediateSubElements({upcast, TS("Tr"), S("w")}, {T(3)}));
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt.getTypeValue(), value);
}

} // namespace
