//===- LITDialectBytecode.h - Bytecode of lit -------------------*- C++ -*-===//
//
// The dialect's attributes and types in bytecode: a varint code naming the
// kind, then its fields. The codes are a stored format and never change.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_LIT_IR_LITDIALECTBYTECODE_H
#define DIALECT_LIB_LIT_IR_LITDIALECTBYTECODE_H

namespace mlir {
class Dialect;
} // namespace mlir

namespace Q::BROX::LIT {

/// Adds the dialect's bytecode interface to `dialect`.
void addLITBytecodeInterface(mlir::Dialect &dialect);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIB_LIT_IR_LITDIALECTBYTECODE_H
