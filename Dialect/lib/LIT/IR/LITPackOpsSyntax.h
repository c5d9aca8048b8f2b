//===- LITPackOpsSyntax.h - Custom syntax of the pack operations -*- C++
//-*-===//
//
// The custom directives of the reference pack operations.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_LIT_IR_LITPACKOPSSYNTAX_H
#define DIALECT_LIB_LIT_IR_LITPACKOPSSYNTAX_H

#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/OpImplementation.h"

namespace Q::BROX::LIT {

/// The pack type of `lit.ref.pack.create` in full, from which the operand
/// types follow when its element list is concrete; or, where they do not
/// follow from it, the function type from the operand types to it.
mlir::ParseResult
parsePackElementTypes(mlir::OpAsmParser &parser, mlir::Type &resultType,
                      llvm::SmallVectorImpl<mlir::Type> &elementTypes);
void printPackElementTypes(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                           mlir::Type resultType, mlir::TypeRange elementTypes);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIB_LIT_IR_LITPACKOPSSYNTAX_H
