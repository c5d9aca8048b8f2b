//===- BROXTypeDTypeString.cpp - DType, string and parameter-list types ---===//
//
// Three small types whose values the compile-time machinery handles as data.
// A dtype value is one byte, its code. A string and a parameter list are a
// pointer-and-count slot: two pointer-sized unsigned integers, the address of
// the data and the number of bytes or elements, whatever the element type.
//
// Everything read back from memory is untrusted: counts are checked against
// the memory that holds the data before any loop, and dtype codes must name
// a dtype.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/Interp/IR/InterpreterState.h"

#include "Dialect/Q/IR/DataLayout.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "llvm/Support/CheckedArithmetic.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX;

namespace {

/// Bytes and alignment of one pointer-sized slot half: pointer-layout entry 0
/// of the target, or LLVM's default 64-bit pointers aligned to 8 bytes where
/// the target says nothing (no target, no layout, or an unspecified entry).
struct PointerSlot {
  /// The pointer's own bytes.
  uint64_t bytes;
  /// Those bytes padded to the alignment: where the count starts.
  uint64_t size;
  uint64_t align;
};

PointerSlot getPointerSlot(Q::TargetInfoAttr target) {
  int64_t bits = 0, align = 0;
  if (target) {
    llvm::ArrayRef<Q::DataLayout::PointerLayout> layouts =
        target.getDataLayout().getPointerLayouts();
    if (!layouts.empty()) {
      bits = layouts.front().bitWidth;
      align = layouts.front().abiAlign;
    }
  }
  if (bits <= 0)
    bits = 64;
  uint64_t bytes = llvm::divideCeil(static_cast<uint64_t>(bits), 8);
  uint64_t alignment = align > 0 ? static_cast<uint64_t>(align) : bytes;
  // A pointer's bytes padded to its alignment, so that the count that follows
  // is aligned too.
  return {bytes, llvm::alignTo(bytes, alignment), alignment};
}

} // namespace

/// The most elements a list of zero-size elements may read back: their count
/// is not bounded by the memory that holds them.
static constexpr uint64_t kMaxZeroSizeElements =
    ParamListTabulateAttr::kMaxCount;

//===----------------------------------------------------------------------===//
// Pointer-and-count slot
//===----------------------------------------------------------------------===//

Q::ErrorOrSuccess Q::BROX::writePointerAndSize(int64_t address, int64_t pointer,
                                               int64_t size,
                                               Q::InterpreterState &state) {
  PointerSlot slot = getPointerSlot(state.getTargetInfo());
  // A narrow slot cannot hold every number: refuse rather than cut.
  auto fits = [&](int64_t value) {
    return slot.bytes >= 8 ||
           static_cast<uint64_t>(value) >> (8 * slot.bytes) == 0;
  };
  if (!fits(pointer) || !fits(size))
    return Q::Error("pointer " + llvm::Twine(pointer) + " or count " +
                    llvm::Twine(size) + " does not fit into " +
                    llvm::Twine(slot.bytes) +
                    " bytes; the target's pointers are too narrow for it");
  Q::ErrorOr<uint8_t *> memory =
      state.getWritableMemory(address, 2 * slot.size, Q::RegionMark::Data, 0);
  if (!memory)
    return memory.takeError();
  std::fill(*memory, *memory + 2 * slot.size, 0);
  Q::storeLittleEndian(*memory, static_cast<uint64_t>(pointer), slot.bytes);
  Q::storeLittleEndian(*memory + slot.size, static_cast<uint64_t>(size),
                       slot.bytes);
  return Q::ErrorOrSuccess();
}

/// The unsigned number of `bytes` bytes at `data`; all ones when it needs
/// more than 64 bits.
static uint64_t loadSlotNumber(const uint8_t *data, uint64_t bytes) {
  for (uint64_t i = 8; i < bytes; ++i)
    if (data[i] != 0)
      return ~uint64_t(0);
  return Q::loadLittleEndian(data, bytes);
}

Q::ErrorOr<std::pair<int64_t, int64_t>>
Q::BROX::readPointerAndSize(int64_t address, Q::InterpreterState &state) {
  PointerSlot slot = getPointerSlot(state.getTargetInfo());
  Q::ErrorOr<const uint8_t *> memory =
      state.getReadableMemory(address, 2 * slot.size);
  if (!memory)
    return memory.takeError();
  return std::make_pair(
      static_cast<int64_t>(loadSlotNumber(*memory, slot.bytes)),
      static_cast<int64_t>(loadSlotNumber(*memory + slot.size, slot.bytes)));
}

Q::ErrorOr<mlir::TypedAttr>
Q::BROX::readElementOfType(int64_t address, mlir::Type type,
                           const llvm::Twine &element, llvm::StringRef rule,
                           Q::InterpreterState &state) {
  Q::ErrorOr<mlir::TypedAttr> value =
      state.readAttributeFromMemory(address, type);
  if (!value)
    return value.takeError();
  if (value->getType() != type)
    return Q::Error(element + " reads back as a value of type '" +
                    printedText(value->getType()) + "', not '" +
                    printedText(type) + "'; " + rule);
  return value;
}

/// The data of a slot's `count` items of `itemSize` bytes at `pointer`,
/// checked to lie in readable memory before anything loops over them.
static Q::ErrorOr<const uint8_t *> getSlotData(Q::InterpreterState &state,
                                               int64_t pointer, uint64_t count,
                                               uint64_t itemSize,
                                               llvm::StringRef what) {
  std::optional<uint64_t> total = llvm::checkedMulUnsigned(count, itemSize);
  if (!total)
    return Q::Error(what + " of " + llvm::Twine(count) +
                    " items does not fit into memory");
  if (count == 0)
    return nullptr;
  return state.getReadableMemory(pointer, *total);
}

//===----------------------------------------------------------------------===//
// DTypeType
//===----------------------------------------------------------------------===//

std::optional<uint64_t> DTypeType::getTypeSize(Q::TargetInfoAttr) const {
  return 1;
}

std::optional<uint64_t> DTypeType::getTypeAlign(Q::TargetInfoAttr) const {
  return 1;
}

/// Whether `dtype` is a code with a name, so that it reads back as itself.
static bool isKnownDType(BROXDType dtype) {
  std::optional<BROXDType> named =
      BROXDType::getFromString(dtype.getAsString());
  return named && *named == dtype;
}

Q::ErrorOrSuccess DTypeType::writeTo(mlir::TypedAttr value, int64_t address,
                                     Q::InterpreterState &state) const {
  auto dtype = llvm::dyn_cast_or_null<DTypeConstantAttr>(value);
  if (!dtype)
    return notWriteable("dtype", value);
  Q::ErrorOr<uint8_t *> memory =
      state.getWritableMemory(address, 1, Q::RegionMark::Data, 0);
  if (!memory)
    return memory.takeError();
  **memory = dtype.getDType().getCode();
  return Q::ErrorOrSuccess();
}

Q::ErrorOr<mlir::TypedAttr>
DTypeType::readFrom(int64_t address, Q::InterpreterState &state) const {
  Q::ErrorOr<const uint8_t *> memory = state.getReadableMemory(address, 1);
  if (!memory)
    return memory.takeError();
  BROXDType dtype(**memory);
  if (!isKnownDType(dtype))
    return Q::Error("memory at " + llvm::Twine(address) +
                    " holds the unknown dtype code " +
                    llvm::Twine(unsigned(dtype.getCode())) +
                    "; only a stored dtype value can be read there");
  return mlir::TypedAttr(DTypeConstantAttr::get(getContext(), dtype));
}

//===----------------------------------------------------------------------===//
// StringType
//===----------------------------------------------------------------------===//

std::optional<uint64_t>
StringType::getTypeSize(Q::TargetInfoAttr target) const {
  return 2 * getPointerSlot(target).size;
}

std::optional<uint64_t>
StringType::getTypeAlign(Q::TargetInfoAttr target) const {
  return getPointerSlot(target).align;
}

Q::ErrorOrSuccess StringType::writeTo(mlir::TypedAttr value, int64_t address,
                                      Q::InterpreterState &state) const {
  auto string = llvm::dyn_cast_or_null<mlir::StringAttr>(value);
  if (!string)
    return notWriteable("string", value);
  // Every text carries its terminator, the empty one too, so that code
  // handing it to C finds one.
  llvm::StringRef text = string.getValue();
  llvm::SmallVector<uint8_t> bytes(text.bytes_begin(), text.bytes_end());
  bytes.push_back(0);
  auto handle = Q::MemoryHandleAttr::get(getContext(), 1, bytes);
  Q::ErrorOr<int64_t> data = state.mapConstGlobalMemory(handle);
  if (!data)
    return data.takeError();
  return writePointerAndSize(address, *data, static_cast<int64_t>(text.size()),
                             state);
}

Q::ErrorOr<mlir::TypedAttr>
StringType::readFrom(int64_t address, Q::InterpreterState &state) const {
  Q::ErrorOr<std::pair<int64_t, int64_t>> slot =
      readPointerAndSize(address, state);
  if (!slot)
    return slot.takeError();
  uint64_t length = static_cast<uint64_t>(slot->second);
  Q::ErrorOr<const uint8_t *> data =
      getSlotData(state, slot->first, length, 1, "string");
  if (!data)
    return data.takeError();
  llvm::StringRef text(reinterpret_cast<const char *>(*data),
                       *data ? length : 0);
  return mlir::TypedAttr(mlir::StringAttr::get(text, *this));
}

//===----------------------------------------------------------------------===//
// ParamListType
//===----------------------------------------------------------------------===//

std::optional<uint64_t>
ParamListType::getTypeSize(Q::TargetInfoAttr target) const {
  return 2 * getPointerSlot(target).size;
}

std::optional<uint64_t>
ParamListType::getTypeAlign(Q::TargetInfoAttr target) const {
  return getPointerSlot(target).align;
}

namespace {
/// How the elements of a list lie in their block.
struct ElementLayout {
  uint64_t allocSize;
  uint64_t align;
};
} // namespace

static Q::ErrorOr<ElementLayout> getElementLayout(mlir::Type elementType,
                                                  Q::InterpreterState &state) {
  Q::TargetInfoAttr target = state.getTargetInfo();
  std::optional<uint64_t> align, size;
  if (target) {
    align = Q::DataLayoutInterface::getTypeABIAlign(target, elementType);
    size = Q::DataLayoutInterface::getTypeAllocSize(target, elementType);
  }
  if (!align || !size)
    return Q::Error("could not query element type size or alignment");
  return ElementLayout{*size, std::max<uint64_t>(*align, 1)};
}

Q::ErrorOrSuccess ParamListType::writeTo(mlir::TypedAttr value, int64_t address,
                                         Q::InterpreterState &state) const {
  auto list = llvm::dyn_cast_or_null<ParamListAttr>(value);
  if (!list)
    return notWriteable("variadic", value);
  Q::ErrorOr<ElementLayout> layout =
      getElementLayout(list.getType().getElementType(), state);
  if (!layout)
    return layout.takeError();
  llvm::ArrayRef<mlir::TypedAttr> elements = list.getValues();
  std::optional<uint64_t> total =
      llvm::checkedMulUnsigned<uint64_t>(elements.size(), layout->allocSize);
  if (!total)
    return Q::Error("variadic of " + llvm::Twine(elements.size()) +
                    " items does not fit into memory");
  Q::ErrorOr<int64_t> block =
      state.allocatePersistentMemory(*total, layout->align, 0);
  if (!block)
    return block.takeError();
  for (auto [index, element] : llvm::enumerate(elements)) {
    int64_t at = *block + static_cast<int64_t>(index * layout->allocSize);
    if (Q::ErrorOrSuccess written = state.writeAttributeToMemory(at, element);
        !written)
      return written;
  }
  return writePointerAndSize(address, *block,
                             static_cast<int64_t>(elements.size()), state);
}

Q::ErrorOr<mlir::TypedAttr>
ParamListType::readFrom(int64_t address, Q::InterpreterState &state) const {
  Q::ErrorOr<std::pair<int64_t, int64_t>> slot =
      readPointerAndSize(address, state);
  if (!slot)
    return slot.takeError();
  mlir::Type elementType = getElementType();
  Q::ErrorOr<ElementLayout> layout = getElementLayout(elementType, state);
  if (!layout)
    return layout.takeError();
  uint64_t count = static_cast<uint64_t>(slot->second);
  if (layout->allocSize == 0 && count > kMaxZeroSizeElements)
    return Q::Error("variadic of " + llvm::Twine(count) +
                    " zero-size items exceeds the limit of " +
                    llvm::Twine(kMaxZeroSizeElements));
  Q::ErrorOr<const uint8_t *> data =
      getSlotData(state, slot->first, count, layout->allocSize, "variadic");
  if (!data)
    return data.takeError();
  llvm::SmallVector<mlir::TypedAttr> elements;
  elements.reserve(count);
  for (uint64_t index = 0; index < count; ++index) {
    int64_t at = slot->first + static_cast<int64_t>(index * layout->allocSize);
    Q::ErrorOr<mlir::TypedAttr> element = readElementOfType(
        at, elementType, "variadic element #" + llvm::Twine(index),
        "a list holds values of its element type only", state);
    if (!element)
      return element.takeError();
    elements.push_back(*element);
  }
  return mlir::TypedAttr(ParamListAttr::get(getContext(), elements, *this));
}
