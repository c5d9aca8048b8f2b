//===- BytecodeReading.h - One operation from a bytecode buffer -*- C++ -*-===//

#ifndef SUPPORT_MLIR_BYTECODEREADING_H
#define SUPPORT_MLIR_BYTECODEREADING_H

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
  bool skipPadding(uint64_t alignment);

private:
  llvm::ArrayRef<uint8_t> rest;
};

/// The one top-level operation of a buffer of MLIR bytecode, owned by the
/// caller; null when reading fails or the buffer holds no operation or more
/// than one. Reading problems go to the context's diagnostic handler.
mlir::OwningOpRef<mlir::Operation *>
readOpFromBytecodeFile(llvm::MemoryBufferRef buffer,
                       const mlir::ParserConfig &config);

} // namespace Q

#endif // SUPPORT_MLIR_BYTECODEREADING_H
