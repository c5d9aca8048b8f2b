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

#include "Support/QDialect/QAttrs.h"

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

/// A dense array of integer elements (not index).
class IntArrayElementsAttr : public ArrayElementsAttr {
public:
  using ArrayElementsAttr::ArrayElementsAttr;

  /// Decodes elements as integers of the element type's width.
  class Iterator : public llvm::iterator_facade_base<
                       Iterator, std::random_access_iterator_tag, llvm::APInt,
                       std::ptrdiff_t, llvm::APInt, llvm::APInt> {
  public:
    Iterator(const uint8_t *data, int64_t index, mlir::IntegerType elementType)
        : data(data), index(index), elementType(elementType) {}

    llvm::APInt operator*() const;

    bool operator==(const Iterator &other) const {
      return data == other.data && index == other.index;
    }
    bool operator<(const Iterator &other) const { return index < other.index; }
    std::ptrdiff_t operator-(const Iterator &other) const {
      return index - other.index;
    }
    Iterator &operator+=(std::ptrdiff_t offset) {
      index += offset;
      return *this;
    }
    Iterator &operator-=(std::ptrdiff_t offset) {
      index -= offset;
      return *this;
    }

  private:
    const uint8_t *data;
    int64_t index;
    mlir::IntegerType elementType;
  };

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

  static bool classof(mlir::Attribute attr);

  Iterator begin() const;
  Iterator end() const;
  llvm::iterator_range<Iterator> getValues() const { return {begin(), end()}; }
};

template <>
IntArrayElementsAttr IntArrayElementsAttr::get<char>(
    mlir::MLIRContext *context, llvm::ArrayRef<char> values,
    mlir::IntegerType::SignednessSemantics signedness);

/// A dense array of float elements.
class FloatArrayElementsAttr : public ArrayElementsAttr {
public:
  using ArrayElementsAttr::ArrayElementsAttr;

  /// Decodes elements as floats of the element type's semantics.
  class Iterator : public llvm::iterator_facade_base<
                       Iterator, std::random_access_iterator_tag, llvm::APFloat,
                       std::ptrdiff_t, llvm::APFloat, llvm::APFloat> {
  public:
    Iterator(const uint8_t *data, int64_t index, mlir::FloatType elementType)
        : data(data), index(index), elementType(elementType) {}

    llvm::APFloat operator*() const;

    bool operator==(const Iterator &other) const {
      return data == other.data && index == other.index;
    }
    bool operator<(const Iterator &other) const { return index < other.index; }
    std::ptrdiff_t operator-(const Iterator &other) const {
      return index - other.index;
    }
    Iterator &operator+=(std::ptrdiff_t offset) {
      index += offset;
      return *this;
    }
    Iterator &operator-=(std::ptrdiff_t offset) {
      index -= offset;
      return *this;
    }

  private:
    const uint8_t *data;
    int64_t index;
    mlir::FloatType elementType;
  };

  /// Packs the bit pattern of each value; `type` must have a float element
  /// type and as many elements as there are values.
  static FloatArrayElementsAttr get(mlir::ShapedType type,
                                    llvm::ArrayRef<llvm::APFloat> values);

  static bool classof(mlir::Attribute attr);

  Iterator begin() const;
  Iterator end() const;
  llvm::iterator_range<Iterator> getValues() const { return {begin(), end()}; }
};

/// A dense array of index elements, read in place as `int64_t`.
class IndexArrayElementsAttr : public ArrayElementsAttr {
public:
  using ArrayElementsAttr::ArrayElementsAttr;

  /// `type` must have the index element type and as many elements as there
  /// are values.
  static IndexArrayElementsAttr get(mlir::ShapedType type,
                                    llvm::ArrayRef<int64_t> values);

  static bool classof(mlir::Attribute attr);

  /// The stored data is 8-byte aligned, so it is read without copying.
  const int64_t *begin() const;
  const int64_t *end() const;
};

} // namespace Q

#endif // SUPPORT_QDIALECT_QARRAYATTRS_H
