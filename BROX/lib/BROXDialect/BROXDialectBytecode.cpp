//===- BROXDialectBytecode.cpp - Bytecode of brox attributes and types ----===//
//
// Core attributes and types without a bytecode encoding are written in
// their textual form, which MLIR's writer falls back to when the dialect
// declines; the reader therefore never meets a dialect entry it did not
// write, and reports one as damage.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXDialect.h"

using namespace Q::BROX;

mlir::Attribute BROXDialectBytecodeInterface::readAttribute(
    mlir::DialectBytecodeReader &reader) const {
  reader.emitError("unknown brox attribute encoding; the bytecode is damaged "
                   "or from a newer compiler");
  return {};
}

mlir::Type BROXDialectBytecodeInterface::readType(
    mlir::DialectBytecodeReader &reader) const {
  reader.emitError("unknown brox type encoding; the bytecode is damaged or "
                   "from a newer compiler");
  return {};
}

mlir::LogicalResult BROXDialectBytecodeInterface::writeAttribute(
    mlir::Attribute, mlir::DialectBytecodeWriter &) const {
  return mlir::failure();
}

mlir::LogicalResult
BROXDialectBytecodeInterface::writeType(mlir::Type,
                                        mlir::DialectBytecodeWriter &) const {
  return mlir::failure();
}
