//===- InterpreterState.h - State of the compile-time interpreters -*- C++
//-*-===//
//
// The abstract base of the compile-time interpreters: the target, the
// simulated memory of a run (four address tables of blobs with pointer and
// symbol marks), the symbol table, the compile-time globals, and the virtual
// hooks through which operation handlers move control.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_INTERPRETERSTATE_H
#define BROX_INTERPRETER_INTERPRETERSTATE_H

#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Region.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/Allocator.h"
#include "llvm/Support/ErrorHandling.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace Q {

/// What a written byte range holds. A mark is one bit at the first byte of a
/// stored pointer or symbol slot; the slot is pointer-sized.
enum class RegionMark : uint8_t {
  Data = 0,
  Pointer = 1,
  Symbol = 2,
};

/// Stores `value` as `size` bytes, least significant first, as interpreter
/// memory holds addresses and symbol numbers; bytes past the eighth are 0.
inline void storeLittleEndian(uint8_t *bytes, uint64_t value, uint64_t size) {
  for (uint64_t i = 0; i < size; ++i)
    bytes[i] = i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
}

/// The unsigned value of `size` bytes stored least significant first; bytes
/// past the eighth are ignored.
inline uint64_t loadLittleEndian(const uint8_t *bytes, uint64_t size) {
  uint64_t value = 0;
  for (uint64_t i = 0; i < size && i < 8; ++i)
    value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

class InterpreterState {
public:
  /// Owns the bytes of every owned blob.
  using Arena = llvm::BumpPtrAllocatorImpl<llvm::MallocAllocator, 4096>;

  /// One allocation in interpreter memory.
  struct MemoryBlob {
    /// Where the bytes are: owned bytes in the arena, the constant bytes of a
    /// memory handle, or nothing once the blob was freed.
    using Storage = std::variant<uint8_t *, MemoryHandleAttr, std::monostate>;

    int64_t address;
    uint64_t size;
    uint64_t alignment;
    uint32_t addressSpace;
    Storage storage;
    /// References that keep a heap blob alive; it is freed when a free brings
    /// the count to 0.
    int64_t refCount;
    /// Bit i set: a pointer is stored beginning at byte i. Made on first use.
    std::optional<llvm::BitVector> pointerMarks;
    /// Bit i set: a symbol slot number is stored beginning at byte i.
    std::optional<llvm::BitVector> symbolMarks;
    /// The operation whose allocation placed a stack blob, and whether a
    /// lifetime end was reached for the blob after its last start.
    const void *site = nullptr;
    bool lifetimeEnded = false;

    bool isOwned() const { return std::holds_alternative<uint8_t *>(storage); }
    bool isFreed() const {
      return std::holds_alternative<std::monostate>(storage);
    }
    /// The bytes, owned or constant; null once freed.
    const uint8_t *getData() const;
    /// The owned bytes; null for constant or freed memory.
    uint8_t *getOwnedData() const;
    /// The end address (exclusive).
    int64_t getEnd() const { return address + static_cast<int64_t>(size); }

    /// Marks [offset, offset + size) as holding `mark`: a pointer or symbol
    /// mark is set at `offset`, a data mark clears the pointer marks of the
    /// range. Fails, changing nothing, when the range cuts into a stored
    /// pointer or symbol slot of the selected kind; a negative size skips
    /// that check.
    ErrorOrSuccess setMarkedRegion(int64_t offset, int64_t size,
                                   uint64_t pointerSize, RegionMark mark);
  };

  /// The blobs of one address range, in ascending address order.
  struct MemoryTable {
    MemoryTable(MemoryKind kind, int64_t rangeStart, int64_t rangeEnd)
        : kind(kind), rangeStart(rangeStart), rangeEnd(rangeEnd) {}

    MemoryKind kind;
    int64_t rangeStart;
    int64_t rangeEnd;
    /// Adding a blob may move the vector: hold indices, not references,
    /// across additions.
    std::vector<MemoryBlob> blobs;
    /// For each memory handle a blob was made from, the first such blob.
    llvm::DenseMap<MemoryHandleAttr, int64_t> handleAddresses;

    /// Places a blob after the last one. Its bytes are the handle's when one
    /// is given, else fresh uncleared bytes from `arena`. An interned blob
    /// starts with no references, any other with one.
    ErrorOr<MemoryBlob &> addBlob(Arena &arena, uint64_t size,
                                  uint64_t alignment, uint32_t addressSpace,
                                  MemoryHandleAttr handle, bool interned,
                                  uint8_t *spareBytes = nullptr);
    /// The blob holding `address`, or the blob following the alignment gap
    /// that holds it.
    ErrorOr<MemoryBlob &> getBlob(int64_t address);
    /// Whether `address` lies in this table's range.
    bool contains(int64_t address) const {
      return address >= rangeStart && address < rangeEnd;
    }
    /// Forgets every blob and handle; placement starts at `rangeStart` again.
    void reset();
  };

  /// A checked access: the blob and the offset of the address in it.
  struct BlobAccess {
    MemoryBlob *blob;
    int64_t offset;
  };

  explicit InterpreterState(TargetInfoAttr targetInfo);
  InterpreterState(mlir::MLIRContext *context, TargetInfoAttr targetInfo);
  InterpreterState(const InterpreterState &) = delete;
  InterpreterState &operator=(const InterpreterState &) = delete;
  virtual ~InterpreterState();

  //===--------------------------------------------------------------------===//
  // Hooks, in the order of the virtual table.
  //===--------------------------------------------------------------------===//

  /// The body region of the function `symbol` names.
  virtual ErrorOr<mlir::Region &>
  lookupFunctionBody(mlir::SymbolRefAttr symbol) = 0;
  /// The definition of a named type; none is known here.
  virtual mlir::Operation *lookupTypeDefinition(mlir::SymbolRefAttr symbol);
  /// Reads a value of `type` through an externalized pointer and returns it
  /// externalized again; this version ends with the end-of-run reset.
  virtual ErrorOr<mlir::TypedAttr> loadAttributeFromMemRef(MemRefAttr memref,
                                                           mlir::Type type);
  /// Continues after `op` with `results` as its results.
  virtual void
  transferControlFlowTo(mlir::Operation *op,
                        llvm::ArrayRef<mlir::Attribute> results) = 0;
  /// Continues at the first operation of `region` with `args` as its block
  /// arguments.
  virtual void transferControlFlowTo(mlir::Region &region,
                                     llvm::ArrayRef<mlir::Attribute> args) = 0;
  virtual ErrorTreeOrSuccess
  callFunctionBody(mlir::Region &body,
                   llvm::ArrayRef<mlir::Attribute> args) = 0;
  /// Calls the function `symbol` names from `call`, an operation that
  /// calls that one function whenever it runs. This version looks the body
  /// up every time; an interpreter may remember what a call site reached.
  virtual ErrorTreeOrSuccess
  callFunctionFrom(mlir::Operation *call, mlir::SymbolRefAttr symbol,
                   llvm::ArrayRef<mlir::Attribute> args);
  virtual void returnFromFunction(llvm::ArrayRef<mlir::Attribute> results) = 0;
  /// The call operation through which the frame `depth` levels below the
  /// innermost was entered, or null.
  virtual mlir::Operation *getOrigin(uint64_t depth) = 0;
  virtual void mapResults(llvm::ArrayRef<mlir::Attribute> results) = 0;
  virtual ErrorTreeOrSuccess
  interpretOpWithFolder(mlir::Operation *op,
                        llvm::ArrayRef<mlir::Attribute> operands) = 0;
  /// Counts one stack allocation on the running frame.
  virtual void notifyAllocationOnFrame() = 0;
  /// Forgets every frame; the first step of the end-of-run reset.
  virtual void resetExecutor() = 0;
  virtual ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
  interpretFunction(mlir::Region &body,
                    llvm::ArrayRef<mlir::Attribute> args) = 0;
  /// Wraps `error` in one entry per active frame.
  virtual ErrorTree addStackTrace(ErrorTree error) = 0;
  /// Maps the running operation's one result to the index `value`; an
  /// interpreter may keep it unboxed instead of making its attribute.
  virtual void mapIndexResult(int64_t value);
  /// Maps the running operation's one result to the pointer of `type` at
  /// `address`; an interpreter may keep it unboxed instead of making its
  /// attribute, one per address a program touches.
  virtual void mapPointerResult(int64_t address, mlir::Type type);
  /// After a failed run: whether the run is to be repeated on the bodies as
  /// written, because it ran privately optimised copies and failed other
  /// than by its step budget (that failure is the optimised run's own).
  /// When it answers yes, the next run takes the plain bodies until
  /// `endPlainRetry`.
  virtual bool beginPlainRetry();
  virtual void endPlainRetry();

  //===--------------------------------------------------------------------===//
  // Target.
  //===--------------------------------------------------------------------===//

  /// Success when interpreter memory can model the target: its pointers in
  /// address space 0 are at least 32 bits wide.
  static ErrorOrSuccess checkTarget(TargetInfoAttr targetInfo);
  /// `nominal` scaled to the target's pointer width: unchanged for 64-bit
  /// pointers, halved and lowered by 250000000 for 32- to 63-bit pointers.
  static ErrorOr<int64_t> getScaledAddress(TargetInfoAttr targetInfo,
                                           int64_t nominal);
  /// The pointer size in bytes of `addressSpace`; address spaces the layout
  /// does not describe use address space 0.
  uint64_t getPointerSize(uint64_t addressSpace = 0) const;
  /// Success, or why this state's target cannot be interpreted; every
  /// allocation then fails with that error.
  ErrorOrSuccess getTargetStatus() const;

  mlir::MLIRContext *getContext() const { return context; }
  TargetInfoAttr getTargetInfo() const { return targetInfo; }
  /// The target's index width (`TargetInfoAttr::resolveIndexBitWidth`),
  /// resolved once: index operations ask for it at every step.
  std::optional<unsigned> getIndexBitWidth() const { return indexBitWidth; }

  //===--------------------------------------------------------------------===//
  // Memory.
  //===--------------------------------------------------------------------===//

  /// New zero-filled stack memory; the running frame is notified first.
  ErrorOr<int64_t> allocateStackMemory(uint64_t size, uint64_t alignment);
  /// New zero-filled stack memory for the allocation `site` makes. When the
  /// last stack blob is one `site` placed with the same size and alignment
  /// and its lifetime has ended, that blob is cleared and given again, so a
  /// loop that allocates in its body holds one blob, not one per iteration.
  ErrorOr<int64_t> allocateStackMemoryFor(const void *site, uint64_t size,
                                          uint64_t alignment);
  /// Removes the last `count` stack blobs, the blobs a returning frame
  /// placed (fewer when there are fewer: a frame is notified before
  /// placement, so an allocation that ran out of memory is counted without a
  /// blob). Their bytes are kept for later stack blobs of the same size and
  /// alignment.
  void releaseLastStackBlobs(uint64_t count);
  /// A lifetime start or end for the stack blob that begins at `address`;
  /// any other address is left alone.
  void markStackLifetime(int64_t address, bool ended);
  /// New zero-filled heap memory; size 0 gives the null address.
  ErrorOr<int64_t> allocateHeapMemory(uint64_t size, uint64_t alignment);
  ErrorOr<int64_t> allocatePersistentMemory(uint64_t size, uint64_t alignment,
                                            uint32_t addressSpace);
  /// New zero-filled stack memory for a value of `valueType`, belonging to
  /// no frame, as a pointer of `pointerType`.
  ErrorOr<PointerAttr> allocateInternalStackFor(mlir::Type valueType,
                                                mlir::Type pointerType);
  /// Drops one reference to the heap blob starting at `address`.
  ErrorOrSuccess freeHeapMemory(int64_t address);
  /// The const_global address of the handle's bytes, placed on first use.
  ErrorOr<int64_t> mapConstGlobalMemory(MemoryHandleAttr handle);

  /// The table whose range holds `address`, else the heap table.
  MemoryTable &getTableFor(int64_t address);
  MemoryTable &getTable(MemoryKind kind);

  /// Checks an access of `size` bytes at `address`.
  ErrorOr<BlobAccess> getMemory(int64_t address, uint64_t size);
  /// The bytes of a checked write of `size` bytes at `address`, with the
  /// marks of the range updated for `mark`. `addressSpace` gives the pointer
  /// size that pointer and symbol writes must have.
  ErrorOr<uint8_t *> getWritableMemory(int64_t address, uint64_t size,
                                       RegionMark mark, int32_t addressSpace);
  ErrorOr<const uint8_t *> getReadableMemory(int64_t address, uint64_t size);
  /// Copies the marks of [source, source + size) to destination after the
  /// bytes were copied.
  ErrorOrSuccess copyMarkedRegions(int64_t source, int64_t destination,
                                   uint64_t size);

  /// Reads the pointer-sized unsigned integer stored at `offset` of `blob`,
  /// zero-extended.
  int64_t readStoredAddress(const MemoryBlob &blob, int64_t offset) const;
  /// Whether `address` names a byte of a live blob or the end of one.
  bool resolvesToBlob(int64_t address);

  //===--------------------------------------------------------------------===//
  // Symbols.
  //===--------------------------------------------------------------------===//

  /// The slot of `symbol`, appended when it is new.
  uint64_t addSymbolToSymbolTable(mlir::TypedAttr symbol);
  ErrorOr<mlir::TypedAttr &> getSymbol(uint64_t slot);

  //===--------------------------------------------------------------------===//
  // Attribute encoding in memory.
  //===--------------------------------------------------------------------===//

  ErrorOrSuccess writeAttributeToMemory(int64_t address, mlir::TypedAttr value);
  ErrorOr<mlir::TypedAttr> readAttributeFromMemory(int64_t address,
                                                   mlir::Type type);
  ErrorOr<mlir::TypedAttr> readAttributeFromPointer(mlir::Attribute pointer,
                                                    mlir::Type type);
  /// What writing and reading an index attribute of `value` does, without
  /// the attribute.
  ErrorOrSuccess writeIndexToMemory(int64_t address, int64_t value);
  ErrorOr<int64_t> readIndexFromMemory(int64_t address);
  /// The address of new constant memory holding `value`.
  ErrorOr<int64_t> writeAttributeToConstantGlobalMemory(mlir::TypedAttr value,
                                                        uint64_t size,
                                                        uint64_t alignment);

  //===--------------------------------------------------------------------===//
  // Externalization and internalization.
  //===--------------------------------------------------------------------===//

  /// Turns every resolvable pointer inside `values` into a pointer into a
  /// memory image of the live memory.
  ErrorOrSuccess
  externalizeMemory(llvm::MutableArrayRef<mlir::Attribute> values,
                    std::optional<int64_t> selfAddress);
  /// Places the memory images inside `values` and turns their pointers and
  /// store-to-memory attributes into live pointers.
  ErrorOrSuccess
  internalizeMemory(llvm::MutableArrayRef<mlir::Attribute> values);

  //===--------------------------------------------------------------------===//
  // Values.
  //===--------------------------------------------------------------------===//

  /// The index constant `value`. Loops and recursions make the same small
  /// values over and over; a small table in front of the context's uniquer
  /// answers most of them without its hashing, locking and probing of a
  /// table as large as every integer the context holds. The attributes live
  /// as long as the context, so the table survives the end-of-run reset.
  mlir::IntegerAttr getIndexAttr(int64_t value);

  /// The value of an index operand as 64 bits, for hooks that take unboxed
  /// values (`OpBytecodeGenerator::takesUnboxedValues`): an unboxed operand,
  /// or an integer attribute of 64 bits. None for anything else. `operand`
  /// must be an element of the operand array the hook was given.
  std::optional<int64_t> getIndexValue(const mlir::Attribute &operand) const {
    if (unboxedMarker && operand == unboxedMarker) {
      if (getUnboxedPointerType(operand))
        return std::nullopt;
      return getUnboxedValue(operand);
    }
    const void *key = operand.getAsOpaquePointer();
    const IndexValueEntry &entry = indexValueCache[getIndexValueSlot(key)];
    if (key && entry.key == key)
      return entry.value;
    return readIndexAttr(operand);
  }

  /// The result of a conversion of the constant `input` to `type` that
  /// `rememberConversion` kept, or null. For conversions that are functions
  /// of their input and type alone: every comparison a condition tests is
  /// converted to a truth value of a SIMD type, and making that attribute
  /// anew hashes and probes the context's uniquer each time for one of two
  /// values. The attributes live as long as the context, so what is kept
  /// survives the end-of-run reset.
  mlir::Attribute lookupConversion(mlir::Attribute input,
                                   mlir::Type type) const {
    const ConversionEntry &entry =
        conversionCache[getConversionSlot(input, type)];
    if (entry.input == input && entry.type == type)
      return entry.result;
    return {};
  }
  void rememberConversion(mlir::Attribute input, mlir::Type type,
                          mlir::Attribute result) {
    conversionCache[getConversionSlot(input, type)] = {input, type, result};
  }

  /// A pointer operand: its address and pointer type.
  struct PointerValue {
    int64_t address;
    mlir::Type type;
  };
  /// The pointer an operand holds, unboxed or as a `PointerAttr`; none for
  /// anything else. `operand` must be an element of the operand array the
  /// hook was given.
  std::optional<PointerValue>
  getPointerValue(const mlir::Attribute &operand) const {
    if (unboxedMarker && operand == unboxedMarker) {
      mlir::Type type = getUnboxedPointerType(operand);
      if (!type)
        return std::nullopt;
      return PointerValue{getUnboxedValue(operand), type};
    }
    if (auto pointer = llvm::dyn_cast_if_present<PointerAttr>(operand))
      return PointerValue{pointer.getAddr(), pointer.getType()};
    return std::nullopt;
  }

  //===--------------------------------------------------------------------===//
  // Lifecycle.
  //===--------------------------------------------------------------------===//

  /// Ends a run: forgets the frames, every blob and the symbol table, and
  /// releases the arena so that memory does not grow with the number of
  /// runs. Compile-time globals keep their values.
  void resetAfterRun();

  //===--------------------------------------------------------------------===//
  // Region execution.
  //===--------------------------------------------------------------------===//

  /// Runs `region` as a function body with `args` (their memory images
  /// loaded first) and returns its results with their pointers externalized.
  /// A failure carries one stack-trace entry per active frame. Every exit
  /// ends with the end-of-run reset.
  ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
  executeRegion(mlir::Region &region, llvm::ArrayRef<mlir::Attribute> args);
  /// Runs a function that returns its value through a pointer passed as its
  /// last argument; `result` is the value's type or an initial value.
  ErrorTreeOr<mlir::TypedAttr>
  executeRegionWithResultSlot(mlir::Region &region,
                              llvm::ArrayRef<mlir::Attribute> args,
                              SmartVariant<mlir::Type, mlir::TypedAttr> result);

  mlir::MLIRContext *context;
  TargetInfoAttr targetInfo;
  MemoryTable heapTable;
  MemoryTable stackTable;
  MemoryTable constGlobalTable;
  MemoryTable persistentTable;
  std::vector<mlir::TypedAttr> symbolTable;
  Arena arena;
  llvm::DenseMap<mlir::StringAttr, mlir::Attribute> compilerGlobals;

  /// An interpreter that keeps index values unboxed hands them to hooks as
  /// this attribute, which no operation makes, in its operand array
  /// (`unboxedOperandBase`, `numUnboxedOperands` entries); the value of the
  /// marker at position i is `unboxedOperands[i]`. Null when values are never
  /// unboxed. An interpreter that keeps pointers unboxed as well sets
  /// `unboxedOperandTypes`: entry i is the pointer type of an unboxed pointer,
  /// whose address is `unboxedOperands[i]`, and null for an index value.
  mlir::Attribute unboxedMarker;
  const mlir::Attribute *unboxedOperandBase = nullptr;
  const int64_t *unboxedOperands = nullptr;
  const mlir::Type *unboxedOperandTypes = nullptr;
  size_t numUnboxedOperands = 0;

  /// The value of an unboxed marker that a hook handed back; it must lie in
  /// the operand array.
  int64_t getUnboxedValue(const mlir::Attribute &marker) const {
    return unboxedOperands[getUnboxedPosition(marker)];
  }
  /// The pointer type of an unboxed marker that holds a pointer; null for an
  /// index value.
  mlir::Type getUnboxedPointerType(const mlir::Attribute &marker) const {
    if (!unboxedOperandTypes)
      return mlir::Type();
    return unboxedOperandTypes[getUnboxedPosition(marker)];
  }
  /// The attribute of a value that may be an unboxed marker.
  mlir::Attribute box(const mlir::Attribute &value) {
    if (!unboxedMarker || value != unboxedMarker)
      return value;
    if (mlir::Type type = getUnboxedPointerType(value))
      return PointerAttr::get(context, getUnboxedValue(value), type);
    return getIndexAttr(getUnboxedValue(value));
  }

private:
  size_t getUnboxedPosition(const mlir::Attribute &marker) const {
    std::ptrdiff_t position = &marker - unboxedOperandBase;
    if (position < 0 || size_t(position) >= numUnboxedOperands)
      llvm::report_fatal_error("an unboxed value was passed on outside the "
                               "operand array it was handed in");
    return size_t(position);
  }
  mlir::Type getIndexType() {
    if (!indexType)
      indexType = mlir::IndexType::get(context);
    return indexType;
  }
  /// Zeroes the bytes of a blob just placed.
  static void clearBytes(MemoryBlob &blob);
  ErrorOr<int64_t> allocateIn(MemoryTable &table, uint64_t size,
                              uint64_t alignment, uint32_t addressSpace);

  /// The bytes of released stack blobs by (size, alignment): calls and
  /// returns then take no new arena memory per call.
  llvm::DenseMap<std::pair<uint64_t, uint64_t>, llvm::SmallVector<uint8_t *, 2>>
      spareStackBytes;
  /// Set when the target's pointers are too narrow for the address scheme.
  bool unsupportedTarget = false;
  std::optional<unsigned> indexBitWidth;

  struct IndexAttrEntry {
    int64_t value = 0;
    mlir::IntegerAttr attr;
  };
  static constexpr unsigned kIndexAttrCacheBits = 8;
  std::array<IndexAttrEntry, 1u << kIndexAttrCacheBits> indexAttrCache;

  /// The way back: the values of the 64-bit integer attributes read last.
  /// Reading one from its attribute copies its APInt out of the context, on
  /// every operand of every index operation.
  struct IndexValueEntry {
    const void *key = nullptr;
    int64_t value = 0;
  };
  static size_t getIndexValueSlot(const void *key) {
    return (reinterpret_cast<uintptr_t>(key) >> 4) &
           ((1u << kIndexAttrCacheBits) - 1);
  }
  /// The value of a 64-bit integer attribute, remembered for the next read.
  std::optional<int64_t> readIndexAttr(mlir::Attribute operand) const;
  mutable std::array<IndexValueEntry, 1u << kIndexAttrCacheBits>
      indexValueCache;
  mlir::Type indexType;

  struct ConversionEntry {
    mlir::Attribute input;
    mlir::Type type;
    mlir::Attribute result;
  };
  static constexpr unsigned kConversionCacheBits = 6;
  static size_t getConversionSlot(mlir::Attribute input, mlir::Type type) {
    uintptr_t key = reinterpret_cast<uintptr_t>(input.getAsOpaquePointer()) ^
                    (reinterpret_cast<uintptr_t>(type.getAsOpaquePointer()) >>
                     kConversionCacheBits);
    return (key >> 4) & ((1u << kConversionCacheBits) - 1);
  }
  std::array<ConversionEntry, 1u << kConversionCacheBits> conversionCache;
};

} // namespace Q

#endif // BROX_INTERPRETER_INTERPRETERSTATE_H
