//===- BROXStructTypeTest.cpp ---------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/Interp/MemoryTestSupport.h"

#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;
using Q::Testing::makeTarget;

namespace {

/// A type far larger than any real one, to drive the layout sums over the
/// top.
struct HugeLayout
    : Q::DataLayoutInterface::ExternalModel<HugeLayout, mlir::NoneType> {
  std::optional<uint64_t> getTypeSize(mlir::Type, TargetInfoAttr) const {
    return uint64_t(1) << 62;
  }
  std::optional<uint64_t> getTypeAlign(mlir::Type, TargetInfoAttr) const {
    return 1;
  }
};

class StructTypeTest : public Q::Testing::DialectTestFixture {
protected:
  StructTypeTest() {
    mlir::NoneType::attachInterface<HugeLayout>(context);
    p64 = makeTarget(context, "e-p:64:64");
    p32 = makeTarget(context, "e-p:32:32");
  }

  mlir::Type i(unsigned width) {
    return mlir::IntegerType::get(&context, width);
  }
  mlir::Type simd3f32() {
    return SIMDType::get(&context, 3, BROXDType(DType::F32));
  }
  mlir::Type typeType() { return TypeType::get(&context); }
  mlir::TypedAttr index(int64_t value) {
    return mlir::IntegerAttr::get(mlir::IndexType::get(&context), value);
  }
  mlir::TypedAttr flag(bool value) {
    return mlir::BoolAttr::get(&context, value);
  }
  mlir::TypedAttr paramRef(llvm::StringRef name, mlir::Type type) {
    return ParamDeclRefAttr::get(&context,
                                 mlir::StringAttr::get(&context, name), type);
  }
  ParamListAttr list(llvm::ArrayRef<mlir::Type> types) {
    llvm::SmallVector<mlir::TypedAttr> values;
    for (mlir::Type type : types)
      values.push_back(llvm::cast<TypedAttr>(
          TypeParamAttr::get(&context, type, type, typeType())));
    return ParamListAttr::get(&context, values,
                              ParamListType::get(&context, typeType()));
  }
  StructType structOf(llvm::ArrayRef<mlir::Type> types, int64_t align = 1) {
    return StructType::get(&context, list(types), flag(false), index(align),
                           false);
  }
  VariantType variantOf(llvm::ArrayRef<mlir::Type> types) {
    return VariantType::get(&context, list(types));
  }

  TargetInfoAttr p64, p32;
};

TEST_F(StructTypeTest, LayoutOnBothTargets) {
  StructType inner = structOf({i(32)}, 16);
  struct Case {
    const char *name;
    StructType type;
    std::optional<uint64_t> size, align;
    std::vector<uint64_t> offsets;
  } cases[] = {
      // A SIMD value of three floats takes its full allocation size, so the
      // next field starts after the padding.
      {"simd3-i32", structOf({simd3f32(), i(32)}), 32, 16, {0, 16}},
      {"i8-i32", structOf({i(8), i(32)}), 8, 4, {0, 4}},
      // The minimum alignment raises the alignment, not the size.
      {"i8-i32-align16", structOf({i(8), i(32)}, 16), 8, 16, {0, 4}},
      {"empty", structOf({}), 0, 1, {}},
      {"empty-align16", structOf({}, 16), 0, 16, {}},
      // An aligned inner struct advances by its allocation size.
      {"nested", structOf({inner, i(32)}), 32, 16, {0, 16}},
      {"i8-i16-i8", structOf({i(8), i(16), i(8)}), 6, 2, {0, 2, 4}},
  };
  for (TargetInfoAttr target : {p64, p32}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.type.getTypeSize(target), c.size);
      EXPECT_EQ(c.type.getTypeAlign(target), c.align);
      std::optional<llvm::SmallVector<uint64_t>> offsets =
          c.type.getFieldOffsets(target);
      ASSERT_TRUE(offsets);
      EXPECT_EQ(std::vector<uint64_t>(offsets->begin(), offsets->end()),
                c.offsets);
    }
  }
  // The nested struct's own size stays 4: only its allocation grows.
  EXPECT_EQ(inner.getTypeSize(p64), 4u);
}

TEST_F(StructTypeTest, UnknownLayouts) {
  mlir::Type index = mlir::IndexType::get(&context);
  mlir::Type none = mlir::NoneType::get(&context);
  mlir::Type listOfTypes = ParamListType::get(&context, typeType());
  struct Case {
    const char *name;
    StructType type;
  } cases[] = {
      // Elements still a parameter.
      {"parametric", StructType::get(&context, paramRef("Ts", listOfTypes),
                                     flag(false), this->index(1), false)},
      // Alignments that are no power of two, too large or not constant:
      // never a division by zero.
      {"align0", structOf({i(32)}, 0)},
      {"align3", structOf({i(32)}, 3)},
      {"align-neg", structOf({i(32)}, -4)},
      {"align2^30", structOf({i(32)}, int64_t(1) << 30)},
      {"align-expr", StructType::get(&context, list({i(32)}), flag(false),
                                     paramRef("A", index), false)},
      // Four fields of 2^62 bytes overflow 64 bits.
      {"overflow", structOf({none, none, none, none})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.type.getTypeSize(p64));
    EXPECT_FALSE(c.type.getTypeAlign(p64));
  }
  EXPECT_FALSE(cases[0].type.getFieldOffsets(p64));
  EXPECT_FALSE(cases[0].type.isResolved());
  EXPECT_FALSE(cases[6].type.getFieldOffsets(p64));
  // The largest alignment allowed is still usable.
  EXPECT_EQ(structOf({i(32)}, int64_t(1) << 29).getTypeAlign(p64), uint64_t(1)
                                                                       << 29);
}

TEST_F(StructTypeTest, VerifierMessages) {
  mlir::Type listOfTypes = ParamListType::get(&context, typeType());
  mlir::TypedAttr elements = list({i(32)});
  mlir::TypedAttr i8Flag = mlir::IntegerAttr::get(i(8), 0);
  mlir::TypedAttr i64Align = mlir::IntegerAttr::get(i(64), 4);
  struct Case {
    mlir::TypedAttr elements, flag, align;
    bool pack;
    std::string message;
  } cases[] = {
      {elements, i8Flag, index(1), false,
       "isMemoryOnly must be i1-typed, but got i8"},
      {elements, flag(false), i64Align, false,
       "alignment must have index type, but got i64"},
      {elements, flag(true), index(1), true, "packs must not be memory-only"},
      {elements, paramRef("M", i(1)), index(1), true,
       "packs must not be memory-only"},
      {index(3), flag(false), index(1), false,
       "expected an operand of variadic or type type, but got index"},
      {paramRef("Ts", listOfTypes), flag(false), index(1), true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(diagnose([&](auto emitError) {
                return StructType::getChecked(emitError, &context, c.elements,
                                              c.flag, c.align, c.pack);
              }),
              c.message);
  }
}

TEST_F(StructTypeTest, ElementsAndFlags) {
  mlir::Type listOfTypes = ParamListType::get(&context, typeType());
  StructType pair = structOf({i(32), i(8)});
  StructType open = StructType::get(&context, paramRef("Ts", listOfTypes),
                                    flag(false), index(1), false);
  StructType emptyExpr =
      StructType::get(&context, list({}), paramRef("M", i(1)), index(1), false);
  StructType emptyMemory =
      StructType::get(&context, list({}), flag(true), index(1), false);
  EXPECT_EQ(pair.getElementTypes(),
            (llvm::SmallVector<mlir::Type>{i(32), i(8)}));
  EXPECT_EQ(pair.getNumElements(), 2u);
  EXPECT_FALSE(open.getElementTypes());
  EXPECT_FALSE(open.getNumElements());
  EXPECT_FALSE(pair.isDefinitelyMemoryOnly());
  EXPECT_TRUE(emptyExpr.isDefinitelyMemoryOnly());
  EXPECT_TRUE(emptyMemory.isDefinitelyMemoryOnly());
  EXPECT_TRUE(StructType::isNoneOrEmpty(structOf({})));
  EXPECT_TRUE(StructType::isNoneOrEmpty(Q::BROX::NoneType::get(&context)));
  EXPECT_FALSE(StructType::isNoneOrEmpty(emptyExpr));
  EXPECT_FALSE(StructType::isNoneOrEmpty(emptyMemory));
  EXPECT_FALSE(StructType::isNoneOrEmpty(open));
  EXPECT_FALSE(StructType::isNoneOrEmpty(pair));
  EXPECT_FALSE(StructType::isNoneOrEmpty(i(8)));
}

TEST_F(StructTypeTest, VariantDiscriminatorWidths) {
  struct Case {
    uint64_t count;
    unsigned bits;
  } cases[] = {{0, 8},
               {1, 8},
               {2, 8},
               {256, 8},
               {257, 16},
               {65536, 16},
               {65537, 32},
               {uint64_t(1) << 32, 32},
               {(uint64_t(1) << 32) + 1, 64}};
  for (const Case &c : cases)
    EXPECT_EQ(VariantType::getDiscrSizeInBits(c.count), c.bits) << c.count;
}

TEST_F(StructTypeTest, VariantLayout) {
  // Three-byte alternatives of alignment 1, many enough to need a 16-bit
  // discriminator.
  llvm::SmallVector<mlir::Type> wide(300, structOf({i(8), i(8), i(8)}));
  mlir::Type none = mlir::NoneType::get(&context);
  struct Case {
    const char *name;
    VariantType type;
    std::optional<uint64_t> content, discrOffset, size, align;
  } cases[] = {
      {"i8-i32", variantOf({i(8), i(32)}), 4, 4, 8, 4},
      {"empty", variantOf({}), 0, 0, 1, 1},
      {"wide", variantOf(wide), 3, 4, 6, 2},
      // The payload follows the same layout rule as a struct field.
      {"struct-payload", variantOf({structOf({simd3f32(), i(32)}), i(8)}), 32,
       32, 48, 16},
      {"huge", variantOf({none, structOf({none, none, none, none})}),
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (TargetInfoAttr target : {p64, p32}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.type.getContentSize(target), c.content);
      EXPECT_EQ(c.type.getDiscrOffset(target), c.discrOffset);
      EXPECT_EQ(c.type.getTypeSize(target), c.size);
      EXPECT_EQ(c.type.getTypeAlign(target), c.align);
    }
  }
  // A variant of a parameter answers nothing, and never aborts.
  VariantType open = VariantType::get(
      &context, paramRef("Ts", ParamListType::get(&context, typeType())));
  EXPECT_FALSE(open.getNumTypesIfConcrete());
  EXPECT_FALSE(open.getContentSize(p64));
  EXPECT_FALSE(open.getTypeSize(p64));
  EXPECT_FALSE(open.getTypeAlign(p64));
}

/// A four-byte part of alignment 4 that counts how often it is asked.
struct CountedLayout
    : Q::DataLayoutInterface::ExternalModel<CountedLayout, mlir::OpaqueType> {
  static inline unsigned asks = 0;
  std::optional<uint64_t> getTypeSize(mlir::Type, TargetInfoAttr) const {
    ++asks;
    return 4;
  }
  std::optional<uint64_t> getTypeAlign(mlir::Type, TargetInfoAttr) const {
    ++asks;
    return 4;
  }
};

TEST_F(StructTypeTest, NestedLayoutAsksEachPartAFewTimes) {
  // Structs and variants alternating, each holding the previous level and a
  // byte: every level adds four bytes. Asked once per path, the part would
  // be asked 3^48 times.
  mlir::OpaqueType::attachInterface<CountedLayout>(context);
  mlir::Type nest =
      mlir::OpaqueType::get(mlir::StringAttr::get(&context, "test"), "part");
  constexpr unsigned depth = 48;
  for (unsigned level = 0; level < depth; ++level)
    nest = level % 2 ? mlir::Type(variantOf({nest, i(8)}))
                     : mlir::Type(structOf({nest, i(8)}));
  for (TargetInfoAttr target : {p64, p32}) {
    CountedLayout::asks = 0;
    EXPECT_EQ(Q::DataLayoutInterface::getTypeAllocSize(target, nest),
              4 + 4 * depth);
    EXPECT_EQ(Q::DataLayoutInterface::getTypeABIAlign(target, nest), 4u);
    // Size and alignment of the part, once for each of the three queries.
    EXPECT_LE(CountedLayout::asks, 6u);
  }
}

TEST_F(StructTypeTest, ValueVerifierMessages) {
  StructType pair = structOf({i(32), i(8)});
  VariantType either = variantOf({i(8), i(32)});
  mlir::TypedAttr i32Seven = mlir::IntegerAttr::get(i(32), 7);
  mlir::TypedAttr i8One = mlir::IntegerAttr::get(i(8), 1);
  EXPECT_EQ(diagnose([&](auto emitError) {
              return StructAttr::verify(emitError, {i32Seven, i8One}, pair);
            }),
            "");
  EXPECT_EQ(diagnose([&](auto emitError) {
              return StructAttr::verify(emitError, {i32Seven, i32Seven}, pair);
            }),
            "struct element #1 has type i32 but expected i8");
  EXPECT_EQ(diagnose([&](auto emitError) {
              return StructAttr::verify(emitError, {i32Seven}, pair);
            }),
            "struct attribute type requires 2 elements but value has 1");
  StructType open = StructType::get(
      &context, paramRef("Ts", ParamListType::get(&context, typeType())),
      flag(false), index(1), false);
  EXPECT_EQ(diagnose([&](auto emitError) {
              return StructAttr::verify(emitError, {}, open);
            }),
            "cannot verify struct attribute with parametric type");
  EXPECT_EQ(diagnose([&](auto emitError) {
              return VariantAttr::verify(emitError, i32Seven, 1, either);
            }),
            "");
  EXPECT_EQ(diagnose([&](auto emitError) {
              return VariantAttr::verify(emitError, i32Seven, 2, either);
            }),
            "variant index 2 is out of bounds");
  EXPECT_EQ(diagnose([&](auto emitError) {
              return VariantAttr::verify(emitError, i32Seven, 0, either);
            }),
            "variant attribute value type i32 does not match type at index 0 "
            "which is i8");
}

} // namespace
