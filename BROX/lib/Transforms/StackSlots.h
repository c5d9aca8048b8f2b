//===- StackSlots.h - Accesses of stack slots -------------------*- C++ -*-===//
//
// What the passes that take stack slots apart (mem-2-reg, SROA) ask of the
// accesses of a slot, and the plain accesses they make.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_TRANSFORMS_STACKSLOTS_H
#define BROX_LIB_TRANSFORMS_STACKSLOTS_H

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"

namespace Q::BROX {

/// The type of one element of `slot`.
inline mlir::Type getAllocType(POP::StackAllocationOp slot) {
  return llvm::cast<PointerType>(slot.getType()).getElementType();
}

/// Whether a load or store flag makes the access volatile: anything but the
/// constant false, a parameter expression included.
inline bool isVolatileFlag(mlir::Attribute flag) {
  // Boolean attributes are uniqued: false is compared as such.
  return !flag || flag != mlir::BoolAttr::get(flag.getContext(), false);
}

/// A load with no alignment, flag or ordering.
inline POP::LoadOp createPlainLoad(mlir::OpBuilder &builder, mlir::Location loc,
                                   mlir::Value pointer) {
  return POP::LoadOp::create(builder, loc, pointer, std::nullopt, false, false,
                             false, POP::AtomicOrdering::not_atomic,
                             mlir::StringAttr());
}

/// A store with no alignment, flag or ordering.
inline POP::StoreOp createPlainStore(mlir::OpBuilder &builder,
                                     mlir::Location loc, mlir::Value value,
                                     mlir::Value pointer) {
  return POP::StoreOp::create(builder, loc, value, pointer, std::nullopt, false,
                              false, POP::AtomicOrdering::not_atomic,
                              mlir::StringAttr());
}

} // namespace Q::BROX

#endif // BROX_LIB_TRANSFORMS_STACKSLOTS_H
