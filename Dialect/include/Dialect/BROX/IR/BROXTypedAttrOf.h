//===- BROXTypedAttrOf.h - Types of typed attribute values -------*- C++
//-*-===//
//
// The verifiers of the properties that hold parameter values test the type
// of each value on every op they check. Asking the attribute interface for
// it means a lookup per question; the kinds most values are of (integers,
// SIMD values, symbol constants) are told by their id instead.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXTYPEDATTROF_H
#define DIALECT_BROX_IR_BROXTYPEDATTROF_H

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/Casting.h"

namespace Q::BROX {

/// Whether `attr` is a typed attribute whose type satisfies `predicate`.
template <typename Predicate>
bool isTypedAttrOf(mlir::Attribute attr, Predicate &&predicate) {
  if (auto integer = llvm::dyn_cast<mlir::IntegerAttr>(attr))
    return predicate(integer.getType());
  if (auto simd = llvm::dyn_cast<SIMDAttr>(attr))
    return predicate(mlir::Type(simd.getType()));
  if (auto symbol = llvm::dyn_cast<SymbolConstantAttr>(attr))
    return predicate(mlir::Type(symbol.getType()));
  auto typed = llvm::dyn_cast<mlir::TypedAttr>(attr);
  return typed && predicate(typed.getType());
}

} // namespace Q::BROX

#endif // DIALECT_BROX_IR_BROXTYPEDATTROF_H
