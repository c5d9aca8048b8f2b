//===- POPToLLVMTypeConverter.h - Core, pop and co types to LLVM -*- C++
//-*-===//
//
// The one type converter of the lowering to the LLVM dialect. Aggregates are
// laid out so that LLVM places every field at the offset the core dialect
// gives it and allocates exactly the core size; the converter remembers how
// struct fields were renumbered around the padding it inserted.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_POPTOLLVMTYPECONVERTER_H
#define DIALECT_BROX_TOLLVM_POPTOLLVMTYPECONVERTER_H

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/Conversion/LLVMCommon/TypeConverter.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Target/LLVMIR/TypeToLLVM.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/IR/DataLayout.h"
#include "llvm/IR/LLVMContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace Q::BROX {

class POPToLLVMTypeConverter : public mlir::LLVMTypeConverter {
public:
  /// The target's index width must resolve; a target without one is
  /// refused by the passes before they build a converter.
  explicit POPToLLVMTypeConverter(TargetInfoAttr target);
  ~POPToLLVMTypeConverter() override;

  /// The index of field `index` of `type` in its converted LLVM struct.
  /// `type` must have been converted by this converter.
  int64_t getRemappedFieldIndex(StructType type, int64_t index) const;

  /// The allocation size in bytes LLVM gives `type` on the target, as the
  /// code generator will see it.
  uint64_t getLLVMAllocSize(mlir::Type type) const;
  /// The ABI alignment in bytes LLVM gives `type` on the target: what a
  /// load or store of it gets when it states none.
  uint64_t getLLVMABIAlign(mlir::Type type) const;
  /// Whether the module around `op` carries this converter's layout as its
  /// LLVM data layout, the one its translation to LLVM IR will use.
  bool isModuleLayout(mlir::Operation *op) const;
  /// The byte offset LLVM gives field `index` of `type`.
  uint64_t getLLVMFieldOffset(mlir::LLVM::LLVMStructType type,
                              unsigned index) const;

  LLVMDataLayout layout;

private:
  std::optional<mlir::Type> convertStruct(StructType type);
  std::optional<mlir::Type> convertUnion(mlir::Type type);
  std::optional<mlir::Type> convertVariant(VariantType type);

  /// A packed struct of `fields` placed at `offsets` (increasing), padded
  /// with byte arrays in between and after them up to `size` bytes. The
  /// LLVM index of each field is appended to `indices` when given; none
  /// when a field would not fit.
  std::optional<mlir::Type>
  buildPacked(llvm::ArrayRef<mlir::Type> fields,
              llvm::ArrayRef<uint64_t> offsets, uint64_t size,
              llvm::SmallVectorImpl<int64_t> *indices);

  TargetInfoAttr target;
  llvm::DataLayout llvmLayout;
  /// LLVM's own layout answers need IR types; they live only as long as
  /// the converter.
  std::unique_ptr<llvm::LLVMContext> llvmContext;
  std::unique_ptr<mlir::LLVM::TypeToLLVMIRTranslator> translator;
  llvm::DenseMap<std::pair<mlir::Type, int64_t>, int64_t> fieldMap;
};

/// The target of the module around `op`, ready for a converter. A missing
/// target ("could not find an enclosing target specification", at `op`) or
/// one whose index width no converter can use (at the module) is reported
/// and gives a failure.
mlir::FailureOr<TargetInfoAttr> lookupLoweringTarget(mlir::Operation *op);

/// `value` with round trips T -> U -> T of one-to-one conversion casts
/// peeled off.
mlir::Value squashPointlessCasts(mlir::Value value);

/// Replaces `op` by the results of `call`; several results travel as one
/// struct and are extracted one by one.
void replaceCallWithLLVMCall(mlir::RewriterBase &rewriter, mlir::Operation *op,
                             mlir::LLVM::CallOp call);

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_POPTOLLVMTYPECONVERTER_H
