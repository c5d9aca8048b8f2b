//===- POPDialectBytecode.h - Bytecode of pop -------------------*- C++ -*-===//
//
// The dialect's attributes and types in bytecode: a varint code naming the
// kind, then its fields. The codes are a stored format and never change.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_POP_IR_POPDIALECTBYTECODE_H
#define DIALECT_LIB_POP_IR_POPDIALECTBYTECODE_H

#include "mlir/Bytecode/BytecodeImplementation.h"

namespace Q::BROX::POP {

struct POPDialectBytecodeInterface : public mlir::BytecodeDialectInterface {
  explicit POPDialectBytecodeInterface(mlir::Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  mlir::Attribute
  readAttribute(mlir::DialectBytecodeReader &reader) const override;
  mlir::Type readType(mlir::DialectBytecodeReader &reader) const override;
  mlir::LogicalResult
  writeAttribute(mlir::Attribute attr,
                 mlir::DialectBytecodeWriter &writer) const override;
  mlir::LogicalResult
  writeType(mlir::Type type,
            mlir::DialectBytecodeWriter &writer) const override;
};

} // namespace Q::BROX::POP

#endif // DIALECT_LIB_POP_IR_POPDIALECTBYTECODE_H
