//===- DebugInfoEnums.h - Enumerations of debug scopes ----------*- C++ -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_H

#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>

#include "Dialect/DebugInfo/IR/DebugInfoEnums.h.inc"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_H
