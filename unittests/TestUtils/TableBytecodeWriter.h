//===- TableBytecodeWriter.h - Dialect entries over tables ------*- C++ -*-===//
//
// The partner of TableBytecodeReader: writes one dialect bytecode entry with
// MLIR's primitive encodings, and references to attributes, types and
// strings as indices into plain tables that the reader takes back. Tests
// check a dialect's stored layout with it, byte by byte, and hand what it
// wrote to the reader.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_TABLEBYTECODEWRITER_H
#define UNITTESTS_TESTUTILS_TABLEBYTECODEWRITER_H

#include "TestUtils/BytecodeFileParts.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/Bytecode/Encoding.h"
#include "llvm/ADT/STLExtras.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Q::Testing {

using Bytes = std::vector<uint8_t>;

/// MLIR's signed varints are zigzag encoded: the sign goes to the low bit.
inline uint64_t zigzag(int64_t value) {
  return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}

inline Bytes varInt(uint64_t value) {
  Bytes out;
  appendVarInt(out, value);
  return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

/// What a dialect's entries hold besides attributes, types, varints and
/// bools. Writing anything else fails the test: a dialect that starts to
/// write it needs tests of its own for it.
struct EntryContents {
  /// 0 for none, else the attribute's index plus one.
  bool optionalAttributes = false;
  bool signedVarInts = false;
  /// Integers of a known width of at most 8 bits, as one byte.
  bool flagBytes = false;
  /// One string table index per write.
  bool strings = false;
  bool blobs = false;
};

/// References go to the tables in the order they are first written.
class TableBytecodeWriter : public mlir::DialectBytecodeWriter {
public:
  explicit TableBytecodeWriter(EntryContents contents) : contents(contents) {}

  void writeAttribute(mlir::Attribute attr) override {
    appendVarInt(bytes, indexOf(attributes, attr));
  }
  void writeOptionalAttribute(mlir::Attribute attr) override {
    if (!contents.optionalAttributes) {
      ADD_FAILURE() << "the dialect writes no optional attributes";
      return;
    }
    appendVarInt(bytes, attr ? indexOf(attributes, attr) + 1 : 0);
  }
  void writeType(mlir::Type type) override {
    appendVarInt(bytes, indexOf(types, type));
  }
  void writeResourceHandle(const mlir::AsmDialectResourceHandle &) override {
    ADD_FAILURE() << "the dialect writes no resources";
  }
  void writeVarInt(uint64_t value) override { appendVarInt(bytes, value); }
  void writeSignedVarInt(int64_t value) override {
    if (!contents.signedVarInts) {
      ADD_FAILURE() << "the dialect writes no signed numbers";
      return;
    }
    appendVarInt(bytes, zigzag(value));
  }
  void writeAPIntWithKnownWidth(const llvm::APInt &value) override {
    if (!contents.flagBytes) {
      ADD_FAILURE() << "the dialect writes no integers of known width";
      return;
    }
    ASSERT_LE(value.getBitWidth(), 8u) << "only flag bytes are expected";
    bytes.push_back(uint8_t(value.getZExtValue()));
  }
  void writeAPFloatWithKnownSemantics(const llvm::APFloat &) override {
    ADD_FAILURE() << "the dialect writes no floats";
  }
  void writeOwnedString(llvm::StringRef str) override {
    if (!contents.strings) {
      ADD_FAILURE() << "the dialect writes no strings";
      return;
    }
    appendVarInt(bytes, strings.size());
    strings.push_back(str.str());
  }
  void writeOwnedBlob(llvm::ArrayRef<char> blob) override {
    if (!contents.blobs) {
      ADD_FAILURE() << "the dialect writes no blobs";
      return;
    }
    appendVarInt(bytes, blob.size());
    bytes.insert(bytes.end(), blob.begin(), blob.end());
  }
  void writeOwnedBool(bool value) override { bytes.push_back(value); }
  int64_t getBytecodeVersion() const override {
    return mlir::bytecode::BytecodeVersion::kVersion;
  }
  mlir::FailureOr<const mlir::DialectVersion *>
  getDialectVersion(llvm::StringRef) const override {
    return mlir::failure();
  }

  Bytes bytes;
  std::vector<mlir::Attribute> attributes;
  std::vector<mlir::Type> types;
  std::vector<std::string> strings;

private:
  template <typename T> static uint64_t indexOf(std::vector<T> &table, T x) {
    auto it = llvm::find(table, x);
    if (it != table.end())
      return it - table.begin();
    table.push_back(x);
    return table.size() - 1;
  }

  EntryContents contents;
};

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_TABLEBYTECODEWRITER_H
