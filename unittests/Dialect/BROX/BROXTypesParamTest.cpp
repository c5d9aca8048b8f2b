//===- BROXTypesParamTest.cpp ---------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/Interp/MemoryTestSupport.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;
using Q::Testing::errorOf;
using Q::Testing::makeTarget;

namespace {

class ParamTypesTest : public Q::Testing::DialectTestFixture {
protected:
  mlir::Type i32() { return mlir::IntegerType::get(&context, 32); }
  mlir::Type i64() { return mlir::IntegerType::get(&context, 64); }
  mlir::Type meta() { return TypeType::get(&context); }
  mlir::TypedAttr ref(llvm::StringRef name) {
    return ParamDeclRefAttr::get(&context,
                                 mlir::StringAttr::get(&context, name), meta());
  }
  /// The type value `typeValue` represented as `mlirType`, unfolded.
  mlir::TypedAttr typeParam(mlir::Type typeValue, mlir::Type mlirType) {
    return TypeParamAttr::get(&context, typeValue, mlirType, meta());
  }
  mlir::TypedAttr sugar(SugarKind kind, mlir::TypedAttr sugared,
                        mlir::TypedAttr expanded) {
    // Member aliases carry the member's name.
    mlir::StringAttr member = kind == SugarKind::member_alias
                                  ? mlir::StringAttr::get(&context, "m")
                                  : mlir::StringAttr();
    return SugarAttr::get(&context, kind, member, sugared, expanded, expanded);
  }
};

TEST_F(ParamTypesTest, ParamTypeNormalises) {
  // A type value gives its representation, whatever its type value is.
  EXPECT_EQ(ParamType::get(typeParam(i64(), i32())), i32());
  // Sugar over an upcast of an extension whose anchor is a type value.
  mlir::TypedAttr extension =
      ExtensionAttr::get(&context, meta(), typeParam(i64(), i32()),
                         llvm::ArrayRef<mlir::TypedAttr>{});
  mlir::TypedAttr upcast = UpcastAttr::get(&context, meta(), extension);
  EXPECT_EQ(ParamType::get(sugar(SugarKind::preserved, ref("S"), upcast)),
            i32());
  // A reference is kept; the same reference under sugar is another key.
  mlir::Type plain = ParamType::get(ref("T"));
  mlir::TypedAttr sugared = sugar(SugarKind::alias, ref("A"), ref("T"));
  mlir::Type wrapped = ParamType::get(sugared);
  ASSERT_TRUE(llvm::isa<ParamType>(plain));
  ASSERT_TRUE(llvm::isa<ParamType>(wrapped));
  EXPECT_NE(plain, wrapped);
  EXPECT_EQ(llvm::cast<ParamType>(wrapped).getParam(), sugared);
  // The bytecode form never normalises.
  EXPECT_EQ(ParamType::getFromBytecode(typeParam(i32(), i32())).getParam(),
            typeParam(i32(), i32()));
}

// Substituting a type value for a parameter rebuilds through the
// normalising builders.
TEST_F(ParamTypesTest, ReplacementNormalises) {
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement([&](mlir::Attribute attr) -> mlir::Attribute {
    if (attr == ref("T"))
      return typeParam(i32(), i32());
    if (attr == ref("V"))
      return typeParam(i64(), i32());
    return attr;
  });
  EXPECT_EQ(replacer.replace(ParamType::get(ref("T"))), i32());
  EXPECT_EQ(replacer.replace(ParamType::get(ref("V"))), i32());
  EXPECT_EQ(replacer.replace(TypeValueType::get(ref("T"))), i32());
  EXPECT_EQ(replacer.replace(TypeValueType::get(ref("V"))),
            TypeValueType::get(typeParam(i64(), i32())));
  // A reference that stays keeps its type.
  EXPECT_EQ(replacer.replace(ParamType::get(ref("U"))),
            ParamType::get(ref("U")));
}

TEST_F(ParamTypesTest, TypeValueTypeNormalises) {
  EXPECT_EQ(TypeValueType::get(typeParam(i32(), i32())), i32());
  mlir::Type different = TypeValueType::get(typeParam(i64(), i32()));
  ASSERT_TRUE(llvm::isa<TypeValueType>(different));
  EXPECT_EQ(llvm::cast<TypeValueType>(different).getTypeValue(),
            typeParam(i64(), i32()));
  EXPECT_TRUE(TypeValueType::getFromBytecode(typeParam(i32(), i32())));

  // Trait symbols come from a trait reference, under sugar too.
  TraitSymbolAttr trait = TraitSymbolAttr::get(
      &context, mlir::SymbolRefAttr::get(&context, "Hashable"));
  mlir::TypedAttr traits = TraitInstanceRefAttr::get(
      &context, llvm::ArrayRef<TraitSymbolAttr>{trait}, meta());
  auto withTraits = llvm::cast<TypeValueType>(
      TypeValueType::get(sugar(SugarKind::preserved, ref("X"), traits)));
  EXPECT_EQ(withTraits.getTraitSymbols(),
            llvm::ArrayRef<TraitSymbolAttr>{trait});
  EXPECT_TRUE(llvm::cast<TypeValueType>(TypeValueType::get(ref("T")))
                  .getTraitSymbols()
                  .empty());
}

TEST_F(ParamTypesTest, MetaTypes) {
  auto param = llvm::cast<ParamType>(ParamType::get(ref("T")));
  struct Case {
    mlir::Type type;
    mlir::Type metaType;
  } cases[] = {
      {param, meta()},
      {TypeType::get(&context), mlir::Type()},
      {NonStructTypeType::get(&context), meta()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Q::Testing::printed(c.type));
    auto parameter = llvm::cast<ParameterTypeInterface>(c.type);
    EXPECT_FALSE(parameter.isMetaType());
    EXPECT_EQ(parameter.getMetaType(), c.metaType);
  }
}

TEST_F(ParamTypesTest, Aliases) {
  auto aliasOf = [&](mlir::TypedAttr value) -> std::string {
    auto param = llvm::dyn_cast<ParamType>(ParamType::get(value));
    if (!param)
      return "<not a param>";
    std::string text;
    llvm::raw_string_ostream os(text);
    mlir::OpAsmAliasResult result = param.getAlias(os);
    if (result == mlir::OpAsmAliasResult::NoAlias)
      return "<none>";
    EXPECT_EQ(result, mlir::OpAsmAliasResult::OverridableAlias);
    return text;
  };
  struct Case {
    mlir::TypedAttr value;
    const char *alias;
  } cases[] = {
      {sugar(SugarKind::alias, ref("T"), ref("U")), "alias_T"},
      {sugar(SugarKind::alias, ref("T`1"), ref("U")), "alias_T"},
      {sugar(SugarKind::alias, ref("`T"), ref("U")), "<none>"},
      {sugar(SugarKind::alias, ref(""), ref("U")), "<none>"},
      {sugar(SugarKind::member_alias, ref("T"), ref("U")), "<none>"},
      {sugar(SugarKind::alias, ref("T"), ref("U")), "alias_T"},
      {ref("T"), "<none>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Q::Testing::printed(c.value));
    EXPECT_EQ(aliasOf(c.value), c.alias);
  }
  // Alias sugar over something other than a reference.
  mlir::TypedAttr overValue =
      SugarAttr::get(&context, SugarKind::alias, mlir::StringAttr(),
                     TraitInstanceRefAttr::get(
                         &context, llvm::ArrayRef<TraitSymbolAttr>{}, meta()),
                     ref("U"), ref("U"));
  EXPECT_EQ(aliasOf(overValue), "<none>");
}

TEST_F(ParamTypesTest, MetaTypeLayoutAndMemory) {
  TargetInfoAttr p32 = makeTarget(context, "e-p:32:32");
  auto type = TypeType::get(&context);
  EXPECT_EQ(type.getTypeSize(p32), 16u);
  EXPECT_EQ(type.getTypeAlign(p32), 4u);
  EXPECT_EQ(type.getTypeAlign(makeTarget(context, "e-p:64:64")), 8u);

  Q::Testing::MemoryTestState state(makeTarget(context, "e-p:64:64"));
  ErrorOr<int64_t> slot = state.allocateHeapMemory(16, 8);
  ASSERT_TRUE(slot);
  ErrorOr<int64_t> unwritten = state.allocateHeapMemory(16, 8);
  ASSERT_TRUE(unwritten);
  mlir::TypedAttr value = typeParam(i64(), i32());
  ASSERT_TRUE(type.writeTo(value, *slot, state));
  ErrorOr<mlir::TypedAttr> read = type.readFrom(*slot, state);
  ASSERT_TRUE(read) << errorOf(read);
  EXPECT_EQ(*read, value);

  // The value is a symbol slot: its number in the state's symbol table,
  // with the symbol mark, never a compiler pointer.
  ASSERT_EQ(state.symbolTable.size(), 1u);
  ErrorOr<const uint8_t *> stored = state.getReadableMemory(*slot, 8);
  ASSERT_TRUE(stored);
  EXPECT_EQ(Q::loadLittleEndian(*stored, 8), 0u);

  // Memory that holds no written type value is refused, as are plain bytes
  // that happen to be written there.
  std::string noSlot = "memory at " + std::to_string(*unwritten) +
                       " holds no symbol slot; only a stored function or "
                       "type value can be read there";
  EXPECT_EQ(errorOf(type.readFrom(*unwritten, state)), noSlot);
  ErrorOr<uint8_t *> bytes =
      state.getWritableMemory(*unwritten, 8, RegionMark::Data, 0);
  ASSERT_TRUE(bytes);
  Q::storeLittleEndian(*bytes, 0, 8);
  EXPECT_EQ(errorOf(type.readFrom(*unwritten, state)), noSlot);
  // Memory errors pass through.
  EXPECT_FALSE(type.writeTo(value, 1, state));
  EXPECT_FALSE(type.readFrom(1, state));
}

} // namespace
