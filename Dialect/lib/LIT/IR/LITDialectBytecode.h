//===- LITDialectBytecode.h - Bytecode of lit -------------------*- C++ -*-===//
//
// The dialect's attributes and types in bytecode: a varint code naming the
// kind, then its fields. The codes are a stored format and never change.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_LIT_IR_LITDIALECTBYTECODE_H
#define DIALECT_LIB_LIT_IR_LITDIALECTBYTECODE_H

#include "mlir/Bytecode/BytecodeImplementation.h"

namespace Q::BROX::LIT {

struct LITDialectBytecodeInterface : public mlir::BytecodeDialectInterface {
  explicit LITDialectBytecodeInterface(mlir::Dialect *dialect)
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

} // namespace Q::BROX::LIT

#endif // DIALECT_LIB_LIT_IR_LITDIALECTBYTECODE_H
