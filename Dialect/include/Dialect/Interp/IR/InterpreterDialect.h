//===- InterpreterDialect.h - The interp dialect ----------------*- C++ -*-===//
//
// The dialect of compile-time interpreter values. It has no operations and no
// types, only the attributes of InterpreterAttrs.h.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_INTERPRETERDIALECT_H
#define BROX_INTERPRETER_INTERPRETERDIALECT_H

#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/DialectImplementation.h"

#include "llvm/ADT/SmallVector.h"

#include <mutex>

namespace Q {

/// The `interp` dialect: registers the attributes, names memory handles in
/// printed IR and stores the attributes in MLIR bytecode.
class InterpreterDialect : public mlir::Dialect {
  explicit InterpreterDialect(mlir::MLIRContext *context);
  void initialize();
  friend class mlir::MLIRContext;

public:
  ~InterpreterDialect() override;

  static constexpr llvm::StringLiteral getDialectNamespace() {
    return llvm::StringLiteral("interp");
  }

  mlir::Attribute parseAttribute(mlir::DialectAsmParser &parser,
                                 mlir::Type type) const override;
  void printAttribute(mlir::Attribute attr,
                      mlir::DialectAsmPrinter &printer) const override;

  /// A marker for the unboxed values of one interpreter: an attribute that
  /// no operation makes, unlike the marker of every interpreter alive. One
  /// that an interpreter released is handed out again: distinct attributes
  /// are never freed, and the elaborator makes an interpreter for each
  /// iteration it unrolls, dozens a cell in a session.
  mlir::Attribute acquireUnboxedMarker();
  /// Gives back a marker of `acquireUnboxedMarker` whose interpreter ends.
  void releaseUnboxedMarker(mlir::Attribute marker);

private:
  void registerAttributes();

  std::mutex markersLock;
  llvm::SmallVector<mlir::Attribute, 8> releasedMarkers;
};

/// The unboxed-value marker of an interpreter made in `context`, from the
/// dialect's markers when it is loaded, else a new one.
mlir::Attribute acquireUnboxedMarker(mlir::MLIRContext *context);
/// Gives back the marker of an interpreter that ends.
void releaseUnboxedMarker(mlir::MLIRContext *context, mlir::Attribute marker);

/// Stores the dialect's attributes in MLIR bytecode. The encoding is a
/// stored format: its codes, fields and their order never change.
class InterpreterDialectBytecodeInterface
    : public mlir::BytecodeDialectInterface {
public:
  explicit InterpreterDialectBytecodeInterface(mlir::Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  mlir::Attribute
  readAttribute(mlir::DialectBytecodeReader &reader) const override;
  mlir::Type readType(mlir::DialectBytecodeReader &reader) const override;
  mlir::LogicalResult
  writeAttribute(mlir::Attribute attribute,
                 mlir::DialectBytecodeWriter &writer) const override;
  mlir::LogicalResult
  writeType(mlir::Type type,
            mlir::DialectBytecodeWriter &writer) const override;
};

} // namespace Q

MLIR_DECLARE_EXPLICIT_TYPE_ID(::Q::InterpreterDialect)

#endif // BROX_INTERPRETER_INTERPRETERDIALECT_H
