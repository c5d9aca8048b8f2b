//===- BROXAttrStorage.h - Hand-written attribute storage --------*- C++
//-*-===//
//
// The storage classes that are not generated; the generated classes of their
// kinds use them.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_BROX_IR_BROXATTRSTORAGE_H
#define DIALECT_LIB_BROX_IR_BROXATTRSTORAGE_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/DTypeValue.h"

#include "mlir/IR/AttributeSupport.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/Hashing.h"
#include "llvm/ADT/SmallVector.h"

#include <tuple>

namespace Q::BROX::detail {

/// The storage of a SIMD constant. Its element values may hold heap memory,
/// so they live in a vector of the storage's own; the context runs this
/// storage's destructor when it is destroyed.
struct SIMDAttrStorage : public mlir::AttributeStorage {
  using KeyTy = std::tuple<llvm::ArrayRef<DTypeValue>, SIMDType>;

  SIMDAttrStorage(llvm::ArrayRef<DTypeValue> values, SIMDType type)
      : values(values.begin(), values.end()), type(type) {}

  KeyTy getAsKey() const { return KeyTy(values, type); }

  bool operator==(const KeyTy &key) const {
    return llvm::ArrayRef<DTypeValue>(values) == std::get<0>(key) &&
           type == std::get<1>(key);
  }

  static llvm::hash_code hashKey(const KeyTy &key) {
    return llvm::hash_combine(llvm::hash_combine_range(std::get<0>(key)),
                              std::get<1>(key));
  }

  static SIMDAttrStorage *construct(mlir::AttributeStorageAllocator &allocator,
                                    KeyTy &&key) {
    return new (allocator.allocate<SIMDAttrStorage>())
        SIMDAttrStorage(std::get<0>(key), std::get<1>(key));
  }

  llvm::SmallVector<DTypeValue, 1> values;
  SIMDType type;
};

} // namespace Q::BROX::detail

#endif // DIALECT_LIB_BROX_IR_BROXATTRSTORAGE_H
