//===- LITSymbolRefs.h - Names of lit declarations from outside -*- C++ -*-===//
//
// The symbol reference by which a declaration is named from outside its
// scope, through every enclosing symbol.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITSYMBOLREFS_H
#define DIALECT_LIT_IR_LITSYMBOLREFS_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/SymbolTable.h"

namespace Q::BROX::LIT {

/// The names of `op` and of the enclosing symbol operations that carry a
/// "sym_name", outermost first: a flat reference for one name, else a
/// nested one. The walk ends at the first enclosing operation that is not
/// such a symbol. Null when `op` itself has no "sym_name".
mlir::SymbolRefAttr getFullyResolvedSymbolRef(mlir::SymbolOpInterface op);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITSYMBOLREFS_H
