//===- POPInterpretSupport.cpp - Shared pieces of the memory hooks --------===//

#include "POPInterpretSupport.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/POP/Utils/POPUtils.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "llvm/Support/CheckedArithmetic.h"

using namespace mlir;

namespace Q::BROX::POP {

// Gives interpreter hooks small helpers that hold no state; only the allocation changes the
// interpreter, through the state passed in. Failures travel as values: the allocation wraps its
// error in a tree with the location, the two payload queries return a bare error for the caller to
// place, and the integer reader turns a failed read into an empty optional. The payload queries
// check the range before they narrow, so a value that reaches their casts to 32 bits fits.
ErrorTreeOrSuccess interpretAllocation(int64_t size, int64_t alignment,
                                       Location loc, Type type,
                                       InterpreterState &state) {
  if (alignment <= 0)
    alignment = 64;
  ErrorOr<int64_t> address = state.allocateHeapMemory(
      static_cast<uint64_t>(size), static_cast<uint64_t>(alignment));
  if (!address)
    return ErrorTree(loc, address.takeError());
  state.mapPointerResult(*address, type);
  return SuccessType();
}

std::optional<int64_t> readScalarInteger(Attribute value) {
  auto typed = dyn_cast_if_present<TypedAttr>(value);
  if (!typed)
    return std::nullopt;
  ErrorOr<int64_t> read = getScalarIndexValue(typed);
  if (!read)
    return std::nullopt;
  return *read;
}

SmallVector<Attribute> expandPackOperands(ArrayRef<Attribute> operands) {
  SmallVector<Attribute> expanded;
  expanded.reserve(operands.size());
  for (Attribute operand : operands) {
    // Null operands and structs that are not packs are kept in place, so a caller still sees them
    // and can report them. For example, [a, pack(b, c), d] becomes [a, b, c, d].
    auto pack = dyn_cast_if_present<StructAttr>(operand);
    if (pack && pack.getType().getIsParamPack()) {
      llvm::append_range(expanded, pack.getValues());
      continue;
    }
    expanded.push_back(operand);
  }
  return expanded;
}

ErrorOr<int32_t> getPayloadSize(TargetInfoAttr target, Type type,
                                int64_t count) {
  std::optional<uint64_t> elementSize =
      DataLayoutInterface::getTypeAllocSize(target, type);
  if (!elementSize)
    return Error("could not query type size");
  // Tested before the cast to unsigned, which would turn -1 into 2^64 - 1.
  if (count < 0)
    return Error("invalid array size: " + Twine(count));
  std::optional<uint64_t> size = llvm::checkedMulUnsigned<uint64_t>(
      *elementSize, static_cast<uint64_t>(count));
  // An empty product means that it overflowed 64 bits. With 8-byte elements, a count of 268435455
  // gives 2147483640 and fits, while 268435456 gives 2^31 and is refused.
  if (!size || *size > uint64_t(std::numeric_limits<int32_t>::max()))
    return Error("allocation of " + Twine(count) + " elements of " +
                 Twine(*elementSize) + " bytes does not fit in 2^31 bytes");
  return static_cast<int32_t>(*size);
}

ErrorOr<int32_t> getPayloadAlignment(int64_t alignment) {
  // Only the range is checked, so zero passes through.
  if (alignment < 0 || alignment > std::numeric_limits<int32_t>::max())
    return Error("invalid alignment value: " + Twine(alignment));
  return static_cast<int32_t>(alignment);
}

} // namespace Q::BROX::POP
