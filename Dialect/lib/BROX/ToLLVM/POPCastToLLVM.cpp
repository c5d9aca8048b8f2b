//===- POPCastToLLVM.cpp - pop casts, comparisons and select to LLVM ------===//
//
// Casts between kinds that share an LLVM type emit nothing. Integer casts
// compare the LLVM widths of the two kinds, so kinds narrower than a byte
// extend and truncate like the others. Compares and bool casts agree with
// the pop folds: `ne` on floats is unordered, and a cast to bool tests
// against zero.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/TypeUtilities.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// Tests the top two bits of the dtype code: bit 6 set and bit 7 clear. A code of 0x4F masks to
// 0x40 and is a float, while 0xCF masks to 0xC0 and is not.
bool isFloatKind(BROXDType dtype) { return (dtype.getCode() & 0xC0) == 0x40; }

// Floats of 8 bits or fewer are carried as LLVM integers, so an fcmp, fpext or fptrunc on one
// would be malformed. Casts and comparisons both use this test to turn them away before building
// an operation.
bool isNarrowFloatKind(BROXDType dtype) {
  return isFloatKind(dtype) && dtype.getWidthInBits() <= 8;
}

/// bool, the integer kinds and the index kinds; `address` only for
/// comparisons.
bool isIntLikeKind(BROXDType dtype, bool withAddress) {
  // With `withAddress` false an address is neither int-like nor float, which is how a cast of one
  // ends up declined.
  return dtype.isBool() || dtype.isInt() || dtype.isIndex() ||
         dtype.isUIndex() || (withAddress && dtype.isAddress());
}

// LLVM integer types carry no sign, so this is what decides between sext and zext, sitofp and
// uitofp, and signed and unsigned predicates. `index` is listed beside the signed integers and so
// behaves as signed throughout.
bool isSignedKind(BROXDType dtype) {
  return dtype.isSignedInt() || dtype.isIndex();
}

// The width of one lane, not of the whole value: both i16 and a vector of four i16 give 16. The
// element must be an integer or a float, as the width query accepts nothing else.
unsigned getElementWidth(mlir::Type type) {
  if (auto vector = mlir::dyn_cast<mlir::VectorType>(type))
    type = vector.getElementType();
  return type.getIntOrFloatBitWidth();
}

class ConvertPOPCast : public mlir::ConvertOpToLLVMPattern<POP::CastOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::CastOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // Kinds are read from the types before conversion, because si32 and ui32 both become i32 and
    // the adaptor's value can no longer tell them apart.
    std::optional<BROXDType> from = getElementDType(op.getInput().getType());
    std::optional<BROXDType> to = getElementDType(op.getOutput().getType());
    mlir::Type type = getTypeConverter()->convertType(op.getOutput().getType());
    if (!from || !to || !type)
      return rewriter.notifyMatchFailure(op, "types do not convert");
    // This reports an error on the operation itself, unlike the quiet match failures around it. It
    // stands ahead of the bool case, so a narrow float cast to bool is refused too.
    if (isNarrowFloatKind(*from) || isNarrowFloatKind(*to))
      return op.emitError("illegal conversion");
    mlir::Value input = adaptor.getInput();
    bool fromInt = isIntLikeKind(*from, false);
    bool toInt = isIntLikeKind(*to, false);
    if ((!fromInt && !isFloatKind(*from)) || (!toInt && !isFloatKind(*to)))
      return rewriter.notifyMatchFailure(op, "unsupported element kind");
    // Widths come from the converted types, so an index kind counts with whatever width the type
    // converter gave it.
    unsigned fromWidth = getElementWidth(input.getType());
    unsigned toWidth = getElementWidth(type);
    // As the folds do, a value is true when it is not zero; NaN is true.
    if (to->isBool() && !from->isBool()) {
      // Comparing with zero is needed because truncating would keep only the low bit: an integer 2
      // would become false. Likewise 0.5 is true here, though converting it to an integer first
      // would give 0.
      mlir::Type inputType = input.getType();
      mlir::Type element = mlir::getElementTypeOrSelf(inputType);
      mlir::TypedAttr zero = rewriter.getZeroAttr(element);
      // A constant of vector type needs an attribute of the same shape, so the scalar zero is
      // spread over every lane.
      if (auto vector = mlir::dyn_cast<mlir::VectorType>(inputType))
        zero = mlir::SplatElementsAttr::get(vector, zero);
      mlir::Value zeros = mlir::LLVM::ConstantOp::create(rewriter, op.getLoc(),
                                                         inputType, zero);
      // `une` also holds when an operand is NaN, where the ordered `one` would yield false.
      // Negative zero equals zero and so becomes false.
      if (fromInt)
        rewriter.replaceOpWithNewOp<mlir::LLVM::ICmpOp>(
            op, mlir::LLVM::ICmpPredicate::ne, input, zeros);
      else
        rewriter.replaceOpWithNewOp<mlir::LLVM::FCmpOp>(
            op, mlir::LLVM::FCmpPredicate::une, input, zeros);
      return mlir::success();
    }

    // The source decides the sign: the 8 bits 0xFF become -1.0 from a signed kind and 255.0 from
    // an unsigned one.
    if (fromInt && !toInt)
      return replace(op, rewriter, input, type,
                     isSignedKind(*from) ? Kind::SIToFP : Kind::UIToFP);
    if (fromInt) {
      // Extension follows the sign of the source, not of the target. A signed 8-bit -1 widened to
      // an unsigned 32-bit kind becomes 0xFFFFFFFF, while an unsigned 255 stays 255.
      if (from->isBool() || toWidth > fromWidth)
        return replace(op, rewriter, input, type,
                       isSignedKind(*from) ? Kind::SExt : Kind::ZExt);
      // Only the low bits survive, whatever the sign: 300 cut to 8 bits is 44.
      if (toWidth < fromWidth)
        return replace(op, rewriter, input, type, Kind::Trunc);
      // At equal widths only the signedness can differ, and LLVM does not record it, so the same
      // value serves both kinds.
      rewriter.replaceOp(op, input);
      return mlir::success();
    }
    // Here the target decides the sign, as the source has none of its own. The conversion drops
    // the fraction, so 2.9 gives 2 and -2.9 gives -2; LLVM defines no usable result for a value
    // that does not fit the target.
    if (toInt)
      return replace(op, rewriter, input, type,
                     isSignedKind(*to) ? Kind::FPToSI : Kind::FPToUI);
    if (toWidth > fromWidth)
      return replace(op, rewriter, input, type, Kind::FPExt);
    if (toWidth < fromWidth)
      return replace(op, rewriter, input, type, Kind::FPTrunc);
    // Equal width does not mean equal format: `bf16` and `f16` both have 16 bits but split them
    // differently, so forwarding the value would change the number. Only identical dtypes pass
    // through.
    if (*from != *to)
      return rewriter.notifyMatchFailure(
          op, "casts between 'bf16' and 'f16' unsupported");
    rewriter.replaceOp(op, input);
    return mlir::success();
  }

private:
  enum class Kind {
    SExt,
    ZExt,
    Trunc,
    SIToFP,
    UIToFP,
    FPToSI,
    FPToUI,
    FPExt,
    FPTrunc
  };

  // Each operation built here takes the same arguments, the converted result type and the input,
  // so the caller only has to pick the kind. It reports success in every case; refusals must
  // happen before the call.
  static mlir::LogicalResult replace(POP::CastOp op,
                                     mlir::ConversionPatternRewriter &rewriter,
                                     mlir::Value input, mlir::Type type,
                                     Kind kind) {
    switch (kind) {
    case Kind::SExt:
      rewriter.replaceOpWithNewOp<mlir::LLVM::SExtOp>(op, type, input);
      break;
    case Kind::ZExt:
      rewriter.replaceOpWithNewOp<mlir::LLVM::ZExtOp>(op, type, input);
      break;
    case Kind::Trunc:
      rewriter.replaceOpWithNewOp<mlir::LLVM::TruncOp>(op, type, input);
      break;
    case Kind::SIToFP:
      rewriter.replaceOpWithNewOp<mlir::LLVM::SIToFPOp>(op, type, input);
      break;
    case Kind::UIToFP:
      rewriter.replaceOpWithNewOp<mlir::LLVM::UIToFPOp>(op, type, input);
      break;
    case Kind::FPToSI:
      rewriter.replaceOpWithNewOp<mlir::LLVM::FPToSIOp>(op, type, input);
      break;
    case Kind::FPToUI:
      rewriter.replaceOpWithNewOp<mlir::LLVM::FPToUIOp>(op, type, input);
      break;
    case Kind::FPExt:
      rewriter.replaceOpWithNewOp<mlir::LLVM::FPExtOp>(op, type, input);
      break;
    case Kind::FPTrunc:
      rewriter.replaceOpWithNewOp<mlir::LLVM::FPTruncOp>(op, type, input);
      break;
    }
    return mlir::success();
  }
};

/// An operation whose converted operand already has the converted result
/// type: the operand takes the result's place.
template <typename Op>
class ForwardOperand : public mlir::ConvertOpToLLVMPattern<Op> {
public:
  using mlir::ConvertOpToLLVMPattern<Op>::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(Op op, typename Op::Adaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type type =
        this->getTypeConverter()->convertType(op->getResult(0).getType());
    mlir::Value operand = adaptor.getOperands().front();
    // Nothing is emitted to bridge a difference, so users of the result would otherwise receive a
    // value of a type they were not converted for.
    if (!type || operand.getType() != type)
      return rewriter.notifyMatchFailure(op, "types differ after conversion");
    rewriter.replaceOp(op, operand);
    return mlir::success();
  }
};

class ConvertPOPDTypeToUI8
    : public mlir::ConvertOpToLLVMPattern<POP::DTypeToUI8> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::DTypeToUI8 op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type type = getTypeConverter()->convertType(op.getType());
    if (!type)
      return mlir::failure();
    rewriter.replaceOpWithNewOp<mlir::LLVM::BitcastOp>(op, type,
                                                       adaptor.getDtype());
    return mlir::success();
  }
};

class ConvertPOPPointerBitcast
    : public mlir::ConvertOpToLLVMPattern<POP::PointerBitcastOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::PointerBitcastOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type type = getTypeConverter()->convertType(op.getType());
    if (!type)
      return mlir::failure();
    mlir::Value input = adaptor.getInput();
    // LLVM pointers are opaque, so a change of pointee alone leaves the type as it was. Types that
    // differ are taken to differ in address space, and the equality test must come first because
    // LLVM rejects an addrspacecast within one space.
    if (input.getType() == type)
      rewriter.replaceOp(op, input);
    else
      rewriter.replaceOpWithNewOp<mlir::LLVM::AddrSpaceCastOp>(op, type, input);
    return mlir::success();
  }
};

// Equality ignores sign, but ordering does not: for the bytes 0xFF and 0x01, `slt` compares -1
// with 1 and is true, while `ult` compares 255 with 1 and is false.
mlir::LLVM::ICmpPredicate getIntPredicate(CmpPredicate pred, bool isSigned) {
  using P = mlir::LLVM::ICmpPredicate;
  switch (pred) {
  case CmpPredicate::eq:
    return P::eq;
  case CmpPredicate::ne:
    return P::ne;
  case CmpPredicate::lt:
    return isSigned ? P::slt : P::ult;
  case CmpPredicate::gt:
    return isSigned ? P::sgt : P::ugt;
  case CmpPredicate::le:
    return isSigned ? P::sle : P::ule;
  case CmpPredicate::ge:
    return isSigned ? P::sge : P::uge;
  }
  llvm_unreachable("unknown comparison predicate");
}

// The ordering predicates are ordered ones, false when either side is NaN. So `ge` is not the
// negation of `lt`, whereas `une` is exactly the negation of `oeq`.
mlir::LLVM::FCmpPredicate getFloatPredicate(CmpPredicate pred) {
  using P = mlir::LLVM::FCmpPredicate;
  switch (pred) {
  case CmpPredicate::eq:
    return P::oeq;
  // Unordered, as the folds compare: NaN is unequal to everything.
  case CmpPredicate::ne:
    return P::une;
  case CmpPredicate::lt:
    return P::olt;
  case CmpPredicate::gt:
    return P::ogt;
  case CmpPredicate::le:
    return P::ole;
  case CmpPredicate::ge:
    return P::oge;
  }
  llvm_unreachable("unknown comparison predicate");
}

class ConvertPOPCmp : public mlir::ConvertOpToLLVMPattern<POP::CmpOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::CmpOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // The dtype of the left operand stands for both sides and settles the integer or float path as
    // well as the sign.
    std::optional<BROXDType> dtype = getElementDType(op.getLhs().getType());
    if (!dtype)
      return rewriter.notifyMatchFailure(op, "operand type does not convert");
    mlir::Value lhs = adaptor.getLhs();
    mlir::Value rhs = adaptor.getRhs();
    if (isIntLikeKind(*dtype, /*withAddress=*/true)) {
      rewriter.replaceOpWithNewOp<mlir::LLVM::ICmpOp>(
          op, getIntPredicate(op.getPred(), isSignedKind(*dtype)), lhs, rhs);
      return mlir::success();
    }
    if (!isFloatKind(*dtype) || isNarrowFloatKind(*dtype))
      return rewriter.notifyMatchFailure(op, "unsupported element kind");
    rewriter.replaceOpWithNewOp<mlir::LLVM::FCmpOp>(
        op, getFloatPredicate(op.getPred()), lhs, rhs);
    return mlir::success();
  }
};

class ConvertPOPSelect : public mlir::ConvertOpToLLVMPattern<POP::SelectOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::SelectOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // A select only moves bits, so it needs no dtype, and narrow floats carried as integers pass
    // through it like other values.
    rewriter.replaceOpWithNewOp<mlir::LLVM::SelectOp>(
        op, adaptor.getCondition(), adaptor.getTrueValue(),
        adaptor.getFalseValue());
    return mlir::success();
  }
};

} // namespace

void Q::BROX::populatePOPCastToLLVMPatterns(
    const POPToLLVMTypeConverter &converter,
    mlir::RewritePatternSet &patterns) {
  // Each operation is registered with one pattern, so the order of the list does not matter. The
  // patterns keep referring to `converter`, which must outlive the set. The one-to-one patterns
  // swap in the LLVM operation on the converted operands without looking at dtypes.
  patterns.add<
      mlir::OneToOneConvertToLLVMPattern<POP::BitcastOp, mlir::LLVM::BitcastOp>,
      ConvertPOPCast, ForwardOperand<POP::CastFromBuiltinOp>,
      ForwardOperand<POP::CastToBuiltinOp>, ConvertPOPCmp,
      ForwardOperand<POP::DTypeFromUI8>, ConvertPOPDTypeToUI8,
      ConvertPOPPointerBitcast,
      mlir::OneToOneConvertToLLVMPattern<POP::PointerToIndexOp,
                                         mlir::LLVM::PtrToIntOp>,
      ConvertPOPSelect, ForwardOperand<POP::UnionBitcastOp>>(converter);
}
