//===- CODialectBytecode.h - Bytecode of co ---------------------*- C++ -*-===//

#ifndef DIALECT_LIB_CO_IR_CODIALECTBYTECODE_H
#define DIALECT_LIB_CO_IR_CODIALECTBYTECODE_H

#include "mlir/Bytecode/BytecodeImplementation.h"

namespace Q::BROX::CO {

/// The coroutine type is type code 0 and has no fields; the dialect has no
/// attributes and writes no version.
struct CODialectBytecodeInterface : public mlir::BytecodeDialectInterface {
  explicit CODialectBytecodeInterface(mlir::Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  mlir::Attribute
  readAttribute(mlir::DialectBytecodeReader &reader) const override;
  mlir::LogicalResult
  writeAttribute(mlir::Attribute attr,
                 mlir::DialectBytecodeWriter &writer) const override;
  mlir::Type readType(mlir::DialectBytecodeReader &reader) const override;
  mlir::LogicalResult
  writeType(mlir::Type type,
            mlir::DialectBytecodeWriter &writer) const override;
};

} // namespace Q::BROX::CO

#endif // DIALECT_LIB_CO_IR_CODIALECTBYTECODE_H
