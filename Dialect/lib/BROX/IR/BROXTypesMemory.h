//===- BROXTypesMemory.h - Shared pieces of interpreter memory forms -----===//
//
// Symbolic values (function values, type values) live in interpreter memory
// as symbol slots: a pointer-sized number of the state's symbol table,
// written with the symbol mark. Private to this library.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_BROXDIALECT_BROXTYPESMEMORY_H
#define BROX_LIB_BROXDIALECT_BROXTYPESMEMORY_H

#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"

#include <cstdint>

namespace Q {
class InterpreterState;
} // namespace Q

namespace Q::BROX {

/// Stores `value` as a symbol slot at `address`.
Q::ErrorOrSuccess writeSymbolSlot(mlir::TypedAttr value, int64_t address,
                                  Q::InterpreterState &state);

/// The symbol whose slot is stored at `address`. Memory that holds no symbol
/// mark there, or a number beyond the symbol table, is refused.
Q::ErrorOr<mlir::TypedAttr> readSymbolSlot(int64_t address,
                                           Q::InterpreterState &state);

} // namespace Q::BROX

#endif // BROX_LIB_BROXDIALECT_BROXTYPESMEMORY_H
