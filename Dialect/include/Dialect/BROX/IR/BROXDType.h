//===- BROXDType.h - Element data types of the brox dialect -----*- C++ -*-===//
//
// `BROXDType` is the one-byte element type of the core IR: every `Q::DType`
// code, plus three kinds that only the IR has:
//   2  address   an address, unsigned
//   3  index     the builtin index type, signed
//   4  uindex    the builtin index type, unsigned
// The code is what bytecode stores for a dtype.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXDTYPE_H
#define BROX_BROXDIALECT_BROXDTYPE_H

#include "Support/ML/DType.h"

#include "llvm/ADT/Hashing.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace llvm {
struct fltSemantics;
} // namespace llvm

namespace mlir {
class MLIRContext;
class Type;
} // namespace mlir

namespace Q::BROX {

class BROXDType {
public:
  static constexpr uint8_t kInvalid = DType::Invalid;
  static constexpr uint8_t kBool = DType::Bool;
  static constexpr uint8_t kAddress = 2;
  static constexpr uint8_t kIndex = 3;
  static constexpr uint8_t kUIndex = 4;

  constexpr BROXDType() = default;
  constexpr BROXDType(uint8_t code) : code(code) {}
  constexpr BROXDType(DType dtype) : code(dtype.getCode()) {}
  constexpr BROXDType(DType::Code code) : code(code) {}

  static constexpr BROXDType getAddress() { return BROXDType(kAddress); }
  static constexpr BROXDType getIndex() { return BROXDType(kIndex); }
  static constexpr BROXDType getUIndex() { return BROXDType(kUIndex); }

  constexpr uint8_t getCode() const { return code; }
  constexpr explicit operator uint8_t() const { return code; }
  /// The shared dtype of the same code; the three IR-only kinds read there as
  /// codes without a name.
  constexpr DType getDType() const { return DType(code); }

  constexpr bool operator==(const BROXDType &other) const = default;

  constexpr bool isInvalid() const { return code == kInvalid; }
  constexpr bool isBool() const { return code == kBool; }
  constexpr bool isAddress() const { return code == kAddress; }
  constexpr bool isIndex() const { return code == kIndex; }
  constexpr bool isUIndex() const { return code == kUIndex; }
  constexpr bool isIndexLike() const {
    return code == kAddress || code == kIndex || code == kUIndex;
  }
  /// An integer dtype of the shared table (never complex).
  constexpr bool isInt() const { return getDType().isInt(); }
  constexpr bool isSignedInt() const { return getDType().isSignedInt(); }
  constexpr bool isUnsignedInt() const { return getDType().isUnsignedInt(); }
  /// bool, the index-like kinds and every integer dtype.
  constexpr bool isIntLike() const {
    return isBool() || isIndexLike() || isInt();
  }
  /// Values read without a sign: uindex, address and the unsigned integers.
  constexpr bool isUnsigned() const {
    return isUIndex() || isAddress() || isUnsignedInt();
  }
  constexpr bool isComplex() const { return getDType().isComplex(); }
  /// A float format of the shared table (never complex).
  bool isFloat() const { return getFloatSemantics() != nullptr; }

  /// Bits of one element as the shared table gives them (8 for bool); -1 for
  /// the index-like kinds, whose width is the target's.
  int64_t getWidthInBits() const;
  const llvm::fltSemantics *getFloatSemantics() const;

  /// "index", "uindex", "address", or a name of the shared table.
  static std::optional<BROXDType> getFromString(llvm::StringRef name);
  /// The IR name, or with `languageForm` the name a member of the language's
  /// `DType` type has ("int", "uint8", "float32", ...).
  std::string getAsString(bool languageForm = false) const;

  /// The dtype of an integer, float or index type, or of the elements of a
  /// vector type with its element count (none for a scalar).
  static std::pair<BROXDType, std::optional<int64_t>>
  getEquivalentDType(mlir::Type type);
  /// The builtin type of the dtype, or null when there is none.
  mlir::Type getEquivalentBuiltinType(mlir::MLIRContext *context) const;

private:
  uint8_t code = kInvalid;
};

inline llvm::hash_code hash_value(BROXDType dtype) {
  return llvm::hash_value(dtype.getCode());
}

inline llvm::raw_ostream &operator<<(llvm::raw_ostream &os, BROXDType dtype) {
  return os << dtype.getAsString();
}

namespace DebugInfoEncoding {
/// The encoding name of a dtype in debug information: "brox.dtype." and the
/// dtype's IR name.
std::string getBROXDTypeAsString(BROXDType dtype);
} // namespace DebugInfoEncoding

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXDTYPE_H
