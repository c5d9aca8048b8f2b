//===- POPMemoryOpsSyntax.h - Custom text of the memory ops -----*- C++ -*-===//
//
// Private to the dialect's library: the `custom<...>` directives of the
// memory operations' assembly formats, defined in POPMemoryOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_POP_IR_POPMEMORYOPSSYNTAX_H
#define DIALECT_LIB_POP_IR_POPMEMORYOPSSYNTAX_H

#include "Dialect/POP/IR/POPAttrs.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/OpImplementation.h"

namespace Q::BROX::POP {

/// An i1 parameter value as `keyword` (true), nothing (false) or
/// `keyword<value>`.
mlir::ParseResult parseKeywordFlag(mlir::OpAsmParser &parser,
                                   mlir::TypedAttr &flag,
                                   llvm::StringRef keyword);
void printKeywordFlag(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                      mlir::TypedAttr flag, llvm::StringRef keyword);

/// The atomic part of a load or store, `atomic [syncscope(S)] ORDERING`
/// when the ordering is not `not_atomic`, then the operand it precedes.
mlir::ParseResult
parseAtomicAccess(mlir::OpAsmParser &parser, AtomicOrderingAttr &ordering,
                  mlir::TypedAttr &syncscope,
                  mlir::OpAsmParser::UnresolvedOperand &operand);
void printAtomicAccess(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                       AtomicOrderingAttr ordering, mlir::TypedAttr syncscope,
                       mlir::Value operand);

/// An ordering or a read-modify-write operator: the bare keyword, or a
/// full attribute of that kind.
mlir::ParseResult parseAtomicOrdering(mlir::OpAsmParser &parser,
                                      AtomicOrderingAttr &ordering);
void printAtomicOrdering(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                         AtomicOrderingAttr ordering);
mlir::ParseResult parseAtomicBinOp(mlir::OpAsmParser &parser,
                                   AtomicBinOpAttr &binOp);
void printAtomicBinOp(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                      AtomicBinOpAttr binOp);

/// The pointer an allocation yields, as its pointee followed by
/// `address_space N ` unless the address space is the constant 0.
mlir::ParseResult parseAllocationType(mlir::OpAsmParser &parser,
                                      mlir::Type &pointerType);
void printAllocationType(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                         mlir::Type pointerType);

/// `= <value>` of pop.global_alloc, the value read as one of the pointee
/// type; nothing without an initializer.
mlir::ParseResult parseInitializer(mlir::OpAsmParser &parser,
                                   mlir::TypedAttr &initializer,
                                   mlir::Type pointerType);
void printInitializer(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                      mlir::TypedAttr initializer, mlir::Type pointerType);

/// `: T = <value>` of pop.global_constant, the type left out when it is
/// `index`.
mlir::ParseResult parseGlobalConstantValue(mlir::OpAsmParser &parser,
                                           mlir::TypedAttr &value);
void printGlobalConstantValue(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                              mlir::TypedAttr value);

/// The callee of pop.external_call: `@name` for a plain name, else
/// `[value]`.
mlir::ParseResult parseCallee(mlir::OpAsmParser &parser,
                              mlir::TypedAttr &callee);
void printCallee(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                 mlir::TypedAttr callee);

} // namespace Q::BROX::POP

#endif // DIALECT_LIB_POP_IR_POPMEMORYOPSSYNTAX_H
