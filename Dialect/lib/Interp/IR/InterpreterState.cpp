//===- InterpreterState.cpp - Memory model of the interpreters ------------===//
//
// Interpreter memory is four address ranges (heap, stack, constant globals,
// persistent memory), each a vector of blobs placed one after the other.
// Interpreted code chooses addresses, sizes and alignments, so every check
// here is written so that no sum can overflow: a size is compared with the
// room that is left, never added to an offset first.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/InterpreterState.h"

#include "mlir/IR/BuiltinTypes.h"

#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <cstring>

using namespace mlir;
using namespace Q;

namespace {

/// The nominal first address of each table, in `MemoryKind` order; each
/// range ends where the next begins.
constexpr int64_t kNominalRangeStart[] = {1000000000, 2000000000, 3000000000,
                                          4000000000, 5000000000};

/// Alignments are powers of two up to the largest a memory handle can carry,
/// so every blob can be turned into a handle.
constexpr uint64_t kMaxBlobAlignment = kMaxMemoryHandleAlignment;

const char kNarrowTarget[] =
    "target index bitwidth smaller than 32 support TBD.";

/// The size in bits of pointers in `addressSpace`. A layout that says
/// nothing about the space uses address space 0; a target or layout that
/// says nothing at all has LLVM's default of 64-bit pointers.
uint64_t getPointerBits(TargetInfoAttr target, uint64_t addressSpace) {
  if (!target)
    return 64;
  ArrayRef<Q::DataLayout::PointerLayout> layouts =
      target.getDataLayout().getPointerLayouts();
  int64_t bits = 0;
  if (addressSpace < layouts.size())
    bits = layouts[addressSpace].bitWidth;
  if (bits <= 0 && !layouts.empty())
    bits = layouts.front().bitWidth;
  return bits <= 0 ? 64 : static_cast<uint64_t>(bits);
}

InterpreterState::MemoryTable makeTable(TargetInfoAttr target,
                                        MemoryKind kind) {
  auto index = static_cast<size_t>(kind);
  ErrorOr<int64_t> start =
      InterpreterState::getScaledAddress(target, kNominalRangeStart[index]);
  ErrorOr<int64_t> end =
      InterpreterState::getScaledAddress(target, kNominalRangeStart[index + 1]);
  // A target the scheme cannot model gets empty ranges: nothing can be
  // placed, and placement reports why.
  if (!start || !end)
    return InterpreterState::MemoryTable(kind, 0, 0);
  return InterpreterState::MemoryTable(kind, *start, *end);
}

/// Whether a mark of `marks` begins in [begin, end), clamped to the vector.
bool anyMarkIn(const llvm::BitVector &marks, int64_t begin, int64_t end) {
  begin = std::max<int64_t>(begin, 0);
  end = std::min<int64_t>(end, marks.size());
  if (begin >= end)
    return false;
  return marks.find_first_in(static_cast<unsigned>(begin),
                             static_cast<unsigned>(end)) != -1;
}

/// Whether a write of [offset, offset + size) cuts into a slot of `size`
/// bytes marked in `marks`: one that begins before the range and reaches
/// into it, or begins inside and runs past its end.
bool cutsIntoMark(const llvm::BitVector &marks, int64_t offset, int64_t size,
                  int64_t slotSize) {
  return anyMarkIn(marks, offset - slotSize + 1, offset) ||
         anyMarkIn(marks, offset + size - slotSize + 1, offset + size);
}

void clearMarks(std::optional<llvm::BitVector> &marks, int64_t offset,
                int64_t size) {
  if (!marks || size <= 0)
    return;
  marks->reset(static_cast<unsigned>(offset),
               static_cast<unsigned>(offset + size));
}

} // namespace

//===----------------------------------------------------------------------===//
// MemoryBlob
//===----------------------------------------------------------------------===//

const uint8_t *InterpreterState::MemoryBlob::getData() const {
  if (auto *owned = std::get_if<uint8_t *>(&storage))
    return *owned;
  if (auto *handle = std::get_if<MemoryHandleAttr>(&storage))
    return handle->getMemory().data;
  return nullptr;
}

uint8_t *InterpreterState::MemoryBlob::getOwnedData() const {
  if (auto *owned = std::get_if<uint8_t *>(&storage))
    return *owned;
  return nullptr;
}

ErrorOrSuccess InterpreterState::MemoryBlob::setMarkedRegion(
    int64_t offset, int64_t size, uint64_t pointerSize, RegionMark mark) {
  // Callers that write image contents pass offsets that came from outside;
  // a mark must lie inside the blob with room for its slot.
  uint64_t extent = mark == RegionMark::Data
                        ? static_cast<uint64_t>(std::max<int64_t>(size, 0))
                        : pointerSize;
  if (!rangeFits(offset, extent, this->size) ||
      (mark != RegionMark::Data && static_cast<uint64_t>(offset) == this->size))
    return Error("region at offset " + Twine(offset) +
                 " does not fit in the blob's " + Twine(this->size) + " bytes");
  std::optional<llvm::BitVector> &marks =
      mark == RegionMark::Symbol ? symbolMarks : pointerMarks;
  if (!marks) {
    if (mark == RegionMark::Data)
      return SuccessType();
    marks.emplace(static_cast<unsigned>(this->size));
    marks->set(static_cast<unsigned>(offset));
    return SuccessType();
  }
  if (size >= 0 &&
      cutsIntoMark(*marks, offset, size, static_cast<int64_t>(pointerSize)))
    return Error("write clobbers a pointer region");
  if (mark == RegionMark::Data)
    clearMarks(marks, offset, size);
  else
    marks->set(static_cast<unsigned>(offset));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// MemoryTable
//===----------------------------------------------------------------------===//

ErrorOr<InterpreterState::MemoryBlob &> InterpreterState::MemoryTable::addBlob(
    Arena &arena, uint64_t size, uint64_t alignment, uint32_t addressSpace,
    MemoryHandleAttr handle, bool interned, uint8_t *spareBytes) {
  if (rangeStart == rangeEnd)
    return Error(kNarrowTarget);
  if (!llvm::isPowerOf2_64(alignment) || alignment > kMaxBlobAlignment)
    return Error("invalid memory alignment " + Twine(alignment) +
                 "; expected a power of two up to " + Twine(kMaxBlobAlignment));

  // Both bounds lie below 2^33 and the alignment is capped, so rounding
  // cannot overflow; the size is compared with the room that is left.
  int64_t candidate = blobs.empty() ? rangeStart : blobs.back().getEnd();
  candidate = static_cast<int64_t>(
      llvm::alignTo(static_cast<uint64_t>(candidate), alignment));
  if (candidate >= rangeEnd ||
      size >= static_cast<uint64_t>(rangeEnd - candidate))
    return Error("interpreter is out of memory!");

  MemoryBlob::Storage storage = handle;
  if (spareBytes)
    storage = spareBytes;
  else if (!handle)
    storage = static_cast<uint8_t *>(
        arena.Allocate(std::max<uint64_t>(size, 1), llvm::Align(alignment)));
  blobs.push_back(MemoryBlob{candidate, size, alignment, addressSpace, storage,
                             interned ? 0 : 1, std::nullopt, std::nullopt});
  if (handle)
    handleAddresses.try_emplace(handle, candidate);
  return blobs.back();
}

ErrorOr<InterpreterState::MemoryBlob &>
InterpreterState::MemoryTable::getBlob(int64_t address) {
  if (address == 0)
    return Error("null address");
  if (!contains(address))
    return Error("address is out-of-bounds: " + Twine(address));
  auto it = llvm::partition_point(
      blobs, [&](const MemoryBlob &blob) { return blob.getEnd() <= address; });
  MemoryBlob *blob = it != blobs.end() ? &*it : nullptr;
  // An address one past a blob's end names that blob (an empty access there
  // is valid) unless another blob begins there; this also finds blobs of
  // size 0.
  if ((!blob || blob->address > address) && it != blobs.begin() &&
      std::prev(it)->getEnd() == address)
    blob = &*std::prev(it);
  if (!blob)
    return Error("address is out-of-bounds: " + Twine(address));
  if (blob->isFreed())
    return Error("accessing memory that was freed");
  return *blob;
}

void InterpreterState::MemoryTable::reset() {
  blobs.clear();
  handleAddresses.clear();
}

//===----------------------------------------------------------------------===//
// Construction and target
//===----------------------------------------------------------------------===//

InterpreterState::InterpreterState(TargetInfoAttr targetInfo)
    : InterpreterState(targetInfo.getContext(), targetInfo) {}

InterpreterState::InterpreterState(MLIRContext *context,
                                   TargetInfoAttr targetInfo)
    : context(context), targetInfo(targetInfo),
      heapTable(makeTable(targetInfo, MemoryKind::Heap)),
      stackTable(makeTable(targetInfo, MemoryKind::Stack)),
      constGlobalTable(makeTable(targetInfo, MemoryKind::ConstGlobal)),
      persistentTable(makeTable(targetInfo, MemoryKind::Persistent)) {
  if (targetInfo)
    indexBitWidth = targetInfo.resolveIndexBitWidth();
}

InterpreterState::~InterpreterState() = default;

mlir::IntegerAttr InterpreterState::getIndexAttr(int64_t value) {
  // Fibonacci hashing spreads runs of neighbouring values over the table.
  uint64_t slot =
      (uint64_t(value) * 0x9E3779B97F4A7C15ull) >> (64 - kIndexAttrCacheBits);
  IndexAttrEntry &entry = indexAttrCache[slot];
  if (entry.attr && entry.value == value)
    return entry.attr;
  entry.value = value;
  entry.attr = mlir::IntegerAttr::get(getIndexType(), value);
  IndexValueEntry &back =
      indexValueCache[getIndexValueSlot(entry.attr.getAsOpaquePointer())];
  back.key = entry.attr.getAsOpaquePointer();
  back.value = value;
  return entry.attr;
}

std::optional<int64_t>
InterpreterState::readIndexAttr(mlir::Attribute operand) const {
  auto integer = llvm::dyn_cast_if_present<mlir::IntegerAttr>(operand);
  if (!integer)
    return std::nullopt;
  llvm::APInt bits = integer.getValue();
  if (bits.getBitWidth() != 64)
    return std::nullopt;
  auto value = static_cast<int64_t>(bits.getZExtValue());
  IndexValueEntry &entry =
      indexValueCache[getIndexValueSlot(operand.getAsOpaquePointer())];
  entry.key = operand.getAsOpaquePointer();
  entry.value = value;
  return value;
}

void InterpreterState::mapIndexResult(int64_t value) {
  mlir::Attribute result = getIndexAttr(value);
  mapResults(result);
}

void InterpreterState::mapPointerResult(int64_t address, mlir::Type type) {
  mlir::Attribute result = PointerAttr::get(context, address, type);
  mapResults(result);
}

bool InterpreterState::beginPlainRetry() { return false; }

void InterpreterState::endPlainRetry() {}

Operation *InterpreterState::lookupTypeDefinition(SymbolRefAttr) {
  return nullptr;
}

ErrorTreeOrSuccess
InterpreterState::callFunctionFrom(Operation *call, SymbolRefAttr symbol,
                                   ArrayRef<Attribute> args) {
  ErrorOr<Region &> body = lookupFunctionBody(symbol);
  if (!body)
    return ErrorTree(call->getLoc(), body.takeError());
  return callFunctionBody(*body, args);
}

ErrorOrSuccess InterpreterState::checkTarget(TargetInfoAttr targetInfo) {
  if (getPointerBits(targetInfo, 0) < 32)
    return Error(kNarrowTarget);
  return SuccessType();
}

ErrorOr<int64_t> InterpreterState::getScaledAddress(TargetInfoAttr targetInfo,
                                                    int64_t nominal) {
  uint64_t bits = getPointerBits(targetInfo, 0);
  if (bits >= 64)
    return nominal;
  if (bits >= 32)
    return static_cast<int64_t>(static_cast<uint64_t>(nominal) / 2) - 250000000;
  return Error(kNarrowTarget);
}

uint64_t InterpreterState::getPointerSize(uint64_t addressSpace) const {
  return llvm::divideCeil(getPointerBits(targetInfo, addressSpace), 8);
}

ErrorOrSuccess InterpreterState::getTargetStatus() const {
  return checkTarget(targetInfo);
}

//===----------------------------------------------------------------------===//
// Allocation
//===----------------------------------------------------------------------===//

void InterpreterState::clearBytes(MemoryBlob &blob) {
  if (uint8_t *bytes = blob.getOwnedData(); bytes && blob.size != 0)
    std::memset(bytes, 0, blob.size);
}

ErrorOr<int64_t> InterpreterState::allocateIn(MemoryTable &table, uint64_t size,
                                              uint64_t alignment,
                                              uint32_t addressSpace) {
  ErrorOr<MemoryBlob &> blob =
      table.addBlob(arena, size, alignment, addressSpace, MemoryHandleAttr(),
                    /*interned=*/false);
  if (!blob)
    return blob.takeError();
  clearBytes(*blob);
  return blob->address;
}

ErrorOr<int64_t> InterpreterState::allocateStackMemory(uint64_t size,
                                                       uint64_t alignment) {
  notifyAllocationOnFrame();
  uint8_t *spare = nullptr;
  auto found = spareStackBytes.find({size, alignment});
  if (found != spareStackBytes.end() && !found->second.empty())
    spare = found->second.back();
  ErrorOr<MemoryBlob &> blob =
      stackTable.addBlob(arena, size, alignment, 0, MemoryHandleAttr(),
                         /*interned=*/false, spare);
  if (!blob)
    return blob.takeError();
  if (spare)
    found->second.pop_back();
  clearBytes(*blob);
  return blob->address;
}

void InterpreterState::releaseLastStackBlobs(uint64_t count) {
  std::vector<MemoryBlob> &blobs = stackTable.blobs;
  size_t keep = blobs.size() - std::min<uint64_t>(count, blobs.size());
  for (size_t i = keep; i < blobs.size(); ++i)
    if (uint8_t *bytes = blobs[i].getOwnedData())
      spareStackBytes[{blobs[i].size, blobs[i].alignment}].push_back(bytes);
  blobs.resize(keep);
}

ErrorOr<int64_t> InterpreterState::allocateStackMemoryFor(const void *site,
                                                          uint64_t size,
                                                          uint64_t alignment) {
  if (!stackTable.blobs.empty()) {
    MemoryBlob &last = stackTable.blobs.back();
    // The blob stays counted on the frame that placed it.
    if (last.site == site && last.lifetimeEnded && last.size == size &&
        last.alignment == alignment && last.isOwned()) {
      last.lifetimeEnded = false;
      last.pointerMarks.reset();
      last.symbolMarks.reset();
      clearBytes(last);
      return last.address;
    }
  }
  ErrorOr<int64_t> address = allocateStackMemory(size, alignment);
  if (address)
    stackTable.blobs.back().site = site;
  return address;
}

void InterpreterState::markStackLifetime(int64_t address, bool ended) {
  std::vector<MemoryBlob> &blobs = stackTable.blobs;
  // The allocation that ends is almost always the last one placed.
  MemoryBlob *blob = nullptr;
  if (!blobs.empty() && blobs.back().address == address) {
    blob = &blobs.back();
  } else if (stackTable.contains(address)) {
    auto it = llvm::partition_point(
        blobs, [&](const MemoryBlob &each) { return each.address < address; });
    if (it != blobs.end() && it->address == address)
      blob = &*it;
  }
  if (blob)
    blob->lifetimeEnded = ended;
}

ErrorOr<int64_t> InterpreterState::allocateHeapMemory(uint64_t size,
                                                      uint64_t alignment) {
  if (size == 0)
    return int64_t(0);
  return allocateIn(heapTable, size, alignment, 0);
}

ErrorOr<int64_t>
InterpreterState::allocatePersistentMemory(uint64_t size, uint64_t alignment,
                                           uint32_t addressSpace) {
  return allocateIn(persistentTable, size, alignment, addressSpace);
}

ErrorOr<PointerAttr>
InterpreterState::allocateInternalStackFor(Type valueType, Type pointerType) {
  std::optional<uint64_t> size =
      DataLayoutInterface::getTypeAllocSize(targetInfo, valueType);
  std::optional<uint64_t> alignment =
      DataLayoutInterface::getTypeABIAlign(targetInfo, valueType);
  if (!size || !alignment)
    return Error("could not get result slot type size or alignment");
  ErrorOr<int64_t> address = allocateIn(stackTable, *size, *alignment, 0);
  if (!address)
    return address.takeError();
  return PointerAttr::get(context, *address, pointerType);
}

ErrorOrSuccess InterpreterState::freeHeapMemory(int64_t address) {
  if (address == 0)
    return SuccessType();
  ErrorOr<MemoryBlob &> blob = heapTable.getBlob(address);
  if (!blob)
    return blob.takeError();
  // An address inside a blob, or in the gap in front of one, is not what an
  // allocation returned; freeing it must not release the blob.
  if (blob->address != address)
    return Error("cannot free address " + Twine(address) +
                 ": it is not the start of a heap allocation");
  if (--blob->refCount == 0)
    blob->storage = std::monostate();
  return SuccessType();
}

ErrorOr<int64_t>
InterpreterState::mapConstGlobalMemory(MemoryHandleAttr handle) {
  auto known = constGlobalTable.handleAddresses.find(handle);
  if (known != constGlobalTable.handleAddresses.end())
    return known->second;
  AlignedBlob bytes = handle.getMemory();
  ErrorOr<MemoryBlob &> blob =
      constGlobalTable.addBlob(arena, bytes.size, bytes.alignment, 0, handle,
                               /*interned=*/false);
  if (!blob)
    return blob.takeError();
  return blob->address;
}

//===----------------------------------------------------------------------===//
// Access
//===----------------------------------------------------------------------===//

InterpreterState::MemoryTable &InterpreterState::getTableFor(int64_t address) {
  for (MemoryTable *table :
       {&heapTable, &stackTable, &constGlobalTable, &persistentTable})
    if (table->contains(address))
      return *table;
  return heapTable;
}

InterpreterState::MemoryTable &InterpreterState::getTable(MemoryKind kind) {
  switch (kind) {
  case MemoryKind::Heap:
    return heapTable;
  case MemoryKind::Stack:
    return stackTable;
  case MemoryKind::ConstGlobal:
    return constGlobalTable;
  case MemoryKind::Persistent:
    return persistentTable;
  }
  llvm_unreachable("memory kind out of range");
}

ErrorOr<InterpreterState::BlobAccess>
InterpreterState::getMemory(int64_t address, uint64_t size) {
  ErrorOr<MemoryBlob &> blob = getTableFor(address).getBlob(address);
  if (!blob)
    return blob.takeError();
  // A negative offset (an address in the gap in front of the blob) compares
  // as a huge unsigned value.
  uint64_t offset = static_cast<uint64_t>(address - blob->address);
  if (offset > blob->size)
    return Error("address is out-of-bounds: " + Twine(address));
  if (size > blob->size - offset)
    return Error("memory access size " + Twine(size) + " is out-of-bounds");
  return BlobAccess{&*blob, static_cast<int64_t>(offset)};
}

ErrorOr<const uint8_t *> InterpreterState::getReadableMemory(int64_t address,
                                                             uint64_t size) {
  ErrorOr<BlobAccess> access = getMemory(address, size);
  if (!access)
    return access.takeError();
  return access->blob->getData() + access->offset;
}

int64_t InterpreterState::readStoredAddress(const MemoryBlob &blob,
                                            int64_t offset) const {
  const uint8_t *bytes = blob.getData();
  if (!bytes || offset < 0 || static_cast<uint64_t>(offset) >= blob.size)
    return 0;
  // Addresses are unsigned in memory: a 32-bit target's addresses at or
  // above 2^31 must stay positive. Bytes past a 64-bit address are ignored.
  uint64_t width = std::min<uint64_t>(
      {getPointerSize(0), 8, blob.size - static_cast<uint64_t>(offset)});
  return static_cast<int64_t>(loadLittleEndian(bytes + offset, width));
}

bool InterpreterState::resolvesToBlob(int64_t address) {
  return static_cast<bool>(getMemory(address, 0));
}

ErrorOr<uint8_t *> InterpreterState::getWritableMemory(int64_t address,
                                                       uint64_t size,
                                                       RegionMark mark,
                                                       int32_t addressSpace) {
  ErrorOr<BlobAccess> access = getMemory(address, size);
  if (!access)
    return access.takeError();
  // Resolving stored pointers below looks blobs up but adds none, so this
  // reference stays valid.
  MemoryBlob &blob = *access->blob;
  int64_t offset = access->offset;
  if (!blob.isOwned())
    return Error("cannot write to memory blob that is not owned");

  // A negative address space is not one the layout describes; it takes the
  // pointer size of address space 0 like any other undescribed one.
  uint64_t pointerSize =
      getPointerSize(static_cast<uint64_t>(static_cast<int64_t>(addressSpace)));
  if (mark != RegionMark::Data && size != pointerSize)
    return Error("pointer write size is not equal to pointer bitwidth");
  auto slot = static_cast<int64_t>(pointerSize);
  auto length = static_cast<int64_t>(size);

  // A stored pointer that no longer resolves is plain data: a write may cut
  // into it, and its mark goes.
  if (blob.pointerMarks && length > 0) {
    int64_t first = std::max<int64_t>(0, offset - slot + 1);
    int64_t last = offset + length; // exclusive
    for (int i = blob.pointerMarks->find_first_in(first, last); i != -1;
         i = blob.pointerMarks->find_first_in(i + 1, last)) {
      if (!resolvesToBlob(readStoredAddress(blob, i)))
        clearMarks(blob.pointerMarks, i,
                   std::min<int64_t>(slot, blob.size - i));
    }
  }

  // The bytes of a range hold one kind of thing: a write that covers a slot
  // of the other kind whole removes that slot's mark, and one that cuts into
  // it fails, like a write of the same kind.
  std::optional<llvm::BitVector> &otherMarks =
      mark == RegionMark::Symbol ? blob.pointerMarks : blob.symbolMarks;
  if (otherMarks && cutsIntoMark(*otherMarks, offset, length, slot))
    return Error("write clobbers a pointer region");
  if (ErrorOrSuccess marked =
          blob.setMarkedRegion(offset, length, pointerSize, mark);
      !marked)
    return marked.takeError();
  clearMarks(otherMarks, offset, length);
  return blob.getOwnedData() + offset;
}

ErrorOrSuccess InterpreterState::copyMarkedRegions(int64_t source,
                                                   int64_t destination,
                                                   uint64_t size) {
  if (size == 0)
    return SuccessType();
  ErrorOr<BlobAccess> from = getMemory(source, size);
  if (!from)
    return from.takeError();
  if (!from->blob->pointerMarks && !from->blob->symbolMarks)
    return SuccessType();
  ErrorOr<BlobAccess> to = getMemory(destination, size);
  if (!to)
    return to.takeError();

  uint64_t pointerSize = getPointerSize(0);
  auto copyKind = [&](std::optional<llvm::BitVector> MemoryBlob::*member) {
    const std::optional<llvm::BitVector> &sourceMarks = from->blob->*member;
    if (!sourceMarks)
      return;
    std::optional<llvm::BitVector> &destMarks = to->blob->*member;
    if (!destMarks)
      destMarks.emplace(static_cast<unsigned>(to->blob->size));
    if (size < pointerSize)
      return;
    // Only slots that lie whole inside the range are copied. The offsets are
    // gathered first so that a copy within one blob reads the marks as they
    // were.
    int64_t begin = from->offset;
    int64_t end = begin + static_cast<int64_t>(size - pointerSize) + 1;
    llvm::SmallVector<int64_t> offsets;
    for (int i = sourceMarks->find_first_in(begin, end); i != -1;
         i = sourceMarks->find_first_in(i + 1, end))
      offsets.push_back(i - begin);
    for (int64_t relative : offsets)
      destMarks->set(static_cast<unsigned>(to->offset + relative));
  };
  copyKind(&MemoryBlob::pointerMarks);
  copyKind(&MemoryBlob::symbolMarks);
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// Symbols
//===----------------------------------------------------------------------===//

uint64_t InterpreterState::addSymbolToSymbolTable(TypedAttr symbol) {
  auto it = llvm::find(symbolTable, symbol);
  if (it != symbolTable.end())
    return static_cast<uint64_t>(it - symbolTable.begin());
  symbolTable.push_back(symbol);
  return symbolTable.size() - 1;
}

ErrorOr<TypedAttr &> InterpreterState::getSymbol(uint64_t slot) {
  if (slot >= symbolTable.size())
    return Error("symbolic memory slot is out-of-bounds: " + Twine(slot));
  return symbolTable[slot];
}

//===----------------------------------------------------------------------===//
// Lifecycle
//===----------------------------------------------------------------------===//

void InterpreterState::resetAfterRun() {
  resetExecutor();
  heapTable.reset();
  stackTable.reset();
  constGlobalTable.reset();
  persistentTable.reset();
  symbolTable.clear();
  // Every blob is gone, so no byte of the arena is reachable any more.
  spareStackBytes.clear();
  arena.Reset();
}
