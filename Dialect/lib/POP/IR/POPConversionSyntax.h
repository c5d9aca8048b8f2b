//===- POPConversionSyntax.h - Text of the conversion ops -------*- C++ -*-===//
//
// Private to the dialect's library: the `custom<...>` directives of the
// conversion, pointer and aggregate operations, defined in
// POPConversionOps.cpp. Each reads a type that must be of one kind and
// reports another at the operation's name, naming the operand or result it
// types.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_POP_IR_POPCONVERSIONSYNTAX_H
#define DIALECT_LIB_POP_IR_POPCONVERSIONSYNTAX_H

#include "mlir/IR/OpImplementation.h"

namespace Q::BROX::POP {

/// The array type of the `array` operand of `pop.array.get`, in full form.
mlir::ParseResult parseArrayOperandType(mlir::OpAsmParser &parser,
                                        mlir::Type &type);
void printArrayOperandType(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                           mlir::Type type);

/// The array type of the result of `pop.array.replace`, in full form.
mlir::ParseResult parseArrayResultType(mlir::OpAsmParser &parser,
                                       mlir::Type &type);
void printArrayResultType(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                          mlir::Type type);

/// The pointer to an array of `pop.array.gep`, in short form or full form.
mlir::ParseResult parseArrayPointerType(mlir::OpAsmParser &parser,
                                        mlir::Type &type);
void printArrayPointerType(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                           mlir::Type type);

} // namespace Q::BROX::POP

#endif // DIALECT_LIB_POP_IR_POPCONVERSIONSYNTAX_H
