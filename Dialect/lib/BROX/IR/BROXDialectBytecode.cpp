//===- BROXDialectBytecode.cpp - Bytecode of brox attributes and types ----===//
//
// The dialect's bytecode interface forwards to the entry readers and writers
// of the attributes (BROXAttrsBytecode.cpp) and types
// (BROXTypesBytecode.cpp). The kinds without a code are written in their
// textual form, which MLIR's writer falls back to when the dialect declines.
//
//===----------------------------------------------------------------------===//

#include "BROXBytecodeFields.h"

#include "Dialect/BROX/IR/BROXDialect.h"

using namespace Q::BROX;

namespace {

/// MLIR's reader reads an entry's references on demand, inside the entry's
/// own read, so a damaged reference that makes an entry contain itself
/// would recurse until the stack runs out. Real IR nests far less deeply.
constexpr unsigned kMaxNesting = 512;
thread_local unsigned nesting = 0;

/// Past a certain depth MLIR's reader defers a reference instead of
/// following it: the entry fails without an error and is read again later.
/// Entries that refer to each other in a cycle then fail and are deferred
/// forever. Reading a file makes progress in every few entry reads; this
/// many failures in a row without one success mean a cycle.
constexpr unsigned kMaxFailuresInARow = 100000;
thread_local unsigned failuresInARow = 0;

template <typename ReadFn>
auto readNested(mlir::DialectBytecodeReader &reader, ReadFn read)
    -> decltype(read(reader)) {
  if (nesting >= kMaxNesting) {
    reader.emitError() << "core attributes and types nest more than "
                       << kMaxNesting
                       << " deep; the bytecode is damaged, an entry may "
                          "refer to itself";
    return {};
  }
  if (failuresInARow >= kMaxFailuresInARow) {
    // Failing without reading a reference defers nothing, so the read of
    // the file ends.
    failuresInARow = 0;
    reader.emitError() << "core attributes and types refer to each other in "
                          "a cycle; the bytecode is damaged";
    return {};
  }
  ++nesting;
  auto result = read(reader);
  --nesting;
  if (result)
    failuresInARow = 0;
  else
    ++failuresInARow;
  return result;
}

} // namespace

mlir::Attribute BROXDialectBytecodeInterface::readAttribute(
    mlir::DialectBytecodeReader &reader) const {
  return readNested(reader, readBROXAttribute);
}

mlir::Type BROXDialectBytecodeInterface::readType(
    mlir::DialectBytecodeReader &reader) const {
  return readNested(reader, readBROXType);
}

mlir::LogicalResult BROXDialectBytecodeInterface::writeAttribute(
    mlir::Attribute attribute, mlir::DialectBytecodeWriter &writer) const {
  return writeBROXAttribute(attribute, writer);
}

mlir::LogicalResult BROXDialectBytecodeInterface::writeType(
    mlir::Type type, mlir::DialectBytecodeWriter &writer) const {
  return writeBROXType(type, writer);
}
