//===- QTypes.h - Types of the Q dialect ------------------------*- C++ -*-===//
//
// `ArrayType`, a fixed number of elements of one type, and
// `AlignedBytesType`, a number of bytes at an alignment. Both are
// one-dimensional shaped types.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QTYPES_H
#define SUPPORT_QDIALECT_QTYPES_H

#include "mlir/IR/BuiltinTypeInterfaces.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/ArrayRef.h"

#include <cstdint>
#include <optional>

namespace Q {
// The type definitions spell it without its namespace, as their parse errors
// name it.
using ::mlir::Type;
} // namespace Q

#define GET_TYPEDEF_CLASSES
#include "Dialect/Q/IR/QTypes.h.inc"

#endif // SUPPORT_QDIALECT_QTYPES_H
