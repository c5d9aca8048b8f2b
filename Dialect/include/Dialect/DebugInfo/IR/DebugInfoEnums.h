//===- DebugInfoEnums.h - Enumerations of debug scopes ----------*- C++ -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_H

#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>

#include "Dialect/DebugInfo/IR/DebugInfoEnums.h.inc"

namespace Q::DebugInfo {

/// The DWARF source-language code of Zarn. DWARF names no code for the
/// language, so it takes one of the range left to vendors (0x8000-0xffff).
inline constexpr uint32_t kDwarfLanguageZarn = 0x805A;

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_H
