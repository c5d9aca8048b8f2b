//===- BROXTypeMemoryTest.cpp ---------------------------------------------===//
//
// Values of the core types in interpreter memory, on a target with 64-bit
// and one with 32-bit pointers: every memoryable type round-trips, struct
// and variant values use the target layout, function and type values are
// symbol slots, and damaged memory is refused with an error.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/Interp/MemoryTestSupport.h"

#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;
using Q::Testing::errorOf;
using Q::Testing::printed;

namespace {

// Builds values of the core types, stores them through an interpreter state and checks raw bytes,
// slot marks, the value read back or the exact error text. The fixture's helpers make types and
// attributes on one shared context, and ask the current target for sizes and alignments, so the
// same test body serves each pointer width. Tests that damage memory go around the normal write,
// either through getWritableMemory or straight into a blob's owned bytes, which leaves the marks
// in place. Function and type values are numbered in the order of their first write, so tests that
// spell out slot numbers depend on that order.
class TypeMemoryTest : public Q::Testing::MemoryTest {
protected:
  mlir::Type i(unsigned width) {
    return mlir::IntegerType::get(&context, width);
  }
  mlir::TypedAttr intValue(unsigned width, int64_t value) {
    return mlir::IntegerAttr::get(i(width), value);
  }
  mlir::TypedAttr index(int64_t value) {
    return mlir::IntegerAttr::get(mlir::IndexType::get(&context), value);
  }
  mlir::Type typeType() { return TypeType::get(&context); }
  // The type is passed for both type arguments, so the value describes one and the same type in
  // each role; the value's own type is the metatype from typeType().
  mlir::TypedAttr typeValue(mlir::Type type) {
    return TypeParamAttr::get(&context, type, type, typeType());
  }
  ParamListAttr typeList(llvm::ArrayRef<mlir::Type> types) {
    llvm::SmallVector<mlir::TypedAttr> values;
    for (mlir::Type type : types)
      values.push_back(typeValue(type));
    return ParamListAttr::get(&context, values,
                              ParamListType::get(&context, typeType()));
  }
  // `align` is the minimum alignment of the struct. The default of 1 adds nothing, so the fields
  // alone decide the layout unless a test asks for more.
  StructType structOf(llvm::ArrayRef<mlir::Type> types, int64_t align = 1) {
    return StructType::get(&context, typeList(types),
                           mlir::BoolAttr::get(&context, false), index(align),
                           false);
  }
  VariantType variantOf(llvm::ArrayRef<mlir::Type> types) {
    return VariantType::get(&context, typeList(types));
  }
  SIMDType simd(int64_t count, DType dtype) {
    return SIMDType::get(&context, count, BROXDType(dtype));
  }
  // The payloads are raw element bits, not numbers to convert: for F32 the payload 1 is the bit
  // pattern 0x00000001, not 1.0. That is what lets the layout test fill a float vector with 0x5A
  // bytes. Only for a type whose dtype resolves, since the optional is dereferenced unchecked.
  SIMDAttr simdValue(SIMDType type, llvm::ArrayRef<int64_t> payloads) {
    BROXDType dtype = *type.getResolvedDType();
    unsigned width = static_cast<unsigned>(dtype.getWidthInBits());
    llvm::SmallVector<DTypeValue> values;
    for (int64_t payload : payloads)
      values.emplace_back(llvm::APInt(width, payload), dtype);
    return SIMDAttr::get(&context, values, type);
  }
  mlir::TypedAttr string(llvm::StringRef text) {
    return mlir::StringAttr::get(text, StringType::get(&context));
  }
  FuncType funcType(llvm::ArrayRef<mlir::Type> inputs) {
    return FuncType::get(&context, inputs, {});
  }
  // The cast holds because the body is a function type. A generator over any other body has to be
  // built with GeneratorType::get directly, as the wrong-kind test does with an i32 body.
  FuncTypeGeneratorType generatorOf(FuncType body,
                                    llvm::ArrayRef<mlir::Type> inputs = {}) {
    return llvm::cast<FuncTypeGeneratorType>(
        GeneratorType::get(&context, inputs, body, PogListAttr()));
  }
  // The constant's type is the generator around `body`, not `body` itself. Tests therefore read
  // such a slot both as f.getType() and as the bare function type.
  SymbolConstantAttr function(llvm::StringRef name, FuncType body) {
    return SymbolConstantAttr::get(&context,
                                   mlir::SymbolRefAttr::get(&context, name), {},
                                   generatorOf(body));
  }

  /// Fresh heap memory sized and aligned for `type` (at least one byte).
  int64_t slotFor(mlir::Type type) {
    std::optional<uint64_t> size =
        DataLayoutInterface::getTypeStoreSize(target, type);
    std::optional<uint64_t> align =
        DataLayoutInterface::getTypeABIAlign(target, type);
    // A type without a layout is reported here as a test failure; the fallback values below merely
    // let the test run on to its next check.
    EXPECT_TRUE(size && align) << printed(type);
    // Some types take no bytes, such as the empty struct, and still need an address of their own
    // to be written to and read from.
    return heap(std::max<uint64_t>(size.value_or(1), 1), align.value_or(8));
  }
  // Gives 0 both for a type that takes no bytes and for one without a layout. Loops bounded by
  // this size then do nothing, so call slotFor as well where a missing layout must be noticed.
  uint64_t sizeOf(mlir::Type type) {
    return DataLayoutInterface::getTypeStoreSize(target, type).value_or(0);
  }

  /// One value of every memoryable core type, nested ones included.
  std::vector<mlir::TypedAttr> everyKindOfValue() {
    // The building blocks nest on purpose: `texts` holds a string next to `pair`, which holds a
    // vector, and `strings` is a list of `texts`. Writing one such list therefore covers elements
    // that themselves point to further memory.
    SIMDType f32x3 = simd(3, DType::F32);
    StructType pair = structOf({f32x3, i(32)});
    StructType texts = structOf({StringType::get(&context), pair});
    VariantType variant = variantOf({i(8), i(32)});
    ParamListType ints = ParamListType::get(&context, i(32));
    ParamListType strings = ParamListType::get(&context, texts);
    mlir::TypedAttr pairValue = StructAttr::get(
        &context, {simdValue(f32x3, {1, 2, 3}), intValue(32, -5)}, pair);
    // The pointer value below needs a live address in this test's own state, so each call
    // allocates a block and its result must not be used with another state.
    int64_t pointee = heap(4, 4);
    // A new memoryable type needs an entry here to be covered by both the round-trip test and the
    // corruption test, which take their values from this list. Empty and non-empty lists, sub-byte
    // vector elements and variants holding either the smaller or the larger alternative are
    // separate entries because their layouts differ.
    return {
        NoneAttr::get(&context),
        DTypeConstantAttr::get(&context, DType::F32),
        DTypeConstantAttr::get(&context, BROXDType::getIndex()),
        string("abc"),
        string(""),
        ParamListAttr::get(&context,
                           {intValue(32, 1), intValue(32, 2), intValue(32, 3)},
                           ints),
        ParamListAttr::get(&context, {}, ints),
        typeList({i(8), pair}),
        ParamListAttr::get(
            &context,
            {StructAttr::get(&context, {string("x"), pairValue}, texts)},
            strings),
        PointerAttr::get(pointee, PointerType::get(i(32), 0, false)),
        simdValue(simd(5, DType::UI4), {1, 2, 3, 4, 5}),
        simdValue(f32x3, {7, 8, 9}),
        typeValue(pair),
        function("f", funcType({i(32)})),
        pairValue,
        StructAttr::get(&context, {string("x"), pairValue}, texts),
        StructAttr::get(&context, {}, structOf({})),
        VariantAttr::get(&context, intValue(32, 7), 1, variant),
        VariantAttr::get(&context, intValue(8, -1), 0, variant),
    };
  }
};

INSTANTIATE_TEST_SUITE_P(Targets, TypeMemoryTest,
                         ::testing::ValuesIn(Q::Testing::kMemoryTargets));

TEST_P(TypeMemoryTest, EveryMemoryableTypeRoundTrips) {
  for (mlir::TypedAttr value : everyKindOfValue()) {
    SCOPED_TRACE(printed(value));
    // Checked before slotFor, so that a value of an unsupported type stops the test with its name
    // in the trace instead of failing later over its size.
    ASSERT_TRUE(llvm::isa<MemoryableTypeInterface>(value.getType()));
    int64_t address = slotFor(value.getType());
    write(address, value);
    // Attributes are uniqued in the context, so this compares type and contents together: a value
    // that came back with equal bits but another type would not be equal.
    EXPECT_EQ(read(address, value.getType()), value);
  }
}

// Each case is checked twice over: the offsets the type reports, then the places where a write
// really puts the bytes. Agreement of the two matters because readers of single fields rely on the
// reported offsets.
TEST_P(TypeMemoryTest, StructFieldsSitAtTheirTargetOffsets) {
  SIMDType f32x3 = simd(3, DType::F32);
  StructType inner = structOf({i(32)}, 16);
  struct Case {
    StructType type;
    std::vector<uint64_t> offsets;
  } cases[] = {
      // The SIMD field is 12 bytes but takes its 16-byte allocation size.
      {structOf({f32x3, i(32)}), {0, 16}},
      // The inner struct's minimum alignment pads it to 16.
      {structOf({inner, i(32)}), {0, 16}},
      {structOf({i(8), i(32), i(16)}), {0, 4, 8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(printed(c.type));
    EXPECT_EQ(
        c.type.getFieldOffsets(target),
        std::optional<llvm::SmallVector<uint64_t>>(
            llvm::SmallVector<uint64_t>(c.offsets.begin(), c.offsets.end())));
    // Every field holds a value whose bytes are all 0x5A, so that the
    // memory shows where each one went.
    llvm::SmallVector<mlir::TypedAttr> fields;
    std::optional<llvm::SmallVector<mlir::Type>> elementTypes =
        c.type.getElementTypes();
    ASSERT_TRUE(elementTypes);
    // The fill values are tied to the cases above: a vector field gets exactly three lanes and a
    // nested struct exactly one i32. A case with another shape needs its own branch. For plain
    // integers the 64-bit pattern is cut to the field's width, so an i8 holds 0x5A and an i16
    // holds 0x5A5A.
    for (mlir::Type type : *elementTypes) {
      if (auto vector = llvm::dyn_cast<SIMDType>(type))
        fields.push_back(
            simdValue(vector, {0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A}));
      else if (auto nested = llvm::dyn_cast<StructType>(type))
        fields.push_back(
            StructAttr::get(&context, {intValue(32, 0x5A5A5A5A)}, nested));
      else
        fields.push_back(
            intValue(type.getIntOrFloatBitWidth(), 0x5A5A5A5A5A5A5A5A));
    }
    auto value = StructAttr::get(&context, fields, c.type);
    int64_t address = slotFor(c.type);
    write(address, value);
    std::vector<uint8_t> bytes = bytesAt(address, sizeOf(c.type));
    for (auto [field, offset] : llvm::zip_equal(fields, c.offsets)) {
      // The field's store size bounds the check, so padding is not examined: the vector is
      // compared over bytes 0 to 11, and bytes 12 to 15 before the next field may hold anything.
      uint64_t size = sizeOf(field.getType());
      for (uint64_t k = 0; k < size; ++k)
        EXPECT_EQ(bytes[offset + k], 0x5A) << "byte " << offset + k;
    }
    EXPECT_EQ(read(address, c.type), value);
  }
  // The target layout is the same whatever the pointer width.
  std::vector<uint8_t> bytes;
  StructType pair = structOf({f32x3, i(32)});
  int64_t address = slotFor(pair);
  write(address,
        StructAttr::get(&context,
                        {simdValue(f32x3, {0, 0, 0}), intValue(32, 9)}, pair));
  // The vector was written as zeros, so the 9 can only come from the i32 field, lowest byte first
  // at offset 16.
  EXPECT_EQ(bytesAt(address + 16, 4), (std::vector<uint8_t>{9, 0, 0, 0}));
}

TEST_P(TypeMemoryTest, VariantDiscriminatorSitsWhereTheTargetPutsIt) {
  VariantType small = variantOf({i(8), i(32)});
  int64_t address = slotFor(small);
  write(address, VariantAttr::get(&context, intValue(32, 7), 1, small));
  // The i32 content fills bytes 0 to 3 and the discriminator, one byte for two alternatives,
  // follows directly at byte 4 with the index 1.
  EXPECT_EQ(bytesAt(address, 5), (std::vector<uint8_t>{7, 0, 0, 0, 1}));
  EXPECT_EQ(small.getDiscrOffset(target), 4u);

  // 300 alternatives of a 3-byte struct: the 16-bit discriminator is aligned
  // to 2 after the 3 content bytes, as the target lays it out.
  StructType triple = structOf({i(8), i(8), i(8)});
  VariantType wide = variantOf(std::vector<mlir::Type>(300, triple));
  // These asserts guard the byte comparison below. Content ends at byte 3, rounding up to 2-byte
  // alignment gives offset 4, and the two discriminator bytes end the variant at 6.
  ASSERT_EQ(wide.getDiscrOffset(target), 4u);
  ASSERT_EQ(sizeOf(wide), 6u);
  auto payload = StructAttr::get(
      &context, {intValue(8, 1), intValue(8, 2), intValue(8, 3)}, triple);
  // Index 258 is 0x0102, so both discriminator bytes are non-zero and differ: they land as 2 then
  // 1. An index below 256 would not show whether the upper byte is stored, nor in which order.
  auto value = VariantAttr::get(&context, payload, 258, wide);
  address = slotFor(wide);
  write(address, value);
  EXPECT_EQ(bytesAt(address, 6), (std::vector<uint8_t>{1, 2, 3, 0, 2, 1}));
  EXPECT_EQ(read(address, wide), value);
}

TEST_P(TypeMemoryTest, FunctionAndTypeValuesAreSymbolSlots) {
  FuncType unary = funcType({i(32)});
  FuncType binary = funcType({i(32), i(32)});
  SymbolConstantAttr f = function("f", unary);
  mlir::TypedAttr type = typeValue(i(16));
  int64_t first = heap(ptrSize()), second = heap(ptrSize()),
          typeSlot = heap(16);
  write(first, f);
  write(second, f);
  write(typeSlot, type);
  // One symbol for both writes of the function, a second for the type; each
  // slot holds its number with the symbol mark.
  ASSERT_EQ(state.symbolTable.size(), 2u);
  std::vector<uint8_t> zero(ptrSize(), 0), one(ptrSize(), 0);
  one[0] = 1;
  EXPECT_EQ(bytesAt(first, ptrSize()), zero);
  EXPECT_EQ(bytesAt(second, ptrSize()), zero);
  EXPECT_EQ(bytesAt(typeSlot, ptrSize()), one);
  // Number 0 is stored as all-zero bytes, which look just like plain zero data. The mark at the
  // slot's first byte is what tells the two apart, so it is checked for each slot.
  for (int64_t address : {first, second, typeSlot}) {
    ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(address, 1);
    ASSERT_TRUE(access);
    ASSERT_TRUE(access->blob->symbolMarks);
    EXPECT_TRUE(access->blob->symbolMarks->test(access->offset));
  }

  EXPECT_EQ(read(first, f.getType()), f);
  EXPECT_EQ(read(second, unary), f);
  EXPECT_EQ(read(typeSlot, typeType()), type);
  // Read as another signature, the symbol constant comes back bitcast to it.
  mlir::TypedAttr retyped = read(first, binary);
  auto bitcast = llvm::dyn_cast_or_null<FuncPtrBitcastAttr>(retyped);
  ASSERT_TRUE(bitcast) << printed(retyped);
  EXPECT_EQ(bitcast.getCallee(), f);
  EXPECT_EQ(bitcast.getType().getBody(), binary);
  // A bitcast slot read back as the callee's own signature is bitcast again,
  // to the original body.
  int64_t third = heap(ptrSize());
  write(third, bitcast);
  auto back = llvm::dyn_cast_or_null<FuncPtrBitcastAttr>(read(third, unary));
  ASSERT_TRUE(back);
  EXPECT_EQ(back.getCallee(), f);
}

TEST_P(TypeMemoryTest, SymbolSlotsAreCheckedWhenRead) {
  FuncType unary = funcType({i(32)});
  int64_t functionSlot = heap(16), typeSlot = heap(16), plain = heap(16);
  write(functionSlot, function("f", unary));
  write(typeSlot, typeValue(i(8)));
  // Eight zero bytes match the encoding of symbol number 0, which does exist in the table by now.
  // The read has to refuse them for lack of a mark, not because of their value.
  write(plain, intValue(64, 0));
  // A slot whose number was damaged behind the marks' back: the number is
  // checked against the symbol table.
  int64_t damaged = heap(16);
  write(damaged, typeValue(i(8)));
  ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(damaged, 16);
  ASSERT_TRUE(access);
  // Writing into the owned bytes keeps the symbol mark, so the read gets past the mark check and
  // must then reject number 5 itself. The table holds just the function and the i8 type here, as
  // the second write of that type reuses its symbol.
  storeLittleEndian(access->blob->getOwnedData() + access->offset, 5,
                    ptrSize());

  struct Case {
    int64_t address;
    mlir::Type type;
    std::string error;
  } cases[] = {
      {typeSlot, unary,
       "symbol slot does not hold a function value of this type"},
      {functionSlot, typeType(),
       "symbol slot does not hold a type value; it holds a value of type "
       "'!brox.generator<(i32) -> ()>'"},
      {plain, unary,
       "memory at " + std::to_string(plain) +
           " holds no symbol slot; only a stored function or type value can "
           "be read there"},
      {plain, typeType(),
       "memory at " + std::to_string(plain) +
           " holds no symbol slot; only a stored function or type value can "
           "be read there"},
      {damaged, typeType(), "symbolic memory slot is out-of-bounds: 5"},
      {damaged, unary, "symbolic memory slot is out-of-bounds: 5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(printed(c.type));
    EXPECT_EQ(errorOf(state.readAttributeFromMemory(c.address, c.type)),
              c.error);
  }
}

// Calls writeTo on the type directly, since the refusal belongs to each type's own check of the
// attribute it is handed. A null attribute has to be refused with a message too, not dereferenced.
TEST_P(TypeMemoryTest, ValuesOfTheWrongKindAreRefused) {
  FuncType unary = funcType({i(32)});
  auto notFunctionBody = llvm::cast<GeneratorType>(
      GeneratorType::get(&context, {}, i(32), PogListAttr()));
  auto pointerType = PointerType::get(i(32), 0, false);
  mlir::TypedAttr seven = intValue(32, 7);
  struct Case {
    mlir::Type type;
    mlir::TypedAttr value;
    std::string error;
  } cases[] = {
      {NoneType::get(&context), seven,
       "none not a writeable type, got 7 : i32 instead"},
      {NoneType::get(&context), nullptr,
       "none not a writeable type, got <<NULL ATTRIBUTE>> instead"},
      {DTypeType::get(&context), seven,
       "dtype not a writeable type, got 7 : i32 instead"},
      {StringType::get(&context), seven,
       "string not a writeable type, got 7 : i32 instead"},
      {ParamListType::get(&context, i(32)), seven,
       "variadic not a writeable type, got 7 : i32 instead"},
      {pointerType, seven, "pointer not a writeable type, got 7 : i32 instead"},
      {simd(2, DType::F32), seven,
       "SIMD not a writeable type, got 7 : i32 instead"},
      {structOf({i(32)}), seven,
       "struct not a writeable type, got 7 : i32 instead"},
      {variantOf({i(32)}), seven,
       "variant not a writeable type, got 7 : i32 instead"},
      {typeType(), seven, "type not a writeable type, got 7 : i32 instead"},
      {typeType(), function("f", unary),
       "type not a writeable type, got #brox.symbol.constant<@f> : "
       "!brox.generator<(i32) -> ()> instead"},
      {unary, seven, "func not a writeable type, got 7 : i32 instead"},
      {unary, typeValue(i(8)),
       "func not a writeable type, got #brox.type<i8> : !brox.type "
       "instead"},
      {generatorOf(unary), seven,
       "generator not a writeable type, got 7 : i32 instead"},
      {notFunctionBody, function("f", unary),
       "generator not a writeable type, got #brox.symbol.constant<@f> : "
       "!brox.generator<(i32) -> ()> instead"},
  };
  // A pointer is stored first: a refused write must leave its mark.
  int64_t address = heap(32, 16);
  // The block is large enough for each type in the table, so no case can fail for want of space
  // and hide the kind check.
  write(address, PointerAttr::get(address, pointerType));
  for (const Case &c : cases) {
    SCOPED_TRACE(printed(c.type));
    EXPECT_EQ(errorOf(llvm::cast<MemoryableTypeInterface>(c.type).writeTo(
                  c.value, address, state)),
              c.error);
    ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(address, 1);
    ASSERT_TRUE(access);
    // A write that cleared the marks before checking its value would fail here: the pointer's
    // bytes would still be there but would no longer count as a pointer. The check has to come
    // before anything in memory is touched.
    EXPECT_TRUE(access->blob->pointerMarks->test(access->offset));
  }
  // Reading fails on the type alone. The address still holds a stored pointer, and the message
  // says nothing of it.
  EXPECT_EQ(errorOf(notFunctionBody.readFrom(address, state)),
            "Generator not a readable type");
}

TEST_P(TypeMemoryTest, DamagedMemoryIsRefused) {
  VariantType variant = variantOf({i(8), i(32)});
  auto ints = ParamListType::get(&context, i(32));
  auto nones = ParamListType::get(&context, NoneType::get(&context));
  mlir::Type text = StringType::get(&context);
  // Strings and lists are stored as an address followed by a count. On these targets the count
  // starts one pointer size in, so `half` serves as the count's offset and also as the width of
  // both numbers.
  uint64_t half = ptrSize();
  // Cut to the pointer width when stored. With 4-byte elements a 64-bit count of all ones
  // overflows in the multiplication, while a 32-bit one gives 4294967295 * 4 = 17179869180, which
  // still fits in 64 bits and is refused as an access size. Hence the two messages for the list
  // case.
  uint64_t allOnes = ~uint64_t(0);
  // Four bytes, so that small counts already run past the end: 5 characters, or 2 elements of i32,
  // which need 8 bytes.
  int64_t small = heap(4, 4);

  /// A number of `width` bytes (0: pointer-sized) stored at `offset`.
  struct Word {
    uint64_t offset, width, value;
  };
  // `error` is only part of the message, because the full texts contain addresses or sizes that
  // vary with the target.
  struct Case {
    const char *name;
    mlir::Type type;
    std::vector<Word> words;
    std::string error;
  } cases[] = {
      {"unknown dtype code",
       DTypeType::get(&context),
       {{0, 1, 0x7F}},
       "holds the unknown dtype code 127"},
      {"discriminator past the alternatives",
       variant,
       {{4, 1, 2}},
       "variant discriminator 2 out of range for 2 alternatives"},
      {"discriminator far past them",
       variant,
       {{4, 1, 255}},
       "variant discriminator 255 out of range for 2 alternatives"},
      {"string count of all ones",
       text,
       {{0, 0, uint64_t(small)}, {half, 0, allOnes}},
       "memory access size"},
      {"string count past its block",
       text,
       {{0, 0, uint64_t(small)}, {half, 0, 5}},
       "memory access size 5 is out-of-bounds"},
      {"string without data", text, {{0, 0, 0}, {half, 0, 3}}, "null address"},
      {"list count whose byte size overflows",
       ints,
       {{0, 0, uint64_t(small)}, {half, 0, allOnes}},
       ptrSize() == 8 ? "does not fit into memory" : "memory access size"},
      {"list count past its block",
       ints,
       {{0, 0, uint64_t(small)}, {half, 0, 2}},
       "memory access size 8 is out-of-bounds"},
      {"huge list of zero-size elements",
       nones,
       {{0, 0, uint64_t(small)}, {half, 0, uint64_t(1) << 30}},
       "zero-size items exceeds the limit of 1048576"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int64_t address = slotFor(c.type);
    for (const Word &word : c.words) {
      uint64_t width = word.width ? word.width : half;
      // Each number goes in as plain data, the address included. The expected errors concern the
      // block behind that address, so the read follows the stored number without needing a pointer
      // mark on it.
      ErrorOr<uint8_t *> bytes =
          state.getWritableMemory(address + static_cast<int64_t>(word.offset),
                                  width, RegionMark::Data, 0);
      ASSERT_TRUE(bytes) << bytes.getError();
      storeLittleEndian(*bytes, word.value, width);
    }
    std::string error = errorOf(state.readAttributeFromMemory(address, c.type));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The field types are a parameter reference, so there is no layout to ask for. This is why the
  // slot is a plain 16-byte block instead of one from slotFor.
  EXPECT_EQ(errorOf(state.readAttributeFromMemory(
                heap(16),
                StructType::get(
                    &context,
                    ParamDeclRefAttr::get(
                        &context, mlir::StringAttr::get(&context, "Ts"),
                        ParamListType::get(&context, typeType())),
                    mlir::BoolAttr::get(&context, false), index(1), false))),
            "cannot read from parametric struct type");
}

/// A count of 10^9 stored in a slot whose block holds 16 bytes: refused
/// before the first element is read, as an out-of-bounds read of the whole
/// block, or by the cap where elements take no bytes to bound them.
TEST_P(TypeMemoryTest, HugeStoredCountsAreRefusedBeforeReading) {
  // Fits in a 32-bit count, and so does its product with 4-byte elements (4000000000 is below
  // 4294967296), so the same byte sizes are expected on both targets.
  constexpr uint64_t kHugeCount = 1000000000;
  mlir::Type text = StringType::get(&context);
  auto listOf = [&](mlir::Type element) {
    return ParamListType::get(&context, element);
  };
  // Used where the case does not pin the byte count. An element that is itself an address and a
  // count takes 8 or 16 bytes depending on the pointer width, so the product differs between
  // targets.
  const std::string outOfBounds = "is out-of-bounds";
  const std::string capped = "variadic of 1000000000 zero-size items exceeds "
                             "the limit of 1048576";
  struct Case {
    mlir::Type type;
    std::string error;
  } cases[] = {
      {text, "memory access size 1000000000 is out-of-bounds"},
      {listOf(i(8)), "memory access size 1000000000 is out-of-bounds"},
      {listOf(i(32)), "memory access size 4000000000 is out-of-bounds"},
      {listOf(text), outOfBounds},
      {listOf(listOf(i(8))), outOfBounds},
      {listOf(typeType()), outOfBounds},
      {listOf(simd(3, DType::F32)), outOfBounds},
      {listOf(variantOf({i(8), i(32)})), outOfBounds},
      {listOf(NoneType::get(&context)), capped},
      {listOf(structOf({})), capped},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(printed(c.type));
    int64_t block = heap(16);
    int64_t address = slotFor(c.type);
    ErrorOr<uint8_t *> bytes =
        state.getWritableMemory(address, 2 * ptrSize(), RegionMark::Data, 0);
    ASSERT_TRUE(bytes) << bytes.getError();
    storeLittleEndian(*bytes, static_cast<uint64_t>(block), ptrSize());
    storeLittleEndian(*bytes + ptrSize(), kHugeCount, ptrSize());
    // Counted after the block and the slot exist, as both add blobs of their own. From here on a
    // refused read must not leave any allocation behind.
    size_t blobsBefore = blobCount();
    std::string error = errorOf(state.readAttributeFromMemory(address, c.type));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // An equal count shows that nothing was allocated in proportion to the stored count before it
    // was found to be too large.
    EXPECT_EQ(blobCount(), blobsBefore);
  }
}

TEST_P(TypeMemoryTest, TruncatedAndCorruptedValuesFailCleanly) {
  for (mlir::TypedAttr value : everyKindOfValue()) {
    mlir::Type type = value.getType();
    uint64_t size = sizeOf(type);
    SCOPED_TRACE(printed(value));
    // Every cut of the value's memory: the blob ends before the value's size
    // does. A value whose bytes end before its tail padding still fits; any
    // other write fails, and so does the read of the same bytes.
    bool someCutFailed = false;
    for (uint64_t kept = 1; kept < size; ++kept) {
      SCOPED_TRACE(kept);
      // The alignment stays at 16 for each cut, so a failure comes from the missing bytes and not
      // from a misaligned address.
      int64_t address = heap(kept, 16);
      bool written = bool(state.writeAttributeToMemory(address, value));
      ErrorOr<mlir::TypedAttr> read =
          state.readAttributeFromMemory(address, type);
      // Reading and writing must agree on how many bytes a value needs. If they differed, a value
      // could be stored that can't be read again, or bytes accepted that no write could have
      // produced.
      EXPECT_EQ(written, bool(read)) << errorOf(read);
      if (written && read)
        EXPECT_EQ(*read, value);
      // Without this the loop could pass even if no cut were ever refused. The pair shows that a
      // failure must occur: its i32 field ends at byte 20, so a block of 19 bytes can't hold it.
      // Types of at most one byte have no cut to try and are exempt.
      someCutFailed |= !written;
    }
    EXPECT_TRUE(size <= 1 || someCutFailed);
    // Every byte of a stored value, corrupted in turn: the read gives a value
    // or an error, never a crash or a hang.
    for (uint64_t position = 0; position < size; ++position) {
      for (uint8_t damage : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x00)}) {
        // A fresh slot for each damage value, so that exactly one byte differs from a correct
        // value and earlier corruption does not add up.
        int64_t address = slotFor(type);
        write(address, value);
        ErrorOr<uint8_t *> bytes = state.getWritableMemory(
            address + static_cast<int64_t>(position), 1, RegionMark::Data, 0);
        if (!bytes)
          continue; // the byte begins inside a stored pointer
        **bytes = damage;
        ErrorOr<mlir::TypedAttr> read =
            state.readAttributeFromMemory(address, type);
        if (read)
          EXPECT_EQ(read->getType(), type);
      }
    }
  }
}

TEST_P(TypeMemoryTest, StringsCarryTheirTerminator) {
  mlir::Type text = StringType::get(&context);
  int64_t first = slotFor(text), second = slotFor(text), empty = slotFor(text);
  write(first, string("abc"));
  write(second, string("abc"));
  write(empty, string(""));
  std::vector<uint8_t> slot = bytesAt(first, 2 * ptrSize());
  int64_t data = static_cast<int64_t>(loadLittleEndian(slot.data(), ptrSize()));
  // The count leaves out the terminator: it is 3 for "abc", while four bytes are readable at the
  // data address.
  EXPECT_EQ(loadLittleEndian(slot.data() + ptrSize(), ptrSize()), 3u);
  EXPECT_EQ(bytesAt(data, 4), (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  // Equal texts share their constant bytes.
  EXPECT_EQ(bytesAt(second, 2 * ptrSize()), slot);
  std::vector<uint8_t> emptySlot = bytesAt(empty, 2 * ptrSize());
  int64_t emptyData =
      static_cast<int64_t>(loadLittleEndian(emptySlot.data(), ptrSize()));
  // A count of 0 still comes with a readable data address, and the terminator sits there.
  EXPECT_EQ(loadLittleEndian(emptySlot.data() + ptrSize(), ptrSize()), 0u);
  EXPECT_EQ(bytesAt(emptyData, 1), (std::vector<uint8_t>{0}));
}

TEST_P(TypeMemoryTest, FieldsThatReadBackRetypedAreRefused) {
  // A function-typed field whose slot was pointed at a symbol constant of
  // another signature reads back as a bitcast, which no struct, variant or
  // list of that function type can hold.
  FuncType binary = funcType({i(32), i(32)});
  // An attribute that has the bare function type as its own type. A symbol constant would not do
  // here, because its type is the generator around the signature.
  mlir::TypedAttr opaque = mlir::OpaqueAttr::get(
      mlir::StringAttr::get(&context, "test"), "g", binary);
  StructType holder = structOf({binary});
  VariantType either = variantOf({binary, i(8)});
  auto list = ParamListType::get(&context, binary);
  // Written before anything else so that it takes symbol number 0, the number the loop below
  // points the other slots at.
  write(heap(ptrSize()), function("f", funcType({i(32)})));
  ASSERT_EQ(state.symbolTable.size(), 1u);
  struct Case {
    mlir::TypedAttr value;
    std::string error;
  } cases[] = {
      {StructAttr::get(&context, {opaque}, holder),
       "struct field #0 reads back as a value of type"},
      {VariantAttr::get(&context, opaque, 0, either),
       "variant alternative #0 reads back as a value of type"},
      {ParamListAttr::get(&context, {opaque}, list),
       "variadic element #0 reads back as a value of type"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(printed(c.value));
    int64_t address = slotFor(c.value.getType());
    write(address, c.value);
    // The undamaged value has to round-trip first; otherwise the later error could come from the
    // value itself and not from the redirected slot.
    EXPECT_EQ(read(address, c.value.getType()), c.value);
    // Point every symbol slot written since at slot 0, the symbol constant.
    for (InterpreterState::MemoryTable *table :
         {&state.heapTable, &state.persistentTable})
      for (InterpreterState::MemoryBlob &blob : table->blobs)
        if (blob.symbolMarks)
          for (int offset : blob.symbolMarks->set_bits())
            storeLittleEndian(blob.getOwnedData() + offset, 0, ptrSize());
    std::string error =
        errorOf(state.readAttributeFromMemory(address, c.value.getType()));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_P(TypeMemoryTest, ListsLiveInAFreshPersistentBlock) {
  auto longs = ParamListType::get(&context, i(64));
  auto list = ParamListAttr::get(
      &context, {intValue(64, 1), intValue(64, 2), intValue(64, 3)}, longs);
  int64_t first = slotFor(longs), second = slotFor(longs);
  write(first, list);
  write(second, list);
  std::vector<uint8_t> slot = bytesAt(first, 2 * ptrSize());
  int64_t block =
      static_cast<int64_t>(loadLittleEndian(slot.data(), ptrSize()));
  // The slot counts elements, not bytes: 3 here, although the block holds 24 bytes.
  EXPECT_EQ(loadLittleEndian(slot.data() + ptrSize(), ptrSize()), 3u);
  EXPECT_TRUE(state.persistentTable.contains(block));
  EXPECT_EQ(block % 8, 0);
  std::vector<uint8_t> elements = bytesAt(block, 24);
  for (uint64_t k = 0; k < 3; ++k)
    EXPECT_EQ(loadLittleEndian(elements.data() + 8 * k, 8), k + 1);
  // Every write places its own block.
  EXPECT_NE(loadLittleEndian(bytesAt(second, ptrSize()).data(), ptrSize()),
            uint64_t(block));
  EXPECT_EQ(read(second, longs), list);
}

// Uses the plain dialect fixture because its one test needs a special target and builds its own
// memory state for it.
class PaddedSlotTest : public Q::Testing::DialectTestFixture {};

/// A target whose 32-bit pointers are aligned to 8 bytes: the count of a
/// pointer-and-count slot starts at the padded offset 8.
TEST_F(PaddedSlotTest, CountSitsAtThePaddedOffset) {
  TargetInfoAttr target = Q::Testing::makeTarget(context, "e-p:32:64");
  Q::Testing::MemoryTestState state(target);
  auto ints =
      ParamListType::get(&context, mlir::IntegerType::get(&context, 32));
  // Four pointer bytes are padded to 8 before the count, and the whole slot is rounded up to its
  // alignment, giving 16. Two pointer sizes would be only 8, so code that computes the slot size
  // that way fails here.
  ASSERT_EQ(ints.getTypeSize(target), 16u);
  ASSERT_EQ(ints.getTypeAlign(target), 8u);
  ErrorOr<int64_t> address = state.allocateHeapMemory(16, 8);
  ASSERT_TRUE(address);
  mlir::TypedAttr one =
      mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 32), 1);
  auto list = ParamListAttr::get(&context, {one, one}, ints);
  ASSERT_TRUE(state.writeAttributeToMemory(*address, list));
  ErrorOr<const uint8_t *> bytes = state.getReadableMemory(*address, 16);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(loadLittleEndian(*bytes + 8, 8), 2u);
  // Bytes 4 to 7 are padding. A count placed right after the 4-byte pointer would show up here as
  // 2.
  EXPECT_EQ(loadLittleEndian(*bytes + 4, 4), 0u);
  ErrorOr<mlir::TypedAttr> read = state.readAttributeFromMemory(*address, ints);
  ASSERT_TRUE(read) << errorOf(read);
  EXPECT_EQ(*read, list);
}

} // namespace
