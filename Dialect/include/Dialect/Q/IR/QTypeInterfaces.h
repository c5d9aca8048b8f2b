//===- QTypeInterfaces.h - Type layout queries ------------------*- C++ -*-===//
//
// `DataLayoutInterface` answers the size and alignment of a type on a target.
// The Q dialect gives the builtin integer, float, index and function types a
// model when it is loaded; the program's own types implement it themselves.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QTYPEINTERFACES_H
#define SUPPORT_QDIALECT_QTYPEINTERFACES_H

#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/Types.h"

#include <cstdint>
#include <optional>

#include "Dialect/Q/IR/QTypeInterfaces.h.inc"

#endif // SUPPORT_QDIALECT_QTYPEINTERFACES_H
