//===- BytecodeReading.cpp - One operation from a bytecode buffer ---------===//
//
// Buffers come from files and caches, so they may be damaged or crafted.
// MLIR's reader sizes some of its tables from counts in the file before it
// reads what they count, and fills the attribute and type table from dialect
// groups without checking them against the table's size. Those counts are
// checked here first; everything else is left to MLIR's reader, which
// reports it.
//
//===----------------------------------------------------------------------===//

#include "Support/MLIR/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Bytecode/Encoding.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MathExtras.h"

#include <array>
#include <cstdint>
#include <optional>

using namespace mlir;

bool Q::BytecodeCursor::readByte(uint8_t &byte) {
  if (rest.empty())
    return false;
  byte = rest.front();
  rest = rest.drop_front();
  return true;
}

bool Q::BytecodeCursor::readBytes(uint64_t count,
                                  llvm::ArrayRef<uint8_t> &bytes) {
  if (count > rest.size())
    return false;
  bytes = rest.take_front(count);
  rest = rest.drop_front(count);
  return true;
}

bool Q::BytecodeCursor::readVarInt(uint64_t &value) {
  uint8_t first;
  if (!readByte(first))
    return false;
  unsigned length = first == 0 ? 9 : llvm::countr_zero(first) + 1;
  llvm::ArrayRef<uint8_t> tail;
  if (!readBytes(length - 1, tail))
    return false;
  uint64_t raw = 0;
  for (auto [index, byte] : llvm::enumerate(tail))
    raw |= uint64_t(byte) << (8 * index);
  value = length == 9 ? raw : ((raw << 8) | first) >> length;
  return true;
}

bool Q::BytecodeCursor::skipPadding(uint64_t alignment) {
  if (!llvm::isPowerOf2_64(alignment))
    return false;
  uint8_t padding;
  while (reinterpret_cast<uintptr_t>(rest.data()) & (alignment - 1))
    if (!readByte(padding) || padding != bytecode::kAlignmentByte)
      return false;
  return true;
}

namespace {

/// What the check found: nothing to object to (including structure it could
/// not follow, which MLIR's reader reports itself), or the offending table.
using Finding = std::optional<llvm::StringLiteral>;

/// Whether `count` entries, of at least one byte each, fit in the rest of
/// the section.
bool countFits(Q::BytecodeCursor &section, uint64_t &count) {
  return section.readVarInt(count) && count <= section.size();
}

/// The attribute and type offsets: two counts, then for each of the two
/// tables, dialect groups that together hold exactly the table's entries.
Finding checkAttrTypeOffsets(llvm::ArrayRef<uint8_t> data) {
  Q::BytecodeCursor section(data);
  uint64_t numAttributes, numTypes;
  if (!section.readVarInt(numAttributes) || !section.readVarInt(numTypes))
    return std::nullopt;
  if (numAttributes > section.size() ||
      numTypes > section.size() - numAttributes)
    return llvm::StringLiteral("attribute and type offset");
  for (uint64_t left : {numAttributes, numTypes}) {
    while (left != 0) {
      uint64_t dialect, numEntries, offset;
      if (!section.readVarInt(dialect) || !section.readVarInt(numEntries))
        return std::nullopt;
      if (numEntries > left)
        return llvm::StringLiteral("attribute and type offset");
      for (uint64_t i = 0; i < numEntries; ++i)
        if (!section.readVarInt(offset))
          return std::nullopt;
      left -= numEntries;
    }
  }
  return std::nullopt;
}

Finding checkTableCounts(llvm::ArrayRef<uint8_t> buffer) {
  Q::BytecodeCursor file(buffer);
  llvm::ArrayRef<uint8_t> magic;
  uint64_t version;
  if (!file.readBytes(4, magic) ||
      llvm::StringRef(reinterpret_cast<const char *>(magic.data()), 4) !=
          "ML\xEFR" ||
      !file.readVarInt(version))
    return std::nullopt;
  for (uint8_t byte = 1; byte != 0;)
    if (!file.readByte(byte))
      return std::nullopt;

  std::array<std::optional<llvm::ArrayRef<uint8_t>>,
             bytecode::Section::kNumSections>
      sections;
  while (!file.empty()) {
    uint8_t idAndAligned;
    uint64_t length, alignment;
    llvm::ArrayRef<uint8_t> data;
    if (!file.readByte(idAndAligned) || !file.readVarInt(length))
      return std::nullopt;
    if ((idAndAligned & 0x80) &&
        (!file.readVarInt(alignment) || !file.skipPadding(alignment)))
      return std::nullopt;
    uint8_t id = idAndAligned & 0x7F;
    if (!file.readBytes(length, data) || id >= sections.size() || sections[id])
      return std::nullopt;
    sections[id] = data;
  }

  uint64_t count;
  auto leadingCountFits = [&](bytecode::Section::ID id) {
    if (!sections[id] || sections[id]->empty())
      return true;
    Q::BytecodeCursor section(*sections[id]);
    return countFits(section, count);
  };
  if (!leadingCountFits(bytecode::Section::kString))
    return llvm::StringLiteral("string");
  if (!leadingCountFits(bytecode::Section::kDialect))
    return llvm::StringLiteral("dialect");
  if (!leadingCountFits(bytecode::Section::kProperties))
    return llvm::StringLiteral("properties");
  if (sections[bytecode::Section::kAttrTypeOffset])
    return checkAttrTypeOffsets(*sections[bytecode::Section::kAttrTypeOffset]);
  return std::nullopt;
}

} // namespace

OwningOpRef<Operation *> Q::readOpFromBytecodeFile(llvm::MemoryBufferRef buffer,
                                                   const ParserConfig &config) {
  llvm::ArrayRef<uint8_t> bytes(
      reinterpret_cast<const uint8_t *>(buffer.getBufferStart()),
      buffer.getBufferSize());
  if (Finding table = checkTableCounts(bytes)) {
    MLIRContext *context = config.getContext();
    emitError(FileLineColLoc::get(
        StringAttr::get(context, buffer.getBufferIdentifier()), 0, 0))
        << "malformed bytecode: the " << *table
        << " section counts more entries than it holds";
    return {};
  }

  // Whatever the read leaves in the block dies with it on every path.
  Block block;
  if (failed(readBytecodeFile(buffer, &block, config)) ||
      !llvm::hasSingleElement(block))
    return {};
  Operation &op = block.front();
  op.remove();
  return &op;
}
