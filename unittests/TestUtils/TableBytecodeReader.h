//===- TableBytecodeReader.h - Dialect entries over tables ------*- C++ -*-===//
//
// Reads one dialect bytecode entry the way MLIR's reader hands it to a
// dialect, with MLIR's primitive encodings, but resolves references to
// attributes, types and strings as indices into plain tables. Tests and fuzz
// targets drive a dialect's entry readers with it, without a whole file.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_TABLEBYTECODEREADER_H
#define UNITTESTS_TESTUTILS_TABLEBYTECODEREADER_H

#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/Bytecode/Encoding.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/Location.h"

#include <string>
#include <utility>
#include <vector>

namespace Q::Testing {

/// Attribute and type references are indices into their tables; an optional
/// attribute is 0 for none or its index plus one; a string is an index into
/// the string table.
class TableBytecodeReader : public mlir::DialectBytecodeReader {
public:
  TableBytecodeReader(mlir::MLIRContext *context, llvm::ArrayRef<uint8_t> bytes,
                      std::vector<mlir::Attribute> attributes = {},
                      std::vector<mlir::Type> types = {},
                      std::vector<std::string> strings = {})
      : context(context), cursor(bytes), attributes(std::move(attributes)),
        types(std::move(types)), strings(std::move(strings)) {}

  mlir::InFlightDiagnostic emitError(const llvm::Twine &msg) const override {
    return mlir::emitError(mlir::UnknownLoc::get(context), msg);
  }
  mlir::FailureOr<const mlir::DialectVersion *>
  getDialectVersion(llvm::StringRef) const override {
    return mlir::failure();
  }
  mlir::MLIRContext *getContext() const override { return context; }
  uint64_t getBytecodeVersion() const override {
    return mlir::bytecode::BytecodeVersion::kVersion;
  }

  mlir::LogicalResult readAttribute(mlir::Attribute &result) override {
    return readReference(attributes, result, "attribute");
  }
  mlir::LogicalResult readOptionalAttribute(mlir::Attribute &result) override {
    uint64_t index;
    if (mlir::failed(readVarInt(index)))
      return mlir::failure();
    if (index == 0) {
      result = {};
      return mlir::success();
    }
    if (index > attributes.size())
      return emitError("invalid attribute index");
    result = attributes[index - 1];
    return mlir::success();
  }
  mlir::LogicalResult readType(mlir::Type &result) override {
    return readReference(types, result, "type");
  }
  mlir::LogicalResult readVarInt(uint64_t &result) override {
    if (!cursor.readVarInt(result))
      return emitError("unexpected end of data");
    return mlir::success();
  }
  mlir::LogicalResult readSignedVarInt(int64_t &result) override {
    uint64_t raw;
    if (mlir::failed(readVarInt(raw)))
      return mlir::failure();
    result = int64_t(raw >> 1) ^ -int64_t(raw & 1);
    return mlir::success();
  }
  /// Only flag bytes: the system's dialects write no wider known-width
  /// integers.
  mlir::FailureOr<llvm::APInt>
  readAPIntWithKnownWidth(unsigned bitWidth) override {
    uint8_t byte;
    if (bitWidth > 8 || !cursor.readByte(byte))
      return emitError("unexpected end of data");
    return llvm::APInt(bitWidth, byte, /*isSigned=*/false,
                       /*implicitTrunc=*/true);
  }
  mlir::FailureOr<llvm::APFloat>
  readAPFloatWithKnownSemantics(const llvm::fltSemantics &) override {
    return emitError("the dialect reads no floats");
  }
  mlir::LogicalResult readString(llvm::StringRef &result) override {
    uint64_t index;
    if (mlir::failed(readVarInt(index)))
      return mlir::failure();
    if (index >= strings.size())
      return emitError("invalid string index");
    result = strings[index];
    return mlir::success();
  }
  mlir::LogicalResult readBlob(llvm::ArrayRef<char> &result) override {
    uint64_t size;
    llvm::ArrayRef<uint8_t> bytes;
    if (mlir::failed(readVarInt(size)) || !cursor.readBytes(size, bytes))
      return emitError("unexpected end of data");
    result = {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
    return mlir::success();
  }
  mlir::LogicalResult readBool(bool &result) override {
    uint8_t byte;
    if (!cursor.readByte(byte))
      return emitError("unexpected end of data");
    result = byte != 0;
    return mlir::success();
  }
  mlir::FailureOr<mlir::AsmDialectResourceHandle>
  readResourceHandle() override {
    return emitError("the dialect reads no resources");
  }

  /// Bytes of the entry not read yet.
  size_t remaining() const { return cursor.size(); }

private:
  template <typename T>
  mlir::LogicalResult readReference(const std::vector<T> &table, T &result,
                                    llvm::StringRef kind) {
    uint64_t index;
    if (mlir::failed(readVarInt(index)))
      return mlir::failure();
    if (index >= table.size())
      return emitError("invalid ") << kind << " index";
    result = table[index];
    return mlir::success();
  }

  mlir::MLIRContext *context;
  BytecodeCursor cursor;
  std::vector<mlir::Attribute> attributes;
  std::vector<mlir::Type> types;
  std::vector<std::string> strings;
};

/// Reads one entry of `dialect`'s encoding from `input`, as the entry fuzz
/// targets drive a dialect: the first byte chooses a type (odd) or an
/// attribute (even), and the rest is the entry, read over the tables.
inline void readEntryFromInput(mlir::Dialect *dialect,
                               llvm::ArrayRef<uint8_t> input,
                               std::vector<mlir::Attribute> attributes,
                               std::vector<mlir::Type> types,
                               std::vector<std::string> strings = {}) {
  if (input.empty())
    return;
  const auto *interface =
      dialect->getRegisteredInterface<mlir::BytecodeDialectInterface>();
  TableBytecodeReader reader(dialect->getContext(), input.drop_front(),
                             std::move(attributes), std::move(types),
                             std::move(strings));
  if (input.front() & 1)
    (void)interface->readType(reader);
  else
    (void)interface->readAttribute(reader);
}

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_TABLEBYTECODEREADER_H
