//===- BytecodeReading.h - One operation from a bytecode buffer -*- C++ -*-===//

#ifndef SUPPORT_MLIR_BYTECODEREADING_H
#define SUPPORT_MLIR_BYTECODEREADING_H

#include "Support/ErrorOr.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/Support/MemoryBufferRef.h"

#include <cstdint>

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
/// attribute and type offset, properties and IR sections, and that the
/// sections hold the entries they declare. Reads no attribute, type or
/// operation. A file whose framing does not parse passes: MLIR's reader
/// rejects it before it reads any section.
ErrorOrSuccess checkBytecodeCounts(llvm::MemoryBufferRef buffer);

/// The one top-level operation of a buffer of MLIR bytecode, owned by the
/// caller; null when reading fails or the buffer holds no operation or more
/// than one. Reading problems go to the context's diagnostic handler; the
/// counts are checked first (checkBytecodeCounts).
mlir::OwningOpRef<mlir::Operation *>
readOpFromBytecodeFile(llvm::MemoryBufferRef buffer,
                       const mlir::ParserConfig &config);

} // namespace Q

#endif // SUPPORT_MLIR_BYTECODEREADING_H
