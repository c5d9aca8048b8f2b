//===- DebugTypeConverter.h - Core types to debug types ---------*- C++ -*-===//
//
// Debug records name the source-level types of what they describe, and until
// the LLVM lowering those are the compiler's own types. This converter gives
// each core, pop and co type its `debuginfo` type, with the sizes the target
// gives it, so that the debug-info lowering can emit LLVM metadata.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_DEBUGTYPECONVERTER_H
#define DIALECT_BROX_TOLLVM_DEBUGTYPECONVERTER_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/DebugInfo/Transforms/DebugInfoTypeConverter.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/SymbolTable.h"

#include <optional>
#include <string>

namespace Q::BROX {

/// One converter serves one run of a lowering: the first error it meets is
/// kept, and never cleared, for the pass to report.
class DebugInfoTypeConverter
    : public Q::DebugInfo::DebugInfoTypeConverterBase<true> {
public:
  /// All three must outlive the converter.
  DebugInfoTypeConverter(const POPToLLVMTypeConverter &typeConverter,
                         TargetInfoAttr targetInfo,
                         mlir::SymbolTable &symbolTable);

  /// The first conversion error, none until one occurs.
  const std::optional<std::string> &getError() const { return error; }

  Q::DebugInfo::DIType buildDebugType(StringType type);
  Q::DebugInfo::DIType buildDebugType(POP::UnionType type);
  Q::DebugInfo::DIType buildDebugType(SIMDType type);
  Q::DebugInfo::DIType buildDebugType(StructType type);
  Q::DebugInfo::DIType buildDebugType(StructInstanceType type);
  Q::DebugInfo::DIType buildDebugType(TypeValueType type);
  Q::DebugInfo::DIType buildDebugType(TypeInstanceRefAttr ref);

  /// A struct named `name` with one member "m<i>" per type.
  Q::DebugInfo::DIStructType
  buildDebugStructTypeFromTypeAttrs(llvm::ArrayRef<mlir::Type> types,
                                    mlir::StringAttr name);
  Q::DebugInfo::DISubroutineType
  buildDebugSubroutineType(mlir::FunctionType type);

private:
  /// A pointer of the width of address space 0 to `pointee`.
  Q::DebugInfo::DIPointerType
  pointerTo(Q::DebugInfo::DIType pointee,
            std::optional<unsigned> addressSpace = std::nullopt);
  /// The converted type, or an "unknown" unspecified type when `type` has
  /// no debug form, so that one odd member does not lose its aggregate.
  Q::DebugInfo::DIType convertMember(mlir::Type type);

  mlir::SymbolTable &symbolTable;
  TargetInfoAttr targetInfo;
  std::optional<std::string> error;
  unsigned pointerBits;
  unsigned indexBits;
};

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_DEBUGTYPECONVERTER_H
