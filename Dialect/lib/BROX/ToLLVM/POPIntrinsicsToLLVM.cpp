//===- POPIntrinsicsToLLVM.cpp - pop intrinsic calls and asm to LLVM ------===//
//
// Intrinsics are called by name; struct operands are passed field by field,
// as the intrinsics and assembly constraints expect scalars. The masked
// memory intrinsics take their alignment as an attribute in LLVM, so their
// alignment operand must be a constant and is moved there.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <optional>

using namespace Q;
using namespace Q::BROX;

namespace {

/// The converted operands with every operand of a resolved struct type
/// replaced by its fields, in field order; one level only.
llvm::SmallVector<mlir::Value, 6>
expandOperands(mlir::OpBuilder &builder, mlir::Location loc,
               mlir::ValueRange operands, mlir::TypeRange types,
               const POPToLLVMTypeConverter &converter) {
  llvm::SmallVector<mlir::Value, 6> expanded;
  for (auto [operand, type] : llvm::zip(operands, types)) {
    mlir::Value value = squashPointlessCasts(operand);
    auto structType = mlir::dyn_cast<StructType>(type);
    std::optional<llvm::SmallVector<mlir::Type>> fields =
        structType ? structType.getElementTypes() : std::nullopt;
    if (!fields) {
      expanded.push_back(value);
      continue;
    }
    // The field map is filled when the struct type is converted.
    (void)converter.convertType(structType);
    for (int64_t field = 0, end = static_cast<int64_t>(fields->size());
         field < end; ++field)
      expanded.push_back(builder.createOrFold<mlir::LLVM::ExtractValueOp>(
          loc, value,
          llvm::ArrayRef<int64_t>{
              converter.getRemappedFieldIndex(structType, field)}));
  }
  return expanded;
}

/// A masked memory intrinsic: where its alignment operand stands and how
/// its operands read in messages.
struct MaskedForm {
  llvm::StringLiteral name;
  unsigned alignmentIndex;
  llvm::StringLiteral operandNames;
};

constexpr MaskedForm kMaskedLoad{"llvm.masked.load", 1,
                                 "ptr, alignment, mask, passthrough"};
constexpr MaskedForm kMaskedStore{"llvm.masked.store", 2,
                                  "value, ptr, alignment, mask"};
constexpr MaskedForm kMaskedGather{"llvm.masked.gather", 1,
                                   "ptr_vec, alignment, mask, passthrough"};
constexpr MaskedForm kMaskedScatter{"llvm.masked.scatter", 2,
                                    "value, ptr_vec, alignment, mask"};

std::optional<MaskedForm> findMaskedForm(llvm::StringRef name) {
  for (const MaskedForm &form :
       {kMaskedLoad, kMaskedStore, kMaskedGather, kMaskedScatter})
    if (name == form.name)
      return form;
  return std::nullopt;
}

/// The value that expanding operand `value` of struct type `structType`
/// would give for `field`, when it folds to an existing value or a constant;
/// null otherwise. Nothing is left in the IR.
mlir::OpFoldResult foldExpandedField(mlir::Location loc, mlir::Value value,
                                     StructType structType, int64_t field,
                                     const POPToLLVMTypeConverter &converter) {
  // The field map is filled when the struct type is converted.
  (void)converter.convertType(structType);
  mlir::OpBuilder scratch(value.getContext());
  auto extract = mlir::LLVM::ExtractValueOp::create(
      scratch, loc, value,
      llvm::ArrayRef<int64_t>{
          converter.getRemappedFieldIndex(structType, field)});
  llvm::SmallVector<mlir::OpFoldResult, 1> folded;
  mlir::OpFoldResult result;
  if (mlir::succeeded(extract->fold(folded)) && folded.size() == 1 &&
      folded.front() != mlir::OpFoldResult(extract.getResult()))
    result = folded.front();
  extract->erase();
  return result;
}

/// The constant alignment of a masked intrinsic, read from its operands as
/// `expandOperands` would give them, so that nothing is built before the
/// call is known to lower; an error on `op` when there are not four expanded
/// operands or the alignment is not an integer constant.
mlir::FailureOr<mlir::IntegerAttr>
readMaskedAlignment(mlir::Operation *op, const MaskedForm &form,
                    mlir::ValueRange operands, mlir::TypeRange types,
                    const POPToLLVMTypeConverter &converter) {
  size_t count = 0;
  mlir::OpFoldResult alignment;
  for (auto [operand, type] : llvm::zip(operands, types)) {
    mlir::Value value = squashPointlessCasts(operand);
    auto structType = mlir::dyn_cast<StructType>(type);
    std::optional<llvm::SmallVector<mlir::Type>> fields =
        structType ? structType.getElementTypes() : std::nullopt;
    size_t width = fields ? fields->size() : 1;
    if (form.alignmentIndex >= count && form.alignmentIndex < count + width)
      alignment = fields ? foldExpandedField(op->getLoc(), value, structType,
                                             static_cast<int64_t>(
                                                 form.alignmentIndex - count),
                                             converter)
                         : mlir::OpFoldResult(value);
    count += width;
  }
  if (count != 4)
    return op->emitError() << form.name << " expects 4 operands ("
                           << form.operandNames << "), got " << count;
  mlir::Attribute constant;
  if (auto value = mlir::dyn_cast_if_present<mlir::Value>(alignment)) {
    if (auto defining = value.getDefiningOp<mlir::LLVM::ConstantOp>())
      constant = defining.getValue();
  } else if (alignment) {
    // A folded constant would be materialized as an LLVM constant.
    constant = mlir::cast<mlir::Attribute>(alignment);
  }
  if (!constant)
    return op->emitError()
           << form.name << " alignment must be a constant, got runtime value";
  auto value = mlir::dyn_cast<mlir::IntegerAttr>(constant);
  if (!value)
    return op->emitError() << form.name << " alignment must be an integer";
  return value;
}

mlir::LLVM::FastmathFlagsAttr toLLVMFastmath(mlir::MLIRContext *context,
                                             POP::FastmathFlags flags) {
  return mlir::LLVM::FastmathFlagsAttr::get(
      context,
      static_cast<mlir::LLVM::FastmathFlags>(static_cast<uint32_t>(flags)));
}

class ConvertPOPCallLLVMIntrinsic
    : public POPConversionPattern<POP::CallLLVMIntrinsicOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::CallLLVMIntrinsicOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // An LLVM intrinsic call has at most one result.
    if (op->getNumResults() > 1)
      return op.emitError(
          "LLVM intrinsic calls with more than one result are not supported");
    llvm::SmallVector<mlir::Type, 1> resultTypes;
    if (mlir::failed(
            converter().convertTypes(op->getResultTypes(), resultTypes)))
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    mlir::FailureOr<llvm::StringRef> name =
        readConstantString(op, op.getIntrin(), "intrin");
    if (mlir::failed(name))
      return mlir::failure();

    // Every check comes before the first operation is built: the
    // conversion does not undo a pattern that fails after rewriting.
    std::optional<MaskedForm> masked = findMaskedForm(*name);
    mlir::FailureOr<mlir::IntegerAttr> alignment;
    if (masked) {
      if (masked->name == kMaskedLoad.name && resultTypes.empty())
        return op.emitError("llvm.masked.load expects one result");
      alignment = readMaskedAlignment(op, *masked, adaptor.getOperands(),
                                      op->getOperandTypes(), converter());
      if (mlir::failed(alignment))
        return mlir::failure();
    }

    mlir::Location loc = op.getLoc();
    llvm::SmallVector<mlir::Value, 6> operands =
        expandOperands(rewriter, loc, adaptor.getOperands(),
                       op->getOperandTypes(), converter());
    mlir::LLVM::FastmathFlagsAttr flags =
        toLLVMFastmath(op.getContext(), op.getFastmathFlags());
    mlir::StringAttr intrin = rewriter.getStringAttr(*name);

    if (!masked) {
      rewriter.replaceOpWithNewOp<mlir::LLVM::CallIntrinsicOp>(
          op, resultTypes, intrin, operands, flags);
      return mlir::success();
    }

    operands.erase(operands.begin() + masked->alignmentIndex);
    uint32_t align = static_cast<uint32_t>(alignment->getInt());

    if (masked->name == kMaskedLoad.name) {
      rewriter.replaceOpWithNewOp<mlir::LLVM::MaskedLoadOp>(
          op, resultTypes.front(), operands[0], operands[1], operands[2],
          align);
      return mlir::success();
    }
    if (masked->name == kMaskedStore.name) {
      rewriter.replaceOpWithNewOp<mlir::LLVM::MaskedStoreOp>(
          op, operands[0], operands[1], operands[2], align);
      return mlir::success();
    }

    // Gather and scatter keep the intrinsic call; the alignment goes onto
    // the vector of pointers.
    unsigned pointers = masked->name == kMaskedGather.name ? 0 : 1;
    mlir::DictionaryAttr empty = rewriter.getDictionaryAttr({});
    llvm::SmallVector<mlir::Attribute, 3> argAttrs(operands.size(), empty);
    argAttrs[pointers] = rewriter.getDictionaryAttr(
        rewriter.getNamedAttr(mlir::LLVM::LLVMDialect::getAlignAttrName(),
                              rewriter.getI64IntegerAttr(align)));
    rewriter.replaceOpWithNewOp<mlir::LLVM::CallIntrinsicOp>(
        op, mlir::TypeRange(resultTypes), intrin, mlir::ValueRange(operands),
        flags, llvm::ArrayRef<mlir::ValueRange>{}, mlir::ArrayAttr(),
        rewriter.getArrayAttr(argAttrs), mlir::ArrayAttr());
    return mlir::success();
  }
};

class ConvertPOPInlineAsm : public POPConversionPattern<POP::InlineAsmOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::InlineAsmOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type resultType;
    if (op->getNumResults() != 0) {
      resultType = converter().packFunctionResults(op->getResultTypes());
      if (!resultType)
        return rewriter.notifyMatchFailure(op, "result types do not pack");
    }
    mlir::FailureOr<llvm::StringRef> assembly =
        readConstantString(op, op.getAssembly(), "assembly");
    mlir::FailureOr<llvm::StringRef> constraints =
        readConstantString(op, op.getConstraints(), "constraints");
    mlir::FailureOr<bool> hasSideEffects =
        readConstantFlag(op, op.getHasSideEffects(), "hasSideEffects");
    mlir::FailureOr<bool> isStackAligned =
        readConstantFlag(op, op.getIsStackAligned(), "isStackAligned");
    if (mlir::failed(assembly) || mlir::failed(constraints) ||
        mlir::failed(hasSideEffects) || mlir::failed(isStackAligned))
      return mlir::failure();

    mlir::Location loc = op.getLoc();
    llvm::SmallVector<mlir::Value, 6> operands =
        expandOperands(rewriter, loc, adaptor.getOperands(),
                       op->getOperandTypes(), converter());
    auto dialect = mlir::LLVM::AsmDialectAttr::get(
        op.getContext(), mlir::LLVM::AsmDialect::AD_ATT);
    auto inlineAsm = mlir::LLVM::InlineAsmOp::create(
        rewriter, loc, resultType, operands, *assembly, *constraints,
        *hasSideEffects, *isStackAligned,
        mlir::LLVM::tailcallkind::TailCallKind::None, dialect,
        op.getOperandAttrsAttr());
    if (op->getNumResults() <= 1) {
      rewriter.replaceOp(op, inlineAsm);
      return mlir::success();
    }
    llvm::SmallVector<mlir::Value> results;
    for (int64_t index = 0, end = op->getNumResults(); index < end; ++index)
      results.push_back(mlir::LLVM::ExtractValueOp::create(
          rewriter, loc, inlineAsm.getRes(), llvm::ArrayRef<int64_t>{index}));
    rewriter.replaceOp(op, results);
    return mlir::success();
  }
};

} // namespace

void Q::BROX::populatePOPIntrinsicToLLVMPatterns(
    const POPToLLVMTypeConverter &converter,
    mlir::RewritePatternSet &patterns) {
  patterns.add<ConvertPOPCallLLVMIntrinsic, ConvertPOPInlineAsm>(converter);
}
