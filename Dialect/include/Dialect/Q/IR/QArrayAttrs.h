//===- QArrayAttrs.h - Typed views of dense arrays --------------*- C++ -*-===//
//
// An `ArrayElementsAttr` seen according to its element type: integers as
// `APInt`, floats as `APFloat`, index values as `int64_t`. The views add no
// storage; they build dense arrays from values and decode elements on each
// dereference without creating attributes.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QARRAYATTRS_H
#define SUPPORT_QDIALECT_QARRAYATTRS_H

#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/APInt.h"
#include "llvm/ADT/APSInt.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/iterator.h"
#include "llvm/ADT/iterator_range.h"

#include <cstddef>
#include <cstdint>

namespace Q {

namespace detail {

/// What the integer and float views share: elements decoded as `ValueT` on
/// each dereference, and membership decided by the element type alone.
template <typename ElementTypeT, typename ValueT>
class DecodedArrayElementsAttr : public ArrayElementsAttr {
public:
  using ArrayElementsAttr::ArrayElementsAttr;
  using Iterator = ElementIterator<ValueT, ElementTypeT>;

  static bool classof(mlir::Attribute attr) {
    auto array = llvm::dyn_cast<ArrayElementsAttr>(attr);
    return array && llvm::isa<ElementTypeT>(array.getType().getElementType());
  }

  Iterator begin() const {
    return Iterator(getRawData().data(), 0, getElementType());
  }
  Iterator end() const {
    return Iterator(getRawData().data(), getNumElements(), getElementType());
  }
  llvm::iterator_range<Iterator> getValues() const { return {begin(), end()}; }

private:
  ElementTypeT getElementType() const {
    return llvm::cast<ElementTypeT>(getType().getElementType());
  }
};

/// Decodes elements as integers of the element type's width.
template <>
llvm::APInt ElementIterator<llvm::APInt, mlir::IntegerType>::operator*() const;
/// Decodes elements as floats of the element type's semantics.
template <>
llvm::APFloat
ElementIterator<llvm::APFloat, mlir::FloatType>::operator*() const;

} // namespace detail

/// A dense array of integer elements (not index).
class IntArrayElementsAttr
    : public detail::DecodedArrayElementsAttr<mlir::IntegerType, llvm::APInt> {
public:
  using DecodedArrayElementsAttr::DecodedArrayElementsAttr;

  /// Packs the low bytes of each value; `type` must have an integer element
  /// type and as many elements as there are values.
  static IntArrayElementsAttr get(mlir::ShapedType type,
                                  llvm::ArrayRef<llvm::APInt> values);
  /// As above; the signedness the values carry is not used.
  static IntArrayElementsAttr get(mlir::ShapedType type,
                                  llvm::ArrayRef<llvm::APSInt> values);
  /// The characters unchanged, as an `ArrayType` of 8-bit integers of the
  /// given signedness. Only `char` is provided.
  template <typename T>
  static IntArrayElementsAttr
  get(mlir::MLIRContext *context, llvm::ArrayRef<T> values,
      mlir::IntegerType::SignednessSemantics signedness);
};

template <>
IntArrayElementsAttr IntArrayElementsAttr::get<char>(
    mlir::MLIRContext *context, llvm::ArrayRef<char> values,
    mlir::IntegerType::SignednessSemantics signedness);

/// A dense array of float elements.
class FloatArrayElementsAttr
    : public detail::DecodedArrayElementsAttr<mlir::FloatType, llvm::APFloat> {
public:
  using DecodedArrayElementsAttr::DecodedArrayElementsAttr;

  /// Packs the bit pattern of each value; `type` must have a float element
  /// type and as many elements as there are values.
  static FloatArrayElementsAttr get(mlir::ShapedType type,
                                    llvm::ArrayRef<llvm::APFloat> values);
};

namespace detail {
/// Decodes index elements, stored little-endian whatever the host.
template <>
int64_t ElementIterator<int64_t, mlir::IndexType>::operator*() const;

} // namespace detail

/// A dense array of index elements, read as `int64_t`.
class IndexArrayElementsAttr : public ArrayElementsAttr {
public:
  using ArrayElementsAttr::ArrayElementsAttr;
  using Iterator = detail::ElementIterator<int64_t, mlir::IndexType>;

  /// `type` must have the index element type and as many elements as there
  /// are values.
  static IndexArrayElementsAttr get(mlir::ShapedType type,
                                    llvm::ArrayRef<int64_t> values);

  static bool classof(mlir::Attribute attr);

  Iterator begin() const;
  Iterator end() const;
  llvm::iterator_range<Iterator> getValues() const { return {begin(), end()}; }
};

} // namespace Q

#endif // SUPPORT_QDIALECT_QARRAYATTRS_H
