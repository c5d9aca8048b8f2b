//===- AttributeEncoding.cpp - Values as bytes of interpreter memory ------===//
//
// Integers and floats are stored by the interpreter itself, as their bits
// least significant byte first in the store size the target gives their
// type; every other type stores its values through `MemoryableTypeInterface`.
// Bytes are assembled by hand rather than through host-endian helpers: the
// layout of interpreter memory does not depend on the compiler's host.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/MemoryableTypeInterface.h"

#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/APInt.h"
#include "llvm/Support/raw_ostream.h"

#include <cstring>
#include <string>

using namespace mlir;
using namespace Q;

#include "Dialect/Interp/IR/MemoryableTypeInterface.cpp.inc"

namespace {

std::string printType(Type type) {
  std::string text;
  llvm::raw_string_ostream(text) << type;
  return text;
}

Error notMemoryable(Type type) {
  return Error(printType(type) + " does not implement MemoryableTypeInterface");
}

/// The low `size` bytes of `bits`, least significant first; bytes above the
/// value's width are zero.
void storeBitsLittleEndian(const llvm::APInt &bits, uint64_t size,
                           uint8_t *bytes) {
  unsigned width = bits.getBitWidth();
  for (uint64_t i = 0; i < size; ++i) {
    uint64_t low = i * 8;
    bytes[i] = low < width ? static_cast<uint8_t>(bits.extractBitsAsZExtValue(
                                 std::min<unsigned>(8, width - low), low))
                           : 0;
  }
}

/// The `size` bytes at `bytes` as an unsigned integer of `size` bytes, least
/// significant byte first (at least one bit wide).
llvm::APInt loadBitsLittleEndian(const uint8_t *bytes, uint64_t size) {
  llvm::SmallVector<uint64_t, 2> words((size + 7) / 8, 0);
  for (uint64_t i = 0; i < size; ++i)
    words[i / 8] |= static_cast<uint64_t>(bytes[i]) << (8 * (i % 8));
  if (words.empty())
    return llvm::APInt(1, 0);
  return llvm::APInt(static_cast<unsigned>(size * 8), words);
}

/// The number of bytes a value of a directly encoded type takes on the
/// target. Types the encoding handles always have one on a target with a
/// data layout; a target without one describes no type.
ErrorOr<uint64_t> getStoreSize(TargetInfoAttr target, Type type) {
  std::optional<uint64_t> size =
      DataLayoutInterface::getTypeStoreSize(target, type);
  if (!size)
    return Error("type '" + printType(type) +
                 "' has no size on the target; give the target a data layout "
                 "that describes it");
  return *size;
}

} // namespace

ErrorOrSuccess InterpreterState::writeAttributeToMemory(int64_t address,
                                                        TypedAttr value) {
  if (!targetInfo)
    return Error("attribute write requires a target model");
  if (!value)
    return Error("attribute write has no value");

  if (isa<IntegerAttr, FloatAttr>(value)) {
    llvm::APInt bits = isa<IntegerAttr>(value)
                           ? cast<IntegerAttr>(value).getValue()
                           : cast<FloatAttr>(value).getValue().bitcastToAPInt();
    ErrorOr<uint64_t> size = getStoreSize(targetInfo, value.getType());
    if (!size)
      return size.takeError();
    ErrorOr<uint8_t *> bytes =
        getWritableMemory(address, *size, RegionMark::Data, 0);
    if (!bytes)
      return bytes.takeError();
    storeBitsLittleEndian(bits, *size, *bytes);
    return SuccessType();
  }

  // The memory keeps whatever it held.
  if (isa<UninitMemAttr>(value))
    return SuccessType();

  if (auto memoryable = dyn_cast<MemoryableTypeInterface>(value.getType()))
    return memoryable.writeTo(value, address, *this);
  return notMemoryable(value.getType());
}

ErrorOr<TypedAttr> InterpreterState::readAttributeFromMemory(int64_t address,
                                                             Type type) {
  if (!targetInfo)
    return Error("attribute read requires a target model");
  if (!type)
    return Error("attribute read requires a type");

  if (isa<IndexType>(type)) {
    ErrorOr<int64_t> value = readIndexFromMemory(address);
    if (!value)
      return value.takeError();
    return TypedAttr(getIndexAttr(*value));
  }

  if (isa<IntegerType, FloatType>(type)) {
    ErrorOr<uint64_t> size = getStoreSize(targetInfo, type);
    if (!size)
      return size.takeError();
    ErrorOr<const uint8_t *> bytes = getReadableMemory(address, *size);
    if (!bytes)
      return bytes.takeError();
    llvm::APInt raw = loadBitsLittleEndian(*bytes, *size);

    if (auto floatType = dyn_cast<FloatType>(type)) {
      const llvm::fltSemantics &semantics = floatType.getFloatSemantics();
      unsigned width = llvm::APFloat::semanticsSizeInBits(semantics);
      return TypedAttr(FloatAttr::get(
          type, llvm::APFloat(semantics, raw.zextOrTrunc(width))));
    }
    auto integerType = cast<IntegerType>(type);
    return TypedAttr(
        IntegerAttr::get(type, raw.zextOrTrunc(integerType.getWidth())));
  }

  if (auto memoryable = dyn_cast<MemoryableTypeInterface>(type))
    return memoryable.readFrom(address, *this);
  return notMemoryable(type);
}

ErrorOrSuccess InterpreterState::writeIndexToMemory(int64_t address,
                                                    int64_t value) {
  if (!targetInfo)
    return Error("attribute write requires a target model");
  ErrorOr<uint64_t> size = getStoreSize(targetInfo, getIndexType());
  if (!size)
    return size.takeError();
  ErrorOr<uint8_t *> bytes =
      getWritableMemory(address, *size, RegionMark::Data, 0);
  if (!bytes)
    return bytes.takeError();
  storeLittleEndian(*bytes, static_cast<uint64_t>(value), *size);
  return SuccessType();
}

ErrorOr<int64_t> InterpreterState::readIndexFromMemory(int64_t address) {
  if (!targetInfo)
    return Error("attribute read requires a target model");
  ErrorOr<uint64_t> size = getStoreSize(targetInfo, getIndexType());
  if (!size)
    return size.takeError();
  ErrorOr<const uint8_t *> bytes = getReadableMemory(address, *size);
  if (!bytes)
    return bytes.takeError();
  llvm::APInt raw = loadBitsLittleEndian(*bytes, *size);
  // Index values are as wide as the target's index; attributes hold them
  // in 64 bits.
  if (!indexBitWidth)
    return Error("target has no index width between 1 and 64 bits");
  return raw.zextOrTrunc(*indexBitWidth).sextOrTrunc(64).getSExtValue();
}

ErrorOr<TypedAttr> InterpreterState::readAttributeFromPointer(Attribute pointer,
                                                              Type type) {
  auto address = dyn_cast_if_present<PointerAttr>(pointer);
  if (!address)
    return Error("not a pointer constant");
  return readAttributeFromMemory(address.getAddr(), type);
}

ErrorOr<int64_t> InterpreterState::writeAttributeToConstantGlobalMemory(
    TypedAttr value, uint64_t size, uint64_t alignment) {
  ErrorOr<MemoryBlob &> placed = constGlobalTable.addBlob(
      arena, size, alignment, 0, MemoryHandleAttr(), /*interned=*/false);
  if (!placed)
    return placed.takeError();
  int64_t address = placed->address;
  // Writing the value may place further constants (the bytes of a string,
  // say) and move the vector: remember the position, not the blob.
  size_t position = constGlobalTable.blobs.size() - 1;
  if (size != 0)
    std::memset(placed->getOwnedData(), 0, size);

  if (ErrorOrSuccess written = writeAttributeToMemory(address, value); !written)
    return written.takeError();

  MemoryBlob &blob = constGlobalTable.blobs[position];
  // Constant bytes are shared with a uniqued handle and may be shared by
  // every image that holds them, so nothing in them can be rewritten: a
  // value holding pointers or symbol slots keeps owned bytes, which an image
  // carries as rewritable memory.
  auto anyMark = [](const std::optional<llvm::BitVector> &marks) {
    return marks && marks->any();
  };
  if (anyMark(blob.pointerMarks) || anyMark(blob.symbolMarks))
    return address;

  auto handle = MemoryHandleAttr::get(
      context, alignment, llvm::ArrayRef<uint8_t>(blob.getOwnedData(), size));
  blob.storage = handle;
  constGlobalTable.handleAddresses.try_emplace(handle, address);
  return address;
}
