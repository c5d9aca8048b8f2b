//===- POPInterpretSupport.h - Shared pieces of the memory hooks -*- C++
//-*-===//
//
// What several interpreter hooks of the memory, pointer and external-call
// operations share: the heap allocation behind pop.aligned_alloc and the
// emulated malloc, the flattening of parameter packs in argument lists, and
// the layout queries whose sizes must fit the signed 32-bit fields of the
// compile payloads.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPINTERPRETSUPPORT_H
#define DIALECT_POP_IR_POPINTERPRETSUPPORT_H

#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>

namespace Q {
class InterpreterState;
} // namespace Q

namespace Q::BROX::POP {

/// Heap memory of `size` bytes, aligned to `alignment` (64 when it is not
/// positive), bound as a pointer of `type` to the running operation's one
/// result. Size 0 gives the null address.
ErrorTreeOrSuccess interpretAllocation(int64_t size, int64_t alignment,
                                       mlir::Location loc, mlir::Type type,
                                       InterpreterState &state);

/// The integer an operand value holds (a builtin integer or a scalar index
/// SIMD constant), or none; why not is of no interest to the callers, whose
/// messages say what they expected.
std::optional<int64_t> readScalarInteger(mlir::Attribute value);

/// The operand values with the elements of every parameter-pack struct in
/// place of the struct; only one level is opened.
llvm::SmallVector<mlir::Attribute>
expandPackOperands(llvm::ArrayRef<mlir::Attribute> operands);

/// `count` times the allocation size of `type` as a payload size; fails
/// when the type has no size, the count is negative or the product does not
/// fit a signed 32-bit field.
ErrorOr<int32_t> getPayloadSize(TargetInfoAttr target, mlir::Type type,
                                int64_t count);

/// An alignment for a payload's signed 32-bit field; fails for a negative
/// one or one that does not fit.
ErrorOr<int32_t> getPayloadAlignment(int64_t alignment);

} // namespace Q::BROX::POP

#endif // DIALECT_POP_IR_POPINTERPRETSUPPORT_H
