//===- DebugInfoTypes.h - Debug types ---------------------------*- C++ -*-===//
//
// The source-level types of the debuginfo dialect with their sizes and
// alignments in bits.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/Types.h"
#include "llvm/BinaryFormat/Dwarf.h"

#include <cstdint>
#include <optional>

namespace Q::DebugInfo {

// The generated classes name these unqualified.
using mlir::StringAttr;
using mlir::Type;

/// Any type of the `debuginfo` dialect.
class DIType : public mlir::Type {
public:
  using Type::Type;
  static bool classof(mlir::Type type);

  /// The size in bits, 0 when unknown.
  uint64_t getSizeInBits() const;
  /// The alignment in bits, 0 when unknown.
  uint32_t getAlignInBits() const;
};

} // namespace Q::DebugInfo

#define GET_TYPEDEF_CLASSES
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h.inc"

namespace Q::DebugInfo {

/// Builders of the four basic-type encodings; they produce plain
/// `DIBasicType`s.
struct DIBasicBoolType {
  static DIBasicType get(mlir::MLIRContext *context, llvm::StringRef name,
                         uint64_t sizeInBits, uint32_t alignInBits);
};
struct DIBasicFloatType {
  static DIBasicType get(mlir::MLIRContext *context, llvm::StringRef name,
                         uint64_t sizeInBits, uint32_t alignInBits);
};
struct DIBasicSIntType {
  static DIBasicType get(mlir::MLIRContext *context, llvm::StringRef name,
                         uint64_t sizeInBits, uint32_t alignInBits);
};
struct DIBasicUIntType {
  static DIBasicType get(mlir::MLIRContext *context, llvm::StringRef name,
                         uint64_t sizeInBits, uint32_t alignInBits);
};

/// Reads one type slot: a debug type as it is, any other IR type wrapped in
/// a `DIUnresolvedMLIRType`.
mlir::ParseResult parseDIType(mlir::AsmParser &parser, DIType &result);
/// Writes a type slot: a wrapper of a non-debug type as the type it wraps.
void printDIType(mlir::AsmPrinter &printer, DIType type);
/// Reads "(" slots separated by "," ")"; the list may be empty.
mlir::ParseResult parseDITypes(mlir::AsmParser &parser,
                               llvm::SmallVectorImpl<DIType> &result);
void printDITypes(mlir::AsmPrinter &printer, llvm::ArrayRef<DIType> types);

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_H
