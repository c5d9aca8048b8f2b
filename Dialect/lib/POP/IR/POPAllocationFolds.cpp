//===- POPAllocationFolds.cpp - Stack and heap allocation at compile time -===//
//
// A stack allocation takes zero-filled memory that its frame gives back on
// return; its size and alignment are computed once per translation into a
// payload. Aligned allocations take heap memory that lives until it is
// freed. The lifetime markers keep memory where it is; an allocation that
// runs again after the end of its last blob's lifetime is given that blob
// again. A free of a pointer cast frees the pointer that was cast.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPInterpretSupport.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/IR/BuiltinAttributes.h"

#include <algorithm>

using namespace mlir;

namespace Q::BROX::POP {

//===----------------------------------------------------------------------===//
// pop.stack_allocation
//===----------------------------------------------------------------------===//

namespace {

/// The size and alignment of `count` pointees of `resultType`. The
/// alignment is never below the pointee's ABI alignment, as at run time.
ErrorOrSuccess compileStackAllocation(StackAllocationOp::Payload &payload,
                                      TargetInfoAttr target, Attribute count,
                                      Attribute alignment, Type resultType) {
  auto countValue = dyn_cast_if_present<IntegerAttr>(count);
  // Without a number there is no size to compute, so a count that is still symbolic is an error
  // instead of a deferred case.
  if (!countValue)
    return Error("array size is not a constant");
  int64_t n = countValue.getValue().getSExtValue();
  // With no target, sizes and alignments are unknown. A count of one still compiles, so code
  // holding such an allocation can be translated; the failure comes if the allocation is actually
  // interpreted.
  if (!target) {
    // The payload stays unset: interpreting it needs a target.
    if (n == 1)
      return SuccessType();
    return Error("array allocation requires a target model");
  }
  auto pointer = dyn_cast<PointerType>(resultType);
  if (!pointer)
    return Error("could not query type size");
  Type element = pointer.getElementType();
  // Covers all `n` pointees at once and can fail, in which case its error is passed on unchanged.
  ErrorOr<int32_t> size = getPayloadSize(target, element, n);
  if (!size)
    return size.takeError();

  // Zero stands for no requested alignment. It loses to the ABI alignment in the maximum below.
  int64_t requested = 0;
  if (alignment) {
    auto alignmentValue = dyn_cast<IntegerAttr>(alignment);
    if (!alignmentValue)
      return Error("alignment is not a constant");
    requested = alignmentValue.getValue().getSExtValue();
  }
  // The requested value is checked on its own before the maximum is taken, since a larger ABI
  // alignment would otherwise hide an unusable request.
  ErrorOr<int32_t> explicitAlignment = getPayloadAlignment(requested);
  if (!explicitAlignment)
    return explicitAlignment.takeError();
  std::optional<uint64_t> abiAlignment =
      DataLayoutInterface::getTypeABIAlign(target, element);
  // A zero alignment is refused as well as a missing one, because interpretStackAllocation reads
  // zero in the payload as a sign that no target was there.
  if (!abiAlignment || *abiAlignment == 0)
    return Error("could not query type alignment");
  // With an ABI alignment of 8, a request of 4 gives 8 and a request of 64 gives 64. The result is
  // checked again because the ABI value may be the one that wins, and it has not passed this check
  // yet.
  ErrorOr<int32_t> effective = getPayloadAlignment(std::max<int64_t>(
      *explicitAlignment, static_cast<int64_t>(*abiAlignment)));
  if (!effective)
    return effective.takeError();
  // Both fields are written after the last check, so an error leaves the payload as it was.
  payload.size = *size;
  payload.alignment = *effective;
  return SuccessType();
}

ErrorTreeOrSuccess
interpretStackAllocation(Operation *op,
                         const StackAllocationOp::Payload &payload,
                         Type resultType, InterpreterState &state) {
  // Two conditions guard the allocation: the state must have a target now, and the payload must
  // have been compiled with one.
  if (!state.getTargetInfo() || payload.alignment == 0)
    return ErrorTree(op->getLoc(),
                     Error("stack allocation requires a target model"));
  // The operation itself is passed along with the size and alignment, which lets the state
  // recognize the same allocation when it runs again.
  ErrorOr<int64_t> address = state.allocateStackMemoryFor(
      op, static_cast<uint64_t>(int64_t(payload.size)),
      static_cast<uint64_t>(int64_t(payload.alignment)));
  if (!address)
    return ErrorTree(op->getLoc(), address.takeError());
  // The result type is a parameter of this helper because the parametric hook supplies a rebound
  // pointer type, while the concrete one uses the declared type.
  state.mapPointerResult(*address, resultType);
  return SuccessType();
}

} // namespace

ErrorOrSuccess StackAllocationOp::compile(Payload &payload,
                                          TargetInfoAttr target) {
  // The declared attributes are used as they stand, so a count or alignment that still depends on
  // a parameter fails to compile on this path.
  return compileStackAllocation(payload, target, getCountAttr(),
                                getAlignmentAttr(), getType());
}

ErrorOrSuccess
StackAllocationOp::parametric_compile(Payload &payload, TargetInfoAttr target,
                                      ArrayRef<Attribute>,
                                      ParametricInterpreterState &state) {
  // The alignment is optional. A missing one is passed through as null and is not sent to be
  // rebound, and the shared helper then uses the ABI alignment.
  Attribute alignment = getAlignmentAttr();
  return compileStackAllocation(
      payload, target, state.getReboundAttribute(Attribute(getCountAttr())),
      alignment ? state.getReboundAttribute(alignment) : alignment,
      state.getReboundType(getType()));
}

ErrorTreeOrSuccess StackAllocationOp::interpret(ArrayRef<Attribute>,
                                                const Payload &payload,
                                                InterpreterState &state) {
  // The operands are ignored, since the size and alignment were already settled in the payload.
  return interpretStackAllocation(*this, payload, getType(), state);
}

ErrorTreeOrSuccess
StackAllocationOp::parametric_interpret(ArrayRef<Attribute>,
                                        const Payload &payload,
                                        ParametricInterpreterState &state) {
  // The payload was compiled from rebound values, so the pointer type is the one thing left to
  // rebind.
  return interpretStackAllocation(*this, payload,
                                  state.getReboundType(getType()), state);
}

//===----------------------------------------------------------------------===//
// Lifetime markers
//===----------------------------------------------------------------------===//

// Stack memory lives until its frame returns; the markers only say whether
// an allocation that runs again may take the same blob.

namespace {

void markLifetimes(ArrayRef<Attribute> operands, bool ended,
                   InterpreterState &state) {
  // An operand that the state cannot read as a pointer is skipped without an error. Markers affect
  // the reuse of memory and no result, so missing one does not stop interpretation.
  for (const Attribute &operand : operands)
    if (std::optional<InterpreterState::PointerValue> pointer =
            state.getPointerValue(operand))
      state.markStackLifetime(pointer->address, ended);
}

} // namespace

ErrorTreeOrSuccess
StackAllocLifetimeStartOp::interpret(ArrayRef<Attribute> operands,
                                     InterpreterState &state) {
  // Clears the ended state, so the blob counts as live again and a later run of its allocation
  // must not take it over.
  markLifetimes(operands, /*ended=*/false, state);
  return SuccessType();
}

ErrorTreeOrSuccess StackAllocLifetimeStartOp::parametric_interpret(
    ArrayRef<Attribute> operands, ParametricInterpreterState &state) {
  // No type is involved, so the parametric hook needs no rebinding and does the same as the
  // concrete one.
  markLifetimes(operands, /*ended=*/false, state);
  return SuccessType();
}

ErrorTreeOrSuccess
StackAllocLifetimeEndOp::interpret(ArrayRef<Attribute> operands,
                                   InterpreterState &state) {
  // The blob is marked as ended but not released: it becomes a candidate for the next run of the
  // same allocation.
  markLifetimes(operands, /*ended=*/true, state);
  return SuccessType();
}

ErrorTreeOrSuccess StackAllocLifetimeEndOp::parametric_interpret(
    ArrayRef<Attribute> operands, ParametricInterpreterState &state) {
  // Must stay in step with the concrete hook, or the two interpreters would reuse stack memory
  // differently.
  markLifetimes(operands, /*ended=*/true, state);
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.aligned_alloc and pop.aligned_free
//===----------------------------------------------------------------------===//

namespace {

ErrorTreeOrSuccess interpretAlignedAlloc(Operation *op,
                                         ArrayRef<Attribute> operands,
                                         Type resultType,
                                         InterpreterState &state) {
  // The alignment is the first operand and the size the last. Both are plain integers, so swapping
  // them would not be caught by a type check.
  std::optional<int64_t> alignment = readScalarInteger(operands.front());
  std::optional<int64_t> size = readScalarInteger(operands.back());
  if (!alignment || !size)
    return ErrorTree(op->getLoc(), Error("non-concrete inputs"));
  // A negative size is stopped here, before it reaches the allocator; a size of zero goes through
  // to interpretAllocation.
  if (*size < 0)
    return ErrorTree(op->getLoc(), Error("alloc has negative size"));
  return interpretAllocation(*size, *alignment, op->getLoc(), resultType,
                             state);
}

ErrorTreeOrSuccess interpretAlignedFree(Operation *op,
                                        ArrayRef<Attribute> operands,
                                        InterpreterState &state) {
  // Freeing needs a concrete address, so any other form of pointer is an error and is not skipped
  // as the lifetime markers do.
  auto pointer = dyn_cast_if_present<PointerAttr>(operands.front());
  if (!pointer)
    return ErrorTree(op->getLoc(), Error("non-constant inputs"));
  // The state decides whether the address can be freed, and its refusal is reported at the
  // location of this operation.
  if (ErrorOrSuccess freed = state.freeHeapMemory(pointer.getAddr()); !freed)
    return ErrorTree(op->getLoc(), freed.takeError());
  return SuccessType();
}

} // namespace

ErrorTreeOrSuccess AlignedAllocOp::interpret(ArrayRef<Attribute> operands,
                                             InterpreterState &state) {
  return interpretAlignedAlloc(*this, operands, getType(), state);
}

ErrorTreeOrSuccess
AlignedAllocOp::parametric_interpret(ArrayRef<Attribute> operands,
                                     ParametricInterpreterState &state) {
  // The size and alignment arrive as operand values, so the result type alone has to be rebound.
  return interpretAlignedAlloc(*this, operands, state.getReboundType(getType()),
                               state);
}

ErrorTreeOrSuccess AlignedFreeOp::interpret(ArrayRef<Attribute> operands,
                                            InterpreterState &state) {
  return interpretAlignedFree(*this, operands, state);
}

ErrorTreeOrSuccess
AlignedFreeOp::parametric_interpret(ArrayRef<Attribute> operands,
                                    ParametricInterpreterState &state) {
  return interpretAlignedFree(*this, operands, state);
}

// Turns a free of a bitcast pointer into a free of the bitcast's input. A chain of casts is peeled
// one layer each time the pattern applies, until the pointer no longer comes from a cast.
LogicalResult AlignedFreeOp::canonicalize(AlignedFreeOp op,
                                          PatternRewriter &rewriter) {
  auto bitcast = op.getPtr().getDefiningOp<PointerBitcastOp>();
  if (!bitcast)
    return rewriter.notifyMatchFailure(op, "pointer is not a bitcast");
  // A cast between address spaces changes the address itself.
  auto source = dyn_cast<PointerType>(bitcast.getInput().getType());
  // The input may also be something other than a pointer, which is left alone. Both sides must
  // name the same address space for the address to be the same.
  if (!source || source.getAddressSpace() !=
                     cast<PointerType>(op.getPtr().getType()).getAddressSpace())
    return rewriter.notifyMatchFailure(op, "bitcast changes the address space");
  // The operand is changed inside modifyOpInPlace so that the rewriter learns of it and can visit
  // the operation again. The cast is not erased here, since it may have other users.
  rewriter.modifyOpInPlace(
      op, [&] { op.getPtrMutable().assign(bitcast.getInput()); });
  return success();
}

} // namespace Q::BROX::POP
