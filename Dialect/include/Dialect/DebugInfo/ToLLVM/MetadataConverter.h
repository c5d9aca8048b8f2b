//===- MetadataConverter.h - Debug attributes to LLVM metadata --*- C++ -*-===//
//
// Maps the `debuginfo` dialect's attributes and debug types to the LLVM
// dialect's debug metadata attributes. Debug types that still hold IR types
// (placeholders, LLVM pointers, structs, arrays, vectors) are resolved into
// proper debug types first.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_METADATACONVERTER_H
#define SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_METADATACONVERTER_H

#include "Dialect/DebugInfo/Transforms/DebugInfoTypeConverter.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/Conversion/LLVMCommon/TypeConverter.h"
#include "mlir/Dialect/LLVMIR/LLVMAttrs.h"
#include "llvm/ADT/DenseMap.h"

#include <optional>
#include <string>

namespace Q::DebugInfo {

/// The debug type converter of the lowering: the base rules, then the
/// lowering's type converter for placeholders, then rules for LLVM pointer,
/// struct and array types and builtin vectors.
class DebugInfoToLLVMTypeConverter : public DebugInfoTypeConverterBase<true> {
public:
  /// `llvmTypeConverter` must outlive this converter.
  explicit DebugInfoToLLVMTypeConverter(
      const mlir::LLVMTypeConverter &llvmTypeConverter);

private:
  const mlir::LLVMTypeConverter &llvmTypeConverter;
};

/// Converts debug attributes and debug types to LLVM debug metadata,
/// remembering every result for one run of the lowering, so a compile unit
/// or subprogram gets exactly one distinct identifier.
class MetadataConverter {
public:
  MetadataConverter(DebugInfoToLLVMTypeConverter &typeConverter,
                    TargetInfoAttr targetInfo);

  /// The LLVM counterpart of a `debuginfo` attribute, or null.
  mlir::Attribute convertAttrImpl(mlir::Attribute attr);
  /// The LLVM debug type of a debug type, or null.
  mlir::LLVM::DITypeAttr convertTypeImpl(mlir::Type type);

  /// Why `attr` or an attribute or type nested in it failed to convert, when
  /// the reason is an error of the input (an aggregate expression whose
  /// field index is out of range, a debug type without an LLVM form), so
  /// that the operation holding it can report it.
  std::optional<std::string> findError(mlir::Attribute attr) const;

private:
  void recordError(mlir::Attribute attr, std::string message);
  void recordError(mlir::Type type, std::string message);

  mlir::Attribute convertAttrUncached(mlir::Attribute attr);
  mlir::LLVM::DITypeAttr convertResolvedType(mlir::Type type);
  mlir::LLVM::DITypeAttr mapResolvedType(mlir::Type type, bool &partFailed);
  mlir::LLVM::DIExpressionAttr convertExpr(mlir::Attribute expr);
  mlir::Attribute convertAggregate(mlir::Attribute attr);

  DebugInfoToLLVMTypeConverter &typeConverter;
  TargetInfoAttr targetInfo;
  llvm::DenseMap<mlir::Attribute, mlir::Attribute> attrCache;
  llvm::DenseMap<mlir::Type, mlir::LLVM::DITypeAttr> typeCache;
  /// Input errors by the attribute that has them.
  llvm::DenseMap<mlir::Attribute, std::string> errors;
  llvm::DenseMap<mlir::Type, std::string> typeErrors;
};

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_METADATACONVERTER_H
