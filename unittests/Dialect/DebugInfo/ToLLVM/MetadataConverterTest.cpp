//===- MetadataConverterTest.cpp - Debug attributes to LLVM metadata ------===//

#include "Dialect/DebugInfo/ToLLVM/MetadataConverter.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "llvm/BinaryFormat/Dwarf.h"

#include "gtest/gtest.h"

#include <memory>

using namespace mlir;
namespace LLVMD = mlir::LLVM;

namespace Q::DebugInfo {
namespace {

// Checks the translation of debug types and debug expressions into LLVM dialect metadata, covering
// struct layout, fragments, dereferences, subroutine signatures and error reports. The helpers
// build small debug types and wrap them in aggregate expressions, which the tests pass to the
// converter's type or attribute entry point. The converter sits on a chain of type converters that
// share the fixture's context. A failed attribute conversion gives null, and a separate query on
// the same attribute gives the reason.
class MetadataConverterTest : public Testing::DialectTestFixture {
protected:
  // The target info is a null attribute, so the sizes expected below, such as 64-bit pointers, are
  // those used without a target description.
  MetadataConverterTest()
      : options(&context), llvmTypes(&context, options), debugTypes(llvmTypes),
        converter(debugTypes, TargetInfoAttr()) {}

  DIType basic(const char *name, uint64_t size, uint32_t align) {
    return DIBasicSIntType::get(&context, name, size, align);
  }
  DIMemberType member(const char *name, DIType type) {
    return DIMemberType::get(name, type);
  }
  /// The struct of members of sizes 8, 32 and 8 bits.
  DIStructType smallBigSmall() {
    // The wide member in the middle forces padding after a, and its alignment also pads the tail
    // after c.
    return DIStructType::get(StringAttr::get(&context, "S"),
                             {member("a", basic("i8", 8, 8)),
                              member("b", basic("i32", 32, 32)),
                              member("c", basic("i8", 8, 8))});
  }
  // The leaf is an IR value of the field's type, so a test varies only the index, the aggregate
  // and the field type.
  Attribute aggregate(unsigned index, Type aggregateType, Type fieldType) {
    return DIAggregatesIntoExprAttr::get(DIIRValueExprAttr::get(fieldType),
                                         index, aggregateType);
  }
  /// The fragment operands of a converted expression, or {} without one.
  std::vector<uint64_t> fragmentOf(Attribute expr) {
    auto converted = dyn_cast_or_null<LLVMD::DIExpressionAttr>(
        converter.convertAttrImpl(expr));
    // EXPECT does not leave the function, so a failed conversion also returns an empty list. The
    // recorded failure is what tells it apart from an expression without a fragment.
    EXPECT_TRUE(converted);
    if (!converted)
      return {};
    for (LLVMD::DIExpressionElemAttr op : converted.getOperations())
      if (op.getOpcode() == llvm::dwarf::DW_OP_LLVM_fragment)
        return {op.getArguments().begin(), op.getArguments().end()};
    return {};
  }

  // Members are initialized in declaration order, and the later ones are built from those before
  // them. Moving one up would hand it an object that is not yet constructed.
  LowerToLLVMOptions options;
  LLVMTypeConverter llvmTypes;
  DebugInfoToLLVMTypeConverter debugTypes;
  MetadataConverter converter;
};

TEST_F(MetadataConverterTest, StructMembersArePlacedAtAlignedOffsets) {
  auto composite = dyn_cast_or_null<LLVMD::DICompositeTypeAttr>(
      converter.convertTypeImpl(smallBigSmall()));
  ASSERT_TRUE(composite);
  EXPECT_EQ(composite.getTag(), llvm::dwarf::DW_TAG_structure_type);
  // Member b moves from bit 8 to bit 32, c follows at 64 and ends at 72, and the size rounds up to
  // 96, the next multiple of the 32-bit alignment.
  EXPECT_EQ(composite.getSizeInBits(), 96u);
  EXPECT_EQ(composite.getAlignInBits(), 32u);
  std::vector<uint64_t> offsets;
  for (LLVMD::DINodeAttr element : composite.getElements())
    offsets.push_back(
        cast<LLVMD::DIDerivedTypeAttr>(element).getOffsetInBits());
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 32, 64}));
}

TEST_F(MetadataConverterTest, EmptyAndUnalignedStructs) {
  auto empty = cast<LLVMD::DICompositeTypeAttr>(converter.convertTypeImpl(
      DIStructType::get(StringAttr::get(&context, "E"), {})));
  // With no members to lay out, size and alignment are both 0, and the result is still a composite
  // type, not null.
  EXPECT_EQ(empty.getSizeInBits(), 0u);
  EXPECT_EQ(empty.getAlignInBits(), 0u);
  EXPECT_TRUE(empty.getElements().empty());

  // Members of unspecified type give the struct no alignment either, so layout code has to cope
  // with an alignment of 0 even when there are members.
  DIType loose = DIUnspecifiedType::get(&context, "loose");
  auto unaligned = cast<LLVMD::DICompositeTypeAttr>(converter.convertTypeImpl(
      DIStructType::get(StringAttr::get(&context, "U"),
                        {member("a", loose), member("b", loose)})));
  EXPECT_EQ(unaligned.getAlignInBits(), 0u);
}

TEST_F(MetadataConverterTest, AggregateExpressionsBecomeFragments) {
  DIType i8 = basic("i8", 8, 8), i32 = basic("i32", 32, 32);
  DIStructType s = smallBigSmall();
  // The fragment operands are a bit offset and then a bit size. Member b gives {32, 32}, the
  // offset that the struct layout assigns to it; if the two disagreed, a debugger would read the
  // wrong bits.
  EXPECT_EQ(fragmentOf(aggregate(1, s, i32)), (std::vector<uint64_t>{32, 32}));
  EXPECT_EQ(fragmentOf(aggregate(2, s, i8)), (std::vector<uint64_t>{64, 8}));

  auto array = DIArrayType::get(i32, 4);
  // An array offset is the index times the element size, here 2 * 32 = 64.
  EXPECT_EQ(fragmentOf(aggregate(2, array, i32)),
            (std::vector<uint64_t>{64, 32}));

  // One element, or one member: the field is the whole aggregate.
  EXPECT_TRUE(fragmentOf(aggregate(0, DIArrayType::get(i32, 1), i32)).empty());
  auto single =
      DIStructType::get(StringAttr::get(&context, "One"), {member("a", i32)});
  // LLVM rejects a fragment that covers its entire variable, so the operation has to be left out
  // here, not written as {0, 32}.
  EXPECT_TRUE(fragmentOf(aggregate(0, single, i32)).empty());
}

TEST_F(MetadataConverterTest, AggregateIndexOutOfRangeIsAnError) {
  DIType i32 = basic("i32", 32, 32);
  auto array = DIArrayType::get(i32, 4);
  // Valid indices are 0 to 3, so 4 is the first one past the end.
  Attribute bad = aggregate(4, array, i32);
  EXPECT_FALSE(converter.convertAttrImpl(bad));
  // Found through any expression that holds the bad one.
  Attribute outer = DIAggregatesIntoExprAttr::get(
      cast<DIExprAttr>(bad), 0,
      DIStructType::get(StringAttr::get(&context, "Outer"),
                        {member("inner", array)}));
  EXPECT_FALSE(converter.convertAttrImpl(outer));
  // Both holders report the same text: the index at fault sits in the inner expression, while the
  // outer index 0 is valid for its one-member struct.
  for (Attribute holder : {bad, outer}) {
    std::optional<std::string> error = converter.findError(holder);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "aggregate expression field 4 is out of range for an "
                      "array of 4 elements; the index counts elements from 0");
  }
  // Index 3 is the last valid one and reports nothing, which pins the bound from the other side.
  EXPECT_FALSE(converter.findError(aggregate(3, array, i32)));
}

TEST_F(MetadataConverterTest, DereferencesStackUp) {
  Type i32 = IntegerType::get(&context, 32);
  auto ptr = LLVMD::LLVMPointerType::get(&context);
  // The leaf is a pointer, the first dereference yields another pointer and the second an i32.
  // Each dereference adds one operation to a flat list and the leaf adds none, hence two.
  Attribute leaf = DIIRValueExprAttr::get(ptr);
  Attribute once = DIDerefExprAttr::get(cast<DIExprAttr>(leaf), ptr);
  Attribute twice = DIDerefExprAttr::get(cast<DIExprAttr>(once), i32);
  auto converted = dyn_cast_or_null<LLVMD::DIExpressionAttr>(
      converter.convertAttrImpl(twice));
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted.getOperations().size(), 2u);
  for (LLVMD::DIExpressionElemAttr op : converted.getOperations())
    EXPECT_EQ(op.getOpcode(), llvm::dwarf::DW_OP_deref);
}

TEST_F(MetadataConverterTest, SubroutineResultSlot) {
  DIType i32 = basic("i32", 32, 32);
  // Slot 0 of the converted list is the result, and the parameters follow. No results and several
  // results both put a null type there, which keeps the i32 parameter in slot 1 in all three
  // cases.
  for (auto [results, expectNull] :
       {std::pair<std::vector<DIType>, bool>{{}, true},
        {{i32, i32}, true},
        {{i32}, false}}) {
    auto sub = cast<LLVMD::DISubroutineTypeAttr>(converter.convertTypeImpl(
        DISubroutineType::get(&context, ArrayRef<DIType>{i32}, results)));
    ASSERT_EQ(sub.getTypes().size(), 2u);
    EXPECT_EQ(isa<LLVMD::DINullTypeAttr>(sub.getTypes()[0]), expectNull);
    EXPECT_TRUE(isa<LLVMD::DIBasicTypeAttr>(sub.getTypes()[1]));
  }
}

TEST_F(MetadataConverterTest, LLVMTypesResolveBeforeMapping) {
  // The pointer's address space 3 has to reach the DWARF address space. An LLVM pointer does not
  // name its pointee, so the base type is an unspecified type called opaque.
  auto pointer =
      dyn_cast_or_null<LLVMD::DIDerivedTypeAttr>(converter.convertTypeImpl(
          DIUnresolvedMLIRType::get(LLVMD::LLVMPointerType::get(&context, 3))));
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer.getTag(), llvm::dwarf::DW_TAG_pointer_type);
  EXPECT_EQ(pointer.getSizeInBits(), 64u);
  EXPECT_EQ(pointer.getAlignInBits(), 64u);
  EXPECT_EQ(pointer.getDwarfAddressSpace(), std::optional<unsigned>(3));
  auto opaque = cast<LLVMD::DIBasicTypeAttr>(pointer.getBaseType());
  EXPECT_EQ(opaque.getName().getValue(), "opaque");
  EXPECT_EQ(opaque.getTag(), llvm::dwarf::DW_TAG_unspecified_type);

  Type i32 = IntegerType::get(&context, 32);
  auto pair = cast<LLVMD::DICompositeTypeAttr>(
      converter.convertTypeImpl(DIUnresolvedMLIRType::get(
          LLVMD::LLVMStructType::getLiteral(&context, {i32, i32}))));
  // A literal struct has no name, and its fields are named by position from 0, so the second one
  // is field_1, placed at bit 32 after the first i32.
  EXPECT_EQ(pair.getName().getValue(), "");
  EXPECT_EQ(pair.getSizeInBits(), 64u);
  EXPECT_EQ(pair.getAlignInBits(), 32u);
  ASSERT_EQ(pair.getElements().size(), 2u);
  auto second = cast<LLVMD::DIDerivedTypeAttr>(pair.getElements()[1]);
  EXPECT_EQ(second.getName().getValue(), "field_1");
  EXPECT_EQ(second.getOffsetInBits(), 32u);

  // A type without a debug equivalent still converts, to an unspecified type of size 0 that
  // carries the type's text as its name.
  auto unknown = cast<LLVMD::DIBasicTypeAttr>(converter.convertTypeImpl(
      DIUnresolvedMLIRType::get(NoneType::get(&context))));
  EXPECT_EQ(unknown.getTag(), llvm::dwarf::DW_TAG_unspecified_type);
  EXPECT_EQ(unknown.getName().getValue(), "none");
  EXPECT_EQ(unknown.getSizeInBits(), 0u);
}

} // namespace
} // namespace Q::DebugInfo
