//===- POPMemcpy.cpp - Memory copies of the compile-time interpreter ------===//
//
// A copy moves bytes and the marks of the pointers and symbol slots stored in
// them. Both ranges are looked up before anything is written, and the source
// marks are read before the destination write clears the marks of its range,
// so an overlapping copy carries them as memmove carries the bytes and a
// failed copy leaves memory as it was.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/Utils/POPUtils.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "llvm/ADT/SmallVector.h"

#include <cstring>

using namespace mlir;

namespace Q::BROX::POP {

namespace {

using MarkMember =
    std::optional<llvm::BitVector> InterpreterState::MemoryBlob::*;

/// The offsets, relative to the start of the range, of the marks of one kind
/// whose pointer-sized slot lies wholly inside the range.
llvm::SmallVector<uint64_t>
snapshotMarks(const InterpreterState::BlobAccess &range, uint64_t count,
              uint64_t slot, MarkMember member) {
  llvm::SmallVector<uint64_t> offsets;
  const std::optional<llvm::BitVector> &marks = range.blob->*member;
  if (!marks || count < slot)
    return offsets;
  auto begin = static_cast<unsigned>(range.offset);
  auto end = static_cast<unsigned>(range.offset + (count - slot) + 1);
  for (int i = marks->find_first_in(begin, end); i != -1;
       i = marks->find_first_in(static_cast<unsigned>(i) + 1, end))
    offsets.push_back(static_cast<uint64_t>(i) - begin);
  return offsets;
}

void applyMarks(const InterpreterState::BlobAccess &range,
                llvm::ArrayRef<uint64_t> offsets, MarkMember member) {
  if (offsets.empty())
    return;
  std::optional<llvm::BitVector> &marks = range.blob->*member;
  if (!marks)
    marks.emplace(static_cast<unsigned>(range.blob->size));
  for (uint64_t relative : offsets)
    marks->set(static_cast<unsigned>(range.offset + relative));
}

ErrorTree memoryError(Location loc, const char *message, Error cause) {
  return ErrorTree(loc, Error::getStaticString(message),
                   ErrorTree(loc, std::move(cause)));
}

ErrorTreeOrSuccess copyMemory(Attribute destination, Attribute source,
                              Attribute count, Location loc,
                              InterpreterState &state) {
  auto countValue = dyn_cast_if_present<TypedAttr>(count);
  ErrorOr<int64_t> length = countValue
                                ? getScalarIndexValue(countValue)
                                : ErrorOr<int64_t>(Error("expected a count"));
  if (!length)
    return ErrorTree(
        loc, Error("interpreting memcpy 3nd operand len is not interpreted "
                   "correctly"));
  // A negative count reads as a huge one, which no blob holds.
  auto size = static_cast<uint64_t>(*length);
  if (size == 0)
    return SuccessType();

  auto to = dyn_cast_if_present<PointerAttr>(destination);
  if (!to)
    return ErrorTree(loc,
                     Error("interpreting memcpy 1st operand dst addr is not "
                           "interpreted correctly"));
  auto from = dyn_cast_if_present<PointerAttr>(source);
  if (!from)
    return ErrorTree(loc,
                     Error("interpreting memcpy 2nd operand src addr is not "
                           "interpreted correctly"));

  const char *dstMessage =
      "interpreting memcpy can't get dst memory from the interpreter";
  const char *srcMessage =
      "interpreting memcpy can't get src memory from the interpreter";
  ErrorOr<InterpreterState::BlobAccess> dstRange =
      state.getMemory(to.getAddr(), size);
  ErrorOr<InterpreterState::BlobAccess> srcRange =
      state.getMemory(from.getAddr(), size);
  if (!dstRange)
    return memoryError(loc, dstMessage, dstRange.takeError());
  if (!dstRange->blob->isOwned())
    return memoryError(loc, dstMessage,
                       Error("cannot write to memory blob that is not owned"));
  if (!srcRange)
    return memoryError(loc, srcMessage, srcRange.takeError());

  uint64_t slot = state.getPointerSize(0);
  llvm::SmallVector<uint64_t> pointers = snapshotMarks(
      *srcRange, size, slot, &InterpreterState::MemoryBlob::pointerMarks);
  llvm::SmallVector<uint64_t> symbols = snapshotMarks(
      *srcRange, size, slot, &InterpreterState::MemoryBlob::symbolMarks);

  // The write refuses a range that cuts into a live stored pointer, before
  // it changes the marks of the range.
  ErrorOr<uint8_t *> dstBytes =
      state.getWritableMemory(to.getAddr(), size, RegionMark::Data, 0);
  if (!dstBytes)
    return memoryError(loc, dstMessage, dstBytes.takeError());
  const uint8_t *srcBytes = srcRange->blob->getData() + srcRange->offset;
  std::memmove(*dstBytes, srcBytes, size);
  applyMarks(*dstRange, pointers, &InterpreterState::MemoryBlob::pointerMarks);
  applyMarks(*dstRange, symbols, &InterpreterState::MemoryBlob::symbolMarks);
  return SuccessType();
}

} // namespace

ErrorTreeOrSuccess interpretMemcpy(Attribute destination, Attribute source,
                                   Attribute count, Location loc,
                                   InterpreterState &state) {
  return copyMemory(destination, source, count, loc, state);
}

ErrorTreeOrSuccess interpretMemcpy(Attribute destination, Attribute source,
                                   Attribute count, Location loc,
                                   ParametricInterpreterState &state) {
  return copyMemory(destination, source, count, loc, state);
}

} // namespace Q::BROX::POP
