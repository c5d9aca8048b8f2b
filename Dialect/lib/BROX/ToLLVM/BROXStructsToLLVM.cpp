//===- BROXStructsToLLVM.cpp - Struct values as LLVM aggregates -----------===//
//
// The LLVM struct of a core struct type may place padding fields between the
// elements, so every element index goes through the type converter's field
// remapping before it addresses a field.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"

using namespace Q;
using namespace Q::BROX;

namespace {

class ConvertBROXStructCreate : public BROXToLLVMPattern<StructCreateOp> {
public:
  explicit ConvertBROXStructCreate(const POPToLLVMTypeConverter &converter)
      : BROXToLLVMPattern(converter, "ConvertBROXStructCreate") {}

  mlir::LogicalResult
  lower(StructCreateOp op, OpAdaptor adaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    StructType type = op.getResult().getType();
    mlir::Type converted = converter.convertType(type);
    if (!converted)
      return rewriter.notifyMatchFailure(op, "failed to convert struct type");
    mlir::Location loc = op.getLoc();
    mlir::Value aggregate =
        mlir::LLVM::UndefOp::create(rewriter, loc, converted);
    for (auto [index, value] : llvm::enumerate(adaptor.getElements()))
      aggregate = mlir::LLVM::InsertValueOp::create(
          rewriter, loc, aggregate, value,
          llvm::ArrayRef<int64_t>{converter.getRemappedFieldIndex(
              type, static_cast<int64_t>(index))});
    rewriter.replaceOp(op, aggregate);
    return mlir::success();
  }
};

/// The type a field's address is computed in: a wide struct of pointers
/// alone, such as a large pack of references, as the array of them it lays
/// out the same, since every address into a struct spells the struct's
/// type out in the IR's text, which would grow as the square of its fields.
mlir::Type getAddressedType(const POPToLLVMTypeConverter &converter,
                            mlir::Type converted) {
  // A narrower struct keeps its type: its text is short.
  constexpr unsigned kMinFields = 32;
  auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(converted);
  if (!structType || structType.isOpaque() ||
      structType.getBody().size() < kMinFields)
    return converted;
  mlir::Type field = structType.getBody().front();
  // The array's stride must be where the struct puts its second field.
  if (!mlir::isa<mlir::LLVM::LLVMPointerType>(field) ||
      !llvm::all_equal(structType.getBody()) ||
      converter.getLLVMFieldOffset(structType, 1) !=
          converter.getLLVMAllocSize(field))
    return converted;
  return mlir::LLVM::LLVMArrayType::get(field, structType.getBody().size());
}

class ConvertBROXStructGEP : public BROXToLLVMPattern<StructGEPOp> {
public:
  explicit ConvertBROXStructGEP(const POPToLLVMTypeConverter &converter)
      : BROXToLLVMPattern(converter, "ConvertBROXStructGEP") {}

  mlir::LogicalResult
  lower(StructGEPOp op, OpAdaptor adaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    PointerType pointer = op.getContainer().getType();
    auto type = mlir::dyn_cast<StructType>(pointer.getElementType());
    if (!type)
      return op.emitError("expected a pointer to a struct, got ") << pointer;
    mlir::Type converted = converter.convertType(type);
    if (!converted)
      return op.emitError("failed to convert result type");
    auto index = mlir::dyn_cast<mlir::IntegerAttr>(op.getIndex());
    if (!index)
      return op.emitError("expected constant index for LLVM lowering");
    int64_t field =
        converter.getRemappedFieldIndex(type, index.getValue().getSExtValue());
    auto resultType = mlir::LLVM::LLVMPointerType::get(
        op.getContext(), pointer.getAddrSpace().value_or(0));
    rewriter.replaceOpWithNewOp<mlir::LLVM::GEPOp>(
        op, resultType, getAddressedType(converter, converted),
        adaptor.getContainer(),
        llvm::ArrayRef<mlir::LLVM::GEPArg>{0, static_cast<int32_t>(field)},
        mlir::LLVM::GEPNoWrapFlags::none);
    return mlir::success();
  }
};

class ConvertBROXStructGet : public BROXToLLVMPattern<StructExtractOp> {
public:
  explicit ConvertBROXStructGet(const POPToLLVMTypeConverter &converter)
      : BROXToLLVMPattern(converter, "ConvertBROXStructGet") {}

  mlir::LogicalResult
  lower(StructExtractOp op, OpAdaptor adaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    auto index = mlir::dyn_cast<mlir::IntegerAttr>(op.getIndex());
    if (!index)
      return op.emitOpError("expected constant index for LLVM lowering");
    int64_t field = converter.getRemappedFieldIndex(
        op.getContainer().getType(), index.getValue().getSExtValue());
    rewriter.replaceOpWithNewOp<mlir::LLVM::ExtractValueOp>(
        op, adaptor.getContainer(), llvm::ArrayRef<int64_t>{field});
    return mlir::success();
  }
};

class ConvertBROXStructReplace : public BROXToLLVMPattern<StructReplaceOp> {
public:
  explicit ConvertBROXStructReplace(const POPToLLVMTypeConverter &converter)
      : BROXToLLVMPattern(converter, "ConvertBROXStructReplace") {}

  mlir::LogicalResult
  lower(StructReplaceOp op, OpAdaptor adaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    int64_t field = converter.getRemappedFieldIndex(
        op.getContainer().getType(), static_cast<int64_t>(op.getIndex()));
    rewriter.replaceOpWithNewOp<mlir::LLVM::InsertValueOp>(
        op, adaptor.getContainer(), adaptor.getValue(),
        llvm::ArrayRef<int64_t>{field});
    return mlir::success();
  }
};

} // namespace

void Q::BROX::populateBROXStructToLLVMPatterns(
    mlir::RewritePatternSet &patterns,
    const POPToLLVMTypeConverter &converter) {
  patterns.add<ConvertBROXStructCreate, ConvertBROXStructGEP,
               ConvertBROXStructGet, ConvertBROXStructReplace>(converter);
}
