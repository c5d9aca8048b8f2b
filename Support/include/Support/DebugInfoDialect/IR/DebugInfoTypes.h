//===- DebugInfoTypes.h - Debug types ---------------------------*- C++ -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/Types.h"

namespace Q::DebugInfo {

/// Any type of the `debuginfo` dialect.
class DIType : public mlir::Type {
public:
  using Type::Type;
  static bool classof(mlir::Type type);
};

} // namespace Q::DebugInfo

#define GET_TYPEDEF_CLASSES
#include "Support/DebugInfoDialect/IR/DebugInfoTypes.h.inc"

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_H
