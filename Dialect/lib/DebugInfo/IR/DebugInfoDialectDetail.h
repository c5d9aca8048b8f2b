//===- DebugInfoDialectDetail.h - Pieces of the dialect object --*- C++ -*-===//
//
// What the dialect object gathers from the files of this folder; nothing
// here is visible to the dialect's users.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_LIB_DEBUGINFODIALECT_IR_DEBUGINFODIALECTDETAIL_H
#define SUPPORT_LIB_DEBUGINFODIALECT_IR_DEBUGINFODIALECTDETAIL_H

namespace Q::DebugInfo {

class DebugInfoDialect;

namespace detail {

/// Adds the dialect's bytecode encoding to `dialect`.
void addBytecodeInterface(DebugInfoDialect &dialect);

} // namespace detail
} // namespace Q::DebugInfo

#endif // SUPPORT_LIB_DEBUGINFODIALECT_IR_DEBUGINFODIALECTDETAIL_H
