//===- POPOpsSyntax.h - Custom pieces of the operations' text ---*- C++ -*-===//
//
// Private to the dialect's library: the `custom<...>` directives of the
// operations' assembly formats, defined in POPValueOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_POP_IR_POPOPSSYNTAX_H
#define DIALECT_LIB_POP_IR_POPOPSSYNTAX_H

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/OpImplementation.h"

namespace Q::BROX::POP {

/// A type in the full syntax, whatever its kind: the operation's verifier
/// reports one that its constraint refuses.
mlir::ParseResult parseFullType(mlir::OpAsmParser &parser, mlir::Type &type);
void printFullType(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                   mlir::Type type);

/// The result type of `pop.select` in the full syntax. Its condition type
/// is not written: it is always the scalar bool.
mlir::ParseResult parseSelectTypes(mlir::OpAsmParser &parser,
                                   mlir::Type &resultType,
                                   mlir::Type &conditionType);
void printSelectTypes(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                      mlir::Type resultType, mlir::Type conditionType);

/// The predicate of `pop.cmp`: the bare keyword, or a full attribute that
/// must be a predicate.
mlir::ParseResult parseCmpPredicate(mlir::OpAsmParser &parser,
                                    CmpPredicateAttr &pred);
void printCmpPredicate(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                       CmpPredicateAttr pred);

/// The shuffle mask: ":" directly followed by its type, a blank, and the
/// value in the parameter syntax.
mlir::ParseResult parseColonTypeParamValue(mlir::OpAsmParser &parser,
                                           mlir::TypedAttr &mask);
void printColonTypeParamValue(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                              mlir::TypedAttr mask);

} // namespace Q::BROX::POP

#endif // DIALECT_LIB_POP_IR_POPOPSSYNTAX_H
