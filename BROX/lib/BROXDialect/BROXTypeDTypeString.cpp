//===- BROXTypeDTypeString.cpp - DType, string and parameter-list types ---===//
//
// Three small types whose values the compile-time machinery handles as data.
// A dtype value is one byte, its code. A string and a parameter list are a
// pointer-and-count slot: two pointer-sized unsigned integers, the address of
// the data and the number of bytes or elements, whatever the element type.
//
// Their interpreter memory forms are not described yet: storing a value of
// these types is refused with a clear error, as for every type without one.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "BROX/BROXDialect/BROXTypes.h"

#include "BROX/Interpreter/InterpreterState.h"

#include "Support/QDialect/DataLayout.h"

#include "llvm/Support/MathExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX;

namespace {

/// Bytes and alignment of one pointer-sized slot half: pointer-layout entry 0
/// of the target, or LLVM's default 64-bit pointers aligned to 8 bytes where
/// the target says nothing (no target, no layout, or an unspecified entry).
struct PointerSlot {
  uint64_t size;
  uint64_t align;
};

PointerSlot getPointerSlot(Q::TargetInfoAttr target) {
  int64_t bits = 0, align = 0;
  if (target) {
    llvm::ArrayRef<Q::DataLayout::PointerLayout> layouts =
        target.getDataLayout().getPointerLayouts();
    if (!layouts.empty()) {
      bits = layouts.front().bitWidth;
      align = layouts.front().abiAlign;
    }
  }
  if (bits <= 0)
    bits = 64;
  uint64_t bytes = llvm::divideCeil(static_cast<uint64_t>(bits), 8);
  uint64_t alignment = align > 0 ? static_cast<uint64_t>(align) : bytes;
  // A pointer's bytes padded to its alignment, so that the count that follows
  // is aligned too.
  return {llvm::alignTo(bytes, alignment), alignment};
}

} // namespace

//===----------------------------------------------------------------------===//
// DTypeType
//===----------------------------------------------------------------------===//

std::optional<uint64_t> DTypeType::getTypeSize(Q::TargetInfoAttr) const {
  return 1;
}

std::optional<uint64_t> DTypeType::getTypeAlign(Q::TargetInfoAttr) const {
  return 1;
}

Q::ErrorOrSuccess DTypeType::writeTo(mlir::TypedAttr, int64_t,
                                     Q::InterpreterState &) const {
  return noMemoryForm(*this);
}

Q::ErrorOr<mlir::TypedAttr> DTypeType::readFrom(int64_t,
                                                Q::InterpreterState &) const {
  return noMemoryForm(*this);
}

//===----------------------------------------------------------------------===//
// StringType
//===----------------------------------------------------------------------===//

std::optional<uint64_t>
StringType::getTypeSize(Q::TargetInfoAttr target) const {
  return 2 * getPointerSlot(target).size;
}

std::optional<uint64_t>
StringType::getTypeAlign(Q::TargetInfoAttr target) const {
  return getPointerSlot(target).align;
}

Q::ErrorOrSuccess StringType::writeTo(mlir::TypedAttr, int64_t,
                                      Q::InterpreterState &) const {
  return noMemoryForm(*this);
}

Q::ErrorOr<mlir::TypedAttr> StringType::readFrom(int64_t,
                                                 Q::InterpreterState &) const {
  return noMemoryForm(*this);
}

//===----------------------------------------------------------------------===//
// ParamListType
//===----------------------------------------------------------------------===//

std::optional<uint64_t>
ParamListType::getTypeSize(Q::TargetInfoAttr target) const {
  return 2 * getPointerSlot(target).size;
}

std::optional<uint64_t>
ParamListType::getTypeAlign(Q::TargetInfoAttr target) const {
  return getPointerSlot(target).align;
}

Q::ErrorOrSuccess ParamListType::writeTo(mlir::TypedAttr, int64_t,
                                         Q::InterpreterState &) const {
  return noMemoryForm(*this);
}

Q::ErrorOr<mlir::TypedAttr>
ParamListType::readFrom(int64_t, Q::InterpreterState &) const {
  return noMemoryForm(*this);
}
