//===- LLVMDataLayoutTest.cpp ---------------------------------------------===//

#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"

#include "TargetFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/BuiltinTypes.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;
using namespace Q::BROX;
using Q::Testing::kX86_64Layout;

namespace {

// Checks the size, alignment and type rules that the lowering to LLVM takes from a target's data
// layout. Tables of types are run through LLVMDataLayout for x86-64, and a second test repeats a
// few queries with a 32-bit layout to show that the answers come from the target. Further tests
// cover the integer types that stand in for small float formats, the LLVM type of each dtype, and
// the CPU attributes added to functions. Types are printed as text, with a word for null, so that
// missing types can be compared and shown as well.
std::string show(mlir::Type type) {
  if (!type)
    return "null";
  std::string text;
  llvm::raw_string_ostream os(text);
  type.print(os);
  return text;
}

class LLVMDataLayoutTest : public Q::Testing::TargetFixture {};

TEST_F(LLVMDataLayoutTest, SizesAlignmentsAndCarriersOnX86_64) {
  LLVMDataLayout layout(getX86_64());
  mlir::Type i8 = i(8), i16 = i(16), i32 = i(32), i64 = i(64);
  // The inner struct has 4 bytes and alignment 2. Placed after an i8 it starts at byte 2, so {i8,
  // inner} ends at 6 bytes, or 48 bits, and its alignment comes from the nested i16.
  auto inner = st({i8, i16});
  auto identified =
      mlir::LLVM::LLVMStructType::getIdentified(&context, "layout.S");
  // An identified struct is created without a body and has to be given one before its size can be
  // asked for.
  ASSERT_TRUE(succeeded(identified.setBody({i8, i64}, /*isPacked=*/false)));
  // Sizes are in bits but alignments in bytes. The carrier is the scalar, pointer or vector
  // element that sets the alignment of the whole type; it is null for an empty struct, which has
  // none.
  struct Case {
    mlir::Type type;
    int64_t bits;
    int64_t align;
    mlir::Type carrier;
  } cases[] = {
      {i(1), 1, 1, i(1)},
      {i8, 8, 1, i8},
      {i(24), 24, 4, i(24)},
      {i64, 64, 8, i64},
      {i(128), 128, 16, i(128)},
      {builder.getF16Type(), 16, 2, builder.getF16Type()},
      {f32(), 32, 4, f32()},
      {builder.getF80Type(), 80, 16, builder.getF80Type()},
      {builder.getType<mlir::Float8E4M3FNType>(), 8, 1,
       builder.getType<mlir::Float8E4M3FNType>()},
      {ptr(), 64, 8, ptr()},
      // Sizes follow the address space, alignments stay those of space 0.
      {ptr(270), 32, 8, ptr(270)},
      // An address space the layout leaves unsaid, and one beyond its
      // entries, take the size of address space 0.
      {ptr(5), 64, 8, ptr(5)},
      {ptr(4000), 64, 8, ptr(4000)},
      {vec(3, i32), 96, 4, i32},
      {vec(4, f32()), 128, 4, f32()},
      {arr(i(1), 8), 64, 1, i(1)},
      // Elements are strided by their allocation size.
      {arr(i(24), 4), 128, 4, i(24)},
      {arr(st({i64, i8}), 2), 256, 8, i64},
      {st({}), 0, 1, nullptr},
      {st({i8, i32}), 64, 4, i32},
      // Among equally aligned fields the last one carries the alignment.
      {st({i32, f32()}), 64, 4, f32()},
      {st({i8, inner}), 48, 2, i16},
      {st({i(24), i8}), 64, 4, i(24)},
      {st({f64(), f32()}), 128, 8, f64()},
      {st({st({}), i8}), 8, 1, i8},
      // The packed flag is not consulted.
      {mlir::LLVM::LLVMStructType::getLiteral(&context, {i8, i32},
                                              /*isPacked=*/true),
       64, 4, i32},
      {identified, 128, 8, i64},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(show(c.type));
    EXPECT_EQ(layout.getTypeSizeInBits(c.type), c.bits);
    auto [align, carrier] = layout.getTypeABIAlignAndType(c.type);
    EXPECT_EQ(align, c.align);
    // Compared as text because the carrier may be null.
    EXPECT_EQ(show(carrier), show(c.carrier));
    // Bits round up to whole bytes, so i1 takes one byte.
    int64_t bytes = (c.bits + 7) / 8;
    EXPECT_EQ(layout.getTypeSizeInBytes(c.type), bytes);
    // The allocation size also rounds up to the alignment: i24 goes from 3 bytes to 4, and f80
    // from 10 to 16.
    EXPECT_EQ(layout.getTypeAllocSize(c.type),
              (bytes + c.align - 1) / c.align * c.align);
  }
}

TEST_F(LLVMDataLayoutTest, TheTargetsTablesDecide) {
  // A 32-bit layout with 4-byte i64 and f64: struct padding follows it.
  LLVMDataLayout layout(
      getTarget("i386-unknown-linux-gnu",
                "e-m:e-p:32:32-p270:32:32-p271:32:32-p272:64:64-i128:128-"
                "f64:32:64-f80:32-n8:16:32-S128"));
  EXPECT_EQ(layout.getTypeSizeInBits(ptr()), 32);
  EXPECT_EQ(layout.getTypeABIAlign(ptr()), 4);
  EXPECT_EQ(layout.getTypeABIAlign(i(64)), 4);
  EXPECT_EQ(layout.getTypeABIAlign(f64()), 4);
  // With alignment 4 the i64 starts at byte 4 and the struct ends at 12 bytes, or 96 bits.
  // Alignment 8 would make it 128.
  EXPECT_EQ(layout.getTypeSizeInBits(st({i(8), i(64)})), 96);
  EXPECT_EQ(layout.getTypeSizeInBits(st({i(8), f64()})), 96);
  // p272 is wider than the default pointers here.
  EXPECT_EQ(layout.getTypeSizeInBits(ptr(272)), 64);
  // The layout string gives this address space an alignment of 64 bits, yet the answer is 4 bytes,
  // the alignment of address space 0.
  EXPECT_EQ(layout.getTypeABIAlign(ptr(272)), 4);
}

TEST_F(LLVMDataLayoutTest, SmallFloatFormatsTravelAsIntegers) {
  struct Case {
    mlir::Type type;
    // The width of the integer that replaces the float, or nothing when the type is left alone.
    // Nothing is also the answer for types that are not floats, such as i8 and pointers.
    std::optional<unsigned> width;
  } cases[] = {
      {builder.getType<mlir::Float4E2M1FNType>(), 4},
      {builder.getType<mlir::Float6E2M3FNType>(), 6},
      {builder.getType<mlir::Float6E3M2FNType>(), 6},
      {builder.getType<mlir::Float8E5M2Type>(), 8},
      {builder.getType<mlir::Float8E5M2FNUZType>(), 8},
      {builder.getType<mlir::Float8E4M3FNType>(), 8},
      {builder.getType<mlir::Float8E3M4Type>(), 8},
      {builder.getType<mlir::Float8E4M3FNUZType>(), 8},
      {builder.getType<mlir::Float8E8M0FNUType>(), 8},
      // 8-bit formats that are no dtype of the system stay floats.
      {builder.getType<mlir::Float8E4M3Type>(), std::nullopt},
      {builder.getType<mlir::Float8E4M3B11FNUZType>(), std::nullopt},
      {builder.getF16Type(), std::nullopt},
      {builder.getBF16Type(), std::nullopt},
      {f32(), std::nullopt},
      {f64(), std::nullopt},
      {i(8), std::nullopt},
      {ptr(), std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isFPTyLoweredAsInt(c.type), c.width) << show(c.type);
}

TEST_F(LLVMDataLayoutTest, CarrierTypesOfDTypes) {
  struct Case {
    BROXDType dtype;
    // Affects the index types only: an index becomes i32 at width 32 and i64 at width 64, while an
    // address is a pointer even at width 32.
    uint64_t indexWidth;
    mlir::Type expected; // null: no carrier
  } cases[] = {
      {BROXDType::getIndex(), 64, i(64)},
      {BROXDType::getIndex(), 32, i(32)},
      {BROXDType::getUIndex(), 32, i(32)},
      {BROXDType::getAddress(), 32, ptr()},
      {DType::Bool, 64, i(1)},
      {DType::SI32, 64, i(32)},
      {DType::UI8, 64, i(8)},
      {DType::UI1, 64, i(1)},
      {DType::SI256, 64, i(256)},
      {DType::F16, 64, builder.getF16Type()},
      {DType::BF16, 64, builder.getBF16Type()},
      {DType::F32, 64, f32()},
      {DType::F64, 64, f64()},
      {DType::F8E4M3FN, 64, i(8)},
      {DType::F8E8M0FNU, 64, i(8)},
      {DType::F6E2M3FN, 64, i(6)},
      {DType::F4E2M1FN, 64, i(4)},
      {DType::Invalid, 64, nullptr},
      {BROXDType(uint8_t(5)), 64, nullptr},
      {BROXDType(uint8_t(63)), 64, nullptr},
      // Float codes without a format, and complex floats, have none.
      {BROXDType(uint8_t(70)), 64, nullptr},
      {BROXDType(uint8_t(DType::F32 | DType::kComplexBit)), 64, nullptr},
  };
  for (const Case &c : cases) {
    std::optional<mlir::Type> type =
        getMLIRTypeForDType(&context, c.dtype, c.indexWidth);
    SCOPED_TRACE(int(c.dtype.getCode()));
    // A code without a type has to give an empty optional, not one that holds a null type. The
    // message may dereference it, because GoogleTest evaluates the streamed part only when the
    // check fails, and then there is a value.
    if (!c.expected) {
      EXPECT_FALSE(type) << show(*type);
      continue;
    }
    // Stops before the dereference below if no type came back.
    ASSERT_TRUE(type);
    EXPECT_EQ(*type, c.expected) << show(*type);
  }
}

TEST_F(LLVMDataLayoutTest, PassthroughEntriesFollowTheExistingOnes) {
  // LLVM function attributes with a value travel in the passthrough list as arrays of two strings,
  // key then value; those without one, such as nounwind, are single strings.
  auto pair = [&](llvm::StringRef key, llvm::StringRef value) {
    return builder.getStrArrayAttr({key, value});
  };
  mlir::OpBuilder opBuilder(&context);
  mlir::ArrayAttr existing =
      builder.getArrayAttr({builder.getStringAttr("nounwind")});

  TargetInfoAttr tuned = getTarget("x86_64-unknown-linux-gnu", kX86_64Layout,
                                   "skylake", "+avx2,-sse4a", "znver3");
  // The whole array is compared, so the order counts as well: the existing entry, the CPU, the
  // features, then the tune CPU.
  EXPECT_EQ(attachTargetPassthroughAttrs(opBuilder, tuned, existing),
            builder.getArrayAttr({existing[0], pair("target-cpu", "skylake"),
                                  pair("target-features", "+avx2,-sse4a"),
                                  pair("tune-cpu", "znver3")}));

  // Without a tune CPU exactly two entries are added, empty strings kept.
  TargetInfoAttr plain = getX86_64();
  // A null array stands for no existing entries and must be accepted.
  EXPECT_EQ(attachTargetPassthroughAttrs(opBuilder, plain, nullptr),
            builder.getArrayAttr(
                {pair("target-cpu", ""), pair("target-features", "")}));
  // One existing entry plus the two for the target.
  EXPECT_EQ(attachTargetPassthroughAttrs(opBuilder, plain, existing).size(),
            3u);
}

using LLVMDataLayoutDeathTest = LLVMDataLayoutTest;

// The two messages mark two kinds of refusal. A tuple does not belong to the types LLVM accepts at
// all, while void is an LLVM dialect type that has no size or alignment. Both queries have to stop
// on each instead of returning a number.
TEST_F(LLVMDataLayoutDeathTest, TypesOutsideTheRulesStopTheCompiler) {
  LLVMDataLayout layout(getX86_64());
  mlir::Type tuple = builder.getTupleType({i(8)});
  mlir::Type voidType = mlir::LLVM::LLVMVoidType::get(&context);
  EXPECT_DEATH(layout.getTypeSizeInBits(tuple), "expected an LLVM type");
  EXPECT_DEATH(layout.getTypeABIAlignAndType(tuple), "expected an LLVM type");
  EXPECT_DEATH(layout.getTypeSizeInBits(voidType),
               "unsupported LLVM dialect type");
  EXPECT_DEATH(layout.getTypeABIAlignAndType(voidType),
               "unsupported LLVM dialect type");
}

TEST_F(LLVMDataLayoutDeathTest, PointersNeedAddressSpaceZero) {
  // A target written without a data layout describes no pointers.
  LLVMDataLayout layout(TargetInfoAttr::get(
      &context, llvm::Triple("x86_64-unknown-linux-gnu"), "", "default", "",
      DataLayout(), llvm::Reloc::Static, 0, std::nullopt, "", "", ""));
  // Other address spaces fall back on the entry for space 0, so without it there is no size to
  // give and the query aborts.
  EXPECT_DEATH(layout.getTypeSizeInBits(ptr()),
               "no pointers of address space 0");
}

} // namespace
