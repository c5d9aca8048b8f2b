//===- LowerLITTypes.h - LIT types and values to core forms -----*- C++ -*-===//
//
// The last step of the LIT lowering removes every LIT type, attribute and
// value operation that the declaration lowering left. Before any type is
// touched, the struct table is checked for structs that hold themselves.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_LOWERLITTYPES_H
#define DIALECT_LIT_TRANSFORMS_LOWERLITTYPES_H

#include "Dialect/LIT/Transforms/StructDecls.h"

#include "mlir/Support/LLVM.h"

namespace Q::BROX::LIT {

/// Fails, after reporting "struct has recursive reference to itself" at the
/// struct concerned, when a struct of `decls` holds itself by value,
/// directly or through other structs. A pointer may lead back to the struct,
/// and so may a function type: a struct met again below a function type gets
/// its recursive-reference flag, so that its type lowering breaks the cycle.
/// Every struct examined gets its visited flag.
mlir::LogicalResult detectIllegalStructDeclsRecursion(StructDecls &decls);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_LOWERLITTYPES_H
