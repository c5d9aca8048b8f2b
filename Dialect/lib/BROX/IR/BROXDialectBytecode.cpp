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
#include "IR/Support/BytecodeReading.h"

using namespace Q::BROX;

mlir::Attribute BROXDialectBytecodeInterface::readAttribute(
    mlir::DialectBytecodeReader &reader) const {
  return Q::readNestedEntry(reader, readBROXAttribute);
}

mlir::Type BROXDialectBytecodeInterface::readType(
    mlir::DialectBytecodeReader &reader) const {
  return Q::readNestedEntry(reader, readBROXType);
}

mlir::LogicalResult BROXDialectBytecodeInterface::writeAttribute(
    mlir::Attribute attribute, mlir::DialectBytecodeWriter &writer) const {
  return writeBROXAttribute(attribute, writer);
}

mlir::LogicalResult BROXDialectBytecodeInterface::writeType(
    mlir::Type type, mlir::DialectBytecodeWriter &writer) const {
  return writeBROXType(type, writer);
}
