//===- POPMemoryOpsSupport.h - What the memory operations use ---*- C++ -*-===//
//
// Declared before the generated operation classes: the side-effect resource
// of the compiler globals and the type tests and the result type that the
// constraints of the atomic operations name.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPMEMORYOPSSUPPORT_H
#define DIALECT_POP_IR_POPMEMORYOPSSUPPORT_H

#include "mlir/IR/Types.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace Q::BROX::POP {

/// The named slots of pop.compiler.global_load and pop.compiler.global_store.
struct CompilerGlobalResource
    : public mlir::SideEffects::Resource::Base<CompilerGlobalResource> {
  llvm::StringRef getName() final { return "CompilerGlobal"; }
};

/// A scalar SIMD type whose dtype is unbound, `index`, `uindex` or an
/// integer dtype (integral), or one of those or a float dtype (arithmetic);
/// and a pointer to an arithmetic scalar.
bool isIntegralScalar(mlir::Type type);
bool isArithmeticScalar(mlir::Type type);
bool isArithmeticScalarPointer(mlir::Type type);

/// What pop.atomic.cmpxchg exchanges: an integral scalar or a pointer; and a
/// pointer to one of those.
bool isExchangeable(mlir::Type type);
bool isExchangeablePointer(mlir::Type type);

/// A resolved struct of two elements: an integral scalar or a pointer, and
/// the scalar bool.
bool isCmpXchgResult(mlir::Type type);

/// The result of pop.atomic.cmpxchg through a pointer of type `type`: the
/// struct of the pointee and the scalar bool; null for any other type.
mlir::Type getCmpXChgResultType(mlir::Type type);

} // namespace Q::BROX::POP

#endif // DIALECT_POP_IR_POPMEMORYOPSSUPPORT_H
