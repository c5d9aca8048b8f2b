//===- POPTypeLayoutTest.cpp ----------------------------------------------===//
//
// Sizes and alignments of the pop types on a 64-bit and a 32-bit target, and
// their values written into and read back from interpreter memory.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/MemoryTestState.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <optional>

using namespace mlir;
using namespace Q::Testing;
namespace POP = Q::BROX::POP;

namespace {

// Checks the pop types from two sides under two data layouts. The first tests ask for sizes and
// alignments, through the layout interface and then through the types' own methods. The
// parameterized fixture builds a memory state on one layout, and its tests allocate a block, write
// an attribute, read it back by type and compare, or expect a failure. The two strings differ in
// pointer width and native integer widths but agree on little-endian order and 64-bit alignment
// for i64.
constexpr const char *kLayout64 = "e-m:e-p:64:64-i64:64-n32:64-S128";
constexpr const char *kLayout32 = "e-m:e-p:32:32-i64:64-n32-S128";

using POPTypeLayoutTest = DialectTestFixture;

// One row of expectations: a type as text and its answers on both targets. An empty optional is
// itself an expected answer, meaning the query cannot tell, which is different from a size of 0.
struct LayoutCase {
  const char *type;
  std::optional<uint64_t> size64, align64, size32, align32;
};

TEST_F(POPTypeLayoutTest, SizesAndAlignmentsFollowTheTable) {
  constexpr std::nullopt_t none = std::nullopt;
  // In the nested array each inner array takes 3 * 2 = 6 bytes, and two of them give 12. The union
  // of sizes 3 and 2 takes the larger, 3, and rounds it up to alignment 2, giving 4. In the last
  // row 9223372036854775807 * 2 = 18446744073709551614 still fits 64 bits, but rounding it up to a
  // multiple of 4 would reach 2^64, so the size is unknown while the alignment stays 4.
  const LayoutCase cases[] = {
      {"!pop.array<3, i32>", 12, 4, 12, 4},
      {"!pop.array<0, i64>", 0, 8, 0, 8},
      // An unresolved length has no size but keeps the element's alignment.
      {"!pop.array<N, i32>", none, 4, none, 4},
      {"!pop.array<2, !pop.array<3, i16>>", 12, 2, 12, 2},
      {"!pop.union<i8, i32>", 4, 4, 4, 4},
      // Alloc sizes 3 and 2, alignments 1 and 2.
      {"!pop.union<!pop.array<3, i8>, i16>", 4, 2, 4, 2},
      {"!pop.union<>", 0, 1, 0, 1},
      {"!pop.union<i8, !pop.array<N, i32>>", none, 4, none, 4},
      {"!pop.union<[Ts]>", none, none, none, none},
      {"!pop.int_literal", 8, 8, 8, 4},
      {"!pop.float_literal", 8, 8, 8, 4},
      {"!pop.array<2, !pop.int_literal>", 16, 8, 16, 4},
      {"!pop.union<i8, !pop.float_literal>", 8, 8, 8, 4},
      // The products and the union's rounding overflow: no answer.
      {"!pop.array<4611686018427387904, !pop.array<4611686018427387904, i8>>",
       none, 1, none, 1},
      {"!pop.union<!pop.array<9223372036854775807, i16>, i32>", none, 4, none,
       4},
  };
  Q::TargetInfoAttr target64 = makeLayoutTarget(context, kLayout64);
  Q::TargetInfoAttr target32 = makeLayoutTarget(context, kLayout32);
  ASSERT_TRUE(target64 && target32);
  for (const LayoutCase &c : cases) {
    SCOPED_TRACE(c.type);
    Type type = parseType(c.type);
    ASSERT_TRUE(type);
    EXPECT_EQ(Q::DataLayoutInterface::getTypeStoreSize(target64, type),
              c.size64);
    EXPECT_EQ(Q::DataLayoutInterface::getTypeABIAlign(target64, type),
              c.align64);
    EXPECT_EQ(Q::DataLayoutInterface::getTypeStoreSize(target32, type),
              c.size32);
    EXPECT_EQ(Q::DataLayoutInterface::getTypeABIAlign(target32, type),
              c.align32);
  }
}

TEST_F(POPTypeLayoutTest, TheTypesAnswerDirectlyToo) {
  Q::TargetInfoAttr target = makeLayoutTarget(context, kLayout64);
  auto array = POP::ArrayType::get(3, IntegerType::get(&context, 32));
  EXPECT_EQ(array.getTypeSize(target), 12u);
  auto onion = POP::UnionType::get(
      &context, {IntegerType::get(&context, 8), Float64Type::get(&context)});
  EXPECT_EQ(onion.getTypeSize(target), 8u);
  EXPECT_EQ(onion.getTypeAlign(target), 8u);
  // Without a data layout nothing but the literal slot's size is known.
  EXPECT_EQ(array.getTypeSize({}), std::nullopt);
  // A literal takes 8 bytes whatever the target, but its alignment is 8 on one layout and 4 on the
  // other, so without a target only the size has an answer.
  EXPECT_EQ(POP::IntLiteralType::get(&context).getTypeSize({}), 8u);
  EXPECT_EQ(POP::IntLiteralType::get(&context).getTypeAlign({}), std::nullopt);
}

/// A state on one of the two targets with a heap block to write into.
class POPTypeMemoryTest : public DialectTestFixture,
                          public ::testing::WithParamInterface<const char *> {
protected:
  POPTypeMemoryTest() : state(makeLayoutTarget(context, GetParam())) {}

  // A failed allocation is recorded with EXPECT because ASSERT needs a function that returns void.
  // The caller then goes on with address 0, so later failures in the same test may just follow
  // from this one.
  int64_t allocate(uint64_t size) {
    Q::ErrorOr<int64_t> address = state.allocateHeapMemory(size, 8);
    EXPECT_TRUE(address) << address.getError();
    return address ? *address : 0;
  }

  TypedAttr i32(int64_t value) {
    return IntegerAttr::get(IntegerType::get(&context, 32), value);
  }

  POP::ArrayAttr i32Array(llvm::ArrayRef<int64_t> values) {
    llvm::SmallVector<TypedAttr> elements;
    for (int64_t value : values)
      elements.push_back(i32(value));
    return POP::ArrayAttr::get(
        elements, POP::ArrayType::get(static_cast<int64_t>(values.size()),
                                      IntegerType::get(&context, 32)));
  }

  MemoryTestState state;
};

TEST_P(POPTypeMemoryTest, AnArrayLiesElementByElementAtItsStride) {
  int64_t address = allocate(12);
  // 0x0203 makes the byte order visible as 3, 2, 0, 0, and -1 fills its four bytes with 255; a
  // stride other than 4 would shift these bytes.
  POP::ArrayAttr array = i32Array({1, 0x0203, -1});
  ASSERT_TRUE(state.writeAttributeToMemory(address, array));
  Q::ErrorOr<const uint8_t *> bytes = state.getReadableMemory(address, 12);
  ASSERT_TRUE(bytes);
  const uint8_t expected[12] = {1, 0, 0, 0, 3, 2, 0, 0, 255, 255, 255, 255};
  EXPECT_EQ(std::vector<uint8_t>(*bytes, *bytes + 12),
            std::vector<uint8_t>(expected, expected + 12));
  Q::ErrorOr<TypedAttr> back =
      state.readAttributeFromMemory(address, array.getType());
  ASSERT_TRUE(back) << back.getError();
  EXPECT_EQ(*back, array);
}

TEST_P(POPTypeMemoryTest, ArraysOfLiteralsAndUnionsRoundTrip) {
  // Literal elements sit at the slot stride, 8 on both targets.
  auto literalArray = llvm::cast<TypedAttr>(
      parseAttr("#pop.array<#pop.int_literal<-123456789012345678901234567890> "
                ": !pop.int_literal, #pop.int_literal<7> : !pop.int_literal> "
                ": !pop.array<2, !pop.int_literal>"));
  // Two slots of 8 bytes. The first number needs more than 64 bits, so its slot cannot contain the
  // digits themselves, and the round trip shows that the full value still comes back.
  int64_t address = allocate(16);
  ASSERT_TRUE(state.writeAttributeToMemory(address, literalArray));
  Q::ErrorOr<TypedAttr> back =
      state.readAttributeFromMemory(address, literalArray.getType());
  ASSERT_TRUE(back) << back.getError();
  EXPECT_EQ(*back, literalArray);
  // The second element alone, at offset 8.
  Q::ErrorOr<TypedAttr> second = state.readAttributeFromMemory(
      address + 8, POP::IntLiteralType::get(&context));
  ASSERT_TRUE(second) << second.getError();
  EXPECT_EQ(*second, llvm::cast<POP::ArrayAttr>(literalArray).getValues()[1]);
}

TEST_P(POPTypeMemoryTest, AUnionSlotIsReadThroughItsMember) {
  auto type = POP::UnionType::get(&context, {IntegerType::get(&context, 8),
                                             IntegerType::get(&context, 32)});
  int64_t address = allocate(4);
  ASSERT_TRUE(state.writeAttributeToMemory(address,
                                           POP::UnionAttr::get(i32(77), type)));
  // Reading by the union type fails even right after a valid write. A reader has to name the
  // member type, as the i32 read below does.
  Q::ErrorOr<TypedAttr> whole = state.readAttributeFromMemory(address, type);
  ASSERT_FALSE(whole);
  EXPECT_EQ(std::string(whole.getError()), "cannot read a union-typed value");
  Q::ErrorOr<TypedAttr> member =
      state.readAttributeFromMemory(address, IntegerType::get(&context, 32));
  ASSERT_TRUE(member) << member.getError();
  EXPECT_EQ(*member, i32(77));
  // Another value offered to the union slot is refused, not stored.
  Q::ErrorOrSuccess refused = type.writeTo(i32(5), address, state);
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::string(refused.getError()),
            "union not a writeable type, got 5 : i32 instead");
}

TEST_P(POPTypeMemoryTest, LiteralsReadBackAsTheIdenticalAttribute) {
  // The first value is 2^128 and the second an unevaluated N - 4, so neither could be stored as a
  // plain 64-bit number; each value still goes through a slot of just 8 bytes.
  const char *values[] = {
      "#pop.int_literal<340282366920938463463374607431768211456> : "
      "!pop.int_literal",
      "#pop.int_literal_bin<sub #brox.param.decl.ref<\"N\"> : "
      "!pop.int_literal, #pop.int_literal<4> : !pop.int_literal> : "
      "!pop.int_literal",
      "#pop.float_literal<1|2> : !pop.float_literal",
  };
  for (const char *text : values) {
    SCOPED_TRACE(text);
    auto value = llvm::cast<TypedAttr>(parseAttr(text));
    int64_t address = allocate(8);
    ASSERT_TRUE(state.writeAttributeToMemory(address, value));
    Q::ErrorOr<TypedAttr> back =
        state.readAttributeFromMemory(address, value.getType());
    ASSERT_TRUE(back) << back.getError();
    // MLIR uniques attributes within a context, so equal pointers mean that the slot led back to
    // the very same attribute.
    EXPECT_EQ(back->getAsOpaquePointer(), value.getAsOpaquePointer());
  }
}

TEST_P(POPTypeMemoryTest, ForgedOrMistypedLiteralSlotsAreRefused) {
  auto intLiteral = POP::IntLiteralType::get(&context);
  auto floatLiteral = POP::FloatLiteralType::get(&context);
  // Plain bytes are never taken for a handle, whatever they hold.
  int64_t plain = allocate(8);
  Q::ErrorOr<uint8_t *> bytes =
      state.getWritableMemory(plain, 8, Q::RegionMark::Data, 0);
  ASSERT_TRUE(bytes);
  std::fill(*bytes, *bytes + 8, 0);
  Q::ErrorOr<TypedAttr> forged =
      state.readAttributeFromMemory(plain, intLiteral);
  ASSERT_FALSE(forged);
  EXPECT_NE(std::string(forged.getError()).find("holds no symbol slot"),
            std::string::npos);

  int64_t address = allocate(8);
  auto value = POP::IntLiteralAttr::get(&context, Q::IPInt(llvm::APInt(8, 3)));
  ASSERT_TRUE(state.writeAttributeToMemory(address, value));
  // Both literal types have the same size and alignment, so the layout cannot tell them apart. The
  // refusal rests on the type of the stored value, which the message names.
  Q::ErrorOr<TypedAttr> asFloat =
      state.readAttributeFromMemory(address, floatLiteral);
  ASSERT_FALSE(asFloat);
  EXPECT_EQ(std::string(asFloat.getError()),
            "symbol slot at " + std::to_string(address) +
                " holds a value of type '!pop.int_literal', not "
                "'!pop.float_literal'");
  Q::ErrorOrSuccess wrong = floatLiteral.writeTo(value, address, state);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(std::string(wrong.getError()),
            "float_literal not a writeable type, got #pop.int_literal<3> : "
            "!pop.int_literal instead");
}

TEST_P(POPTypeMemoryTest, ArrayFailuresAreErrors) {
  int64_t address = allocate(8);
  // An element type without a layout: no stride, in both directions, also
  // for a value that is no array.
  auto noLayout = POP::ArrayType::get(2, NoneType::get(&context));
  // The stride is checked before the value, so even a null attribute gets the stride error.
  // Further down, where the stride is known, the same i32 reaches the check for an array value and
  // gets a different message.
  for (TypedAttr value : {TypedAttr(i32(1)), TypedAttr()}) {
    Q::ErrorOrSuccess written = noLayout.writeTo(value, address, state);
    ASSERT_FALSE(written);
    EXPECT_EQ(std::string(written.getError()),
              "failed to get array element stride");
  }
  Q::ErrorOr<TypedAttr> read = noLayout.readFrom(address, state);
  ASSERT_FALSE(read);
  EXPECT_EQ(std::string(read.getError()), "failed to get array element stride");

  auto array = POP::ArrayType::get(2, IntegerType::get(&context, 32));
  Q::ErrorOrSuccess notArray = array.writeTo(i32(1), address, state);
  ASSERT_FALSE(notArray);
  EXPECT_EQ(std::string(notArray.getError()),
            "array not a writeable type, got 1 : i32 instead");

  // The element stride is known here, 4 bytes; only the length N is missing, so the read fails on
  // that instead.
  auto unresolved = llvm::cast<POP::ArrayType>(parseType("!pop.array<N, i32>"));
  Q::ErrorOr<TypedAttr> unknown = unresolved.readFrom(address, state);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(std::string(unknown.getError()),
            "cannot read a value of array type '!pop.array<N, i32>' whose "
            "length is not known");

  // A length beyond the block fails before any element is read.
  auto tooLong = POP::ArrayType::get(3, IntegerType::get(&context, 32));
  // Three i32 elements need 12 bytes, and the block has 8.
  EXPECT_FALSE(tooLong.readFrom(address, state));
}

TEST_P(POPTypeMemoryTest, AnArrayWriteThatFailsKeepsTheEarlierElements) {
  int64_t address = allocate(4);
  // The block has room for one i32. Element 0 is written, element 1 would start at offset 4, past
  // the end, and the write fails without undoing the 9. A caller must not take memory as unchanged
  // after a failed array write.
  Q::ErrorOrSuccess written =
      state.writeAttributeToMemory(address, i32Array({9, 10}));
  EXPECT_FALSE(written);
  Q::ErrorOr<TypedAttr> first =
      state.readAttributeFromMemory(address, IntegerType::get(&context, 32));
  ASSERT_TRUE(first) << first.getError();
  EXPECT_EQ(*first, i32(9));
}

// Each TEST_P above runs once per layout string, which GetParam hands to the fixture's
// constructor.
INSTANTIATE_TEST_SUITE_P(Targets, POPTypeMemoryTest,
                         ::testing::Values(kLayout64, kLayout32));

} // namespace
