//===- MemoryExternalization.cpp - Memory images in and out of a run ------===//
//
// Addresses mean something only inside one run. A value leaving a run takes
// the live memory along as a memory image: every pointer becomes a memref
// into a snapshot of the blobs, and the pointers and symbol slots stored in
// the blobs become regions of that snapshot. Entering a run, the blobs of an
// image are placed again and the regions written back.
//
// Images come from outside (IR text, caches, packages), so internalization
// checks every image of the values before it places or writes anything: every
// stored pointer and symbol slot lies inside its blob without overlapping
// another, every pointer lands inside the blob it names, every symbol number is
// known, and constant blobs hold nothing that would need rewriting. A pointer
// that does not resolve never leaves a run as an address: a later run could
// place another blob there.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/InterpreterState.h"

#include "IR/Diagnostics/AttrTypeReplacer.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

using namespace mlir;
using namespace Q;

namespace {

using MemoryBlob = InterpreterState::MemoryBlob;
using MemoryTable = InterpreterState::MemoryTable;

/// The replacement domains: values, and the symbols of an image, whose
/// pointers become coordinates rather than memrefs.
constexpr uint64_t kDomain = 0;
constexpr uint64_t kSymbolDomain = 1;

/// Replaces each value in place; stops at the first error a replacement
/// records.
ErrorOrSuccess replaceValues(MutableArrayRef<Attribute> values,
                             DomainAwareReplacer &replacer,
                             std::optional<Error> &error) {
  for (Attribute &value : values) {
    if (!value)
      continue;
    Attribute replaced = replacer.cachedReplaceImpl(value, kDomain);
    if (error)
      return std::move(*error);
    value = replaced;
  }
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// Externalization
//===----------------------------------------------------------------------===//

class Externalizer {
public:
  Externalizer(InterpreterState &state, std::optional<int64_t> selfAddress)
      : state(state), selfAddress(selfAddress) {
    replacer.addReplacement(
        [this](
            Attribute attr) -> std::optional<std::pair<Attribute, WalkResult>> {
          // An image already carries its own memory.
          if (isa<MemRefAttr>(attr))
            return std::make_pair(attr, WalkResult::skip());
          auto pointer = dyn_cast<PointerAttr>(attr);
          if (!pointer)
            return std::nullopt;
          Attribute replacement = externalizePointer(pointer);
          if (!replacement)
            return std::make_pair(attr, WalkResult::interrupt());
          return std::make_pair(replacement, WalkResult::skip());
        },
        kDomain);
    replacer.addReplacement(
        [this](
            Attribute attr) -> std::optional<std::pair<Attribute, WalkResult>> {
          auto pointer = dyn_cast<PointerAttr>(attr);
          if (!pointer)
            return std::nullopt;
          ErrorOr<Location> location = locate(pointer.getAddr());
          if (location)
            return std::make_pair(CoordinateAttr::get(location->offset,
                                                      location->index,
                                                      pointer.getType()),
                                  WalkResult::skip());
          // Like a dangling pointer stored in memory, it must not keep an
          // address that a later run may give to another blob.
          return std::make_pair(PointerAttr::get(0, pointer.getType()),
                                WalkResult::skip());
        },
        kSymbolDomain);
  }

  ErrorOrSuccess run(MutableArrayRef<Attribute> values) {
    return replaceValues(values, replacer, error);
  }

private:
  /// Where a resolved address lies in the image.
  struct Location {
    int64_t index;
    int64_t offset;
  };

  /// The tables in the order of the image's blob numbering.
  std::array<MemoryTable *, 4> tables() {
    return {&state.heapTable, &state.stackTable, &state.constGlobalTable,
            &state.persistentTable};
  }

  /// Numbers the live blobs, table after table, skipping freed ones.
  void numberBlobs() {
    if (numbered)
      return;
    numbered = true;
    int64_t next = 0;
    std::array<MemoryTable *, 4> ordered = tables();
    for (size_t kind = 0; kind < ordered.size(); ++kind) {
      blobIndices[kind].reserve(ordered[kind]->blobs.size());
      for (const MemoryBlob &blob : ordered[kind]->blobs)
        blobIndices[kind].push_back(blob.isFreed() ? -1 : next++);
    }
  }

  /// The image location of `address`, or the reason it does not resolve.
  ErrorOr<Location> locate(int64_t address) {
    ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(address, 0);
    if (!access)
      return access.takeError();
    numberBlobs();
    MemoryTable &table = state.getTableFor(address);
    size_t position = access->blob - table.blobs.data();
    int64_t index = blobIndices[static_cast<size_t>(table.kind)][position];
    return Location{index, access->offset};
  }

  /// The blob attribute of one live blob.
  MemoryBlobAttr makeBlob(const MemoryBlob &blob, MemoryKind kind) {
    uint64_t slot = state.getPointerSize(0);
    const uint8_t *bytes = blob.getData();
    llvm::SmallVector<PointerRegion> pointerRegions;
    llvm::SmallVector<int64_t> symbolRegions;
    // Offsets of stored pointers that no longer resolve: their bytes leave
    // the run as zeros, so that no later run reads them as an address.
    llvm::SmallVector<int64_t> dangling;

    if (blob.pointerMarks) {
      for (int i : blob.pointerMarks->set_bits()) {
        if (!rangeFits(i, slot, blob.size))
          continue;
        int64_t target = state.readStoredAddress(blob, i);
        ErrorOr<Location> location = locate(target);
        if (location)
          pointerRegions.push_back({i, location->index, location->offset});
        else if (target != 0)
          dangling.push_back(i);
      }
    }
    if (blob.symbolMarks)
      for (int i : blob.symbolMarks->set_bits())
        if (rangeFits(i, slot, blob.size))
          symbolRegions.push_back(i);

    MemoryHandleAttr handle;
    auto *constant = std::get_if<MemoryHandleAttr>(&blob.storage);
    if (constant && dangling.empty()) {
      handle = *constant;
    } else if (dangling.empty()) {
      handle = MemoryHandleAttr::get(
          state.context, blob.alignment,
          llvm::ArrayRef<uint8_t>(bytes, static_cast<size_t>(blob.size)));
    } else {
      llvm::SmallVector<uint8_t> copy(bytes, bytes + blob.size);
      for (int64_t offset : dangling)
        std::memset(copy.data() + offset, 0, slot);
      handle = MemoryHandleAttr::get(state.context, blob.alignment, copy);
    }

    // Constant blobs of an image share their bytes with the handle, so
    // nothing in them can be rewritten when the image is placed: constant
    // memory that holds pointers or symbol slots travels as persistent
    // memory, which is copied.
    if (kind == MemoryKind::ConstGlobal &&
        (!pointerRegions.empty() || !symbolRegions.empty()))
      kind = MemoryKind::Persistent;
    return MemoryBlobAttr::get(handle, kind, pointerRegions, symbolRegions,
                               blob.addressSpace);
  }

  /// A symbol with its resolved pointers as coordinates of the image.
  TypedAttr externalizeSymbol(TypedAttr symbol) {
    auto replaced = dyn_cast_if_present<TypedAttr>(
        replacer.cachedReplaceImpl(Attribute(symbol), kSymbolDomain));
    return replaced ? replaced : symbol;
  }

  /// The image of the live memory, made on first use.
  void buildImage() {
    if (memory)
      return;
    numberBlobs();
    llvm::SmallVector<MemoryBlobAttr> blobs;
    for (MemoryTable *table : tables())
      for (const MemoryBlob &blob : table->blobs)
        if (!blob.isFreed())
          blobs.push_back(makeBlob(blob, table->kind));
    memory = MemorySpaceAttr::get(state.context, blobs);

    // The state's own table is left as it is: the run may go on reading its
    // symbols after a value was carried out.
    llvm::SmallVector<TypedAttr> symbolValues;
    symbolValues.reserve(state.symbolTable.size());
    for (TypedAttr symbol : state.symbolTable)
      symbolValues.push_back(externalizeSymbol(symbol));
    symbols = SymbolArrayAttr::get(state.context, symbolValues);
    model = MemoryModelAttr::get(state.context, memory, symbols, std::nullopt);

    if (selfAddress) {
      ErrorOr<Location> self = locate(*selfAddress);
      if (self && self->offset == 0) {
        selfIndex = self->index;
        selfModel =
            MemoryModelAttr::get(state.context, memory, symbols, selfIndex);
      }
    }
  }

  Attribute externalizePointer(PointerAttr pointer) {
    if (pointer.getAddr() == 0)
      return pointer;
    ErrorOr<Location> location = locate(pointer.getAddr());
    if (!location) {
      error.emplace("cannot carry pointer " + Twine(pointer.getAddr()) +
                    " out of the run: " + location.getError() +
                    "; a value that leaves a run must not point to memory "
                    "that is gone");
      return nullptr;
    }
    buildImage();
    MemoryModelAttr owner =
        selfIndex && *selfIndex == location->index ? selfModel : model;
    return MemRefAttr::get(owner, location->index, location->offset,
                           pointer.getType());
  }

  InterpreterState &state;
  std::optional<int64_t> selfAddress;
  DomainAwareReplacer replacer;
  std::optional<Error> error;

  bool numbered = false;
  /// Per table, per position: the blob's index in the image, -1 when freed.
  std::array<llvm::SmallVector<int64_t>, 4> blobIndices;
  MemorySpaceAttr memory;
  SymbolArrayAttr symbols;
  MemoryModelAttr model;
  std::optional<int64_t> selfIndex;
  MemoryModelAttr selfModel;
};

//===----------------------------------------------------------------------===//
// Internalization
//===----------------------------------------------------------------------===//

class Internalizer {
public:
  explicit Internalizer(InterpreterState &state) : state(state) {
    replacer.addReplacement(
        [this](
            Attribute attr) -> std::optional<std::pair<Attribute, WalkResult>> {
          Attribute replacement;
          if (auto memref = dyn_cast<MemRefAttr>(attr))
            replacement = replaceMemRef(memref);
          else if (auto store = dyn_cast<StoreToMemAttr>(attr))
            replacement = replaceStore(store);
          else
            return std::nullopt;
          if (!replacement)
            return std::make_pair(attr, WalkResult::interrupt());
          return std::make_pair(replacement, WalkResult::skip());
        },
        kDomain);
  }

  ErrorOrSuccess run(MutableArrayRef<Attribute> values) {
    // Every memref of the values, each distinct one once. An image's own
    // symbols are placed with it and not searched.
    llvm::SetVector<MemRefAttr> memrefs;
    AttrTypeWalker walker;
    walker.addWalk([&](Attribute attr) {
      auto memref = dyn_cast<MemRefAttr>(attr);
      if (!memref)
        return WalkResult::advance();
      memrefs.insert(memref);
      return WalkResult::skip();
    });
    for (Attribute value : values)
      if (value)
        walker.walk<WalkOrder::PreOrder>(value);

    // Every image is checked before the first is placed, and placed and
    // counted before the first value changes.
    llvm::DenseSet<ImageKey> checked;
    for (MemRefAttr memref : memrefs) {
      if (ErrorOrSuccess valid = checkMemRef(memref); !valid)
        return valid.takeError();
      MemoryModelAttr model = memref.getModel();
      ImageKey key(model.getMemory(), model.getSymbols());
      if (!checked.insert(key).second)
        continue;
      if (ErrorOrSuccess valid = check(key.first, key.second); !valid)
        return valid.takeError();
    }
    for (MemRefAttr memref : memrefs) {
      MemoryModelAttr model = memref.getModel();
      ErrorOr<PlacedImage *> image =
          place(model.getMemory(), model.getSymbols());
      if (!image)
        return image.takeError();
      retain(**image, model.getMemory(), memref.getIndex());
    }

    return replaceValues(values, replacer, error);
  }

private:
  /// Where the blob placed for one blob index of an image lives.
  struct Entry {
    MemoryKind kind;
    size_t position;
  };

  /// One image placed during this call.
  struct PlacedImage {
    llvm::SmallVector<Entry> entries;
    /// Per blob index, the last retain walk that visited the blob.
    llvm::SmallVector<uint64_t> visited;
    uint64_t walks = 0;
  };

  /// Images are placed once per memory space and symbol list: models that
  /// differ only in their self index share one placement.
  using ImageKey = std::pair<MemorySpaceAttr, SymbolArrayAttr>;

  MemoryBlob &getPlaced(const PlacedImage &image, int64_t index) {
    const Entry &entry = image.entries[static_cast<size_t>(index)];
    return state.getTable(entry.kind).blobs[entry.position];
  }

  static uint64_t blobSize(MemoryBlobAttr blob) {
    return blob.getHandle().getMemory().size;
  }

  /// Why the image cannot be placed, checked before anything is placed.
  ErrorOrSuccess check(MemorySpaceAttr memory, SymbolArrayAttr symbols) {
    ArrayRef<MemoryBlobAttr> blobs = memory.getValue();
    uint64_t slot = state.getPointerSize(0);
    uint64_t symbolCount = symbols.getValue().size();
    llvm::SmallVector<int64_t> slots;

    for (auto [index, blob] : llvm::enumerate(blobs)) {
      std::string where = ("memory image blob #" + Twine(index)).str();
      if (static_cast<uint64_t>(blob.getKind()) > kMaxMemoryKind)
        return Error(where + " has unknown memory kind " +
                     Twine(static_cast<uint64_t>(blob.getKind())));
      AlignedBlob bytes = blob.getHandle().getMemory();
      bool constant = blob.getKind() == MemoryKind::ConstGlobal;
      if (constant && !blob.getPointerRegions().empty())
        return Error(where + " is constant and cannot hold pointers");
      if (constant && !blob.getSymbolRegions().empty())
        return Error(where +
                     " is constant and cannot hold symbol slots; its bytes "
                     "are shared and cannot be renumbered");

      slots.clear();
      for (const PointerRegion &region : blob.getPointerRegions()) {
        if (!rangeFits(region.offset, slot, bytes.size))
          return Error(where + ": pointer at offset " + Twine(region.offset) +
                       " does not fit in its " + Twine(bytes.size) + " bytes");
        if (region.blobIndex < 0 ||
            static_cast<uint64_t>(region.blobIndex) >= blobs.size())
          return Error(where + ": pointer at offset " + Twine(region.offset) +
                       " names unknown blob #" + Twine(region.blobIndex));
        uint64_t targetSize =
            blobSize(blobs[static_cast<size_t>(region.blobIndex)]);
        if (!rangeFits(region.blobOffset, 0, targetSize))
          return Error(where + ": pointer at offset " + Twine(region.offset) +
                       " points to offset " + Twine(region.blobOffset) +
                       " of blob #" + Twine(region.blobIndex) + ", which has " +
                       Twine(targetSize) + " bytes");
        slots.push_back(region.offset);
      }
      for (int64_t offset : blob.getSymbolRegions()) {
        if (!rangeFits(offset, slot, bytes.size))
          return Error(where + ": symbol slot at offset " + Twine(offset) +
                       " does not fit in its " + Twine(bytes.size) + " bytes");
        uint64_t number = loadLittleEndian(bytes.data + offset, slot);
        if (number >= symbolCount)
          return Error(where + ": symbol slot at offset " + Twine(offset) +
                       " names symbol " + Twine(number) + " of " +
                       Twine(symbolCount));
        slots.push_back(offset);
      }
      // Two slots sharing bytes would overwrite each other when the image
      // is placed.
      llvm::sort(slots);
      for (size_t i = 1; i < slots.size(); ++i)
        if (static_cast<uint64_t>(slots[i] - slots[i - 1]) < slot)
          return Error(where + ": stored values at offsets " +
                       Twine(slots[i - 1]) + " and " + Twine(slots[i]) +
                       " overlap");
    }

    for (auto [index, symbol] : llvm::enumerate(symbols.getValue())) {
      std::string where = ("memory image symbol #" + Twine(index)).str();
      if (!symbol)
        return Error(where + " is missing");
      std::optional<Error> fault;
      Attribute(symbol).walk<WalkOrder::PreOrder>([&](Attribute attr) {
        if (auto coordinate = dyn_cast<CoordinateAttr>(attr)) {
          uint64_t refSlot = coordinate.getRefSlot();
          if (refSlot >= blobs.size() ||
              coordinate.getOffset() > blobSize(blobs[refSlot]))
            fault.emplace(where + " points to offset " +
                          Twine(coordinate.getOffset()) + " of blob #" +
                          Twine(refSlot) + ", which the image does not hold");
        } else if (auto pointer = dyn_cast<PointerAttr>(attr)) {
          if (pointer.getAddr() != 0)
            fault.emplace(where + " holds the address " +
                          Twine(pointer.getAddr()) +
                          " of another run; images hold pointers as "
                          "coordinates");
        } else if (isa<MemRefAttr, StoreToMemAttr>(attr)) {
          fault.emplace(where + " holds a memory reference of its own");
        } else {
          return WalkResult::advance();
        }
        return fault ? WalkResult::interrupt() : WalkResult::skip();
      });
      if (fault)
        return std::move(*fault);
    }
    return SuccessType();
  }

  /// Places the blobs, the symbols and the stored regions of a checked
  /// image.
  ErrorOr<PlacedImage *> place(MemorySpaceAttr memory,
                               SymbolArrayAttr symbols) {
    ImageKey key(memory, symbols);
    if (auto known = images.find(key); known != images.end())
      return &known->second;

    ArrayRef<MemoryBlobAttr> blobs = memory.getValue();
    PlacedImage image;
    image.entries.reserve(blobs.size());
    image.visited.assign(blobs.size(), 0);
    for (MemoryBlobAttr blob : blobs) {
      MemoryHandleAttr handle = blob.getHandle();
      AlignedBlob bytes = handle.getMemory();
      bool constant = blob.getKind() == MemoryKind::ConstGlobal;
      MemoryTable &table = state.getTable(blob.getKind());
      size_t position = table.blobs.size();
      ErrorOr<MemoryBlob &> placed = table.addBlob(
          state.arena, bytes.size, bytes.alignment, blob.getAddressSpace(),
          constant ? handle : MemoryHandleAttr(), /*interned=*/true);
      if (!placed)
        return placed.takeError();
      if (!constant && bytes.size != 0)
        std::memcpy(placed->getOwnedData(), bytes.data, bytes.size);
      image.entries.push_back({blob.getKind(), position});
    }

    // Symbols point into the image by coordinates; as live values they
    // point into the placed blobs.
    DomainAwareReplacer symbolReplacer;
    symbolReplacer.addReplacement(
        [&](Attribute attr) -> std::optional<std::pair<Attribute, WalkResult>> {
          auto coordinate = dyn_cast<CoordinateAttr>(attr);
          if (!coordinate)
            return std::nullopt;
          int64_t address =
              getPlaced(image, static_cast<int64_t>(coordinate.getRefSlot()))
                  .address +
              static_cast<int64_t>(coordinate.getOffset());
          return std::make_pair(
              PointerAttr::get(state.context, address, coordinate.getType()),
              WalkResult::skip());
        },
        kDomain);
    llvm::SmallVector<uint64_t> slotOfSymbol;
    slotOfSymbol.reserve(symbols.getValue().size());
    for (TypedAttr symbol : symbols.getValue()) {
      auto live = dyn_cast_if_present<TypedAttr>(
          symbolReplacer.cachedReplaceImpl(Attribute(symbol), kDomain));
      slotOfSymbol.push_back(
          state.addSymbolToSymbolTable(live ? live : symbol));
    }

    // The regions are written back with their marks, so that a later
    // externalization finds them again.
    uint64_t slot = state.getPointerSize(0);
    for (auto [index, blob] : llvm::enumerate(blobs)) {
      int64_t base = getPlaced(image, static_cast<int64_t>(index)).address;
      for (const PointerRegion &region : blob.getPointerRegions()) {
        int64_t target = getPlaced(image, region.blobIndex).address;
        ErrorOr<uint8_t *> bytes = state.getWritableMemory(
            base + region.offset, slot, RegionMark::Pointer, 0);
        if (!bytes)
          return bytes.takeError();
        storeLittleEndian(
            *bytes, static_cast<uint64_t>(target + region.blobOffset), slot);
      }
      for (int64_t offset : blob.getSymbolRegions()) {
        ErrorOr<uint8_t *> bytes =
            state.getWritableMemory(base + offset, slot, RegionMark::Symbol, 0);
        if (!bytes)
          return bytes.takeError();
        uint64_t number = loadLittleEndian(*bytes, slot);
        storeLittleEndian(*bytes, slotOfSymbol[number], slot);
      }
    }
    return &images.try_emplace(key, std::move(image)).first->second;
  }

  /// Counts one reference to the blob at `index` and to every non-global
  /// blob reachable from it. Each blob is visited once per walk, so cyclic
  /// images terminate and a blob reached along several paths of one memref
  /// counts once for it.
  void retain(PlacedImage &image, MemorySpaceAttr memory, int64_t index) {
    uint64_t walk = ++image.walks;
    ArrayRef<MemoryBlobAttr> blobs = memory.getValue();
    llvm::SmallVector<int64_t> pending{index};
    while (!pending.empty()) {
      int64_t current = pending.pop_back_val();
      uint64_t &seen = image.visited[static_cast<size_t>(current)];
      if (seen == walk)
        continue;
      seen = walk;
      MemoryBlobAttr blob = blobs[static_cast<size_t>(current)];
      if (isGlobalBlob(blob))
        continue;
      if (blob.getKind() == MemoryKind::Heap)
        ++getPlaced(image, current).refCount;
      for (const PointerRegion &region : blob.getPointerRegions())
        pending.push_back(region.blobIndex);
    }
  }

  /// Why the memref cannot name a byte of its image.
  static ErrorOrSuccess checkMemRef(MemRefAttr memref) {
    MemoryModelAttr model = memref.getModel();
    MemorySpaceAttr memory = model.getMemory();
    ArrayRef<MemoryBlobAttr> blobs = memory.getValue();
    if (memref.getIndex() < 0 ||
        static_cast<uint64_t>(memref.getIndex()) >= blobs.size())
      return Error("memref blob index " + Twine(memref.getIndex()) +
                   " is out-of-bounds");
    uint64_t size = blobSize(blobs[static_cast<size_t>(memref.getIndex())]);
    if (!rangeFits(memref.getOffset(), 0, size))
      return Error("memref offset " + Twine(memref.getOffset()) +
                   " lies outside blob #" + Twine(memref.getIndex()) +
                   ", which has " + Twine(size) + " bytes");
    return SuccessType();
  }

  Attribute replaceMemRef(MemRefAttr memref) {
    MemoryModelAttr model = memref.getModel();
    auto image = images.find({model.getMemory(), model.getSymbols()});
    // Every memref of the values was placed by the walk; one that was not is
    // nested where the walk does not look, inside another image.
    if (image == images.end()) {
      error.emplace("memref inside a memory image cannot be placed");
      return nullptr;
    }
    int64_t address = getPlaced(image->second, memref.getIndex()).address +
                      memref.getOffset();
    return PointerAttr::get(state.context, address, memref.getType());
  }

  Attribute replaceStore(StoreToMemAttr store) {
    Attribute value =
        store.getValue()
            ? replacer.cachedReplaceImpl(Attribute(store.getValue()), kDomain)
            : Attribute();
    Type pointerType = replacer.cachedReplaceImpl(store.getType(), kDomain);
    if (error)
      return nullptr;
    auto typedValue = dyn_cast_if_present<TypedAttr>(value);
    if (!typedValue) {
      error.emplace("store to memory has null value");
      return nullptr;
    }
    if (!state.targetInfo) {
      error.emplace("store to memory requires a target model");
      return nullptr;
    }
    ErrorOr<PointerAttr> pointer =
        state.allocateInternalStackFor(typedValue.getType(), pointerType);
    if (!pointer) {
      error.emplace(pointer.takeError());
      return nullptr;
    }
    if (ErrorOrSuccess written =
            state.writeAttributeToMemory(pointer->getAddr(), typedValue);
        !written) {
      error.emplace(written.takeError());
      return nullptr;
    }
    return *pointer;
  }

  InterpreterState &state;
  DomainAwareReplacer replacer;
  std::optional<Error> error;
  llvm::DenseMap<ImageKey, PlacedImage> images;
};

} // namespace

ErrorOrSuccess
InterpreterState::externalizeMemory(MutableArrayRef<Attribute> values,
                                    std::optional<int64_t> selfAddress) {
  return Externalizer(*this, selfAddress).run(values);
}

ErrorOrSuccess
InterpreterState::internalizeMemory(MutableArrayRef<Attribute> values) {
  return Internalizer(*this).run(values);
}

ErrorOr<TypedAttr> InterpreterState::loadAttributeFromMemRef(MemRefAttr memref,
                                                             Type type) {
  auto load = [&]() -> ErrorOr<TypedAttr> {
    if (!memref)
      return Error("not a pointer constant");
    Attribute values[] = {memref};
    if (ErrorOrSuccess internalized = internalizeMemory(values); !internalized)
      return internalized.takeError();
    int64_t address = cast<PointerAttr>(values[0]).getAddr();
    ErrorOr<TypedAttr> value = readAttributeFromMemory(address, type);
    if (!value)
      return value.takeError();
    values[0] = *value;
    if (ErrorOrSuccess externalized = externalizeMemory(values, address);
        !externalized)
      return externalized.takeError();
    return TypedAttr(cast<TypedAttr>(values[0]));
  };
  ErrorOr<TypedAttr> result = load();
  resetAfterRun();
  return result;
}
