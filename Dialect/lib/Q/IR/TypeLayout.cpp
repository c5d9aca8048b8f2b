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
#include "mlir/IR/DialectInterface.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/MathExtras.h"

#include <limits>
#include <mutex>
#include <shared_mutex>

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

/// The sizes and alignments found so far in a context, for every target.
/// A composite asks each of its parts for a size and an alignment, and an
/// allocation size is both: unremembered, a part that is itself composite is
/// laid out three times per level, and a nest of N structs costs 3^N. Kept
/// for one query only, every level of a nest that is asked in turn would walk
/// the levels below it again, N^2 for the nest. Types and targets are uniqued
/// and immutable, and their layouts never change, so an answer holds as long
/// as the context that made them: the cache belongs to the Q dialect, which
/// dies with the context, and a later context reusing the addresses of the
/// keys starts with a cache of its own. The threads of a pass manager share
/// it; no lock is held while an answer is computed, since computing it asks
/// the parts, and two threads that compute the same answer store the same
/// value.
class LayoutCache : public mlir::DialectInterface::Base<LayoutCache> {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(LayoutCache)

  using Key = std::pair<mlir::Type, TargetInfoAttr>;
  using Answer = std::optional<uint64_t>;
  struct Entry {
    std::optional<Answer> size, align;
  };
  using Field = std::optional<Answer> Entry::*;

  explicit LayoutCache(mlir::Dialect *dialect) : Base(dialect) {}

  /// The cache of the context of `type` and `target`, or null when the Q
  /// dialect is not loaded there.
  static LayoutCache *find(mlir::Type type, TargetInfoAttr target) {
    mlir::Dialect *dialect =
        target ? &target.getDialect()
               : type.getContext()->getLoadedDialect<QDialect>();
    return dialect ? dialect->getRegisteredInterface<LayoutCache>() : nullptr;
  }

  /// The answer `field` of `layout` for `target`, computed by `compute` on
  /// the first ask in the context.
  template <typename Compute>
  static Answer lookup(DataLayoutInterface layout, TargetInfoAttr target,
                       Field field, Compute compute) {
    // The builtin scalars answer from their width alone, faster than a
    // lookup.
    if (llvm::isa<mlir::IntegerType, mlir::FloatType, mlir::IndexType,
                  mlir::FunctionType>(layout))
      return compute();
    LayoutCache *cache = find(layout, target);
    if (!cache)
      return compute();
    Key key(layout, target);
    {
      std::shared_lock<std::shared_mutex> reading(cache->mutex);
      if (auto found = cache->entries.find(key);
          found != cache->entries.end() && found->second.*field)
        return *(found->second.*field);
    }
    Answer answer = compute();
    std::unique_lock<std::shared_mutex> writing(cache->mutex);
    cache->entries[key].*field = answer;
    return answer;
  }

private:
  std::shared_mutex mutex;
  llvm::DenseMap<Key, Entry> entries;
};

std::optional<uint64_t> getMemoizedSize(TargetInfoAttr target,
                                        DataLayoutInterface layout) {
  return LayoutCache::lookup(layout, target, &LayoutCache::Entry::size,
                             [&] { return layout.getTypeSize(target); });
}

std::optional<uint64_t> getMemoizedAlign(TargetInfoAttr target,
                                         DataLayoutInterface layout) {
  return LayoutCache::lookup(layout, target, &LayoutCache::Entry::align,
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
  addInterfaces<LayoutCache>();
}
