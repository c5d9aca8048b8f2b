//===- ValueSet.h - The values the lifetime check follows -------*- C++ -*-===//
//
// The lifetime check of one function follows which of its values hold an
// initialised value at each point. `ValueSet` numbers the followed values
// and gives each a contiguous range of bits (one per tracked field), so
// that a program point's state is one flat bit vector. A `ValueRef` is a
// bit range of one followed value: what an IR value, or an access through
// an origin, names.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_VALUESET_H
#define DIALECT_LIT_TRANSFORMS_VALUESET_H

#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Dominance.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace Q::BROX::LIT {

struct PerThreadCache;
class TypeDeclInfo;

/// A bit range of one followed value; entry 0 means none.
struct ValueRef {
  uint32_t entry = 0;
  uint32_t startBit = 0xFFFFFFFF;
  uint32_t endBit = 0xFFFFFFFF;
  bool isIndirect = false;
  /// The range holds more than what was named: a field inside a part that
  /// is followed as one piece (a struct too large to split where it is a
  /// field, see `TypeDeclInfo`), whose range is that whole part's.
  bool isCoarse = false;

  bool isValid() const { return entry != 0; }
  /// The `width` bits starting `offset` bits into this range.
  ValueRef getSubfield(uint32_t offset, uint32_t width) const;
  bool isAllPresent(const llvm::BitVector &bits) const;
  bool isAllMissing(const llvm::BitVector &bits) const;
  /// What an access reads: the element type of the reference for an
  /// indirect value, else the value's type.
  static mlir::Type getDereferencedType(mlir::Type type, bool isIndirect);

  bool operator==(const ValueRef &other) const {
    return entry == other.entry && startBit == other.startBit &&
           endBit == other.endBit && isIndirect == other.isIndirect;
  }
};

struct ValueInfo {
  /// Null for the sentinel entry 0 and for a value no longer followed.
  mlir::Value value;
  uint32_t startBit = 0;
  uint32_t endBit = 0;
  bool startsUninit = false;
  OriginTrackable::EndInitState endInitState = OriginTrackable::EndsUninit;
  bool isIndirect = false;
  /// The whole-object bit counts as initialised on entry although the
  /// fields do not: the object an initializer sets up.
  bool isFullObjectLiveOnEntry = false;
  /// An error was reported about the value; it is not reported again.
  bool hadErrorDiag = false;
  bool isUsed = false;
  mlir::Attribute debugVar;
  /// The last move out of the value the scan went through, for the note
  /// of a use after it.
  mlir::Operation *lastMove = nullptr;
  /// A part of the value moved out on its own (its bits), and the earliest
  /// place destructor insertion saw it moved: a value that cannot then be
  /// destroyed as a whole is reported there.
  struct PartMove {
    uint32_t startBit;
    uint32_t endBit;
    mlir::Location loc;
  };
  llvm::SmallVector<PartMove, 1> partMoves;

  mlir::StringAttr getName() const;
};

class ValueSet {
public:
  ValueSet(PerThreadCache &cache, FnOp fn, bool extendTrivialDebugLifetimes);

  /// Follows `value` when `trackable` says so and its type needs tracking.
  void addValue(mlir::Value value, const OriginTrackable &trackable,
                mlir::Attribute debugVar = {});

  /// The bits `value` itself names (`isDeref`: the memory behind the
  /// reference `value`), through rebinds, field projections and loads.
  ValueRef getDirectValueRef(mlir::Value value, bool isDeref);
  /// What an access of `value` names: its direct bits, else, through a
  /// reference, everything its origin names.
  llvm::SmallVector<ValueRef, 2>
  getValueRefsForAccess(mlir::Value value, bool isDeref,
                        llvm::SmallVectorImpl<InteriorOriginAttr> &interior);
  /// Every followed value an origin names (each member of a union, each
  /// value that has the origin), marking them used.
  llvm::SmallVector<ValueRef, 2>
  getValueRefsForOrigin(mlir::TypedAttr origin,
                        llvm::SmallVectorImpl<InteriorOriginAttr> &interior);
  /// The ranges one origin (not a union) names with the type of what each
  /// range holds (null when that cannot be told); several values may share
  /// an origin, and each is named.
  void getValueRefsAndTypesForOrigin(
      mlir::TypedAttr origin,
      llvm::SmallVectorImpl<InteriorOriginAttr> &interior,
      llvm::SmallVectorImpl<std::pair<ValueRef, mlir::Type>> &out) const;

  /// The entry that follows `value` itself, if one does.
  std::optional<uint32_t> findEntry(mlir::Value value) const {
    auto found = valueIndex.find(value);
    if (found == valueIndex.end())
      return std::nullopt;
    return found->second;
  }

  /// Stops following `value` (its entry keeps its bits, without a value).
  void eraseValueInfo(mlir::Value value);
  /// The entry `index` follows `value` from now on.
  void retargetValueInfo(uint32_t index, mlir::Value value);

  llvm::ArrayRef<ValueInfo> getEntries() const { return entries; }
  /// The entries, in order, that an exit of the function asks about: those
  /// that end initialised on some exit, and the object an initializer sets
  /// up. The others (a temporary, a local) only end, and a body of many
  /// exits over many of them would otherwise cost their product.
  llvm::ArrayRef<uint32_t> getExitEntries() const { return exitEntries; }
  ValueInfo &getEntry(uint32_t index) { return entries[index]; }
  uint32_t getNumBits() const { return entries.back().endBit; }
  FnOp getFunction() const { return fn; }
  bool getExtendTrivialDebugLifetimes() const {
    return extendTrivialDebugLifetimes;
  }
  mlir::DominanceInfo &getDominanceInfo() { return domInfo; }
  PerThreadCache &getCache() const { return cache; }
  const TypeDeclInfo &getTypeInfo() const;

  /// A followed value whose type contradicts its record, or a value that
  /// cannot be classified, was reported; the function's check fails.
  bool hasInternalError() const { return hadInternalError; }

  void dump() const;
  void printBV(llvm::raw_ostream &os, const llvm::BitVector &bits) const;
  void dumpBV(const llvm::BitVector &bits) const;
  void printFuncName(llvm::raw_ostream &os) const;

private:
  void addIfTracked(mlir::Value value, mlir::Attribute debugVar = {});
  /// Enters an owned variadic argument under the origin of the arguments
  /// it holds too: they live as long as it does.
  void addOwnedVariadicElements(mlir::BlockArgument arg);
  ValueRef refTo(uint32_t entry, bool isIndirect) const {
    return {entry, entries[entry].startBit, entries[entry].endBit, isIndirect};
  }

  mlir::DominanceInfo domInfo;
  PerThreadCache &cache;
  bool extendTrivialDebugLifetimes;
  FnOp fn;
  llvm::SmallVector<ValueInfo, 16> entries;
  llvm::SmallVector<uint32_t, 4> exitEntries;
  llvm::DenseMap<mlir::Value, uint32_t> valueIndex;
  /// Every entry whose reference has the origin, oldest first.
  llvm::DenseMap<mlir::Attribute, llvm::SmallVector<uint32_t, 1>> originIndex;
  /// Every owned variadic argument whose elements have the origin.
  llvm::DenseMap<mlir::Attribute, llvm::SmallVector<uint32_t, 1>>
      elementOriginIndex;
  bool hadInternalError = false;
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_VALUESET_H
