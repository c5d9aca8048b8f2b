//===- DataLayout.h - A target's data layout --------------------*- C++ -*-===//
//
// The dialect's own reading of an LLVM data layout string: the ABI alignment
// of integer, float and vector widths, pointer sizes per address space, the
// address space of stack slots and the byte order. The string is the
// identity of a layout; the tables are what it says.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_DATALAYOUT_H
#define SUPPORT_QDIALECT_DATALAYOUT_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/Hashing.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/CodeGen.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Q {

class DataLayout {
public:
  /// Size and ABI alignment of pointers in one address space. A zero width
  /// means the layout says nothing about that address space.
  struct PointerLayout {
    int32_t bitWidth = 0;
    int32_t abiAlign = 0;

    friend bool operator==(const PointerLayout &,
                           const PointerLayout &) = default;
  };

  /// (bit width, ABI alignment in bytes), sorted by width, one per width.
  using AlignEntry = std::pair<int32_t, int32_t>;
  using AlignTable = llvm::SmallVector<AlignEntry, 6>;
  using PointerTable = llvm::SmallVector<PointerLayout, 16>;

  /// Address spaces above this are refused: the pointer table has one entry
  /// per address space up to the highest one named, and no target uses more.
  static constexpr int32_t kMaxAddressSpace = 0xFFFF;

  /// A layout that specifies nothing: empty alignment tables and no pointer
  /// widths. It is what a target written without a data layout carries.
  DataLayout();

  /// The defaults of the LLVM format, holding `layoutString` unparsed.
  explicit DataLayout(llvm::StringRef layoutString);

  /// The layout that `layoutString` describes, or the first problem in it.
  static ErrorOr<DataLayout> parse(llvm::StringRef layoutString);

  /// Applies the specifiers of the held string to the tables in place. On
  /// failure the tables are partly updated and the object must be dropped.
  ErrorOrSuccess parse();

  /// The alignment of the narrowest listed integer width not below
  /// `bitWidth`, else of the widest one. The integer table must not be empty.
  int32_t getIntegerABIAlign(int32_t bitWidth) const;

  /// The listed alignment of exactly `bitWidth`, else the byte size rounded
  /// up to a power of two. `bitWidth` must be positive.
  int32_t getFloatABIAlign(int32_t bitWidth) const;

  llvm::ArrayRef<AlignEntry> getIntegerAlignments() const {
    return intAbiAlign;
  }
  llvm::ArrayRef<AlignEntry> getFloatAlignments() const {
    return floatAbiAlign;
  }
  llvm::ArrayRef<AlignEntry> getVectorAlignments() const {
    return vectorAbiAlign;
  }
  int32_t getAllocaAddrSpace() const { return allocaAddrSpace; }
  bool isLittleEndian() const { return littleEndian; }
  llvm::StringRef getLayoutString() const { return layoutString; }

  /// One entry per address space; never fewer than sixteen.
  llvm::ArrayRef<PointerLayout> getPointerLayouts() const {
    return pointerLayouts;
  }

  /// Layouts are identified by their string alone.
  friend bool operator==(const DataLayout &lhs, const DataLayout &rhs) {
    return lhs.layoutString == rhs.layoutString;
  }
  friend llvm::hash_code hash_value(const DataLayout &layout) {
    return llvm::hash_value(layout.layoutString);
  }

private:
  AlignTable intAbiAlign;
  AlignTable floatAbiAlign;
  AlignTable vectorAbiAlign;
  int32_t allocaAddrSpace = 0;
  bool littleEndian = true;
  std::string layoutString;
  PointerTable pointerLayouts;
};

/// The name of a relocation model: "static", "pic", "dynamic-no-pic",
/// "ropi", "rwpi" or "ropi-rwpi".
llvm::StringRef stringifyRelocationModel(llvm::Reloc::Model model);

/// The relocation model of exactly that name.
ErrorOr<llvm::Reloc::Model> symbolizeRelocationModel(llvm::StringRef name);

} // namespace Q

#endif // SUPPORT_QDIALECT_DATALAYOUT_H
