//===- TypeLayout.cpp - Sizes and alignments of types on a target --------===//
//
// The layout queries, and the models that answer them for the builtin types
// the compiler uses directly. A target without a data layout has no answer
// for any of them.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "Dialect/Q/IR/QDialect.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/MathExtras.h"

#include <limits>

using namespace Q;

#include "Dialect/Q/IR/QTypeInterfaces.cpp.inc"

namespace {

/// The target's data layout, or null when the target has none. The layout's
/// string is its identity, so an empty string is "none" however the tables
/// were filled.
const DataLayout *getLayout(TargetInfoAttr target) {
  if (!target || target.getDataLayout().getLayoutString().empty())
    return nullptr;
  return &target.getDataLayout();
}

uint64_t bitsToBytes(uint64_t bitWidth) {
  return llvm::divideCeil(bitWidth, 8);
}

/// Pointers in the default address space, or null without a data layout.
/// A parsed layout always has a positive size and alignment there.
const DataLayout::PointerLayout *getDefaultPointer(TargetInfoAttr target) {
  const DataLayout *layout = getLayout(target);
  return layout ? &layout->getPointerLayouts().front() : nullptr;
}

/// Rounded down, unlike integers: a format narrower than a byte takes no
/// whole byte.
uint64_t floatBitsToBytes(uint64_t bitWidth) { return bitWidth / 8; }

/// Integers and floats: the size follows from the width alone, the alignment
/// is the one the data layout gives that width.
template <typename TypeT, uint64_t (*sizeFromBits)(uint64_t),
          int32_t (DataLayout::*abiAlign)(int32_t) const>
struct ScalarLayout : public DataLayoutInterface::FallbackModel<
                          ScalarLayout<TypeT, sizeFromBits, abiAlign>> {
  std::optional<uint64_t> getTypeSize(mlir::Type type,
                                      TargetInfoAttr target) const {
    if (!getLayout(target))
      return std::nullopt;
    return sizeFromBits(llvm::cast<TypeT>(type).getWidth());
  }

  std::optional<uint64_t> getTypeAlign(mlir::Type type,
                                       TargetInfoAttr target) const {
    const DataLayout *layout = getLayout(target);
    if (!layout)
      return std::nullopt;
    return (layout->*abiAlign)(llvm::cast<TypeT>(type).getWidth());
  }
};

using FloatLayout = ScalarLayout<mlir::FloatType, floatBitsToBytes,
                                 &DataLayout::getFloatABIAlign>;
using IntegerLayout = ScalarLayout<mlir::IntegerType, bitsToBytes,
                                   &DataLayout::getIntegerABIAlign>;

/// Everything pointer-sized is aligned as a pointer in the default address
/// space.
std::optional<uint64_t> getPointerAlign(TargetInfoAttr target) {
  const DataLayout::PointerLayout *pointer = getDefaultPointer(target);
  if (!pointer)
    return std::nullopt;
  return pointer->abiAlign;
}

/// A function value is a code pointer.
struct FunctionLayout
    : public DataLayoutInterface::FallbackModel<FunctionLayout> {
  std::optional<uint64_t> getTypeSize(mlir::Type type,
                                      TargetInfoAttr target) const {
    const DataLayout::PointerLayout *pointer = getDefaultPointer(target);
    if (!pointer)
      return std::nullopt;
    return bitsToBytes(pointer->bitWidth);
  }

  std::optional<uint64_t> getTypeAlign(mlir::Type type,
                                       TargetInfoAttr target) const {
    return getPointerAlign(target);
  }
};

/// An index is as wide as the target says, else as wide as a pointer; it is
/// always aligned as a pointer.
struct IndexLayout : public DataLayoutInterface::FallbackModel<IndexLayout> {
  std::optional<uint64_t> getTypeSize(mlir::Type type,
                                      TargetInfoAttr target) const {
    if (!getLayout(target))
      return std::nullopt;
    std::optional<unsigned> bitWidth = target.resolveIndexBitWidth();
    if (!bitWidth)
      return std::nullopt;
    return bitsToBytes(*bitWidth);
  }

  std::optional<uint64_t> getTypeAlign(mlir::Type type,
                                       TargetInfoAttr target) const {
    return getPointerAlign(target);
  }
};

} // namespace

std::optional<uint64_t>
DataLayoutInterface::getTypeStoreSize(TargetInfoAttr target, mlir::Type type) {
  if (auto layout = llvm::dyn_cast<DataLayoutInterface>(type))
    return layout.getTypeSize(target);
  return std::nullopt;
}

std::optional<uint64_t>
DataLayoutInterface::getTypeABIAlign(TargetInfoAttr target, mlir::Type type) {
  if (auto layout = llvm::dyn_cast<DataLayoutInterface>(type))
    return layout.getTypeAlign(target);
  return std::nullopt;
}

std::optional<uint64_t>
DataLayoutInterface::getTypeAllocSize(TargetInfoAttr target, mlir::Type type) {
  auto layout = llvm::dyn_cast<DataLayoutInterface>(type);
  if (!layout)
    return std::nullopt;
  std::optional<uint64_t> size = layout.getTypeSize(target);
  std::optional<uint64_t> align = layout.getTypeAlign(target);
  // A zero alignment would be a faulty model; it has nothing to round to.
  if (!size || !align || *align == 0)
    return std::nullopt;
  // A size that cannot be rounded up within 64 bits has no allocation size;
  // a wrapped one would look small and valid.
  uint64_t remainder = *size % *align;
  if (remainder == 0)
    return *size;
  uint64_t padding = *align - remainder;
  if (*size > std::numeric_limits<uint64_t>::max() - padding)
    return std::nullopt;
  return *size + padding;
}

void QDialect::injectTypeInterfaces() {
  mlir::MLIRContext &context = *getContext();
  mlir::Float4E2M1FNType::attachInterface<FloatLayout>(context);
  mlir::Float6E2M3FNType::attachInterface<FloatLayout>(context);
  mlir::Float6E3M2FNType::attachInterface<FloatLayout>(context);
  mlir::Float8E8M0FNUType::attachInterface<FloatLayout>(context);
  mlir::Float8E3M4Type::attachInterface<FloatLayout>(context);
  mlir::Float8E4M3FNType::attachInterface<FloatLayout>(context);
  mlir::Float8E4M3FNUZType::attachInterface<FloatLayout>(context);
  mlir::Float8E5M2Type::attachInterface<FloatLayout>(context);
  mlir::Float8E5M2FNUZType::attachInterface<FloatLayout>(context);
  mlir::Float16Type::attachInterface<FloatLayout>(context);
  mlir::BFloat16Type::attachInterface<FloatLayout>(context);
  mlir::Float32Type::attachInterface<FloatLayout>(context);
  mlir::Float64Type::attachInterface<FloatLayout>(context);
  mlir::IntegerType::attachInterface<IntegerLayout>(context);
  mlir::FunctionType::attachInterface<FunctionLayout>(context);
  mlir::IndexType::attachInterface<IndexLayout>(context);
}
