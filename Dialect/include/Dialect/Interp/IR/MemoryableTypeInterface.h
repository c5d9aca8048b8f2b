//===- MemoryableTypeInterface.h - Types stored in interpreter memory -*- C++
//-*-===//
//
// The types whose values the compile-time interpreter stores through the
// type itself rather than as plain integers or floats.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_MEMORYABLETYPEINTERFACE_H
#define BROX_INTERPRETER_MEMORYABLETYPEINTERFACE_H

#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"

#include <cstdint>

namespace Q {
class InterpreterState;
} // namespace Q

#include "Dialect/Interp/IR/MemoryableTypeInterface.h.inc"

#endif // BROX_INTERPRETER_MEMORYABLETYPEINTERFACE_H
