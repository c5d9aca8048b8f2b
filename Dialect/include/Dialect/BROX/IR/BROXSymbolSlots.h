//===- BROXSymbolSlots.h - Symbol slots in interpreter memory ---*- C++ -*-===//
//
// Values that have no bytes of their own (function values, type values,
// exact literals) live in interpreter memory as symbol slots: a
// pointer-sized number of the state's symbol table, written with the symbol
// mark. Stored bytes are never taken for a slot, so memory cannot forge a
// value, and memory images stay reproducible. Also the refusal every
// memory form gives a value it cannot store.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXSYMBOLSLOTS_H
#define DIALECT_BROX_IR_BROXSYMBOLSLOTS_H

#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/StringRef.h"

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

/// The refusal of a value that a type cannot store in interpreter memory:
/// `kind` (the type's word) " not a writeable type, got " value " instead".
Q::Error notWriteable(llvm::StringRef kind, mlir::Attribute value);

} // namespace Q::BROX

#endif // DIALECT_BROX_IR_BROXSYMBOLSLOTS_H
