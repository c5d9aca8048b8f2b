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
#include "llvm/ADT/DenseMap.h"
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

/// The sizes and alignments of the parts found so far by the outermost
/// layout query running on this thread. A composite asks each of its parts for
/// a size and an alignment, and an allocation size is both: without the memo a
/// part that is itself composite is laid out three times per level, and a
/// nest of N structs costs 3^N. Types and targets are uniqued and their
/// layouts never change, so an answer holds for the whole query; it is not
/// kept beyond it, as a later context may reuse the addresses of the keys.
class LayoutMemo {
public:
  using Key = std::pair<mlir::Type, TargetInfoAttr>;
  struct Entry {
    std::optional<std::optional<uint64_t>> size, align;
  };

  /// Installs a memo unless an enclosing query already did.
  LayoutMemo() : outer(active) {
    if (!outer)
      active = this;
  }
  ~LayoutMemo() {
    if (!outer)
      active = nullptr;
  }
  LayoutMemo(const LayoutMemo &) = delete;
  LayoutMemo &operator=(const LayoutMemo &) = delete;

  /// The answer `field` of `layout` for `target`, computed by `compute` on
  /// the first ask of the outermost query.
  template <typename Compute>
  static std::optional<uint64_t>
  lookup(DataLayoutInterface layout, TargetInfoAttr target,
         std::optional<std::optional<uint64_t>> Entry::*field,
         Compute compute) {
    LayoutMemo scope;
    // Only the parts are asked again; the outermost type's answers are not
    // kept, so a query of a scalar allocates nothing.
    if (!scope.outer)
      return compute();
    Key key(layout, target);
    auto &entries = active->entries;
    if (auto found = entries.find(key);
        found != entries.end() && found->second.*field)
      return *(found->second.*field);
    // Computed before the entry is touched: the parts' answers insert
    // entries of their own and may move this one.
    std::optional<uint64_t> answer = compute();
    entries[key].*field = answer;
    return answer;
  }

private:
  static thread_local LayoutMemo *active;
  LayoutMemo *outer;
  llvm::DenseMap<Key, Entry> entries;
};

thread_local LayoutMemo *LayoutMemo::active = nullptr;

std::optional<uint64_t> getMemoizedSize(TargetInfoAttr target,
                                        DataLayoutInterface layout) {
  return LayoutMemo::lookup(layout, target, &LayoutMemo::Entry::size,
                            [&] { return layout.getTypeSize(target); });
}

std::optional<uint64_t> getMemoizedAlign(TargetInfoAttr target,
                                         DataLayoutInterface layout) {
  return LayoutMemo::lookup(layout, target, &LayoutMemo::Entry::align,
                            [&] { return layout.getTypeAlign(target); });
}

} // namespace

std::optional<uint64_t>
DataLayoutInterface::getTypeStoreSize(TargetInfoAttr target, mlir::Type type) {
  if (auto layout = llvm::dyn_cast<DataLayoutInterface>(type))
    return getMemoizedSize(target, layout);
  return std::nullopt;
}

std::optional<uint64_t>
DataLayoutInterface::getTypeABIAlign(TargetInfoAttr target, mlir::Type type) {
  if (auto layout = llvm::dyn_cast<DataLayoutInterface>(type))
    return getMemoizedAlign(target, layout);
  return std::nullopt;
}

std::optional<uint64_t>
DataLayoutInterface::getTypeAllocSize(TargetInfoAttr target, mlir::Type type) {
  auto layout = llvm::dyn_cast<DataLayoutInterface>(type);
  if (!layout)
    return std::nullopt;
  std::optional<uint64_t> size = getMemoizedSize(target, layout);
  std::optional<uint64_t> align = getMemoizedAlign(target, layout);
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
