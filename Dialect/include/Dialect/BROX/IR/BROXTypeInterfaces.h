//===- BROXTypeInterfaces.h - Type interfaces of brox -----------*- C++ -*-===//
//
// The six type interfaces of the core dialect: parameter types, parameter
// scopes, types evaluated in a context, struct types, sugared types and
// types that carry trait symbols.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXTYPEINTERFACES_H
#define BROX_BROXDIALECT_BROXTYPEINTERFACES_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/ArrayRef.h"

#include <optional>

namespace Q::BROX {
class ParameterEvaluationContext;
class SymTabEvaluationContext;
class TraitSymbolAttr;
} // namespace Q::BROX

#include "Dialect/BROX/IR/BROXTypeInterfaces.h.inc"

#endif // BROX_BROXDIALECT_BROXTYPEINTERFACES_H
