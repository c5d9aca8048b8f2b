//===- BROXAttrInterfaces.h - Attribute interfaces of brox ------*- C++ -*-===//
//
// The interfaces of core attributes: parameter values and their order,
// values evaluated in a context, declaration references, callable symbols,
// parameter scopes and function metadata.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXATTRINTERFACES_H
#define BROX_BROXDIALECT_BROXATTRINTERFACES_H

#include "Dialect/BROX/IR/BROXEnums.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/ArrayRef.h"

namespace Q::BROX {
class ParameterEvaluationContext;
class SymTabEvaluationContext;
class FuncType;
class FuncTypeGeneratorType;
class TraitSymbolAttr;
} // namespace Q::BROX

#include "Dialect/BROX/IR/BROXAttrInterfaces.h.inc"

#endif // BROX_BROXDIALECT_BROXATTRINTERFACES_H
