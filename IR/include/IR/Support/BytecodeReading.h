//===- BytecodeReading.h - Reading MLIR bytecode safely ---------*- C++ -*-===//

#ifndef SUPPORT_MLIR_BYTECODEREADING_H
#define SUPPORT_MLIR_BYTECODEREADING_H

#include "Support/ErrorOr.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/AsmState.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/APInt.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/MemoryBufferRef.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace Q {

/// Reads MLIR's bytecode primitives; every read stays within the bytes.
class BytecodeCursor {
public:
  explicit BytecodeCursor(llvm::ArrayRef<uint8_t> bytes) : rest(bytes) {}

  bool empty() const { return rest.empty(); }
  /// The bytes not read yet.
  uint64_t size() const { return rest.size(); }

  bool readByte(uint8_t &byte);
  bool readBytes(uint64_t count, llvm::ArrayRef<uint8_t> &bytes);

  /// A prefix varint: the trailing zero bits of the first byte, plus one,
  /// give its length; a zero first byte is followed by eight raw bytes.
  bool readVarInt(uint64_t &value);

  /// Skips the padding that aligns the next byte's address to `alignment`.
  /// Only the low 32 bits of `alignment` count, as in MLIR's reader.
  bool skipPadding(uint64_t alignment);

  /// A section as MLIR frames it: an id byte whose high bit flags an
  /// alignment, the length, the alignment and its padding, the data.
  bool readSection(uint8_t &id, llvm::ArrayRef<uint8_t> &data);

private:
  llvm::ArrayRef<uint8_t> rest;
};

/// Checks that every count by which MLIR's reader sizes a table or an
/// allocation fits in the bytes that follow it, in the string, dialect,
/// attribute and type offset, properties and IR sections and in the lists of
/// the builtin dialect's attributes and types, and that the sections hold
/// the entries they declare. Builds no attribute, type or operation. A
/// buffer without MLIR's bytecode magic is refused; any other file whose
/// framing does not parse passes: MLIR's reader, eager or lazy, rejects it
/// before it reads any section.
ErrorOrSuccess checkBytecodeCounts(llvm::MemoryBufferRef buffer);

/// The one top-level operation of a buffer of MLIR bytecode, owned by the
/// caller; null when reading fails or the buffer holds no operation or more
/// than one. Reading problems and a wrong number of operations go to the
/// context's diagnostic handler; the counts are checked first
/// (checkBytecodeCounts).
mlir::OwningOpRef<mlir::Operation *>
readOpFromBytecodeFile(llvm::MemoryBufferRef buffer,
                       const mlir::ParserConfig &config);

//===----------------------------------------------------------------------===//
// Fields of dialect entries
//===----------------------------------------------------------------------===//
//
// The dialects' hand-written entry readers read outside input: every count,
// flag and narrowed number below is checked before it is used.

namespace Detail {
/// Bookkeeping of `readNestedEntry`: whether one more entry may be read now
/// (reporting why not), and the outcome of the one that was.
bool enterNestedEntry(mlir::DialectBytecodeReader &reader);
void leaveNestedEntry(bool succeeded);
} // namespace Detail

/// Reads one attribute or type entry of a dialect of ours with
/// `read(reader)`. MLIR's reader reads an entry's references on demand,
/// inside the entry's own read, so a damaged reference that makes an entry
/// contain itself would recurse until the stack runs out; past a certain
/// depth it defers a reference instead, failing the entry without an error
/// to read it again later, so entries that refer to each other in a cycle
/// are deferred forever. Every dialect's `readAttribute` and `readType` go
/// through here, and the depth and the failures in a row are counted for
/// all of them together, so that a cycle through several dialects ends too.
template <typename ReadFn>
auto readNestedEntry(mlir::DialectBytecodeReader &reader, ReadFn &&read)
    -> decltype(read(reader)) {
  if (!Detail::enterNestedEntry(reader))
    return {};
  auto result = read(reader);
  Detail::leaveNestedEntry(static_cast<bool>(result));
  return result;
}

/// Reads a count, then that many elements with `readElement(element)`. The
/// count comes from the file: nothing is reserved for it up front, so a
/// damaged count fails at the end of the data instead of allocating.
template <typename T, typename ReadElementFn>
mlir::LogicalResult readListOf(mlir::DialectBytecodeReader &reader,
                               llvm::SmallVectorImpl<T> &elements,
                               ReadElementFn &&readElement) {
  uint64_t count;
  if (mlir::failed(reader.readVarInt(count)))
    return mlir::failure();
  for (uint64_t i = 0; i < count; ++i) {
    T element{};
    if (mlir::failed(readElement(element)))
      return mlir::failure();
    elements.push_back(element);
  }
  return mlir::success();
}

/// A count, then that many attributes of class T.
template <typename T>
mlir::LogicalResult readAttributeList(mlir::DialectBytecodeReader &reader,
                                      llvm::SmallVectorImpl<T> &elements) {
  return readListOf(reader, elements,
                    [&](T &element) { return reader.readAttribute(element); });
}

/// A count, then that many types of class T.
template <typename T>
mlir::LogicalResult readTypeList(mlir::DialectBytecodeReader &reader,
                                 llvm::SmallVectorImpl<T> &elements) {
  return readListOf(reader, elements,
                    [&](T &element) { return reader.readType(element); });
}

/// A flag stored in one byte, written as a bool or a 1-bit integer. Reading
/// the byte as 8 bits keeps a damaged byte such as 2 a plain number for the
/// caller to reject.
inline mlir::FailureOr<uint64_t>
readFlagByte(mlir::DialectBytecodeReader &reader) {
  mlir::FailureOr<llvm::APInt> byte = reader.readAPIntWithKnownWidth(8);
  if (mlir::failed(byte))
    return mlir::failure();
  return byte->getZExtValue();
}

/// A varint narrowed to `IntT`; a value that does not fit is handed to
/// `reportTooWide(raw)`, which emits the caller's error, and fails.
template <typename IntT, typename ReportFn>
mlir::LogicalResult readNarrowVarInt(mlir::DialectBytecodeReader &reader,
                                     IntT &value, ReportFn &&reportTooWide) {
  static_assert(std::is_unsigned_v<IntT>, "varints are unsigned");
  uint64_t raw;
  if (mlir::failed(reader.readVarInt(raw)))
    return mlir::failure();
  if (raw > std::numeric_limits<IntT>::max()) {
    (void)reportTooWide(raw);
    return mlir::failure();
  }
  value = static_cast<IntT>(raw);
  return mlir::success();
}

/// Blobs are written and read as chars; the dialects keep bytes.
inline llvm::ArrayRef<char> asChars(llvm::ArrayRef<uint8_t> bytes) {
  return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

inline llvm::ArrayRef<uint8_t> asBytes(llvm::ArrayRef<char> chars) {
  return {reinterpret_cast<const uint8_t *>(chars.data()), chars.size()};
}

} // namespace Q

#endif // SUPPORT_MLIR_BYTECODEREADING_H
