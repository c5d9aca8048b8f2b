//===- DebugInfoTypesTest.cpp ---------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <limits>
#include <string>

using namespace Q::DebugInfo;
using namespace mlir;

namespace {

// Checks how debug info types work out their size and alignment in bits, refuse sizes beyond 64
// bits, are uniqued by their builders and are rebuilt when nested types are replaced. The helpers
// build types in the fixture's context, where equal fields give one and the same type, so the
// tests can compare whole types with EXPECT_EQ. A type with an unknown layout answers 0 for both
// size and alignment, and a struct that holds such a type does too. Refused sizes are observed
// through getChecked, which yields a null type and a diagnostic.
class DebugInfoTypesTest : public Q::Testing::DialectTestFixture {
protected:
  // The name follows from the size, so basic(8, 8) gives an equal type on every call, while
  // basic(8, 24) shares the name "I8" but is a different type.
  DIBasicType basic(uint64_t size, uint32_t align) {
    return DIBasicSIntType::get(&context, "I" + std::to_string(size), size,
                                align);
  }
  DIMemberType member(llvm::StringRef name, DIType type) {
    return DIMemberType::get(name, type);
  }
  // With the name fixed to "S", two structs built here are equal exactly when their member lists
  // are. The overflow test expects this name in its message.
  DIStructType makeStruct(llvm::ArrayRef<DIMemberType> members) {
    return DIStructType::get(&context, StringAttr::get(&context, "S"), members);
  }
};

struct LayoutCase {
  const char *what;
  std::vector<std::pair<uint64_t, uint32_t>> members; // size, alignment
  // Expected size with the padding after the last member included.
  uint64_t size;
  uint32_t align;
};

// A member starts at the running offset rounded up to its own alignment, and the end is rounded up
// to the largest alignment seen. For "8, 32, 8" the members start at 0, 32 and 64, the last one
// ends at 72, and 72 rounds up to 96.
TEST_F(DebugInfoTypesTest, StructMembersSitAtAlignedOffsets) {
  // An empty struct has size 0 but alignment 1, which tells it apart from an unknown layout with
  // alignment 0. In the 24-bit row the second member starts at 24 and ends at 32, which rounds up
  // to 48; rounding with a bit mask, which works for powers of two only, would give another
  // result.
  const LayoutCase cases[] = {
      {"no members", {}, 0, 1},
      {"8/8 then 32/32", {{8, 8}, {32, 32}}, 64, 32},
      // The second member starts at offset 24, rounded to its alignment 8;
      // the end is rounded to the largest alignment.
      {"24/32 then 8/8", {{24, 32}, {8, 8}}, 32, 32},
      {"8, 32, 8", {{8, 8}, {32, 32}, {8, 8}}, 96, 32},
      {"16/16 then 8/8", {{16, 16}, {8, 8}}, 32, 16},
      // Alignments need not be powers of two.
      {"8/24 then 8/24", {{8, 24}, {8, 24}}, 48, 24},
      {"one byte", {{8, 8}}, 8, 8},
      {"unknown alignment", {{8, 8}, {8, 0}}, 0, 0},
  };
  for (const LayoutCase &c : cases) {
    SCOPED_TRACE(c.what);
    llvm::SmallVector<DIMemberType> members;
    // The vector's length before the push numbers the member, giving m0, m1 and so on.
    for (auto [size, align] : c.members)
      members.push_back(
          member("m" + std::to_string(members.size()), basic(size, align)));
    DIStructType type = makeStruct(members);
    EXPECT_EQ(type.getSizeInBits(), c.size);
    EXPECT_EQ(type.getAlignInBits(), c.align);
    // The base class answers the same.
    EXPECT_EQ(DIType(type).getSizeInBits(), c.size);
    EXPECT_EQ(DIType(type).getAlignInBits(), c.align);
  }
}

// Arrays and vectors multiply the element size and keep its alignment, so 4 elements of 32 bits
// give 128/32. Pointers and variants report the numbers they were built with: the pointer says
// 64/16 although it points to a 32/32 type, and 96 need not be a multiple of 64 for the variant.
TEST_F(DebugInfoTypesTest, SizesAndAlignmentsByKind) {
  DIBasicType i32 = basic(32, 32);
  auto opaque = DIUnspecifiedType::get(&context, "opaque");
  auto fnType = DISubroutineType::get(&context, {}, {});
  // The nested struct row combines two rules: the struct ends at 32 + 8 = 40 bits, is padded to
  // 64, and three of them take 192.
  struct Case {
    const char *what;
    DIType type;
    uint64_t size;
    uint32_t align;
  } cases[] = {
      {"array", DIArrayType::get(i32, 4), 128, 32},
      {"vector", DIVectorType::get(i32, 4), 128, 32},
      {"member", member("m", i32), 32, 32},
      {"pointer", DIPointerType::get(i32, 64, 16), 64, 16},
      {"variant",
       DIVariantType::get(StringAttr::get(&context, "V"), 96, 64, {}, {}), 96,
       64},
      {"nested struct",
       DIArrayType::get(
           makeStruct({member("a", i32), member("b", basic(8, 8))}), 3),
       192, 32},
      {"subroutine", fnType, 0, 0},
      {"ti.ptr", DITargetIndependentPointerType::get(i32), 0, 0},
      {"unresolved", DIUnresolvedMLIRType::get(IntegerType::get(&context, 32)),
       0, 0},
      {"unspecified", opaque, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.type.getSizeInBits(), c.size);
    EXPECT_EQ(c.type.getAlignInBits(), c.align);
  }
  // A struct with an unknown part is unknown as a whole.
  for (DIType unknown :
       {DIType(fnType), DIType(DITargetIndependentPointerType::get(i32)),
        DIType(DIUnresolvedMLIRType::get(IntegerType::get(&context, 8))),
        DIType(opaque)}) {
    // The known 32-bit member comes first, so a layout that merely skipped the unknown part would
    // answer 32 instead of 0.
    DIStructType type = makeStruct({member("a", i32), member("b", unknown)});
    EXPECT_EQ(type.getSizeInBits(), 0u);
    EXPECT_EQ(type.getAlignInBits(), 0u);
  }
}

TEST_F(DebugInfoTypesTest, OverflowingSizesAreRefused) {
  constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
  // Four times 2^62 is 2^64, one more than the largest 64-bit value, while three times 2^62 still
  // fits. The alignment of 8 plays no part, as 2^62 is a multiple of it.
  DIBasicType huge = basic(uint64_t(1) << 62, 8);
  // The text that diagnose returns is compared with the whole message, and an empty text means
  // that nothing was reported.
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_FALSE(DIArrayType::getChecked(emitError, &context,
                                                   DIType(huge), uint64_t(4)));
            }),
            "size in bits of 'debuginfo.array' overflows 64 bits: 4 elements "
            "of 4611686018427387904 bits; use fewer or smaller elements");
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_TRUE(DIArrayType::getChecked(emitError, &context,
                                                  DIType(huge), uint64_t(3)));
            }),
            "");
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_FALSE(DIVectorType::getChecked(emitError, &context,
                                                    DIType(huge), uint64_t(5),
                                                    StringAttr()));
            }),
            "size in bits of 'debuginfo.vector' overflows 64 bits: 5 elements "
            "of 4611686018427387904 bits; use fewer or smaller elements");
  // The sum, and the rounding of the running offset, overflow as well.
  DIBasicType nearMax = basic(max - 6, 1);
  // Four members of 2^62 bits overflow in the sum. In the second list the first member ends at
  // 2^64 - 7, and rounding that up to a multiple of 16 would give 2^64; the second member has size
  // 0, so the rounding alone causes the overflow.
  for (auto members :
       {llvm::SmallVector<DIMemberType>{member("a", huge), member("b", huge),
                                        member("c", huge), member("d", huge)},
        llvm::SmallVector<DIMemberType>{member("a", nearMax),
                                        member("b", basic(0, 16))}}) {
    EXPECT_EQ(diagnose([&](auto emitError) {
                EXPECT_FALSE(DIStructType::getChecked(
                    emitError, &context, StringAttr::get(&context, "S"),
                    ArrayRef<DIMemberType>(members)));
              }),
              "size in bits of 'debuginfo.struct' 'S' overflows 64 bits; use "
              "fewer or smaller members");
  }
  // The largest size that fits is accepted.
  DIBasicType exact = basic(max, 1);
  // Alignment 1 leaves the end as it is. With alignment 8 the end would round up to 2^64 and no
  // longer fit.
  EXPECT_EQ(makeStruct({member("a", exact)}).getSizeInBits(), max);
}

TEST_F(DebugInfoTypesTest, BuildersAndUniquing) {
  auto name = [&](llvm::StringRef text) {
    return StringAttr::get(&context, text);
  };
  struct EncodingCase {
    DIBasicType built;
    // The number the general builder must be given to arrive at the same type.
    unsigned encoding;
  } encodings[] = {
      {DIBasicBoolType::get(&context, "b", 8, 8), 2},
      {DIBasicFloatType::get(&context, "b", 8, 8), 4},
      {DIBasicSIntType::get(&context, "b", 8, 8), 5},
      {DIBasicUIntType::get(&context, "b", 8, 8), 7},
  };
  // The four types agree in name, size and alignment, so the encoding alone keeps them apart.
  for (const EncodingCase &c : encodings)
    EXPECT_EQ(c.built, DIBasicType::get(&context, name("b"), 8, 8, c.encoding));

  DIBasicType i64 = basic(64, 64);
  // The short builder fills in 1 for the argument it does not take.
  EXPECT_EQ(DISubroutineType::get(&context, {i64}, {}),
            DISubroutineType::get(&context, 1, {i64}, {}));
  // Address space 0 and no address space are different types, and the getter keeps them apart as 0
  // and nullopt.
  EXPECT_NE(DIPointerType::get(i64, 64, 64, 0),
            DIPointerType::get(i64, 64, 64));
  EXPECT_EQ(DIPointerType::get(i64, 64, 64, 0).getAddressSpace(), 0u);
  EXPECT_EQ(DIPointerType::get(i64, 64, 64).getAddressSpace(), std::nullopt);
  EXPECT_NE(DIVectorType::get(i64, 2), DIVectorType::get(i64, 2, name("v")));
  DIMemberType tag = member("tag", basic(8, 8));
  // Passing tag as the last argument as well as in the member list makes another type, so that
  // argument counts in the comparison.
  EXPECT_NE(DIVariantType::get(name("V"), 8, 8, {tag}, {}),
            DIVariantType::get(name("V"), 8, 8, {tag}, tag));
  EXPECT_EQ(DIMemberType::get(name("m"), i64),
            DIMemberType::get(&context, name("m"), i64));
  EXPECT_EQ(DIUnspecifiedType::get(name("u")),
            DIUnspecifiedType::get(&context, "u"));

  // Temporary member arrays are copied into the context.
  DIStructType pair;
  {
    // The inner block destroys this vector before the members are read, so a type that only
    // referred to its storage would read freed memory below.
    llvm::SmallVector<DIMemberType> temporary = {member("a", i64), tag};
    pair = DIStructType::get(name("Pair"), temporary);
  }
  ASSERT_EQ(pair.getMembers().size(), 2u);
  EXPECT_EQ(pair.getMembers()[1], tag);
}

TEST_F(DebugInfoTypesTest, UnresolvedWrapperIsNeverWrappedAgain) {
  Type i32 = IntegerType::get(&context, 32);
  auto wrapper = DIUnresolvedMLIRType::get(i32);
  EXPECT_EQ(wrapper.getType(), i32);
  EXPECT_EQ(DIUnresolvedMLIRType::get(i32), wrapper);
  // Given a wrapper, the builder hands back that same wrapper, whether it arrives as its own type
  // or as a plain Type.
  EXPECT_EQ(DIUnresolvedMLIRType::get(wrapper), wrapper);
  EXPECT_EQ(DIUnresolvedMLIRType::get(&context, Type(wrapper)), wrapper);
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_EQ(DIUnresolvedMLIRType::getChecked(emitError, wrapper),
                        wrapper);
            }),
            "");
  // The check is called directly, because the builders return an existing wrapper without
  // reporting anything.
  EXPECT_EQ(diagnose([&](auto emitError) {
              (void)DIUnresolvedMLIRType::verify(emitError, wrapper);
            }),
            "should not wrap unresolved type in another: "
            "'!debuginfo.unresolved<i32>'");
  // Other debug types may be wrapped.
  auto basicWrapper = DIUnresolvedMLIRType::get(basic(8, 8));
  EXPECT_EQ(basicWrapper.getType(), basic(8, 8));
}

TEST_F(DebugInfoTypesTest, DebugTypesAreTheDialectsTypes) {
  EXPECT_TRUE(isa<DIType>(basic(8, 8)));
  EXPECT_TRUE(isa<DIType>(DIUnspecifiedType::get(&context, "u")));
  EXPECT_FALSE(isa<DIType>(IntegerType::get(&context, 8)));
}

TEST_F(DebugInfoTypesTest, SubElementsAreReplacedThroughTheBuilders) {
  Type i32 = IntegerType::get(&context, 32);
  Type i64 = IntegerType::get(&context, 64);
  DIBasicType small = basic(8, 8);
  DIBasicType large = basic(64, 64);
  auto structType =
      makeStruct({member("a", small),
                  member("b", DIType(DIUnresolvedMLIRType::get(i32)))});
  // Walk order: the name, then each member with its name and type.
  llvm::SmallVector<std::string> walked;
  structType.walkImmediateSubElements(
      [&](Attribute attr) { walked.push_back(Q::Testing::printed(attr)); },
      [&](Type type) { walked.push_back(Q::Testing::printed(type)); });
  // Three entries mean that the walk stops at the members; the types inside them are not reported
  // separately.
  ASSERT_EQ(walked.size(), 3u);
  EXPECT_EQ(walked[0], "\"S\"");
  EXPECT_EQ(walked[1], Q::Testing::printed(structType.getMembers()[0]));
  EXPECT_EQ(walked[2], Q::Testing::printed(structType.getMembers()[1]));

  AttrTypeReplacer replacer;
  // Returning nullopt leaves the type itself alone but lets the replacer go on into its parts.
  // That is how it reaches i32, which sits inside a wrapper inside member "b", after which each
  // enclosing type is built anew.
  replacer.addReplacement([&](Type type) -> std::optional<Type> {
    if (type == small)
      return Type(large);
    if (type == i32)
      return i64;
    return std::nullopt;
  });
  auto replaced = cast<DIStructType>(replacer.replace(structType));
  EXPECT_EQ(replaced,
            makeStruct({member("a", large),
                        member("b", DIType(DIUnresolvedMLIRType::get(i64)))}));

  // A wrapper whose wrapped type becomes a wrapper is not wrapped again.
  auto wrapper = DIUnresolvedMLIRType::get(i32);
  AttrTypeReplacer toWrapper;
  toWrapper.addReplacement([&](Type type) -> std::optional<Type> {
    if (type == i32)
      return Type(DIUnresolvedMLIRType::get(i64));
    return std::nullopt;
  });
  // The inner i32 turns into a wrapper of i64, and rebuilding the outer wrapper around it gives
  // that inner wrapper back, so one level remains.
  EXPECT_EQ(toWrapper.replace(Type(wrapper)), DIUnresolvedMLIRType::get(i64));
}

} // namespace
