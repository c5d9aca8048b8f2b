//===- QAttrDetail.h - What the Q attribute classes build on ----*- C++ -*-===//
//
// Names the generated Q attribute declarations use before the classes
// themselves exist: the short spellings of their parameter types, the device
// number, and the iterator through which a dense array serves its elements
// as attributes.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QATTRDETAIL_H
#define SUPPORT_QDIALECT_QATTRDETAIL_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/iterator.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace Q {

// The attribute definitions spell these without their namespace, as their
// parse errors name them.
using ::mlir::StringAttr;
using ::mlir::SymbolRefAttr;
using ::mlir::Type;

/// The number of a device among the devices of its kind.
using DeviceId = uint64_t;

/// The largest alignment at which the context stores attribute bytes. The
/// context's allocator pads a block by its alignment, so a larger one would
/// cost an allocation of that size for each attribute.
inline constexpr uint64_t kMaxStorageAlignment = uint64_t(1) << 16;

namespace detail {

/// Position in the packed elements of a dense array. Dereferencing decodes
/// the element as a `ValueT`; each value type defines its own `operator*`.
template <typename ValueT, typename ElementTypeT>
class ElementIterator
    : public llvm::iterator_facade_base<ElementIterator<ValueT, ElementTypeT>,
                                        std::random_access_iterator_tag, ValueT,
                                        std::ptrdiff_t, ValueT, ValueT> {
public:
  ElementIterator(const uint8_t *data, int64_t index, ElementTypeT elementType)
      : data(data), index(index), elementType(elementType) {}

  ValueT operator*() const;

  bool operator==(const ElementIterator &other) const {
    return data == other.data && index == other.index;
  }
  bool operator<(const ElementIterator &other) const {
    return index < other.index;
  }
  std::ptrdiff_t operator-(const ElementIterator &other) const {
    return index - other.index;
  }
  ElementIterator &operator+=(std::ptrdiff_t offset) {
    index += offset;
    return *this;
  }
  ElementIterator &operator-=(std::ptrdiff_t offset) {
    index -= offset;
    return *this;
  }

private:
  const uint8_t *data;
  int64_t index;
  ElementTypeT elementType;
};

/// Serves elements as integer or float attributes of the element type.
using AttrIterator = ElementIterator<mlir::Attribute, mlir::Type>;
template <> mlir::Attribute AttrIterator::operator*() const;

} // namespace detail
} // namespace Q

#endif // SUPPORT_QDIALECT_QATTRDETAIL_H
