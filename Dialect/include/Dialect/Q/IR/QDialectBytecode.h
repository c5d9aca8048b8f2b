//===- QDialectBytecode.h - Bytecode encoding of the Q dialect --*- C++ -*-===//
//
// How MLIR bytecode stores the dialect's attributes and types. The encoding
// is a stored format: files written by one build are read by another, so its
// codes, fields and their order never change. The device attributes have no
// encoding of their own and travel in their textual form.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QDIALECTBYTECODE_H
#define SUPPORT_QDIALECT_QDIALECTBYTECODE_H

#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/Support/LLVM.h"

#include <cstdint>
#include <optional>

namespace Q {

class QDialectBytecodeInterface : public mlir::BytecodeDialectInterface {
public:
  explicit QDialectBytecodeInterface(mlir::Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  mlir::Attribute
  readAttribute(mlir::DialectBytecodeReader &reader) const override;
  mlir::Type readType(mlir::DialectBytecodeReader &reader) const override;

  mlir::LogicalResult
  writeAttribute(mlir::Attribute attribute,
                 mlir::DialectBytecodeWriter &writer) const override;
  mlir::LogicalResult
  writeType(mlir::Type type,
            mlir::DialectBytecodeWriter &writer) const override;
};

/// Reads a presence flag byte, then the value with `readFn(reader, value)`
/// when the flag is 1. Any flag other than 0 or 1 is malformed input.
template <typename T, typename ReadFn>
mlir::LogicalResult readOptional(mlir::DialectBytecodeReader &reader,
                                 std::optional<T> &value, ReadFn &&readFn) {
  mlir::FailureOr<uint64_t> flag = readFlagByte(reader);
  if (mlir::failed(flag))
    return mlir::failure();
  switch (*flag) {
  case 0:
    value.reset();
    return mlir::success();
  case 1: {
    T present{};
    if (mlir::failed(readFn(reader, present)))
      return mlir::failure();
    value = std::move(present);
    return mlir::success();
  }
  default:
    return reader.emitError()
           << "invalid presence flag " << *flag << "; expected 0 or 1";
  }
}

/// Reads a varint into a signed value; the writer stores it as unsigned.
mlir::LogicalResult readIntegral(mlir::DialectBytecodeReader &reader,
                                 int64_t &value);

} // namespace Q

#endif // SUPPORT_QDIALECT_QDIALECTBYTECODE_H
