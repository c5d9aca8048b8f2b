//===- POPAtomicsToLLVM.cpp - pop atomics and fences to LLVM --------------===//
//
// Each atomic operation becomes the one LLVM operation of the same meaning.
// A read-modify-write picks its float, signed or unsigned LLVM operator by
// the element dtype of its value. A compare-exchange without an explicit
// alignment is aligned as its value type requires, or more when the slot it
// works on is known to be aligned further.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>

using namespace Q;
using namespace Q::BROX;

namespace {

enum class AtomicClass { Float, Signed, Unsigned, None };

/// The class of an element dtype code as the read-modify-write operators
/// see it: the float range (bit 6 without bit 7), integers with their sign
/// in bit 0, and the index kinds with the integers of their signedness.
AtomicClass classifyAtomicDType(BROXDType dtype) {
  uint8_t code = dtype.getCode();
  if (dtype.isIndex())
    return AtomicClass::Signed;
  if (dtype.isUIndex())
    return AtomicClass::Unsigned;
  if ((code & 0xC0) == 0x40)
    return AtomicClass::Float;
  if (code & 0x80)
    return (code & 1) ? AtomicClass::Signed : AtomicClass::Unsigned;
  return AtomicClass::None;
}

mlir::LLVM::AtomicBinOp toLLVMAtomicBinOp(POP::AtomicBinOp binOp,
                                          AtomicClass kind) {
  using L = mlir::LLVM::AtomicBinOp;
  bool isFloat = kind == AtomicClass::Float;
  switch (binOp) {
  case POP::AtomicBinOp::xchg:
    return L::xchg;
  case POP::AtomicBinOp::add:
    return isFloat ? L::fadd : L::add;
  case POP::AtomicBinOp::sub:
    return isFloat ? L::fsub : L::sub;
  case POP::AtomicBinOp::_and:
    return L::_and;
  case POP::AtomicBinOp::nand:
    return L::nand;
  case POP::AtomicBinOp::_or:
    return L::_or;
  case POP::AtomicBinOp::_xor:
    return L::_xor;
  case POP::AtomicBinOp::max:
  case POP::AtomicBinOp::min: {
    bool isMax = binOp == POP::AtomicBinOp::max;
    switch (kind) {
    case AtomicClass::Signed:
      return isMax ? L::max : L::min;
    case AtomicClass::Unsigned:
      return isMax ? L::umax : L::umin;
    case AtomicClass::Float:
      return isMax ? L::fmax : L::fmin;
    case AtomicClass::None:
      break;
    }
    llvm::report_fatal_error(
        "atomic max or min on a dtype that is neither an integer nor a float");
  }
  }
  llvm::report_fatal_error("unknown atomic read-modify-write operator");
}

class ConvertPOPAtomicCmpXchg
    : public POPConversionPattern<POP::AtomicCmpXchgOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::AtomicCmpXchgOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    auto resultType = mlir::cast<StructType>(op.getRes().getType());
    mlir::Type converted = converter().convertType(resultType);
    if (!converted)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    mlir::FailureOr<llvm::StringRef> syncscope =
        readConstantString(op, op.getSyncscope(), "syncscope");
    mlir::FailureOr<mlir::TypedAttr> explicitAlignment =
        readConstantAlignment(op, op.getAlignment());
    if (mlir::failed(syncscope) || mlir::failed(explicitAlignment))
      return mlir::failure();
    mlir::Value ptr = adaptor.getPtr();
    unsigned alignment = 0;
    if (*explicitAlignment) {
      alignment = static_cast<unsigned>(
          mlir::cast<mlir::IntegerAttr>(*explicitAlignment).getInt());
    } else {
      // The access needs at least the alignment of its value. A slot of
      // this function may promise more; the alignment a load carries is
      // that of the loaded pointer, not of what it points to.
      alignment = static_cast<unsigned>(
          converter().layout.getTypeABIAlign(adaptor.getCmp().getType()));
      if (auto slot =
              squashPointlessCasts(ptr).getDefiningOp<mlir::LLVM::AllocaOp>())
        alignment =
            std::max<unsigned>(alignment, slot.getAlignment().value_or(0));
    }
    mlir::Location loc = op.getLoc();
    auto cmpxchg = mlir::LLVM::AtomicCmpXchgOp::create(
        rewriter, loc, ptr, adaptor.getCmp(), adaptor.getVal(),
        toLLVMAtomicOrdering(op.getSuccessOrdering()),
        toLLVMAtomicOrdering(op.getFailureOrdering()), *syncscope, alignment,
        /*isWeak=*/static_cast<bool>(op.getWeak()), /*isVolatile=*/false);
    mlir::Value pair = cmpxchg.getRes();
    if (converted == pair.getType()) {
      rewriter.replaceOp(op, pair);
      return mlir::success();
    }
    // The struct of the old value and the flag is laid out as the core
    // dialect lays it out (with padding), which LLVM's pair is not.
    mlir::Value result = mlir::LLVM::UndefOp::create(rewriter, loc, converted);
    for (int64_t field : {0, 1}) {
      mlir::Value part = mlir::LLVM::ExtractValueOp::create(
          rewriter, loc, pair, llvm::ArrayRef<int64_t>{field});
      result = mlir::LLVM::InsertValueOp::create(
          rewriter, loc, result, part,
          llvm::ArrayRef<int64_t>{
              converter().getRemappedFieldIndex(resultType, field)});
    }
    rewriter.replaceOp(op, result);
    return mlir::success();
  }
};

class ConvertPOPAtomicRMW : public POPConversionPattern<POP::AtomicRMWOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::AtomicRMWOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    std::optional<BROXDType> dtype = getElementDType(op.getRes().getType());
    if (!dtype)
      llvm::report_fatal_error(
          "atomic read-modify-write on a value without a resolved dtype");
    mlir::FailureOr<llvm::StringRef> syncscope =
        readConstantString(op, op.getSyncscope(), "syncscope");
    if (mlir::failed(syncscope))
      return mlir::failure();
    rewriter.replaceOpWithNewOp<mlir::LLVM::AtomicRMWOp>(
        op, toLLVMAtomicBinOp(op.getBinOp(), classifyAtomicDType(*dtype)),
        adaptor.getPtr(), adaptor.getVal(),
        toLLVMAtomicOrdering(op.getOrdering()), *syncscope,
        /*alignment=*/0, /*isVolatile=*/false);
    return mlir::success();
  }
};

class ConvertPOPFence : public POPConversionPattern<POP::FenceOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::FenceOp op, OpAdaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    rewriter.replaceOpWithNewOp<mlir::LLVM::FenceOp>(
        op, toLLVMAtomicOrdering(op.getOrdering()), op.getSyncscopeAttr());
    return mlir::success();
  }
};

} // namespace

void Q::BROX::populatePOPAtomicToLLVMPatterns(
    const POPToLLVMTypeConverter &converter,
    mlir::RewritePatternSet &patterns) {
  patterns.add<ConvertPOPAtomicCmpXchg, ConvertPOPAtomicRMW, ConvertPOPFence>(
      converter);
}
