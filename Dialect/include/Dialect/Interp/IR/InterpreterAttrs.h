//===- InterpreterAttrs.h - Attributes of the interp dialect ----*- C++ -*-===//
//
// Interpreter values as attributes: pointers, constants bound for memory,
// uninitialized values, and images of interpreter memory (blobs with the
// pointers and symbol slots stored in them) that carry pointers from one run
// to another.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_INTERPRETERATTRS_H
#define BROX_INTERPRETER_INTERPRETERATTRS_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/Support/StorageUniquer.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/Hashing.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Q {

/// Whether `extent` bytes from `offset` lie inside `size` bytes. Written so
/// that no sum can overflow: offsets and extents may come from outside.
inline bool rangeFits(int64_t offset, uint64_t extent, uint64_t size) {
  return offset >= 0 && static_cast<uint64_t>(offset) <= size &&
         extent <= size - static_cast<uint64_t>(offset);
}

/// The interpreter address table a blob belongs to.
enum class MemoryKind : uint8_t {
  Heap = 0,
  Stack = 1,
  ConstGlobal = 2,
  Persistent = 3,
};

/// The highest memory kind; stored values above it are damage.
inline constexpr uint64_t kMaxMemoryKind =
    static_cast<uint64_t>(MemoryKind::Persistent);

/// Memory handles are copied into the context at their alignment; larger
/// alignments than this are refused so that outside input cannot make the
/// context allocator over-allocate.
inline constexpr uint64_t kMaxMemoryHandleAlignment = 4096;

/// The keyword of a memory kind ("heap", "stack", "const_global",
/// "persistent").
llvm::StringRef stringifyMemoryKind(MemoryKind kind);
/// The memory kind of a keyword, or none.
std::optional<MemoryKind> symbolizeMemoryKind(llvm::StringRef keyword);

/// One pointer stored inside a blob of a memory image.
struct PointerRegion {
  /// Where in the holding blob the pointer is stored.
  int64_t offset;
  /// The blob of the same memory space that the pointer points into.
  int64_t blobIndex;
  /// The addressed byte inside that blob.
  int64_t blobOffset;

  friend bool operator==(const PointerRegion &,
                         const PointerRegion &) = default;
};

inline llvm::hash_code hash_value(const PointerRegion &region) {
  return llvm::hash_combine(region.offset, region.blobIndex, region.blobOffset);
}

/// Bytes with the alignment they must have; the record does not own them.
struct AlignedBlob {
  uint64_t alignment = 1;
  const uint8_t *data = nullptr;
  uint64_t size = 0;
  /// The bytes are text and print as a quoted string.
  bool isString = false;

  llvm::ArrayRef<uint8_t> getBytes() const { return {data, size}; }

  /// A copy of the bytes in `allocator` at `alignment`, described by the
  /// returned record.
  AlignedBlob copyInto(mlir::StorageUniquer::StorageAllocator &allocator) const;

  friend bool operator==(const AlignedBlob &lhs, const AlignedBlob &rhs) {
    return lhs.alignment == rhs.alignment && lhs.isString == rhs.isString &&
           lhs.getBytes() == rhs.getBytes();
  }
};

inline llvm::hash_code hash_value(const AlignedBlob &blob) {
  return llvm::hash_combine(
      blob.alignment, blob.isString,
      llvm::hash_combine_range(blob.data, blob.data + blob.size));
}

/// An `AlignedBlob` that owns its bytes; what the text parser builds.
struct OwnedAlignedBlob {
  uint64_t alignment = 1;
  std::string bytes;
  bool isString = false;

  AlignedBlob getBlob() const {
    return {alignment, reinterpret_cast<const uint8_t *>(bytes.data()),
            bytes.size(), isString};
  }
};

} // namespace Q

#define GET_ATTRDEF_CLASSES
#include "Dialect/Interp/IR/InterpreterAttrs.h.inc"

namespace Q {

/// Whether the blob's memory outlives a run on its own: constant globals in
/// any address space and persistent memory outside address space 0.
bool isGlobalBlob(MemoryBlobAttr blob);

} // namespace Q

#endif // BROX_INTERPRETER_INTERPRETERATTRS_H
