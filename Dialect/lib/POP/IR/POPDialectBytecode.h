//===- POPDialectBytecode.h - Bytecode of pop -------------------*- C++ -*-===//
//
// The dialect's attributes and types in bytecode: a varint code naming the
// kind, then its fields. The codes are a stored format and never change.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_POP_IR_POPDIALECTBYTECODE_H
#define DIALECT_LIB_POP_IR_POPDIALECTBYTECODE_H

namespace mlir {
class Dialect;
} // namespace mlir

namespace Q::BROX::POP {

/// Adds the dialect's bytecode interface to `dialect`.
void addPOPBytecodeInterface(mlir::Dialect &dialect);

} // namespace Q::BROX::POP

#endif // DIALECT_LIB_POP_IR_POPDIALECTBYTECODE_H
