//===- DebugInfoAttrs.h - Debug scopes, variables and names -----*- C++ -*-===//
//
// The attribute families that debug-info code dispatches on, and the
// generated attribute classes.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRS_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRS_H

#include "Dialect/DebugInfo/IR/DebugInfoEnums.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/BinaryFormat/Dwarf.h"

namespace Q::DebugInfo {

// The generated classes name these as the parse messages show them.
using mlir::Attribute;
using mlir::LocationAttr;
using mlir::StringAttr;
using mlir::Type;

/// Any attribute of the `debuginfo` dialect.
class DIAttr : public mlir::Attribute {
public:
  using Attribute::Attribute;
  static bool classof(mlir::Attribute attr);
};

/// A debug scope: a compile unit, a file, a lexical block or a subprogram.
class DIScopeAttr : public DIAttr {
public:
  using DIAttr::DIAttr;
  static bool classof(mlir::Attribute attr);
};

/// A scope inside a function: a lexical block or a subprogram.
class DILocalScopeAttr : public DIScopeAttr {
public:
  using DIScopeAttr::DIScopeAttr;
  static bool classof(mlir::Attribute attr);
};

namespace detail {
/// A DWARF language name, or the number of a code without one.
mlir::FailureOr<unsigned> parseDWARFLanguage(mlir::AsmParser &parser);
void printDWARFLanguage(mlir::AsmPrinter &printer, unsigned language);
} // namespace detail

} // namespace Q::DebugInfo

#include "Dialect/DebugInfo/IR/DebugInfoAttrInterfaces.h.inc"

#define GET_ATTRDEF_CLASSES
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h.inc"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRS_H
