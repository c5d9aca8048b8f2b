//===- LITOpsSyntax.h - Custom directives of the lit operations -*- C++ -*-===//
//
// The custom directives that the declarative formats of the lit operations
// name; the generated parsers and printers call them unqualified.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_LIT_IR_LITOPSSYNTAX_H
#define DIALECT_LIB_LIT_IR_LITOPSSYNTAX_H

#include "mlir/IR/OpImplementation.h"

namespace Q::BROX::LIT {} // namespace Q::BROX::LIT

#endif // DIALECT_LIB_LIT_IR_LITOPSSYNTAX_H
