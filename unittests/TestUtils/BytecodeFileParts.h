//===- BytecodeFileParts.h - Taking bytecode files apart --------*- C++ -*-===//
//
// Tests that craft or damage bytecode take a file MLIR wrote apart into its
// header and sections, change what they test, and put it together again.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_BYTECODEFILEPARTS_H
#define UNITTESTS_TESTUTILS_BYTECODEFILEPARTS_H

#include "IR/Support/BytecodeReading.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Q::Testing {

/// Appends MLIR's prefix varint to `out` (a container of bytes or chars):
/// the trailing zero bits of the first byte, plus one, give the byte count;
/// a zero first byte is followed by eight raw bytes.
template <typename Container>
void appendVarInt(Container &out, uint64_t value) {
  using Byte = typename Container::value_type;
  if (value >= uint64_t(1) << 56) {
    out.push_back(0);
    for (unsigned i = 0; i < 8; ++i)
      out.push_back(Byte(value >> (8 * i)));
    return;
  }
  unsigned count = 1;
  while (value >= uint64_t(1) << (7 * count))
    ++count;
  uint64_t encoded = (value << count) | (uint64_t(1) << (count - 1));
  for (unsigned i = 0; i < count; ++i)
    out.push_back(Byte(encoded >> (8 * i)));
}

/// A file's header (magic, version, producer) and its sections, in order.
struct BytecodeFileParts {
  std::string header;
  std::vector<std::pair<uint8_t, std::string>> sections;

  /// The parts of `file`, or none when it is cut short or holds an aligned
  /// section (whose padding joining would not make again).
  static std::optional<BytecodeFileParts> split(llvm::StringRef file) {
    BytecodeCursor cursor(llvm::ArrayRef<uint8_t>(
        reinterpret_cast<const uint8_t *>(file.data()), file.size()));
    llvm::ArrayRef<uint8_t> magic;
    uint64_t version;
    if (!cursor.readBytes(4, magic) || !cursor.readVarInt(version))
      return std::nullopt;
    for (uint8_t byte = 1; byte != 0;)
      if (!cursor.readByte(byte))
        return std::nullopt;
    BytecodeFileParts parts;
    parts.header = file.drop_back(cursor.size()).str();
    while (!cursor.empty()) {
      uint8_t id;
      uint64_t length;
      llvm::ArrayRef<uint8_t> data;
      if (!cursor.readByte(id) || (id & 0x80) || !cursor.readVarInt(length) ||
          !cursor.readBytes(length, data))
        return std::nullopt;
      parts.sections.emplace_back(
          id, std::string(reinterpret_cast<const char *>(data.data()),
                          data.size()));
    }
    return parts;
  }

  std::string join() const {
    std::string file = header;
    for (const auto &[id, data] : sections) {
      file.push_back(char(id));
      appendVarInt(file, data.size());
      file += data;
    }
    return file;
  }

  /// The section `id`, or null when the file has none.
  std::string *find(uint8_t id) {
    for (auto &[sectionId, data] : sections)
      if (sectionId == id)
        return &data;
    return nullptr;
  }

  /// The section `id`, added empty at the end when the file has none.
  std::string &section(uint8_t id) {
    if (std::string *data = find(id))
      return *data;
    return sections.emplace_back(id, std::string()).second;
  }
};

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_BYTECODEFILEPARTS_H
