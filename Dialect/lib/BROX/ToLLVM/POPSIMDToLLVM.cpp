//===- POPSIMDToLLVM.cpp - SIMD vector operations to LLVM -----------------===//
//
// A SIMD value of one element converts to a plain scalar, to which no LLVM
// vector operation applies: each pattern asks for the element count of one
// value first and passes a scalar through, or builds the vector it needs
// element by element. LLVM's bitwise operations and reductions take only
// integers, so float elements are bitcast to integers of their width and
// back.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/TypeUtilities.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// An unresolved size compares unequal to 1, so such a type takes the vector path in the patterns
// that ask here. The question goes to the source type because the converted value of a one-element
// vector is already a bare scalar.
bool hasOneElement(SIMDType type) { return type.getResolvedSize() == 1; }

/// The integer form of a float scalar or vector type: integers of the
/// element's width in the same shape; null for any other type.
mlir::Type getIntegerForm(mlir::Type type) {
  // Taking the element type or the type itself lets scalars and vectors share one path, so a
  // one-element SIMD value needs no case of its own in the callers.
  auto element =
      mlir::dyn_cast<mlir::FloatType>(mlir::getElementTypeOrSelf(type));
  if (!element)
    return {};
  mlir::Type integer =
      mlir::IntegerType::get(type.getContext(), element.getWidth());
  // The clone keeps the shape and swaps only the element: a vector of four f32 gives a vector of
  // four i32, while a plain f64 gives i64. Equal widths and shapes are what make the bitcasts in
  // both directions valid.
  if (auto vector = mlir::dyn_cast<mlir::VectorType>(type))
    return vector.clone(integer);
  return integer;
}

/// `pop.simd.and`, `pop.simd.or` and `pop.simd.xor`: the one-to-one
/// rewrite, on the integer form of float elements.
template <typename SourceOp, typename LLVMOp>
class ConvertPOPSIMDLogic
    : public mlir::OneToOneConvertToLLVMPattern<SourceOp, LLVMOp> {
  using Base = mlir::OneToOneConvertToLLVMPattern<SourceOp, LLVMOp>;

public:
  using Base::Base;

  mlir::LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // The converted result type also stands for both operands: its integer form is what each of
    // them is cast to below, so the operands must share the result's type.
    mlir::Type type = this->getTypeConverter()->convertType(op.getType());
    if (!type)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    mlir::Type integer = getIntegerForm(type);
    // Null means the elements are not floats. LLVM's operation then applies directly, to a scalar
    // as well as to a vector, and the inherited rewrite does the whole job.
    if (!integer)
      return Base::matchAndRewrite(op, adaptor, rewriter);
    mlir::Location loc = op.getLoc();
    mlir::Value lhs =
        mlir::LLVM::BitcastOp::create(rewriter, loc, integer, adaptor.getLhs());
    mlir::Value rhs =
        mlir::LLVM::BitcastOp::create(rewriter, loc, integer, adaptor.getRhs());
    auto bits = LLVMOp::create(rewriter, loc, integer, lhs, rhs);
    // This operation is built by hand, so the source's discardable attributes have to be copied
    // over explicitly. They go on the bitwise operation that does the work, not on the casts
    // around it.
    bits->setDiscardableAttrs(op->getDiscardableAttrDictionary());
    // Users of the result expect the converted float type, so the bits are cast back before the
    // source operation is replaced.
    rewriter.replaceOpWithNewOp<mlir::LLVM::BitcastOp>(op, type, bits);
    return mlir::success();
  }
};

class ConvertPOPSIMDExtractElement
    : public mlir::ConvertOpToLLVMPattern<POP::SIMDExtractElementOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::SIMDExtractElementOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // The adaptor's vector is already the element here, and an LLVM extractelement on a scalar
    // would be invalid. The position operand is not looked at in this case.
    if (hasOneElement(op.getVector().getType())) {
      rewriter.replaceOp(op, adaptor.getVector());
      return mlir::success();
    }
    mlir::Type type = getTypeConverter()->convertType(op.getType());
    if (!type)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    rewriter.replaceOpWithNewOp<mlir::LLVM::ExtractElementOp>(
        op, type, adaptor.getVector(), adaptor.getPosition());
    return mlir::success();
  }
};

class ConvertPOPSIMDInsertElement
    : public mlir::ConvertOpToLLVMPattern<POP::SIMDInsertElementOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::SIMDInsertElementOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // Writing the only element replaces the entire value, so the inserted scalar becomes the
    // result and the old vector is dropped.
    if (hasOneElement(op.getVector().getType())) {
      rewriter.replaceOp(op, adaptor.getValue());
      return mlir::success();
    }
    mlir::Type type = getTypeConverter()->convertType(op.getType());
    if (!type)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    rewriter.replaceOpWithNewOp<mlir::LLVM::InsertElementOp>(
        op, type, adaptor.getVector(), adaptor.getValue(),
        adaptor.getPosition());
    return mlir::success();
  }
};

class ConvertPOPSIMDSelect
    : public mlir::ConvertOpToLLVMPattern<POP::SIMDSelectOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::SIMDSelectOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // LLVM's select takes scalars as well as vectors, so one-element operands need no separate
    // branch and the converted operands are passed on as they are.
    rewriter.replaceOpWithNewOp<mlir::LLVM::SelectOp>(
        op, adaptor.getCondition(), adaptor.getTrueValue(),
        adaptor.getFalseValue());
    return mlir::success();
  }
};

/// The lanes of a shuffle's mask, each the low 32 bits of its entry.
llvm::SmallVector<int32_t> getMaskLanes(POP::SIMDShuffleOp op) {
  // A mask that is not constant stops the process instead of failing the match, so callers get a
  // usable list of lanes or do not return at all.
  auto mask = mlir::dyn_cast<POP::ArrayAttr>(op.getMaskAttr());
  if (!mask)
    llvm::report_fatal_error("shuffle mask is not a constant array");
  llvm::SmallVector<int32_t> lanes;
  for (mlir::Attribute entry : mask.getValues()) {
    auto lane = mlir::dyn_cast<mlir::IntegerAttr>(entry);
    if (!lane)
      llvm::report_fatal_error("shuffle mask entry is not an integer");
    // The value is read as unsigned 64-bit and then cut to 32 bits, which keeps the sign pattern
    // of a wide entry: a 64-bit -1 comes out as -1, and 5 stays 5.
    lanes.push_back(static_cast<int32_t>(lane.getValue().getZExtValue()));
  }
  return lanes;
}

class ConvertPOPSIMDShuffle
    : public mlir::ConvertOpToLLVMPattern<POP::SIMDShuffleOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::SIMDShuffleOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    llvm::SmallVector<int32_t> lanes = getMaskLanes(op);
    mlir::Value lhs = adaptor.getLhs();
    mlir::Value rhs = adaptor.getRhs();
    // Lanes number the elements of both inputs in a row: with inputs of n elements, 0 to n-1 name
    // those of lhs and n to 2n-1 those of rhs. Each branch below depends on this n.
    std::optional<int64_t> inputSize = op.getLhs().getType().getResolvedSize();
    if (!inputSize)
      llvm::report_fatal_error("shuffle of a vector of unresolved size");
    mlir::Location loc = op.getLoc();

    // One entry gives a one-element SIMD, which is a scalar: the chosen
    // element itself.
    if (lanes.size() == 1) {
      // With inputs of four elements, lane 6 is not below 4, so it selects rhs, and 6 % 4 gives
      // position 2 within it. For lane 1 the input is lhs and the position stays 1.
      int64_t lane = lanes.front();
      mlir::Value input = lane < *inputSize ? lhs : rhs;
      // The inputs are scalars themselves, so the chosen one is the result and there is nothing to
      // extract from.
      if (*inputSize == 1) {
        rewriter.replaceOp(op, input);
        return mlir::success();
      }
      mlir::Value position = createI32(rewriter, loc, lane % *inputSize);
      rewriter.replaceOpWithNewOp<mlir::LLVM::ExtractElementOp>(op, input,
                                                                position);
      return mlir::success();
    }

    // Scalar inputs but several result lanes: shufflevector cannot take scalars, so the result is
    // built by inserts. A mask of 0, 1, 1 gives lhs, rhs, rhs.
    if (*inputSize == 1) {
      mlir::Type type = getTypeConverter()->convertType(op.getType());
      if (!type)
        llvm::report_fatal_error("shuffle result has no LLVM vector type");
      // The undefined start value does not show in the result, because the loop fills one position
      // for each mask entry.
      mlir::Value vector = mlir::LLVM::UndefOp::create(rewriter, loc, type);
      for (auto [index, lane] : llvm::enumerate(lanes)) {
        mlir::Value position =
            createI32(rewriter, loc, static_cast<int64_t>(index));
        // An insert yields a new vector and leaves its operand unchanged, so each step must
        // continue from the previous result.
        vector = mlir::LLVM::InsertElementOp::create(
            rewriter, loc, vector, lane == 0 ? lhs : rhs, position);
      }
      rewriter.replaceOp(op, vector);
      return mlir::success();
    }

    // LLVM numbers the lanes of its two operands in the same way, so the mask passes through
    // unchanged. The result type follows from the mask's length and the input's element type.
    rewriter.replaceOpWithNewOp<mlir::LLVM::ShuffleVectorOp>(op, lhs, rhs,
                                                             lanes);
    return mlir::success();
  }

private:
  static mlir::Value createI32(mlir::OpBuilder &builder, mlir::Location loc,
                               int64_t value) {
    return mlir::LLVM::ConstantOp::create(builder, loc, builder.getI32Type(),
                                          builder.getI32IntegerAttr(value));
  }
};

class ConvertPOPSIMDSplat
    : public mlir::ConvertOpToLLVMPattern<POP::SIMDSplatOp> {
public:
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::SIMDSplatOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // The number itself is needed, not just whether it is one, because it sets the length of the
    // shuffle mask below.
    std::optional<int64_t> size = op.getType().getResolvedSize();
    if (!size)
      llvm::report_fatal_error("splat to a vector of unresolved size");
    if (*size == 1) {
      rewriter.replaceOp(op, adaptor.getScalar());
      return mlir::success();
    }
    mlir::Type type = getTypeConverter()->convertType(op.getType());
    if (!type)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    mlir::Location loc = op.getLoc();
    // Used twice: as the vector the scalar is inserted into, and as the second shuffle operand,
    // which no mask entry refers to.
    mlir::Value undef = mlir::LLVM::UndefOp::create(rewriter, loc, type);
    mlir::Value zero = mlir::LLVM::ConstantOp::create(
        rewriter, loc, rewriter.getI32Type(), rewriter.getI32IntegerAttr(0));
    mlir::Value first = mlir::LLVM::InsertElementOp::create(
        rewriter, loc, undef, adaptor.getScalar(), zero);
    // Each zero selects lane 0 of the first operand, the only lane that was written. For size 4
    // the mask is 0, 0, 0, 0, which copies the scalar to all four lanes.
    llvm::SmallVector<int32_t> zeros(*size, 0);
    rewriter.replaceOpWithNewOp<mlir::LLVM::ShuffleVectorOp>(op, first, undef,
                                                             zeros);
    return mlir::success();
  }
};

/// `pop.simd.reduce_or` and `pop.simd.reduce_and`: a one-element vector is
/// its own reduction; float elements reduce as their bits.
template <typename SourceOp, typename ReduceOp>
class ConvertPOPSIMDReduce : public mlir::ConvertOpToLLVMPattern<SourceOp> {
public:
  using mlir::ConvertOpToLLVMPattern<SourceOp>::ConvertOpToLLVMPattern;

  mlir::LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type type = this->getTypeConverter()->convertType(op.getType());
    if (!type)
      return rewriter.notifyMatchFailure(op, "result type does not convert");
    mlir::Value vector = adaptor.getVector();
    if (hasOneElement(op.getVector().getType())) {
      rewriter.replaceOp(op, vector);
      return mlir::success();
    }
    // The result is a single element, so its integer form is a plain integer. It also tells
    // whether the vector holds floats, as the two share an element type.
    mlir::Type integer = getIntegerForm(type);
    if (!integer) {
      rewriter.replaceOpWithNewOp<ReduceOp>(op, type, vector);
      return mlir::success();
    }
    mlir::Location loc = op.getLoc();
    // Four f32 lanes become four i32 lanes, reduce to one i32, and are cast back to f32 below. The
    // vector needs its own integer form here, since a bitcast must keep the total width.
    mlir::Value bits = mlir::LLVM::BitcastOp::create(
        rewriter, loc, getIntegerForm(vector.getType()), vector);
    mlir::Value reduced = ReduceOp::create(rewriter, loc, integer, bits);
    rewriter.replaceOpWithNewOp<mlir::LLVM::BitcastOp>(op, type, reduced);
    return mlir::success();
  }
};

using ConvertPOPSIMDReduceOr =
    ConvertPOPSIMDReduce<POP::SIMDReduceOrOp, mlir::LLVM::vector_reduce_or>;
using ConvertPOPSIMDReduceAnd =
    ConvertPOPSIMDReduce<POP::SIMDReduceAndOp, mlir::LLVM::vector_reduce_and>;

} // namespace

// The patterns refer to the converter rather than owning it, so it must outlive the pattern set.
void Q::BROX::populatePOPSIMDToLLVMPatterns(
    const POPToLLVMTypeConverter &converter,
    mlir::RewritePatternSet &patterns) {
  // Each pattern matches a different source operation, so the order of this list does not decide
  // which one applies.
  patterns.add<ConvertPOPSIMDLogic<POP::SIMDAndOp, mlir::LLVM::AndOp>,
               ConvertPOPSIMDExtractElement, ConvertPOPSIMDInsertElement,
               ConvertPOPSIMDLogic<POP::SIMDOrOp, mlir::LLVM::OrOp>,
               ConvertPOPSIMDSelect, ConvertPOPSIMDShuffle, ConvertPOPSIMDSplat,
               ConvertPOPSIMDLogic<POP::SIMDXOrOp, mlir::LLVM::XOrOp>,
               ConvertPOPSIMDReduceOr, ConvertPOPSIMDReduceAnd>(converter);
}
