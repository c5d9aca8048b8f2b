//===- BROXTypesSIMDTest.cpp ----------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/Interp/MemoryTestSupport.h"

#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;
using Q::Testing::errorOf;
using Q::Testing::makeTarget;

namespace {

// Checks the BROX SIMD type: verification of its count and dtype, resolution of the two to plain
// values, size and alignment per target, and the bytes its constants take in interpreter memory.
// `simd` builds a type from a count and a dtype name, and `roundTrip` writes a constant, copies
// its raw bytes and reads the constant back. A count or dtype may still be a parameter; such a
// type is valid but has no size and no memory form.
class SIMDTypeTest : public Q::Testing::DialectTestFixture {
protected:
  // An unknown dtype name fails the test without stopping it, and the invalid dtype takes its
  // place so that a type is still returned. The fatal assertion macros cannot be used here, as
  // they need a function that returns void.
  SIMDType simd(int64_t count, llvm::StringRef dtype) {
    std::optional<BROXDType> code = BROXDType::getFromString(dtype);
    EXPECT_TRUE(code) << dtype.str();
    return SIMDType::get(&context, count,
                         code.value_or(BROXDType(BROXDType::kInvalid)));
  }
  mlir::TypedAttr paramRef(llvm::StringRef name, mlir::Type type) {
    return ParamDeclRefAttr::get(&context,
                                 mlir::StringAttr::get(&context, name), type);
  }
  mlir::Type index() { return mlir::IndexType::get(&context); }

  /// Writes `values` as a constant of `type` into fresh memory and gives the
  /// bytes and the value read back.
  std::pair<std::vector<uint8_t>, SIMDAttr>
  roundTrip(InterpreterState &state, SIMDType type,
            llvm::ArrayRef<DTypeValue> values) {
    // The size must be known here: a type with an open count or dtype gives an empty optional,
    // which may not be dereferenced.
    uint64_t size = *type.getTypeSize(state.getTargetInfo());
    // A type of zero elements has size 0; asking for at least one byte still gives it a slot of
    // its own.
    ErrorOr<int64_t> address =
        state.allocateHeapMemory(std::max<uint64_t>(size, 1), 16);
    EXPECT_TRUE(address) << errorOf(address);
    ErrorOrSuccess written =
        type.writeTo(SIMDAttr::get(&context, values, type), *address, state);
    EXPECT_TRUE(written) << errorOf(written);
    ErrorOr<const uint8_t *> bytes = state.getReadableMemory(*address, size);
    EXPECT_TRUE(bytes) << errorOf(bytes);
    ErrorOr<mlir::TypedAttr> read = type.readFrom(*address, state);
    EXPECT_TRUE(read) << errorOf(read);
    // The bytes are copied out of interpreter memory, so the result does not depend on the state
    // afterwards. A failed read, or one that gives another kind of attribute, leaves the value
    // null for the caller to check.
    return {std::vector<uint8_t>(*bytes, *bytes + size),
            read ? llvm::dyn_cast<SIMDAttr>(*read) : SIMDAttr()};
  }
};

TEST_F(SIMDTypeTest, Verification) {
  mlir::TypedAttr count = mlir::IntegerAttr::get(index(), 4);
  mlir::TypedAttr si32 = DTypeConstantAttr::get(&context, DType::SI32);
  struct Case {
    mlir::TypedAttr size, dtype;
    // Expected diagnostic, or null for a type that must verify.
    const char *error;
  } cases[] = {
      {nullptr, si32, "simd type requires size and dtype"},
      {count, nullptr, "simd type requires size and dtype"},
      {mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 32), 4), si32,
       "size parameter for simd must have type `index`"},
      {count, count, "type parameter for simd must be a !brox.dtype"},
      {mlir::IntegerAttr::get(index(), SIMDType::kMaxCount + 1), si32,
       "simd count 65537 is out of range; use a count between 0 and 65536"},
      {mlir::IntegerAttr::get(index(), -1), si32,
       "simd count -1 is out of range; use a count between 0 and 65536"},
      {count, si32, nullptr},
      {mlir::IntegerAttr::get(index(), SIMDType::kMaxCount), si32, nullptr},
      {paramRef("N", index()), paramRef("D", DTypeType::get(&context)),
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error ? c.error : "valid");
    SIMDType type;
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      // This form returns null on bad parameters, so a failing case can be observed without
      // aborting the run.
      type = SIMDType::getChecked(
          [&] { return mlir::emitError(mlir::UnknownLoc::get(&context)); },
          &context, c.size, c.dtype);
    });
    if (c.error) {
      EXPECT_FALSE(type);
      // One bad parameter must give one diagnostic, and the line below needs it to exist.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], c.error);
    } else {
      EXPECT_TRUE(type);
      EXPECT_TRUE(errors.empty());
    }
  }
}

// The two parts resolve independently: with count `N` and dtype f32 the count is empty while the
// dtype is still known.
TEST_F(SIMDTypeTest, Resolution) {
  SIMDType resolved = simd(4, "f32");
  EXPECT_EQ(resolved.getResolvedSize(), 4);
  EXPECT_EQ(resolved.getResolvedDType(), BROXDType(DType::F32));
  SIMDType open = SIMDType::get(paramRef("N", index()), BROXDType(DType::F32));
  EXPECT_EQ(open.getResolvedSize(), std::nullopt);
  EXPECT_EQ(open.getResolvedDType(), BROXDType(DType::F32));
  EXPECT_EQ(SIMDType::getScalarBoolType(&context), simd(1, "bool"));
  // A dtype given as a constant attribute leads to the same uniqued type as a dtype code.
  EXPECT_EQ(
      SIMDType::get(int64_t(4), DTypeConstantAttr::get(&context, DType::F32)),
      resolved);
}

// Elements are packed in bits and the total is rounded up to bytes; the alignment is that size
// rounded up to a power of two. Five ui4 take 20 bits, so 3 bytes aligned to 4; three f32 take 12
// bytes aligned to 16; no elements take 0 bytes aligned to 1. Bools count as a whole byte each, so
// eight of them take 8.
TEST_F(SIMDTypeTest, SizesAndAlignments) {
  TargetInfoAttr p64 = makeTarget(context, "e-p:64:64");
  TargetInfoAttr p32 = makeTarget(context, "e-p:32:32");
  // The third argument sets a 32-bit index width beside 64-bit pointers, which separates index
  // sizes from address sizes in the cases below.
  TargetInfoAttr index32 = makeTarget(context, "e-p:64:64", 32);
  mlir::Type dtypeType = DTypeType::get(&context);
  struct Case {
    TargetInfoAttr target;
    SIMDType type;
    // Both are empty when the type has no layout on the target.
    std::optional<uint64_t> size, align;
  } cases[] = {
      {p64, simd(4, "f32"), 16, 16},
      {p64, simd(3, "f32"), 12, 16},
      {p64, simd(8, "bool"), 8, 8},
      {p64, simd(5, "ui4"), 3, 4},
      {p64, simd(3, "si1"), 1, 1},
      {p64, simd(0, "si32"), 0, 1},
      {p64, simd(2, "complex<f32>"), 16, 16},
      {index32, simd(2, "index"), 8, 8},
      {p64, simd(2, "index"), 16, 16},
      {p32, simd(3, "uindex"), 12, 16},
      {p32, simd(2, "address"), 8, 8},
      // The explicit index width leaves addresses at the pointer size.
      {index32, simd(2, "address"), 16, 16},
      // The largest count fits without overflow.
      {p64, simd(SIMDType::kMaxCount, "f64"), 8 * SIMDType::kMaxCount,
       8 * SIMDType::kMaxCount},
      // Unresolved parts, or no target for an index width: no answer.
      {p64, SIMDType::get(paramRef("N", index()), BROXDType(DType::F32)),
       std::nullopt, std::nullopt},
      {p64,
       SIMDType::get(&context, mlir::IntegerAttr::get(index(), 4),
                     paramRef("D", dtypeType)),
       std::nullopt, std::nullopt},
      {{}, simd(2, "index"), std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Q::Testing::printed(c.type));
    EXPECT_EQ(c.type.getTypeSize(c.target), c.size);
    EXPECT_EQ(c.type.getTypeAlign(c.target), c.align);
  }
}

// Each case lists the exact bytes as well as the elements. A write and a read that shared the same
// wrong order would still agree with each other, but not with the bytes.
TEST_F(SIMDTypeTest, MemoryForms) {
  Q::Testing::MemoryTestState wide(makeTarget(context, "e-p:64:64"));
  Q::Testing::MemoryTestState index32(makeTarget(context, "e-p:64:64", 32));
  // Wraps a raw pattern at the element's width. In the 6-bit case the elements 0x3F, 0x01 and 0x2A
  // combine as 0x3F | 0x01 << 6 | 0x2A << 12 = 0x2A07F, which is stored as 7F A0 02.
  auto bits = [](unsigned width, uint64_t value) {
    return llvm::APInt(width, value);
  };
  BROXDType ui4(DType::UI4), f32(DType::F32), boolean(DType::Bool),
      index(BROXDType::getIndex()), uindex(BROXDType::getUIndex()),
      address(BROXDType::getAddress()), si16(DType::SI16), f6(DType::F6E3M2FN),
      f4(DType::F4E2M1FN);
  struct Case {
    // Selects the target: an index element takes 4 bytes in `index32` and 8 in `wide`.
    InterpreterState *state;
    SIMDType type;
    std::vector<DTypeValue> values;
    std::vector<uint8_t> bytes;
    // What reads back when it differs from what was written.
    std::vector<DTypeValue> read;
  } cases[] = {
      // Four-bit elements share bytes, first in the low bits; the unused
      // high bits of the last byte are zero.
      {&wide,
       simd(5, "ui4"),
       {{bits(4, 1), ui4},
        {bits(4, 2), ui4},
        {bits(4, 3), ui4},
        {bits(4, 0xF), ui4},
        {bits(4, 5), ui4}},
       {0x21, 0xF3, 0x05},
       {}},
      // Bools take one byte each, 0 or 1.
      {&wide,
       simd(3, "bool"),
       {{bits(8, 1), boolean}, {bits(8, 0), boolean}, {bits(8, 1), boolean}},
       {1, 0, 1},
       {}},
      {&wide,
       simd(2, "f32"),
       {{llvm::APFloat(1.0f), f32}, {llvm::APFloat(-2.0f), f32}},
       {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0},
       {}},
      {&wide,
       simd(2, "si16"),
       {{bits(16, 0xFFFE), si16}, {bits(16, 0x1234), si16}},
       {0xFE, 0xFF, 0x34, 0x12},
       {}},
      // A 32-bit index slot with all bits set reads back as -1; uindex and
      // address slots read back zero-extended.
      {&index32,
       simd(2, "index"),
       {DTypeValue(int64_t(-1), index), DTypeValue(int64_t(7), index)},
       {0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0},
       {}},
      {&index32,
       simd(1, "uindex"),
       {DTypeValue(int64_t(0xFFFFFFFF), uindex)},
       {0xFF, 0xFF, 0xFF, 0xFF},
       {}},
      {&wide,
       simd(1, "address"),
       {DTypeValue(int64_t(-1), address)},
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {}},
      // A value wider than the slot keeps its low bits.
      {&index32,
       simd(1, "uindex"),
       {DTypeValue(int64_t(0x100000002), uindex)},
       {2, 0, 0, 0},
       {DTypeValue(int64_t(2), uindex)}},
      {&wide, simd(0, "si32"), {}, {}, {}},
      // Floats narrower than a byte pack like narrow integers: 6-bit
      // elements run across byte boundaries, first in the low bits.
      {&wide,
       SIMDType::get(&context, 3, f6),
       {{bits(6, 0x3F), f6}, {bits(6, 0x01), f6}, {bits(6, 0x2A), f6}},
       {0x7F, 0xA0, 0x02},
       {}},
      {&wide,
       SIMDType::get(&context, 3, f4),
       {{bits(4, 0x1), f4}, {bits(4, 0xF), f4}, {bits(4, 0x7), f4}},
       {0xF1, 0x07},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Q::Testing::printed(c.type));
    auto [bytes, read] = roundTrip(*c.state, c.type, c.values);
    EXPECT_EQ(bytes, c.bytes);
    // Must hold before the lines below call into the attribute.
    ASSERT_TRUE(read);
    EXPECT_EQ(read.getType(), c.type);
    // An empty `read` list means that the values come back as written. The zero-element case takes
    // this path too, with both lists empty.
    const std::vector<DTypeValue> &expected =
        c.read.empty() ? c.values : c.read;
    EXPECT_EQ(std::vector<DTypeValue>(read.getValues().begin(),
                                      read.getValues().end()),
              expected);
  }
}

// `writeTo` and `readFrom` describe a type without a memory form in the same words. Those cases
// pass a null value and still expect the error about the type, so the type has to be checked
// before the value.
TEST_F(SIMDTypeTest, MemoryFormErrors) {
  Q::Testing::MemoryTestState state(makeTarget(context, "e-p:64:64"));
  // A layout that names no pointer width.
  Q::Testing::MemoryTestState noPointers(TargetInfoAttr::get(
      &context, llvm::Triple("x86_64-unknown-linux-gnu"), "", "default", "",
      Q::DataLayout(), llvm::Reloc::Static, 0, std::nullopt, "", "", ""));
  ErrorOr<int64_t> address = state.allocateHeapMemory(64, 16);
  ASSERT_TRUE(address);
  ErrorOr<int64_t> otherAddress = noPointers.allocateHeapMemory(64, 16);
  ASSERT_TRUE(otherAddress);
  // Valid as a type, but its count is a parameter, so it has no byte size.
  SIMDType open = SIMDType::get(paramRef("N", index()), BROXDType(DType::F32));
  // Here the count is known and the dtype has no size, which gives a different message from an
  // open count.
  SIMDType noSize = simd(2, "invalid");
  SIMDType f32x2 = simd(2, "f32");
  // An index attribute: the wrong kind of value for a well-formed type.
  mlir::TypedAttr wrong = mlir::IntegerAttr::get(index(), 3);
  DTypeValue one(llvm::APFloat(1.0f), BROXDType(DType::F32));

  struct Case {
    InterpreterState *state;
    // Must come from the allocator of `state`, as the two states allocate separately.
    int64_t address;
    SIMDType type;
    mlir::TypedAttr value;
    // `errorOf` gives `<success>` for a result without an error, so a read that must work is
    // listed with that text.
    std::string writeError, readError;
  } cases[] = {
      {&state, *address, open, SIMDAttr(),
       "SIMD type '!brox.simd<N, f32>' has "
       "no memory form; its count and dtype must be constants and its size "
       "must fit",
       "SIMD type '!brox.simd<N, f32>' has "
       "no memory form; its count and dtype must be constants and its size "
       "must fit"},
      {&state, *address, noSize, SIMDAttr(),
       "SIMD type '!brox.simd<2, invalid>' has no memory form; its dtype has "
       "no size on this target",
       "SIMD type '!brox.simd<2, invalid>' has no memory form; its dtype has "
       "no size on this target"},
      // Index elements on a target that names no pointer width.
      {&noPointers, *otherAddress, simd(2, "index"), SIMDAttr(),
       "SIMD type '!brox.simd<2, index>' has no memory form; its dtype has "
       "no size on this target",
       "SIMD type '!brox.simd<2, index>' has no memory form; its dtype has "
       "no size on this target"},
      {&state, *address, f32x2, wrong,
       "SIMD not a writeable type, got 3 : index instead", "<success>"},
      // A valid one-element constant written through a two-element type.
      {&state, *address, f32x2, SIMDAttr::get(&context, {one}, simd(1, "f32")),
       "SIMD value has 1 elements, but its type '!brox.simd<2, f32>' has 2",
       "<success>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Q::Testing::printed(c.type));
    // The value checks concern writing alone: when a well-formed type refuses a value, the read
    // from the same slot still succeeds.
    EXPECT_EQ(errorOf(c.type.writeTo(c.value, c.address, *c.state)),
              c.writeError);
    EXPECT_EQ(errorOf(c.type.readFrom(c.address, *c.state)), c.readError);
  }
  // A bool byte other than 0 or 1 reads as true.
  SIMDType bools = simd(2, "bool");
  // The bytes are set by hand, since writing a bool constant stores 0 or 1 and could not produce
  // 0x80.
  ErrorOr<uint8_t *> raw =
      state.getWritableMemory(*address, 2, RegionMark::Data, 0);
  ASSERT_TRUE(raw);
  (*raw)[0] = 0x80;
  (*raw)[1] = 0;
  ErrorOr<mlir::TypedAttr> read = bools.readFrom(*address, state);
  ASSERT_TRUE(read) << errorOf(read);
  BROXDType boolean(DType::Bool);
  // 0x80 has its lowest bit clear, so a reader that looked at that bit alone would give false for
  // the first element.
  EXPECT_EQ(
      llvm::cast<SIMDAttr>(*read).getValues(),
      llvm::ArrayRef<DTypeValue>({DTypeValue(llvm::APInt(8, 1), boolean),
                                  DTypeValue(llvm::APInt(8, 0), boolean)}));

  // Memory errors pass through unchanged.
  ErrorOrSuccess outside =
      f32x2.writeTo(SIMDAttr::get(&context, {one, one}, f32x2), 1, state);
  // The value has two elements, as its type asks, so the failure comes from address 1 and not from
  // the constant.
  EXPECT_FALSE(outside);
}

} // namespace
